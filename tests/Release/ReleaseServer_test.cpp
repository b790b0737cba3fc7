// The reference server's client release against the real server over HTTP,
// with the requests written exactly as the update engine writes them: the
// published settings and resource description, the comparison of a client's
// files with the release, files fetched part by part, names that try to leave
// the release folder, the version check, and a large file served with flat memory.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <random>
#include <regex>

#include <zlib.h>

#include "KsBase64.h"
#include "KsFileOps.h"
#include "KsFileUtils.h"
#include "NDateText.h"
#include "NError.h"
#include "NServer.h"
#include "ProgramRunner.h"
#include "SessionFixture.h"
#include "XMLUtils.h"

namespace releasetest {
namespace {

namespace fs = std::filesystem;

// The largest part a get_file answer carries. A larger max_size is capped to this value, as the
// test of asked sizes shows.
constexpr size_t PART = 100000;

// One entry of the client's local file list in a compare_files request. Crc is the CRC-32 the
// client reports, which the server compares with its own.
struct TClientFile {
  std::string Name;
  uint64_t Size;
  uint32_t Crc;
};

// One FILE element of a compare answer. Action is copy or delete, and Crc is empty for a delete.
// The defaulted == lets whole answers be checked with EXPECT_EQ.
struct TInstruction {
  std::string Action;
  std::string Name;
  std::string Crc;
  bool operator==(const TInstruction&) const = default;
};

// Lets gtest print instructions readably when two vectors differ.
std::ostream& operator<<(std::ostream& AOut, const TInstruction& AValue) {
  return AOut << AValue.Action << " " << AValue.Name << " crc=" << AValue.Crc;
}

// The same seed always gives the same bytes, so tests can rebuild content. Random bytes barely
// compress, which the compression test relies on.
std::string RandomBytes(size_t ASize, unsigned ASeed) {
  std::mt19937 random(ASeed);
  std::string bytes(ASize, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

// The CRC as the decimal text the server writes into CRC attributes.
std::string Crc(const fs::path& AFile) { return std::to_string(CRC32_File(AFile.string())); }

class ReleaseServerTest : public sessiontest::KernelTest {
protected:
  // The destructor body runs before the members are destroyed, so NServer is shut down while the
  // reference server still runs.
  ~ReleaseServerTest() override { NServer->Done(); }

  // The release folder always comes first, followed by any extra arguments such as
  // --update-settings. NServer is initialised with the URL of the server that has just started, so
  // StartServer must run before any Ask.
  void StartServer(std::vector<std::string> AExtraArgs = {}) {
    AExtraArgs.insert(AExtraArgs.begin(), {"--release", release.Str()});
    server.emplace(AExtraArgs);
    TMemIniFile settings = sessiontest::HttpSettings(server->URL());
    NServer->Init(&settings);
    NServer->OpenNoBody();
  }

  fs::path Publish(const std::string& ARelative, const std::string& AContent) {
    return release.WriteFile(ARelative, AContent);
  }

  // ExecXML errors are not caught here; they propagate as ENError, which ErrorCodeOf turns into a
  // code.
  static TXmlNode Ask(const std::string& ATask) { return LoadFromXML(ExecXML(ATask), true); }

  // The request as the engine builds it: the local files, then the resource names.
  static std::vector<TInstruction> Compare(const std::vector<TClientFile>& AFiles,
                                           const std::vector<std::string>& AResources) {
    // An outer FILE element wraps one FILE per client file, and an outer RESOURCE wraps one
    // RESOURCE per resource name. TIME is the same for every file and no test varies it.
    TXmlNode task = NewXmlDocumentWithRoot("CLIENTUPDATE");
    task.SetAttribute("action", "compare_files");
    TXmlNode files = task.AppendElement("FILE");
    for (const TClientFile& file : AFiles) {
      TXmlNode item = files.AppendElement("FILE");
      item.SetAttribute("NAME", file.Name);
      item.SetAttribute("SIZE", std::to_string(file.Size));
      item.SetAttribute("TIME", "2024-01-02T03:04:05.000");
      item.SetAttribute("CRC", std::to_string(file.Crc));
    }
    TXmlNode resources = task.AppendElement("RESOURCE");
    for (const std::string& name : AResources) resources.AppendElement("RESOURCE").SetAttribute("NAME", name);
    return Instructions(Ask(task.Xml()));
  }

  static std::vector<TInstruction> Instructions(const TXmlNode& AAnswer) {
    std::vector<TInstruction> found;
    // Collects every FILE element at any depth in answer order, which the tests compare exactly.
    for (const pugi::xpath_node& node : AAnswer.Raw().select_nodes(".//FILE")) {
      pugi::xml_node file = node.node();
      found.push_back({file.attribute("action").value(), file.attribute("NAME").value(), file.attribute("CRC").value()});
    }
    return found;
  }

  static std::string GetFileTask(const std::string& AName, const std::string& AOffset,
                                 const std::string& AMaxSize = "100000") {
    // The request is pasted together by hand, with spaces around the '=' of offset. AName goes in
    // unescaped, so names holding '&', a quote or '<' cannot be asked for.
    return "<CLIENTUPDATE action=\"get_file\" file_name=\"" + AName + "\" max_size=\"" + AMaxSize +
           "\" offset = \"" + AOffset + "\"/>";
  }

  // What Fetch returns: the joined bytes, the size of each part in order, and the time attribute
  // of the last answer.
  struct TFetched {
    std::string Bytes;
    std::vector<size_t> Parts;
    std::string Time;
  };

  // The engine's download loop: parts until the server says the file is finished.
  static TFetched Fetch(const std::string& AName) {
    TFetched fetched;
    for (bool finished = false; !finished;) {
      // Each request's offset is the count of bytes received so far, so a short part just moves
      // the next offset by its own length.
      TXmlNode answer = Ask(GetFileTask(AName, std::to_string(fetched.Bytes.size())));
      std::string part = Base64Decode(FindChildElement(answer, "FILE").InnerText());
      // The announced part_size must equal the decoded length.
      EXPECT_EQ(answer.GetAttribute("part_size"), std::to_string(part.size()));
      fetched.Parts.push_back(part.size());
      fetched.Bytes += part;
      fetched.Time = answer.GetAttribute("time");
      finished = answer.GetAttribute("finished") == "1";
      // After 101 parts the loop stops, so a server that never sends finished=1 fails the test
      // rather than looping forever.
      if (fetched.Parts.size() > 100) break;
    }
    return fetched;
  }

  // Returns 0 when the task succeeds, so a test that expects an error code sees 0 if none is
  // raised.
  static int32_t ErrorCodeOf(const std::string& ATask) {
    try {
      ExecXML(ATask);
    } catch (const ENError& E) {
      return E.Code();
    }
    return 0;
  }

  // The server is optional so that it starts only in StartServer, after the test has published its
  // files and chosen its arguments.
  kstest::TempDir release;
  std::optional<kstest::RefServer> server;
};

// With no settings file, the update type is 2 and the share folder, paths list and update server
// ini are present but empty. The built-in description lists INI, UPDATER and CLIENT, with only INI
// optional.
TEST_F(ReleaseServerTest, PublishesTheUpdateSettingsWithTheReferenceDescription) {
  StartServer();
  TXmlNode answer = Ask("<CLIENTUPDATE action='get_resource_description' />");
  EXPECT_EQ(answer.GetAttribute("client_update_type_default"), "2");
  for (const char* empty : {"client_share_folder", "client_pathes_list", "update_server_ini"}) {
    EXPECT_TRUE(answer.HasAttribute(empty)) << empty;
    EXPECT_EQ(answer.GetAttribute(empty), "") << empty;
  }
  // Line breaks travel as the text of character references, which the client decodes.
  const std::string wire = answer.GetAttribute("client_resource_description");
  EXPECT_NE(wire.find("&#13;&#10;"), std::string::npos);
  EXPECT_EQ(wire.find('\n'), std::string::npos);
  // Undoing the character references gives XML text, which is parsed as a document of its own.
  TXmlNode description = LoadFromXML(XMLStrToStr(wire, true), true);
  ASSERT_TRUE(description);
  EXPECT_EQ(description.Name(), "RESOURCELIST");
  std::vector<std::string> resources;
  // Resources are the RESOURCE children of the top-level RESOURCE element, each rendered as
  // NAME=REQUIRED.
  for (pugi::xml_node resource : description.Raw().child("RESOURCE").children("RESOURCE"))
    resources.push_back(std::string(resource.attribute("NAME").value()) + "=" + resource.attribute("REQUIRED").value());
  EXPECT_EQ(resources, (std::vector<std::string>{"INI=0", "UPDATER=1", "CLIENT=1"}));
}

TEST_F(ReleaseServerTest, PublishesTheSettingsOfItsSettingsFile) {
  kstest::TempDir config;
  const std::string description =
      "<RESOURCELIST CAPTION=\"Свой список\">\n  <RESOURCE>\n    <RESOURCE NAME=\"ALL\" REQUIRED=\"1\">"
      "<ITEM><ITEM PATH=\"*.*\"/></ITEM></RESOURCE>\n  </RESOURCE>\n</RESOURCELIST>";
  // The CR LF line ends must reach the client unchanged, because update_server_ini is compared
  // byte for byte.
  const std::string updateServerIni = "[SERVER]\r\nServerMode=HTTP\r\n[HTTP]\r\nURL=http://update.example:8080/kelda\r\n";
  config.WriteFile("resources.xml", description);
  config.WriteFile("update-server.ini", updateServerIni);
  // ShareFolder holds backslashes, a space and '&' to show that the value is passed through
  // verbatim. The two file settings name files written beside the settings file.
  const fs::path settings = config.WriteFile(
      "update-settings.ini",
      "[UPDATE]\nUpdateKind=4\nShareFolder=\\\\host\\client & co\nPathesList=/mnt/a;/mnt/b\n"
      "UpdateServerIni=update-server.ini\nResourceDescription=resources.xml\n");
  StartServer({"--update-settings", settings.string()});
  TXmlNode answer = Ask("<CLIENTUPDATE action='get_resource_description' />");
  EXPECT_EQ(answer.GetAttribute("client_update_type_default"), "4");
  EXPECT_EQ(answer.GetAttribute("client_share_folder"), "\\\\host\\client & co");
  EXPECT_EQ(answer.GetAttribute("client_pathes_list"), "/mnt/a;/mnt/b");
  // The file's contents are published, not its name.
  EXPECT_EQ(answer.GetAttribute("update_server_ini"), updateServerIni);
  std::string expected = description;
  // Each LF becomes CR LF, because the server publishes the description with CR LF line ends. The
  // index skips 2 past the insert so the same LF is not found again; for example, "a\nb" finds LF
  // at 1, inserts CR there, and resumes the search at 3.
  for (size_t at = 0; (at = expected.find('\n', at)) != std::string::npos; at += 2) expected.insert(at, "\r");
  EXPECT_EQ(XMLStrToStr(answer.GetAttribute("client_resource_description"), true), expected);
}

TEST_F(ReleaseServerTest, AServerWithABrokenDescriptionDoesNotStart) {
  kstest::TempDir config;
  config.WriteFile("resources.xml", "<RESOURCELIST><RESOURCE>");
  const fs::path settings = config.WriteFile("update-settings.ini", "[UPDATE]\nResourceDescription=resources.xml\n");
  // A truncated description, or a missing release folder, stops the server from starting, which
  // RefServer reports as std::runtime_error.
  EXPECT_THROW(kstest::RefServer({"--release", release.Str(), "--update-settings", settings.string()}),
               std::runtime_error);
  EXPECT_THROW(kstest::RefServer({"--release", (release.Path() / "missing").string()}), std::runtime_error);
}

// The reference description catches the files of a build in the right resources.
TEST_F(ReleaseServerTest, TheReferenceDescriptionCatchesTheFilesOfABuild) {
  // The build's file names in several kinds, plus readme.txt and a nested library; the
  // expectations below show that the last two fall into no resource.
  for (const char* name : {"updater.exe", "libTessal.so", "libks_platform.so.1", "Torvane.exe", "durnex.dll",
                           "Welvorn.bpl", "grid.ocx", "KillCache.bat", "readme.txt", "lib\\libnested.so"})
    Publish(NormalizeFileName(name), name);
  StartServer();
  auto names = [](const std::vector<TInstruction>& AInstructions) {
    std::vector<std::string> result;
    for (const TInstruction& i : AInstructions) result.push_back(i.Action + " " + i.Name);
    return result;
  };
  // With no client files, everything in a resource is a copy. Resource names match in any case,
  // and names come sorted without regard to case, so libks_platform comes before libTessal.
  EXPECT_EQ(names(Compare({}, {"UPDATER"})),
            (std::vector<std::string>{"copy libks_platform.so.1", "copy libTessal.so", "copy updater.exe"}));
  EXPECT_EQ(names(Compare({}, {"client"})), (std::vector<std::string>{"copy durnex.dll", "copy grid.ocx",
                                                                      "copy KillCache.bat", "copy Torvane.exe",
                                                                      "copy Welvorn.bpl"}));
  // INI publishes nothing from the release, and an unknown resource name is ignored rather than
  // raising an error.
  EXPECT_TRUE(Compare({}, {"INI", "NO_SUCH_RESOURCE"}).empty());
}

// The release made from this build: the real updater and the libraries it
// loads are published in UPDATER, come back byte for byte, and a client folder
// holding the same files needs nothing.
TEST_F(ReleaseServerTest, AReleaseMadeFromTheBuildIsPublished) {
  // The release script runs on the build's parent folder and writes into the test's release
  // folder. bin holds the built files the release must match.
  const fs::path bin = KS_BIN_DIR;
  const kstest::TRunResult made = kstest::RunProgram(
      "/bin/bash", {std::string(KS_SOURCE_DIR) + "/scripts/make-release.sh", bin.parent_path().string(), release.Str()});
  ASSERT_EQ(made.ExitCode, 0) << made.Err;
  StartServer();
  std::vector<std::string> copied;
  std::vector<TClientFile> client;
  // An empty client gets only copies. Each CRC the server announces must equal the built file's
  // CRC, and the list is reused below as the client's own files.
  for (const TInstruction& i : Compare({}, {"UPDATER", "CLIENT"})) {
    ASSERT_EQ(i.Action, "copy");
    copied.push_back(i.Name);
    client.push_back({i.Name, fs::file_size(bin / i.Name), CRC32_File((bin / i.Name).string())});
    EXPECT_EQ(i.Crc, Crc(bin / i.Name)) << i.Name;
  }
  for (const char* expected : {"updater.exe", "libkelda_lib_rt.so", "libks_platform.so", "libTessal.so"})
    EXPECT_NE(std::find(copied.begin(), copied.end(), expected), copied.end()) << expected;
  // Fetched part by part, the updater comes back byte for byte.
  EXPECT_EQ(Fetch("updater.exe").Bytes, kstest::ReadFile(bin / "updater.exe"));
  // A client already holding every published file, at the same size and CRC, gets no instruction.
  EXPECT_TRUE(Compare(client, {"UPDATER", "CLIENT"}).empty());
  // A second run does not overwrite a folder that already holds files.
  EXPECT_NE(kstest::RunProgram("/bin/bash", {std::string(KS_SOURCE_DIR) + "/scripts/make-release.sh",
                                             bin.parent_path().string(), release.Str()})
                .ExitCode,
            0);
}

TEST_F(ReleaseServerTest, ComparesTheClientFilesWithTheRelease) {
  Publish("updater.exe", "updater v2");
  const fs::path tessal = Publish("libTessal.so", "tessal v2");
  const fs::path platform = Publish("libks_platform.so", "platform");
  const fs::path shell = Publish("Torvane.exe", "shell v2");
  const fs::path plugin = Publish("Welvorn.bpl", RandomBytes(1000, 1));
  StartServer();
  const std::string oldTessal = "tessal v1";
  const std::vector<TInstruction> answer = Compare(
      {
          {"KillCache.bat", 3, 7},                      // of CLIENT, no longer published
          {"Kelda2Clnt.ini", 10, 11},                   // INI publishes nothing: the client's own stays
          {"libGone.so", 4, 5},                         // of UPDATER, no longer published
          {"libTessal.so", oldTessal.size(), CRC32_File(tessal.string()) ^ 1},  // same size, other content
          {"libTessal.so", oldTessal.size(), CRC32_File(tessal.string()) ^ 1},  // listed twice by two masks
          {"libTessal.so.~new", 9, 1},                  // staged by an update: the engine's own
          {"notes.txt", 1, 2},                          // of no resource
          {"TORVANE.EXE", 8, CRC32_File(shell.string())},  // the same file in another letter case
          {"updater.exe", 11, static_cast<uint32_t>(std::stoul(Crc(release.Path() / "updater.exe")))},
      },
      {"UPDATER", "CLIENT", "INI"});
  // The client's own entries come first, in the order sent and once each despite the duplicate.
  // Copies of files the client lacks follow, in case-insensitive name order. updater.exe is copied
  // although its CRC matches, because the client's size of 11 differs from the release's 10.
  EXPECT_EQ(answer, (std::vector<TInstruction>{
                        {"delete", "KillCache.bat", ""},
                        {"delete", "libGone.so", ""},
                        {"copy", "libTessal.so", Crc(tessal)},
                        {"copy", "updater.exe", Crc(release.Path() / "updater.exe")},
                        {"copy", "libks_platform.so", Crc(platform)},
                        {"copy", "Welvorn.bpl", Crc(plugin)},
                    }));
  // Files of resources not asked for are not looked at.
  EXPECT_EQ(Compare({{"KillCache.bat", 3, 7}, {"Torvane.exe", 1, 1}}, {"UPDATER"}),
            (std::vector<TInstruction>{{"copy", "libks_platform.so", Crc(platform)},
                                       {"copy", "libTessal.so", Crc(tessal)},
                                       {"copy", "updater.exe", Crc(release.Path() / "updater.exe")}}));
}

TEST_F(ReleaseServerTest, AClientInLineWithTheReleaseGetsNoInstruction) {
  const fs::path updater = Publish("updater.exe", RandomBytes(5000, 2));
  const fs::path library = Publish("libkelda_lib_rt.so", RandomBytes(7000, 3));
  StartServer();
  const std::vector<TClientFile> client = {{"libkelda_lib_rt.so", 7000, CRC32_File(library.string())},
                                           {"updater.exe", 5000, CRC32_File(updater.string())}};
  // Empty lists on both sides give an empty answer rather than an error.
  EXPECT_TRUE(Compare(client, {"UPDATER"}).empty());
  EXPECT_TRUE(Compare({}, {}).empty());
}

TEST_F(ReleaseServerTest, MasksWithFoldersMatchLevelByLevel) {
  kstest::TempDir config;
  config.WriteFile("resources.xml",
                   "<RESOURCELIST><RESOURCE><RESOURCE NAME=\"CLIENT\" REQUIRED=\"1\"><ITEM>"
                   "<ITEM PATH=\"plugins\\*.bpl\"/></ITEM></RESOURCE></RESOURCE></RESOURCELIST>");
  const fs::path settings = config.WriteFile("update-settings.ini", "[UPDATE]\nResourceDescription=resources.xml\n");
  const fs::path plugin = Publish("plugins/a.bpl", "module a");
  Publish("plugins/deep/x.bpl", "too deep for a mask of two parts");
  const fs::path added = Publish("plugins/b.bpl", "module b");
  StartServer({"--update-settings", settings.string()});
  // The mask plugins\*.bpl covers only files directly in plugins, so deep\x.bpl on the server and
  // deep\y.bpl on the client are both ignored. A.BPL still matches a.bpl despite its case.
  EXPECT_EQ(Compare({{"plugins\\A.BPL", 8, CRC32_File(plugin.string())},
                     {"plugins\\old.bpl", 3, 3},
                     {"plugins\\deep\\y.bpl", 3, 3}},
                    {"CLIENT"}),
            (std::vector<TInstruction>{{"delete", "plugins\\old.bpl", ""}, {"copy", "plugins\\b.bpl", Crc(added)}}));
  // Fetch takes the backslash spelling that the compare answer used.
  EXPECT_EQ(Fetch("plugins\\b.bpl").Bytes, "module b");
}

TEST_F(ReleaseServerTest, CrcsAreKeptWhileSizeAndTimeStay) {
  const fs::path library = Publish("libcache.so", "AAAA");
  StartServer();
  const uint32_t first = CRC32_File(library.string());
  ASSERT_TRUE(Compare({{"libcache.so", 4, first}}, {"UPDATER"}).empty());
  struct stat before {};
  ASSERT_EQ(stat(library.c_str(), &before), 0);
  Publish("libcache.so", "BBBB");
  // The old times are put back after the content changed, so the file's size and modification time
  // look unchanged to the server.
  const timespec same[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, library.c_str(), same, 0), 0);
  // Same size and time: the kept CRC answers, the file is not read again.
  EXPECT_TRUE(Compare({{"libcache.so", 4, first}}, {"UPDATER"}).empty());
  timespec later[2] = {before.st_atim, before.st_mtim};
  // Moving the modification time on by 2 s makes the server read the file again and find the CRC
  // of BBBB, which differs from the client's.
  later[1].tv_sec += 2;
  ASSERT_EQ(utimensat(AT_FDCWD, library.c_str(), later, 0), 0);
  EXPECT_EQ(Compare({{"libcache.so", 4, first}}, {"UPDATER"}),
            (std::vector<TInstruction>{{"copy", "libcache.so", Crc(library)}}));
}

TEST_F(ReleaseServerTest, FilesComeInPartsOfAtMostOneHundredThousandBytes) {
  struct TCase {
    std::string Name;
    size_t Size;
    std::vector<size_t> Parts;
  };
  // Parts are cut at PART bytes, so 200001 bytes give 100000, 100000 and 1. An exact multiple ends
  // without an empty extra part, and an empty file still takes one zero-length answer.
  const std::vector<TCase> cases = {
      {"several.bin", 2 * PART + 1, {PART, PART, 1}},
      {"exact.bin", 2 * PART, {PART, PART}},
      {"small.bin", 10, {10}},
      {"empty.bin", 0, {0}},
  };
  // Seeding with the size gives each file different bytes.
  for (const TCase& c : cases) Publish(c.Name, RandomBytes(c.Size, static_cast<unsigned>(c.Size)));
  StartServer();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TFetched fetched = Fetch(c.Name);
    EXPECT_EQ(fetched.Parts, c.Parts);
    EXPECT_EQ(fetched.Bytes, kstest::ReadFile(release.Path() / c.Name));
    // The time attribute is the file's last write time, in the date text the server uses.
    EXPECT_EQ(fetched.Time, DateTimeToNString(GetFileLastWriteTime((release.Path() / c.Name).string())));
    // The text keeps milliseconds; days as a double are compared to within half of one.
    EXPECT_NEAR(NStringToDateTime(fetched.Time), GetFileLastWriteTime((release.Path() / c.Name).string()),
                0.5 / 86400000.0);
  }
}

// Asked for compressed answers (the client's default), the server compresses
// the parts of files that shrink and sends those of packed files as they are:
// gzip would win only the Base64 coding's quarter back, at more cost than gain.
// The client reads both forms alike.
TEST_F(ReleaseServerTest, PartsOfPackedFilesComeUncompressedAndTheOthersCompressed) {
  // The counted line repeats until the text reaches at least 300000 bytes. The text is then cut to
  // 299999 bytes, which split into parts of 100000, 100000 and 99999.
  std::string text;
  while (text.size() < 3 * PART) text += "Строка текста номер " + std::to_string(text.size()) + ";\r\n";
  text.resize(3 * PART - 1);  // three parts, each large enough to be compressed
  struct TCase {
    std::string Name, Content;
    bool Compressed;
  };
  const std::vector<TCase> cases = {
      {"packed.bin", RandomBytes(3 * PART - 1, 11), false},
      {"text.txt", text, true},
  };
  for (const TCase& c : cases) Publish(c.Name, c.Content);
  StartServer();
  // Confirms that compressed answers are in use before counting which parts were compressed.
  ASSERT_TRUE(NServer->ServerCompression());
  // Matches one log line per get_file answer. The optional " gz" group marks a compressed body, so
  // each match of that group counts one compressed part.
  const std::regex partLine(" in=\\d+ out=\\d+( gz)? status=200 CLIENTUPDATE/get_file ");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Cutting off the log text seen before the fetch leaves only the lines this fetch wrote.
    const std::string before = server->LogText();
    EXPECT_EQ(Fetch(c.Name).Bytes, c.Content);
    const std::string log = server->LogText().substr(before.size());
    int parts = 0, compressed = 0;
    for (std::sregex_iterator it(log.begin(), log.end(), partLine), end; it != end; ++it, ++parts)
      compressed += (*it)[1].matched ? 1 : 0;
    EXPECT_EQ(parts, 3) << log;
    EXPECT_EQ(compressed, c.Compressed ? 3 : 0) << log;
  }
}

TEST_F(ReleaseServerTest, PartsFollowTheAskedSizeAndOffset) {
  const std::string content = RandomBytes(150000, 4);
  Publish("sub/file.bin", content);
  StartServer();
  // Offset 149000 with max_size 1000 takes the last 1000 of the 150000 bytes, so this part ends
  // the file.
  TXmlNode small = Ask(GetFileTask("sub\\file.bin", "149000", "1000"));
  EXPECT_EQ(small.GetAttribute("part_size"), "1000");
  EXPECT_EQ(small.GetAttribute("finished"), "1");
  EXPECT_EQ(Base64Decode(FindChildElement(small, "FILE").InnerText()), content.substr(149000));
  // More than a part asked: a part is sent. A leading "\" and another letter case find the same file.
  TXmlNode capped = Ask(GetFileTask("\\SUB\\File.bin", "0", "1000000"));
  EXPECT_EQ(capped.GetAttribute("part_size"), "100000");
  EXPECT_EQ(capped.GetAttribute("finished"), "0");
  // An offset equal to the size is allowed and gives an empty, finished part.
  TXmlNode end = Ask(GetFileTask("sub\\file.bin", "150000"));
  EXPECT_EQ(end.GetAttribute("part_size"), "0");
  EXPECT_EQ(end.GetAttribute("finished"), "1");
  // An offset past the end gives 1022. A negative or non-numeric offset, or a zero max_size, gives
  // 1001.
  for (const auto& [offset, maxSize, code] : std::vector<std::tuple<std::string, std::string, int32_t>>{
           {"150001", "100000", 1022}, {"-1", "100000", 1001}, {"abc", "100000", 1001}, {"0", "0", 1001}}) {
    EXPECT_EQ(ErrorCodeOf(GetFileTask("sub\\file.bin", offset, maxSize)), code) << offset << " " << maxSize;
  }
}

TEST_F(ReleaseServerTest, TheExactSpellingIsServedFirstAndStagedCopiesNever) {
  Publish("Case.bin", "upper");
  Publish("case.bin", "lower");
  Publish("sub/Deep.bin", "deep");
  Publish("sub/deep.bin.~new", "staged");
  StartServer();
  // With two files differing only in case, each exact spelling is served its own file. A spelling
  // that matches nothing exactly falls back to a case-insensitive match, and '/' works like '\'.
  for (const auto& [name, bytes] : std::vector<std::pair<std::string, std::string>>{
           {"Case.bin", "upper"}, {"case.bin", "lower"}, {"sub\\Deep.bin", "deep"},
           {"SUB\\DEEP.BIN", "deep"}, {"sub/Deep.bin", "deep"}}) {
    EXPECT_EQ(Fetch(name).Bytes, bytes) << name;
  }
  // A file ending in .~new is never served, even when asked for by its exact name; it gets 1021,
  // the same code as a missing file.
  EXPECT_EQ(ErrorCodeOf(GetFileTask("sub\\deep.bin.~new", "0")), 1021);
}

TEST_F(ReleaseServerTest, NamesOutsideTheReleaseAreRefused) {
  kstest::TempDir outside;
  const fs::path secret = outside.WriteFile("secret.so", "not for clients");
  outside.WriteFile("dir/inner.so", "not for clients either");
  Publish("inside.so", "published");
  // Names the client writes into its requests unescaped could never be fetched.
  Publish("a&b.so", "unfetchable");
  Publish("q\"x.so", "unfetchable");
  Publish("l<t.so", "unfetchable");
  Publish("latin1-\xE9.so", "not UTF-8");
  // Two links lead out of the release, and one points to a file inside it.
  fs::create_symlink(secret, release.Path() / "escape.so");
  fs::create_symlink(outside.Path() / "dir", release.Path() / "linkdir");
  fs::create_symlink(release.Path() / "inside.so", release.Path() / "alias.so");
  StartServer();
  // A path from the release to the secret file that climbs with "..".
  const std::string up = fs::relative(secret, release.Path()).string();
  // 1020 answers names refused for their form: parent steps, absolute, UNC and drive paths, stream
  // suffixes, character references and the empty name. 1021 answers well-formed names that lead
  // out through a link or to no file, so a link out looks like a missing file.
  const std::vector<std::pair<std::string, int32_t>> cases = {
      {"..\\" + fs::relative(secret, release.Path().parent_path()).string(), 1020},
      {"sub\\..\\..\\secret.so", 1020},
      {up, 1020},
      {secret.string(), 1020},
      {"\\\\host\\share\\secret.so", 1020},
      {"C:\\secret.so", 1020},
      {"inside.so:stream", 1020},
      {"a&#1;b.so", 1020},
      {"", 1020},
      {"escape.so", 1021},
      {"linkdir\\inner.so", 1021},
      {"missing.so", 1021},
  };
  for (const auto& [name, code] : cases) EXPECT_EQ(ErrorCodeOf(GetFileTask(name, "0")), code) << name;
  // A link that stays inside is published; the ones that lead out are not.
  EXPECT_EQ(Fetch("alias.so").Bytes, "published");
  // The compare lists only the file and the link that stay inside. It leaves out both escaping
  // links and every file whose name could not be written into a request.
  std::vector<std::string> listed;
  for (const TInstruction& i : Compare({}, {"UPDATER"})) listed.push_back(i.Name);
  EXPECT_EQ(listed, (std::vector<std::string>{"alias.so", "inside.so"}));
  // A client file name with a parent step in a compare request is refused with 1020 as well.
  EXPECT_EQ(ErrorCodeOf("<CLIENTUPDATE action=\"compare_files\"><FILE><FILE NAME=\"..\\x.so\" SIZE=\"1\" CRC=\"1\"/>"
                        "</FILE><RESOURCE><RESOURCE NAME=\"UPDATER\"/></RESOURCE></CLIENTUPDATE>"),
            1020);
}

TEST_F(ReleaseServerTest, ChecksTheClientVersion) {
  kstest::TempDir config;
  const fs::path settings =
      config.WriteFile("update-settings.ini", "[UPDATE]\nMinClientVersion=2.6.0.0\nIgnoreValidate=1\n");
  StartServer({"--update-settings", settings.string()});
  auto check = [this](const std::string& AVersion) {
    TXmlNode answer = Ask("<CLIENTUPDATE action='check_client_version' client_version='" + AVersion + "' />");
    return answer.GetAttribute("valid_version") + "/" + answer.GetAttribute("ignore_validate");
  };
  EXPECT_EQ(check("2.6.0.0"), "1/");
  EXPECT_EQ(check("2.10.0.0"), "1/");
  EXPECT_EQ(check("2.5.9.9"), "0/1");
  EXPECT_EQ(check("2.6"), "1/");
  EXPECT_EQ(check("two"), "0/1");
  EXPECT_EQ(check(""), "0/1");
}

TEST_F(ReleaseServerTest, EveryVersionIsValidWithoutAMinimum) {
  StartServer();
  TXmlNode answer = Ask("<CLIENTUPDATE action='check_client_version' client_version='0.0.0.1' />");
  EXPECT_EQ(answer.GetAttribute("valid_version"), "1");
  // Without a minimum, the ignore_validate attribute is absent altogether rather than empty.
  EXPECT_FALSE(answer.HasAttribute("ignore_validate"));
}

TEST_F(ReleaseServerTest, UpdateRequestsNeedASession) {
  StartServer();
  // Once the session is closed, an update request fails with code 8.
  NServer->Close(true);
  EXPECT_EQ(ErrorCodeOf("<CLIENTUPDATE action='get_resource_description' />"), 8);
}

// CRC-32 of ASize zero bytes, built by doubling instead of reading them.
std::string CrcOfZeros(uint64_t ASize) {
  // block starts as the CRC of one zero byte, and each step doubles it to cover 2 × length zeros.
  // The set bits of ASize choose which blocks to append to crc, which starts as the CRC of
  // nothing. For example, ASize 5 (binary 101) appends the 1-byte block and then the 4-byte block,
  // giving the CRC of 5 zeros.
  uLong crc = 0, block = crc32(0, Z_NULL, 0);
  const Bytef zero = 0;
  block = crc32(block, &zero, 1);
  for (uint64_t length = 1; ASize != 0; length *= 2, ASize >>= 1) {
    if (ASize & 1) crc = crc32_combine(crc, block, static_cast<z_off_t>(length));
    block = crc32_combine(block, block, static_cast<z_off_t>(length));
  }
  return std::to_string(crc);
}

// Peak resident memory of a process, in kB.
long PeakMemoryKb(pid_t APid) {
  // VmHWM, read from the process's status file under /proc, is the high-water mark of resident
  // memory. The function returns -1 if the line is missing or the file cannot be read.
  std::ifstream status("/proc/" + std::to_string(APid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

TEST_F(ReleaseServerTest, AGigabyteFileIsServedWithFlatMemory) {
  constexpr uint64_t SIZE = uint64_t{1} << 30;
  const fs::path big = release.Path() / "libbig.so";
  { std::ofstream create(big); }
  // The hole reads back as zeros, which is why the expected CRC is that of 2^30 zero bytes.
  fs::resize_file(big, SIZE);  // sparse: no disk space taken
  StartServer();
  const long before = PeakMemoryKb(server->Pid());
  // The announced CRC covers the whole gigabyte. The parts are then taken from the start, the
  // middle and the last 100 bytes.
  EXPECT_EQ(Compare({}, {"UPDATER"}), (std::vector<TInstruction>{{"copy", "libbig.so", CrcOfZeros(SIZE)}}));
  for (uint64_t offset : {uint64_t{0}, SIZE / 2, SIZE - 100}) {
    TXmlNode part = Ask(GetFileTask("libbig.so", std::to_string(offset)));
    EXPECT_EQ(part.GetAttribute("part_size"), std::to_string(std::min<uint64_t>(PART, SIZE - offset)));
    // At SIZE - 100 the part holds 100 bytes and finishes the file; the other two parts hold a
    // full PART.
    EXPECT_EQ(part.GetAttribute("finished"), offset + PART >= SIZE ? "1" : "0");
  }
  const long after = PeakMemoryKb(server->Pid());
  ASSERT_GT(before, 0);
  // Both peaks also go into the test report.
  RecordProperty("peak_kb_before", std::to_string(before));
  RecordProperty("peak_kb_after", std::to_string(after));
  // The peak may grow by less than 32 MB, far below the 1 GiB file, so the server never holds the
  // file in memory whole.
  EXPECT_LT(after - before, 32 * 1024) << "peak " << before << " kB before, " << after << " kB after";
}

}  // namespace
}  // namespace releasetest
