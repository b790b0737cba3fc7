#pragma once
// Start and end of the kernel library's process-wide modules, in a fixed
// order, called from each program's main after the Qt application object
// exists (and ended before it goes).
#include "KsExceptions.h"

// Starts every module in order; a module that fails to start ends the ones
// already started and the error propagates.
KS_EXPORT void StartTessalModules();
// Ends the started modules in reverse order; never raises.
KS_EXPORT void StopTessalModules() noexcept;
