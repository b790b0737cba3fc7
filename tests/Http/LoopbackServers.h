#pragma once
// Small servers on 127.0.0.1 that tests start in-process: one that records
// every request and answers through a callback (also used as a forwarding
// proxy), and a raw TCP one whose connection handler does what a test needs
// (close at once, send half an answer).
#include <httplib.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httptest {

struct TCapturedRequest {
  std::string Method;
  std::string Target;
  httplib::Headers Headers;
  std::string Body;
  int RemotePort = 0;

  std::string Header(const std::string& AName) const;
  bool HasHeader(const std::string& AName) const { return Headers.count(AName) > 0; }
};

using TResponder = std::function<void(const httplib::Request&, httplib::Response&)>;

class CaptureServer {
public:
  // Answers 200 "ok" unless a responder is given.
  explicit CaptureServer(TResponder AResponder = {});
  ~CaptureServer();

  int Port() const { return FPort; }
  std::string URL(const std::string& APath = "/kelda") const;
  std::vector<TCapturedRequest> Requests() const;
  TCapturedRequest Last() const;
  void Stop();

private:
  void Handle(const httplib::Request& ARequest, httplib::Response& AResponse);

  TResponder FResponder;
  httplib::Server FServer;
  int FPort = 0;
  std::thread FThread;
  mutable std::mutex FLock;
  std::vector<TCapturedRequest> FRequests;
};

// A proxy on loopback: forwards each absolute-form request to its origin and
// records what it received (the Proxy-Authorization header among others).
// With ARequireBasicAuth a request without Proxy-Authorization gets 407 and a Basic challenge.
class ForwardingProxy : public CaptureServer {
public:
  explicit ForwardingProxy(bool ARequireBasicAuth = false);
};

// Accepts connections and hands each socket to the handler, which must not
// close it (the server does after the handler returns).
class RawServer {
public:
  explicit RawServer(std::function<void(int)> AHandler);
  ~RawServer();
  int Port() const { return FPort; }
  std::string URL() const;

private:
  std::function<void(int)> FHandler;
  int FListen = -1;
  int FPort = 0;
  std::atomic<bool> FStopping{false};
  std::thread FThread;
};

// Reads until the end of the request headers (and a Content-Length body) or the peer closes.
void ReadRequest(int AFd);
void SendAll(int AFd, const std::string& AData);

// A stop() that comes before the listener runs is lost; started servers wait for it.
void WaitUntilRunning(const httplib::Server& AServer);

// A free loopback port with nothing listening on it (bound once, then released).
int UnusedPort();

}  // namespace httptest
