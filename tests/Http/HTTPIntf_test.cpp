// The HTTP transport: against the real reference server over both libraries,
// and against scripted loopback servers for exact bodies and bad answers.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <regex>
#include <thread>

#include "ClientIniParams.h"
#include "CompressionUtils.h"
#include "HTTPIntf.h"
#include "IniFile.h"
#include "LoopbackServers.h"
#include "NError.h"
#include "RefServer.h"
#include "SessionRequests.h"
#include "TempDir.h"
#include "Utils.h"

using namespace httptest;

namespace {

// Builds a connection from an in-memory settings text: an [HTTP] section with HttpLib and URL,
// followed by AExtra. AExtra must be whole lines, each ending in a newline, or its first key would
// run into the URL value. The settings object lives only for this call.
std::unique_ptr<TfxHTTPConnection> Connect(const std::string& AURL, const std::string& AHttpLib,
                                           const std::string& AExtra = "") {
  TMemIniFile ini;
  ini.SetText("[HTTP]\nHttpLib=" + AHttpLib + "\nURL=" + AURL + "\n" + AExtra);
  return std::make_unique<TfxHTTPConnection>(&ini);
}

// Jobs belong to a session: the connection logs in as the anonymous user.
void OpenAnonymousSession(TfxHTTPConnection& AHttp) {
  // The login answer carries SESSION_ID="digits", and those digits become the session id for later
  // calls. When the id is missing, ASSERT_TRUE records the failure but only returns from this
  // helper, so the caller goes on without a session.
  const std::string answer = AHttp.ProcessJob(LoginRequest("nobody", "", "", 0, 0), false);
  std::smatch id;
  ASSERT_TRUE(std::regex_search(answer, id, std::regex("SESSION_ID=\"(\\d+)\""))) << answer;
  AHttp.SetSessionID(std::stoll(id[1].str()));
}

// A task whose UTF-8 text is exactly ASize bytes long.
std::string RequestInfoTask(size_t ASize) {
  // head is 33 bytes and tail is 3, so for 8192 the padding is 8156 'p' bytes. One byte per
  // padding character makes the UTF-8 size exact. ASize must be at least 36.
  std::string head = "<DIAG action=\"request_info\" pad=\"", tail = "\"/>";
  return head + std::string(ASize - head.size() - tail.size(), 'p') + tail;
}

// Runs AAction and returns the ENError it raises (fails the test otherwise).
template <class TAction>
ENError RaisedENError(TAction AAction) {
  // Only an ENError is handed back. Another Exception is recorded as a failure and rethrown, and
  // anything else passes through untouched.
  try {
    AAction();
  } catch (const ENError& e) {
    return e;
  } catch (const Exception& e) {
    ADD_FAILURE() << e.ClassName() << ": " << e.Message();
    throw;
  }
  ADD_FAILURE() << "nothing was raised";
  // Throwing keeps the caller from using a made-up error when nothing was raised. The failure is
  // already recorded above.
  throw std::logic_error("no error");
}

// The library value is given in lower case on purpose: the choice ignores case.
class Transport : public ::testing::TestWithParam<std::string> {
protected:
  // Every value except "winhttp" is treated as INDY here, matching the two instantiations of the
  // suite.
  bool IsIndy() const { return GetParam() != "winhttp"; }
  std::unique_ptr<TfxHTTPConnection> Open(const std::string& AExtra = "") {
    return Connect(FServer.URL(), GetParam(), AExtra);
  }
  // A fresh reference server per test. Open points each connection at its URL, and
  // StoppedServerIsALostConnection stops it midway.
  kstest::RefServer FServer;
};

TEST_P(Transport, ProcessJobRoundTripsTextInBothEnvelopes) {
  auto http = Open();
  std::string text = "привет & <тег> 100% + a=b";
  // The task holds the text XML-escaped. The answer must return it unescaped inside CDATA, with
  // Cyrillic, ampersand, percent and plus intact, in both the form (false) and binary (true)
  // envelopes.
  std::string task = "<DIAG action=\"echo\" text=\"привет &amp; &lt;тег&gt; 100% + a=b\"/>";
  EXPECT_EQ(http->ProcessJob(task, false), "<RESULT><![CDATA[" + text + "]]></RESULT>");
  EXPECT_EQ(http->ProcessJob(task, true), "<RESULT><![CDATA[" + text + "]]></RESULT>");
  EXPECT_EQ(http->GetConnectionMode(), "HTTP");
}

TEST_P(Transport, TasksAbove8192BytesTravelCompressed) {
  auto http = Open();
  // 8192 bytes is the largest task sent as is: wire_bytes equals task_bytes and compressed is 0.
  // One byte more, 8193, switches the binary envelope to compression.
  EXPECT_EQ(http->ProcessJob(RequestInfoTask(8192), true),
            "<REQUEST method=\"job_process\" binary=\"1\" compressed=\"0\" wire_bytes=\"8192\" task_bytes=\"8192\" "
            "session_id=\"0\"/>");
  std::string above = http->ProcessJob(RequestInfoTask(8193), true);
  EXPECT_NE(above.find("binary=\"1\" compressed=\"1\""), std::string::npos) << above;
  EXPECT_NE(above.find("task_bytes=\"8193\""), std::string::npos) << above;
  // The form envelope is not compressed, even at 9000 bytes.
  std::string form = http->ProcessJob(RequestInfoTask(9000), false);
  EXPECT_NE(form.find("binary=\"0\" compressed=\"0\""), std::string::npos) << form;
}

TEST_P(Transport, LargeAnswersComeBackCompressedWhenAsked) {
  auto http = Open();
  // Both answers must be the same 100000 bytes. Only the server log, which marks the zipped answer
  // with " gz", shows that compression took place.
  std::string zipped = http->ProcessJob("<DIAG action=\"generate\" size=\"100000\" zip_result=\"1\"/>", true);
  std::string plain = http->ProcessJob("<DIAG action=\"generate\" size=\"100000\" zip_result=\"0\"/>", true);
  EXPECT_EQ(zipped.size(), 100000u);
  EXPECT_EQ(zipped, plain);
  EXPECT_NE(FServer.LogText().find(" gz status=200 DIAG/generate"), std::string::npos);
}

TEST_P(Transport, JobsStartReportFetchAndCancel) {
  auto http = Open();
  // Jobs need an open session, so the anonymous login comes first.
  OpenAnonymousSession(*http);
  int32_t job = http->StartJob("<DIAG action=\"sleep\" ms=\"100\" steps=\"2\"/>");
  ASSERT_GT(job, 0);
  TVariant status = http->GetJobStatus(job);
  ASSERT_TRUE(status.IsText());
  // rfind with position 0 tests that the status text starts with the job's own header, naming the
  // id just returned.
  EXPECT_EQ(status.Text().rfind("<job job_id=\"" + std::to_string(job) + "\"><status global_work_amount=\"", 0), 0u)
      << status.Text();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Polls every 20 ms until completion status 2 or 20 s pass. After a time-out the fetch below
  // fails the test instead of hanging.
  while (http->GetJobStatus(job).Text().find("global_completion_status=\"2\"") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(http->FetchJob(job), "<RESULT slept=\"100\"/>");
  // Cancelling a finished job returns 0, while a job still sleeping for 60 s is cancelled with a
  // nonzero result.
  EXPECT_EQ(http->CancelJob(job), 0);

  int32_t longJob = http->StartJob("<DIAG action=\"sleep\" ms=\"60000\"/>");
  EXPECT_NE(http->CancelJob(longJob), 0);
}

TEST_P(Transport, MetadataComesBackAsText) {
  auto http = Open();
  TVariant metadata = http->GetMetadata("budgets");
  ASSERT_TRUE(metadata.IsText());
  EXPECT_NE(metadata.Text().find("<fields><field type=\"2\" name=\"ID\" len=\"0\" scale=\"0\"/>"), std::string::npos);
  // An unknown provider raises nothing: the text itself starts with "error: ".
  EXPECT_EQ(http->GetMetadata("nothing").Text().rfind("error: ", 0), 0u);
}

TEST_P(Transport, StoppedServerIsALostConnection) {
  auto http = Open();
  EXPECT_NE(http->ProcessJob("<HEART_BEAT action=\"touch\"/>", false), "");
  // After Stop the same connection must report a lost connection: an ENError with E_ABORT, flagged
  // as an invalid server connection. Its message is the fixed no-connection text plus two carriage
  // returns, then the underlying reason, so it is longer than that prefix.
  FServer.Stop();
  ENError error = RaisedENError([&] { http->ProcessJob("<HEART_BEAT action=\"touch\"/>", false); });
  EXPECT_EQ(error.Code(), E_ABORT);
  EXPECT_TRUE(error.IsServerConnectionInvalid());
  EXPECT_EQ(error.Msg().rfind("Нет соединения с сервером приложений.\r\r", 0), 0u) << error.Msg();
  EXPECT_GT(error.Msg().size(), std::string("Нет соединения с сервером приложений.\r\r").size());
}

TEST_P(Transport, ServerDroppingTheConnection) {
  // The server reads the request and closes without answering.
  RawServer dropping([](int fd) { ReadRequest(fd); });
  auto http = Connect(dropping.URL(), GetParam());
  if (IsIndy()) {
    EXPECT_EQ(RaisedENError([&] { http->FetchJob(1); }).Code(), E_ABORT);
  } else {
    // The platform library reports only "cannot connect" as a lost connection.
    EXPECT_THROW(http->FetchJob(1), EOleSysError);
  }
}

TEST_P(Transport, ThroughAProxyOnLoopback) {
  ForwardingProxy proxy;
  // The proxy settings are extra lines in the [HTTP] section. The proxy must see the absolute
  // origin URL as its target and the method header of the binary envelope.
  auto http = Open("ProxyServer=127.0.0.1\nProxyPort=" + std::to_string(proxy.Port()) + "\n");
  EXPECT_EQ(http->ProcessJob("<DIAG action=\"echo\" text=\"via\"/>", true), "<RESULT><![CDATA[via]]></RESULT>");
  EXPECT_EQ(proxy.Last().Target, FServer.URL());
  EXPECT_EQ(proxy.Last().Header("method"), "job_process");
}

TEST_P(Transport, ReadTimeOutFromTheSettingsEndsInTheLostConnectionError) {
  // The server stays silent for 4 s after reading the request. With ReadTimeout=1 the call must
  // end in under 3 s, which rules out waiting for the close.
  RawServer silent([](int fd) {
    ReadRequest(fd);
    std::this_thread::sleep_for(std::chrono::seconds(4));
  });
  auto http = Connect(silent.URL(), GetParam(), "ReadTimeout=1\n");
  auto start = std::chrono::steady_clock::now();
  ENError error = RaisedENError([&] { http->FetchJob(1); });
  EXPECT_EQ(error.Code(), E_ABORT) << error.Msg();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3)) << "the time-out, not the close, ended it";
}

TEST_P(Transport, CompressedAnswerInflatesNoFurtherThanMaxAnswerSize) {
  // 3 MB of text in a few kilobytes on the wire.
  std::string answer = "gzipv2" + GzipCompress(std::string(3 << 20, 'a'));
  CaptureServer server([&answer](const httplib::Request&, httplib::Response& res) {
    res.set_content(answer, "application/octet-stream");
  });
  auto bounded = Connect(server.URL(), GetParam(), "MaxAnswerSize=2\n");
  try {
    bounded->FetchJob(1);
    ADD_FAILURE() << "the answer was inflated past the limit";
  } catch (const EAnswerTooLarge& e) {
    EXPECT_NE(e.Message().find("2 МБ"), std::string::npos) << e.Message();
  }
  EXPECT_EQ(Connect(server.URL(), GetParam(), "MaxAnswerSize=4\n")->FetchJob(1).size(), 3u << 20);
}

// Each Transport test runs once per library.
INSTANTIATE_TEST_SUITE_P(Libraries, Transport, ::testing::Values("INDY", "winhttp"));

// What fetching AJob gives: the answer text, or the text of the error raised.
std::string FetchOutcome(TfxHTTPConnection& AHttp, int32_t AJob) {
  // Turns an Exception into text prefixed "raised: ", so a dropped job can be checked by its
  // message.
  try {
    return AHttp.FetchJob(AJob);
  } catch (const Exception& e) {
    return "raised: " + e.Message();
  }
}

int32_t StartFinishedJob(TfxHTTPConnection& AHttp) {
  // Waits at most 20 s for completion status 1, not 2 as in JobsStartReportFetchAndCancel. Returns
  // the id whether or not that status arrived.
  int32_t job = AHttp.StartJob("<DIAG action=\"sleep\" ms=\"0\"/>");
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (AHttp.GetJobStatus(job).Text().find("global_completion_status=\"1\"") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return job;
}

// A client that crashed never fetches its results: the server drops them after
// the expiry and keeps only so many, and a dropped job reads as an unknown one.
TEST(TransportJobs, UnfetchedResultsExpireAndAreCapped) {
  // With a 1 s expiry, a result left unfetched for 1.5 s is gone. Fetching it gives the same
  // not-found text as the never-started id 999999, and asking its status raises.
  kstest::RefServer expiring({"--job-expiry-seconds", "1"});
  auto http = Connect(expiring.URL(), "INDY");
  OpenAnonymousSession(*http);
  const std::string unknown = FetchOutcome(*http, 999999);
  ASSERT_NE(unknown.find("999999 не найдено"), std::string::npos) << unknown;
  const int32_t abandoned = StartFinishedJob(*http);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_NE(FetchOutcome(*http, abandoned).find(std::to_string(abandoned) + " не найдено"), std::string::npos);
  EXPECT_ANY_THROW(http->GetJobStatus(abandoned));

  // With at most two kept results, the third finished job pushes out the first, while the other
  // two still fetch theirs.
  kstest::RefServer capped({"--max-kept-jobs", "2"});
  http = Connect(capped.URL(), "INDY");
  OpenAnonymousSession(*http);
  const int32_t oldest = StartFinishedJob(*http);
  const int32_t kept = StartFinishedJob(*http);
  const int32_t newest = StartFinishedJob(*http);
  EXPECT_NE(FetchOutcome(*http, oldest).find(std::to_string(oldest) + " не найдено"), std::string::npos);
  EXPECT_EQ(FetchOutcome(*http, kept), "<RESULT slept=\"0\"/>");
  EXPECT_EQ(FetchOutcome(*http, newest), "<RESULT slept=\"0\"/>");
}

// Scripted answers: every request gets the body the test sets.
class ScriptedAnswers : public ::testing::Test {
protected:
  // The lock pairs with the server callback, which reads FBody and FStatus on the server's own
  // thread.
  void Answer(std::string ABody, int AStatus = 200) {
    std::lock_guard<std::mutex> lock(FLock);
    FBody = std::move(ABody);
    FStatus = AStatus;
  }
  std::unique_ptr<TfxHTTPConnection> Open(const std::string& AHttpLib = "") { return Connect(FServer.URL(), AHttpLib); }

  std::mutex FLock;
  std::string FBody = "ok";
  int FStatus = 200;
  // Declared after FLock, FBody and FStatus, so those exist before the server can call back.
  // Members are destroyed in reverse order, so the server stops before they go.
  CaptureServer FServer{[this](const httplib::Request&, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(FLock);
    res.status = FStatus;
    res.set_content(FBody, "text/plain");
  }};
};

TEST_F(ScriptedAnswers, FormBodyCarriesMethodSessionAndEncodedParameters) {
  auto http = Open();
  Answer("<job job_id=\"5\"/>");
  http->FetchJob(3);
  // The form body order is method, sessionid, then the method's own parameters. The session is 0
  // before SetSessionID.
  EXPECT_EQ(FServer.Last().Body, "method=job_fetch&sessionid=0&job_id=3");
  http->SetSessionID(12);
  EXPECT_EQ(http->StartJob("<T a='1 2'/>"), 5);
  TCapturedRequest start = FServer.Last();
  // The task is percent-encoded in full, spaces, quotes, angle brackets, equals sign and slash
  // included. The form request carries no Cookie header.
  EXPECT_EQ(start.Body, "method=job_start&sessionid=12&task=%3CT%20a%3D%271%202%27%2F%3E");
  EXPECT_EQ(start.Header("Content-Type"), CONTENT_TYPE_FORM);
  EXPECT_FALSE(start.HasHeader("Cookie"));
  http->GetMetadata("Бюджеты");
  // The Cyrillic provider name arrives as raw text, not percent-encoded like the task.
  EXPECT_EQ(FServer.Last().Body, "method=get_metadata&sessionid=12&provider_name=Бюджеты");
  http->Disconnect();
  // Disconnect puts the session back to 0, and the minus sign of -4 is encoded as %2D.
  http->GetJobStatus(-4);
  EXPECT_EQ(FServer.Last().Body, "method=job_get_status&sessionid=0&job_id=%2D4");
}

TEST_F(ScriptedAnswers, BinaryEnvelopePutsMethodAndSessionInHeaders) {
  auto http = Open();
  http->SetSessionID(7);
  // The binary envelope sends the task bare and moves method and session into headers.
  http->ProcessJob("<T/>", true);
  TCapturedRequest got = FServer.Last();
  EXPECT_EQ(got.Body, "<T/>");
  EXPECT_EQ(got.Header("method"), "job_process");
  EXPECT_EQ(got.Header("sessionid"), "7");
  EXPECT_EQ(got.Header("Content-Type"), "application/octet-stream");
  // A form request that follows carries no leftover headers.
  http->FetchJob(1);
  EXPECT_FALSE(FServer.Last().HasHeader("method"));
}

TEST_F(ScriptedAnswers, CompressedAnswerLosesTrailingLineEndsAndZeros) {
  auto http = Open();
  Answer("gzipv2" + GzipCompress(std::string("<R>ответ</R>\r\n\0\0", 19)));
  // The trailing CR LF is gone from the answer in both envelopes.
  EXPECT_EQ(http->ProcessJob("<T/>", true), "<R>ответ</R>");
  EXPECT_EQ(http->FetchJob(1), "<R>ответ</R>");
}

TEST_F(ScriptedAnswers, CancelReadsTheOkValue) {
  auto http = Open();
  Answer("<job ok=\"0\"/>");
  // CancelJob returns the ok attribute as a number: "0" gives 0 and "1" gives nonzero.
  EXPECT_EQ(http->CancelJob(1), 0);
  Answer("<job ok=\"1\"/>");
  EXPECT_NE(http->CancelJob(1), 0);
}

TEST_F(ScriptedAnswers, MalformedJobAnswers) {
  auto http = Open();
  // A job element without job_id, and one with an unterminated attribute value, both raise the
  // same XML extraction error.
  for (const char* answer : {"<job/>", "<job job_id=\"5/>"}) {
    Answer(answer);
    try {
      http->StartJob("<T/>");
      ADD_FAILURE() << answer;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "XMLPr.ExtractVal:\rXML format error!");
    }
  }
  Answer("<job ok=\"yes\"/>");
  // A non-numeric ok value raises a conversion error instead of counting as false.
  EXPECT_THROW(http->CancelJob(1), EConvertError);
}

TEST_F(ScriptedAnswers, StatusOtherThan200RaisesTheStatusText) {
  auto http = Open();
  Answer("details", 500);
  try {
    // Status 500 must raise an ordinary Exception carrying the reason phrase, not an ENError, so
    // callers do not treat it as a lost connection.
    http->ProcessJob("<T/>", false);
    FAIL();
  } catch (const ENError&) {
    FAIL() << "a server status is not a lost connection";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Internal Server Error");
  }
}

TEST_F(ScriptedAnswers, BadAnswerBytesGiveClearErrors) {
  auto http = Open();
  // Bytes that are not valid UTF-8, and a gzip stream cut in half, both raise EPayloadError.
  Answer("\xC0\xAF not utf-8");
  EXPECT_THROW(http->ProcessJob("<T/>", false), EPayloadError);
  std::string gz = "gzipv2" + GzipCompress(std::string(20000, 'z'));
  Answer(gz.substr(0, gz.size() / 2));
  EXPECT_THROW(http->FetchJob(1), EPayloadError);
}

TEST_F(ScriptedAnswers, LibraryChoiceIgnoresCase) {
  for (const char* lib : {"winhttp", "WinHttp"}) {
    // Only a case-insensitive match for winhttp sends Accept-Encoding: identity. Empty, INDY and
    // any other value send no such header, like INDY.
    Open(lib)->FetchJob(1);
    EXPECT_EQ(FServer.Last().Header("Accept-Encoding"), "identity") << lib;
  }
  for (const char* lib : {"", "INDY", "other"}) {
    Open(lib)->FetchJob(1);
    EXPECT_FALSE(FServer.Last().HasHeader("Accept-Encoding")) << lib;
  }
}

TEST(TransportFailures, RefusedConnectionIsALostConnectionForBothLibraries) {
  // Nothing is expected to listen on a port from UnusedPort. Both libraries must report the
  // refused connect as E_ABORT.
  std::string url = "http://127.0.0.1:" + std::to_string(UnusedPort()) + "/kelda";
  for (const char* lib : {"INDY", "WINHTTP"}) {
    auto http = Connect(url, lib);
    ENError error = RaisedENError([&] { http->StartJob("<T/>"); });
    EXPECT_EQ(error.Code(), E_ABORT) << lib;
  }
}

// One row of the proxy table: the settings lines, then the proxy server, port, auto-authentication
// flag and user name the request must end up with.
struct ProxyCase {
  const char* settings;
  const char* server;
  const char* port;
  bool autoAuth;
  const char* user;
};
// The settings lines with every character that is not a letter or digit as "_".
void PrintTo(const ProxyCase& c, std::ostream* os) {
  // An empty settings text prints as "none"; gtest shows this text as the parameter value.
  std::string name = *c.settings ? c.settings : "none";
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  *os << name;
}

class ProxySetup : public ::testing::TestWithParam<ProxyCase> {
protected:
  // http_proxy is set for every row, so the table shows when the environment proxy is taken (only
  // with ProxyEnable=true) and when it is ignored.
  void SetUp() override { setenv("http_proxy", "http://envhost:8118", 1); }
  void TearDown() override { unsetenv("http_proxy"); }
};

TEST_P(ProxySetup, FollowsTheSettings) {
  // Port 1 is never contacted; only the request's proxy settings are read back.
  auto http = Connect("http://127.0.0.1:1/", "", GetParam().settings);
  IfxHttpRequest& r = http->HTTP();
  EXPECT_EQ(r.GetProxyServer(), GetParam().server);
  EXPECT_EQ(r.GetProxyPort(), GetParam().port);
  EXPECT_EQ(r.GetProxyAutoAuth(), GetParam().autoAuth);
  EXPECT_EQ(r.GetProxyUserName(), GetParam().user);
}

// ProxyServer alone turns the proxy on with automatic authentication. ProxyEnable=FALSE overrides
// ProxyServer. Manual or TRUE authentication passes the user and turns automatic authentication
// off. Auto and none drop the user. The port stays empty unless given, or taken from the
// environment.
INSTANTIATE_TEST_SUITE_P(
    Table, ProxySetup,
    ::testing::Values(
        ProxyCase{"", "", "", false, ""},
        ProxyCase{"ProxyServer=p\nProxyPort=3128\n", "p", "3128", true, ""},
        ProxyCase{"ProxyEnable=FALSE\nProxyServer=p\n", "", "", false, ""},
        ProxyCase{"ProxyEnable=true\n", "envhost", "8118", true, ""},
        ProxyCase{"ProxyServer=p\nProxyAuthentication=manual\nProxyUser=u\nProxyPassword=w\n", "p", "", false, "u"},
        ProxyCase{"ProxyServer=p\nProxyAuthentication=TRUE\nProxyUser=u2\n", "p", "", false, "u2"},
        ProxyCase{"ProxyServer=p\nProxyAuthentication=Auto\nProxyUser=u\n", "p", "", true, ""},
        ProxyCase{"ProxyServer=p\nProxyAuthentication=none\nProxyUser=u\n", "p", "", false, ""}));

TEST(TransportSettings, WithoutASettingsObjectTheSettingsFileIsRead) {
  kstest::TempDir dir;
  auto file = dir.WriteFile("kelda2clnt.ini", "[SERVER]\nServerMode=HTTP\n[HTTP]\nURL=http://127.0.0.1:9/x\n");
  // With nullptr the connection reads the file named by the global IniFileName through the cached
  // client parameters, so both are swapped in. They are restored and reset right after
  // construction, so later tests see the usual settings.
  std::string saved = IniFileName;
  IniFileName = file.string();
  ResetClientIniParams();
  TfxHTTPConnection http(nullptr);
  IniFileName = saved;
  ResetClientIniParams();
  EXPECT_EQ(http.URL(), "http://127.0.0.1:9/x");
}

}  // namespace
