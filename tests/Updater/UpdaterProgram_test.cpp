// updater.exe as a process, in a client folder of its own.
#include <gtest/gtest.h>

#include <filesystem>

#include "Client_Start.h"
#include "KsFolders.h"
#include "Registry.h"
#include "TempDir.h"
#include "UpdaterTestSupport.h"

namespace fs = std::filesystem;

namespace {

class UpdaterProgramTest : public ::testing::Test {
protected:
  void SetUp() override {
    fs::copy_file(KS_UPDATER_EXE, FClient.Path() / "updater.exe");
    updtest::StampProgram(FClient.Path() / "Torvane.exe", "2.40.0.7");
  }
  void TearDown() override { ReleaseUpdaterGuard(); }

  updtest::TRunResult RunUpdater(const std::vector<std::string>& args = {}) {
    return updtest::RunProgram((FClient.Path() / "updater.exe").string(), args);
  }
  void WriteSettings() { FClient.WriteFile("Kelda2Clnt.ini", "[SERVER]\r\nServerMode=HTTP\r\n"); }
  std::string BridgeCopy() const { return GetUserCacheFolder() + "/durnex.dll.!!!"; }

  kstest::IsolatedEnvironment FEnv;
  kstest::TempDir FClient;
};

}  // namespace

TEST_F(UpdaterProgramTest, AMissingSettingsFileEndsTheProgramWithTheError) {
  const std::string error = "Не найден файл параметров \"" + (FClient.Path() / "Kelda2Clnt.ini").string() + "\"";
  updtest::TRunResult run = RunUpdater({"/UPDATEMODE"});
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_NE(run.Err.find(error), std::string::npos) << run.Err;
  const std::string log = updtest::ReadLog("ClientUpdater");
  EXPECT_NE(log.find(" Updater is starting..\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" ENError: " + error + "\r\n"), std::string::npos) << log;
}

TEST_F(UpdaterProgramTest, ASecondUpdaterEndsSilentlyWhileTheFirstHoldsTheGuard) {
  WriteSettings();
  ASSERT_TRUE(TakeUpdaterGuard());  // this process is the running updater
  updtest::TRunResult run = RunUpdater();
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Err, "");
  EXPECT_EQ(updtest::ReadLog("ClientUpdater"), "");
  ReleaseUpdaterGuard();
  EXPECT_EQ(RunUpdater().ExitCode, 0);
  EXPECT_NE(updtest::ReadLog("ClientUpdater").find("Updater is starting.."), std::string::npos);
}

TEST_F(UpdaterProgramTest, TheBridgeIsCopiedRegisteredAndRemoved) {
  WriteSettings();
  fs::copy_file(KS_TEST_BRIDGE, FClient.Path() / "durnex.dll");
  updtest::TRunResult run = RunUpdater();
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  const std::string log = updtest::ReadLog("ClientUpdater");
  EXPECT_NE(log.find("Bridge library served from " + BridgeCopy() + "\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("the update settings window; the updater ends"), std::string::npos) << log;
  EXPECT_NE(log.find(" Updater finished\r\n"), std::string::npos) << log;
  EXPECT_FALSE(fs::exists(BridgeCopy()));
  EXPECT_TRUE(fs::exists(FClient.Path() / "durnex.dll"));
}

TEST_F(UpdaterProgramTest, ABridgeThatCannotBeRegisteredEndsTheProgramAndTheCopyStillGoes) {
  WriteSettings();
  FClient.WriteFile("durnex.dll", "not a library");
  updtest::TRunResult run = RunUpdater({"/UPDATEMODE"});
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_FALSE(run.Err.empty());
  EXPECT_NE(updtest::ReadLog("ClientUpdater").find("Unhandled exception: EOleSysError"), std::string::npos);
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
  EXPECT_NE(updtest::ReadLog("ClientUpdater", "p").find("Updater is starting.."), std::string::npos);
}
