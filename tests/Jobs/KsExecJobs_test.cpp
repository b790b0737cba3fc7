// ksexec following a background job on the terminal, run as a process
// against the reference server: progress on standard error, the result on
// standard output, Ctrl+C cancelling the job, failures with a non-zero status.
#include <gtest/gtest.h>

#include <signal.h>

#include <QProcess>
#include <regex>

#include "RefServer.h"
#include "TempDir.h"

namespace {

struct TRun {
  int ExitCode = -1;
  std::string Out, Err;
};

class KsExecJobsTest : public ::testing::Test {
protected:
  KsExecJobsTest() {
    FSettings = FDir.WriteFile("Kelda2Clnt.ini",
                               "[SERVER]\r\nServerMode=HTTP\r\n[HTTP]\r\nURL=" + FServer.URL() + "\r\n")
                    .string();
  }

  void Start(const std::string& ATask) {
    FProcess.start(QString(KS_BIN_DIR "/ksexec"),
                   {QString::fromStdString("/INI:" + FSettings), QString::fromStdString(ATask)});
    ASSERT_TRUE(FProcess.waitForStarted(10000));
    FProcess.closeWriteChannel();
  }
  TRun Finish() {
    EXPECT_TRUE(FProcess.waitForFinished(60000)) << "ksexec hangs";
    return {FProcess.exitStatus() == QProcess::NormalExit ? FProcess.exitCode() : -1,
            FProcess.readAllStandardOutput().toStdString(), FProcess.readAllStandardError().toStdString()};
  }
  TRun Run(const std::string& ATask) {
    Start(ATask);
    return Finish();
  }
  // Waits until standard error holds AText.
  bool WaitForError(const std::string& AText) {
    for (int i = 0; i < 200 && FErr.find(AText) == std::string::npos; ++i) {
      FProcess.waitForReadyRead(100);
      FErr += FProcess.readAllStandardError().toStdString();
    }
    return FErr.find(AText) != std::string::npos;
  }

  kstest::IsolatedEnvironment FEnvironment;
  kstest::RefServer FServer;
  kstest::TempDir FDir;
  std::string FSettings;
  QProcess FProcess;
  std::string FErr;
};

TEST_F(KsExecJobsTest, ShowsProgressAndPrintsTheResultWhenTheJobEnds) {
  TRun run = Run("<JOB action=\"run\" timeout=\"60\" steps=\"3\" substeps=\"2\" step_ms=\"1000\" name=\"Расчёт\" "
                 "text=\"итог\"/>");
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Out, "<RESULT steps=\"3\"><![CDATA[итог]]></RESULT>\n");
  // Not a terminal: one line per change of the status.
  EXPECT_NE(run.Err.find("Задание #1. Обработка задания: 0/1 (0%)\n"), std::string::npos) << run.Err;
  // A status read while the job runs shows both names with their percent.
  EXPECT_TRUE(std::regex_search(run.Err, std::regex("\nЗадание #1\\. Расчёт: этап [1-3] из 3: [0-2]/3 \\([0-9]+%\\); "
                                                    "Шаг [1-2] из 2: [0-1]/2 \\([0-9]+%\\)\n")))
      << run.Err;
  EXPECT_NE(run.Err.find("Задание #1. Расчёт: 3/3 (100%)"), std::string::npos) << run.Err;
}

TEST_F(KsExecJobsTest, JobErrorOrLostJobEndsWithANonZeroStatus) {
  TRun failed = Run("<JOB action=\"run\" timeout=\"60\" steps=\"2\" step_ms=\"100\" fail_at=\"1\" "
                    "message=\"Лимиты превышены\"/>");
  EXPECT_EQ(failed.ExitCode, 1);
  EXPECT_EQ(failed.Out, "");
  EXPECT_NE(failed.Err.find("Лимиты превышены"), std::string::npos) << failed.Err;

  TRun lost = Run("<JOB action=\"run\" timeout=\"60\" steps=\"2\" step_ms=\"100\" lose_at=\"0\"/>");
  EXPECT_EQ(lost.ExitCode, 1);
  EXPECT_NE(lost.Err.find("Результат выполнения задания неизвестен, по причине потери соединения с сервером."),
            std::string::npos)
      << lost.Err;
}

// The server may start a job for a task that did not ask for the background;
// its result or error is still what ksexec reports.
TEST_F(KsExecJobsTest, JobTheServerStartsOnItsOwnIsFollowedToItsEnd) {
  struct {
    const char* Attributes;
    int ExitCode;
    const char* Out;
    const char* ErrPart;
  } cases[] = {
      {"text=\"итог\"", 0, "<RESULT steps=\"2\"><![CDATA[итог]]></RESULT>\n", "Задание #1"},
      {"fail_at=\"1\" message=\"Лимиты превышены\"", 1, "", "Лимиты превышены"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Attributes);
    TRun run = Run(std::string("<JOB action=\"run\" background=\"1\" steps=\"2\" step_ms=\"200\" ") +
                   c.Attributes + "/>");
    EXPECT_EQ(run.ExitCode, c.ExitCode) << run.Err;
    EXPECT_EQ(run.Out, c.Out);
    EXPECT_NE(run.Err.find(c.ErrPart), std::string::npos) << run.Err;
  }
}

TEST_F(KsExecJobsTest, CtrlCCancelsTheJobOnTheServer) {
  Start("<JOB action=\"run\" timeout=\"60\" steps=\"200\" step_ms=\"300\"/>");
  ASSERT_TRUE(WaitForError("Задание #1. Обработка задания"));
  ::kill(static_cast<pid_t>(FProcess.processId()), SIGINT);
  TRun run = Finish();
  run.Err = FErr + run.Err;
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_NE(run.Err.find("Отмена задания #1..."), std::string::npos) << run.Err;
  EXPECT_NE(run.Err.find("Задание отменено"), std::string::npos) << run.Err;
}

}  // namespace
