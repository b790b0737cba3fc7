/*
 * A signal handler sets an atomic flag. Work outside the event loop polls it through
 * CheckSessionEnd, which logs the arrival once and unwinds with ESessionEnd.
 */
#include "SessionEnd.h"

#include <atomic>

#include "CommitHold.h"
#include "HttpAbort.h"
#include "Utils.h"

namespace {

std::atomic<bool> GRequested{false};
bool GReceivedLogged = false;  // main thread only

}  // namespace

void RequestSessionEnd(int) noexcept {
  GRequested.store(true);
  AbortPendingHttpRequests();
}

bool SessionEndRequested() noexcept { return GRequested.load(); }

void LogSessionEndReceived() {
  if (GReceivedLogged) return;
  GReceivedLogged = true;
  LogRecord("System shutdown signal received.");
}

void CheckSessionEnd() {
  // While a commit is held, this check returns without raising; a later check raises once the hold
  // is gone.
  if (!SessionEndRequested() || CommitHeld()) return;
  LogSessionEndReceived();
  throw ESessionEnd("System shutdown signal received.");
}
