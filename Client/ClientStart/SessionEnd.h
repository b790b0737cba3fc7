#pragma once
// The end of the user's session (SIGTERM, SIGHUP) as it reaches work that runs
// outside the event loop: the signal handler marks the request and aborts the
// pending HTTP requests at once, so that a wait on a server that never
// answers ends; the work then unwinds through its guards with ESessionEnd.
#include "KsExceptions.h"

// Unwinds the work because the session ends; silent like every EAbort.
KS_DECLARE_EXCEPTION(ESessionEnd, EAbort);

// The signal handler's own part: async-signal-safe.
void RequestSessionEnd(int ASignal) noexcept;
bool SessionEndRequested() noexcept;
// Logs "System shutdown signal received." (once per process).
void LogSessionEndReceived();
// When the session end was requested: logs its arrival and raises ESessionEnd;
// not while a commit or rollback holds it (TCommitHold), which must end first.
void CheckSessionEnd();
