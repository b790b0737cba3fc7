/*
 * Checks the file inventory. TFileInfo holds one file's name, folder, size and millisecond write
 * time, and computes its CRC on first request. Files are compared by size and time, plus the CRC
 * when asked, and that choice is kept in UseCRCSetting for Equals. TFilesList builds its list from
 * masks walked folder level by level, with backslash-joined relative keys that are matched without
 * regard to case. Staging names, links and special files are left out. The last test covers
 * CopyFileLastWriteTime and millisecond comparison.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "ClientUpdateClasses.h"
#include "KsFileOps.h"
#include "KsFileUtils.h"
#include "TempDir.h"

namespace fs = std::filesystem;

namespace {

// One local moment as a TDateTime (days), with a millisecond part.
constexpr TDateTime SomeMoment = 46000.5 + 123.0 / 86400000.0;

// Changes only the write time. UTIME_OMIT leaves the access time as it is.
void SetMTime(const fs::path& file, time_t seconds, long nanos) {
  struct timespec times[2] = {{0, UTIME_OMIT}, {seconds, nanos}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

std::vector<std::string> Keys(const TFilesList& list) {
  std::vector<std::string> keys;
  for (int i = 0; i < list.Count(); ++i) keys.push_back(list.Strings(i));
  return keys;
}

class FileInventoryTest : public ::testing::Test {
protected:
  kstest::TempDir FDir;
};

TEST_F(FileInventoryTest, FileInfoReadsNameSizeAndMillisecondTime) {
  const fs::path file = FDir.WriteFile("Mod.bpl", "12345");
  // 123456789 ns is read as 123 ms, and the remaining 456789 ns are dropped.
  SetMTime(file, 1700000000, 123456789);
  TFileInfo info(file.string());
  EXPECT_EQ(info.FileName(), "Mod.bpl");
  EXPECT_EQ(info.Path(), FDir.Str());
  EXPECT_EQ(info.FullPath(), file.string());
  EXPECT_EQ(info.Size(), 5);
  // The one truncation to milliseconds: the same value the platform layer gives.
  EXPECT_EQ(info.FileTime(), GetFileLastWriteTime(file.string()));
  struct timespec truncated = {1700000000, 123000000};
  EXPECT_EQ(info.FileTime(), FileTimeToLocalDateTime(truncated));
}

TEST_F(FileInventoryTest, FileInfoOfAMissingOrEmptyFileStaysEmpty) {
  FDir.WriteFile("empty.dat", "");
  // An empty file and a missing file both give a blank info, so the two compare equal below.
  for (const char* name : {"empty.dat", "missing.dat"}) {
    TFileInfo info((FDir.Path() / name).string());
    EXPECT_EQ(info.FileName(), "") << name;
    EXPECT_EQ(info.Size(), 0) << name;
    EXPECT_EQ(info.FileTime(), 0) << name;
  }
  TFileInfo a((FDir.Path() / "empty.dat").string()), b((FDir.Path() / "missing.dat").string());
  EXPECT_TRUE(a.Equals(&b));
}

TEST_F(FileInventoryTest, FileInfoFindsTheFileWithoutRegardToCase) {
  FDir.WriteFile("kelda2clnt.ini", "x=1");
  // The lookup ignores case, and the info keeps the name as it is on disk.
  TFileInfo info((FDir.Path() / "Kelda2Clnt.ini").string());
  EXPECT_EQ(info.FileName(), "kelda2clnt.ini");
  EXPECT_EQ(info.Size(), 3);
}

TEST_F(FileInventoryTest, CrcIsComputedOnFirstReadAndKept) {
  const fs::path file = FDir.WriteFile("a.bin", "hello");
  // Built from a given size and time, so nothing is read until the CRC is asked for.
  TFileInfo info("a.bin", FDir.Str(), 5, SomeMoment);
  EXPECT_EQ(info.CRC32(), CRC32_File(file.string()));
  kstest::TempDir other;
  std::ofstream(file, std::ios::trunc) << "changed";
  // After the file changes, the first CRC is still returned; it matches a separate file holding
  // the old bytes.
  EXPECT_EQ(info.CRC32(), CRC32_File(other.WriteFile("h", "hello").string()));  // kept, not read again
  // CalcCRC32 reads the file again, and it gives false once the file is gone.
  EXPECT_TRUE(info.CalcCRC32());
  EXPECT_EQ(info.CRC32(), CRC32_File(file.string()));
  fs::remove(file);
  EXPECT_FALSE(info.CalcCRC32());
}

TEST_F(FileInventoryTest, EqualsComparesSizeTimeAndCrcOnlyWhenAsked) {
  const fs::path a = FDir.WriteFile("a/x.bpl", "AAAA");
  const fs::path b = FDir.WriteFile("b/x.bpl", "BBBB");
  const fs::path c = FDir.WriteFile("c/x.bpl", "BBBB");
  SetMTime(a, 1700000000, 5000000);
  SetMTime(b, 1700000000, 5000000);
  SetMTime(c, 1700000000, 6000000);  // one millisecond later
  struct {
    fs::path first, second;
    bool useCrc, equal;
  } cases[] = {
      {a, b, false, true},   // same size and time, other bytes
      {a, b, true, false},   // the CRC tells them apart
      {b, c, false, false},  // one millisecond apart
      {b, b, true, true},
      {a, FDir.Path() / "missing.bpl", false, false},
      {"", b, false, false},
  };
  // Same size and time with other bytes passes without the CRC and fails with it. Times of 5 ms
  // and 6 ms differ. A missing file or an empty path is never equal.
  for (const auto& c : cases)
    EXPECT_EQ(TFileInfo::CompareFilesEquals(c.first.string(), c.second.string(), c.useCrc), c.equal)
        << c.first << " " << c.second << " crc " << c.useCrc;
}

TEST_F(FileInventoryTest, EqualsFollowsTheLastCompareSetting) {
  TFileInfo same("x", FDir.Str(), 4, SomeMoment);
  const fs::path a = FDir.WriteFile("a/x", "AAAA"), b = FDir.WriteFile("b/x", "BBBB");
  TFileInfo first("x", (FDir.Path() / "a").string(), 4, SomeMoment);
  TFileInfo second("x", (FDir.Path() / "b").string(), 4, SomeMoment);
  TFileInfo::CompareFilesEquals(a.string(), b.string(), true);
  // The last compare call leaves its CRC choice in the shared setting, which Equals then follows.
  EXPECT_TRUE(UseCRCSetting());
  // first and second record the same size and time but hold different bytes, so only the CRC tells
  // them apart.
  EXPECT_FALSE(first.Equals(&second));
  TFileInfo::CompareFilesEquals(a.string(), b.string(), false);
  EXPECT_TRUE(first.Equals(&second));
  // An info equals itself and never equals null.
  EXPECT_TRUE(same.Equals(&same));
  EXPECT_FALSE(same.Equals(nullptr));
}

TEST_F(FileInventoryTest, BuildWalksTheMaskLevelByLevel) {
  FDir.WriteFile("Torvane.exe", "1");
  FDir.WriteFile("mod.BPL", "22");
  FDir.WriteFile("Stray", "a file in the root that matches the folder part");
  FDir.WriteFile("Sub/inner.bpl", "333");
  FDir.WriteFile("Sub/Deeper/deep.bpl", "4444");
  FDir.WriteFile("dir.bpl/hidden.bpl", "folder named like a file");
  FDir.WriteFile(".hidden.bpl", "hidden files count");
  TFilesList list;
  // "*.BPL" matches without regard to case, and the empty mask adds nothing. The folder dir.bpl is
  // not a file, so it is not listed. Keys sort ignoring case, which puts "mod.BPL" before "Stray".
  ASSERT_TRUE(list.BuildFileList({"*.BPL", "S*/*.bpl", ""}, FDir.Str()));
  // Files in the root are matched by the folder part as well.
  EXPECT_EQ(Keys(list), (std::vector<std::string>{".hidden.bpl", "mod.BPL", "Stray", "Sub\\inner.bpl"}));
  // Building again replaces the earlier list, and a backslash works as the separator as well as a
  // slash.
  ASSERT_TRUE(list.BuildFileList({"s*\\*.*"}, FDir.Str()));
  EXPECT_EQ(Keys(list), (std::vector<std::string>{"Stray", "Sub\\inner.bpl"}));
  int index = -1;
  // The lookup ignores case and yields the entry's index. Path is the folder that holds the file.
  ASSERT_TRUE(list.Find("SUB\\INNER.BPL", index));
  EXPECT_EQ(list.GetData(index)->Path(), (FDir.Path() / "Sub").string());
  EXPECT_EQ(list.GetData(index)->Size(), 3);
  EXPECT_EQ(list.IndexOfData(list.GetData(index)), index);
  EXPECT_FALSE(list.Find("Sub\\Deeper\\deep.bpl", index));  // two parts never reach three levels
}

TEST_F(FileInventoryTest, AFileMatchedByTwoMasksIsListedTwice) {
  FDir.WriteFile("UPDATER.EXE", "u");
  TFilesList list;
  ASSERT_TRUE(list.BuildFileList({"*.exe", "updater.exe"}, FDir.Str()));
  // Each match gets its own entry and its own info object.
  EXPECT_EQ(Keys(list), (std::vector<std::string>{"UPDATER.EXE", "UPDATER.EXE"}));
  EXPECT_NE(list.GetData(0), list.GetData(1));
}

TEST_F(FileInventoryTest, StagingNamesLinksAndSpecialFilesAreNeverListed) {
  FDir.WriteFile("a.bpl", "a");
  FDir.WriteFile("a.bpl.~new", "staged");
  FDir.WriteFile("b.bpl.~del", "moved aside");
  kstest::TempDir outside;
  outside.WriteFile("far.bpl", "outside");
  fs::create_directory_symlink(outside.Path(), FDir.Path() / "linked");
  fs::create_symlink(FDir.Path() / "a.bpl", FDir.Path() / "alias.bpl");
  ASSERT_EQ(::mkfifo((FDir.Path() / "pipe.bpl").c_str(), 0600), 0);
  TFilesList list;
  ASSERT_TRUE(list.BuildFileList({"*.*", "*\\*.*"}, FDir.Str()));
  // a.bpl appears once per mask, because the second mask's folder part also matches root files.
  // The linked folder is not entered, and alias.bpl, the pipe and the .~new and .~del files are
  // all left out.
  EXPECT_EQ(Keys(list), (std::vector<std::string>{"a.bpl", "a.bpl"}));
}

TEST_F(FileInventoryTest, NothingFoundGivesFalseAndNoList) {
  FDir.WriteFile("a.txt", "a");
  const std::vector<std::vector<std::string>> maskSets = {{}, {"*.bpl"}, {""}};
  for (const auto& masks : maskSets) {
    std::unique_ptr<TFilesList> list = std::make_unique<TFilesList>();
    // With no masks, no match, or only an empty mask, the call returns false and resets the given
    // pointer to null.
    EXPECT_FALSE(TFilesList::BuildFileList(masks, FDir.Str(), list));
    EXPECT_EQ(list, nullptr);
  }
  std::unique_ptr<TFilesList> list;
  // A missing folder also gives false, while a match fills the pointer with a new list.
  EXPECT_FALSE(TFilesList::BuildFileList({"*.*"}, (FDir.Path() / "missing").string(), list));
  EXPECT_TRUE(TFilesList::BuildFileList({"*.TXT"}, FDir.Str(), list));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->Count(), 1);
}

TEST_F(FileInventoryTest, KeysThatDifferOnlyInCaseFindEachOther) {
  TFilesList list;
  list.AddData("Sub\\Mod.BPL", std::make_unique<TFileInfo>("Mod.BPL", "", 1, 0));
  list.AddData("a.ocx", std::make_unique<TFileInfo>("a.ocx", "", 1, 0));
  list.AddData("Жук.ini", std::make_unique<TFileInfo>("Жук.ini", "", 1, 0));
  // After sorting, the order is "a.ocx", "Sub\Mod.BPL", "Жук.ini", at indexes 0, 1 and 2. Case is
  // ignored for Cyrillic too, but "/" never matches "\".
  list.Sort();
  EXPECT_EQ(list.IndexOf("sub\\mod.bpl"), 1);
  EXPECT_EQ(list.IndexOf("A.OCX"), 0);
  EXPECT_EQ(list.IndexOf("жУК.INI"), 2);
  EXPECT_EQ(list.IndexOf("sub/mod.bpl"), -1);
  // Deleting index 0 moves the remaining keys down by one.
  list.Delete(0);
  EXPECT_EQ(list.IndexOf("sub\\mod.bpl"), 0);
}

TEST_F(FileInventoryTest, BracketSetsSelectFiles) {
  FDir.WriteFile("mod1.bpl", "1");
  FDir.WriteFile("modx.bpl", "2");
  TFilesList list;
  // A bracket set matches one character from its range, so the "x" in modx.bpl fails.
  ASSERT_TRUE(list.BuildFileList({"mod[0-9].bpl"}, FDir.Str()));
  EXPECT_EQ(Keys(list), (std::vector<std::string>{"mod1.bpl"}));
}

}  // namespace

namespace {

TEST_F(FileInventoryTest, ACopiedTimeKeepsTheNanosecondsAndComparesByMilliseconds) {
  const fs::path source = FDir.WriteFile("src.bpl", "1234");
  const fs::path target = FDir.WriteFile("dst.bpl", "1234");
  SetMTime(source, 1700000000, 987654321);
  CopyFileLastWriteTime(source.string(), target.string());
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  // The copy keeps the full nanoseconds, not just the milliseconds.
  EXPECT_EQ(st.st_mtim.tv_sec, 1700000000);
  EXPECT_EQ(st.st_mtim.tv_nsec, 987654321);
  // 987654321 ns and 987000001 ns both fall in millisecond 987, so the files compare equal even
  // though their nanoseconds differ.
  SetMTime(target, 1700000000, 987000001);  // the same millisecond
  EXPECT_TRUE(TFileInfo::CompareFilesEquals(source.string(), target.string(), false));
}

}  // namespace
