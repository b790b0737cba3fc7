/*
 * Exercises the in-memory INI reader and writer and the text-file line reader. Tests cover raw
 * values with case-insensitive section and key names, files without sections, missing and
 * unwritable files, and the write-back format. They also cover line ends, byte-order marks for
 * UTF-8 and UTF-16, refusal of text containing NUL bytes, and parsing speed for one huge section
 * compared with the same keys split into small ones.
 */
#include <gtest/gtest.h>

#include "GrowthRatio.h"
#include "IniFile.h"
#include "KsText.h"
#include "KsTextFile.h"
#include "TempDir.h"

namespace {

// Mixes CRLF and LF lines, a UTF-8 byte-order mark, an indented comment, spaces around '=', a
// repeat of an existing key in another case, and a section repeated in another case. Each of these
// is checked below.
const char* SettingsText =
    "\xEF\xBB\xBF; client settings\r\n"
    "[Server]\r\n"
    "ServerMode = corba\r\n"
    "[CORBA]\r\n"
    "Server=hostA:2001;hostB:2002\r\n"
    "SessionProvider=\"corbaloc:iiop:1.2@h:1/SP\", second\r\n"
    "  ; indented comment\r\n"
    "server=ignored duplicate\r\n"
    "[http]\n"
    "URL=http://127.0.0.1:8080/kelda;x=1\n"
    "Empty=\n"
    "[corba]\n"
    "UseSSL=TRUE\n";

}  // namespace

TEST(IniFile, ValuesAreTakenRawAndNamesIgnoreCase) {
  kstest::TempDir dir;
  TMemIniFile ini(dir.WriteFile("Kelda2Clnt.ini", SettingsText).string());
  EXPECT_TRUE(ini.HasSections());
  // The later "server=ignored duplicate" in the same section does not override the first value.
  EXPECT_EQ(ini.ReadString("CORBA", "SERVER", "?"), "hostA:2001;hostB:2002");
  // Quotes and the comma are kept verbatim; values are not unquoted or split.
  EXPECT_EQ(ini.ReadString("corba", "SessionProvider", "?"), "\"corbaloc:iiop:1.2@h:1/SP\", second");
  EXPECT_EQ(ini.ReadString("SERVER", "servermode", "?"), "corba");
  // A ';' inside a value is part of the value, not the start of a comment.
  EXPECT_EQ(ini.ReadString("HTTP", "url", "?"), "http://127.0.0.1:8080/kelda;x=1");
  EXPECT_EQ(ini.ReadString("HTTP", "Empty", "?"), "");
  EXPECT_EQ(ini.ReadString("HTTP", "Missing", "dflt"), "dflt");
  EXPECT_EQ(ini.ReadString("Nowhere", "URL", "dflt"), "dflt");
  EXPECT_TRUE(ini.ReadBool("CORBA", "UseSSL", false));  // a repeated section continues the first
  // Each section is listed once, in the spelling and order in which it first appeared.
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Server", "CORBA", "http"}));
  EXPECT_EQ(ini.ReadSection("corba"), (std::vector<std::string>{"Server", "SessionProvider", "UseSSL"}));
  // Spaces around '=' are trimmed, so "ServerMode = corba" is returned as "ServerMode=corba".
  EXPECT_EQ(ini.ReadSectionValues("Server"), std::vector<std::string>{"ServerMode=corba"});
  EXPECT_TRUE(ini.SectionExists("HTTP"));
  EXPECT_FALSE(ini.SectionExists("COMMON"));
}

TEST(IniFile, FileWithoutSectionsReadsAsKeyValueLines) {
  kstest::TempDir dir;
  // The comment line and the blank line are dropped from LinesOutsideSections.
  TMemIniFile ini(dir.WriteFile("plain.ini", "; only values\nURL=x;y\n\nServerMode=HTTP\n").string());
  EXPECT_FALSE(ini.HasSections());
  EXPECT_EQ(ini.LinesOutsideSections(), (std::vector<std::string>{"URL=x;y", "ServerMode=HTTP"}));
  std::string name, value;
  ASSERT_TRUE(SplitNameValue(ini.LinesOutsideSections()[0], name, value));
  EXPECT_EQ(name, "URL");
  EXPECT_EQ(value, "x;y");
  EXPECT_FALSE(SplitNameValue("no equals sign", name, value));
}

TEST(IniFile, MissingFileIsEmptyOrTheCannotOpenErrorAsTheCallerChooses) {
  kstest::TempDir dir;
  std::string path = (dir.Path() / "absent.ini").string();
  // The constructor treats a missing file as empty, while an explicit LoadFromFile raises
  // EFOpenError with the path and system reason.
  TMemIniFile ini(path);
  EXPECT_FALSE(ini.HasSections());
  EXPECT_TRUE(ini.LinesOutsideSections().empty());
  try {
    ini.LoadFromFile(path);
    FAIL() << "no error for a missing file";
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Message(), "Cannot open file \"" + path + "\". No such file or directory");
  }
  EXPECT_THROW(ReadTextFileLines(path), EFOpenError);
}

TEST(IniFile, WriteAndUpdateFileRoundTrip) {
  kstest::TempDir dir;
  std::string path = dir.WriteFile("out.ini", "[Server]\nServerMode=HTTP\n").string();
  TMemIniFile ini(path);
  // Writing "SERVERMODE" into "server" updates the existing key and keeps the file's own spellings
  // "[Server]" and "ServerMode".
  ini.WriteString("server", "SERVERMODE", "CORBA");
  ini.WriteString("CORBA", "Server", "hostA:2001;hostB:2002");
  ini.WriteInteger("CORBA", "Retries", 3);
  ini.UpdateFile();
  // The output uses CRLF even though the input used LF, and a blank line separates sections.
  EXPECT_EQ(kstest::ReadFile(path), "[Server]\r\nServerMode=CORBA\r\n\r\n[CORBA]\r\nServer=hostA:2001;hostB:2002\r\nRetries=3\r\n");
  TMemIniFile again(path);
  EXPECT_EQ(again.ReadInteger("corba", "retries", 0), 3);
  // DeleteKey and EraseSection change only the in-memory copy, matching names without regard to
  // case.
  again.DeleteKey("CORBA", "Retries");
  again.EraseSection("server");
  EXPECT_FALSE(again.SectionExists("Server"));
  EXPECT_EQ(again.ReadSection("CORBA"), std::vector<std::string>{"Server"});
}

TEST(IniFile, UpdateFileIntoMissingFolderRaises) {
  kstest::TempDir dir;
  TMemIniFile ini((dir.Path() / "no" / "such" / "x.ini").string());
  ini.WriteString("A", "b", "c");
  // The missing folders are not created; writing raises EFCreateError.
  EXPECT_THROW(ini.UpdateFile(), EFCreateError);
}

TEST(TextFile, LineEndsAndBom) {
  // CR, LF and CRLF each end a line.
  EXPECT_EQ(SplitTextLines("a\r\nb\nc\rd"), (std::vector<std::string>{"a", "b", "c", "d"}));
  // An empty middle line is kept, but a final line end adds no empty last line.
  EXPECT_EQ(SplitTextLines("a\n\nb\r\n"), (std::vector<std::string>{"a", "", "b"}));
  kstest::TempDir dir;
  auto path = dir.WriteFile("bom.txt", "\xEF\xBB\xBFПервая\r\nвторая");
  EXPECT_EQ(ReadTextFileLines(path.string()), (std::vector<std::string>{"Первая", "вторая"}));
}

namespace {

// The UTF-16 bytes of a UTF-8 text with its byte-order mark, as editors save "Unicode".
std::string Utf16WithBom(const std::string& AText, bool ABigEndian) {
  // Big-endian bytes are the little-endian ones with each two-byte unit swapped, then prefixed
  // with the matching mark.
  std::string units = Utf8ToUtf16LEBytes(AText);
  if (ABigEndian)
    for (size_t i = 0; i + 1 < units.size(); i += 2) std::swap(units[i], units[i + 1]);
  return (ABigEndian ? "\xFE\xFF" : "\xFF\xFE") + units;
}

// ACount keys in sections of APerSection keys each.
std::string ManyKeys(int ACount, int APerSection) {
  // For example, ManyKeys(5, 2) gives [S0] with Key0 and Key1, [S1] with Key2 and Key3, and [S2]
  // with Key4.
  std::string text;
  for (int i = 0; i < ACount; ++i) {
    if (i % APerSection == 0) text += "[S" + std::to_string(i / APerSection) + "]\r\n";
    text += "Key" + std::to_string(i) + "=value " + std::to_string(i) + "\r\n";
  }
  return text;
}

}  // namespace

TEST(TextFile, Utf16WithByteOrderMarkIsReadConverted) {
  const std::string text = "[SERVER]\r\nServerMode=HTTP\r\n[HTTP]\r\nURL=http://сервер/kelda\r\n";
  for (bool bigEndian : {false, true}) {
    SCOPED_TRACE(bigEndian ? "big endian" : "little endian");
    kstest::TempDir dir;
    const auto path = dir.WriteFile("Kelda2Clnt.ini", Utf16WithBom(text, bigEndian));
    EXPECT_EQ(ReadTextFileLines(path.string()),
              (std::vector<std::string>{"[SERVER]", "ServerMode=HTTP", "[HTTP]", "URL=http://сервер/kelda"}));
    TMemIniFile ini(path.string());
    EXPECT_EQ(ini.ReadString("SERVER", "ServerMode", "?"), "HTTP");
    EXPECT_EQ(ini.ReadString("HTTP", "URL", "?"), "http://сервер/kelda");
  }
}

// Without a byte-order mark UTF-16 read as UTF-8 gave no line at all and the
// reader blamed a missing setting; the file itself is now named as the fault.
TEST(TextFile, TextWithNulBytesIsRefusedNamingTheFile) {
  kstest::TempDir dir;
  // substr(2) drops the mark, leaving bare UTF-16LE whose ASCII letters each carry a NUL byte.
  const std::string path = dir.WriteFile("Kelda2Clnt.ini", Utf16WithBom("[SERVER]\r\n", false).substr(2)).string();
  // The unary '+' turns both captureless lambdas into plain function pointers, so they share one
  // type in the initializer list.
  for (auto read : {+[](const std::string& p) { ReadTextFileLines(p); }, +[](const std::string& p) {
                      TMemIniFile ini;
                      ini.LoadFromFile(p);
                    }}) {
    try {
      read(path);
      ADD_FAILURE() << "no exception";
    } catch (const EConvertError& E) {
      EXPECT_EQ(E.Message(), "File \"" + path +
                                 "\" is not a text file: save it as UTF-8, or as UTF-16 with a byte-order mark");
    }
  }
}

// Each key used to be compared with every key before it in its section: 40,000
// keys in one section took seconds. The same keys in sections of 100 are the
// peer: text of the same size, read at the same speed when reading is linear.
TEST(IniFile, ReadingTimeDoesNotDependOnHowManyKeysShareASection) {
  const int count = 40000;
  const std::string oneSection = ManyKeys(count, count), smallSections = ManyKeys(count, 100);
  TMemIniFile ini;
  // The same ini is reloaded by each SetText; the reads below see the one-section text, so S0
  // holds all 40,000 keys rather than 100.
  const double peer = kstest::FastestSeconds([&] { ini.SetText(smallSections); });
  const double single = kstest::FastestSeconds([&] { ini.SetText(oneSection); });
  EXPECT_EQ(ini.ReadSection("s0").size(), 40000u);
  // The lookup matches "S0" and "KEY39999" without regard to case, reaching the last key of the
  // big section.
  EXPECT_EQ(ini.ReadString("S0", "KEY39999", "?"), "value 39999");
  EXPECT_LT(single / peer, 5.0) << "one section: " << single << " s, sections of 100: " << peer << " s";
}
