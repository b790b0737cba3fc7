/*
 * Starting an abort only sets an atomic flag and bumps an eventfd counter. A detached watcher
 * thread, started by the first THttpAbortHook when the eventfd exists, blocks on that descriptor
 * and runs every registered hook. Hooks are keyed by increasing ids, so destroying a hook removes
 * exactly its own entry.
 */
#include "HttpAbort.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>

namespace {

std::atomic<bool> GAborted{false};
// Created before main so that the signal-safe side never allocates.
const int GWakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);

struct THookTable {
  std::mutex Lock;
  std::map<unsigned long, std::function<void()>> Hooks;
  unsigned long NextId = 1;
  bool WatcherStarted = false;
};

THookTable& Table() {
  static auto* table = new THookTable;  // never destroyed: the watcher may run during exit
  return *table;
}

void RunHooks() {
  THookTable& table = Table();
  std::lock_guard<std::mutex> lock(table.Lock);
  // Hooks run with the lock held: a hook must not create or destroy a THttpAbortHook, and a hook's
  // destructor waits for running hooks to finish.
  for (auto& [id, hook] : table.Hooks) hook();
}

void WatchForAbort() {
  for (;;) {
    pollfd p{GWakeFd, POLLIN, 0};
    if (poll(&p, 1, -1) <= 0) continue;
    uint64_t count = 0;
    // The read drains the counter, so several aborts before the watcher wakes run the hooks once;
    // the flag is checked again because a reset may have cleared it.
    if (read(GWakeFd, &count, sizeof count) < 0) continue;
    if (GAborted.load()) RunHooks();
  }
}

}  // namespace

void AbortPendingHttpRequests() {
  GAborted.store(true);
  uint64_t one = 1;
  if (GWakeFd >= 0) {
    ssize_t written = write(GWakeFd, &one, sizeof one);
    (void)written;
  }
}

bool HttpRequestsAborted() { return GAborted.load(); }

void CheckHttpAbort() {
  if (GAborted.load()) throw EHttpAborted("HTTP: the request was aborted, the program is ending");
}

void ResetHttpAbort() { GAborted.store(false); }

THttpAbortHook::THttpAbortHook(std::function<void()> ACallback) {
  THookTable& table = Table();
  std::lock_guard<std::mutex> lock(table.Lock);
  FId = table.NextId++;
  table.Hooks.emplace(FId, std::move(ACallback));
  if (!table.WatcherStarted && GWakeFd >= 0) {
    table.WatcherStarted = true;
    std::thread(WatchForAbort).detach();
  }
}

THttpAbortHook::~THttpAbortHook() {
  THookTable& table = Table();
  std::lock_guard<std::mutex> lock(table.Lock);
  table.Hooks.erase(FId);
}
