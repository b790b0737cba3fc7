/*
 * Checks that version data can be read back from built libraries, from the running test program
 * and from files stamped by the ksverstamp tool, and that files without it read as empty. Stamp
 * runs the tool as a child process and returns its exit code, so a test can first stamp a file in
 * its fresh temporary folder and then open it with TFileVersionInfo. Each test gets its own
 * TempDir through the fixture, and Path builds names inside it.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <QProcess>
#include <algorithm>
#include <filesystem>

#include "FileVersionInfo.h"
#include "TempDir.h"

namespace fs = std::filesystem;

namespace {

// Runs ksverstamp; its exit code.
int Stamp(const QStringList& arguments) {
  QProcess stamp;
  stamp.start(KS_VERSTAMP_EXE, arguments);
  stamp.waitForFinished(-1);
  // A crashed or killed tool gives -1, so it cannot be mistaken for a success code;
  // waitForFinished(-1) waits with no time limit.
  return stamp.exitStatus() == QProcess::NormalExit ? stamp.exitCode() : -1;
}

// "2.6" -> "2.6.0.0"
std::string FourNumbers(std::string version) {
  while (std::count(version.begin(), version.end(), '.') < 3) version += ".0";
  // A version that already has three or more dots is returned unchanged.
  return version;
}

// The common picture of a file with no version: empty, no positive size, no string values, no
// fixed block and an empty version string.
void ExpectNoVersion(const std::string& file) {
  TFileVersionInfo info(file);
  EXPECT_TRUE(info.IsEmpty()) << file;
  EXPECT_LE(info.FSize, 0);
  EXPECT_EQ(info.Values("ProductName"), "");
  TVsFixedFileInfo fixed;
  EXPECT_FALSE(info.GetFixedInfo(fixed));
  EXPECT_EQ(info.GetVerStr(true), "");
}

class FileVersionInfoTest : public ::testing::Test {
protected:
  std::string Path(const std::string& name) const { return (FDir.Path() / name).string(); }
  kstest::TempDir FDir;
};

}  // namespace

TEST_F(FileVersionInfoTest, ProjectLibrariesCarryTheirNoteAlsoWhenStripped) {
  const std::string stripped = Path("libks_platform.so");
  // The copy is stripped so the test shows the version data survives removal of symbols, not only
  // that the unstripped build has it.
  fs::copy_file(KS_PLATFORM_LIB, stripped);
  ASSERT_EQ(QProcess::execute("strip", {QString::fromStdString(stripped)}), 0);
  for (const std::string& file : {std::string(KS_PLATFORM_LIB), stripped}) {
    TFileVersionInfo info(file);
    ASSERT_FALSE(info.IsEmpty()) << file;
    EXPECT_EQ(info.Values("ProductName"), "Kelda 2");
    EXPECT_EQ(info.Values("InternalName"), "ks_platform");
    EXPECT_EQ(info.Values("OriginalFilename"), "libks_platform.so");
    EXPECT_EQ(info.GetVerStr(true), FourNumbers(KS_PROJECT_VERSION));
    std::string full = FourNumbers(KS_PROJECT_VERSION);
    EXPECT_EQ(TFileVersionInfo::GetFileVerStr(file, false), full.substr(0, full.find('.', full.find('.') + 1)));
  }
}

TEST_F(FileVersionInfoTest, RunningProgramReportsItsOwnVersion) {
  // Called without a file, these read the test executable itself, which must be built with version
  // 3.1.4.1.
  EXPECT_EQ(TFileVersionInfo::GetExeVerStr(true), "3.1.4.1");
  EXPECT_EQ(TFileVersionInfo::GetExeVerStr(false), "3.1");
  EXPECT_EQ(TFileVersionInfo().Values("FileDescription"), "Version tests");
}

TEST_F(FileVersionInfoTest, StampedFilesGiveTheirVersionAndTrimmedStrings) {
  ASSERT_EQ(Stamp({QString::fromStdString(Path("mod.bpl")), "7.65535.0.12", "ProductName=  Бюджет ",
                   "CompanyName=Ormit"}),
            0);
  // mod.bpl did not exist before, so the tool created it and wrote the version into it.
  TFileVersionInfo info(Path("mod.bpl"));
  EXPECT_EQ(info.GetVerStr(true), "7.65535.0.12");
  EXPECT_EQ(info.GetVerStr(false), "7.65535");
  // The spaces around the value given to the tool are trimmed off.
  EXPECT_EQ(info.Values("ProductName"), "Бюджет");
  // Key lookup ignores case, and FileVersion is filled in from the number although it was never
  // passed.
  EXPECT_EQ(info.Values("companyname"), "Ormit");
  EXPECT_EQ(info.Values("FileVersion"), "7.65535.0.12");
  EXPECT_EQ(info.Values("LegalCopyright"), "");
  TVsFixedFileInfo fixed;
  ASSERT_TRUE(info.GetFixedInfo(fixed));
  // Each 32-bit half packs two numbers: 7 goes in the high 16 bits and 65535 (0xFFFF) in the low
  // ones; the product version equals the file version here, so its low half holds 0 and 12.
  EXPECT_EQ(fixed.FileVersionMS, 0x0007FFFFu);
  EXPECT_EQ(fixed.ProductVersionLS, 0x0000000Cu);
  // ToStr reads the high half as 2 and the low half 0x000A as 10.
  EXPECT_EQ(TFileVersionInfo::ToStr(0x0002000Au), "2.10");
}

TEST_F(FileVersionInfoTest, RestampingAProgramKeepsItLoadable) {
  // A longer string table than the built note holds must not overwrite the
  // library's other sections.
  const std::string lib = Path("libcopy.so");
  fs::copy_file(KS_PLATFORM_LIB, lib);
  ASSERT_EQ(Stamp({QString::fromStdString(lib), "4.3.2.1", "Comments=" + QString(2000, 'x')}), 0);
  ASSERT_EQ(Stamp({QString::fromStdString(lib), "4.3.2.2"}), 0);  // then a shorter one in place
  EXPECT_EQ(TFileVersionInfo::GetFileVerStr(lib, true), "4.3.2.2");
  // Stamping replaces the whole string table, so the long Comments value from the first stamp is
  // gone.
  EXPECT_EQ(TFileVersionInfo(lib).Values("Comments"), "");
  // RTLD_NOW resolves every symbol at load time, so loading succeeds only if both restamps left
  // the library usable.
  void* handle = dlopen(lib.c_str(), RTLD_NOW | RTLD_LOCAL);
  EXPECT_NE(handle, nullptr) << dlerror();
}

TEST_F(FileVersionInfoTest, FilesWithoutVersionAreEmpty) {
  ExpectNoVersion(FDir.WriteFile("plain.txt", "no version here").string());
  ExpectNoVersion(Path("missing.dll"));
  ExpectNoVersion(KS_COM_NOEXPORT_PLUGIN);  // ELF, but built without a note
  // An existing file that is not ELF is refused, while a missing file, as with mod.bpl above, is
  // created.
  EXPECT_NE(Stamp({QString::fromStdString(FDir.WriteFile("text.dll", "x").string()), "1.0"}), 0);
  // A version that does not parse makes the tool exit with 2 and leave no file behind.
  EXPECT_EQ(Stamp({QString::fromStdString(Path("bad.dll")), "1.x"}), 2);
  ExpectNoVersion(Path("bad.dll"));
}
