/*
 * Checks the platform helpers for folders, file names and file operations against real files in
 * temporary folders. It covers where per-user folders resolve under an isolated environment, how
 * name components are percent-escaped and bounded, and case-insensitive file lookup. It also
 * covers the no-replace rename, file-system sync, mode-keeping copy, execute-bit, delete and
 * timestamp helpers. ModeOf lets each test compare permissions as plain octal literals.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "KsFileOps.h"
#include "KsFolders.h"
#include "TempDir.h"

namespace fs = std::filesystem;

namespace {

// Masks with 07777 so only the permission, setuid, setgid and sticky bits remain and the file-type
// bits of st_mode drop out; 0750 then compares directly.
mode_t ModeOf(const fs::path& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

}  // namespace

TEST(Folders, UserFoldersFollowTheEnvironmentAndAreCreated) {
  kstest::IsolatedEnvironment env;
  // The data folder is removed first, so the check that follows proves GetRoamingAppDataFolder
  // creates it; the other three folders are only compared by path.
  fs::remove_all(env.Root() / "data");
  EXPECT_EQ(GetRoamingAppDataFolder(), (env.Root() / "data").string());
  EXPECT_TRUE(fs::is_directory(env.Root() / "data"));
  EXPECT_EQ(GetUserCacheFolder(), (env.Root() / "cache").string());
  EXPECT_EQ(GetTempFolder(), (env.Root() / "tmp").string());
  EXPECT_EQ(GetRuntimeFolder(), (env.Root() / "runtime").string());
}

TEST(Folders, RuntimeFallbackIsPrivateToTheUser) {
  kstest::IsolatedEnvironment env;
  unsetenv("XDG_RUNTIME_DIR");
  // With XDG_RUNTIME_DIR unset the folder falls back to a per-uid name under the temp folder and
  // must be created with mode 0700.
  std::string folder = GetRuntimeFolder();
  EXPECT_EQ(folder, (env.Root() / "tmp" / ("ks-runtime-" + std::to_string(getuid()))).string());
  EXPECT_EQ(ModeOf(folder), 0700u);
  chmod(folder.c_str(), 0755);  // someone opened it up: it is refused
  EXPECT_THROW(GetRuntimeFolder(), EOSError);
}

TEST(Folders, EscapedNamesAreSafeAndDistinct) {
  struct Case {
    const char* name;
    const char* escaped;
  } cases[] = {
      {"Ormit Soft Mutex: KELDA2_", "Ormit%20Soft%20Mutex%3A%20KELDA2_"},
      {"a/b\\c", "a%2Fb%5Cc"},
      {"..", "%2E."},
      {"100%", "100%25"},
      {"Я", "%D0%AF"},
  };
  // Space, colon and both slashes become %XX, and '%' itself becomes %25 so an escaped name can't
  // be mistaken for another. Only the first dot of ".." is escaped, which is enough to stop it
  // naming the parent. A non-ASCII letter becomes its UTF-8 bytes, each escaped.
  for (const Case& c : cases) EXPECT_EQ(EscapeFileNameComponent(c.name), c.escaped);
}

TEST(Folders, BoundedNamesFitAndStayDistinct) {
  // The escaped form is 33 bytes, under the bound of 40, so it comes back unchanged.
  EXPECT_EQ(BoundedFileNameComponent("Ormit Soft Mutex: KELDA2_", 40), "Ormit%20Soft%20Mutex%3A%20KELDA2_");
  const std::string common = "Ormit Soft Mutex: KELDA2_Бухгалтерия области";
  // The two names differ only in their last character, and the escaped Cyrillic alone runs well
  // past 60 bytes. Plain truncation would make both equal, so the results must still carry
  // something of the whole name.
  const std::string a = BoundedFileNameComponent(common + " 1", 60);
  const std::string b = BoundedFileNameComponent(common + " 2", 60);
  EXPECT_EQ(a.size(), 60u);
  EXPECT_EQ(b.size(), 60u);
  EXPECT_NE(a, b);
  EXPECT_EQ(a.rfind("Ormit%20Soft", 0), 0u);
  // Only letters, digits and the five characters %._-~ may appear, so the result is usable as one
  // path component.
  for (char c : a) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || std::strchr("%._-~", c)) << c;
  EXPECT_EQ(BoundedFileNameComponent(common, 3).size(), 41u);  // never less than the digest
}

TEST(Folders, FindFileNoCasePrefersTheExactName) {
  kstest::TempDir dir;
  dir.WriteFile("Kelda2Clnt.ini", "exact");
  dir.WriteFile("kelda2clnt.ini", "lower");
  dir.WriteFile("Справка.CHM", "help");
  std::string folder = dir.Str();
  // An exact-case match wins even when another spelling exists.
  EXPECT_EQ(FindFileNoCase(folder, "kelda2clnt.ini"), folder + "/kelda2clnt.ini");
  EXPECT_EQ(FindFileNoCase(folder, "Kelda2Clnt.ini"), folder + "/Kelda2Clnt.ini");
  // With no exact match the least spelling in byte order is chosen: 'K' (0x4B) sorts before 'k'
  // (0x6B).
  EXPECT_EQ(FindFileNoCase(folder, "KELDA2CLNT.INI"), folder + "/Kelda2Clnt.ini");  // least of the two
  EXPECT_EQ(FindFileNoCase(folder, "справка.chm"), folder + "/Справка.CHM");
  EXPECT_EQ(FindFileNoCase(folder, "absent.ini"), "");
  // A missing folder gives the empty string rather than an exception.
  EXPECT_EQ(FindFileNoCase(folder + "/missing", "x"), "");
  // A name reaching outside the folder is not followed and gives the empty string.
  EXPECT_EQ(FindFileNoCase(folder, "../x"), "");
  // Every spelling, sorted, also for a folder given with its trailing separator.
  EXPECT_EQ(FindFilesNoCase(folder + "/", "KELDA2CLNT.INI"),
            (std::vector<std::string>{folder + "/Kelda2Clnt.ini", folder + "/kelda2clnt.ini"}));
}

TEST(Folders, ExeFileNameIsThisProgram) {
  EXPECT_EQ(fs::path(ExeFileName()).filename(), "platform_folders_test");
  EXPECT_TRUE(fs::path(ExeFileName()).is_absolute());
}

TEST(FileOps, RenameNeverReplaces) {
  kstest::TempDir dir;
  auto a = dir.WriteFile("a", "A"), b = dir.WriteFile("b", "B");
  // The rename fails with errno EEXIST instead of overwriting, and the target keeps its content.
  EXPECT_FALSE(RenameFileNoReplace(a, b));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(kstest::ReadFile(b), "B");
  EXPECT_TRUE(RenameFileNoReplace(a, dir.Path() / "a.~del"));
  EXPECT_FALSE(fs::exists(a));
  EXPECT_EQ(kstest::ReadFile(dir.Path() / "a.~del"), "A");
}

TEST(FileOps, FileSystemsOfExistingPathsAreFlushedAndAMissingOneIsReported) {
  kstest::TempDir dir;
  const std::string file = dir.WriteFile("sub/a.~new", "A").string();
  StartWriteback(file);
  // A missing path given to StartWriteback is silently ignored, while SyncFileSystemsOf reports it
  // below.
  StartWriteback((dir.Path() / "missing").string());  // a hint: nothing to report
  // Files and folders alike are accepted, and an empty list succeeds.
  EXPECT_TRUE(SyncFileSystemsOf({file, dir.Str(), (dir.Path() / "sub").string()}));
  EXPECT_TRUE(SyncFileSystemsOf({}));
  // One missing path makes the whole call false, yet the existing file's content is untouched.
  EXPECT_FALSE(SyncFileSystemsOf({file, (dir.Path() / "missing").string()}));
  EXPECT_EQ(kstest::ReadFile(file), "A");
}

TEST(FileOps, CopyKeepsTheModeAndRespectsFailIfExists) {
  kstest::TempDir dir;
  auto src = dir.WriteFile("tool", "#!/bin/sh\n");
  chmod(src.c_str(), 0750);
  auto dst = dir.WriteFile("target", "old");
  chmod(dst.c_str(), 0600);
  // With fail-if-exists set, an existing target raises EOSError and keeps its old content.
  EXPECT_THROW(CopyFileKeepMode(src, dst, true), EOSError);
  EXPECT_EQ(kstest::ReadFile(dst), "old");
  CopyFileKeepMode(src, dst, false);
  EXPECT_EQ(kstest::ReadFile(dst), "#!/bin/sh\n");
  // After an overwrite the target takes the source's 0750, not its own earlier 0600.
  EXPECT_EQ(ModeOf(dst), 0750u);
  auto staged = dir.WriteFile("target.~new", "new");
  // CopyFileMode copies only the mode, leaving the staged file's content as it is.
  CopyFileMode(dst, staged);
  EXPECT_EQ(ModeOf(staged), 0750u);
  EXPECT_THROW(CopyFileKeepMode(dir.Path() / "absent", dst, false), EOSError);
}

TEST(FileOps, ProgramsAndScriptsBecomeExecutable) {
  kstest::TempDir dir;
  struct Case {
    const char* name;
    std::string content;
    mode_t before, after;
  } cases[] = {
      {"prog", std::string("\x7F" "ELF\x02\x01", 6), 0644, 0755},
      {"script", "#!/bin/sh\necho", 0640, 0750},
      {"private", "#!/bin/sh", 0600, 0700},
      {"data.bpl", "ELF not at start", 0644, 0644},
      {"tiny", "#", 0644, 0644},
  };
  for (const Case& c : cases) {
    auto path = dir.WriteFile(c.name, c.content);
    chmod(path.c_str(), c.before);
    // The return value says whether the mode changed.
    EXPECT_EQ(MakeExecutableIfProgram(path), c.after != c.before) << c.name;
    EXPECT_EQ(ModeOf(path), c.after) << c.name;
  }
}

TEST(FileOps, WritableAndDelete) {
  kstest::TempDir dir;
  auto path = dir.WriteFile("ro", "x");
  chmod(path.c_str(), 0444);
  MakeFileWritable(path);
  // Only the owner's write bit is added: 0444 becomes 0644.
  EXPECT_EQ(ModeOf(path), 0644u);
  EXPECT_TRUE(DeleteFileNoRaise(path));
  // A second delete finds nothing and returns false instead of throwing.
  EXPECT_FALSE(DeleteFileNoRaise(path));
  EXPECT_THROW(MakeFileWritable(path), EOSError);
}

TEST(FileOps, LastWriteTimeRoundTripsInLocalTimeToTheMillisecond) {
  kstest::TempDir dir;
  auto path = dir.WriteFile("f", "x");
  // TDateTime counts days, so 0.123 / 86400 is 123 ms after noon, and the tolerance of 0.5 /
  // 86400000 is half a millisecond.
  for (TDateTime when : {45123.5 + 0.123 / 86400, 40000.25, 45500.999}) {
    SetFileLastWriteTime(path, when);
    EXPECT_NEAR(GetFileLastWriteTime(path), when, 0.5 / 86400000) << when;
  }
  // A file just written carries the local time of now.
  auto fresh = dir.WriteFile("fresh", "y");
  time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  // Unix seconds shifted by the local UTC offset, divided into days, plus 25569, the day count of
  // Unix time zero on this scale. The tolerance of 5 / 86400 allows five seconds.
  double expected = 25569.0 + static_cast<double>(now + local.tm_gmtoff) / 86400.0;
  EXPECT_NEAR(GetFileLastWriteTime(fresh), expected, 5.0 / 86400);
  EXPECT_THROW(GetFileLastWriteTime(dir.Path() / "absent"), EOSError);
}
