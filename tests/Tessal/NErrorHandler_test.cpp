// The error-handler registry: order, the first True wins, unregistering.
#include <gtest/gtest.h>

#include <vector>

#include "NError.h"
#include "NErrorHandler.h"

namespace {

class RecordingChecker : public IErrorHandlerChecker {
public:
  RecordingChecker(bool answer, std::vector<int>* asked) : FAnswer(answer), FAsked(asked) {}
  bool HandlesError(int Code) override {
    FAsked->push_back(Code);
    return FAnswer;
  }

private:
  bool FAnswer;
  std::vector<int>* FAsked;
};

class ErrorHandlerRegistry : public ::testing::Test {
protected:
  void TearDown() override { StopNErrorHandler(); }
  std::vector<int> firstAsked, secondAsked;
};

TEST_F(ErrorHandlerRegistry, FalseWithoutRegistry) {
  StopNErrorHandler();
  EXPECT_FALSE(IsErrorHandled(ENError("x", 10)));
  UnregisterErrorHandlerManager(std::make_shared<RecordingChecker>(true, &firstAsked));  // no-op
}

TEST_F(ErrorHandlerRegistry, StopsAtTheFirstClaimAndAsksTheNextAfterUnregister) {
  auto first = std::make_shared<RecordingChecker>(true, &firstAsked);
  auto second = std::make_shared<RecordingChecker>(true, &secondAsked);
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

TEST_F(ErrorHandlerRegistry, UnregisterRemovesOneEntryOfARepeatedChecker) {
  auto declining = std::make_shared<RecordingChecker>(false, &firstAsked);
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
  auto checker = std::make_shared<RecordingChecker>(true, &firstAsked);
  RegisterErrorHandlerManager(checker);
  EXPECT_EQ(checker.use_count(), 2);
  StopNErrorHandler();
  EXPECT_EQ(checker.use_count(), 1);
  EXPECT_FALSE(IsErrorHandled(ENError("x", 1)));
}

}  // namespace
