/*
 * Tests a file-backed registry. TRegistry opens keys by backslash paths within a hive, stores
 * typed values in a database file per hive under a storage root, and raises ERegistryException
 * where a read or write fails. The fixture points the storage root at a fresh folder for each test
 * and clears it afterwards. The cases cover case-insensitive names including Cyrillic, relative
 * paths, subtree deletion, read-only keys, separate hives, CopyKeyTree, two processes writing at
 * once and an unusable storage folder.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "Registry.h"
#include "TempDir.h"

namespace {

// Every test gets its own registry folder under an isolated environment.
class RegistryTest : public ::testing::Test {
protected:
  // Each test gets a fresh root, so no test sees another's keys. TearDown sets the root empty,
  // which the first test shows falls back to the default location.
  void SetUp() override { SetRegistryStorageRoot((FEnv.Root() / "registry").string()); }
  void TearDown() override { SetRegistryStorageRoot({}); }

  kstest::IsolatedEnvironment FEnv;
};

// Writes `count` integers named prefix0.. under one key, one transaction each.
void WriteMany(const std::string& prefix, int count) {
  TRegistry reg;
  reg.OpenKey("\\Software\\Ormit\\Shared", true);
  for (int i = 0; i < count; ++i) reg.WriteInteger(prefix + std::to_string(i), i);
}

}  // namespace

TEST_F(RegistryTest, DefaultStorageIsUnderTheUserConfigFolder) {
  // An empty root selects the default location, built from the isolated environment's config
  // folder.
  SetRegistryStorageRoot({});
  EXPECT_EQ(RegistryStorageRoot(), (FEnv.Root() / "config" / "Ormit" / "registry").string());
  TRegistry reg;
  reg.OpenKey("\\Software\\Ormit\\KELDA2\\", true);
  reg.WriteString("Style", "Dark");
  // Writing to the default hive creates its file, HKEY_CURRENT_USER.db, in that folder.
  EXPECT_TRUE(std::filesystem::exists(FEnv.Root() / "config" / "Ormit" / "registry" / "HKEY_CURRENT_USER.db"));
}

TEST_F(RegistryTest, TypedValuesRoundTripAndSurviveReopening) {
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\Ormit\\KELDA2\\2.40\\", true));
    reg.WriteString("UserName", "Иванов");
    reg.WriteInteger("Width", -1024);
    reg.WriteBinary("Blob", {0, 1, 255});
    reg.WriteBool("Maximized", true);
  }
  TRegistry reg;
  // The key is reopened without the leading backslash and in other letter cases; paths and value
  // names both match case-insensitively.
  ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\ORMIT\\kelda2\\2.40"));
  EXPECT_EQ(reg.ReadString("username"), "Иванов");
  EXPECT_EQ(reg.ReadInteger("WIDTH"), -1024);
  EXPECT_EQ(reg.ReadBinary("blob"), (TRegBytes{0, 1, 255}));
  EXPECT_TRUE(reg.ReadBool("Maximized"));
  EXPECT_EQ(reg.GetDataType("Width"), TRegDataType::rdInteger);
  // Value names come back sorted, in the spelling used when they were written.
  EXPECT_EQ(reg.GetValueNames(), (std::vector<std::string>{"Blob", "Maximized", "UserName", "Width"}));
}

TEST_F(RegistryTest, KeyAndValueNamesIgnoreCaseIncludingCyrillic) {
  TRegistry reg;
  reg.OpenKey("\\Software\\Ормит\\Формы", true);
  reg.WriteString("Главная", "1");
  reg.WriteString("ГЛАВНАЯ", "2");  // overwrites, keeps the first spelling
  EXPECT_EQ(reg.GetValueNames(), std::vector<std::string>{"Главная"});
  EXPECT_EQ(reg.ReadString("главная"), "2");
  // A trailing backslash and different letter case still resolve to the same key.
  EXPECT_TRUE(reg.KeyExists("\\SOFTWARE\\ормит\\ФОРМЫ\\"));
  reg.OpenKey("\\software\\ОРМИТ", false);
  EXPECT_EQ(reg.GetKeyNames(), std::vector<std::string>{"Формы"});
}

TEST_F(RegistryTest, MissingAndMistypedValuesRaiseWhereTheClassicRegistryDoes) {
  TRegistry reg;
  reg.OpenKey("\\Software\\Ormit\\KELDA2", true);
  reg.WriteString("Text", "x");
  reg.WriteInteger("Number", 5);
  // Of the typed reads, only ReadString tolerates a missing value, returning an empty string; the
  // others raise with a message naming the value.
  EXPECT_EQ(reg.ReadString("Absent"), "");
  EXPECT_FALSE(reg.ValueExists("Absent"));
  try {
    reg.ReadInteger("Absent");
    FAIL() << "no error for a missing integer";
  } catch (const ERegistryException& e) {
    EXPECT_EQ(e.Message(), "Failed to get data for 'Absent'");
  }
  try {
    reg.ReadInteger("Text");
    FAIL() << "no error for a string read as integer";
  } catch (const ERegistryException& e) {
    EXPECT_EQ(e.Message(), "Invalid data type for 'Text'");
  }
  EXPECT_THROW(reg.ReadString("Number"), ERegistryException);
  EXPECT_THROW(reg.ReadBinary("Number"), ERegistryException);
  EXPECT_THROW(reg.ReadBool("Absent"), ERegistryException);
}

TEST_F(RegistryTest, KeysExistEmptyAndRelativePathsFollowTheOpenKey) {
  TRegistry reg;
  // Opening without create fails on a missing key. CreateKey accepts a trailing backslash.
  EXPECT_FALSE(reg.OpenKey("\\Software\\Ormit\\Empty", false));
  ASSERT_TRUE(reg.CreateKey("\\Software\\Ormit\\Empty\\"));
  EXPECT_TRUE(reg.KeyExists("\\Software\\Ormit\\Empty"));
  ASSERT_TRUE(reg.OpenKey("\\Software\\Ormit", false));
  EXPECT_EQ(reg.CurrentPath(), "\\Software\\Ormit");
  // While a key is open, a path without a leading backslash is resolved relative to it.
  EXPECT_TRUE(reg.KeyExists("Empty"));
  EXPECT_TRUE(reg.OpenKey("Forms\\MainForm", true));
  EXPECT_EQ(reg.CurrentPath(), "\\Software\\Ormit\\Forms\\MainForm");
  EXPECT_TRUE(reg.GetValueNames().empty());
  reg.CloseKey();
  EXPECT_EQ(reg.CurrentPath(), "");
  // After CloseKey the current path is empty, and a relative path is resolved from the hive's
  // root.
  EXPECT_TRUE(reg.KeyExists("Software\\Ormit\\Forms"));
}

TEST_F(RegistryTest, DeleteKeyRemovesTheWholeSubtreeButNotItsNeighbours) {
  TRegistry reg;
  reg.OpenKey("\\A\\B\\C", true);
  reg.WriteString("v", "1");
  reg.OpenKey("\\A\\B]", true);  // sorts right after "\A\B\..." in byte order
  reg.WriteString("v", "2");
  reg.OpenKey("\\A\\BB", true);
  reg.CloseKey();
  // Deletion matches the path in any case and removes \A\B with everything below it. The
  // neighbours \A\B] and \A\BB share the prefix \A\B yet survive, so deletion matches whole path
  // components, not a byte prefix.
  EXPECT_TRUE(reg.DeleteKey("\\a\\b"));
  EXPECT_FALSE(reg.KeyExists("\\A\\B\\C"));
  EXPECT_FALSE(reg.KeyExists("\\A\\B"));
  EXPECT_TRUE(reg.KeyExists("\\A\\BB"));
  ASSERT_TRUE(reg.OpenKey("\\A\\B]", false));
  EXPECT_EQ(reg.ReadString("v"), "2");
  // Deleting a key that is already gone returns false.
  EXPECT_FALSE(reg.DeleteKey("\\A\\B"));
  // A key of the same name made again starts empty.
  reg.OpenKey("\\A\\B\\C", true);
  EXPECT_FALSE(reg.ValueExists("v"));
}

TEST_F(RegistryTest, ReadOnlyKeyRefusesWrites) {
  TRegistry reg;
  reg.OpenKey("\\Software\\Ormit", true);
  reg.WriteString("Kept", "yes");
  ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\Ormit"));
  // Once the key is opened read-only, writes and deletes raise, and the stored value stays
  // unchanged.
  EXPECT_THROW(reg.WriteString("Kept", "no"), ERegistryException);
  EXPECT_THROW(reg.DeleteValue("Kept"), ERegistryException);
  EXPECT_EQ(reg.ReadString("Kept"), "yes");
}

TEST_F(RegistryTest, HivesAreSeparate) {
  TRegistry user(HKEY_CURRENT_USER);
  user.OpenKey("\\Software\\Classes\\X", true);
  TRegistry machine(HKEY_LOCAL_MACHINE);
  // Keys live per hive; SetRootKey switches the same object to another hive.
  EXPECT_FALSE(machine.KeyExists("\\Software\\Classes\\X"));
  machine.SetRootKey(HKEY_CURRENT_USER);
  EXPECT_TRUE(machine.KeyExists("\\Software\\Classes\\X"));
}

TEST_F(RegistryTest, CopyKeyTreeCopiesKeysValuesAndEmptyKeys) {
  TRegistry reg;
  reg.OpenKey("\\Software\\Ormit\\KELDA2\\2.39\\Forms\\MainForm", true);
  reg.WriteInteger("Width", 800);
  reg.OpenKey("\\Software\\Ormit\\KELDA2\\2.39", false);
  reg.WriteString("Server", "hostA:2001;hostB:2002");
  reg.WriteBinary("Grid", {1, 2, 3});
  reg.CreateKey("\\Software\\Ormit\\KELDA2\\2.39\\GridsEh");
  reg.CloseKey();

  // Trailing backslashes are accepted on both paths. The copy takes values, subkeys and the empty
  // key, and leaves the source in place.
  ASSERT_TRUE(CopyKeyTree(HKEY_CURRENT_USER, "\\Software\\Ormit\\KELDA2\\2.39\\", "\\Software\\Ormit\\KELDA2\\2.40\\"));
  TRegistry copy;
  ASSERT_TRUE(copy.OpenKeyReadOnly("\\Software\\Ormit\\KELDA2\\2.40"));
  EXPECT_EQ(copy.ReadString("Server"), "hostA:2001;hostB:2002");
  EXPECT_EQ(copy.ReadBinary("Grid"), (TRegBytes{1, 2, 3}));
  EXPECT_EQ(copy.GetKeyNames(), (std::vector<std::string>{"Forms", "GridsEh"}));
  ASSERT_TRUE(copy.OpenKeyReadOnly("Forms\\MainForm"));
  EXPECT_EQ(copy.ReadInteger("Width"), 800);
  EXPECT_TRUE(copy.KeyExists("\\Software\\Ormit\\KELDA2\\2.39\\Forms\\MainForm"));  // the source stays
  // A missing source returns false and creates no destination.
  EXPECT_FALSE(CopyKeyTree(HKEY_CURRENT_USER, "\\Software\\Ormit\\KELDA2\\2.38", "\\Software\\Ormit\\KELDA2\\2.41"));
  EXPECT_FALSE(copy.KeyExists("\\Software\\Ormit\\KELDA2\\2.41"));
}

TEST_F(RegistryTest, CopyIntoOwnSubtreeCopiesTheTreeOnce) {
  TRegistry reg;
  reg.OpenKey("\\R\\Child", true);
  reg.WriteInteger("n", 1);
  // The destination lies inside the source, yet only Copy\Child appears and no Copy\Copy, so the
  // tree is copied as it stood before the copy began.
  ASSERT_TRUE(CopyKeyTree(HKEY_CURRENT_USER, "\\R", "\\R\\Copy"));
  EXPECT_TRUE(reg.KeyExists("\\R\\Copy\\Child"));
  EXPECT_FALSE(reg.KeyExists("\\R\\Copy\\Copy"));
  reg.OpenKey("\\R\\Copy\\Child", false);
  EXPECT_EQ(reg.ReadInteger("n"), 1);
}

TEST_F(RegistryTest, TwoProcessesWritingAtOnceLoseNothing) {
  constexpr int Count = 150;
  // The child writes through its own TRegistry and reports any exception through its exit code,
  // because gtest failures recorded in a forked child never reach the parent.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int code = 0;
    try {
      WriteMany("child", Count);
    } catch (...) {
      code = 1;
    }
    _exit(code);
  }
  WriteMany("parent", Count);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\Ormit\\Shared"));
  // 2 × 150 = 300 names, so every write of both processes survived the interleaving.
  EXPECT_EQ(reg.GetValueNames().size(), 2u * Count);
  EXPECT_EQ(reg.ReadInteger("child" + std::to_string(Count - 1)), Count - 1);
}

TEST_F(RegistryTest, UnusableStorageFolderIsAClearError) {
  std::string blocker = (FEnv.Root() / "blocker").string();
  // The root is set before the blocking file exists. Opening a key then has to create a folder
  // beneath a regular file, which fails.
  SetRegistryStorageRoot(blocker + "/registry");
  FILE* f = fopen(blocker.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fclose(f);
  TRegistry reg;
  try {
    reg.OpenKey("\\Software", true);
    FAIL() << "no error for a registry folder under a file";
  } catch (const ERegistryException& e) {
    // The message must name the blocking path so the user can see which folder is unusable.
    EXPECT_NE(e.Message().find(blocker), std::string::npos) << e.Message();
  }
}
