// ksexec run as a process against the reference server over CORBA (ServerMode
// "CORBA" and an empty one): the same output as over HTTP; and a copy of the
// programs without the bridge library beside them.
#include <gtest/gtest.h>

#include <QProcess>

#include <filesystem>

#include "RefServer.h"
#include "TempDir.h"

namespace fs = std::filesystem;

namespace {

// Result of one ksexec run: ExitCode stays -1 unless the process exited normally, and Out and Err
// hold everything it wrote to standard output and standard error.
struct TRun {
  int ExitCode = -1;
  std::string Out, Err;
};

class CorbaKsExecTest : public ::testing::Test {
protected:
  // Writes the settings text into FDir under AName and returns the full path, which Run passes to
  // the program as "/INI:<path>".
  std::string Settings(const std::string& AName, const std::string& AText) {
    return FDir.WriteFile(AName, AText).string();
  }
  // AMode becomes ServerMode as written, so the two runs below produce corbaCORBA.ini with
  // "ServerMode=CORBA" and corba.ini with an empty "ServerMode=", both pointing [CORBA] Server at
  // the reference server.
  std::string CorbaSettings(const std::string& AMode) {
    return Settings("corba" + AMode + ".ini",
                    "[SERVER]\r\nServerMode=" + AMode + "\r\n[CORBA]\r\nServer=" + FServer.CorbaServer() + "\r\n");
  }
  std::string HttpSettings() {
    return Settings("http.ini", "[SERVER]\r\nServerMode=HTTP\r\n[HTTP]\r\nURL=" + FServer.URL() + "\r\n");
  }
  // "/INI:<settings>" always comes first, before the test's arguments. The write channel is closed
  // at once, so a program that reads standard input sees end of input instead of waiting; a crash
  // or kill is reported as ExitCode -1.
  TRun Run(const std::string& AProgram, const std::string& ASettings, const QStringList& AArguments) {
    QProcess process;
    process.start(QString::fromStdString(AProgram), QStringList{QString::fromStdString("/INI:" + ASettings)} + AArguments);
    EXPECT_TRUE(process.waitForStarted(10000));
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(60000)) << "ksexec hangs";
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput().toStdString(), process.readAllStandardError().toStdString()};
  }

  kstest::IsolatedEnvironment FEnvironment;
  kstest::RefServer FServer;
  kstest::TempDir FDir;
};

TEST_F(CorbaKsExecTest, SameResultsAsOverHttp) {
  const std::string ksexec = KS_BIN_DIR "/ksexec";
  const QStringList runs[] = {
      {"<DIAG action=\"echo\" text=\"проверка\"/>"},
      {"/USER:root", "/PASSWORD:wqmz", "<DIAG action=\"session\"/>"},
      {"<PUBLIC action=\"get_finyears\"/>"},
      {"<DIAG action=\"fail\" code=\"1501\" message=\"Лимиты превышены\"/>"},
      {"<JOB action=\"run\" timeout=\"60\" steps=\"2\" step_ms=\"100\" text=\"в фоне\"/>"},
  };
  const std::string http = HttpSettings();
  // Each CORBA settings file is compared with a fresh HTTP run of the same arguments, so both
  // ServerMode values must match HTTP in exit code and standard output.
  for (const std::string& corba : {CorbaSettings("CORBA"), CorbaSettings("")}) {
    for (const QStringList& arguments : runs) {
      TRun overHttp = Run(ksexec, http, arguments), overCorba = Run(ksexec, corba, arguments);
      EXPECT_EQ(overCorba.ExitCode, overHttp.ExitCode) << arguments.join(" ").toStdString() << "\n" << overCorba.Err;
      EXPECT_EQ(overCorba.Out, overHttp.Out) << arguments.join(" ").toStdString();
      // Guards against an empty comparison: two runs that printed nothing at all would still pass
      // both equality checks above.
      EXPECT_FALSE(overCorba.Out.empty() && overCorba.Err.empty());
    }
  }
  // Shows that at least one run really went over CORBA rather than giving HTTP-identical output by
  // some other route.
  EXPECT_NE(FServer.LogText().find("corba ProcessJob"), std::string::npos);
}

TEST_F(CorbaKsExecTest, WithoutTheBridgeBesideTheProgramTheLibraryIsMissing) {
  kstest::TempDir programs;
  // Only ksexec and files whose names start with "lib" and contain ".so" are copied; any other
  // file in KS_BIN_DIR is left behind, and the run below must fail with exit code 1, naming the
  // library it could not find.
  for (const auto& entry : fs::directory_iterator(KS_BIN_DIR)) {
    const std::string name = entry.path().filename().string();
    if (name == "ksexec" || (name.find(".so") != std::string::npos && name.rfind("lib", 0) == 0))
      fs::copy_file(entry.path(), programs.Path() / name);
  }
  TRun run = Run((programs.Path() / "ksexec").string(), CorbaSettings("CORBA"), {"<DIAG action=\"echo\" text=\"x\"/>"});
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_NE(run.Err.find("Необходимая библиотека \"Durnex.dll\" не найдена!"), std::string::npos) << run.Err;
}

}  // namespace
