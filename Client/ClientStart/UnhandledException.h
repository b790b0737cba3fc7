#pragma once
// The report for an exception that leaves a program's main sequence.
#include "KsExceptions.h"

// A log line, the text on standard error and, only on a real display (nobody
// could close it otherwise), a message box. Returns the exit status the
// program ends with (1).
int ReportUnhandledException(const Exception& E) noexcept;
