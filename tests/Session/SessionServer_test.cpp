// The session facade against the real reference server over HTTP: logins,
// the session-count paths, lost connections, closed sessions, certificate
// login, the shell's requests, metadata and data fetch.
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sqlite3.h>

#include <optional>

#include "KsMessageBoxFlags.h"
#include "NError.h"
#include "NSysUtils.h"
#include "NXMLUtils.h"
#include "SessionDemoCertificate.h"
#include "SessionFixture.h"
#include "SessionRequests.h"
#include "UserInteraction.h"

namespace sessiontest {
namespace {

// Each test gets its own reference server, started with the fixture. NServer is initialized
// against it only when a test calls InitNServer.
class SessionServerTest : public KernelTest {
protected:
  // The session's kept-alive connections go before the server does, so that it stops at once.
  ~SessionServerTest() override { NServer->Done(); }

  // HTTP settings for this test's server, with the chosen client library.
  void InitNServer(const std::string& AHttpLib = "INDY") {
    TMemIniFile settings = HttpSettings(server->URL(), AHttpLib);
    NServer->Init(&settings);
  }
  // Another session on the same server, as a second client would hold it.
  std::unique_ptr<TNServer> OtherClient() {
    // The second client gets its own TNServer and settings, so its session is kept apart from the
    // shared NServer.
    auto other = std::make_unique<TNServer>();
    TMemIniFile settings = HttpSettings(server->URL());
    other->Init(&settings);
    return other;
  }
  // Asks the server which login owns the current session. The call throws the server's error when
  // the session is gone, with code 8 after a close.
  std::string SessionLogin() { return XMLPr::Load(ExecXML("<DIAG action=\"session\"/>")).GetAttribute("login"); }

  std::optional<kstest::RefServer> server{std::in_place};
};

// Returns the ENError code the call raised, or 0 when it finishes. Other exception classes pass
// through to the caller.
int32_t ErrorCodeOf(const std::function<void()>& ACall) {
  try {
    ACall();
  } catch (const ENError& E) {
    return E.Code();
  }
  return 0;
}

// Runs the same session scenario over each HTTP client library.
class FullSession : public SessionServerTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(FullSession, OpenExecXMLClose) {
  InitNServer(GetParam());
  NServer->Open("root", "wqmz", 1, Date());
  // This server's session IDs lie above 2^32, so they must be kept as 64-bit values.
  EXPECT_GT(NServer->SessionID(), int64_t{1} << 32);
  EXPECT_EQ(SessionLogin(), "root");
  NServer->Close(true);
  EXPECT_FALSE(NServer->Active());
  EXPECT_EQ(ErrorCodeOf([&] { SessionLogin(); }), 8);
  // The wrong password is the server's error, and the object stays usable.
  EXPECT_NE(ErrorCodeOf([&] { NServer->Open("root", "nope", 0, Date()); }), 0);
  EXPECT_FALSE(NServer->Active());
  NServer->OpenNoBody();
  EXPECT_EQ(SessionLogin(), "nobody");
}

INSTANTIATE_TEST_SUITE_P(BothLibraries, FullSession, ::testing::Values("INDY", "WINHTTP"));

TEST_F(SessionServerTest, ACyrillicPasswordLogsIn) {
  InitNServer();
  // "е" for "ё" is another password: the letters themselves are compared, not "?" for each.
  EXPECT_NE(ErrorCodeOf([&] { NServer->Open("buhgalter", "Счет-2024", 0, Date()); }), 0);
  NServer->Open("buhgalter", "Счёт-2024", 0, Date());
  EXPECT_EQ(SessionLogin(), "buhgalter");
}

TEST_F(SessionServerTest, LogoutEndsTheSessionOnTheServer) {
  InitNServer();
  // auditor may hold one session and no second login: a new one works only after the logout.
  NServer->Open("auditor", "auditor", 0, Date());
  auto other = OtherClient();
  // The second client is refused while the first session is still open.
  EXPECT_THROW(other->Open("auditor", "auditor", 0, Date()), ENError);
  EXPECT_FALSE(other->Active());
  NServer->Close(true);
  other->Open("auditor", "auditor", 0, Date());
  EXPECT_TRUE(other->Active());
}

TEST_F(SessionServerTest, RefusedLoginKeepsTheOldPassword) {
  InitNServer();
  NServer->Open("auditor", "auditor", 0, Date());
  // Sent past the count check, as a second client racing the first would: the server refuses it.
  EXPECT_THROW(ExecXML(LoginRequest("auditor", "auditor", "changed", 0, Date())), ENError);
  NServer->Close(true);
  NServer->Open("auditor", "auditor", 0, Date());
  // The old password still works after the refused change.
  EXPECT_EQ(SessionLogin(), "auditor");
}

TEST_F(SessionServerTest, ReplacingAnOpenSessionAsksFirst) {
  InitNServer();
  NServer->Open("operator", "operator", 0, Date());
  auto other = OtherClient();
  // No leaves the first session alive. Yes replaces it, and the first client's next call gets code
  // 8.
  QueueNextAnswer(IDNO);
  EXPECT_THROW(other->Open("operator", "operator", 0, Date()), EAbort);
  EXPECT_EQ(SessionLogin(), "operator");
  QueueNextAnswer(IDYES);
  other->Open("operator", "operator", 0, Date());
  EXPECT_EQ(ErrorCodeOf([&] { SessionLogin(); }), 8);
}

class CountingLoginForm : public ILoginForm {
public:
  std::function<bool()> OnLogon;
  int Calls = 0;
  // Counts each call and returns whatever the current OnLogon decides.
  bool Logon() override {
    ++Calls;
    return OnLogon();
  }
};

TEST_F(SessionServerTest, ClosedSessionIsReopenedThroughTheLoginHook) {
  InitNServer();
  NServer->Open("operator", "operator", 0, Date());
  auto other = OtherClient();
  QueueNextAnswer(IDYES);
  other->Open("operator", "operator", 0, Date());  // NServer's session is gone now
  auto hook = std::make_shared<CountingLoginForm>();
  // The hook replaces the other client's session, and the failed call then repeats and succeeds
  // with one hook call.
  hook->OnLogon = [&] {
    NServer->Close(true);
    QueueNextAnswer(IDYES);  // the other client's session is replaced in turn
    NServer->Open("operator", "operator", 0, Date());
    return true;
  };
  RegisterLoginForm(hook);
  EXPECT_EQ(SessionLogin(), "operator");
  EXPECT_EQ(hook->Calls, 1);
  // Second phase: the other client takes the session back and the hook declines.
  hook->OnLogon = [] { return false; };
  QueueNextAnswer(IDYES);
  other->Close(true);
  other->Open("operator", "operator", 0, Date());
  EXPECT_THROW(SessionLogin(), EAbort);  // declined without an event loop: the work unwinds
  EXPECT_EQ(hook->Calls, 2);
}

// Stands in for the user: restarts the server on its port, then answers.
class RestartingInteraction : public IUserInteraction {
public:
  std::function<int()> OnQuestion;
  std::vector<std::string> Questions;
  // Records each question and lets OnQuestion act before the answer is returned.
  int MessageBox(const std::string& text, const std::string&, int) override {
    Questions.push_back(text);
    return OnQuestion();
  }
  int MessageDialog(TMsgDlgType, const std::string&, const std::string&, TMsgDlgButtons) override { return mrOk; }
  int ErrorDialog(const ENError&, bool) override { return mrCancel; }
  void ShowException(const Exception&) override {}
};

TEST_F(SessionServerTest, LostConnectionAnsweredNoRaisesTheLoss) {
  InitNServer();
  NServer->SetInteractive(true);
  NServer->OpenNoBody();
  server->Stop();
  // With the server stopped and No as the answer, the E_ABORT error reaches the caller with the
  // connection-lost text at the start of its message.
  QueueNextAnswer(IDNO);
  try {
    SessionLogin();
    FAIL() << "no exception";
  } catch (const ENError& E) {
    EXPECT_EQ(E.Code(), E_ABORT);
    EXPECT_EQ(E.Msg().rfind("Нет соединения с сервером приложений.", 0), 0u) << E.Msg();
  }
}

TEST_F(SessionServerTest, LostConnectionAnsweredYesRepeatsTheCallOnTheSameSession) {
  // The platform library keeps no connection open, so the server stops at once (twice here).
  InitNServer("WINHTTP");
  NServer->SetInteractive(true);
  NServer->OpenNoBody();
  // Port and database are saved before Stop, so the restarted server listens where the client
  // points and reads the same data.
  const int port = server->Port();
  const std::string database = (server->DataDir() / "appserver.db").string();
  server->Stop();
  std::optional<kstest::RefServer> restarted;
  auto interaction = std::make_unique<RestartingInteraction>();
  RestartingInteraction& user = *interaction;
  // The restart runs while the question is open, so the repeated call after Yes reaches a live
  // server and still finds the anonymous session.
  user.OnQuestion = [&] {
    restarted.emplace(std::vector<std::string>{"--port", std::to_string(port), "--db", database});
    return IDYES;
  };
  SetUserInteraction(std::move(interaction));
  EXPECT_EQ(SessionLogin(), "nobody");
  ASSERT_EQ(user.Questions.size(), 1u);
  EXPECT_EQ(user.Questions[0], "Нет соединения с сервером приложений.\r\rПопробовать восстановить?");
  SetUserInteraction(nullptr);
}

std::string DemoCertificateBlob() {
  // Reads the demo PEM certificate and re-encodes its DER bytes as base64.
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(demo_cert::UserCertificatePem, -1), BIO_free);
  std::unique_ptr<X509, decltype(&X509_free)> cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr), X509_free);
  unsigned char* der = nullptr;
  int length = i2d_X509(cert.get(), &der);
  // The buffer holds 4 characters for each 3 bytes, rounded up, so a 300-byte DER gives 400
  // characters.
  std::string blob(4 * ((static_cast<size_t>(length) + 2) / 3), '\0');
  EVP_EncodeBlock(reinterpret_cast<unsigned char*>(blob.data()), der, length);
  OPENSSL_free(der);
  return blob;
}

std::string SignWithDemoKey(const std::string& APhrase) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(demo_cert::UserKeyPem, -1), BIO_free);
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr),
                                                           EVP_PKEY_free);
  // Signs the phrase with the demo key using SHA-256. The first EVP_DigestSign call, with no
  // buffer, only reports the signature length, and the second writes the signature. The result is
  // then base64 like the certificate.
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  size_t length = 0;
  EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get());
  EVP_DigestSign(context.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(APhrase.data()),
                 APhrase.size());
  std::string signature(length, '\0');
  EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                 reinterpret_cast<const unsigned char*>(APhrase.data()), APhrase.size());
  std::string text(4 * ((length + 2) / 3), '\0');
  EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                  reinterpret_cast<const unsigned char*>(signature.data()), static_cast<int>(length));
  return text;
}

TEST_F(SessionServerTest, CertificateLoginWithTheDemoCertificate) {
  InitNServer();
  const std::string phrase = "{6F9619FF-8B86-D011-B42D-00C04FC964FF}";
  const std::string blob = DemoCertificateBlob();
  // A signature over another phrase is refused.
  EXPECT_THROW(NServer->OpenCert("", phrase, SignWithDemoKey("other"), demo_cert::UserSerial, demo_cert::CaSerial,
                                 blob, 1, Date()),
               ENError);
  // A certificate text that is not the demo certificate is refused even with the right signature.
  EXPECT_THROW(NServer->OpenCert("", phrase, SignWithDemoKey(phrase), demo_cert::UserSerial, demo_cert::CaSerial,
                                 "AAAA", 1, Date()),
               ENError);
  // The right pair logs in as the certificate's user, "demo".
  NServer->OpenCert("", phrase, SignWithDemoKey(phrase), demo_cert::UserSerial, demo_cert::CaSerial, blob, 1, Date());
  EXPECT_EQ(NServer->UserName(), "demo");
  EXPECT_EQ(SessionLogin(), "demo");
}

TEST_F(SessionServerTest, ShellRequestsInTheAnonymousSession) {
  InitNServer();
  NServer->OpenNoBody();
  // The anonymous session can read the public lists: years, budgets and login parameters.
  TXmlNode years = FirstChildElement(ParseResult(ExecXML("<PUBLIC action=\"get_finyears\"/>")));
  std::vector<std::string> yearTexts;
  for (TXmlNode year : XMLPr::GetChildNodes(years)) yearTexts.push_back(year.GetAttribute("YEAR"));
  EXPECT_EQ(yearTexts, (std::vector<std::string>{"2023", "2024", "2025"}));
  TXmlNode budgets = XMLPr::Load(ExecXML("<PUBLIC action=\"budgetlist\" FINYEAR=\"2024\"/>"));
  TXmlNode first = FirstChildElement(budgets);
  EXPECT_EQ(first.Name(), "BUDGET");
  EXPECT_EQ(first.GetAttribute("ID"), "1");
  EXPECT_EQ(first.GetAttribute("CURDATE"), "2024-12-31");
  TXmlNode params = XMLPr::Load(ExecXML("<PUBLIC action=\"login_params\"/>"));
  EXPECT_EQ(params.GetAttribute("authentication.incorrect_password_count"), "3");
  NServer->Close(true);
  NServer->Open("demo", "demo", 1, Date());
  // Only after the named login is the menu request made, and its answer carries a non-empty
  // invisible attribute.
  EXPECT_NE(XMLPr::Load(ExecXML("<MENUITEM action=\"get_invisible\"/>")).GetAttribute("invisible"), "");
}

TEST_F(SessionServerTest, MetadataAndDataFetch) {
  InitNServer();
  NServer->OpenNoBody();
  TNServerMetadata metadata;
  NServer->GetMetadata("BUDGETS", metadata);
  ASSERT_EQ(metadata.Fields.size(), 2u);
  EXPECT_EQ(metadata.Fields[1].Name, "NAME");
  EXPECT_EQ(metadata.Header.at(0).DataType, dtCurrency);
  TVariant header, deleted;
  bool finished = false;
  Currency version;
  int32_t records = 0;
  // One row is asked for. Records still reports 2, finished stays false, and the version 1 reads
  // as scaled 10000.
  TVariant rows = NServer->Fetch("BUDGETS", TVariantArray{"YEAR"}, TVariantArray{"2024"}, TVariant(), TVariant(),
                                 TVariant(), 1, TVariantArray{"TOTAL"}, header, finished, version, records, deleted);
  EXPECT_EQ(records, 2);
  EXPECT_FALSE(finished);
  EXPECT_EQ(version.scaled, 10000);
  // Field 1 (NAME) of row 0, since the rows come indexed field first.
  EXPECT_EQ(rows.Array().at(1).Array().at(0).Text(), "Областной бюджет");
  EXPECT_EQ(header.Array().at(0).Text(), "2");
  EXPECT_TRUE(deleted.Array().empty());
  // An unknown provider raises the server's error.
  EXPECT_THROW(NServer->GetMetadata("NOSUCH", metadata), ENError);
}

// Renames a demo user in the server's own database, as an administrator would.
void RenameUser(const std::filesystem::path& ADatabase, const std::string& AFrom, const std::string& ATo) {
  // Changes the login in both tables that hold it, so the user and its session policy carry the
  // new name.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(ADatabase.c_str(), &db), SQLITE_OK);
  // Waits up to five seconds when the running server holds a lock on the database.
  sqlite3_busy_timeout(db, 5000);
  for (const char* table : {"users", "session_policies"}) {
    sqlite3_stmt* update = nullptr;
    const std::string sql = std::string("UPDATE ") + table + " SET login = ? WHERE login = ?";
    ASSERT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &update, nullptr), SQLITE_OK);
    sqlite3_bind_text(update, 1, ATo.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(update, 2, AFrom.c_str(), -1, SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(update), SQLITE_DONE);
    sqlite3_finalize(update);
  }
  sqlite3_close(db);
}

TEST_F(SessionServerTest, LoginWithMarkupCharactersComesBackIntact) {
  // The login holds quotes, markup characters and a CDATA end marker, so it must survive escaping
  // in the request, in the session answer and in the error message.
  const std::string login = "a\"b<c&d]]>e'f";
  // The rename happens before NServer connects, so the first login already uses the new name.
  RenameUser(server->DataDir() / "appserver.db", "auditor", login);
  InitNServer();
  NServer->Open(login, "auditor", 0, Date());
  EXPECT_EQ(SessionLogin(), login);
  // The user keeps one session: a second login is refused with the name in the message.
  try {
    ExecXML(LoginRequest(login, "auditor", "", 0, Date()));
    ADD_FAILURE() << "the second login was accepted";
  } catch (const ENError& E) {
    EXPECT_NE(E.Msg().find(login), std::string::npos) << E.Msg();
  }
  // The refused second login leaves the first session intact.
  EXPECT_EQ(SessionLogin(), login);
}

}  // namespace
}  // namespace sessiontest
