#pragma once
// The real reference application server (KS_BIN_DIR/appserver) started on a
// free loopback port with its database and log in a temporary folder, and
// stopped (SIGTERM, then SIGKILL) when the fixture goes.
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
  // The server's process id (-1 once stopped), to look at its memory in /proc.
  pid_t Pid() const { return FPid; }
  // "http://127.0.0.1:<port>" + APath.
  std::string URL(const std::string& APath = "/kelda") const;
  const std::filesystem::path& DataDir() const { return FDir.Path(); }
  std::string LogText() const;
  // Asks the server to stop (SIGTERM); safe from any thread, also from a watchdog.
  void Terminate();
  // Terminates and waits for the process to end.
  void Stop();

private:
  void Spawn(const std::vector<std::string>& AArgs, int AStdoutPipe[2]);
  int ReadPort(int AFd);

  TempDir FDir;
  std::atomic<pid_t> FPid{-1};
  int FPort = 0;
};

}  // namespace kstest
