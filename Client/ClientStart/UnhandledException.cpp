/*
 * Logs an exception that escapes the main sequence, prints it to standard error and, on a real
 * display, shows it.
 */
#include "UnhandledException.h"

#include <cstdio>

#include "Application.h"
#include "KsMessageBoxFlags.h"
#include "NServer.h"
#include "Utils.h"

int ReportUnhandledException(const Exception& E) noexcept {
  try {
    LogRecord("Unhandled exception: " + std::string(E.ClassName()) + ": " + E.Message());
    const std::string text = GetErrorMsg(E);
    std::fprintf(stderr, "%s\n", text.c_str());
    if (HasRealDisplay()) ShowMessage(text, MB_ICONERROR);
  } catch (...) {
  }
  // Reached even when the report itself throws, since the catch above swallows everything.
  return 1;
}
