#pragma once
// A loopback port that is bound but never listens, for as long as the object
// lives: every connection to it is refused at once, and no other program can
// take the port meanwhile.
#include <string>

namespace kstest {

class RefusedPort {
public:
  // std::runtime_error when no socket can be bound.
  RefusedPort();
  ~RefusedPort();
  RefusedPort(const RefusedPort&) = delete;
  RefusedPort& operator=(const RefusedPort&) = delete;

  int Port() const { return FPort; }
  // "http://127.0.0.1:<port>" + APath.
  std::string URL(const std::string& APath = "/kelda") const;

private:
  int FSocket = -1;
  int FPort = 0;
};

}  // namespace kstest
