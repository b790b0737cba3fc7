#pragma once
// Signals delivered on the event loop while a watcher lives: the signal
// handler only writes a byte into a socket pair, and a notifier on the event
// loop reads it back, where the reaction may log, print and talk to the server.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KsExceptions.h"

class QSocketNotifier;

class KS_EXPORT TSignalWatcher {
public:
  // Runs on the event loop with how many watched signals arrived since the
  // last call (at least one). It must not raise: no exception may leave Qt,
  // so callers route theirs to the program's application-wide handler.
  using THandler = std::function<void(int ACount)>;
  // Runs inside the signal handler itself, for work that must not wait for
  // the event loop (the program may be blocked outside it): it must be
  // async-signal-safe.
  using TImmediate = void (*)(int ASignal);

  // Installs the handlers; the previous dispositions come back when the
  // watcher goes. A signal is watched by one watcher at a time: a second
  // raises EOSError that names AWhat ("Ctrl+C", "The session end").
  TSignalWatcher(const std::vector<int>& ASignals, const std::string& AWhat, THandler AOnSignals,
                 TImmediate AImmediate = nullptr);
  ~TSignalWatcher();
  TSignalWatcher(const TSignalWatcher&) = delete;
  TSignalWatcher& operator=(const TSignalWatcher&) = delete;

private:
  void Drain();
  void CloseSockets();

  std::vector<int> FSignals;
  THandler FOnSignals;
  TImmediate FImmediate;
  int FSockets[2] = {-1, -1};  // [0] written by the handler, [1] read on the event loop
  std::unique_ptr<QSocketNotifier> FNotifier;
};
