/*
 * Tests the file helpers: normalizing names, turning names received from elsewhere into relative
 * native paths, CRC-32 over files, streams and pieces, and mask matching. The CRC results are
 * compared with zlib's crc32, so the helpers must give the same CRC-32 from a zero start value.
 */
#include "KsFileUtils.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include "TempDir.h"

namespace {

TEST(NormalizeFileName, UsesSingleNativeSeparators) {
  // Backslashes become '/', runs of separators shrink to one and a trailing one is dropped; a
  // leading pair stays for a network name, but a name made only of separators becomes "/".
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"C:/Program Files//Kelda\\", "C:/Program Files/Kelda"},
      {"C:\\a\\\\b\\\\\\c", "C:/a/b/c"},
      {"\\", "/"},
      {"/", "/"},
      {"\\\\server\\share\\", "//server/share"},
      {"//server//share", "//server/share"},
      {"a", "a"},
      {"dir///", "dir"},
      {"\\\\", "/"},
      {"sub\\*.bpl", "sub/*.bpl"},
  };
  for (const Case& c : cases) EXPECT_EQ(NormalizeFileName(c.in), c.out) << c.in;
}

TEST(WireNameToNativePath, KeepsNamesInsideTheClientFolder) {
  struct Case {
    std::string in, out;
  } good[] = {
      {"Torvane.exe", "Torvane.exe"},
      {"bin\\durnex.dll", "bin/durnex.dll"},
      {"a\\\\b/.\\c.txt", "a/b/c.txt"},
      {"dir\\", "dir"},
      {"..name\\x..y", "..name/x..y"},
  };
  // Dot segments and repeated separators vanish, a trailing separator is dropped, and ".." inside
  // a name is kept because only a whole segment means parent.
  for (const Case& c : good) EXPECT_EQ(WireNameToNativePath(c.in), c.out) << c.in;
  // Refused: empty, absolute, parent segments even when they stay inside (a/../b), drive letters,
  // any colon, a lone ".", network names and an embedded NUL.
  for (const std::string& bad : std::vector<std::string>{"", "\\etc\\passwd", "/etc/passwd", "..\\x", "a\\..\\..\\x", "a/../b",
                                "C:\\x", "C:x", "file:stream", ".", "\\\\srv\\s", std::string("a\0b", 3)}) {
    EXPECT_THROW(WireNameToNativePath(bad), EArgumentError) << bad;
  }
}

TEST(CRC32_File, MatchesZlibOverTheWholeFile) {
  kstest::TempDir dir;
  // 0xCBF43926 is zlib's crc32 of "123456789", and an empty file gives the start value 0.
  EXPECT_EQ(CRC32_File(dir.WriteFile("check.txt", "123456789").string()), 0xCBF43926u);
  EXPECT_EQ(CRC32_File(dir.WriteFile("empty", "").string()), 0u);

  std::string big(200000, '\0');
  std::mt19937 random(7);
  // The fixed seed gives the same bytes on every run.
  for (char& c : big) c = static_cast<char>(random());
  const uint32_t expected = crc32(0, reinterpret_cast<const Bytef*>(big.data()), static_cast<uInt>(big.size()));
  const std::string path = dir.WriteFile("big.bin", big).string();
  // Another handle holding the file open for writing does not stop the read.
  std::ofstream writer(path, std::ios::binary | std::ios::app);
  ASSERT_TRUE(writer.is_open());
  EXPECT_EQ(CRC32_File(path), expected);
}

TEST(CRC32_Update, ContinuesOverPiecesAsOverTheWhole) {
  kstest::TempDir dir;
  const std::string whole = "123456789 and more bytes";
  const uint32_t fileCrc = CRC32_File(dir.WriteFile("whole", whole).string());
  // Cuts at 0 and at the full length pass an empty piece, which must leave the running value
  // unchanged.
  for (size_t cut : {size_t{0}, size_t{1}, size_t{9}, whole.size()}) {
    const std::string_view view(whole);
    EXPECT_EQ(CRC32_Update(CRC32_Update(0, view.substr(0, cut)), view.substr(cut)), fileCrc) << cut;
  }
  EXPECT_EQ(CRC32_Update(0, "123456789"), 0xCBF43926u);
}

TEST(CRC32_File, MissingFileRaisesOpenError) {
  kstest::TempDir dir;
  const std::string missing = (dir.Path() / "nope.bin").string();
  try {
    CRC32_File(missing);
    FAIL() << "no exception";
  } catch (const EFOpenError& e) {
    EXPECT_NE(e.Message().find("nope.bin"), std::string::npos) << e.Message();
  }
  EXPECT_THROW(CRC32_File(dir.Str()), EInOutError);  // a folder opens but cannot be read
}

TEST(CRC32_Stream, ReadsFromStartAndRestoresPosition) {
  std::string data(10000, 'x');
  data += "123456789";
  std::istringstream stream(data);
  // The stream starts mid-way, yet the checksum covers all the data from the first byte, and the
  // position and state are restored afterwards.
  stream.seekg(5000);
  const uint32_t expected = crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
  EXPECT_EQ(CRC32_Stream(&stream), expected);
  EXPECT_EQ(stream.tellg(), std::streampos(5000));
  EXPECT_TRUE(stream.good());

  std::istringstream empty;
  EXPECT_EQ(CRC32_Stream(&empty), 0u);
  // An empty stream and a null pointer both give 0.
  EXPECT_EQ(CRC32_Stream(nullptr), 0u);
}

TEST(MatchesMask, IgnoresCaseAndHandlesWildcards) {
  struct Case {
    std::string name, mask;
    bool match;
  } cases[] = {
      {"mod.bpl", "*.BPL", true},
      {"MOD.BPL", "*.bpl", true},
      {"mod.bpl.bak", "*.bpl", false},
      {"readme", "*.*", true},
      {"Kelda2Clnt.ini", "kelda2clnt.ini", true},
      {"Отчёт.DOC", "отчёт.*", true},
      {"ab.ocx", "??.ocx", true},
      {"abc.ocx", "??.ocx", false},
      {"ЖЖ.ocx", "??.ocx", true},  // "?" is one character, not one byte
      {"aXbXc", "a*b*c", true},
      {"aXbXd", "a*b*c", false},
      {"anything", "*", true},
      {"", "*", true},
      {"x", "", false},
      {"a*b", "a*b", true},
      {"mod1.bpl", "mod[0-9].BPL", true},
      {"modx.bpl", "mod[0-9].BPL", false},
      {"modx.bpl", "mod[!0-9].bpl", true},
      {"MODB.bpl", "mod[abc].bpl", true},
      {"Жук.txt", "[а-я]ук.*", true},
      {"xmod1.bpl", "*[0-9].bpl", true},
      {"a[b", "a[b", true},  // no closing bracket: a literal "["
  };
  // Matching ignores case, Cyrillic included; '?' takes one character rather than one byte, '*'
  // may match nothing, an empty mask matches nothing, brackets take ranges and '!' negation, and
  // '[' without a closing bracket is literal.
  for (const Case& c : cases) EXPECT_EQ(MatchesMask(c.name, c.mask), c.match) << c.name << " ~ " << c.mask;
}

}  // namespace
