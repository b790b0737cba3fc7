/*
 * Starts real server programs as child processes for the tests and stops them again. Start writes
 * the configuration text into server.conf in the object's temporary folder and appends that path
 * to the program's arguments. It then forks and execs the program, and polls the loopback port
 * until it accepts a connection. It gives up after ten seconds or as soon as the child has exited.
 * TinyProxy and NginxTls pick an unused port before calling Start, because both their
 * configuration and the readiness poll read FPort. The destructor sends SIGTERM and reaps the
 * child.
 */
#include "ExternalServers.h"

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "LoopbackServers.h"

namespace httptest {

namespace {

// Tests whether something listens on APort of loopback with one plain TCP connect. The socket is
// closed either way, so each poll uses a fresh one.
bool Accepts(int APort) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(APort));
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return ok;
}

}  // namespace

void ExternalServer::Start(const std::string& AProgram, std::vector<std::string> AArgs, const std::string& AConfig) {
  std::filesystem::path config = FDir.Path() / "server.conf";
  std::ofstream(config) << AConfig;
  // execvp expects the program name first and a null pointer last. The config path goes at the
  // end, right after the trailing "-c" that both subclasses pass.
  AArgs.insert(AArgs.begin(), AProgram);
  AArgs.push_back(config.string());
  std::vector<char*> argv;
  // These pointers point into AArgs, a by-value copy that lives until Start returns, and in the
  // child until exec replaces the process.
  for (auto& arg : AArgs) argv.push_back(arg.data());
  argv.push_back(nullptr);
  FPid = fork();
  if (FPid == 0) {
    execvp(AProgram.c_str(), argv.data());
    // Reached only when exec fails. _exit skips stdio flushing and exit handlers in the copied
    // child, and 127 is the shell's code for a command not found.
    _exit(127);
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!Accepts(FPort)) {
    // waitpid with WNOHANG returns the pid once the child has exited, for example after
    // _exit(127). This ends the wait at once instead of after the full ten seconds.
    if (std::chrono::steady_clock::now() > deadline || waitpid(FPid, nullptr, WNOHANG) == FPid)
      throw std::runtime_error(AProgram + " did not start (is it installed? scripts/install-deps.sh)");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

ExternalServer::~ExternalServer() {
  // FPid stays -1 when Start was never called. kill with 0 or a negative pid would signal a whole
  // group.
  if (FPid <= 0) return;
  kill(FPid, SIGTERM);
  // Waiting reaps the child so no zombie is left behind.
  waitpid(FPid, nullptr, 0);
}

TinyProxy::TinyProxy(const std::string& AUser, const std::string& APassword, int ATunnelPort) {
  FPort = UnusedPort();
  // BasicAuth makes the proxy demand AUser and APassword, and ConnectPort allows CONNECT tunnels
  // only to ATunnelPort.
  Start("tinyproxy", {"-d", "-c"},
        "Port " + std::to_string(FPort) + "\nListen 127.0.0.1\nTimeout 60\nMaxClients 20\nAllow 127.0.0.1\n" +
            "LogLevel Critical\nBasicAuth " + AUser + " " + APassword + "\nConnectPort " + std::to_string(ATunnelPort) +
            "\n");
}

NginxTls::NginxTls(const std::filesystem::path& ACertFile, const std::filesystem::path& AKeyFile) {
  FPort = UnusedPort();
  std::string dir = FDir.Path().string();
  // Every path nginx writes to is pointed into the temporary folder. With daemon off and
  // master_process off, nginx stays the very process forked by Start, so the destructor's SIGTERM
  // reaches it.
  Start("nginx", {"-p", dir, "-e", dir + "/error.log", "-c"},
        "daemon off;\nmaster_process off;\npid " + dir + "/nginx.pid;\nerror_log " + dir + "/error.log;\n" +
            "events {}\nhttp {\n  access_log off;\n  client_body_temp_path " + dir + ";\n  proxy_temp_path " + dir +
            ";\n  fastcgi_temp_path " + dir + ";\n  uwsgi_temp_path " + dir + ";\n  scgi_temp_path " + dir +
            ";\n  server {\n    listen 127.0.0.1:" + std::to_string(FPort) + " ssl;\n    ssl_certificate " +
            ACertFile.string() + ";\n    ssl_certificate_key " + AKeyFile.string() +
            ";\n    location / { return 200 \"secure\"; }\n  }\n}\n");
}

}  // namespace httptest
