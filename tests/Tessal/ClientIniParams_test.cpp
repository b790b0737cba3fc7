// The merged settings list over real settings files.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "ClientIniParams.h"
#include "GrowthRatio.h"
#include "TempDir.h"
#include "Utils.h"

namespace {

// Each test starts and ends with the cached settings list dropped, so every test reads its own
// file; TearDown also puts IniFileName back to the plain "kelda2clnt.ini" for whatever runs next.
class ClientIniFixture : public ::testing::Test {
protected:
  void SetUp() override { ResetClientIniParams(); }
  void TearDown() override {
    ResetClientIniParams();
    IniFileName = "kelda2clnt.ini";
  }
  // Writes the text into the temporary folder and points IniFileName at it, but leaves the cache
  // alone: a second call in the same test is only seen after ResetClientIniParams, as
  // ReadOncePerProcess shows.
  void UseFile(const std::string& content, const std::string& name = "kelda2clnt.ini") {
    IniFileName = dir.WriteFile(name, content).string();
  }
  kstest::TempDir dir;
};

// One settings file with the lookups expected from it; name becomes the test's suffix through the
// naming lambda below.
struct MergeCase {
  const char* name;
  const char* ini;
  std::vector<std::pair<const char*, const char*>> expected;  // key, value
};

class SettingsMerge : public ClientIniFixture, public ::testing::WithParamInterface<MergeCase> {};

// Every expected key is looked up in the merged list; a key the file lacks must read as an empty
// string rather than fail.
TEST_P(SettingsMerge, Lookup) {
  UseFile(GetParam().ini);
  for (const auto& [key, value] : GetParam().expected) EXPECT_EQ(GetClientIniParam(key), value) << key;
}

// A [CORBA] section with no ServerMode, or an empty one, yields CORBA, and its Server is read
// while the HTTP URL is not. A lower-case "http" mode takes the [http] section's url and ignores
// [CORBA]'s Server. With neither a mode nor a [CORBA] section, the HTTP section is skipped but
// [SERVER] keys count. Keys before any section are read too, values stay raw, and a line starting
// with ';' is not a key.
INSTANTIATE_TEST_SUITE_P(
    Files, SettingsMerge,
    ::testing::Values(
        MergeCase{"CorbaSectionWithoutMode",
                  "[SERVER]\r\nInteractive=FALSE\r\n[CORBA]\r\nServer=hostA:2001;hostB:2002\r\n"
                  "[HTTP]\r\nURL=http://x/\r\n",
                  {{"ServerMode", "CORBA"}, {"Server", "hostA:2001;hostB:2002"}, {"URL", ""},
                   {"Interactive", "FALSE"}}},
        MergeCase{"EmptyModeWithCorbaSection",
                  "[SERVER]\nServerMode=\n[CORBA]\nUseSSL=TRUE\n",
                  {{"ServerMode", "CORBA"}, {"UseSSL", "TRUE"}}},
        MergeCase{"LowerCaseMode",
                  "[common]\nLibPath=/opt/a;/opt/b\n[Server]\nServerMode=http\n[http]\n"
                  "url=http://127.0.0.1:8080/kelda\n[CORBA]\nServer=h:1\n",
                  {{"ServerMode", "http"}, {"URL", "http://127.0.0.1:8080/kelda"},
                   {"LibPath", "/opt/a;/opt/b"}, {"Server", ""}}},
        MergeCase{"NoSections", "URL=x\nProxyPort=3128\n", {{"URL", "x"}, {"ProxyPort", "3128"}}},
        MergeCase{"AbsentKey", "[SERVER]\nServerMode=HTTP\n[HTTP]\nURL=u\n",
                  {{"ProxyServer", ""}, {"Missing", ""}}},
        // Several sections define a key: the entry that sorts first wins.
        MergeCase{"SortedFirstWins",
                  "[COMMON]\nURL=http://b/\nUpdaterDisable=TRUE\n[SERVER]\nServerMode=HTTP\n"
                  "[HTTP]\nURL=http://a/\nUpdaterDisable=FALSE\n",
                  {{"URL", "http://a/"}, {"UpdaterDisable", "FALSE"}}},
        MergeCase{"NoModeNoCorba", "[SERVER]\nClientCompression=false\n[HTTP]\nURL=u\n",
                  {{"ServerMode", ""}, {"URL", ""}, {"ClientCompression", "false"}}},
        MergeCase{"RawValues",
                  "; comment line\n[SERVER]\nServerMode=HTTP\n[HTTP]\nProxyPassword=p;a,s=s\n",
                  {{"ProxyPassword", "p;a,s=s"}, {"; comment line", ""}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The first lookup on an absent file throws EFOpenError; the second returns empty, so the failed
// attempt still counts as the process's one read.
TEST_F(ClientIniFixture, MissingFileFailsOnceThenReadsEmpty) {
  IniFileName = (dir.Path() / "absent.ini").string();
  EXPECT_THROW(GetClientIniParam("URL"), EFOpenError);
  EXPECT_EQ(GetClientIniParam("URL"), "");
}

// An empty IniFileName yields empty settings without throwing.
TEST_F(ClientIniFixture, NoFileNameMeansNoSettings) {
  IniFileName.clear();
  EXPECT_EQ(GetClientIniParam("ServerMode"), "");
}

TEST_F(ClientIniFixture, FileNameMatchesWithoutRegardToCase) {
  // The file is written with mixed case and then named in lower case; the lookup still finds it.
  UseFile("[SERVER]\nServerMode=HTTP\n[HTTP]\nURL=found\n", "Kelda2Clnt.ini");
  IniFileName = (dir.Path() / "kelda2clnt.ini").string();
  EXPECT_EQ(GetClientIniParam("URL"), "found");
}

TEST_F(ClientIniFixture, ReadOncePerProcess) {
  UseFile("URL=first\n");
  EXPECT_EQ(GetClientIniParam("URL"), "first");
  // Rewriting the file changes nothing until ResetClientIniParams drops the cached list.
  UseFile("URL=second\n");
  EXPECT_EQ(GetClientIniParam("URL"), "first");
  ResetClientIniParams();
  EXPECT_EQ(GetClientIniParam("URL"), "second");
}

// A settings file of many keys: the merged list used to be built by one sorted
// insertion per key.
TEST_F(ClientIniFixture, ReadingGrowsLinearlyWithTheNumberOfKeys) {
  // Builds a file of count keys after an HTTP header, forces a fresh read, and looks up the last
  // key as "key…" in lower case, which also checks that keys match regardless of case.
  auto readFileOf = [&](int count) {
    std::string text = "[SERVER]\r\nServerMode=HTTP\r\n[HTTP]\r\n";
    for (int i = 0; i < count; ++i) text += "Key" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
    UseFile(text);
    ResetClientIniParams();
    EXPECT_EQ(GetClientIniParam("key" + std::to_string(count - 1)), std::to_string(count - 1));
  };
  // Sizes large enough that a scheduling hiccup on a busy machine is small beside them.
  const double ratio = kstest::GrowthRatio(readFileOf, 20000);
  // After the timed reads, the last file read still gives the ServerMode from its header.
  EXPECT_EQ(GetClientIniParam("ServerMode"), "HTTP");
  // Linear reading gives about 10 (caches make it more), the square about 100.
  EXPECT_LT(ratio, 50.0) << "ten times the keys took " << ratio << " times as long";
}

TEST_F(ClientIniFixture, AUtf16FileWithByteOrderMarkIsRead) {
  // "[SERVER]\r\nServerMode=HTTP\r\n[HTTP]\r\nURL=x\r\n" in UTF-16, little endian.
  std::string bytes = "\xFF\xFE";
  // Following each ASCII character with a zero byte gives its UTF-16 little-endian form after the
  // two-byte mark.
  for (char c : std::string("[SERVER]\r\nServerMode=HTTP\r\n[HTTP]\r\nURL=x\r\n")) bytes += std::string{c, '\0'};
  UseFile(bytes);
  EXPECT_EQ(GetClientIniParam("ServerMode"), "HTTP");
  EXPECT_EQ(GetClientIniParam("URL"), "x");
}

}  // namespace
