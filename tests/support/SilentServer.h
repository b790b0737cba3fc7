#pragma once
// A loopback port that takes every connection and never answers, for as long
// as the object lives: a request to it waits until the client gives up or is
// made to stop.
#include <string>

namespace kstest {

class SilentServer {
public:
  // std::runtime_error when no socket can be bound.
  SilentServer();
  ~SilentServer();
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;

  int Port() const { return FPort; }
  // "http://127.0.0.1:<port>" + APath.
  std::string URL(const std::string& APath = "/kelda") const;
  // Connections made to it so far (taken from the queue, none answered).
  int Connections();

private:
  int FSocket = -1;
  int FPort = 0;
  int FConnections = 0;
  static constexpr int FMaxHeld = 64;
  int FHeld[FMaxHeld] = {};
};

}  // namespace kstest
