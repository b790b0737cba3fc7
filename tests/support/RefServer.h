#pragma once
// The real reference application server (KS_BIN_DIR/appserver) started on a
// free loopback port (and its CORBA objects on another) with its database and
// log in a temporary folder, and stopped (SIGTERM, then SIGKILL) when the
// fixture goes.
#include <sys/types.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "TempDir.h"

namespace kstest {

class RefServer {
public:
  // Waits until the server reports its port; std::runtime_error when it does not start.
  explicit RefServer(const std::vector<std::string>& AExtraArgs = {});
  ~RefServer();
  RefServer(const RefServer&) = delete;
  RefServer& operator=(const RefServer&) = delete;

  int Port() const { return FPort; }
  int CorbaPort() const { return FCorbaPort; }
  // With "--corba-ssl-port" among the extra arguments: the port of the objects over TLS.
  int CorbaSslPort() const { return FCorbaSslPort; }
  // "127.0.0.1:<CORBA port>", as the settings' CORBA Server entry names it.
  std::string CorbaServer() const;
  // The server's process id (-1 once stopped), to look at its memory in /proc.
  pid_t Pid() const { return FPid; }
  // "http://127.0.0.1:<port>" + APath.
  std::string URL(const std::string& APath = "/kelda") const;
  const std::filesystem::path& DataDir() const { return FDir.Path(); }
  std::string LogText() const;
  // Runs SQL statements on the server's database while it runs, as an
  // administrator changes its data; std::runtime_error when they fail.
  // Returns the first value of the first row a statement gave ("" for none).
  std::string RunSql(const std::string& ASql) const;
  // Asks the server to stop (SIGTERM); safe from any thread, also from a watchdog.
  void Terminate();
  // Terminates and waits for the process to end.
  void Stop();

private:
  void Spawn(const std::vector<std::string>& AArgs, int AStdoutPipe[2]);
  // Reads the "PORT <n>" and "CORBA <n>" lines (and "CORBASSL <n>" with AWithTls).
  void ReadPorts(int AFd, bool AWithTls);

  TempDir FDir;
  std::atomic<pid_t> FPid{-1};
  int FPort = 0;
  int FCorbaPort = 0;
  int FCorbaSslPort = 0;
};

}  // namespace kstest
