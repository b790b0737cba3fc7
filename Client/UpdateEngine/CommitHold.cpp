/*
 * Counts nested holds in one process-wide atomic counter and queues actions handed over while any
 * hold lives. The destructor that brings the count to zero moves the queue out and runs it in
 * order.
 */
#include "CommitHold.h"

#include <atomic>
#include <utility>
#include <vector>

namespace {

std::atomic<int> GHolds{0};

std::vector<std::function<void()>>& Deferred() {
  static std::vector<std::function<void()>> actions;
  return actions;
}

}  // namespace

TCommitHold::TCommitHold() { ++GHolds; }

TCommitHold::~TCommitHold() {
  if (--GHolds > 0) return;
  std::vector<std::function<void()>> actions = std::move(Deferred());
  Deferred().clear();
  for (auto& action : actions) action();
}

bool CommitHeld() noexcept { return GHolds.load() > 0; }

void RunWhenCommitReleased(std::function<void()> AAction) {
  if (!CommitHeld()) {
    AAction();
    return;
  }
  Deferred().push_back(std::move(AAction));
}
