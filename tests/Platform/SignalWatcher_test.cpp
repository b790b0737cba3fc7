// Signals reach the event loop through the watcher, one watcher per signal,
// and the previous dispositions come back when it goes.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <atomic>
#include <csignal>

#include "SignalWatcher.h"

namespace {

// Runs the event loop until the watcher has reported `expected` signals or a few seconds pass.
void WaitForCount(const int& counted, int expected) {
  QElapsedTimer timer;
  timer.start();
  while (counted < expected && timer.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

TEST(SignalWatcher, EverySignalIsCountedOnTheEventLoop) {
  int counted = 0, calls = 0;
  TSignalWatcher watcher({SIGUSR1, SIGUSR2}, "The test signals", [&](int count) {
    counted += count;
    ++calls;
  });
  ASSERT_EQ(::raise(SIGUSR1), 0);
  ASSERT_EQ(::raise(SIGUSR2), 0);
  ASSERT_EQ(::raise(SIGUSR1), 0);
  EXPECT_EQ(counted, 0) << "the handler itself reacts to nothing";
  WaitForCount(counted, 3);
  EXPECT_EQ(counted, 3);
  EXPECT_GE(calls, 1);
}

std::atomic<int> SImmediateSignal{0};
void RecordImmediately(int ASignal) { SImmediateSignal.store(ASignal); }

TEST(SignalWatcher, TheImmediateActionRunsInTheHandlerWithoutTheEventLoop) {
  int counted = 0;
  {
    TSignalWatcher watcher({SIGUSR2}, "The test signal", [&](int count) { counted += count; }, RecordImmediately);
    ASSERT_EQ(::raise(SIGUSR2), 0);
    EXPECT_EQ(SImmediateSignal.load(), SIGUSR2) << "ran before any event was processed";
    EXPECT_EQ(counted, 0);
    WaitForCount(counted, 1);
    EXPECT_EQ(counted, 1) << "the event loop still hears of it";
  }
  // A later watcher without one does not inherit it.
  SImmediateSignal.store(0);
  TSignalWatcher plain({SIGUSR2}, "The test signal", [&](int count) { counted += count; });
  ASSERT_EQ(::raise(SIGUSR2), 0);
  WaitForCount(counted, 2);
  EXPECT_EQ(SImmediateSignal.load(), 0);
}

TEST(SignalWatcher, OneWatcherPerSignalAndThePreviousDispositionComesBack) {
  struct sigaction ignore {}, seen {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGUSR1, &ignore, nullptr), 0);
  {
    TSignalWatcher first({SIGUSR1}, "The first", [](int) {});
    try {
      TSignalWatcher second({SIGUSR1}, "Ctrl+C", [](int) {});
      FAIL() << "a second watcher of the same signal was created";
    } catch (const EOSError& E) {
      EXPECT_EQ(E.Message(), "Ctrl+C is already watched in this process");
    }
    TSignalWatcher other({SIGUSR2}, "Another signal", [](int) {});  // other signals stay free
    ASSERT_EQ(sigaction(SIGUSR1, nullptr, &seen), 0);
    EXPECT_NE(seen.sa_handler, SIG_IGN);
  }
  ASSERT_EQ(sigaction(SIGUSR1, nullptr, &seen), 0);
  EXPECT_EQ(seen.sa_handler, SIG_IGN);
  TSignalWatcher again({SIGUSR1}, "The first", [](int) {});  // free again once the first has gone
  signal(SIGUSR1, SIG_DFL);
}

}  // namespace
