/*
 * Tests the client start-up. InitClientStart derives the registry root from the shell's stamped
 * version and the /PREFIX, /REGNAME and /CACHE switches, copying from an earlier version's tree.
 * It also sets the settings file, application name and help file, and registers LibPath plugins.
 * Further tests cover cache clearing, the updater and instance guards and the argument lists for
 * an update hand-over. The fixture points the registry at a private folder and resets defaults,
 * log path, settings and parameters around each test. Start appends an /INI switch for the client
 * folder's settings file before calling InitClientStart.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ClientIniParams.h"
#include "Client_Start.h"
#include "KsComObj.h"
#include "KsFolders.h"
#include "KsParamStr.h"
#include "Process.h"
#include "Registry.h"
#include "TempDir.h"
#include "UpdateHandOver.h"
#include "ProgramRunner.h"
#include "Utils.h"

namespace fs = std::filesystem;

namespace {

// A client folder with a stamped shell, a registry and folders of its own.
class ClientStartTest : public ::testing::Test {
protected:
  // The registry is redirected into the isolated environment, so no test touches the user's real
  // registry tree.
  void SetUp() override {
    SetRegistryStorageRoot((FEnv.Root() / "registry").string());
    ResetEnvironmentDefaults();
    SetLogPath();
    ResetClientIniParams();
    SetParamList({});
  }
  // FinalizeClientStart comes first, so a start a test left open ends before the parameters,
  // settings and registry root it used are reset.
  void TearDown() override {
    FinalizeClientStart();
    SetParamList({});
    ResetClientIniParams();
    ResetEnvironmentDefaults();
    SetRegistryStorageRoot({});
  }

  std::string Shell() const { return (FClient.Path() / "Torvane.exe").string(); }
  // The /INI switch is appended after the case's own switches, so the settings file is always the
  // one in the temporary client folder.
  void Start(std::vector<std::string> params) {
    params.push_back("/INI:" + (FClient.Path() / "Kelda2Clnt.ini").string());
    SetParamList(std::move(params));
    InitClientStart(Shell(), nullptr);
  }
  static void WriteValue(const std::string& key, const std::string& value) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(key, true));
    reg.WriteString("Origin", value);
  }
  static std::string ReadValue(const std::string& key) {
    TRegistry reg;
    return reg.OpenKeyReadOnly(key) ? reg.ReadString("Origin") : "<no key>";
  }

  kstest::IsolatedEnvironment FEnv;
  kstest::TempDir FClient;
};

// Every expected root begins with this path; the version and the name suffixes follow it.
const std::string SRoot = "\\Software\\Ormit\\KELDA2\\";

}  // namespace

TEST_F(ClientStartTest, RegistryRootFollowsTheShellVersionAndStartsFromTheNearestEarlierTree) {
  struct TCase {
    std::string Version;
    std::vector<std::string> ExistingKeys;  // each holds Origin = its own name
    std::vector<std::string> Params;
    std::string Root;
    std::string CopiedFrom;  // the Origin found under the new root
  } cases[] = {
      {"2.40.0.1", {"2.39", "2.38"}, {}, SRoot + "2.40\\", "2.39"},
      {"2.40.0.1", {"2.38", "2.37"}, {}, SRoot + "2.40\\", "2.38"},
      {"2.40.0.1", {"2.37"}, {}, SRoot + "2.40\\", "<no key>"},
      {"2.40.0.1", {"2.40", "2.39"}, {}, SRoot + "2.40\\", "2.40"},
      {"2.0.0.1", {"1.99", "2.1"}, {}, SRoot + "2.0\\", "<no key>"},
      {"2.1.0.1", {"2.0"}, {}, SRoot + "2.1\\", "2.0"},
      {"2.1.0.1", {"1.65535"}, {}, SRoot + "2.1\\", "<no key>"},
      {"2.40.0.1", {"2.39_p_x", "2.39"}, {"/PREFIX:p", "/REGNAME:x"}, SRoot + "2.40_p_x\\", "2.39_p_x"},
      {"2.40.0.1", {"2.39_a\\b"}, {"/PREFIX:a\\b"}, SRoot + "2.40_a\\b\\", "2.39_a\\b"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Version + " " + c.Root);
    // A fresh registry per case, since a root created by one case would otherwise be found as an
    // existing tree by the next.
    kstest::IsolatedEnvironment registry;  // a fresh registry per case
    SetRegistryStorageRoot((registry.Root() / "registry").string());
    ResetEnvironmentDefaults();
    for (const std::string& key : c.ExistingKeys) WriteValue(SRoot + key, key);
    kstest::StampProgram(Shell(), c.Version);
    Start(c.Params);
    EXPECT_EQ(RegRootKeyPath, c.Root);
    EXPECT_EQ(RegFormsPath, c.Root + "Forms\\");
    EXPECT_EQ(RegGridsPath, c.Root + "GridsEh\\");
    EXPECT_EQ(ReadValue(c.Root), c.CopiedFrom);
    // Copying must leave every source tree as it was.
    for (const std::string& key : c.ExistingKeys) EXPECT_EQ(ReadValue(SRoot + key), key);  // sources stay
    FinalizeClientStart();
  }
}

// Without readable version information the root is the registry name alone. This holds with no
// shell file and with a broken one; with /REGNAME:r the root gets only the _r suffix.
TEST_F(ClientStartTest, WithoutVersionInformationTheRootTakesOnlyTheRegistryName) {
  Start({});  // no Torvane.exe at all
  EXPECT_EQ(RegRootKeyPath, SRoot);
  FinalizeClientStart();
  ResetEnvironmentDefaults();
  // Only the first bytes look like an executable, so no version can be read from it.
  FClient.WriteFile("Torvane.exe", "\x7f" "ELF broken beyond its magic");
  Start({});
  EXPECT_EQ(RegRootKeyPath, SRoot);
  FinalizeClientStart();
  ResetEnvironmentDefaults();
  Start({"/REGNAME:r"});
  EXPECT_EQ(RegRootKeyPath, SRoot + "_r\\");
}

// The table shows how the switches combine. /PREFIX sets the instance, cache and registry names.
// /REGNAME appends _x to the registry name only. /CACHE appends to the cache name, or is the whole
// cache name when there is no prefix. The guard name uses the instance name with the backslash
// turned into an underscore. Lower-case /prefix shows that switch names are matched regardless of
// case.
TEST_F(ClientStartTest, InstanceNamesAndGuardNameComeFromTheCommandLine) {
  struct TCase {
    std::vector<std::string> Params;
    std::string Instance, Cache, Reg, Guard;
  } cases[] = {
      {{}, "", "", "", "Ormit Soft Mutex: KELDA2_"},
      {{"/prefix:a\\b"}, "a\\b", "a\\b", "a\\b", "Ormit Soft Mutex: KELDA2_a_b"},
      {{"/PREFIX:p", "/REGNAME:x"}, "p", "p", "p_x", "Ormit Soft Mutex: KELDA2_p"},
      {{"/CACHE:c"}, "", "c", "", "Ormit Soft Mutex: KELDA2_"},
      {{"/PREFIX:p", "/CACHE:c"}, "p", "p_c", "p", "Ormit Soft Mutex: KELDA2_p"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Guard + " " + c.Reg);
    ResetEnvironmentDefaults();
    Start(c.Params);
    EXPECT_EQ(InstanceName, c.Instance);
    EXPECT_EQ(CachePrefix, c.Cache);
    EXPECT_EQ(RegName, c.Reg);
    EXPECT_EQ(LogPrefix, c.Instance);
    EXPECT_EQ(InstanceGuardName(), c.Guard);
    FinalizeClientStart();
  }
  // After FinalizeClientStart the guard name is empty again.
  EXPECT_EQ(InstanceGuardName(), "");
}

TEST_F(ClientStartTest, SettingsFileNameApplicationNameAndHelpFile) {
  // Without /INI, the settings file and the Help folder come from the running test program's
  // folder, not from the shell's.
  const std::string programFolder = fs::path(ExeFileName()).parent_path().string();
  HelpFileName = "kelda.chm";
  InitClientStart(Shell(), nullptr);
  EXPECT_EQ(IniFileName, programFolder + "/kelda2clnt.ini");
  EXPECT_EQ(ApplicationName, "Kelda 2 test 3.1.4.1");
  EXPECT_EQ(ApplicationHelpFile(), programFolder + "/Help/kelda.chm");
  FinalizeClientStart();

  // The file on disk is upper case while IniFileName keeps the /INI spelling; SettingsFileExists
  // must still find it.
  FClient.WriteFile("KELDA2CLNT.INI", "[COMMON]\r\n");
  Start({});
  EXPECT_EQ(IniFileName, (FClient.Path() / "Kelda2Clnt.ini").string());
  EXPECT_TRUE(SettingsFileExists());  // found without regard to case
}

// LibPath holds two entries split by a semicolon, with blanks around them. The first is relative
// to the program folder; the second is quoted because its folder name contains a space. Both
// plugins must resolve afterwards, and the current folder must be unchanged.
TEST_F(ClientStartTest, LibPathRegistersPluginsRelativeToTheProgramFolderAndRestoresTheCurrentFolder) {
  kstest::TempDir libs;
  fs::create_directories(libs.Path() / "with blank");
  fs::copy_file(KS_COM_PLUGIN, libs.Path() / "Greeter.OCX");
  fs::copy_file(KS_COM_NOEXPORT_PLUGIN, libs.Path() / "with blank" / "noexport.ocx");
  const fs::path programFolder = fs::path(ExeFileName()).parent_path();
  const std::string relative = fs::relative(libs.Path(), programFolder).string();
  FClient.WriteFile("Kelda2Clnt.ini", "[COMMON]\r\nLibPath= " + relative + "/*.ocx ;\"" +
                                          (libs.Path() / "with blank").string() + "/*.ocx\" \r\n");
  const fs::path before = fs::current_path();
  Start({});
  EXPECT_EQ(fs::current_path(), before);
  EXPECT_NO_THROW(ResolveComObj("KsTestPlugin.Greeter"));
  EXPECT_NO_THROW(ResolveComObj("KsNoExport.Lonely"));
}

// A matched file that is not a type library fails the start with EOleSysError, and the current
// folder is restored on that path too.
TEST_F(ClientStartTest, ALibPathEntryWithoutTypeLibraryFailsTheStartAndRestoresTheCurrentFolder) {
  FClient.WriteFile("plain.txt", "no type library");
  FClient.WriteFile("Kelda2Clnt.ini", "[COMMON]\r\nLibPath=" + (FClient.Path() / "*.txt").string() + "\r\n");
  const fs::path before = fs::current_path();
  EXPECT_THROW(Start({}), EOleSysError);
  EXPECT_EQ(fs::current_path(), before);
}

// Only plain, non-hidden files directly inside DataCache and mycache2 go. Hidden files,
// subfolders, other folders, a file named FileCache and the DataCache folder itself stay.
TEST_F(ClientStartTest, ClearClientCacheEmptiesOnlyPlainFilesOfTheCacheFolders) {
  ClearClientCache();  // no cache folder yet: nothing to do
  // Cache is appended to the root string directly, so this relies on GetRootFolder ending with a
  // separator.
  const fs::path cache = GetRootFolder() + "Cache";
  const auto write = [](const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
  };
  for (const char* file : {"DataCache/a.dat", "DataCache/b", "mycache2/c", "DataCache/.hidden",
                           "DataCache/sub/kept", "Other/kept", "FileCache"})
    write(cache / file);
  ClearClientCache();
  for (const char* gone : {"DataCache/a.dat", "DataCache/b", "mycache2/c"}) EXPECT_FALSE(fs::exists(cache / gone)) << gone;
  for (const char* kept : {"DataCache/.hidden", "DataCache/sub/kept", "Other/kept", "FileCache", "DataCache"})
    EXPECT_TRUE(fs::exists(cache / kept)) << kept;
}

// Within one process, taking the updater guard again fails as if another updater held it.
// CheckSecondInstance(true) creates the instance guard and reports false as its first holder; a
// later look-only check then finds it. With /INSTANCE the check reports no second instance.
TEST_F(ClientStartTest, GuardsInOneProcess) {
  Start({});
  EXPECT_FALSE(IsUpdaterRunning());
  EXPECT_TRUE(TakeUpdaterGuard());
  EXPECT_TRUE(IsUpdaterRunning());
  EXPECT_FALSE(TakeUpdaterGuard());  // held already: counts as another updater
  ReleaseUpdaterGuard();
  EXPECT_FALSE(IsUpdaterRunning());

  EXPECT_FALSE(CheckSecondInstance(false));  // only looked for, never created
  EXPECT_FALSE(CheckSecondInstance(true));
  EXPECT_TRUE(CheckSecondInstance(false));
  SetParamList({"/INSTANCE"});
  EXPECT_FALSE(CheckSecondInstance(true));
}

// A shell restarted after an update hands over again with its own switches
// only: those of the earlier hand-over (any letter case, with or without a
// value) are replaced, never passed on a second time.
TEST(HandOver, TheSwitchesOfAnEarlierHandOverAreReplaced) {
  // Switches of the earlier hand-over are dropped: /rootprocess:123, /UpdateMode,
  // /UPDATESHAREPATH:/mnt/x and /AFTERUPDATE, in mixed case and with or without values. /USER and
  // /PASSWORD stay in their order.
  const std::vector<std::string> restarted = {"/USER:demo",         "/rootprocess:123", "/UpdateMode",
                                              "/UPDATESHAREPATH:/mnt/x", "/AFTERUPDATE",  "/PASSWORD:p"};
  const std::string root = "/ROOTPROCESS:" + std::to_string(CurrentProcessId());
  // The updater gets this process's id as /ROOTPROCESS. Without a share path it also gets
  // /UPDATEMODE; with the flag set and a share switch given, that switch takes the place of
  // /UPDATEMODE.
  EXPECT_EQ(UpdaterArguments(restarted, false, ""),
            (std::vector<std::string>{"/USER:demo", "/PASSWORD:p", root, "/UPDATEMODE"}));
  EXPECT_EQ(UpdaterArguments(restarted, true, "/UPDATESHAREPATH:/mnt/y"),
            (std::vector<std::string>{"/USER:demo", "/PASSWORD:p", root, "/UPDATESHAREPATH:/mnt/y"}));
  // The restarted shell gets only /AFTERUPDATE added to the kept switches.
  EXPECT_EQ(ShellRestartArguments(restarted), (std::vector<std::string>{"/USER:demo", "/PASSWORD:p", "/AFTERUPDATE"}));
}
