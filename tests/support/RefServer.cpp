/*
 * Starts the appserver as a child process with its stdout piped back. Both ports are passed as 0
 * and the child prints the ones it chose. The constructor reads those lines before returning, and
 * if they do not come it stops the child and throws. Stop sends SIGTERM, polls for the exit for up
 * to 10 s, then sends SIGKILL and reaps. RunSql opens the server's SQLite file directly, beside
 * the running server.
 */
#include "RefServer.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <chrono>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace kstest {

namespace {

constexpr int START_TIMEOUT_MS = 15000;
constexpr auto STOP_GRACE = std::chrono::seconds(10);

}  // namespace

RefServer::RefServer(const std::vector<std::string>& AExtraArgs) {
  // The database, data folder and log all live in the fixture's temporary folder. Extra arguments
  // are appended after the defaults.
  std::vector<std::string> args = {std::string(KS_BIN_DIR) + "/appserver", "--port", "0", "--db",
                                   (FDir.Path() / "appserver.db").string(), "--data-dir", FDir.Str(), "--quiet",
                                   "--corba-port", "0"};
  args.insert(args.end(), AExtraArgs.begin(), AExtraArgs.end());
  // A third port line is expected only when "--corba-ssl-port" is among the extra arguments.
  const bool withTls = std::find(AExtraArgs.begin(), AExtraArgs.end(), "--corba-ssl-port") != AExtraArgs.end();
  int out[2];
  // Both pipe ends are close-on-exec, so the child keeps only its dup2'd stdout. Closing the write
  // end here means a read returns 0 once the child exits.
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  Spawn(args, out);
  close(out[1]);
  try {
    ReadPorts(out[0], withTls);
  } catch (...) {
    close(out[0]);
    Stop();
    throw;
  }
  close(out[0]);
}

RefServer::~RefServer() { Stop(); }

void RefServer::Spawn(const std::vector<std::string>& AArgs, int AStdoutPipe[2]) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, AStdoutPipe[1], STDOUT_FILENO);
  std::vector<char*> argv;
  // The argv pointers point into AArgs' strings, which outlive the posix_spawn call.
  for (const auto& a : AArgs) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawn takes argv[0] as a path without searching PATH, and the child inherits this
  // process's environment.
  int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + AArgs[0]);
  FPid = pid;
}

// The first line is "PORT <n>", the second "CORBA <n>", then "CORBASSL <n>" when asked for.
void RefServer::ReadPorts(int AFd, bool AWithTls) {
  std::string text;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(START_TIMEOUT_MS);
  // One 15 s deadline covers all reads together; reading stops once two newlines arrive, or three
  // with TLS.
  while (std::count(text.begin(), text.end(), '\n') < (AWithTls ? 3 : 2)) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{AFd, POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0)
      throw std::runtime_error("appserver did not report its ports");
    char buf[256];
    ssize_t n = read(AFd, buf, sizeof buf);
    // End of file here means the child exited early, so its log is attached to the error.
    if (n <= 0) throw std::runtime_error("appserver ended before reporting its ports: " + LogText());
    text.append(buf, static_cast<size_t>(n));
  }
  // For "PORT 8080\nCORBA 9090\n", second is 10. stoi of substr(5) reads "8080" and stops at the
  // newline, and substr(16) gives 9090.
  const size_t second = text.find('\n') + 1;
  if (text.rfind("PORT ", 0) != 0 || text.compare(second, 6, "CORBA ") != 0)
    throw std::runtime_error("unexpected first lines from appserver: " + text);
  FPort = std::stoi(text.substr(5));
  FCorbaPort = std::stoi(text.substr(second + 6));
  if (!AWithTls) return;
  const size_t third = text.find('\n', second) + 1;
  if (text.compare(third, 9, "CORBASSL ") != 0) throw std::runtime_error("no CORBASSL line from appserver: " + text);
  FCorbaSslPort = std::stoi(text.substr(third + 9));
}

std::string RefServer::URL(const std::string& APath) const {
  return "http://127.0.0.1:" + std::to_string(FPort) + APath;
}

std::string RefServer::CorbaServer() const { return "127.0.0.1:" + std::to_string(FCorbaPort); }

std::string RefServer::LogText() const { return ReadFile(FDir.Path() / "appserver.log"); }

void RefServer::Terminate() {
  pid_t pid = FPid;
  // FPid is read once and signalled without waiting, which allows the call from another thread.
  if (pid > 0) kill(pid, SIGTERM);
}

void RefServer::Stop() {
  pid_t pid = FPid;
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  auto deadline = std::chrono::steady_clock::now() + STOP_GRACE;
  // WNOHANG polling every 5 ms both reaps the child and notices its exit; after 10 s a SIGKILL and
  // a blocking wait follow.
  while (waitpid(pid, nullptr, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Resetting to -1 makes later calls, such as the destructor's after an explicit Stop, return at
  // once.
  FPid = -1;
}

std::string RefServer::RunSql(const std::string& ASql) const {
  sqlite3* db = nullptr;
  const std::string file = (FDir.Path() / "appserver.db").string();
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) {
    // The handle is closed even when opening fails, since sqlite3_open can still allocate one.
    sqlite3_close(db);
    throw std::runtime_error("cannot open " + file);
  }
  // A 5 s busy timeout lets statements wait while the running server holds the database lock.
  sqlite3_busy_timeout(db, 5000);
  char* error = nullptr;
  std::optional<std::string> first;
  // Only the first column of the first row that any statement returns is kept; a NULL value
  // becomes "".
  auto keepFirst = [](void* AFirst, int AColumns, char** AValues, char**) {
    auto* value = static_cast<std::optional<std::string>*>(AFirst);
    if (!*value && AColumns > 0) *value = AValues[0] ? AValues[0] : "";
    return 0;
  };
  const int rc = sqlite3_exec(db, ASql.c_str(), keepFirst, &first, &error);
  const std::string message = error ? error : "";
  sqlite3_free(error);
  sqlite3_close(db);
  if (rc != SQLITE_OK) throw std::runtime_error(ASql + ": " + message);
  return first.value_or("");
}

}  // namespace kstest
