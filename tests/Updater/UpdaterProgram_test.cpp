// updater.exe as a process, in a client folder of its own.
#include <gtest/gtest.h>

#include <signal.h>
#include <sqlite3.h>

#include <QProcess>
#include <QThread>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>

#include "Client_Start.h"
#include "KsFolders.h"
#include "RefServer.h"
#include "RefusedPort.h"
#include "SilentServer.h"
#include "Registry.h"
#include "TempDir.h"
#include "ProgramRunner.h"

namespace fs = std::filesystem;

namespace {

class UpdaterProgramTest : public ::testing::Test {
protected:
  void SetUp() override {
    fs::copy_file(KS_UPDATER_EXE, FClient.Path() / "updater.exe");
    kstest::StampProgram(FClient.Path() / "Torvane.exe", "2.40.0.7");
  }
  void TearDown() override { ReleaseUpdaterGuard(); }

  kstest::TRunResult RunUpdater(const std::vector<std::string>& args = {}) {
    return kstest::RunProgram((FClient.Path() / "updater.exe").string(), args);
  }
  // Without a server of its own a test gets a port that refuses at once: the
  // connection fails fast and its message goes to standard error.
  void WriteSettings(const std::string& url = {}) {
    FClient.WriteFile("Kelda2Clnt.ini", "[SERVER]\r\nServerMode=HTTP\r\n[HTTP]\r\nURL=" +
                                            (url.empty() ? FRefused.URL() : url) + "\r\n");
  }
  std::string BridgeCopy() const { return GetUserCacheFolder() + "/durnex.dll.!!!"; }

  kstest::IsolatedEnvironment FEnv;
  kstest::TempDir FClient;
  kstest::RefusedPort FRefused;
};

using kstest::ExpectInOrder;

// The session the updater reports in its log; 0 when it reports none.
int64_t LoggedSession(const std::string& log) {
  std::smatch match;
  if (!std::regex_search(log, match, std::regex(" Connection open: session (\\d+) of user nobody\r\n"))) return 0;
  return std::stoll(match[1].str());
}

// The server refuses the anonymous login from now on.
void LockNobody(const kstest::RefServer& server) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((server.DataDir() / "appserver.db").c_str(), &db), SQLITE_OK);
  sqlite3_busy_timeout(db, 5000);
  EXPECT_EQ(sqlite3_exec(db, "UPDATE users SET password_hash = 'locked' WHERE login = 'nobody'", nullptr, nullptr,
                         nullptr),
            SQLITE_OK)
      << sqlite3_errmsg(db);
  sqlite3_close(db);
}

}  // namespace

TEST_F(UpdaterProgramTest, AMissingSettingsFileEndsTheProgramWithTheError) {
  const std::string error = "Не найден файл параметров \"" + (FClient.Path() / "Kelda2Clnt.ini").string() + "\"";
  kstest::TRunResult run = RunUpdater({"/UPDATEMODE"});
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_NE(run.Err.find(error), std::string::npos) << run.Err;
  const std::string log = kstest::ReadLog("ClientUpdater");
  EXPECT_NE(log.find(" Updater is starting..\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" ENError: " + error + "\r\n"), std::string::npos) << log;
}

TEST_F(UpdaterProgramTest, ASecondUpdaterEndsSilentlyWhileTheFirstHoldsTheGuard) {
  WriteSettings();
  ASSERT_TRUE(TakeUpdaterGuard());  // this process is the running updater
  kstest::TRunResult run = RunUpdater();
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Err, "");
  EXPECT_EQ(kstest::ReadLog("ClientUpdater"), "");
  ReleaseUpdaterGuard();
  EXPECT_EQ(RunUpdater().ExitCode, 0);
  EXPECT_NE(kstest::ReadLog("ClientUpdater").find("Updater is starting.."), std::string::npos);
}

TEST_F(UpdaterProgramTest, TheBridgeIsCopiedRegisteredAndRemoved) {
  WriteSettings();
  fs::copy_file(KS_TEST_BRIDGE, FClient.Path() / "durnex.dll");
  kstest::TRunResult run = RunUpdater();
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  const std::string log = kstest::ReadLog("ClientUpdater");
  EXPECT_NE(log.find("Bridge library served from " + BridgeCopy() + "\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("No display for the update settings window; the updater ends"), std::string::npos) << log;
  EXPECT_NE(log.find(" Updater finished\r\n"), std::string::npos) << log;
  EXPECT_FALSE(fs::exists(BridgeCopy()));
  EXPECT_TRUE(fs::exists(FClient.Path() / "durnex.dll"));
}

TEST_F(UpdaterProgramTest, OverCorbaTheConnectionRunsOnTheBridgeCopy) {
  kstest::RefServer server;
  FClient.WriteFile("Kelda2Clnt.ini", "[SERVER]\r\nServerMode=CORBA\r\n[CORBA]\r\nServer=" + server.CorbaServer() + "\r\n");
  fs::copy_file(fs::path(KS_BIN_DIR) / "durnex.dll", FClient.Path() / "durnex.dll");
  kstest::TRunResult run = RunUpdater();
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  const std::string log = kstest::ReadLog("ClientUpdater");
  ExpectInOrder(log, {"Bridge library served from " + BridgeCopy() + "\r\n", " Connection open: session ",
                      " Connection close: ok\r\n"});
  EXPECT_NE(LoggedSession(log), 0);
  EXPECT_NE(server.LogText().find("corba ProcessJob"), std::string::npos);
  EXPECT_FALSE(fs::exists(BridgeCopy()));
}

TEST_F(UpdaterProgramTest, ABridgeThatCannotBeRegisteredEndsTheProgramAndTheCopyStillGoes) {
  WriteSettings();
  FClient.WriteFile("durnex.dll", "not a library");
  kstest::TRunResult run = RunUpdater({"/UPDATEMODE"});
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_FALSE(run.Err.empty());
  EXPECT_NE(kstest::ReadLog("ClientUpdater").find("Unhandled exception: EOleSysError"), std::string::npos);
  EXPECT_FALSE(fs::exists(BridgeCopy()));
}

TEST_F(UpdaterProgramTest, TheRegistryRootFollowsTheShellVersion) {
  WriteSettings();
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\Ormit\\ClientUpdater\\2.39_p", true));
    reg.WriteInteger("UpdateKind", 2);
  }
  ASSERT_EQ(RunUpdater({"/PREFIX:p"}).ExitCode, 0);
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\Ormit\\ClientUpdater\\2.40_p"));
  EXPECT_EQ(reg.ReadInteger("UpdateKind"), 2);
  EXPECT_NE(kstest::ReadLog("ClientUpdater", "p").find("Updater is starting.."), std::string::npos);
}

TEST_F(UpdaterProgramTest, OpensTheAnonymousSessionAndClosesItAtTheEnd) {
  kstest::RefServer server;
  WriteSettings(server.URL());
  // Settings mode has no display for its window here; update mode runs the
  // update and then cannot start the shell the folder lacks, which fails the run.
  struct TCase {
    std::string Mode;
    int ExitCode;
    std::vector<std::string> Steps;
  } cases[] = {
      {"", 0, {"No display for the update settings window; the updater ends"}},
      {"/UPDATEMODE", 1, {"Update commit: done", "Cannot start the program"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Mode);
    fs::remove(GetRoamingAppDataFolder() + "/ClientUpdater/ClientLog/KeldaBoot.log");
    kstest::TRunResult run = RunUpdater(c.Mode.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.Mode});
    EXPECT_EQ(run.ExitCode, c.ExitCode) << run.Err;
    const std::string log = kstest::ReadLog("ClientUpdater");
    const int64_t session = LoggedSession(log);
    ASSERT_NE(session, 0) << log;
    std::vector<std::string> order{"Connection open: session"};
    order.insert(order.end(), c.Steps.begin(), c.Steps.end());
    order.insert(order.end(), {" Updater finished\r\n", " Connection close: starting\r\n", " Connection close: ok\r\n"});
    ExpectInOrder(log, order);
    // The session is the server's, and the updater logs out of it.
    const std::regex logout(" session=" + std::to_string(session) + " .* status=200 SESSIONPROVIDER/logout ");
    EXPECT_TRUE(std::regex_search(server.LogText(), logout)) << server.LogText();
  }
}

TEST_F(UpdaterProgramTest, AFailedConnectionIsShownTheRunGoesOnInSettingsModeAndEndsWithStatus2) {
  kstest::RefServer server;
  LockNobody(server);
  struct TCase {
    std::string Name, URL, Reason;
  } cases[] = {
      {"refused", FRefused.URL(), "Нет соединения с сервером приложений."},
      {"server error", server.URL(), "Неверное имя пользователя или пароль."},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteSettings(c.URL);
    fs::remove(GetRoamingAppDataFolder() + "/ClientUpdater/ClientLog/KeldaBoot.log");
    const auto started = std::chrono::steady_clock::now();
    kstest::TRunResult run = RunUpdater({"/UPDATEMODE"});
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));
    // Nothing was updated: a caller waiting for the update must see a failure.
    EXPECT_EQ(run.ExitCode, 2) << run.Err;
    // No window can be shown here: the message goes to standard error, the
    // server's text and not its error document.
    const std::string shown = "Не удалось подключиться к серверу приложения.\n\n" + c.Reason;
    EXPECT_NE(run.Err.find(shown), std::string::npos) << run.Err;
    EXPECT_EQ(run.Err.find("<"), std::string::npos) << run.Err;
    const std::string log = kstest::ReadLog("ClientUpdater");
    EXPECT_EQ(LoggedSession(log), 0) << log;
    ExpectInOrder(log, {"No display for the update settings window; the updater ends",
                        "The update was not done: the server could not be reached", " Updater finished\r\n",
                        " Connection close: starting\r\n", " Connection close: ok\r\n"});
  }
}

TEST_F(UpdaterProgramTest, TheSessionEndEndsTheRunWhileItWaitsOnTheServer) {
  kstest::SilentServer server;
  WriteSettings(server.URL());
  fs::copy_file(KS_TEST_BRIDGE, FClient.Path() / "durnex.dll");
  for (int signalNumber : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signalNumber);
    fs::remove(GetRoamingAppDataFolder() + "/ClientUpdater/ClientLog/KeldaBoot.log");
    const int before = server.Connections();
    QProcess updater;
    updater.start(QString::fromStdString((FClient.Path() / "updater.exe").string()), {"/UPDATEMODE"});
    for (int i = 0; i < 200 && server.Connections() == before; ++i) QThread::msleep(50);
    ASSERT_GT(server.Connections(), before) << "the updater never reached the server";
    const auto signalled = std::chrono::steady_clock::now();
    ::kill(static_cast<pid_t>(updater.processId()), signalNumber);
    const bool ended = updater.waitForFinished(5000);
    if (!ended) updater.kill();
    ASSERT_TRUE(ended) << "still waiting on the server";
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(5));
    EXPECT_EQ(updater.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(updater.exitCode(), 0);
    const std::string err = updater.readAllStandardError().toStdString();
    EXPECT_EQ(err.find("Не удалось подключиться"), std::string::npos) << "no connection failure is shown: " << err;
    const std::string log = kstest::ReadLog("ClientUpdater");
    ExpectInOrder(log, {" Updater is starting..\r\n", " System shutdown signal received.\r\n",
                        " Connection close: ok\r\n", " successfully quitted.\r\n"});
    EXPECT_EQ(log.find("Updater finished"), std::string::npos) << log;
    EXPECT_EQ(log.find("Next step"), std::string::npos) << "the run went on: " << log;
    EXPECT_FALSE(fs::exists(BridgeCopy())) << "the bridge copy was left behind";
  }
}

// The updater serves only the bridge; the plug-ins beside it are not its
// business: one that cannot be read must not stop it.
TEST_F(UpdaterProgramTest, PluginsBesideTheUpdaterAreNotRegistered) {
  FClient.WriteFile("broken.ocx", "not a library");
  for (const std::string libPath : {"", "broken.ocx"}) {
    SCOPED_TRACE(libPath);
    FClient.WriteFile("Kelda2Clnt.ini", "[SERVER]\r\nServerMode=HTTP\r\nLibPath=" + libPath + "\r\n[HTTP]\r\nURL=" +
                                            FRefused.URL() + "\r\n");
    kstest::TRunResult run = RunUpdater();
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Err.find("broken.ocx"), std::string::npos) << run.Err;
    EXPECT_NE(kstest::ReadLog("ClientUpdater").find(" Updater finished\r\n"), std::string::npos);
  }
}

namespace {

// The files under a folder (relative name → contents), but the names given.
std::map<std::string, std::string> FilesBut(const fs::path& root, const std::vector<std::string>& skipped) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(entry.path(), root).string();
    if (entry.is_regular_file() && std::find(skipped.begin(), skipped.end(), name) == skipped.end())
      files[name] = kstest::ReadFile(entry.path());
  }
  return files;
}

void CopyShellProbe(const fs::path& target, const std::string& version) {
  fs::copy_file(KS_SHELL_ARGS_PROBE, target, fs::copy_options::overwrite_existing);
  kstest::StampVersion(target, version);
}

const char* const NestedResources =
    "<RESOURCELIST CAPTION=\"r\"><RESOURCE>"
    "<RESOURCE NAME=\"INI\" CAPTION=\"i\" REQUIRED=\"0\"><ITEM><ITEM PATH=\"*.INI\"/></ITEM></RESOURCE>"
    "<RESOURCE NAME=\"CLIENT\" CAPTION=\"c\" REQUIRED=\"1\"><ITEM>"
    "<ITEM PATH=\"TORVANE.EXE\"/><ITEM PATH=\"*.BPL\"/><ITEM PATH=\"*.OCX\"/>"
    "<ITEM PATH=\"SUB\\*.BPL\"/><ITEM PATH=\"SUB\\DEEP\\*.OCX\"/>"
    "</ITEM></RESOURCE></RESOURCE></RESOURCELIST>";

}  // namespace

// Update mode against a published release: the folder ends up equal to the
// release (the updater and its settings aside) and the new shell is started
// with the caller's arguments and "/AFTERUPDATE" last.
TEST_F(UpdaterProgramTest, UpdateModeBringsTheFolderToTheReleaseAndStartsTheShellAgain) {
  kstest::TempDir release, config, probeOut;
  CopyShellProbe(release.Path() / "Torvane.exe", "2.40.0.8");
  release.WriteFile("changed.bpl", "changed, version 2");
  release.WriteFile("same.bpl", "unchanged");
  release.WriteFile("new.bpl", "new file");
  release.WriteFile("sub/missing.bpl", "missing from the client");
  release.WriteFile("sub/deep/nested.ocx", "nested, version 2");
  config.WriteFile("resources.xml", NestedResources);
  config.WriteFile("update-settings.ini", "[UPDATE]\nResourceDescription=resources.xml\n");
  kstest::RefServer server({"--release", release.Str(), "--update-settings",
                            (config.Path() / "update-settings.ini").string(), "--quiet"});

  CopyShellProbe(FClient.Path() / "Torvane.exe", "2.40.0.7");
  FClient.WriteFile("changed.bpl", "changed, version 1");
  FClient.WriteFile("same.bpl", "unchanged");
  FClient.WriteFile("gone.ocx", "the release has it no more");
  FClient.WriteFile("sub/deep/nested.ocx", "nested, version 1");
  FClient.WriteFile("sub/deep/gone.ocx", "nested, the release has it no more");
  WriteSettings(server.URL());
  const fs::path argsFile = probeOut.Path() / "shell-args.txt";
  ASSERT_EQ(::setenv("KS_SHELL_PROBE_OUT", argsFile.c_str(), 1), 0);

  const kstest::TRunResult run = RunUpdater({"/UPDATEMODE", "/PREFIX:u", "/ROOTPROCESS:0"});
  ::unsetenv("KS_SHELL_PROBE_OUT");

  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(FilesBut(FClient.Path(), {"updater.exe", "Kelda2Clnt.ini"}), FilesBut(release.Path(), {}));
  EXPECT_TRUE(fs::exists(FClient.Path() / "Kelda2Clnt.ini"));
  // The shell is started asynchronously; it writes its arguments and ends.
  for (int i = 0; i < 100 && !fs::exists(argsFile); ++i) QThread::msleep(50);
  QThread::msleep(100);
  EXPECT_EQ(kstest::ReadFile(argsFile), "/PREFIX:u\n/AFTERUPDATE\n") << kstest::ReadLog("ClientUpdater", "u");
}

namespace {

// One source of an update (a release or a share) with its own version of the files.
void FillSource(const kstest::TempDir& source, const std::string& tag) {
  CopyShellProbe(source.Path() / "Torvane.exe", "2.40.0.8");
  source.WriteFile("common.bpl", "common, from " + tag);
  source.WriteFile("sub/deep/nested.ocx", "nested, from " + tag);
}

// The client folder before each run: the updater, an old shell, an old file
// and one that no source has any more.
void MakeOldClient(const kstest::TempDir& client) {
  for (const auto& entry : fs::directory_iterator(client.Path()))
    if (entry.path().filename() != "updater.exe") fs::remove_all(entry.path());
  CopyShellProbe(client.Path() / "Torvane.exe", "2.40.0.7");
  client.WriteFile("common.bpl", "common, old");
  client.WriteFile("gone.ocx", "no source has it");
}

std::map<std::string, std::string> OldClientFiles() {
  kstest::TempDir scratch;
  MakeOldClient(scratch);
  return FilesBut(scratch.Path(), {});
}

// Every place an update can come from, each with other contents: the
// server's release, the release of the update server its settings can name,
// and a share folder.
struct TUpdateSources {
  TUpdateSources() {
    FillSource(Release, "the server");
    FillSource(UpdateRelease, "the update server");
    FillSource(Share, "the share");
    Share.WriteFile("durnex.dll", "a share holds the bridge at its top");
    Config.WriteFile("resources.xml", NestedResources);
    const fs::path settings = Config.WriteFile("update-only.ini", "[UPDATE]\nResourceDescription=resources.xml\n");
    UpdateServer = std::make_unique<kstest::RefServer>(std::vector<std::string>{
        "--release", UpdateRelease.Str(), "--update-settings", settings.string(), "--quiet"});
    Config.WriteFile("update-server.ini", "[HTTP]\r\nURL=" + UpdateServer->URL() + "\r\n");
  }
  // The server publishing Release with these update settings.
  std::unique_ptr<kstest::RefServer> MainServer(const std::string& ASettings) {
    const fs::path file = Config.WriteFile("settings" + std::to_string(++FServers) + ".ini",
                                           "[UPDATE]\nResourceDescription=resources.xml\n" + ASettings);
    return std::make_unique<kstest::RefServer>(
        std::vector<std::string>{"--release", Release.Str(), "--update-settings", file.string(), "--quiet"});
  }
  std::string ShareSettings(const std::string& APathes) const {
    return "ShareFolder=" + Share.Str() + "\nPathesList=" + APathes + "\n";
  }

  kstest::TempDir Release, UpdateRelease, Share, Config;
  std::unique_ptr<kstest::RefServer> UpdateServer;

private:
  int FServers = 0;
};

}  // namespace

// Update mode with every update kind, the updater run as a process against
// the real server: the folder ends up as the source the kind names has it
// (the server, the update server its settings name, the share, or nothing),
// and the shell is started again in every case.
TEST_F(UpdaterProgramTest, UpdateModeTakesTheSourceOfEachUpdateKind) {
  TUpdateSources sources;
  const kstest::TempDir probeOut;
  const fs::path argsFile = probeOut.Path() / "shell-args.txt";
  ASSERT_EQ(::setenv("KS_SHELL_PROBE_OUT", argsFile.c_str(), 1), 0);
  const std::string share = sources.Share.Str();
  const std::string shareLists = sources.ShareSettings("/nowhere;" + share);
  struct TCase {
    std::string Name, Settings;
    std::vector<std::string> Args;
    const kstest::TempDir* Source;  // nullptr: nothing is updated
    std::string Logged;
  } cases[] = {
      {"0 none", "UpdateKind=0\n" + shareLists, {}, nullptr, "Update from nothing (update kind 0)"},
      {"1 share", "UpdateKind=1\n" + shareLists, {}, &sources.Share, "Update from the share folder " + share},
      {"2 server", "UpdateKind=2\n", {}, &sources.Release, "Update from the application server"},
      {"2 update server", "UpdateKind=2\nUpdateServerIni=update-server.ini\n", {}, &sources.UpdateRelease,
       "Update from the application server"},
      {"3 the server names none", "UpdateKind=3\n", {}, nullptr, "Update from nothing (update kind 3)"},
      {"4 path handed over", "UpdateKind=4\n" + shareLists, {"/UPDATESHAREPATH:" + share}, &sources.Share,
       "Update from the share folder " + share},
      // Without a path handed over the list is not looked up in update mode.
      {"4 no path handed over", "UpdateKind=4\n" + shareLists, {}, &sources.Release,
       "Update from the application server"},
  };
  const auto old = OldClientFiles();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    kstest::IsolatedEnvironment fresh;  // registry and log of this run only
    const auto server = sources.MainServer(c.Settings);
    MakeOldClient(FClient);
    WriteSettings(server->URL());
    fs::remove(argsFile);
    std::vector<std::string> args = {"/UPDATEMODE", "/ROOTPROCESS:0"};
    args.insert(args.end(), c.Args.begin(), c.Args.end());

    const kstest::TRunResult run = RunUpdater(args);

    const std::string log = kstest::ReadLog("ClientUpdater");
    EXPECT_EQ(run.ExitCode, 0) << run.Err << log;
    EXPECT_NE(log.find(c.Logged + ", resources "), std::string::npos) << log;
    const auto now = FilesBut(FClient.Path(), {"updater.exe", "Kelda2Clnt.ini"});
    if (c.Source) EXPECT_EQ(now, FilesBut(c.Source->Path(), {"durnex.dll"})) << log;
    else EXPECT_EQ(now, old) << log;
    for (int i = 0; i < 100 && !fs::exists(argsFile); ++i) QThread::msleep(50);
    QThread::msleep(100);
    // The hand-over switches stay behind.
    EXPECT_EQ(kstest::ReadFile(argsFile), "/AFTERUPDATE\n") << log;
  }
  ::unsetenv("KS_SHELL_PROBE_OUT");
}

// Settings mode with every update kind the window offers: the updater's main
// sequence with a scripted user (on a virtual display) picks the kind and
// presses OK. The folder ends up as the chosen source has it, the run ends
// with the "done" message, and no shell is started.
TEST_F(UpdaterProgramTest, SettingsModeTakesTheSourceOfTheKindChosenInTheWindow) {
  if (!fs::exists("/usr/bin/xvfb-run")) GTEST_SKIP() << "xvfb-run is missing (scripts/install-deps.sh installs it)";
  fs::copy_file(KS_UPDATER_SETTINGS_DRIVER, FClient.Path() / "updater.exe", fs::copy_options::overwrite_existing);
  TUpdateSources sources;
  const kstest::TempDir out;
  const fs::path shown = out.Path() / "shown.txt", argsFile = out.Path() / "shell-args.txt";
  ASSERT_EQ(::setenv("KS_SETTINGS_OUT", shown.c_str(), 1), 0);
  ASSERT_EQ(::setenv("KS_SHELL_PROBE_OUT", argsFile.c_str(), 1), 0);
  const std::string share = sources.Share.Str();
  struct TCase {
    std::string Name, Settings, Kind;
    const kstest::TempDir* Source;
    std::string Logged;
  } cases[] = {
      {"1 share", "UpdateKind=1\n" + sources.ShareSettings(""), "share", &sources.Share,
       "Update from the share folder " + share},
      {"2 server", "UpdateKind=2\n", "server", &sources.Release, "Update from the application server"},
      {"2 update server", "UpdateKind=2\nUpdateServerIni=update-server.ini\n", "server", &sources.UpdateRelease,
       "Update from the application server"},
      // In settings mode the list is looked up: the first folder that exists wins.
      {"4 a folder of the list", "UpdateKind=4\n" + sources.ShareSettings("/nowhere;" + share), "list",
       &sources.Share, "Update from the share folder " + share},
      {"4 no folder of the list", "UpdateKind=4\n" + sources.ShareSettings("/nowhere;/nowhere/either"), "list",
       &sources.Release, "Update from the application server"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    kstest::IsolatedEnvironment fresh;
    const auto server = sources.MainServer(c.Settings);
    MakeOldClient(FClient);
    WriteSettings(server->URL());
    fs::remove(shown);
    ASSERT_EQ(::setenv("KS_SETTINGS_KIND", c.Kind.c_str(), 1), 0);

    const kstest::TRunResult run =
        kstest::RunProgram("/usr/bin/xvfb-run", {"-a", (FClient.Path() / "updater.exe").string()});

    const std::string log = kstest::ReadLog("ClientUpdater");
    EXPECT_EQ(run.ExitCode, 0) << run.Err << log;
    EXPECT_NE(log.find(c.Logged + ", resources "), std::string::npos) << log;
    EXPECT_EQ(FilesBut(FClient.Path(), {"updater.exe", "Kelda2Clnt.ini"}), FilesBut(c.Source->Path(), {"durnex.dll"}))
        << log;
    EXPECT_EQ(kstest::ReadFile(shown), "Процесс обновления завершен\n") << log;
  }
  EXPECT_FALSE(fs::exists(argsFile)) << "settings mode started the shell";
  ::unsetenv("KS_SETTINGS_KIND");
  ::unsetenv("KS_SETTINGS_OUT");
  ::unsetenv("KS_SHELL_PROBE_OUT");
}
