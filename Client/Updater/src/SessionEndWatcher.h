#pragma once
// The end of the user's session (SIGTERM, SIGHUP) delivered on the event
// loop: the signal handler only writes a byte into a socket pair, and the
// event loop runs the reaction, where logging and finalising are safe.
#include <functional>
#include <memory>

class QSocketNotifier;

class TSessionEndWatcher {
public:
  // Installs the signal handlers; the previous ones come back when the
  // watcher goes. One watcher per process (a second raises EOSError).
  explicit TSessionEndWatcher(std::function<void()> AOnSessionEnd);
  ~TSessionEndWatcher();
  TSessionEndWatcher(const TSessionEndWatcher&) = delete;
  TSessionEndWatcher& operator=(const TSessionEndWatcher&) = delete;

private:
  void Drain();

  std::function<void()> FOnSessionEnd;
  std::unique_ptr<QSocketNotifier> FNotifier;
};
