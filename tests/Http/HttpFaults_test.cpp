// Both HTTP libraries facing servers that misbehave and middle boxes that
// refuse: silent servers, a process-wide abort, names that do not resolve,
// oversized answers, redirect loops, a real proxy (tinyproxy) refusing
// tunnels, and a real TLS front end (nginx) with bad certificates.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>
#include <mutex>
#include <netinet/in.h>
#include <unistd.h>

#include "ExternalServers.h"
#include "HTTPIntf.h"
#include "HTTPLib_Indy.h"
#include "HttpAbort.h"
#include "LoopbackServers.h"
#include "TempDir.h"
#include "TestCertificate.h"

using namespace httptest;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

// Reads the request, then says nothing until the client goes away (at most 30 s).
void StaySilent(int AFd) {
  // Each 100 ms poll checks whether the client has closed (recv gives 0) or failed (below 0). Any
  // data that arrives is read one byte at a time and ignored.
  ReadRequest(AFd);
  char byte;
  auto deadline = Clock::now() + 30s;
  while (Clock::now() < deadline) {
    pollfd p{AFd, POLLIN, 0};
    if (poll(&p, 1, 100) > 0 && recv(AFd, &byte, 1, 0) <= 0) return;
  }
}

struct TOutcome {
  bool Finished = false;
  // Holds a clone, because the caught exception ends with the catch on the worker thread.
  std::unique_ptr<Exception> Error;
  std::string Body;
  Clock::duration Took{};
};

// Runs the request on its own thread and gives up waiting after ADeadline, so a
// hang fails the test instead of blocking it (the hung thread is left behind).
TOutcome RunWithDeadline(IfxHttpLibPtr ALib, TfxHttpRequestParams AParams, Clock::duration ADeadline = 20s) {
  // The promise is shared with the detached thread, so it stays alive when this function returns
  // first. ALib and AParams are captured by copy for the same reason.
  auto promise = std::make_shared<std::promise<TOutcome>>();
  auto future = promise->get_future();
  std::thread([ALib, AParams, promise] {
    TOutcome outcome;
    auto start = Clock::now();
    try {
      outcome.Body = ALib->DoRequest(AParams)->Body();
    } catch (const Exception& e) {
      outcome.Error = e.Clone();
    }
    outcome.Finished = true;
    outcome.Took = Clock::now() - start;
    promise->set_value(std::move(outcome));
  }).detach();
  // On a hang this returns a default TOutcome with Finished false, which every test asserts on.
  if (future.wait_for(ADeadline) != std::future_status::ready) return {};
  return future.get();
}

TfxHttpRequestParams Params(const std::string& AURL) {
  TfxHttpRequestParams p;
  p.Init("POST", AURL);
  p.URLData = "x";
  return p;
}

class HttpFaults : public ::testing::TestWithParam<std::string> {
protected:
  bool IsIndy() const { return GetParam() == "INDY"; }
  // Created on first use and kept, so a test and its later checks, such as SameError or a second
  // DoRequest, use one library object.
  IfxHttpLibPtr Lib() { return FLib ? FLib : (FLib = CreateHttpLibByName(GetParam())); }
  // The abort is process-wide. Resetting it keeps AbortEndsARequestWaitingWithoutLimit from
  // failing the tests after it.
  void TearDown() override { ResetHttpAbort(); }

  // Servers outlive the library: a pooled keep-alive connection would otherwise hold up their stop.
  template <class TServer, class... TArgs>
  TServer& Make(TArgs&&... AArgs) {
    // Stored as shared_ptr<void>, whose deleter still runs the right destructor. FServers is
    // declared before FLib, so FLib is destroyed first and the servers after it.
    auto server = std::make_shared<TServer>(std::forward<TArgs>(AArgs)...);
    FServers.push_back(server);
    return *server;
  }
  std::vector<std::shared_ptr<void>> FServers;
  IfxHttpLibPtr FLib;
};

TEST_P(HttpFaults, SilentServerRunsIntoTheReadTimeOutAsALostConnection) {
  auto& server = Make<RawServer>(StaySilent);
  auto params = Params(server.URL());
  // With a 1 s read time-out the request must take at least 0.9 s and under 8 s. It must end in
  // the connection error class that callers treat as a lost connection.
  params.Limits.ReadTimeout = 1;
  TOutcome outcome = RunWithDeadline(Lib(), params);
  ASSERT_TRUE(outcome.Finished) << "the request hangs";
  ASSERT_TRUE(outcome.Error);
  EXPECT_GE(outcome.Took, 900ms);
  EXPECT_LT(outcome.Took, 8s);
  EXPECT_TRUE(Lib()->SameError(*outcome.Error, HTTP_ERR_CONNECTION)) << outcome.Error->Message();
}

TEST_P(HttpFaults, AbortEndsARequestWaitingWithoutLimit) {
  auto& server = Make<RawServer>(StaySilent);
  // The abort comes 300 ms in, while the request waits on the silent server with no read time-out.
  std::thread([] {
    std::this_thread::sleep_for(300ms);
    AbortPendingHttpRequests();
  }).detach();
  TOutcome outcome = RunWithDeadline(Lib(), Params(server.URL()), 10s);
  ASSERT_TRUE(outcome.Finished) << "the abort did not end the request";
  ASSERT_TRUE(outcome.Error);
  EXPECT_STREQ(outcome.Error->ClassName(), "EHttpAborted") << outcome.Error->Message();
  // Not a connection error, so callers do not try to reconnect.
  EXPECT_FALSE(Lib()->SameError(*outcome.Error, HTTP_ERR_CONNECTION)) << "no reconnect while the program ends";
  // Later requests do not even start.
  CaptureServer answering;
  // The abort stays in force until TearDown resets it. The next request fails before reaching the
  // server, which records no request.
  EXPECT_THROW(Lib()->DoRequest(Params(answering.URL())), EHttpAborted);
  EXPECT_TRUE(answering.Requests().empty());
}

TEST_P(HttpFaults, UnresolvableNameIsReportedAsSuchAndIsNoConnectionLoss) {
  // The .invalid top-level domain is reserved and never resolves.
  TOutcome outcome = RunWithDeadline(Lib(), Params("http://no-such-host.invalid/kelda"));
  ASSERT_TRUE(outcome.Finished && outcome.Error);
  EXPECT_FALSE(Lib()->SameError(*outcome.Error, HTTP_ERR_CONNECTION)) << outcome.Error->Message();
  EXPECT_NE(outcome.Error->Message().find("no-such-host.invalid"), std::string::npos) << outcome.Error->Message();
  if (IsIndy()) {
    auto socket = dynamic_cast<const EHttpSocketError*>(outcome.Error.get());
    ASSERT_TRUE(socket);
    EXPECT_EQ(socket->ErrorCode(), HTTP_SOCKET_HOST_NOT_FOUND);
  }
}

TEST_P(HttpFaults, AnswerAboveTheLimitFailsWhileItStreams) {
  size_t sent = 0;
  auto& server = Make<CaptureServer>([&sent](const httplib::Request&, httplib::Response& res) {
    // Sends 64 KiB blocks until 8 MB are out or a write fails because the client stopped reading.
    // sent is captured by reference, so the second request can restart it at zero.
    res.set_chunked_content_provider("application/octet-stream", [&sent](size_t, httplib::DataSink& sink) {
      std::string block(64 * 1024, 'a');
      // 8 MB at most: far more than the limit, far less than a runaway.
      if (sent >= 8u << 20 || !sink.write(block.data(), block.size())) {
        sink.done();
        return true;
      }
      sent += block.size();
      return true;
    });
  });
  auto params = Params(server.URL());
  // A 1 MB limit against an 8 MB stream must end in EAnswerTooLarge naming the setting. With 16 MB
  // the whole 8388608 bytes arrive.
  params.Limits.MaxAnswerSize = 1u << 20;
  TOutcome outcome = RunWithDeadline(Lib(), params);
  ASSERT_TRUE(outcome.Finished && outcome.Error);
  EXPECT_STREQ(outcome.Error->ClassName(), "EAnswerTooLarge") << outcome.Error->Message();
  EXPECT_NE(outcome.Error->Message().find("MaxAnswerSize"), std::string::npos);
  params.Limits.MaxAnswerSize = 16u << 20;
  sent = 0;
  EXPECT_EQ(Lib()->DoRequest(params)->Body().size(), 8u << 20);
}

TEST_P(HttpFaults, RedirectLoopEndsAfterTheSameSmallNumberOfHops) {
  auto& server = Make<CaptureServer>([](const httplib::Request& req, httplib::Response& res) {
    // Every request redirects to its own path plus "x" (/loop, /loopx, /loopxx), so the loop never
    // ends by itself. The server sees the first request plus HTTP_MAX_REDIRECTS hops.
    res.set_redirect(req.path + "x");
  });
  TOutcome outcome = RunWithDeadline(Lib(), Params(server.URL("/loop")));
  ASSERT_TRUE(outcome.Finished && outcome.Error);
  EXPECT_EQ(server.Requests().size(), static_cast<size_t>(HTTP_MAX_REDIRECTS + 1)) << outcome.Error->Message();
}

TEST_P(HttpFaults, ProxyServerAsHostPortOrUrl) {
  auto& proxy = Make<ForwardingProxy>();
  auto& origin = Make<CaptureServer>();
  std::string port = std::to_string(proxy.Port());
  // Host:port, an http URL and an upper-case scheme with a trailing slash all reach the proxy, one
  // request each. A socks5 scheme is refused with a hint on how to write ProxyServer.
  for (std::string server : {"127.0.0.1:" + port, "http://127.0.0.1:" + port, "HTTP://127.0.0.1:" + port + "/"}) {
    auto request = CreateHttpRequest(Lib());
    request->SetProxyServer(server);
    std::string text;
    EXPECT_TRUE(request->PostText(origin.URL(), "x", text)) << server;
  }
  EXPECT_EQ(proxy.Requests().size(), 3u);
  auto request = CreateHttpRequest(Lib());
  request->SetProxyServer("socks5://127.0.0.1:" + port);
  std::string text;
  try {
    request->PostText(origin.URL(), "x", text);
    ADD_FAILURE() << "a socks proxy was accepted";
  } catch (const EHttpProxyError& e) {
    EXPECT_NE(e.Message().find("write ProxyServer as"), std::string::npos) << e.Message();
  }
}

// A real TLS front end behind a real proxy.
class HttpThroughRealServers : public HttpFaults {
protected:
  // The certificate is written before each test; the servers that use it are made in the test
  // body.
  void SetUp() override { FCert = WriteTestCertificate(FDir.Path()); }
  kstest::TempDir FDir;
  TTestCertificate FCert;
};

TEST_P(HttpThroughRealServers, ProxyRefusalsAreNamedAndNeverHang) {
  NginxTls& origin = Make<NginxTls>(FCert.CertFile, FCert.KeyFile);
  // The proxy requires user and secret and tunnels only to the nginx port.
  TinyProxy& proxy = Make<TinyProxy>("user", "secret", origin.Port());
  struct TCase {
    const char* Password;
    bool OtherPort;
    const char* Expected;  // "" for success
  } cases[] = {{"wrong", false, "the proxy refused the credentials"},
               {"secret", true, "the proxy refused the tunnel"},
               {"secret", false, ""}};
  for (const TCase& c : cases) {
    // The unused port is not the allowed tunnel port, so the tunnel is refused even with the right
    // password.
    auto params = Params(c.OtherPort ? "https://127.0.0.1:" + std::to_string(UnusedPort()) + "/kelda" : origin.URL());
    params.ProxyServer = "127.0.0.1";
    params.ProxyPort = std::to_string(proxy.Port());
    params.ProxyUserName = "user";
    params.ProxyPassword = c.Password;
    // CAFile trusts the test certificate, so only the proxy can make a row fail.
    params.Limits.CAFile = FCert.CertFile.string();
    // Each row uses a fresh library object.
    TOutcome outcome = RunWithDeadline(CreateHttpLibByName(GetParam()), params);
    ASSERT_TRUE(outcome.Finished) << "hangs with password " << c.Password;
    if (!*c.Expected) {
      EXPECT_FALSE(outcome.Error) << outcome.Error->Message();
      EXPECT_EQ(outcome.Body, "secure");
      continue;
    }
    ASSERT_TRUE(outcome.Error) << c.Expected;
    EXPECT_STREQ(outcome.Error->ClassName(), "EHttpProxyError") << outcome.Error->Message();
    EXPECT_NE(outcome.Error->Message().find(c.Expected), std::string::npos) << outcome.Error->Message();
  }
}

TEST_P(HttpThroughRealServers, TlsFailuresGiveTheReasonAndCAFileAddsTrust) {
  kstest::TempDir expiredDir;
  TTestCertificate expired = WriteTestCertificate(expiredDir.Path(), /*AExpired=*/true);
  NginxTls& good = Make<NginxTls>(FCert.CertFile, FCert.KeyFile);
  NginxTls& old = Make<NginxTls>(expired.CertFile, expired.KeyFile);
  struct TCase {
    std::string URL;
    std::string CAFile;
    std::string Expected;  // "" for success
  } cases[] = {
      {good.URL(), "", "self-signed certificate"},
      {old.URL(), expired.CertFile.string(), "certificate has expired"},
      {"https://localhost:" + std::to_string(good.Port()) + "/kelda", FCert.CertFile.string(),
       IsIndy() ? "does not name the host \"localhost\"" : "no alternative certificate subject name matches"},
      {good.URL(), FCert.CertFile.string(), ""},
  };
  // No CAFile rejects the self-signed certificate, and the expired one fails even when trusted.
  // Asking for localhost fails the name check, in each library's own wording. Trusted and asked by
  // address succeeds. No failure may count as a connection loss.
  for (const TCase& c : cases) {
    auto params = Params(c.URL);
    params.Limits.CAFile = c.CAFile;
    TOutcome outcome = RunWithDeadline(CreateHttpLibByName(GetParam()), params);
    ASSERT_TRUE(outcome.Finished) << c.URL;
    if (c.Expected.empty()) {
      EXPECT_FALSE(outcome.Error) << outcome.Error->Message();
      EXPECT_EQ(outcome.Body, "secure");
      continue;
    }
    ASSERT_TRUE(outcome.Error) << c.Expected;
    EXPECT_NE(outcome.Error->Message().find(c.Expected), std::string::npos) << outcome.Error->Message();
    EXPECT_FALSE(Lib()->SameError(*outcome.Error, HTTP_ERR_CONNECTION)) << outcome.Error->Message();
  }
}

// A proxy on the default port 80 of loopback that answers every request
// itself and keeps the target it was asked for. Binding port 80 needs the
// rights to; without them the test cannot run.
class PortEightyProxy {
public:
  PortEightyProxy() {
    FListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    // SO_REUSEADDR lets the port be bound again soon after an earlier run closed it.
    setsockopt(FListen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(80);
    // The serving thread starts only when both bind and listen succeed.
    FBound = bind(FListen, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(FListen, 8) == 0;
    if (FBound) FThread = std::thread([this] { Serve(); });
  }
  ~PortEightyProxy() {
    // shutdown makes the blocked accept return an error, which ends the Serve loop so the join can
    // finish.
    shutdown(FListen, SHUT_RDWR);
    close(FListen);
    if (FThread.joinable()) FThread.join();
  }
  bool Bound() const { return FBound; }
  std::vector<std::string> Targets() {
    std::lock_guard<std::mutex> lock(FLock);
    return FTargets;
  }

private:
  void Serve() {
    // For each connection it reads the request head byte by byte up to the blank line, records the
    // target, answers "proxied" and closes.
    for (int fd; (fd = accept(FListen, nullptr, nullptr)) >= 0; close(fd)) {
      std::string head;
      char c;
      while (head.find("\r\n\r\n") == std::string::npos && recv(fd, &c, 1, 0) == 1) head += c;
      {
        std::lock_guard<std::mutex> lock(FLock);
        const size_t first = head.find(' ');
        // The target is the text between the first and second space of the request line; a head
        // without a space is kept whole.
        FTargets.push_back(first == std::string::npos ? head : head.substr(first + 1, head.find(' ', first + 1) - first - 1));
      }
      SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 7\r\nConnection: close\r\n\r\nproxied");
    }
  }

  int FListen = -1;
  bool FBound = false;
  std::thread FThread;
  std::mutex FLock;
  std::vector<std::string> FTargets;
};

// The INDY library's rule for ProxyPort: a text that is no valid port number
// sends the requests to the proxy's port 80.
TEST(HttpProxyPort, AnInvalidProxyPortMeansPortEighty) {
  PortEightyProxy proxy;
  if (!proxy.Bound()) GTEST_SKIP() << "port 80 of loopback cannot be bound here";
  const std::string origin = "http://127.0.0.1:" + std::to_string(UnusedPort()) + "/kelda";
  // None of these is a valid port: letters, a trailing letter, a value above 65535, and a negative
  // number.
  const std::vector<std::string> ports = {"abc", "3128x", "70000", "-1"};
  for (const std::string& port : ports) {
    auto request = CreateHttpRequest(CreateHttpLibByName("INDY"));
    request->SetProxyServer("127.0.0.1");
    request->SetProxyPort(port);
    std::string text;
    EXPECT_TRUE(request->PostText(origin, "x", text)) << port;
    EXPECT_EQ(text, "proxied") << port;
  }
  const std::vector<std::string> targets = proxy.Targets();
  ASSERT_EQ(targets.size(), ports.size());
  // A request sent to a proxy names the absolute URL; one sent straight to port 80 would carry
  // only the path.
  for (const std::string& target : targets) EXPECT_EQ(target, origin) << "not asked as a proxy";
}

INSTANTIATE_TEST_SUITE_P(Both, HttpFaults, ::testing::Values("INDY", "WINHTTP"));
INSTANTIATE_TEST_SUITE_P(Both, HttpThroughRealServers, ::testing::Values("INDY", "WINHTTP"));

}  // namespace
