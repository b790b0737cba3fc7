#pragma once
// Process-wide abort of pending HTTP requests: a program that is ending (a
// termination signal, Ctrl+C) must not wait for a server that never answers.
// AbortPendingHttpRequests is async-signal-safe: it sets a flag and wakes a
// watcher thread through an eventfd; the watcher runs the callbacks the
// libraries registered for their requests in flight (shutting their sockets
// down). After an abort every new request fails at once with EHttpAborted.
#include <functional>

#include "KsExceptions.h"

// A request ended because the program is ending; no reconnect is offered.
KS_DECLARE_EXCEPTION(EHttpAborted, Exception);

KS_EXPORT void AbortPendingHttpRequests();
KS_EXPORT bool HttpRequestsAborted();
// Raises EHttpAborted when an abort was requested.
KS_EXPORT void CheckHttpAbort();
// Clears the abort (tests only: a real abort is for the rest of the process).
KS_EXPORT void ResetHttpAbort();

// Registers ACallback for as long as the object lives; it runs on the watcher
// thread when an abort comes. Requests check HttpRequestsAborted before they start.
class KS_EXPORT THttpAbortHook {
public:
  explicit THttpAbortHook(std::function<void()> ACallback);
  ~THttpAbortHook();
  THttpAbortHook(const THttpAbortHook&) = delete;
  THttpAbortHook& operator=(const THttpAbortHook&) = delete;

private:
  unsigned long FId;
};
