#pragma once
// Real servers the tests start on loopback ports: a tinyproxy forwarding
// proxy (basic authentication, tunnels allowed to one port only) and an
// nginx TLS front end answering every request with a fixed text. Each runs
// in a temporary folder and is stopped by its destructor.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TempDir.h"

namespace httptest {

class ExternalServer {
public:
  ~ExternalServer();
  int Port() const { return FPort; }

protected:
  // Runs AProgram with AArgs and the path of a file holding AConfig, and waits until the port accepts connections.
  void Start(const std::string& AProgram, std::vector<std::string> AArgs, const std::string& AConfig);
  kstest::TempDir FDir;
  int FPort = 0;

private:
  pid_t FPid = -1;
};

class TinyProxy : public ExternalServer {
public:
  // Requires user/password; CONNECT only to ATunnelPort.
  TinyProxy(const std::string& AUser, const std::string& APassword, int ATunnelPort);
};

class NginxTls : public ExternalServer {
public:
  // Answers "secure" over https with the given certificate.
  NginxTls(const std::filesystem::path& ACertFile, const std::filesystem::path& AKeyFile);
  std::string URL() const { return "https://127.0.0.1:" + std::to_string(FPort) + "/kelda"; }
};

}  // namespace httptest
