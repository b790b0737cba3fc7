// The application-wide exception handler that event-loop callbacks report to.
#include <gtest/gtest.h>

#include "AppExceptionHandler.h"
#include "JobsFixture.h"
#include "NError.h"

namespace {

class AppExceptionHandlerTest : public ::testing::Test {
protected:
  // Resets the global handler so a lambda that captures this test's locals is not left installed
  // for the tests that follow.
  ~AppExceptionHandlerTest() override { SetApplicationExceptionHandler(nullptr); }
  kstest::TJobsEnvironment Env;
};

TEST_F(AppExceptionHandlerTest, InstalledHandlerGetsTheCaughtErrorWithItsType) {
  std::vector<std::string> handled;
  SetApplicationExceptionHandler([&](const Exception& E) {
    // ClassName tells the exception types apart. A foreign std::runtime_error arrives as a plain
    // Exception that carries its what() text.
    handled.push_back(std::string(E.ClassName()) + ": " + E.Message());
  });
  try {
    throw ENError("Нет связи", 5);
  } catch (...) {
    HandleApplicationException();
  }
  try {
    throw std::runtime_error("foreign");
  } catch (...) {
    HandleApplicationException();
  }
  EXPECT_EQ(handled, (std::vector<std::string>{"ENError: Нет связи", "Exception: foreign"}));
  // While a handler is installed, nothing reaches the recording interaction.
  EXPECT_TRUE(Env.Interaction.Recorder().Exceptions.empty());
}

TEST_F(AppExceptionHandlerTest, DefaultShowsTheErrorAndTheSilentAbortIsDropped) {
  HandleApplicationException(EConvertError("неверное число"));
  // EAbort is the silent kind, so only the conversion error is shown.
  HandleApplicationException(EAbort("отказ"));
  EXPECT_EQ(Env.Interaction.Recorder().Exceptions, std::vector<std::string>{"неверное число"});
}

TEST_F(AppExceptionHandlerTest, FailingHandlerDoesNotEscape) {
  SetApplicationExceptionHandler([](const Exception&) { throw Exception("сбой обработчика"); });
  // An exception thrown by the handler itself is contained inside HandleApplicationException.
  EXPECT_NO_THROW(HandleApplicationException(Exception("ошибка")));
}

}  // namespace
