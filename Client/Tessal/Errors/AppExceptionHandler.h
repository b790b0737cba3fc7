#pragma once
// The program's application-wide exception handler. Every callback from the
// event loop (timer, slot, posted event) catches what it raises and calls
// HandleApplicationException, so that no exception ever leaves Qt. Each
// program installs its own handler (the shell's error dialogs, the
// updater's log line and message, the command-line tool's standard error);
// until then errors are logged and shown through the user-interaction layer.
#include <functional>

#include "KsExceptions.h"

using TApplicationExceptionHandler = std::function<void(const Exception& E)>;

// Installs the handler; an empty one puts the default back.
KS_EXPORT void SetApplicationExceptionHandler(TApplicationExceptionHandler AHandler);
// Hands the exception being handled (call it inside a catch block) to the
// installed handler. The silent abort is dropped; never raises.
KS_EXPORT void HandleApplicationException() noexcept;
// The same for an exception object already caught.
KS_EXPORT void HandleApplicationException(const Exception& E) noexcept;
