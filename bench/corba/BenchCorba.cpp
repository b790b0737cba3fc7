// bench_corba [seconds per case]: ProcessJob round trips per second against
// the reference server over the CORBA transport (through the bridge library)
// and over the HTTP transport (built-in library, keep-alive), for a small
// task, a 100 KB task sent in the "gzipv2" form and a 100 KB answer. Prints
// the ratio CORBA/HTTP: 1.0 or more means CORBA is no slower.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "CorbaIntf.h"
#include "HTTPIntf.h"
#include "IniFile.h"
#include "RefServer.h"
#include "TempDir.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int ROUNDS = 5;

struct TCase {
  const char* name;
  std::string task;
};

std::string PaddedTask(size_t ASize) {
  std::string head = "<DIAG action=\"echo\" pad=\"", tail = "\" text=\"ok\"/>";
  std::string pad(ASize - head.size() - tail.size(), 'x');
  for (size_t i = 0; i < pad.size(); ++i) pad[i] = static_cast<char>('a' + (i * 7 + i / 11) % 26);
  return head + pad + tail;
}

// Calls per second of AOnce, run for about ASeconds after a short warm-up.
double Rate(double ASeconds, const std::function<void()>& AOnce) {
  for (int i = 0; i < 50; ++i) AOnce();
  long count = 0;
  auto start = Clock::now();
  auto end = start + std::chrono::duration<double>(ASeconds);
  while (Clock::now() < end) {
    for (int i = 0; i < 20; ++i) AOnce();
    count += 20;
  }
  return count / std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
  kstest::IsolatedEnvironment environment;  // the transport's log goes to a temporary folder
  kstest::RefServer server;
  TMemIniFile httpSettings, corbaSettings;
  httpSettings.SetText("[HTTP]\nHttpLib=INDY\nURL=" + server.URL() + "\n");
  corbaSettings.SetText("[CORBA]\nServer=" + server.CorbaServer() + "\n");
  TfxHTTPConnection http(&httpSettings);
  TCorbaIntf corba(&corbaSettings);
  corba.Connect("nobody", false);
  TCase cases[] = {{"small (60 B)", PaddedTask(60)},
                   {"100 KB gzipv2", PaddedTask(100 * 1024)},
                   {"100 KB answer", "<DIAG action=\"generate\" size=\"102400\"/>"}};
  std::printf("%-14s %10s %10s %7s\n", "task", "corba/s", "http/s", "ratio");
  for (const TCase& c : cases) {
    if (corba.ProcessJob(c.task, true) != http.ProcessJob(c.task, true))
      throw std::runtime_error(std::string("different answers for ") + c.name);
    // Alternating rounds, best of each: the machine is shared, the best round is the least disturbed.
    double overCorba = 0, overHttp = 0;
    for (int round = 0; round < ROUNDS; ++round) {
      overCorba = std::max(overCorba, Rate(seconds / ROUNDS, [&] { corba.ProcessJob(c.task, true); }));
      overHttp = std::max(overHttp, Rate(seconds / ROUNDS, [&] { http.ProcessJob(c.task, true); }));
    }
    std::printf("%-14s %10.0f %10.0f %7.2f\n", c.name, overCorba, overHttp, overCorba / overHttp);
  }
  corba.Disconnect();
  return 0;
}
