#pragma once
// Ctrl+C (SIGINT) delivered on the event loop while a watcher lives: the
// signal handler only writes a byte into a socket pair; the reaction runs
// from the event loop, where it may talk to the server and print.
#include <functional>
#include <memory>

#include "KsExceptions.h"

class QSocketNotifier;

class KS_EXPORT TInterruptWatcher {
public:
  // The previous SIGINT disposition comes back when the watcher goes. One
  // watcher at a time (a second raises EOSError).
  explicit TInterruptWatcher(std::function<void()> AOnInterrupt);
  ~TInterruptWatcher();
  TInterruptWatcher(const TInterruptWatcher&) = delete;
  TInterruptWatcher& operator=(const TInterruptWatcher&) = delete;

private:
  void Drain();

  std::function<void()> FOnInterrupt;
  std::unique_ptr<QSocketNotifier> FNotifier;
};
