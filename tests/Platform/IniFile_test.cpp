#include <gtest/gtest.h>

#include "IniFile.h"
#include "KsTextFile.h"
#include "TempDir.h"

namespace {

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
  EXPECT_EQ(ini.ReadString("CORBA", "SERVER", "?"), "hostA:2001;hostB:2002");
  EXPECT_EQ(ini.ReadString("corba", "SessionProvider", "?"), "\"corbaloc:iiop:1.2@h:1/SP\", second");
  EXPECT_EQ(ini.ReadString("SERVER", "servermode", "?"), "corba");
  EXPECT_EQ(ini.ReadString("HTTP", "url", "?"), "http://127.0.0.1:8080/kelda;x=1");
  EXPECT_EQ(ini.ReadString("HTTP", "Empty", "?"), "");
  EXPECT_EQ(ini.ReadString("HTTP", "Missing", "dflt"), "dflt");
  EXPECT_EQ(ini.ReadString("Nowhere", "URL", "dflt"), "dflt");
  EXPECT_TRUE(ini.ReadBool("CORBA", "UseSSL", false));  // a repeated section continues the first
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Server", "CORBA", "http"}));
  EXPECT_EQ(ini.ReadSection("corba"), (std::vector<std::string>{"Server", "SessionProvider", "UseSSL"}));
  EXPECT_EQ(ini.ReadSectionValues("Server"), std::vector<std::string>{"ServerMode=corba"});
  EXPECT_TRUE(ini.SectionExists("HTTP"));
  EXPECT_FALSE(ini.SectionExists("COMMON"));
}

TEST(IniFile, FileWithoutSectionsReadsAsKeyValueLines) {
  kstest::TempDir dir;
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
  ini.WriteString("server", "SERVERMODE", "CORBA");
  ini.WriteString("CORBA", "Server", "hostA:2001;hostB:2002");
  ini.WriteInteger("CORBA", "Retries", 3);
  ini.UpdateFile();
  EXPECT_EQ(kstest::ReadFile(path), "[Server]\r\nServerMode=CORBA\r\n\r\n[CORBA]\r\nServer=hostA:2001;hostB:2002\r\nRetries=3\r\n");
  TMemIniFile again(path);
  EXPECT_EQ(again.ReadInteger("corba", "retries", 0), 3);
  again.DeleteKey("CORBA", "Retries");
  again.EraseSection("server");
  EXPECT_FALSE(again.SectionExists("Server"));
  EXPECT_EQ(again.ReadSection("CORBA"), std::vector<std::string>{"Server"});
}

TEST(IniFile, UpdateFileIntoMissingFolderRaises) {
  kstest::TempDir dir;
  TMemIniFile ini((dir.Path() / "no" / "such" / "x.ini").string());
  ini.WriteString("A", "b", "c");
  EXPECT_THROW(ini.UpdateFile(), EFCreateError);
}

TEST(TextFile, LineEndsAndBom) {
  EXPECT_EQ(SplitTextLines("a\r\nb\nc\rd"), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(SplitTextLines("a\n\nb\r\n"), (std::vector<std::string>{"a", "", "b"}));
  kstest::TempDir dir;
  auto path = dir.WriteFile("bom.txt", "\xEF\xBB\xBFПервая\r\nвторая");
  EXPECT_EQ(ReadTextFileLines(path.string()), (std::vector<std::string>{"Первая", "вторая"}));
}
