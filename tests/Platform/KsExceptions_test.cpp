/*
 * Checks that an exception copied with Clone, or captured in a catch-all handler with
 * CaptureCurrentException, keeps its concrete class, message and error code. A foreign
 * std::exception is captured as a plain Exception carrying its what() text.
 */
#include <gtest/gtest.h>

#include "KsExceptions.h"

TEST(Exceptions, CloneKeepsTheDynamicTypeAndRaiseRethrowsIt) {
  EOleSysError original("lost", -5);
  std::unique_ptr<Exception> copy = original.Clone();
  EXPECT_STREQ(copy->ClassName(), "EOleSysError");
  try {
    // Raise must throw the clone as EOleSysError, not as the base class, or the typed catch below
    // would miss it.
    copy->Raise();
    FAIL() << "Raise returned";
  } catch (const EOleSysError& e) {
    EXPECT_EQ(e.ErrorCode(), -5);
    EXPECT_EQ(e.Message(), "lost");
  }
}

TEST(Exceptions, CaptureCurrentExceptionCopiesForeignExceptionsAsPlainOnes) {
  try {
    throw std::runtime_error("boom");
  } catch (...) {
    auto e = CaptureCurrentException();
    EXPECT_STREQ(e->ClassName(), "Exception");
    EXPECT_EQ(e->Message(), "boom");
  }
  try {
    throw EAbort("quiet");
  } catch (...) {
    EXPECT_STREQ(CaptureCurrentException()->ClassName(), "EAbort");
  }
}
