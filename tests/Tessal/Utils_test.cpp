// The process environment: root and log folders, log file names and lines,
// the message box helper, integer attributes, module start and end.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "Application.h"
#include "RecordingInteraction.h"
#include "TempDir.h"
#include "TessalModules.h"
#include "UserInteraction.h"
#include "Utils.h"
#include "XMLUtils.h"

namespace fs = std::filesystem;

namespace {

class Environment : public ::testing::Test {
protected:
  // StartUtils runs inside the fresh isolated environment, which sets up the root and log folders
  // the tests check.
  void SetUp() override { StartUtils(); }
  // The utilities are stopped first, then the defaults are reset, so globals such as ApplicationID
  // and LogPrefix that a test changes are put back before the next test.
  void TearDown() override {
    StopUtils();
    ResetEnvironmentDefaults();
  }
  // The data folder of the isolated environment, under which the root folder is expected.
  std::string DataHome() const { return (env.Root() / "data").string(); }
  kstest::IsolatedEnvironment env;
};

// The root folder is the data home plus ApplicationID, and the log folder is ClientLog inside it,
// created by StartUtils. A new ApplicationID moves LogPath only once SetLogPath runs again.
TEST_F(Environment, RootAndLogFolderFollowApplicationID) {
  EXPECT_EQ(GetRootFolder(), DataHome() + "/KELDA2/");
  EXPECT_EQ(LogPath, DataHome() + "/KELDA2/ClientLog/");
  EXPECT_TRUE(fs::is_directory(LogPath));

  ApplicationID = "ClientUpdater";
  SetLogPath();
  EXPECT_EQ(LogPath, DataHome() + "/ClientUpdater/ClientLog/");
  EXPECT_TRUE(fs::is_directory(LogPath));
}

// A plain file where the application folder should be makes folder creation fail, so SetLogPath
// raises EOSError and leaves LogPath as it was.
TEST_F(Environment, SetLogPathRaisesWhenTheFolderCannotBeMade) {
  ApplicationID = "Blocked";
  fs::create_directories(DataHome());
  { std::ofstream(DataHome() + "/Blocked") << "a file, not a folder"; }
  const std::string before = LogPath;
  EXPECT_THROW(SetLogPath(), EOSError);
  EXPECT_EQ(LogPath, before);
}

// The fixed log name gains _<LogPrefix> before its extension once a prefix is set.
TEST_F(Environment, LogFileNameCarriesThePrefix) {
  EXPECT_EQ(LogFileName(), LogPath + "KeldaBoot.log");
  LogPrefix = "test";
  EXPECT_EQ(LogFileName(), LogPath + "KeldaBoot_test.log");
}

// Each record is a stamp, a space and the text, ended by CRLF; an exception is written as its
// class name, a colon and its message. The time part is optional in the pattern because the stamp
// leaves it out at exact midnight.
TEST_F(Environment, LogLinesAppendAndRewrite) {
  LogRecord("first");
  LogRecord(EAbort("x"));
  LogRecord("Ошибка входа", false);
  const std::string text = kstest::ReadFile(LogFileName());
  const std::regex lines(
      R"(\d\d\.\d\d\.\d{4}( \d\d:\d\d:\d\d)? first\r\n)"
      R"(\d\d\.\d\d\.\d{4}( \d\d:\d\d:\d\d)? EAbort: x\r\n)"
      R"(\d\d\.\d\d\.\d{4}( \d\d:\d\d:\d\d)? Ошибка входа\r\n)");
  EXPECT_TRUE(std::regex_match(text, lines)) << text;

  // Passing true rewrites the file, so only the new line remains; the false above appends like the
  // default.
  LogRecord("start", true);
  const std::string rewritten = kstest::ReadFile(LogFileName());
  EXPECT_TRUE(std::regex_match(rewritten, std::regex(R"(\S+( \S+)? start\r\n)"))) << rewritten;
}

// A record aimed at a missing folder is dropped without an exception, and no folder or file is
// created.
TEST_F(Environment, LogNeverRaisesAndNeverWritesOutsideTheLogFolder) {
  LogPath = (env.Root() / "missing" / "folder").string() + "/";
  EXPECT_NO_THROW(LogRecord("lost"));
  EXPECT_FALSE(fs::exists(LogFileName()));

  // After module end there is no log folder: nothing lands in the working folder.
  StopUtils();
  const fs::path cwd = fs::current_path();
  // Running from the environment root shows that the emptied LogPath does not turn the name into a
  // file in the current folder.
  fs::current_path(env.Root());
  LogRecord("after end");
  EXPECT_FALSE(fs::exists(env.Root() / "KeldaBoot.log"));
  fs::current_path(cwd);
}

// A whole serial day prints only the date. Any fraction, even one millisecond, adds the time,
// which then shows 00:00:00.
TEST(LogTimeStamp, LeavesTheTimeOutAtMidnight) {
  // 45000 = 15.03.2023
  EXPECT_EQ(LogTimeStamp(45000.0), "15.03.2023");
  EXPECT_EQ(LogTimeStamp(45000.0 + (13 * 3600 + 5 * 60 + 9) / 86400.0), "15.03.2023 13:05:09");
  EXPECT_EQ(LogTimeStamp(45000.0 + 1 / 86400000.0), "15.03.2023 00:00:00");
  EXPECT_EQ(LogTimeStamp(2.0), "01.01.1900");
}

// ShowMessage takes its caption from the application title and passes the flags on, so MB_YESNO
// (4) with MB_ICONERROR (16) arrives as 20.
TEST(ShowMessage, UsesTheApplicationTitleAndTheFlags) {
  kstest::TInteractionScope scope;
  const kstest::TRecordingInteraction& recorder = scope.Recorder();
  scope.Recorder().MessageBoxAnswer = IDRETRY;
  const std::string oldTitle = ApplicationTitle();
  SetApplicationTitle("Ядро 2.6");

  EXPECT_EQ(ShowMessage("Продолжить?", MB_YESNO | MB_ICONERROR), IDRETRY);
  ASSERT_EQ(recorder.Dialogs.size(), 1u);
  EXPECT_EQ(recorder.Dialogs[0].Message, "Продолжить?");
  EXPECT_EQ(recorder.Dialogs[0].Caption, "Ядро 2.6");
  EXPECT_EQ(recorder.Dialogs[0].Flags, 20);

  // A queued answer is returned without reaching the recorder, whose dialog count stays at one.
  QueueNextAnswer(IDYES);
  EXPECT_EQ(ShowMessage("again", 36), IDYES);
  EXPECT_EQ(recorder.Dialogs.size(), 1u);

  SetApplicationTitle(oldTitle);
}

// Names may contain dots and a minus sign is accepted. A value that is not a whole number, a
// missing attribute and an empty node all read as 0.
TEST(GetIntAttr, ReadsDottedNamesAndDefaultsToZero) {
  const TXmlNode root = LoadFromXML(
      "<LOGIN authentication.incorrect_password_count='3' bad='x3' neg='-2'/>", true);
  EXPECT_EQ(GetIntAttr(root, "authentication.incorrect_password_count"), 3);
  EXPECT_EQ(GetIntAttr(root, "neg"), -2);
  EXPECT_EQ(GetIntAttr(root, "bad"), 0);
  EXPECT_EQ(GetIntAttr(root, "absent"), 0);
  EXPECT_EQ(GetIntAttr(TXmlNode(), "absent"), 0);
}

// Sets the caller's flag in its destructor, so the test can see when the interaction passed to
// SetUserInteraction is destroyed.
class DestroyedFlag : public kstest::TRecordingInteraction {
public:
  explicit DestroyedFlag(bool* destroyed) : FDestroyed(destroyed) {}
  ~DestroyedFlag() override { *FDestroyed = true; }

private:
  bool* FDestroyed;
};

// Start sets ApplicationID and makes the log folder. Stop destroys the installed interaction and
// clears LogPath and ApplicationID, and a later start sets them again.
TEST(TessalModules, StartMakesTheLogFolderAndStopEndsLogging) {
  kstest::IsolatedEnvironment env;
  StartTessalModules();
  bool destroyed = false;
  SetUserInteraction(std::make_unique<DestroyedFlag>(&destroyed));
  EXPECT_TRUE(fs::is_directory(LogPath));
  EXPECT_EQ(ApplicationID, "KELDA2");
  StopTessalModules();
  EXPECT_TRUE(destroyed);  // the program's interaction goes with the modules
  EXPECT_TRUE(LogPath.empty());
  EXPECT_TRUE(ApplicationID.empty());
  StartTessalModules();  // a second start after an end works again
  EXPECT_EQ(ApplicationID, "KELDA2");
  StopTessalModules();
  ResetEnvironmentDefaults();
}

}  // namespace
