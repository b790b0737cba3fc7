/*
 * Out-of-line members of the exception classes: constructors that hand the message to Exception
 * and store error codes, the errno factory, Assert, and a helper that copies the exception in
 * flight.
 */
#include "KsExceptions.h"

#include <cstring>

Exception::Exception(std::string message) : FMessage(std::move(message)) {}
Exception::~Exception() = default;

EOSError::EOSError(std::string message, int errorCode)
    : Exception(std::move(message)), FErrorCode(errorCode) {}

EOSError EOSError::FromErrno(int errorCode, const std::string& context) {
  std::string text = std::strerror(errorCode);
  // An empty context leaves just the strerror text; otherwise the message is the context, then ":
  // ", then that text.
  if (!context.empty()) text = context + ": " + text;
  return EOSError(text, errorCode);
}

EOleSysError::EOleSysError(std::string message, int32_t errorCode, int helpContext)
    : Exception(std::move(message)), FErrorCode(errorCode) {
  SetHelpContext(helpContext);
}

EOleException::EOleException(std::string message, int32_t errorCode, std::string source,
                             std::string helpFile, int helpContext)
    : EOleSysError(std::move(message), errorCode, helpContext),
      FSource(std::move(source)),
      FHelpFile(std::move(helpFile)) {}

void Assert(bool condition, const std::string& message) {
  if (!condition) throw EAssertionFailed(message);
}

std::unique_ptr<Exception> CaptureCurrentException() {
  try {
    // The bare throw rethrows the exception being handled, so calling this outside a catch block
    // ends the program through std::terminate.
    throw;
  } catch (const Exception& e) {
    return e.Clone();
  } catch (const std::exception& e) {
    return std::make_unique<Exception>(e.what());
  } catch (...) {
    return std::make_unique<Exception>("Unknown exception");
  }
}
