// Torvane.exe as a user starts it: a real process in a client folder made
// from the build, against the reference server with its demo data and a
// release, offscreen. The demo user is preset with /USER and /PASSWORD.
#include <gtest/gtest.h>

#include <signal.h>

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QThread>

#include <filesystem>
#include <fstream>
#include <optional>

#include "Client_Start.h"
#include "InstalledClient.h"
#include "KsFolders.h"
#include "ProgramRunner.h"
#include "RefServer.h"
#include "RefusedPort.h"
#include "Registry.h"
#include "TempDir.h"
#include "TypeLib.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* ShellVersion = KS_PROJECT_VERSION ".0";
const std::vector<std::string> DemoUser{"/USER:demo", "/PASSWORD:demo"};
constexpr int StartTimeoutMs = 90000;

std::string StartingLine(const std::string& AVersion = ShellVersion) {
  return "KELDA2 Client " + AVersion + " is starting up...";
}
std::string QuittedLine(const std::string& AVersion = ShellVersion) {
  return "KELDA2 Client " + AVersion + " successfully quitted.";
}

class ShellProgramTest : public ::testing::Test {
protected:
  void SetUp() override {
    kstest::CopyClientFiles(FClient.Path());
    kstest::CopyClientFiles(FRelease.Path());
    // The demo user logged in to the regional budget before.
    kstest::RememberLogin(RegistryRoot(), "demo", 1, "2025");
  }
  static std::string RegistryRoot() { return std::string("\\Software\\Ormit\\KELDA2\\") + KS_PROJECT_MAJOR_MINOR + "\\"; }
  void TearDown() override {
    for (pid_t pid : kstest::ProcessesOf(Shell())) ::kill(pid, SIGKILL);
    for (QProcess* process : {&FShell}) {
      process->kill();
      process->waitForFinished();
    }
    ReleaseUpdaterGuard();
  }

  void StartServer(std::vector<std::string> AExtraArgs = {}) {
    AExtraArgs.insert(AExtraArgs.end(), {"--release", FRelease.Str(), "--quiet"});
    FServer.emplace(AExtraArgs);
    FClient.WriteFile("Kelda2Clnt.ini", "[SERVER]\r\nServerMode=HTTP\r\n[HTTP]\r\nURL=" + FServer->URL() + "\r\n");
  }
  fs::path Shell() const { return FClient.Path() / "Torvane.exe"; }
  void StartShell(const std::vector<std::string>& AArgs) {
    QStringList args;
    for (const std::string& arg : AArgs) args << QString::fromStdString(arg);
    FShell.start(QString::fromStdString(Shell().string()), args);
    ASSERT_TRUE(FShell.waitForStarted());
  }
  static std::string Log() { return kstest::ReadLog("KELDA2"); }
  static bool LogShows(const std::string& AText, int AMilliseconds = StartTimeoutMs) {
    return kstest::WaitForText(Log, AText, AMilliseconds);
  }
  std::string ServerLog() const { return FServer->LogText(); }
  // The end of the user's session, as the system sends it.
  static void EndSession(QProcess& AProcess) {
    ::kill(static_cast<pid_t>(AProcess.processId()), SIGTERM);
    ASSERT_TRUE(AProcess.waitForFinished(20000)) << Log();
    EXPECT_EQ(AProcess.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(AProcess.exitCode(), 0);
  }

  kstest::IsolatedEnvironment FEnv;
  kstest::TempDir FClient, FRelease;
  std::optional<kstest::RefServer> FServer;
  QProcess FShell;
};

void WriteFileAt(const fs::path& AFile, const std::string& AText) {
  fs::create_directories(AFile.parent_path());
  std::ofstream(AFile) << AText;
}

// The geometry the main window stored when it went: it was built, shown
// across the top of the screen, and destroyed in order.
std::optional<int> SavedMainWindowWidth() {
  TRegistry reg;
  const std::string key = std::string("\\Software\\Ormit\\KELDA2\\") + KS_PROJECT_MAJOR_MINOR + "\\Forms\\MainForm";
  if (!reg.OpenKeyReadOnly(key) || reg.GetDataType("Width") != TRegDataType::rdInteger) return std::nullopt;
  return reg.ReadInteger("Width");
}

}  // namespace

// The whole start to the main window; a second start steps aside and
// writes no closing line; the session end finishes the first exactly once.
TEST_F(ShellProgramTest, TheStartReachesTheMainWindowASecondStartStepsAsideAndTheSessionEndFinishes) {
  StartServer();
  const fs::path cache = fs::path(GetRoamingAppDataFolder()) / "KELDA2" / "Cache" / "DemoCache";
  WriteFileAt(cache / "BUDGETS.dat", "cached");
  WriteFileAt(cache / "kept" / "inner.dat", "a folder's own files stay");
  // Started as COM would start it: those switches change nothing. /REGALL
  // empties the data cache before the main window is made.
  std::vector<std::string> args = DemoUser;
  args.insert(args.end(), {"/AUTOMATION", "-Embedding", "/REGALL"});
  StartShell(args);
  ASSERT_TRUE(LogShows("Main window shown")) << Log() << FShell.readAllStandardError().toStdString();
  EXPECT_NE(Log().find(StartingLine()), std::string::npos) << Log();
  EXPECT_FALSE(fs::exists(cache / "BUDGETS.dat"));
  EXPECT_TRUE(fs::exists(cache / "kept" / "inner.dat"));
  // As the server saw the start: the anonymous session and the update check,
  // the user's login and version check, the caches of the data modules in
  // their order, then the main window's menu.
  kstest::ExpectInOrder(ServerLog(), {"SESSIONPROVIDER/login", "CLIENTUPDATE/compare_files", "SESSIONPROVIDER/logout",
                                      "SESSIONPROVIDER/login", "CLIENTUPDATE/check_client_version", " MenuItem ",
                                      " ClientObject ", " PanelItem ", " BUDGETS ", " BUDGETCODES ", " YEARS ",
                                      "MENUITEM/get_invisible"});

  const kstest::TRunResult second = kstest::RunProgram(Shell().string(), DemoUser);
  EXPECT_EQ(second.ExitCode, 0) << second.Err;
  const std::string secondLog = Log();
  EXPECT_NE(secondLog.find(StartingLine()), std::string::npos) << secondLog;
  EXPECT_NE(secondLog.find(" Second instance detected.\r\n"), std::string::npos) << secondLog;
  EXPECT_EQ(secondLog.find("successfully quitted."), std::string::npos) << secondLog;
  EXPECT_EQ(secondLog.find("Main window shown"), std::string::npos) << "every start begins a new log:\n" << secondLog;
  EXPECT_EQ(FShell.state(), QProcess::Running);

  EndSession(FShell);
  const std::string log = Log();
  EXPECT_NE(log.find(" System shutdown signal received.\r\n"), std::string::npos) << log;
  EXPECT_EQ(kstest::CountOf(log, QuittedLine()), 1u) << log;
  EXPECT_LT(log.find("System shutdown signal received."), log.find(QuittedLine())) << log;
  const std::optional<int> width = SavedMainWindowWidth();
  ASSERT_TRUE(width.has_value()) << "the main window stored no geometry";
  EXPECT_EQ(*width, QGuiApplication::primaryScreen()->availableGeometry().width());
}

// The server publishes a newer shell: the start hands the folder over to the
// updater and ends without a closing line; the updater brings the folder to
// the release and starts the new shell, which runs to its main window.
TEST_F(ShellProgramTest, ANewerReleaseIsHandedToTheUpdaterWhichStartsTheNewShell) {
  const std::string newVersion = std::string(KS_PROJECT_MAJOR_MINOR) + ".0.9";
  kstest::StampVersion(FRelease.Path() / "Torvane.exe", newVersion);
  StartServer();
  StartShell(DemoUser);
  ASSERT_TRUE(FShell.waitForFinished(StartTimeoutMs)) << Log();
  EXPECT_EQ(FShell.exitCode(), 0) << FShell.readAllStandardError().toStdString();
  const std::string handedOver = Log();
  EXPECT_NE(handedOver.find(StartingLine()), std::string::npos) << handedOver;
  EXPECT_EQ(handedOver.find("successfully quitted."), std::string::npos) << handedOver;

  // The shell the updater starts writes its own start line, of the new version.
  ASSERT_TRUE(LogShows("Main window shown")) << Log() << "\nupdater:\n" << kstest::ReadLog("ClientUpdater");
  const std::string restarted = Log();
  EXPECT_NE(restarted.find(StartingLine(newVersion)), std::string::npos) << restarted;
  EXPECT_EQ(kstest::ReadFile(Shell()), kstest::ReadFile(FRelease.Path() / "Torvane.exe"));
  EXPECT_NE(kstest::ReadLog("ClientUpdater").find("Update commit: done"), std::string::npos)
      << kstest::ReadLog("ClientUpdater");

  const std::vector<pid_t> running = kstest::ProcessesOf(Shell());
  ASSERT_EQ(running.size(), 1u);
  ::kill(running[0], SIGTERM);
  EXPECT_TRUE(LogShows(QuittedLine(newVersion), 20000)) << Log();
}

// The server switches register or remove the shell as the server of its
// type library and end before anything is logged.
TEST_F(ShellProgramTest, RegServerAndUnregServerWriteAndRemoveTheRegistrationAndEnd) {
  const TTypeLib lib = LoadTypeLib(Shell().string());
  const TTypeLibType* kernel = lib.Find("_LocalKernel");
  ASSERT_NE(kernel, nullptr);
  const std::string serverKey = "\\CLSID\\" + kernel->Guid.ToString() + "\\LocalServer32";
  auto registered = [&] {
    TRegistry reg(HKEY_CLASSES_ROOT);
    return reg.OpenKeyReadOnly(serverKey) ? std::optional<std::string>(reg.ReadString("")) : std::nullopt;
  };
  struct TCase {
    std::string Switch;
    bool Registered;
  } cases[] = {{"/REGSERVER", true}, {"-unregserver", false}, {"-RegServer", true}, {"/UnRegServer", false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Switch);
    const kstest::TRunResult run = kstest::RunProgram(Shell().string(), {c.Switch});
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(registered(), c.Registered ? std::optional<std::string>(Shell().string()) : std::nullopt);
    EXPECT_EQ(Log(), "") << "the server switches end before the start line";
  }
}

// The end of the session while the login window waits: the finalisation and
// the closing line once, and nothing of the later stages.
TEST_F(ShellProgramTest, ASessionEndInTheLoginWindowEndsTheStartThere) {
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(RegistryRoot() + "Forms\\MainForm", true));
    reg.WriteInteger("Width", 777);
  }
  StartServer();
  StartShell({"/USER:demo"});
  // The login window asks the server for the years it offers once it is up.
  ASSERT_TRUE(kstest::WaitForText([&] { return ServerLog(); }, "get_finyears", StartTimeoutMs)) << ServerLog();
  QThread::msleep(300);
  EndSession(FShell);
  const std::string log = Log();
  EXPECT_NE(log.find(" System shutdown signal received.\r\n"), std::string::npos) << log;
  EXPECT_EQ(kstest::CountOf(log, QuittedLine()), 1u) << log;
  for (const char* later : {"ValidateVersion", "Main window shown"})
    EXPECT_EQ(log.find(later), std::string::npos) << later << "\n" << log;
  EXPECT_EQ(ServerLog().find("MenuItem"), std::string::npos) << "no caches were loaded:\n" << ServerLog();
  // The main window was made but never shown: the user's saved geometry stays.
  EXPECT_EQ(SavedMainWindowWidth(), std::optional<int>(777));
}

TEST_F(ShellProgramTest, WhileAnUpdaterRunsTheShellEndsAtOnceWithoutALine) {
  ASSERT_TRUE(TakeUpdaterGuard());
  const kstest::TRunResult run = kstest::RunProgram(Shell().string(), DemoUser);
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Err, "");
  EXPECT_EQ(Log(), "");
}

// A client version the server does not accept ends the start after the
// login with its line and the message, and without a closing line.
TEST_F(ShellProgramTest, ARefusedVersionEndsTheStartAfterTheLogin) {
  kstest::TempDir config;
  const fs::path settings = config.WriteFile("update-settings.ini", "[UPDATE]\nMinClientVersion=99.0\n");
  StartServer({"--update-settings", settings.string()});
  StartShell(DemoUser);
  ASSERT_TRUE(FShell.waitForFinished(StartTimeoutMs)) << Log();
  EXPECT_EQ(FShell.exitCode(), 0);
  EXPECT_NE(FShell.readAllStandardError().toStdString().find("Версия программы не является допустимой"),
            std::string::npos);
  const std::string log = Log();
  EXPECT_NE(log.find(" ValidateVersion failure\r\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("successfully quitted."), std::string::npos) << log;
  EXPECT_EQ(log.find("Main window shown"), std::string::npos) << log;
}

// An error after the start line (here no server answers the anonymous
// login) is logged and shown; the shell still finalises and says it quitted.
TEST_F(ShellProgramTest, AnErrorOfTheStartIsLoggedShownAndTheShellStillFinishes) {
  kstest::RefusedPort refused;
  FClient.WriteFile("Kelda2Clnt.ini", "[SERVER]\r\nServerMode=HTTP\r\n[HTTP]\r\nURL=" + refused.URL() + "\r\n");
  const kstest::TRunResult run = kstest::RunProgram(Shell().string(), DemoUser);
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_NE(run.Err.find("Нет соединения с сервером приложений."), std::string::npos) << run.Err;
  const std::string log = Log();
  kstest::ExpectInOrder(log, {StartingLine(), " ENError: ", QuittedLine()});
  EXPECT_EQ(log.find("Main window shown"), std::string::npos) << log;
}
