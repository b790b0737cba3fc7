// ksexec run as a process against the reference server.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>

#include <filesystem>
#include <new>
#include <sstream>

#include "KsExecSteps.h"
#include "KsMessageBoxFlags.h"
#include "NError.h"
#include "NSysUtils.h"
#include "SessionFixture.h"
#include "UserInteraction.h"

namespace sessiontest {
namespace {

// One ksexec run. ExitCode stays -1 when the process did not exit normally.
struct TRun {
  int ExitCode = -1;
  std::string Out, Err;
};

class KsExecTest : public KernelTest {
protected:
  KsExecTest() {
    // The settings file uses CRLF lines: HTTP mode, interactive, and the URL of this test's
    // reference server.
    settingsFile = dir.WriteFile("Kelda2Clnt.ini",
                                 "[SERVER]\r\nServerMode=HTTP\r\nInteractive=TRUE\r\n[HTTP]\r\nURL=" + server.URL() +
                                     "\r\n")
                       .string();
  }

  // Runs ksexec with its standard input fed from AInput (and then closed): never a terminal.
  TRun Run(const QStringList& AArguments, const std::string& AInput = {}) {
    QProcess process;
    process.start(QString(KS_BIN_DIR "/ksexec"), AArguments);
    EXPECT_TRUE(process.waitForStarted(10000));
    process.write(AInput.data(), static_cast<qint64>(AInput.size()));
    // Closing the write channel gives ksexec end of input after AInput, so a read of standard
    // input cannot wait for more.
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(60000)) << "ksexec hangs";
    // A crash counts as -1, whatever exit code QProcess holds.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput().toStdString(), process.readAllStandardError().toStdString()};
  }
  // ksexec's "/INI:" switch, naming the settings file written in the constructor.
  QString IniSwitch() const { return QString::fromStdString("/INI:" + settingsFile); }

  kstest::RefServer server;
  kstest::TempDir dir;
  std::string settingsFile;
};

TEST_F(KsExecTest, PrintsTheResultOfATaskFromTheCommandLineOrStandardInput) {
  // With no user given, the task is the last argument, and its answer is printed as the RESULT
  // element followed by a newline.
  TRun run = Run({IniSwitch(), "<DIAG action=\"echo\" text=\"проверка\"/>"});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Out, "<RESULT><![CDATA[проверка]]></RESULT>\n");
  // With user and password switches and no task argument, the task is read from standard input.
  run = Run({IniSwitch(), "/USER:root", "/PASSWORD:wqmz"}, "<DIAG action=\"session\"/>");
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_NE(run.Out.find("login=\"root\""), std::string::npos) << run.Out;
  // Its log is its own.
  const std::filesystem::path log =
      QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString() +
      "/ClientExec/ClientLog/KeldaBoot.log";
  // KeldaBoot.log under the data location's ClientExec folder must carry ksexec's settings line.
  EXPECT_NE(kstest::ReadFile(log).find("ksexec: settings"), std::string::npos);
}

TEST_F(KsExecTest, ErrorsGoToStandardErrorWithANonZeroStatus) {
  // A failing DIAG must leave standard output empty and put both message and altermsg on standard
  // error.
  TRun run = Run({IniSwitch(), "<DIAG action=\"fail\" code=\"5\" message=\"Задание отклонено\" altermsg=\"детали\"/>"});
  EXPECT_NE(run.ExitCode, 0);
  EXPECT_EQ(run.Out, "");
  EXPECT_NE(run.Err.find("Задание отклонено"), std::string::npos) << run.Err;
  EXPECT_NE(run.Err.find("детали"), std::string::npos) << run.Err;
  // A wrong password, and below it a missing settings file, must each end with a non-zero status
  // and text on standard error.
  run = Run({IniSwitch(), "/USER:root", "/PASSWORD:wrong", "<DIAG action=\"session\"/>"});
  EXPECT_NE(run.ExitCode, 0);
  EXPECT_NE(run.Err.find("Неверное имя пользователя или пароль"), std::string::npos) << run.Err;
  run = Run({"/INI:" + QString::fromStdString(dir.Str()) + "/missing.ini", "<DIAG action=\"session\"/>"});
  EXPECT_NE(run.ExitCode, 0);
  EXPECT_NE(run.Err, "");
}

TEST_F(KsExecTest, WithoutATerminalTheReplaceQuestionTakesNo) {
  TMemIniFile settings = HttpSettings(server.URL());
  TNServer holder;
  holder.Init(&settings);
  // This process first opens operator's session through its own TNServer.
  holder.Open("operator", "operator", 0, Date());
  // ksexec as the same user meets the open session. With no terminal it answers no to replacing
  // it, and fails with the message below.
  TRun run = Run({IniSwitch(), "/USER:operator", "/PASSWORD:operator", "<DIAG action=\"session\"/>"});
  EXPECT_NE(run.ExitCode, 0);
  EXPECT_NE(run.Err.find("уже существует открытая сессия"), std::string::npos) << run.Err;
  // The session held here was not replaced.
  TNServerScope scope(&holder);
  // Run through holder, the DIAG answer still names operator.
  EXPECT_NE(ExecXML("<DIAG action=\"session\"/>").find("operator"), std::string::npos);
  holder.Done();
}

// An input that fails with an exception that is not the program's own.
class TFailingInput : public std::streambuf {
protected:
  // The first read from the stream throws std::bad_alloc.
  int_type underflow() override { throw std::bad_alloc(); }
};

TEST_F(KsExecTest, AnyExceptionIsReportedAsAFailureNotAnAbort) {
  TFailingInput failing;
  std::istream input(&failing);
  std::ostringstream out, err;
  // RunKsExec runs inside this process with the failing stream as input, so the exception is
  // raised within ksexec's own code.
  TKsExecOptions options;
  options.IniFile = settingsFile;
  // It must return KsExecFailed, with the exception's name on err and nothing on out.
  EXPECT_EQ(RunKsExec(options, input, out, err), KsExecFailed);
  EXPECT_EQ(out.str(), "");
  EXPECT_NE(err.str().find("bad_alloc"), std::string::npos) << err.str();
}

// An input that fails with the program's own error, its parts joined by a bare
// carriage return as the job manager's messages are.
class TInputFailingWithParts : public std::streambuf {
protected:
  // Both ENError texts hold a bare '\r' between their parts.
  int_type underflow() override { throw ENError("Job cancel error.\rInvalid job ID (9)", "Детали.\rЕщё"); }
};

TEST_F(KsExecTest, PartsJoinedByACarriageReturnArePrintedOnTheirOwnLines) {
  TInputFailingWithParts failing;
  std::istream input(&failing);
  std::ostringstream out, err;
  TKsExecOptions options;
  options.IniFile = settingsFile;
  EXPECT_EQ(RunKsExec(options, input, out, err), KsExecFailed);
  // Each '\r' becomes a line break, and each of the four parts ends with '\n', the message parts
  // before the details.
  EXPECT_EQ(err.str(), "Job cancel error.\nInvalid job ID (9)\nДетали.\nЕщё\n");
}

}  // namespace
}  // namespace sessiontest
