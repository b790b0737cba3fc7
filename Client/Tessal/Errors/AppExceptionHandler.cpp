/*
 * Routes exceptions that reach the application level to one installed callback, or else to a
 * default that logs the record and shows it through the user-interaction layer. The callback is
 * kept in a function-local static, so it exists on first use whatever the order of static
 * initialisation. The no-argument form captures the exception in flight and passes it to the
 * object form, which filters EAbort before any handler runs.
 */
#include "AppExceptionHandler.h"

#include "UserInteraction.h"
#include "Utils.h"

namespace {

void DefaultHandler(const Exception& E) {
  LogRecord(E);
  UserInteraction().ShowException(E);
}

TApplicationExceptionHandler& InstalledHandler() {
  static TApplicationExceptionHandler handler;
  return handler;
}

}  // namespace

void SetApplicationExceptionHandler(TApplicationExceptionHandler AHandler) {
  InstalledHandler() = std::move(AHandler);
}

void HandleApplicationException(const Exception& E) noexcept {
  // The silent abort is dropped before the handler, the default or the log sees it.
  if (dynamic_cast<const EAbort*>(&E)) return;
  try {
    if (InstalledHandler())
      InstalledHandler()(E);
    else
      DefaultHandler(E);
  } catch (...) {
    // The handler itself failed: the log is all that is left.
    LogRecord("Application exception handler failed on " + std::string(E.ClassName()) + ": " + E.Message());
  }
}

void HandleApplicationException() noexcept {
  std::unique_ptr<Exception> captured;
  try {
    // If capturing itself throws, only a fixed log line is written; a null result is dropped
    // without any message.
    captured = CaptureCurrentException();
  } catch (...) {
    LogRecord("An unknown exception reached the application exception handler");
    return;
  }
  if (captured) HandleApplicationException(*captured);
}
