// bench_release [megabytes]: one file of the reference server's release
// fetched as the update engine fetches it (get_file parts of 100000 bytes
// through ExecXML over HTTP, each answer parsed and its Base64 decoded), with
// the answers compressed ("gzipv2", the client's default) and without, beside
// the same file fetched from nginx serving the release folder with one plain
// libcurl GET, in the same run. Prints MB/s and the ratio nginx/ours
// (1.0: the part protocol costs nothing over a static file server).
#include <curl/curl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <cstdlib>
#include <random>
#include <spawn.h>
#include <thread>

#include "IniFile.h"
#include "KsBase64.h"
#include "NServer.h"
#include "RefServer.h"
#include "TessalModules.h"
#include "XMLUtils.h"

// The process environment, passed to posix_spawn so nginx starts with the same variables as this
// program.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
// Each of the three fetches runs this many times, and only its fastest time is kept.
constexpr int ROUNDS = 5;

// The fixed seed gives the same content on every run; bytes past the last whole group of 8 stay
// NUL, though 64 MB (67108864 bytes) is a multiple of 8 and is filled completely.
std::string RandomBytes(size_t ASize) {
  std::mt19937_64 random(7);
  std::string bytes(ASize, '\0');
  for (size_t i = 0; i + 8 <= ASize; i += 8) {
    const uint64_t value = random();
    std::memcpy(bytes.data() + i, &value, 8);
  }
  return bytes;
}

double Seconds(const std::function<void()>& AOnce) {
  const auto start = Clock::now();
  AOnce();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The offset of each request is the number of bytes gathered so far, so a 250000-byte file is
// asked for at offsets 0, 100000 and 200000; the loop stops only when an answer carries
// finished="1".
std::string FetchByParts(const std::string& AName) {
  std::string bytes;
  for (bool finished = false; !finished;) {
    TXmlNode answer = LoadFromXML(ExecXML("<CLIENTUPDATE action=\"get_file\" file_name=\"" + AName +
                                          "\" max_size=\"100000\" offset = \"" + std::to_string(bytes.size()) + "\"/>"),
                                  true);
    bytes += Base64Decode(FindChildElement(answer, "FILE").InnerText());
    finished = answer.GetAttribute("finished") == "1";
  }
  return bytes;
}

// The zeroed address has port 0, so the kernel picks a free loopback port; it is read back and the
// socket is closed so that nginx can bind that port itself.
int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

// A libcurl write callback: AUser is the std::string given through CURLOPT_WRITEDATA, and
// returning the full count tells libcurl that every byte was taken.
size_t Collect(char* AData, size_t ASize, size_t ACount, void* AUser) {
  static_cast<std::string*>(AUser)->append(AData, ASize * ACount);
  return ASize * ACount;
}

// nginx in the foreground, serving AFolder on a loopback port of its own.
class StaticServer {
public:
  // With daemon and master_process off, the spawned pid is the serving process itself, so the
  // destructor's SIGTERM ends it; the pid file, the error log and the temp paths all point into
  // the work folder.
  StaticServer(const kstest::TempDir& AWork, const std::filesystem::path& AFolder) : FPort(FreePort()) {
    const std::string w = AWork.Str();
    const auto conf = AWork.WriteFile(
        "nginx.conf", "daemon off; master_process off; worker_processes 1; pid " + w + "/nginx.pid;\n"
                      "error_log " + w + "/nginx.err;\nevents {}\nhttp { access_log off; sendfile on;\n"
                      "client_body_temp_path " + w + "; proxy_temp_path " + w + "; fastcgi_temp_path " + w +
                      "; uwsgi_temp_path " + w + "; scgi_temp_path " + w + ";\n"
                      "server { listen 127.0.0.1:" + std::to_string(FPort) + "; root " + AFolder.string() + "; } }\n");
    std::vector<std::string> args = {"/usr/sbin/nginx", "-p", w, "-c", conf.string()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&FPid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
      throw std::runtime_error("cannot start nginx");
  }
  // waitpid reaps the stopped nginx so that no zombie outlives the benchmark.
  ~StaticServer() {
    kill(FPid, SIGTERM);
    waitpid(FPid, nullptr, 0);
  }
  std::string URL(const std::string& AName) const { return "http://127.0.0.1:" + std::to_string(FPort) + "/" + AName; }

private:
  int FPort;
  pid_t FPid = -1;
};

// The one easy handle is reused for every GET; the empty proxy setting ignores any proxy given in
// the environment, and on failure the body comes back empty.
std::string CurlGet(CURL* ACurl, const std::string& AURL) {
  std::string body;
  curl_easy_setopt(ACurl, CURLOPT_URL, AURL.c_str());
  curl_easy_setopt(ACurl, CURLOPT_PROXY, "");
  curl_easy_setopt(ACurl, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(ACurl, CURLOPT_WRITEDATA, &body);
  if (curl_easy_perform(ACurl) != CURLE_OK) body.clear();
  return body;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // Megabytes default to 64; the shift by 20 turns them into bytes for RandomBytes.
  const size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 64;
  curl_global_init(CURL_GLOBAL_DEFAULT);
  kstest::IsolatedEnvironment environment;
  kstest::TempDir release, work;
  const std::string content = RandomBytes(megabytes << 20);
  release.WriteFile("libbench.so", content);
  kstest::RefServer server({"--release", release.Str()});
  StaticServer nginx(work, release.Path());
  StartTessalModules();
  CURL* curl = curl_easy_init();
  // This polls for up to 100 × 50 ms = 5 s until nginx serves the file, then goes on whether or
  // not it has answered.
  for (int i = 0; i < 100 && CurlGet(curl, nginx.URL("libbench.so")).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

  // One session per fetch, asking for compressed answers or not.
  auto fetchByParts = [&](bool ACompressed) {
    TMemIniFile settings;
    settings.SetText("[SERVER]\nServerMode=HTTP\nServerCompression=" + std::string(ACompressed ? "TRUE" : "FALSE") +
                     "\n[HTTP]\nURL=" + server.URL() + "\n");
    // Init, OpenNoBody and Done open and close one session around each timed fetch; the session
    // setup stays outside the measured time.
    NServer->Init(&settings);
    NServer->OpenNoBody();
    std::string fetched;
    const double seconds = Seconds([&] { fetched = FetchByParts("libbench.so"); });
    NServer->Done();
    // The comparison runs after timing, so checking the reassembled bytes does not count toward
    // the measured seconds.
    if (fetched != content) throw std::runtime_error("the parts do not make up the file");
    return seconds;
  };
  // Alternating rounds, best of each: the machine is shared, the best round is the least disturbed.
  double zipped = 1e9, plain = 1e9, peer = 1e9;
  // Compressed, plain and nginx fetches alternate within each round, so any disturbance on the
  // machine spreads over all three.
  for (int round = 0; round < ROUNDS; ++round) {
    zipped = std::min(zipped, fetchByParts(true));
    plain = std::min(plain, fetchByParts(false));
    std::string fetched;
    peer = std::min(peer, Seconds([&] { fetched = CurlGet(curl, nginx.URL("libbench.so")); }));
    if (fetched != content) throw std::runtime_error("nginx did not send the file");
  }
  const double mb = static_cast<double>(megabytes);
  std::printf("fetch of %zu MB %37s %7s\n", megabytes, "MB/s", "ratio");
  // The ratio is our time over nginx's time: for example, 2.0 s against 0.5 s prints 32.0 MB/s for
  // 64 MB and a ratio of 4.00.
  std::printf("%-45s %10.1f %7.2f\n", "get_file parts, gzipv2 answers (default)", mb / zipped, zipped / peer);
  std::printf("%-45s %10.1f %7.2f\n", "get_file parts, plain answers", mb / plain, plain / peer);
  std::printf("%-45s %10.1f\n", "nginx + one libcurl GET", mb / peer);
  // The curl handle is freed before the modules are stopped; nginx and the reference server end in
  // their destructors when main returns.
  curl_easy_cleanup(curl);
  StopTessalModules();
  return 0;
}
