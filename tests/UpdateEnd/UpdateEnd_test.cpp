// The update engines end to end: an old client folder brought to exactly the
// release the reference server publishes (and to a share folder), a staged
// copy left by an interrupted run, and names that try to leave the client
// folder. Answers the real server never gives come from the test transport.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <random>

#include "ClientNameGuard.h"
#include "ClientUpdateUtils.h"
#include "KsBase64.h"
#include "KsFileOps.h"
#include "KsFileUtils.h"
#include "NDateText.h"
#include "NError.h"
#include "NServer.h"
#include "SessionFixture.h"
#include "Unprivileged.h"
#include "Updater_Params.h"

namespace updateend {
namespace {

namespace fs = std::filesystem;

// One required resource whose item paths reach files in the root and up to two folder levels below
// it. That depth covers sub/deep/nested.ocx in the release.
const char* const Resources =
    "<RESOURCELIST CAPTION=\"r\"><RESOURCE>"
    "<RESOURCE NAME=\"CLIENT\" CAPTION=\"c\" REQUIRED=\"1\"><ITEM>"
    "<ITEM PATH=\"*.*\"/><ITEM PATH=\"*\\*.*\"/><ITEM PATH=\"*\\*\\*.*\"/>"
    "</ITEM></RESOURCE></RESOURCE></RESOURCELIST>";

// A fixed seed gives the same bytes on every run, so the release and any staged copy made from it
// agree.
std::string RandomBytes(size_t ASize, unsigned ASeed) {
  std::mt19937 random(ASeed);
  std::string bytes(ASize, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

// Every file under a folder (relative name → contents), staging names included.
std::map<std::string, std::string> Tree(const fs::path& ARoot) {
  std::map<std::string, std::string> files;
  // Linked files are skipped, and the iterator does not enter linked folders by default, so only
  // real files count. Relative keys let two different roots compare equal.
  for (const auto& entry : fs::recursive_directory_iterator(ARoot))
    if (entry.is_regular_file() && !entry.is_symlink())
      files[fs::relative(entry.path(), ARoot).string()] = kstest::ReadFile(entry.path());
  return files;
}

class UpdateEndTest : public sessiontest::KernelTest {
protected:
  UpdateEndTest() {
    // The server that StartServer launches reads these files through --update-settings, so they
    // are written before any test starts it.
    config.WriteFile("resources.xml", Resources);
    config.WriteFile("update-settings.ini", "[UPDATE]\nResourceDescription=resources.xml\n");
  }
  // Undoes the connection and the updater parameters set up during a test, so the next test begins
  // without them. This runs even when no server was started.
  ~UpdateEndTest() override {
    NServer->Done();
    FreeUpdaterParams();
  }

  // Serves the release folder, points NServer at the server's URL and opens the connection. Only
  // after that does it load the update parameters over that connection.
  void StartServer() {
    server.emplace(std::vector<std::string>{"--release", release.Str(), "--update-settings",
                                            (config.Path() / "update-settings.ini").string(), "--quiet"});
    TMemIniFile settings = sessiontest::HttpSettings(server->URL());
    NServer->Init(&settings);
    NServer->OpenNoBody();
    TUpdateEngine::LoadParamsFromServer();
  }

  // Constructor arguments are forwarded unchanged, and every engine is pointed at the client
  // folder before a test uses it.
  template <class TEngine, class... TArgs>
  std::shared_ptr<TEngine> Engine(TArgs&&... AArgs) {
    auto engine = std::make_shared<TEngine>(std::forward<TArgs>(AArgs)...);
    engine->SetExePath(client.Str());
    return engine;
  }

  void MakeRelease() {
    release.WriteFile("durnex.dll", "bridge v2");
    release.WriteFile("new.bpl", "new file");
    release.WriteFile("changed.bpl", "changed, version 2");
    release.WriteFile("same.bpl", "unchanged");
    release.WriteFile("sub/deep/nested.ocx", "nested");
    // The request test shows a max_size of 100000. With that size, 250001 bytes take three parts
    // (100000, 100000, 50001), while 200000 bytes fill exactly two.
    release.WriteFile("sub/three-parts.bin", RandomBytes(250001, 1));
    release.WriteFile("sub/exact-parts.bin", RandomBytes(200000, 2));
    // An empty file checks that a zero-length download still leaves a file behind.
    release.WriteFile("empty.txt", "");
  }
  // Holds one file of each kind the update must handle: an older bridge, a changed file, an
  // unchanged one, and two files the release lacks, one of them in a subfolder.
  void MakeOldClient() {
    client.WriteFile("durnex.dll", "bridge v1");
    client.WriteFile("changed.bpl", "changed, version 1");
    client.WriteFile("same.bpl", "unchanged");
    client.WriteFile("gone.bpl", "deleted by the update");
    client.WriteFile("sub/gone.ocx", "deleted too");
  }

  kstest::TempDir release, client, config, outside;
  std::optional<kstest::RefServer> server;
};

TEST_F(UpdateEndTest, ServerUpdateMakesTheClientFolderEqualToTheRelease) {
  MakeRelease();
  MakeOldClient();
  StartServer();
  auto engine = Engine<TUpdateFromServer>();
  engine->BeforeUpdate();
  EXPECT_TRUE(engine->IsUpdateNeeded());
  // Updates every resource name the engine reports. The whole-tree comparison below catches both
  // missing copies and files left undeleted.
  engine->Update(engine->GetResourceNames());
  EXPECT_FALSE(engine->IsUpdateNeeded());
  engine->AfterUpdate();
  EXPECT_EQ(Tree(client.Path()), Tree(release.Path()));
}

TEST_F(UpdateEndTest, ServerUpdateReusesOnlyAStagedCopyWhoseCrcMatches) {
  MakeRelease();
  MakeOldClient();
  StartServer();
  const std::string good = kstest::ReadFile(release.Path() / "sub/three-parts.bin");
  // A staged copy with the release's exact bytes. Its inode is recorded so the test can tell
  // whether this same file ends up under the final name.
  const fs::path reused = client.WriteFile("sub/three-parts.bin.~new", good);
  client.WriteFile("sub/exact-parts.bin.~new", std::string(200000, 'x'));  // cut short and wrong
  struct stat before {};
  ASSERT_EQ(::stat(reused.c_str(), &before), 0);
  // An interrupted run moved this file aside and never put it back.
  fs::rename(client.Path() / "same.bpl", client.Path() / "same.bpl.~del");

  // There is no BeforeUpdate or IsUpdateNeeded call here, so Update alone must deal with the
  // staged copies and the moved-aside file.
  auto engine = Engine<TUpdateFromServer>();
  engine->Update(engine->GetResourceNames());

  struct stat after {};
  ASSERT_EQ(::stat((client.Path() / "sub/three-parts.bin").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "the matching staged copy was fetched again";
  // The comparison also shows that the wrong exact-parts copy was replaced and that no .~new or
  // .~del name is left.
  EXPECT_EQ(Tree(client.Path()), Tree(release.Path()));
}

// A run killed after it moved files aside: the check that comes first (the
// shell asks before it hands over) must see them, or a file the release no
// longer has stays in the folder for good.
TEST_F(UpdateEndTest, TheCheckSeesFilesAnInterruptedRunMovedAside) {
  MakeRelease();
  // Copying the release first leaves the two .~del files as the only difference. A check that
  // ignored staging names would therefore report nothing to do.
  fs::copy(release.Path(), client.Path(), fs::copy_options::recursive);
  client.WriteFile("gone.bpl.~del", "deleted by the update, interrupted");
  client.WriteFile("sub/deep/gone.ocx.~del", "nested, interrupted");
  StartServer();
  auto engine = Engine<TUpdateFromServer>();
  EXPECT_TRUE(engine->IsUpdateNeeded());
  engine->Update(engine->GetResourceNames());
  EXPECT_EQ(Tree(client.Path()), Tree(release.Path()));
  EXPECT_FALSE(engine->IsUpdateNeeded());
}

TEST_F(UpdateEndTest, BridgeFromTheServerIsStagedUnderItsOwnNameAndInstalledLater) {
  MakeRelease();
  client.WriteFile("durnex.dll", "bridge v1");
  StartServer();
  auto engine = Engine<TUpdateFromServer>();
  // The single download runs inside the global transaction, which is committed and freed before
  // anything is checked.
  TUpdaterTransaction::GlobalInitInstance();
  engine->DownloadFile("\\DURNEX.DLL", CRC32_File((release.Path() / "durnex.dll").string()));
  TUpdaterTransaction::GlobalCommitChanges();
  TUpdaterTransaction::GlobalFreeInstance();
  // The existing bridge is left as it was, and the new one waits under the underscore-prefixed
  // upper-case name from the request.
  EXPECT_EQ(kstest::ReadFile(client.Path() / "durnex.dll"), "bridge v1");
  EXPECT_EQ(kstest::ReadFile(client.Path() / "_DURNEX.DLL"), "bridge v2");

  // Installing puts the staged copy in place of the bridge. A second call finds nothing staged and
  // returns false.
  EXPECT_TRUE(InstallStagedBridge(client.Str()));
  EXPECT_EQ(kstest::ReadFile(client.Path() / "durnex.dll"), "bridge v2");
  EXPECT_FALSE(fs::exists(client.Path() / "_DURNEX.DLL"));
  EXPECT_FALSE(InstallStagedBridge(client.Str()));
}

TEST_F(UpdateEndTest, AFolderLinkedOutOfTheClientFolderIsNotFollowed) {
  release.WriteFile("durnex.dll", "bridge");
  release.WriteFile("sub/x.bpl", "x");
  // sub becomes a link to a folder outside the client folder, which is where the release's
  // sub/x.bpl would otherwise land.
  fs::create_directory_symlink(outside.Path(), client.Path() / "sub");
  StartServer();
  auto engine = Engine<TUpdateFromServer>();
  EXPECT_THROW(engine->Update(engine->GetResourceNames()), ENError);
  EXPECT_TRUE(Tree(outside.Path()).empty());
  // durnex.dll is missing too, which shows the whole update was refused, not only the file under
  // the link.
  EXPECT_FALSE(fs::exists(client.Path() / "durnex.dll"));
}

TEST(ClientNames, NamesThatLeaveTheClientFolderAreRefused) {
  // The refused names cover parent steps, dot segments, network and drive paths, a stream suffix,
  // control characters, the empty name and a lone separator.
  for (const std::string& name : std::vector<std::string>{"..\\x.bpl", "sub\\..\\..\\x", ".", "a\\.\\b", "\\\\host\\share\\x", "//x",
                                 "C:\\x.bpl", "x.bpl:stream", std::string("a\x01.bpl"), std::string("a\nb"), "",
                                 "\\"}) {
    EXPECT_THROW(CheckedRelativeName(name), ENError) << name;
  }
  // Accepted names lose a leading backslash, and their backslashes become forward slashes.
  EXPECT_EQ(CheckedRelativeName("\\sub\\x.bpl"), "sub/x.bpl");
  EXPECT_EQ(CheckedRelativeName("sub\\x.bpl"), "sub/x.bpl");
}

TEST(GetFileRequest, KeepsItsFormAndEscapesTheName) {
  // max_size stays at 100000 whatever the offset, and the spaced "offset = " form is kept. Quote,
  // ampersand and less-than are written as numeric character references.
  EXPECT_EQ(TUpdateFromServer::GetFileRequest("sub\\a.bpl", 300000),
            "<CLIENTUPDATE action=\"get_file\" file_name=\"sub\\a.bpl\" max_size=\"100000\" offset = \"300000\"/>");
  EXPECT_EQ(TUpdateFromServer::GetFileRequest("a\"&<b", 0),
            "<CLIENTUPDATE action=\"get_file\" file_name=\"a&#34;&#38;&#60;b\" max_size=\"100000\" offset = \"0\"/>");
  EXPECT_EQ(TUpdateFromServer::GetResourceDescriptionRequest(), "<CLIENTUPDATE action='get_resource_description' />");
}

// ---- answers the reference server never gives ----

class ScriptedServerTest : public sessiontest::KernelTest {
protected:
  // The resource description is set directly because no real server is asked. Each answer comes
  // from the recording transport in the order it was pushed.
  ScriptedServerTest() {
    UpdaterParams().SetServerResDescription(Resources);
    NServer->Init(transport);
  }
  ~ScriptedServerTest() override {
    NServer->Done();
    FreeUpdaterParams();
  }
  std::shared_ptr<TUpdateFromServer> Engine() {
    auto engine = std::make_shared<TUpdateFromServer>();
    engine->SetExePath(client.Str());
    return engine;
  }
  // Builds one file-part answer from the declared size, the finished flag, a fixed time and the
  // bytes encoded in Base64.
  static std::string Part(const std::string& ABytes, const std::string& APartSize, const std::string& AFinished) {
    return "<CLIENTUPDATE part_size=\"" + APartSize + "\" finished=\"" + AFinished + "\" time=\"" +
           DateTimeToNString(45000.5) + "\"><FILE>" + Base64Encode(ABytes) + "</FILE></CLIENTUPDATE>";
  }

  std::shared_ptr<kstest::TRecordingTransport> transport = std::make_shared<kstest::TRecordingTransport>();
  kstest::TempDir client;
};

TEST_F(ScriptedServerTest, HostileNamesInTheAnswerChangeNothing) {
  client.WriteFile("keep.bpl", "kept");
  // Each answer lists a file the engine must refuse: a name leaving the folder, a good name next
  // to an absolute one, a delete of a file not in the client folder, and a drive path.
  for (const std::string& answer : std::vector<std::string>{"<R><FILE action=\"copy\" NAME=\"..\\evil.bpl\" CRC=\"1\"/></R>",
        "<R><FILE action=\"copy\" NAME=\"new.bpl\"/><FILE action=\"copy\" NAME=\"/etc/evil\"/></R>",
        "<R><FILE action=\"delete\" NAME=\"not-listed.bpl\"/></R>",
        "<R><FILE action=\"copy\" NAME=\"C:\\evil.bpl\"/></R>"}) {
    transport->Answers.push_back(answer);
    auto engine = Engine();
    EXPECT_THROW(engine->Update(engine->GetResourceNames()), ENError) << answer;
    // Only keep.bpl remains, so even the valid new.bpl was not fetched once the list held a bad
    // name.
    EXPECT_EQ(Tree(client.Path()), (std::map<std::string, std::string>{{"keep.bpl", "kept"}})) << answer;
    // The last task sent is not a file request, which shows the refusal came before any download.
    EXPECT_EQ(transport->Tasks.back().find("get_file"), std::string::npos);
  }
}

TEST_F(ScriptedServerTest, APartThatDoesNotAddUpFailsTheDownload) {
  struct TCase {
    const char* What;
    std::vector<std::string> Parts;
    uint32_t Crc;
  };
  const std::string bytes = "0123456789";
  // The expected CRC comes from CRC32_File on a probe file. The probe is removed again so it does
  // not appear in the client folder.
  const uint32_t crc = [&] {
    client.WriteFile("probe", bytes);
    const uint32_t value = CRC32_File((client.Path() / "probe").string());
    fs::remove(client.Path() / "probe");
    return value;
  }();
  // Each case breaks one rule: a part_size that does not match the 10 bytes, a part above the
  // 100000 max_size, an empty part not marked finished, a wrong CRC, and a body that is not
  // Base64.
  const std::vector<TCase> cases = {
      {"part_size differs", {Part(bytes, "9", "1")}, crc},
      {"part_size above max_size", {Part(std::string(100001, 'a'), "100001", "1")}, 0},
      {"empty part, not finished", {Part("", "0", "0")}, crc},
      {"CRC differs", {Part(bytes, "10", "1")}, crc + 1},
      {"not Base64", {"<R part_size=\"3\" finished=\"1\" time=\"" + DateTimeToNString(45000) + "\"><FILE>@@@@</FILE></R>"}, 0},
  };
  for (const TCase& item : cases) {
    // The file is reset to "old" before each case, and the check below shows that a failed
    // download never replaces it.
    client.WriteFile("file.bin", "old");
    transport->Answers.push_back("<R><FILE action=\"copy\" NAME=\"file.bin\" CRC=\"" + std::to_string(item.Crc) + "\"/></R>");
    for (const std::string& part : item.Parts) transport->Answers.push_back(part);
    auto engine = Engine();
    EXPECT_ANY_THROW(engine->Update(engine->GetResourceNames())) << item.What;
    EXPECT_EQ(kstest::ReadFile(client.Path() / "file.bin"), "old") << item.What;
    // Answers that a case did not consume are dropped, so they cannot feed the next case.
    transport->Answers.clear();
  }
  // The good answer goes through, in two parts.
  transport->Answers.push_back("<R><FILE action=\"copy\" NAME=\"file.bin\" CRC=\"" + std::to_string(crc) + "\"/></R>");
  // Two 5-byte parts, the first not finished. The second part's "True" shows that this word is
  // accepted as well as "1".
  transport->Answers.push_back(Part("01234", "5", "0"));
  transport->Answers.push_back(Part("56789", "5", "True"));
  auto engine = Engine();
  engine->Update(engine->GetResourceNames());
  EXPECT_EQ(kstest::ReadFile(client.Path() / "file.bin"), bytes);
}

TEST_F(ScriptedServerTest, OnlyCopyAndDeleteCountAsChanges) {
  // An unknown action and a missing action both leave nothing to do.
  transport->Answers.push_back("<R><FILE action=\"keep\" NAME=\"a\"/><FILE NAME=\"b\"/></R>");
  EXPECT_FALSE(Engine()->IsUpdateNeeded());
  // A copy nested under another element still counts as a change.
  transport->Answers.push_back("<R><X><FILE action=\"copy\" NAME=\"a\"/></X></R>");
  EXPECT_TRUE(Engine()->IsUpdateNeeded());
}

// ---- share ----

class ShareTest : public UpdateEndTest {
protected:
  // Share updates ask no server, so the resource description is set here.
  ShareTest() { UpdaterParams().SetServerResDescription(Resources); }
};

TEST_F(ShareTest, ShareUpdateMakesTheClientFolderEqualToTheShare) {
  MakeRelease();
  MakeOldClient();
  auto engine = Engine<TUpdateFromShare>(release.Str(), false);
  // The engine describes itself as a single /UPDATESHAREPATH: parameter that carries the share
  // path.
  EXPECT_EQ(engine->GetEngineParams(), "/UPDATESHAREPATH:" + release.Str());
  EXPECT_TRUE(engine->IsUpdateNeeded());
  engine->Update(engine->GetResourceNames());
  EXPECT_EQ(Tree(client.Path()), Tree(release.Path()));
  EXPECT_FALSE(engine->IsUpdateNeeded());
}

TEST_F(ShareTest, TheCheckSeesFilesAnInterruptedRunMovedAside) {
  MakeRelease();
  fs::copy(release.Path(), client.Path(), fs::copy_options::recursive);
  client.WriteFile("gone.bpl.~del", "deleted by the update, interrupted");
  client.WriteFile("sub/deep/gone.ocx.~del", "nested, interrupted");
  auto engine = Engine<TUpdateFromShare>(release.Str(), false);
  EXPECT_TRUE(engine->IsUpdateNeeded());
  engine->Update(engine->GetResourceNames());
  EXPECT_EQ(Tree(client.Path()), Tree(release.Path()));
  EXPECT_FALSE(engine->IsUpdateNeeded());
}

TEST_F(ShareTest, AStagedCopyEqualToTheShareFileIsStillCommitted) {
  MakeRelease();
  MakeOldClient();
  const fs::path share = release.Path() / "changed.bpl";
  // The staged copy has the share file's bytes and write time. It must still end up under the
  // final name, with no .~new name left behind.
  const fs::path staged = client.WriteFile("changed.bpl.~new", kstest::ReadFile(share));
  CopyFileLastWriteTime(share.string(), staged.string());
  auto engine = Engine<TUpdateFromShare>(release.Str(), false);
  engine->Update(engine->GetResourceNames());
  EXPECT_EQ(kstest::ReadFile(client.Path() / "changed.bpl"), "changed, version 2");
  EXPECT_EQ(Tree(client.Path()), Tree(release.Path()));
}

TEST_F(ShareTest, ShareProblemsAreReportedWithTheirMessages) {
  struct TCase {
    std::string Path;
    std::string Message;
  };
  kstest::TempDir noBridge;
  noBridge.WriteFile("a.bpl", "a");
  const std::vector<TCase> cases = {
      {"/nonexistent/share", "Указанный путь: /nonexistent/share не доступен. "},
      {"\\\\host\\client", "Указанный путь: //host/client не доступен. Сетевую папку нужно подключить"},
      {noBridge.Str(), "Папка: " + noBridge.Str() + " не содержит необходимых файлов."},
  };
  // Each case must throw ENError from the check. ADD_FAILURE marks a case that returned normally
  // instead.
  for (const TCase& item : cases) {
    auto engine = Engine<TUpdateFromShare>(item.Path, false);
    try {
      engine->IsUpdateNeeded();
      ADD_FAILURE() << item.Path;
    } catch (const ENError& E) {
      // rfind at position 0 checks that the message starts with the expected text, so anything
      // after it does not matter. The network path appears with forward slashes.
      EXPECT_EQ(E.Message().rfind(item.Message, 0), 0u) << E.Message();
    }
  }
}

TEST_F(ShareTest, AShareFileWithABackslashInItsNameIsRefused) {
  release.WriteFile("durnex.dll", "bridge");
  // On this disk a backslash is an ordinary character. The share therefore holds one file whose
  // name only reads like a path that climbs out.
  release.WriteFile("sub\\..\\..\\evil.bpl", "evil");  // one file name on this disk
  client.WriteFile("keep.bpl", "kept");
  auto engine = Engine<TUpdateFromShare>(release.Str(), false);
  // Refusing the name ends the update before keep.bpl is touched or anything is written outside.
  EXPECT_THROW(engine->Update(engine->GetResourceNames()), ENError);
  EXPECT_EQ(Tree(client.Path()), (std::map<std::string, std::string>{{"keep.bpl", "kept"}}));
  EXPECT_TRUE(Tree(outside.Path()).empty());
}

// An installed folder that a group updates: the package gives it to the
// group with the group's write and set-group-id bits. Whatever the updating
// user's umask, what an update creates stays writable by the group.
class GroupFolderTest : public ShareTest {
protected:
  // A 022 umask would strip group write from new files. The previous umask is saved in the
  // initialiser and restored in the destructor.
  GroupFolderTest() : FSavedUmask(::umask(022)) {}
  ~GroupFolderTest() override { ::umask(FSavedUmask); }

  // What the package's installation does to the folder it installs.
  void ShareWithGroup() {
    ::chmod(client.Str().c_str(), 02775);
    // Files get 0664 and folders get 02775, so every folder carries set-group-id and new entries
    // take the folder's group.
    for (const auto& entry : fs::recursive_directory_iterator(client.Path()))
      ::chmod(entry.path().c_str(), entry.is_directory() ? 02775 : 0664);
  }
  // Entries under the client folder that the group could not replace.
  std::vector<std::string> NotGroupWritable() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(client.Path())) {
      struct stat st {};
      ::stat(entry.path().c_str(), &st);
      // A folder also needs set-group-id, or entries created inside it later would not keep the
      // group.
      const bool folderOk = !entry.is_directory() || (st.st_mode & S_ISGID);
      if (!(st.st_mode & S_IWGRP) || !folderOk) found.push_back(fs::relative(entry.path(), client.Path()).string());
    }
    return found;
  }

  mode_t FSavedUmask;
};

TEST_F(GroupFolderTest, WhatAnUpdateCreatesStaysWritableByTheGroup) {
  // The share pass runs first, then the server pass on the same client folder. Removing sub each
  // time brings back the old subfolder, while root files left by the first pass stay.
  for (const bool fromServer : {false, true}) {
    SCOPED_TRACE(fromServer ? "server" : "share");
    fs::remove_all(client.Path() / "sub");
    MakeRelease();
    MakeOldClient();
    ShareWithGroup();
    if (fromServer) {
      // The server is started at most once, because a running server stays in the optional.
      if (!server) StartServer();
      auto engine = Engine<TUpdateFromServer>();
      engine->BeforeUpdate();
      engine->Update(engine->GetResourceNames());
      engine->AfterUpdate();
    } else {
      auto engine = Engine<TUpdateFromShare>(release.Str(), false);
      engine->Update(engine->GetResourceNames());
    }
    EXPECT_EQ(kstest::ReadFile(client.Path() / "sub/deep/nested.ocx"), "nested");
    EXPECT_EQ(NotGroupWritable(), std::vector<std::string>{});
    // umask returns the previous mask, so reading 022 shows the update put it back. The call also
    // sets 022 again for the next pass.
    EXPECT_EQ(::umask(022), 022u) << "the umask is put back after the update";
  }
}

// A user who may not write the installed folder learns which group may,
// before anything is fetched or changed.
TEST_F(GroupFolderTest, AUserWhoCannotWriteTheFolderIsToldWhoCan) {
  if (::geteuid() != 0) GTEST_SKIP() << "another user's folder can only be made as root";
  struct TCase {
    mode_t Mode;
    std::string Says;
  };
  // With group write and set-group-id, the message names the owning group, which is root after the
  // chown below. With 0755 the message says only the owner may write.
  const TCase cases[] = {{02775, "группы \"root\""}, {0755, "только её владелец"}};
  MakeRelease();
  MakeOldClient();
  // The release and client folders are opened to others with 0755 so the unprivileged user can
  // read them.
  for (const fs::path& folder : {release.Path(), client.Path(), client.Path() / "sub"}) ::chmod(folder.c_str(), 0755);
  // The temporary folders above them are the test's own, closed to others (0700): the other user must pass.
  for (fs::path folder = client.Path().parent_path(); folder != folder.root_path(); folder = folder.parent_path()) {
    struct stat st {};
    // Only folders with exactly 0700 are widened, so folders with any other mode are left alone.
    if (::stat(folder.c_str(), &st) == 0 && (st.st_mode & 07777) == 0700) ::chmod(folder.c_str(), 0755);
  }
  // This snapshot lets each case show that the refused run changed nothing.
  const auto before = Tree(client.Path());
  for (const TCase& item : cases) {
    ::chown(client.Str().c_str(), 0, 0);
    ::chmod(client.Str().c_str(), item.Mode);
    // Each case first makes the client folder root's with the case's mode, then runs the update as
    // another user. The lambda returns either "updated" or the error text.
    const std::string result = kstest::RunUnprivileged([this] {
      auto engine = Engine<TUpdateFromShare>(release.Str(), false);
      try {
        engine->Update(engine->GetResourceNames());
        return std::string("updated");
      } catch (const ENError& e) {
        return e.Msg();
      }
    });
    EXPECT_NE(result.find("Нет прав на запись в папку программы"), std::string::npos) << result;
    EXPECT_NE(result.find(item.Says), std::string::npos) << result;
    // An unchanged tree shows the permission check came before any fetch or change.
    EXPECT_EQ(Tree(client.Path()), before);
  }
}

}  // namespace
}  // namespace updateend
