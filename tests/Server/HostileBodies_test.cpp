// Request bodies a hostile peer sends before any login: a small "gzipv2" body
// that inflates a thousandfold, a very large form, a body over the size cap.
#include <gtest/gtest.h>
#include <zlib.h>

#include "CompressionUtils.h"
#include "RefServer.h"
#include "ServerClient.h"

namespace servertest {
namespace {

constexpr size_t MB = 1u << 20;

// "gzipv2" and the gzip stream of AZeros zero bytes, built in slices so that the test itself stays small.
std::string InflatingPayload(size_t AZeros) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY), Z_OK);
  const std::string slice(MB, '\0');
  std::string out(GZIPV2_MARKER);
  char buffer[64 * 1024];
  for (size_t left = AZeros; left > 0 || z.avail_in > 0;) {
    if (z.avail_in == 0) {
      size_t n = std::min(left, slice.size());
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(slice.data()));
      z.avail_in = static_cast<uInt>(n);
      left -= n;
    }
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    deflate(&z, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - z.avail_out);
  }
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    rc = deflate(&z, Z_FINISH);
    out.append(buffer, sizeof buffer - z.avail_out);
  }
  deflateEnd(&z);
  return out;
}

// The sanitizers' shadow memory and quarantine swell a server's peak memory
// several times over, so memory bounds are checked in ordinary builds only.
#ifdef KS_SANITIZED
#define SKIP_MEMORY_FIGURES_UNDER_SANITIZERS() GTEST_SKIP() << "memory figures are not comparable under the sanitizers"
#else
#define SKIP_MEMORY_FIGURES_UNDER_SANITIZERS() (void)0
#endif

TEST(HostileBodies, AnInflatingBodyStopsAtTheLimitWithoutTakingTheMemory) {
  SKIP_MEMORY_FIGURES_UNDER_SANITIZERS();
  kstest::RefServer server;
  TServerClient client(server.Port());
  const std::string bomb = InflatingPayload(size_t{1} << 30);
  ASSERT_LT(bomb.size(), 2 * MB);
  TAnswer answer = client.PostBinary("job_process", 0, bomb);
  EXPECT_EQ(answer.Status, 400);
  EXPECT_NE(answer.Body.find("превышают допустимый размер 67108864 байт"), std::string::npos) << answer.Body;
  EXPECT_LT(PeakResidentBytes(server.Pid()), 200 * MB);
  // The server goes on answering.
  EXPECT_EQ(client.Call("job_get_status", 0, {{"job_id", "1"}}).Status, 404);
}

struct TInflateCase {
  size_t Limit;
  size_t Inflated;
  bool Refused;
};

TEST(HostileBodies, TheInflationLimitIsAnOption) {
  for (const TInflateCase& c : {TInflateCase{100000, 100000, false}, TInflateCase{100000, 100001, true},
                                TInflateCase{2 * MB, 3 * MB, true}}) {
    kstest::RefServer server({"--max-inflated-bytes", std::to_string(c.Limit)});
    TServerClient client(server.Port());
    // Not a task, so an answer that got past the inflation says so.
    TAnswer answer = client.PostBinary("job_process", 0, InflatingPayload(c.Inflated));
    EXPECT_EQ(answer.Status, c.Refused ? 400 : 200) << c.Limit << " " << c.Inflated << ": " << answer.Body;
    EXPECT_EQ(answer.Body.find("допустимый размер") != std::string::npos, c.Refused) << answer.Body;
  }
}

TEST(HostileBodies, ALargeFormBodyCostsLittleMoreThanItsSize) {
  SKIP_MEMORY_FIGURES_UNDER_SANITIZERS();
  kstest::RefServer server;
  TServerClient client(server.Port());
  const size_t before = PeakResidentBytes(server.Pid());
  std::string body = FormBody("job_process", 0, {});
  body += "&task=";
  body.append(100 * MB, 'a');
  TAnswer answer = client.PostForm(body);
  EXPECT_EQ(answer.Status, 200);
  EXPECT_NE(answer.Body.find("Неверное XML задание"), std::string::npos) << answer.Body.substr(0, 300);
  // The body and one decoded copy of the task; nothing more is kept at once.
  EXPECT_LT(PeakResidentBytes(server.Pid()) - before, 260 * MB);
}

TEST(HostileBodies, ABodyOverTheCapIsRefusedAsTooLarge) {
  kstest::RefServer server({"--max-request-bytes", "100000"});
  TServerClient client(server.Port());
  std::string body = FormBody("job_process", 0, {{"task", std::string(200000, 'x')}});
  TAnswer answer = client.PostForm(body);
  EXPECT_EQ(answer.Status, 413);
  EXPECT_NE(answer.Body.find("Request body too large (limit 100000 bytes)"), std::string::npos) << answer.Body;
  // Just under the cap the same request is read and answered.
  TAnswer fits = client.PostForm(FormBody("job_process", 0, {{"task", std::string(90000, 'x')}}));
  EXPECT_EQ(fits.Status, 200) << fits.Body.substr(0, 200);
}

}  // namespace
}  // namespace servertest
