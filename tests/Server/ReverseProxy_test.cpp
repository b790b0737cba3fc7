// The reverse proxy example of Server/deploy run for real: nginx terminates
// TLS on a loopback port and passes the envelope requests (form and binary,
// with their "method" and "sessionid" headers) to appserver.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <thread>

#include "PasswordHash.h"
#include "RefServer.h"
#include "ServerClient.h"
#include "TempDir.h"

// posix_spawn in TProxy passes this process's environment on to nginx.
extern char** environ;

namespace servertest {
namespace {

// Returns a loopback port that is free at the time of the call. Binding with the zeroed port lets
// the kernel choose one, and getsockname reads it back. The socket is closed before the port is
// returned.
int FreePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

// Returns AText with the first occurrence of AFrom replaced by ATo. When AFrom is absent, the test
// gets a non-fatal failure and the text comes back unchanged, so the later edits still run.
std::string Replaced(std::string AText, const std::string& AFrom, const std::string& ATo) {
  size_t at = AText.find(AFrom);
  EXPECT_NE(at, std::string::npos) << AFrom << " is not in the example";
  if (at != std::string::npos) AText.replace(at, AFrom.size(), ATo);
  return AText;
}

// nginx in the foreground with the example site, in a folder of its own.
class TProxy {
public:
  // Port is declared before FDir, so FreePort runs first. The folder then gets a self-signed
  // certificate for localhost, valid one day, with an unencrypted key; the site's certificate
  // paths are pointed at these files below.
  TProxy(int AUpstreamPort) : Port(FreePort()) {
    const std::string dir = FDir.Str();
    EXPECT_EQ(std::system(("openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost -keyout " + dir +
                           "/key.pem -out " + dir + "/cert.pem 2>/dev/null")
                              .c_str()),
              0);
    std::string site = kstest::ReadFile(std::filesystem::path(KS_SOURCE_DIR) / "Server/deploy/nginx-appserver.conf");
    // The example's upstream, listen and certificate lines are matched as exact text, so any
    // change to them in the deploy file makes these replacements fail.
    site = Replaced(site, "server 127.0.0.1:8080;", "server 127.0.0.1:" + std::to_string(AUpstreamPort) + ";");
    site = Replaced(site, "listen 443 ssl;", "listen 127.0.0.1:" + std::to_string(Port) + " ssl;");
    site = Replaced(site, "/etc/ssl/appserver/fullchain.pem", dir + "/cert.pem");
    site = Replaced(site, "/etc/ssl/appserver/privkey.pem", dir + "/key.pem");
    FDir.WriteFile("site.conf", site);
    std::string temps;
    // Every temporary path nginx uses goes into the test's folder, as do the pid file and the
    // error log, so nginx writes nothing outside it.
    for (const char* kind : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
      temps += std::string(kind) + "_temp_path " + dir + "/" + kind + ";\n";
    // With daemon and master_process off, nginx stays a single foreground process, the one
    // spawned. The destructor's SIGTERM and waitpid therefore stop and reap it.
    FDir.WriteFile("nginx.conf", "daemon off;\nmaster_process off;\npid " + dir + "/nginx.pid;\nerror_log " + dir +
                                     "/error.log;\nevents { worker_connections 64; }\nhttp {\naccess_log off;\n" +
                                     temps + "include " + dir + "/site.conf;\n}\n");
    // "-p" sets the prefix, and "-e" sets the error log before the configuration is read.
    std::vector<std::string> args = {"/usr/sbin/nginx", "-p", dir, "-e", dir + "/error.log", "-c", dir + "/nginx.conf"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // When the spawn fails, FPid keeps -1 and the destructor does nothing.
    EXPECT_EQ(posix_spawn(&FPid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
  }
  ~TProxy() {
    if (FPid <= 0) return;
    ::kill(FPid, SIGTERM);
    ::waitpid(FPid, nullptr, 0);
  }
  // True once nginx accepts connections (within five seconds).
  bool Ready() const {
    // 100 attempts 50 ms apart make the five seconds.
    for (int i = 0; i < 100; ++i) {
      int fd = ConnectTo(Port);
      if (fd >= 0) {
        ::close(fd);
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  std::string ErrorLog() const { return kstest::ReadFile(FDir.Path() / "error.log"); }

  const int Port;

private:
  kstest::TempDir FDir;
  pid_t FPid = -1;
};

// First a login through the proxy as a form post, then a binary post whose method and session
// travel in headers. A DIAG answer naming the user shows the headers reached appserver.
TEST(ReverseProxy, TheExampleSitePassesEnvelopesOverTls) {
  kstest::RefServer server;
  TProxy proxy(server.Port());
  ASSERT_TRUE(proxy.Ready()) << proxy.ErrorLog();
  httplib::SSLClient client("127.0.0.1", proxy.Port);
  // The certificate is self-signed, so verification is turned off.
  client.enable_server_certificate_verification(false);
  client.set_read_timeout(30);
  const std::string login = "<SESSIONPROVIDER action=\"login\" LOGIN=\"nobody\" PASSWORD=\"" + HashPasswordVer3("") +
                            "\" BUDGET_ID=\"1\"/>";
  auto answer = client.Post("/kelda", FormBody("job_process", 0, {{"task", login}}), "application/x-www-form-urlencoded");
  ASSERT_TRUE(answer) << httplib::to_string(answer.error()) << "\n" << proxy.ErrorLog();
  std::smatch match;
  // The session id is the first run of digits inside SESSION_ID="…"; it is reused below in the
  // "sessionid" header.
  ASSERT_TRUE(std::regex_search(answer->body, match, std::regex("SESSION_ID=\"(\\d+)\""))) << answer->body;
  // A binary request: the method and session travel in headers.
  httplib::Headers headers = {{"method", "job_process"}, {"sessionid", match[1].str()}};
  auto diag = client.Post("/kelda", headers, "<DIAG action=\"session\"/>", "application/octet-stream");
  ASSERT_TRUE(diag);
  EXPECT_EQ(diag->status, 200);
  EXPECT_NE(diag->body.find("login=\"nobody\""), std::string::npos) << diag->body;
}

}  // namespace
}  // namespace servertest
