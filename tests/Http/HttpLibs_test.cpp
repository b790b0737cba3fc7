// Both HTTP libraries against servers on loopback: what goes on the wire,
// statuses, redirects, cookies, the connection pool, failures, proxy, https.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <future>
#include <thread>

#include "HTTPIntf.h"
#include "HTTPLib_Indy.h"
#include "LoopbackServers.h"
#include "TempDir.h"
#include "TestCertificate.h"
#include "Utils.h"

using namespace httptest;

namespace {

// The fixture is parameterized by library name, so each TEST_P runs once for every value given to
// INSTANTIATE_TEST_SUITE_P. Each test builds its own library and its own list of servers.
class HttpLibs : public ::testing::TestWithParam<std::string> {
protected:
  bool IsIndy() const { return GetParam() == "INDY"; }
  // The library is created on first use and the same instance is returned afterwards, so every
  // request within one test goes through one library.
  IfxHttpLibPtr Lib() { return FLib ? FLib : (FLib = CreateHttpLibByName(GetParam())); }
  // Each call makes a new request object on the shared library. Settings made on one request
  // object do not carry over to the next call.
  IfxHttpRequestPtr Request() { return CreateHttpRequest(Lib()); }

  // The exception a request raises, as the library reports it.
  std::unique_ptr<Exception> FailureOf(const TfxHttpRequestParams& AParams) {
    try {
      Lib()->DoRequest(AParams);
    } catch (const Exception& e) {
      // The exception is copied through Clone because the caught reference is gone once the catch
      // block ends, and callers still inspect it with SameError and Message.
      return e.Clone();
    }
    // Getting here means DoRequest returned normally. The test is marked failed, and the nullptr
    // makes the caller's ASSERT_TRUE stop it.
    ADD_FAILURE() << "the request did not fail";
    return nullptr;
  }

  // Servers outlive the library: a pooled keep-alive connection would otherwise hold up their stop.
  template <class TServer, class... TArgs>
  TServer& Make(TArgs&&... AArgs) {
    // Holding the server as shared_ptr<void> still runs TServer's destructor, because make_shared
    // captures the right deleter when the pointer is created.
    auto server = std::make_shared<TServer>(std::forward<TArgs>(AArgs)...);
    FServers.push_back(server);
    return *server;
  }

  std::vector<std::shared_ptr<void>> FServers;
  IfxHttpLibPtr FLib;
};

// Builds parameters through Init for tests that call DoRequest directly instead of going through a
// request object.
TfxHttpRequestParams Params(const std::string& AMethod, const std::string& AURL) {
  TfxHttpRequestParams p;
  p.Init(AMethod, AURL);
  return p;
}

TEST_P(HttpLibs, PostSendsBodyTypeCustomHeadersAndCookies) {
  auto& server = Make<CaptureServer>();
  auto request = Request();
  // Each custom header is given in name=value form and must arrive at the server as a separate
  // header with that name.
  request->CustomHeaders() = {"method=job_process", "sessionid=12"};
  IfxHttpResponsePtr response;
  // The explicit length 9 keeps the leading NUL byte, which a constructor from a bare literal
  // would stop at. The equality check on got.Body therefore covers binary data and a 0xFF byte.
  std::string body("\x00\x01gzipv2\xFF", 9);
  ASSERT_TRUE(request->Post(server.URL(), body, response, "a=1;b=2"));
  EXPECT_EQ(response->Body(), "ok");
  TCapturedRequest got = server.Last();
  EXPECT_EQ(got.Method, "POST");
  EXPECT_EQ(got.Target, "/kelda");
  EXPECT_EQ(got.Body, body);
  EXPECT_EQ(got.Header("Content-Type"), "application/octet-stream");
  EXPECT_EQ(got.Header("method"), "job_process");
  EXPECT_EQ(got.Header("sessionid"), "12");
  // The same "a=1;b=2" is sent through both libraries. INDY rewrites the separator to "; ", while
  // the other passes the string through unchanged.
  EXPECT_EQ(got.Header("Cookie"), IsIndy() ? "a=1; b=2" : "a=1;b=2");
  // The two libraries add different default headers, so each branch checks only what its own
  // library sends.
  if (IsIndy()) {
    EXPECT_EQ(got.Header("Accept"), "*/*");
    EXPECT_FALSE(got.HasHeader("Accept-Encoding"));
  } else {
    EXPECT_EQ(got.Header("Accept-Encoding"), "identity");
  }
}

TEST_P(HttpLibs, FormPostAndTheContentTypeOverride) {
  auto& server = Make<CaptureServer>();
  auto request = Request();
  std::string text;
  // No content type is set here, so the check on the next line shows that CONTENT_TYPE_FORM is the
  // default for PostText.
  ASSERT_TRUE(request->PostText(server.URL(), "method=x&sessionid=0&", text));
  EXPECT_EQ(server.Last().Header("Content-Type"), CONTENT_TYPE_FORM);
  EXPECT_EQ(server.Last().Body, "method=x&sessionid=0&");
  // SetContentType stays on this request object and replaces the default for the later Post call.
  request->SetContentType("text/xml");
  IfxHttpResponsePtr response;
  ASSERT_TRUE(request->Post(server.URL(), "<a/>", response, ""));
  EXPECT_EQ(server.Last().Header("Content-Type"), "text/xml");
}

TEST_P(HttpLibs, StatusOtherThan200ReturnsFalseAndKeepsTheResponse) {
  auto& server = Make<CaptureServer>([](const httplib::Request&, httplib::Response& res) {
    res.status = 503;
    res.set_content("busy", "text/plain");
  });
  IfxHttpResponsePtr response;
  // A 503 makes PostText return false, but the response is still filled in, with its status,
  // reason text and body.
  EXPECT_FALSE(Request()->PostText(server.URL(), "x", response, ""));
  ASSERT_TRUE(response);
  EXPECT_EQ(response->StatusCode(), 503);
  EXPECT_EQ(response->StatusText(), "Service Unavailable");
  EXPECT_EQ(response->Body(), "busy");
}

TEST_P(HttpLibs, RedirectsAreFollowedAndGetFileWritesTheBody) {
  auto& server = Make<CaptureServer>([](const httplib::Request& req, httplib::Response& res) {
    if (req.path == "/old") res.set_redirect("/new");
    else res.set_content("\xEF\xBB\xBFфайл", "text/plain");
  });
  std::string text;
  ASSERT_TRUE(Request()->GetText(server.URL("/old"), text));
  EXPECT_EQ(text, "файл");
  kstest::TempDir dir;
  // A fresh request on /old again, so the redirect is followed on the file path as well as on the
  // text path.
  ASSERT_TRUE(Request()->GetFile(server.URL("/old"), (dir.Path() / "f.bin").string()));
  EXPECT_EQ(kstest::ReadFile(dir.Path() / "f.bin"), "\xEF\xBB\xBFфайл");
}

TEST_P(HttpLibs, SetCookieIsReportedInTheResponse) {
  auto& server = Make<CaptureServer>([](const httplib::Request&, httplib::Response& res) {
    res.set_header("Set-Cookie", "sid=42; Path=/");
    res.set_content("ok", "text/plain");
  });
  std::string cookies, text;
  ASSERT_TRUE(Request()->PostText(server.URL(), "x", cookies, text));
  // INDY reports only the name=value pair, while the other library reports the whole Set-Cookie
  // value, attributes included.
  EXPECT_EQ(cookies, IsIndy() ? "sid=42" : "sid=42; Path=/");
}

TEST_P(HttpLibs, RefusedConnectionIsAConnectionFailure) {
  // UnusedPort gives a loopback port that nothing listens on, so the connection is refused rather
  // than timing out.
  auto error = FailureOf(Params("POST", "http://127.0.0.1:" + std::to_string(UnusedPort()) + "/kelda"));
  ASSERT_TRUE(error);
  EXPECT_TRUE(Lib()->SameError(*error, HTTP_ERR_CONNECTION)) << error->Message();
  // A different code must not match this error, and a plain Exception that the library did not
  // raise must not match HTTP_ERR_CONNECTION either.
  EXPECT_FALSE(Lib()->SameError(*error, 900));
  EXPECT_FALSE(Lib()->SameError(Exception("other"), HTTP_ERR_CONNECTION));
}

TEST_P(HttpLibs, DroppedConnectionFailsCleanly) {
  // The handler only reads the request and returns. RawServer then closes the socket, so the
  // client gets no status line at all.
  auto& server = Make<RawServer>([](int fd) { ReadRequest(fd); });
  auto error = FailureOf(Params("POST", server.URL()));
  ASSERT_TRUE(error);
  // The built-in library counts a reset as a lost connection; the platform one only "cannot connect".
  EXPECT_EQ(Lib()->SameError(*error, HTTP_ERR_CONNECTION), IsIndy()) << error->Message();
}

TEST_P(HttpLibs, AnswerCutHalfWayFailsCleanly) {
  auto& server = Make<RawServer>([](int fd) {
    ReadRequest(fd);
    // The headers promise 1000 body bytes, but only 7 are sent before the server closes the
    // socket. The client must fail on the short body instead of returning it.
    SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\npartial");
  });
  EXPECT_TRUE(FailureOf(Params("POST", server.URL())));
}

TEST_P(HttpLibs, ConnectionTheServerClosedWhileIdleIsOpenedAgain) {
  // Each connection carries one answer, then the server closes it as an idle keep-alive one.
  auto& server = Make<RawServer>([](int fd) {
    ReadRequest(fd);
    SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
  });
  auto request = Request();
  for (int i = 0; i < 3; ++i) {
    std::string text;
    EXPECT_TRUE(request->PostText(server.URL(), "x", text)) << "request " << i;
    EXPECT_EQ(text, "ok");
    // The pause lets the server's close reach the client, so each new request finds its previous
    // connection already shut and must open another one.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

TEST_P(HttpLibs, UnsupportedAddressesGiveAClearError) {
  // The cases are a non-http scheme, a file URL, a URL with no scheme and an empty string. Each
  // must throw Exception, not just return false.
  for (const char* url : {"ftp://127.0.0.1/kelda", "file:///etc/hostname", "127.0.0.1/kelda", ""}) {
    std::string text;
    EXPECT_THROW(Request()->PostText(url, "x", text), Exception) << url;
  }
}

TEST_P(HttpLibs, EnvironmentProxyIsNotPickedUpOnItsOwn) {
  auto& proxy = Make<ForwardingProxy>();
  auto& origin = Make<CaptureServer>();
  setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(proxy.Port())).c_str(), 1);
  std::string text;
  bool ok = Request()->PostText(origin.URL(), "x", text);
  // The variable is removed before the ASSERT, because a failing ASSERT returns from the test and
  // would leave it set for the tests that follow.
  unsetenv("http_proxy");
  ASSERT_TRUE(ok);
  // The proxy saw nothing and the origin saw exactly one request, so the request went direct.
  EXPECT_TRUE(proxy.Requests().empty());
  EXPECT_EQ(origin.Requests().size(), 1u);
}

TEST_P(HttpLibs, NamedProxyWithManualCredentials) {
  auto& proxy = Make<ForwardingProxy>(/*ARequireBasicAuth=*/true);
  auto& origin = Make<CaptureServer>();
  auto request = Request();
  request->SetProxyServer("127.0.0.1");
  request->SetProxyPort(std::to_string(proxy.Port()));
  // With automatic proxy authentication off, the user name and password set below are the only
  // credentials the library can send.
  request->SetProxyAutoAuth(false);
  request->SetProxyUserName("user");
  request->SetProxyPassword("pass");
  std::string text;
  ASSERT_TRUE(request->PostText(origin.URL(), "via proxy", text));
  EXPECT_EQ(text, "ok");
  EXPECT_EQ(origin.Last().Body, "via proxy");
  // Through a proxy the request line carries the absolute URL, so the proxy's recorded target
  // equals the origin URL.
  EXPECT_EQ(proxy.Last().Target, origin.URL());
  // The proxy must have received exactly this Basic credential value for the user name and
  // password set above.
  EXPECT_EQ(proxy.Last().Header("Proxy-Authorization"), "Basic dXNlcjpwYXNz");
}

TEST_P(HttpLibs, HttpsChecksTheServerCertificate) {
  kstest::TempDir dir;
  TTestCertificate cert = WriteTestCertificate(dir.Path());
  httplib::SSLServer server(cert.CertFile.c_str(), cert.KeyFile.c_str());
  server.Post(".*", [](const httplib::Request&, httplib::Response& res) { res.set_content("secure", "text/plain"); });
  int port = server.bind_to_any_port("127.0.0.1");
  std::thread thread([&] { server.listen_after_bind(); });
  // Waiting here ensures the server.stop() further down is not lost by arriving before the
  // listener runs.
  WaitUntilRunning(server);
  std::string url = "https://127.0.0.1:" + std::to_string(port) + "/kelda", text;

  // The test certificate is not trusted yet, so the fixture library must refuse the connection.
  EXPECT_TRUE(FailureOf(Params("POST", url))) << "an unknown certificate must be refused";
  setenv("SSL_CERT_FILE", cert.CertFile.c_str(), 1);
  bool ok = false;
  // A fresh library is built after setenv rather than reusing Lib(), so SSL_CERT_FILE is already
  // in place when that library is created.
  EXPECT_NO_THROW(ok = CreateHttpRequest(CreateHttpLibByName(GetParam()))->PostText(url, "x", text));
  unsetenv("SSL_CERT_FILE");
  // stop() must come before join, because listen_after_bind only returns after stop. Both run
  // before the EXPECTs so the thread is joined even when a check fails.
  server.stop();
  thread.join();
  EXPECT_TRUE(ok);
  EXPECT_EQ(text, "secure");
}

// The two values are the names handed to CreateHttpLibByName and tested by IsIndy.
INSTANTIATE_TEST_SUITE_P(Both, HttpLibs, ::testing::Values("INDY", "WINHTTP"));

// A ProxyPort that is no port becomes port 80, and the log says so.
TEST(IndyLib, AnInvalidProxyPortIsLoggedAndPort80IsUsed) {
  kstest::IsolatedEnvironment environment;
  SetLogPath();
  auto params = Params("POST", "http://127.0.0.1:" + std::to_string(UnusedPort()) + "/kelda");
  params.ProxyServer = "127.0.0.1";
  // "80x" starts with digits but is not a whole port number, which is the case the expected log
  // line names.
  params.ProxyPort = "80x";
  try {
    CreateIndyLib()->DoRequest(params);
  } catch (const Exception&) {
    // Nothing may listen on port 80 here; only the log line matters.
  }
  const std::string log = kstest::ReadFile(LogFileName());
  // The environment defaults are restored before the check, so a failing EXPECT still leaves later
  // tests a clean environment.
  ResetEnvironmentDefaults();
  EXPECT_NE(log.find("ProxyPort \"80x\" is not a port number; port 80 is used"), std::string::npos) << log;
}

TEST(IndyLib, InvalidMethodAndGetWithBodyAreRefused) {
  CaptureServer server;
  auto lib = CreateIndyLib();
  try {
    // PUT is refused with the library's own message before any connection is made, as the empty
    // request list checked further down shows.
    lib->DoRequest(Params("PUT", server.URL()));
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "HTTP (INDY): invalid request method \"PUT\"");
  }
  // The method is spelled in lower case; the last line shows this spelling is accepted once no
  // body is attached.
  auto get = Params("get", server.URL());
  // A GET that carries URLData is refused rather than sent.
  get.URLData = "body";
  try {
    lib->DoRequest(get);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "not impemented");
  }
  EXPECT_TRUE(server.Requests().empty());
  EXPECT_EQ(lib->DoRequest(Params("get", server.URL()))->StatusCode(), 200);
}

TEST(IndyLib, CookieStoreIsEmptiedBeforeEachRequest) {
  CaptureServer server([](const httplib::Request& req, httplib::Response& res) {
    if (req.path == "/login") res.set_header("Set-Cookie", "sid=42");
    res.set_content("ok", "text/plain");
  });
  auto request = CreateHttpRequest(CreateIndyLib());
  IfxHttpResponsePtr response;
  ASSERT_TRUE(request->Get(server.URL("/login"), "a=1", response));
  // The reported cookies hold both the cookie that was sent and the one the server set, in that
  // order.
  EXPECT_EQ(response->Cookies(), "a=1; sid=42");
  ASSERT_TRUE(request->Get(server.URL("/next"), "", response));
  // The second request sends no Cookie header and reports no cookies, so sid=42 from the first
  // answer was not kept between requests.
  EXPECT_FALSE(server.Last().HasHeader("Cookie"));
  EXPECT_EQ(response->Cookies(), "");
}

// Holds every request until Release; records the order of arrival.
class Gate {
public:
  // Arrive counts the caller and notifies waiters first, so WaitForArrivals wakes. Then it blocks
  // until Release, or for at most 10 seconds so a failed test cannot hang the server thread
  // forever.
  void Arrive() {
    std::unique_lock<std::mutex> lock(FLock);
    ++FArrived;
    FChanged.notify_all();
    FChanged.wait_for(lock, std::chrono::seconds(10), [this] { return FReleased; });
  }
  // Returns false when fewer than ACount callers have arrived within 10 seconds.
  bool WaitForArrivals(int ACount) {
    std::unique_lock<std::mutex> lock(FLock);
    return FChanged.wait_for(lock, std::chrono::seconds(10), [&] { return FArrived >= ACount; });
  }
  // Setting FReleased under the lock before notify_all means a waiter cannot miss the change
  // between checking its predicate and sleeping.
  void Release() {
    std::lock_guard<std::mutex> lock(FLock);
    FReleased = true;
    FChanged.notify_all();
  }

private:
  std::mutex FLock;
  std::condition_variable FChanged;
  int FArrived = 0;
  bool FReleased = false;
};

TEST(IndyLib, ConcurrentRequestsTakeTwoConnectionsAndTheNextReusesTheLast) {
  Gate gate;
  CaptureServer server([&](const httplib::Request&, httplib::Response& res) {
    gate.Arrive();
    res.set_content("ok", "text/plain");
  });
  // The concrete INDY type is built here instead of going through the interface, because
  // ConnectionCount is needed.
  auto lib = std::make_shared<HTTPLib_Indy::TfxHttpLib>();
  auto post = [&] { return lib->DoRequest(Params("POST", server.URL()))->StatusCode(); };
  auto first = std::async(std::launch::async, post);
  ASSERT_TRUE(gate.WaitForArrivals(1));
  // The second request starts only after the first is held inside the handler, so the first
  // connection is still busy and a second one must be opened.
  auto second = std::async(std::launch::async, post);
  ASSERT_TRUE(gate.WaitForArrivals(2));
  gate.Release();
  EXPECT_EQ(first.get(), 200);
  EXPECT_EQ(second.get(), 200);
  // Both requests have finished, and the library still holds the two connections they used.
  EXPECT_EQ(lib->ConnectionCount(), 2u);

  EXPECT_EQ(post(), 200);
  EXPECT_EQ(lib->ConnectionCount(), 2u);
  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_NE(requests[0].RemotePort, requests[1].RemotePort);
  // The remote port identifies the client socket. Requests 0 and 1 came on different connections,
  // and request 2 reused the one request 1 used.
  EXPECT_EQ(requests[2].RemotePort, requests[1].RemotePort) << "the last connection in the list is reused";
}

}  // namespace
