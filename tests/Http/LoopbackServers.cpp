/*
 * Runs in-process test servers on 127.0.0.1. CaptureServer runs an httplib listener on its own
 * thread, records each request under a mutex and lets an optional responder shape the answer.
 * ForwardingProxy is a CaptureServer whose responder passes absolute-form requests on to their
 * origin through an httplib client. RawServer accepts plain sockets one at a time and gives each
 * to a handler that can misbehave on purpose, using ReadRequest and SendAll. UnusedPort supplies a
 * port that refuses connections.
 */
#include "LoopbackServers.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace httptest {

std::string TCapturedRequest::Header(const std::string& AName) const {
  auto it = Headers.find(AName);
  // A missing header gives an empty string; HasHeader tells an absent header from an empty one.
  return it == Headers.end() ? "" : it->second;
}

CaptureServer::CaptureServer(TResponder AResponder) : FResponder(std::move(AResponder)) {
  FServer.set_tcp_nodelay(true);
  // The very high limit keeps the server from closing a keep-alive connection after a few
  // requests, so connection-reuse tests see only the closes they cause themselves.
  FServer.set_keep_alive_max_count(1000000);
  FServer.Get(".*", [this](const httplib::Request& req, httplib::Response& res) { Handle(req, res); });
  // Reading the body here avoids the listener's 8 KB cap on form bodies.
  FServer.Post(".*", [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& read) {
    // req is const, so the streamed body is appended to a copy before that copy is recorded and
    // answered.
    httplib::Request copy = req;
    read([&copy](const char* data, size_t length) {
      copy.body.append(data, length);
      return true;
    });
    Handle(copy, res);
  });
  FPort = FServer.bind_to_any_port("127.0.0.1");
  // A port of zero or below means the bind failed.
  if (FPort <= 0) throw std::runtime_error("cannot bind a loopback port");
  FThread = std::thread([this] { FServer.listen_after_bind(); });
  // Waiting before the constructor returns means the first request and any later Stop both meet a
  // running listener.
  WaitUntilRunning(FServer);
}

CaptureServer::~CaptureServer() { Stop(); }

void WaitUntilRunning(const httplib::Server& AServer) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // After 10 seconds this gives up without reporting; the caller carries on either way.
  while (!AServer.is_running() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void CaptureServer::Stop() {
  FServer.stop();
  // After the first join the thread is no longer joinable, so calling Stop again, as the
  // destructor does, only repeats stop().
  if (FThread.joinable()) FThread.join();
}

std::string CaptureServer::URL(const std::string& APath) const {
  return "http://127.0.0.1:" + std::to_string(FPort) + APath;
}

void CaptureServer::Handle(const httplib::Request& ARequest, httplib::Response& AResponse) {
  {
    std::lock_guard<std::mutex> lock(FLock);
    // The request is recorded before the responder runs, so requests answered with 407 or 502 are
    // recorded too. The lock guards against handlers running on several server threads at once.
    FRequests.push_back({ARequest.method, ARequest.target, ARequest.headers, ARequest.body, ARequest.remote_port});
  }
  if (FResponder) FResponder(ARequest, AResponse);
  else AResponse.set_content("ok", "text/plain");
}

std::vector<TCapturedRequest> CaptureServer::Requests() const {
  std::lock_guard<std::mutex> lock(FLock);
  // A copy is returned, so callers can read it without holding the lock while the server keeps
  // recording.
  return FRequests;
}

TCapturedRequest CaptureServer::Last() const {
  std::lock_guard<std::mutex> lock(FLock);
  if (FRequests.empty()) throw std::runtime_error("no request reached the server");
  return FRequests.back();
}

namespace {

// "http://host:port/path" → client for the origin, and the path.
void Forward(const httplib::Request& ARequest, httplib::Response& AResponse) {
  const std::string& target = ARequest.target;
  size_t pathStart = target.find('/', target.find("://") + 3);
  httplib::Client origin(target.substr(0, pathStart));
  std::string path = pathStart == std::string::npos ? "/" : target.substr(pathStart);
  httplib::Headers headers;
  for (const auto& [name, value] : ARequest.headers)
    if (name != "Proxy-Authorization" && name != "Host" && name != "Content-Length") headers.emplace(name, value);
  auto result = ARequest.method == "POST"
                    ? origin.Post(path, headers, ARequest.body, ARequest.get_header_value("Content-Type"))
                    : origin.Get(path, headers);
  if (!result) {
    // No result means the origin could not be reached or did not answer, which is reported as 502.
    AResponse.status = 502;
    return;
  }
  AResponse.status = result->status;
  // Only the status, the body and the content type are passed back; other headers from the origin
  // are dropped.
  AResponse.set_content(result->body, result->get_header_value("Content-Type"));
}

}  // namespace

ForwardingProxy::ForwardingProxy(bool ARequireBasicAuth)
    : CaptureServer([ARequireBasicAuth](const httplib::Request& req, httplib::Response& res) {
        if (ARequireBasicAuth && !req.has_header("Proxy-Authorization")) {
          res.status = 407;
          res.set_header("Proxy-Authenticate", "Basic realm=\"test\"");
          return;
        }
        Forward(req, res);
      }) {}

RawServer::RawServer(std::function<void(int)> AHandler) : FHandler(std::move(AHandler)) {
  FListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  // Port zero in the zero-initialized address lets the kernel pick a free port, which getsockname
  // then reads back.
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (bind(FListen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(FListen, 16) != 0 ||
      getsockname(FListen, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    throw std::runtime_error("cannot listen on loopback");
  FPort = ntohs(addr.sin_port);
  FThread = std::thread([this] {
    while (!FStopping) {
      pollfd p{FListen, POLLIN, 0};
      // The 50 ms poll lets the loop recheck FStopping, so the destructor's join waits at most
      // about that long plus any handler still running.
      if (poll(&p, 1, 50) <= 0) continue;
      int fd = accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      // The handler runs on the accept thread, so connections are served strictly one after
      // another.
      FHandler(fd);
      close(fd);
    }
  });
}

RawServer::~RawServer() {
  FStopping = true;
  FThread.join();
  // The listening socket is closed only after the thread has stopped polling it.
  close(FListen);
}

std::string RawServer::URL() const { return "http://127.0.0.1:" + std::to_string(FPort) + "/kelda"; }

void ReadRequest(int AFd) {
  std::string data;
  char buf[4096];
  size_t headerEnd = std::string::npos;
  size_t wanted = std::string::npos;
  while (wanted == std::string::npos || data.size() < wanted) {
    pollfd p{AFd, POLLIN, 0};
    // Gives up after 5 seconds without data, or when the peer closes, without reporting why.
    if (poll(&p, 1, 5000) <= 0) return;
    ssize_t n = recv(AFd, buf, sizeof buf, 0);
    if (n <= 0) return;
    data.append(buf, static_cast<size_t>(n));
    if (headerEnd == std::string::npos && (headerEnd = data.find("\r\n\r\n")) != std::string::npos) {
      size_t cl = data.find("Content-Length: ");
      if (cl == std::string::npos) cl = data.find("content-length: ");
      // The 16 skips the text "Content-Length: ". Only these two spellings are matched, and a
      // match after the end of the headers is ignored, in which case the body counts as empty.
      size_t body = cl == std::string::npos || cl > headerEnd ? 0 : std::stoul(data.substr(cl + 16));
      wanted = headerEnd + 4 + body;
    }
  }
}

void SendAll(int AFd, const std::string& AData) {
  size_t sent = 0;
  while (sent < AData.size()) {
    // MSG_NOSIGNAL makes a closed peer end the loop with an error instead of raising SIGPIPE,
    // which would kill the test process.
    ssize_t n = send(AFd, AData.data() + sent, AData.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

int UnusedPort() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // Binding to port zero makes the kernel pick a port. It is read back and the socket is closed,
  // so nothing listens on it afterwards.
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

}  // namespace httptest
