// bench_http [seconds per case]: ProcessJob round trips per second against the
// reference server for a small and a 100 KB task, over the built-in and the
// platform library, each beside plain libcurl posting the very bytes the
// transport sends (keep-alive, one handle) in the same run. Prints the ratio
// plain/transport: 1.0 means the transport costs nothing over raw libcurl.
// Two peers: "libcurl" posts bytes built once; "libcurl+work" builds them on
// every call as the transport must (gzip the task, percent-encode the form),
// so its ratio shows the transport's own overhead over the same work.
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "CompressionUtils.h"
#include "HTTPIntf.h"
#include "IniFile.h"
#include "RefServer.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int ROUNDS = 5;

struct TCase {
  const char* name;
  std::string task;
  bool compress;
};

// The bytes the transport puts on the wire for the case, and their headers.
std::string WireBody(const TCase& ACase) {
  if (!ACase.compress) return "method=job_process&sessionid=0&task=" + HttpEncodeValue(ACase.task);
  std::string body = ACase.task;
  CompressPayload(body);
  return body;
}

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

size_t Collect(char* AData, size_t ASize, size_t ACount, void* AUser) {
  static_cast<std::string*>(AUser)->append(AData, ASize * ACount);
  return ASize * ACount;
}

// The peer: one libcurl handle posting the transport's envelope; with ARebuild
// the body is built again before every post.
class PlainCurl {
public:
  PlainCurl(const std::string& AURL, const TCase& ACase, bool ARebuild)
      : FCase(ACase), FRebuild(ARebuild), FBody(WireBody(ACase)) {
    bool binary = ACase.compress;
    FCurl = curl_easy_init();
    if (binary) {
      FHeaders = curl_slist_append(FHeaders, "method: job_process");
      FHeaders = curl_slist_append(FHeaders, "sessionid: 0");
      FHeaders = curl_slist_append(FHeaders, "Content-Type: application/octet-stream");
    } else {
      FHeaders = curl_slist_append(FHeaders, "Content-Type: application/x-www-form-urlencoded;charset=utf-8");
    }
    FHeaders = curl_slist_append(FHeaders, "Expect:");
    curl_easy_setopt(FCurl, CURLOPT_URL, AURL.c_str());
    curl_easy_setopt(FCurl, CURLOPT_HTTPHEADER, FHeaders);
    SetBody();
    curl_easy_setopt(FCurl, CURLOPT_TCP_NODELAY, 1L);
    curl_easy_setopt(FCurl, CURLOPT_PROXY, "");
    curl_easy_setopt(FCurl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(FCurl, CURLOPT_WRITEDATA, &FAnswer);
  }
  ~PlainCurl() {
    curl_slist_free_all(FHeaders);
    curl_easy_cleanup(FCurl);
  }
  void Once() {
    if (FRebuild) {
      FBody = WireBody(FCase);
      SetBody();
    }
    FAnswer.clear();
    if (curl_easy_perform(FCurl) != CURLE_OK || FAnswer.empty()) throw std::runtime_error("plain libcurl failed");
  }

private:
  void SetBody() {
    curl_easy_setopt(FCurl, CURLOPT_POSTFIELDS, FBody.data());
    curl_easy_setopt(FCurl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(FBody.size()));
  }

  const TCase& FCase;
  bool FRebuild;
  std::string FBody;
  std::string FAnswer;
  CURL* FCurl = nullptr;
  curl_slist* FHeaders = nullptr;
};

std::unique_ptr<TfxHTTPConnection> Transport(const std::string& AURL, const std::string& ALib) {
  TMemIniFile ini;
  ini.SetText("[HTTP]\nHttpLib=" + ALib + "\nURL=" + AURL + "\n");
  return std::make_unique<TfxHTTPConnection>(&ini);
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
  curl_global_init(CURL_GLOBAL_DEFAULT);
  kstest::RefServer server;
  const std::string expected = "<RESULT><![CDATA[ok]]></RESULT>";
  TCase cases[] = {{"small (60 B)", PaddedTask(60), true},
                   {"100 KB gzipv2", PaddedTask(100 * 1024), true},
                   {"100 KB form", PaddedTask(100 * 1024), false}};
  std::printf("%-8s %-14s %12s %12s %7s %14s %7s\n", "library", "task", "transport/s", "libcurl/s", "ratio",
              "libcurl+work/s", "ratio");
  for (const char* lib : {"INDY", "WINHTTP"}) {
    for (const TCase& c : cases) {
      auto http = Transport(server.URL(), lib);
      if (http->ProcessJob(c.task, c.compress) != expected) throw std::runtime_error("unexpected answer");
      PlainCurl peer(server.URL(), c, false), working(server.URL(), c, true);
      // Alternating rounds, best of each: the machine is shared, the best round is the least disturbed.
      double plain = 0, work = 0, ours = 0;
      for (int round = 0; round < ROUNDS; ++round) {
        plain = std::max(plain, Rate(seconds / ROUNDS, [&] { peer.Once(); }));
        work = std::max(work, Rate(seconds / ROUNDS, [&] { working.Once(); }));
        ours = std::max(ours, Rate(seconds / ROUNDS, [&] { http->ProcessJob(c.task, c.compress); }));
      }
      std::printf("%-8s %-14s %12.0f %12.0f %7.2f %14.0f %7.2f\n", lib, c.name, ours, plain, plain / ours, work,
                  work / ours);
    }
  }
  return 0;
}
