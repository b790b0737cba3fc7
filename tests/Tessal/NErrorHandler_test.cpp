// The error-handler registry: order, the first True wins, unregistering.
#include <gtest/gtest.h>

#include <vector>

#include "ComObject.h"
#include "ComPtr.h"
#include "NError.h"
#include "NErrorHandler.h"

namespace {

// Answers every code with a fixed value and records each code in the caller's vector; the
// destructor sets *released, so a test can see when the last reference goes.
class RecordingChecker : public TComObject<IErrorHandlerChecker> {
public:
  RecordingChecker(bool answer, std::vector<int>* asked, bool* released = nullptr)
      : FAnswer(answer), FAsked(asked), FReleased(released) {}
  ~RecordingChecker() override {
    if (FReleased) *FReleased = true;
  }
  bool HandlesError(int Code) override {
    FAsked->push_back(Code);
    return FAnswer;
  }

private:
  bool FAnswer;
  std::vector<int>* FAsked;
  bool* FReleased;
};

IErrorHandlerCheckerPtr NewChecker(bool answer, std::vector<int>* asked, bool* released = nullptr) {
  return IErrorHandlerCheckerPtr(new RecordingChecker(answer, asked, released));
}

class ErrorHandlerRegistry : public ::testing::Test {
protected:
  void TearDown() override { StopNErrorHandler(); }
  std::vector<int> firstAsked, secondAsked;
};

// With the registry stopped, nothing is handled, and unregistering a checker that was never
// registered does nothing.
TEST_F(ErrorHandlerRegistry, FalseWithoutRegistry) {
  StopNErrorHandler();
  EXPECT_FALSE(IsErrorHandled(ENError("x", 10)));
  UnregisterErrorHandlerManager(NewChecker(true, &firstAsked));  // no-op
}

// Checkers are asked in registration order and asking stops at the first true answer; once first
// is unregistered, second receives the next code.
TEST_F(ErrorHandlerRegistry, StopsAtTheFirstClaimAndAsksTheNextAfterUnregister) {
  auto first = NewChecker(true, &firstAsked);
  auto second = NewChecker(true, &secondAsked);
  RegisterErrorHandlerManager(first);
  RegisterErrorHandlerManager(second);

  EXPECT_TRUE(IsErrorHandled(ENError("x", 77)));
  EXPECT_EQ(firstAsked, std::vector<int>{77});
  EXPECT_TRUE(secondAsked.empty());

  UnregisterErrorHandlerManager(first);
  EXPECT_TRUE(IsErrorHandled(ENError("x", 78)));
  EXPECT_EQ(firstAsked.size(), 1u);
  EXPECT_EQ(secondAsked, std::vector<int>{78});
}

// A checker registered twice is asked twice per error; one unregister removes only one of its
// entries.
TEST_F(ErrorHandlerRegistry, UnregisterRemovesOneEntryOfARepeatedChecker) {
  auto declining = NewChecker(false, &firstAsked);
  RegisterErrorHandlerManager(declining);
  RegisterErrorHandlerManager(declining);
  EXPECT_FALSE(IsErrorHandled(ENError("x", 1)));
  EXPECT_EQ(firstAsked.size(), 2u);

  UnregisterErrorHandlerManager(declining);
  firstAsked.clear();
  EXPECT_FALSE(IsErrorHandled(ENError("x", 1)));
  EXPECT_EQ(firstAsked.size(), 1u);
}

TEST_F(ErrorHandlerRegistry, ModuleEndReleasesTheCheckers) {
  bool released = false;
  // The temporary pointer dies after this call, so the registry's reference alone keeps the
  // checker alive until StopNErrorHandler releases it.
  RegisterErrorHandlerManager(NewChecker(true, &firstAsked, &released));
  EXPECT_TRUE(IsErrorHandled(ENError("x", 1)));
  EXPECT_FALSE(released);
  StopNErrorHandler();
  EXPECT_TRUE(released);
  EXPECT_FALSE(IsErrorHandled(ENError("x", 1)));
}

TEST_F(ErrorHandlerRegistry, CheckerIsReachedThroughItsInterfaceId) {
  IErrorHandlerCheckerPtr checker = NewChecker(true, &firstAsked);
  void* asked = nullptr;
  ASSERT_EQ(checker->QueryInterface(KS_GUID("{AD315A57-1A46-4BE9-98E4-743AEDAE89FC}"), &asked), S_OK);
  // The pointer obtained through the interface id is registered; unregistering through the
  // original pointer still removes it, because both refer to the same object.
  RegisterErrorHandlerManager(ComPtr<IErrorHandlerChecker>::Attach(static_cast<IErrorHandlerChecker*>(asked)));
  UnregisterErrorHandlerManager(checker);  // the same object: the entry goes
  EXPECT_FALSE(IsErrorHandled(ENError("x", 1)));
}

}  // namespace
