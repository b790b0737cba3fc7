// The session facade over CORBA against the reference server, beside the
// same calls over HTTP: logins, tasks and their answers, server errors,
// metadata and data fetch, a dropped server and the reconnect question, and
// a session closed while the server is gone.
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <optional>

#include "CorbaIntf.h"
#include "KsMessageBoxFlags.h"
#include "NError.h"
#include "NSysUtils.h"
#include "NXMLUtils.h"
#include "SessionDemoCertificate.h"
#include "SessionFixture.h"
#include "Utils.h"
#include "UserInteraction.h"

namespace sessiontest {
namespace {

// The destructor calls NServer->Done so each test leaves the shared session released. Each test
// chooses its own Init (CORBA settings, HTTP settings or its own TCorbaIntf) before logging in.
class CorbaSessionTest : public KernelTest {
protected:
  ~CorbaSessionTest() override { NServer->Done(); }

  // Only points the shared session at the reference server's CORBA address; no login happens here,
  // so each test opens the session it needs afterwards.
  void InitCorba() {
    TMemIniFile settings = CorbaSettings(server->CorbaServer());
    NServer->Init(&settings);
  }
  // Runs the session diagnostic task and returns its login attribute, a short probe that a task
  // reaches the server and shows which user it runs as.
  std::string SessionLogin() { return XMLPr::Load(ExecXML("<DIAG action=\"session\"/>")).GetAttribute("login"); }
  std::string LogText() const { return kstest::ReadFile(LogFileName()); }

  // Held in an optional so that tests can stop it and have its ports and data directory still
  // available for a restart.
  std::optional<kstest::RefServer> server{std::in_place};
};

// Returns the ENError code the call throws, or 0 when it does not throw; any other exception type
// passes through to the test.
int32_t ErrorCodeOf(const std::function<void()>& ACall) {
  try {
    ACall();
  } catch (const ENError& E) {
    return E.Code();
  }
  return 0;
}

TEST_F(CorbaSessionTest, OpenExecXMLCloseWithASessionIdAboveTwoToTheThirtySecond) {
  InitCorba();
  EXPECT_EQ(NServer->ConnectionMode(), "CORBA");
  NServer->Open("root", "wqmz", 1, Date());
  const int64_t id = NServer->SessionID();
  // The id must not fit in 32 bits, so the low-bits check below means something: for id 4294967301
  // (2^32 + 5) low is "5", and the log must contain "session=5 ", where the trailing space rules
  // out a match on, say, "session=57".
  EXPECT_GT(id, int64_t{1} << 32);
  EXPECT_EQ(SessionLogin(), "root");
  // The bridge carries the low 32 bits, and the server found the session by them.
  const std::string low = std::to_string(static_cast<uint64_t>(id) & 0xFFFFFFFFu);
  EXPECT_NE(server->LogText().find("corba ProcessJob session=" + low + " "), std::string::npos);
  NServer->Close(true);
  EXPECT_FALSE(NServer->Active());
  // The remote objects went with the session: a call now fails clearly, before reaching the bridge.
  try {
    SessionLogin();
    ADD_FAILURE() << "a task ran after the session was closed";
  } catch (const ENError& E) {
    EXPECT_EQ(E.Code(), E_ABORT);
    EXPECT_NE(E.Msg().find("not connected"), std::string::npos) << E.Msg();
  }
  // A wrong password must throw an ENError with a nonzero code and leave the session inactive; an
  // anonymous OpenNoBody afterwards must still succeed.
  EXPECT_NE(ErrorCodeOf([&] { NServer->Open("root", "nope", 0, Date()); }), 0);
  EXPECT_FALSE(NServer->Active());
  NServer->OpenNoBody();
  EXPECT_EQ(SessionLogin(), "nobody");
}

TEST_F(CorbaSessionTest, TasksAnswerAsOverHttp) {
  const std::string tasks[] = {
      "<DIAG action=\"echo\" text=\"Кириллица и &amp; знаки\"/>",
      "<DIAG action=\"generate\" size=\"20000\" zip_result=\"1\"/>",  // answered in the gzipv2 form
      "<DIAG action=\"echo\" text=\"" + std::string(30000, 'z') + "\"/>",  // sent in it
      "<PUBLIC action=\"get_finyears\"/>",
      "<PUBLIC action=\"budgetlist\" FINYEAR=\"2024\"/>",
      "<DIAG action=\"session\"/>",
      "<DIAG action=\"fail\" code=\"1501\" message=\"Ошибка\"/>",
      "<JOB action=\"run\" timeout=\"60\"/>",
  };
  // Each run builds a local TNServer inside a TNServerScope, separate from the fixture's NServer,
  // and logs in as demo. A job answer is reduced to "job started" whenever it begins with "job
  // started:", because the text after that prefix is not compared between the two transports.
  auto answers = [&](TMemIniFile ASettings) {
    TNServer session;
    TNServerScope current(&session);
    session.Init(&ASettings);
    session.Open("demo", "demo", 1, Date());
    std::vector<std::string> texts;
    for (const std::string& task : tasks) {
      std::string answer;
      session.ProcessJob(task, answer);
      texts.push_back(answer.rfind("job started:", 0) == 0 ? "job started" : answer);
    }
    session.Close(true);
    return texts;
  };
  // CORBA runs first and HTTP second against the same server; every answer must match at the same
  // index.
  std::vector<std::string> overCorba = answers(CorbaSettings(server->CorbaServer()));
  std::vector<std::string> overHttp = answers(HttpSettings(server->URL()));
  ASSERT_EQ(overCorba.size(), overHttp.size());
  for (size_t i = 0; i < overCorba.size(); ++i) EXPECT_EQ(overCorba[i], overHttp[i]) << tasks[i];
  // The generated answer comes back in the compressed form, yet after the session unpacks it the
  // text has exactly the requested 20000 characters.
  EXPECT_EQ(overCorba[1].size(), 20000u);
  EXPECT_NE(overCorba[5].find("login=\"demo\""), std::string::npos) << overCorba[5];
  EXPECT_EQ(overCorba[7], "job started");
  EXPECT_NE(server->LogText().find("corba ProcessJob"), std::string::npos);
  // The " gz " log entry shows the compressed form really crossed the CORBA channel, not just a
  // plain answer.
  EXPECT_NE(server->LogText().find(" gz "), std::string::npos);
}

TEST_F(CorbaSessionTest, ServerErrorsKeepTheirCodeAndText) {
  InitCorba();
  NServer->OpenNoBody();
  try {
    ExecXML("<DIAG action=\"fail\" code=\"1501\" message=\"Лимиты превышены\"/>");
    FAIL() << "no error";
  } catch (const ENError& E) {
    EXPECT_EQ(E.Code(), 1501);
    EXPECT_EQ(E.Msg(), "Лимиты превышены");
  }
  TNServerMetadata metadata;
  try {
    NServer->GetMetadata("NOSUCH", metadata);
    FAIL() << "no error";
  } catch (const ENError& E) {
    EXPECT_EQ(E.Msg(), "Неизвестный поставщик данных: NOSUCH");
  }
}

TEST_F(CorbaSessionTest, MetadataInTheArrayFormAndDataFetch) {
  InitCorba();
  NServer->OpenNoBody();
  TNServerMetadata overCorba, overHttp;
  NServer->GetMetadata("BUDGETS", overCorba);
  EXPECT_TRUE(NServer->Initialized());
  ASSERT_EQ(overCorba.Fields.size(), 2u);
  EXPECT_EQ(overCorba.Fields[1].Name, "NAME");
  EXPECT_EQ(overCorba.Header.at(0).DataType, dtCurrency);
  TNServer http;
  TMemIniFile settings = HttpSettings(server->URL());
  http.Init(&settings);
  http.GetMetadata("BUDGETS", overHttp);
  // The Fields, Header and Params lists are each compared entry by entry on Name, DataType, Length
  // and Scale, so the array form read over CORBA has to decode to the same descriptions as HTTP.
  for (auto [corba, plain] : {std::pair{&overCorba.Fields, &overHttp.Fields}, std::pair{&overCorba.Header, &overHttp.Header},
                              std::pair{&overCorba.Params, &overHttp.Params}}) {
    ASSERT_EQ(corba->size(), plain->size());
    for (size_t i = 0; i < corba->size(); ++i) {
      EXPECT_EQ((*corba)[i].Name, (*plain)[i].Name);
      EXPECT_EQ((*corba)[i].DataType, (*plain)[i].DataType);
      EXPECT_EQ((*corba)[i].Length, (*plain)[i].Length);
      EXPECT_EQ((*corba)[i].Scale, (*plain)[i].Scale);
    }
  }
  TVariant header, deleted;
  bool finished = false;
  Currency version;
  int32_t records = 0;
  // rows is an array of row arrays: at(1).at(0) is the first column of the second of the 2
  // records.
  TVariant rows = NServer->Fetch("BUDGETS", TVariantArray{"YEAR"}, TVariantArray{"2024"}, TVariant(), TVariant(),
                                 TVariant(), 1, TVariantArray{"TOTAL"}, header, finished, version, records, deleted);
  EXPECT_EQ(records, 2);
  EXPECT_EQ(rows.Array().at(1).Array().at(0).Text(), "Областной бюджет");
}

// Interactive mode with the server stopped: the queued IDNO answers the reconnect question, so the
// loss is raised as E_ABORT whose message starts with the no-connection text followed by "CORBA ".
TEST_F(CorbaSessionTest, LostConnectionAnsweredNoRaisesTheLossLikeHttp) {
  InitCorba();
  NServer->SetInteractive(true);
  NServer->OpenNoBody();
  server->Stop();
  QueueNextAnswer(IDNO);
  try {
    SessionLogin();
    FAIL() << "no exception";
  } catch (const ENError& E) {
    EXPECT_EQ(E.Code(), E_ABORT);
    EXPECT_EQ(E.Msg().rfind("Нет соединения с сервером приложений.\r\rCORBA ", 0), 0u) << E.Msg();
  }
}

// Stands in for the user: restarts the server on its ports, then answers Yes.
class RestartingInteraction : public IUserInteraction {
public:
  // Must be set before any question arrives: calling an empty std::function throws.
  std::function<void()> OnQuestion;
  std::vector<std::string> Questions;
  // Records the question text, runs OnQuestion, then always answers Yes so the session retries the
  // call.
  int MessageBox(const std::string& text, const std::string&, int) override {
    Questions.push_back(text);
    OnQuestion();
    return IDYES;
  }
  int MessageDialog(TMsgDlgType, const std::string&, const std::string&, TMsgDlgButtons) override { return mrOk; }
  int ErrorDialog(const ENError&, bool) override { return mrCancel; }
  void ShowException(const Exception&) override {}
};

// The server is restarted from inside the question on the same HTTP and CORBA ports and the same
// database file, so the retried call reaches the same session and still reports "nobody". Exactly
// one question must have been asked.
TEST_F(CorbaSessionTest, LostConnectionAnsweredYesRepeatsTheCallOnTheSameSession) {
  InitCorba();
  NServer->SetInteractive(true);
  NServer->OpenNoBody();
  const int port = server->Port(), corbaPort = server->CorbaPort();
  const std::string database = (server->DataDir() / "appserver.db").string();
  server->Stop();
  std::optional<kstest::RefServer> restarted;
  auto interaction = std::make_unique<RestartingInteraction>();
  RestartingInteraction& user = *interaction;
  user.OnQuestion = [&] {
    restarted.emplace(std::vector<std::string>{"--port", std::to_string(port), "--corba-port",
                                               std::to_string(corbaPort), "--db", database});
  };
  SetUserInteraction(std::move(interaction));
  EXPECT_EQ(SessionLogin(), "nobody");
  ASSERT_EQ(user.Questions.size(), 1u);
  EXPECT_EQ(user.Questions[0], "Нет соединения с сервером приложений.\r\rПопробовать восстановить?");
  // Clears the test's interaction before `user` and `restarted` go out of scope.
  SetUserInteraction(nullptr);
}

TEST_F(CorbaSessionTest, ClosingAgainstAStoppedServerReleasesEverythingAndKeepsTheLogoutError) {
  TMemIniFile settings = CorbaSettings(server->CorbaServer());
  // A shared TCorbaIntf handed to Init, so the test can still check after Close that the bridge
  // connection was released.
  auto corba = std::make_shared<TCorbaIntf>(&settings);
  NServer->Init(corba);
  NServer->Open("root", "wqmz", 0, Date());
  server->Stop();
  try {
    NServer->Close(true);
    FAIL() << "the logout against a stopped server succeeded";
  } catch (const ENError& E) {
    EXPECT_EQ(E.Code(), E_ABORT);
    // The logout's error, not the one of telling the session provider.
    EXPECT_NE(E.Msg().find("TransactEngine"), std::string::npos) << E.Msg();
  }
  EXPECT_FALSE(NServer->Active());
  EXPECT_FALSE(corba->Connected());
  // The failure to reset the session id is only logged, while the thrown error stays the logout's
  // own.
  EXPECT_NE(LogText().find("CORBA: resetting the session id failed: "), std::string::npos) << LogText();
  EXPECT_NE(LogText().find("SessionProvider"), std::string::npos);
}

// PEM certificate to DER, then to base64. The buffer is 4 * ceil(n / 3) characters: a 1000-byte
// DER gives 4 * 334 = 1336.
std::string DemoCertificateBlob() {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(demo_cert::UserCertificatePem, -1), BIO_free);
  std::unique_ptr<X509, decltype(&X509_free)> cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr), X509_free);
  unsigned char* der = nullptr;
  int length = i2d_X509(cert.get(), &der);
  std::string blob(4 * ((static_cast<size_t>(length) + 2) / 3), '\0');
  EVP_EncodeBlock(reinterpret_cast<unsigned char*>(blob.data()), der, length);
  OPENSSL_free(der);
  return blob;
}

// EVP_DigestSign is called twice: first with no buffer to learn the largest size, then to sign,
// which may lower length. The base64 size uses that final length: a 256-byte signature gives 4 *
// 86 = 344 characters.
std::string SignWithDemoKey(const std::string& APhrase) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(demo_cert::UserKeyPem, -1), BIO_free);
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr),
                                                           EVP_PKEY_free);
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

// With UseSSL on and a provider that does not exist, a certificate login still succeeds and only
// logs that the channel is not secured. A later password login asks that provider and throws
// EOleSysError, leaving the session inactive.
TEST_F(CorbaSessionTest, CertificateLoginWithUseSSLNeverAsksTheCertificateProvider) {
  TMemIniFile settings = CorbaSettings(server->CorbaServer());
  settings.WriteString("CORBA", "UseSSL", "TRUE");
  settings.WriteString("CORBA", "SSLProvider", "NoSuch.Provider");
  NServer->Init(&settings);
  const std::string phrase = "{6F9619FF-8B86-D011-B42D-00C04FC964FF}";
  NServer->OpenCert("", phrase, SignWithDemoKey(phrase), demo_cert::UserSerial, demo_cert::CaSerial,
                    DemoCertificateBlob(), 1, Date());
  EXPECT_EQ(NServer->UserName(), "demo");
  EXPECT_EQ(SessionLogin(), "demo");
  EXPECT_NE(LogText().find("the channel is not secured by the certificate provider"), std::string::npos);
  // A password login asks for it, and fails clearly since it does not exist.
  NServer->Close(true);
  EXPECT_THROW(NServer->Open("demo", "demo", 1, Date()), EOleSysError);
  EXPECT_FALSE(NServer->Active());
}

}  // namespace
}  // namespace sessiontest
