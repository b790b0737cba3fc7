// Single-instance guard, activation and session end across real processes.
#include <gtest/gtest.h>
#include <signal.h>

#include <QProcess>

#include "TempDir.h"
#include "ProgramRunner.h"

namespace {

class InstancesTest : public ::testing::Test {
protected:
  // Both probes are killed even when a test stops midway, so no first instance outlives its test
  // while still holding the guard.
  void TearDown() override {
    for (QProcess* p : {&FFirst, &FOther}) {
      p->kill();
      p->waitForFinished();
    }
  }
  // Sends the signal straight to the probe's process and allows 10 s for it to exit.
  static void EndSession(QProcess& process, int signalNumber) {
    ::kill(static_cast<pid_t>(process.processId()), signalNumber);
    ASSERT_TRUE(process.waitForFinished(10000));
  }

  kstest::IsolatedEnvironment FEnv;
  QProcess FFirst, FOther;
};

}  // namespace

// A plain second start prints second, exits with 0 and makes the first print activated. A start
// with another /PREFIX is a separate first instance, and /INSTANCE starts without the check while
// FFirst runs.
TEST_F(InstancesTest, ASecondStartActivatesTheFirstAndEnds) {
  ASSERT_EQ(kstest::StartAndReadLine(FFirst, KS_CLIENT_START_PROBE), "first");
  kstest::TRunResult second = kstest::RunProgram(KS_CLIENT_START_PROBE);
  EXPECT_EQ(second.Out, "second\n");
  EXPECT_EQ(second.ExitCode, 0);
  EXPECT_EQ(kstest::ReadLine(FFirst), "activated");

  // Another installation instance runs side by side; /INSTANCE skips the check.
  EXPECT_EQ(kstest::StartAndReadLine(FOther, KS_CLIENT_START_PROBE, {"/PREFIX:other"}), "first");
  EXPECT_EQ(kstest::RunProgram(KS_CLIENT_START_PROBE, {"/PREFIX:other"}).Out, "second\n");
  FOther.kill();
  FOther.waitForFinished();
  QProcess unchecked;
  EXPECT_EQ(kstest::StartAndReadLine(unchecked, KS_CLIENT_START_PROBE, {"/INSTANCE"}), "first");
  unchecked.kill();
  unchecked.waitForFinished();
  EXPECT_EQ(FFirst.state(), QProcess::Running);
  EXPECT_TRUE(FFirst.readAll().isEmpty());  // the probes' connections did not activate it
}

TEST_F(InstancesTest, AnInstanceNameInCyrillicActivatesTheFirstToo) {
  // Escaped, such a name is longer than a local socket's path may be.
  const std::string prefix = "/PREFIX:Бухгалтерия областного бюджета";
  ASSERT_EQ(kstest::StartAndReadLine(FFirst, KS_CLIENT_START_PROBE, {prefix}), "first");
  EXPECT_EQ(kstest::RunProgram(KS_CLIENT_START_PROBE, {prefix}).Out, "second\n");
  EXPECT_EQ(kstest::ReadLine(FFirst), "activated");
}

// After a kill that skips all clean-up, a new start still becomes the first, so a left lock or
// socket must not count as a live instance.
TEST_F(InstancesTest, TheGuardGoesWithTheProcessHoweverItEnds) {
  ASSERT_EQ(kstest::StartAndReadLine(FFirst, KS_CLIENT_START_PROBE), "first");
  FFirst.kill();  // no clean-up at all: lock and socket are left behind
  FFirst.waitForFinished();
  ASSERT_EQ(kstest::StartAndReadLine(FOther, KS_CLIENT_START_PROBE), "first");
  EXPECT_EQ(kstest::RunProgram(KS_CLIENT_START_PROBE).Out, "second\n");
  EXPECT_EQ(kstest::ReadLine(FOther), "activated");
}

// Runs once per signal with the same prefix. The log for KELDA2 and s must hold the shutdown line
// before the quit line, and a second quit line from the second run.
TEST_F(InstancesTest, SessionEndRunsTheFinaliserLogsAndQuits) {
  for (int signalNumber : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signalNumber);
    ASSERT_EQ(kstest::StartAndReadLine(FFirst, KS_CLIENT_START_PROBE, {"/PREFIX:s"}), "first");
    EndSession(FFirst, signalNumber);
    EXPECT_EQ(FFirst.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(FFirst.exitCode(), 0);
    EXPECT_EQ(kstest::ReadLine(FFirst), "finalised");
  }
  const std::string log = kstest::ReadLog("KELDA2", "s");
  const std::string quitted = "KELDA2 Client 2.40.0.135 successfully quitted.\r\n";
  const size_t received = log.find("System shutdown signal received.\r\n");
  ASSERT_NE(received, std::string::npos) << log;
  EXPECT_LT(received, log.find(quitted));
  EXPECT_NE(log.find(quitted, log.find(quitted) + 1), std::string::npos) << "one per signal";
}
