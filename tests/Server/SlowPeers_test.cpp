// Peers that hold connections: trickling a request a line at a time, opening
// many connections and sending nothing whole, or keeping them idle. A normal
// client must still be answered at once, and no connection is held for ever.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "RefServer.h"
#include "ServerClient.h"

namespace servertest {
namespace {

using TClock = std::chrono::steady_clock;

// Whole milliseconds from AStart to now.
long long MillisSince(TClock::time_point AStart) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - AStart).count();
}

// MSG_NOSIGNAL turns a send to a closed peer into an error instead of a SIGPIPE that would end the
// test process. The result is true only when every byte went out in the one call.
bool SendText(int AFd, const std::string& AText) {
  return ::send(AFd, AText.data(), AText.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(AText.size());
}

// Owns the descriptors in Fds and closes each one on scope exit, including an early return by
// ASSERT.
class TSockets {
public:
  ~TSockets() {
    for (int fd : Fds) ::close(fd);
  }
  std::vector<int> Fds;
};

// The request line and Host header without the closing blank line: a head the server never
// finishes reading.
const std::string HEAD_START = "POST /kelda HTTP/1.1\r\nHost: 127.0.0.1\r\n";

TEST(SlowPeers, ATrickledRequestIsCutOffAtTheRequestTimeout) {
  kstest::RefServer server({"--request-timeout-seconds", "2"});
  TSockets sockets;
  int fd = ConnectTo(server.Port());
  ASSERT_GE(fd, 0);
  sockets.Fds.push_back(fd);
  auto start = TClock::now();
  ASSERT_TRUE(SendText(fd, HEAD_START));
  // One header line every 300 ms: every single wait is short, the request as a whole is not.
  bool closed = false;
  // Up to 30 lines (9 s) against a 2 s limit. The loop stops at the first failed send or observed
  // close.
  for (int line = 0; line < 30 && !closed; ++line) {
    closed = !SendText(fd, "X-Line-" + std::to_string(line) + ": 1\r\n") || ClosedWithin(fd, 300);
  }
  EXPECT_TRUE(closed);
  // The cut must come near the 2 s timeout: not before 1800 ms and not after 3500 ms.
  EXPECT_GE(MillisSince(start), 1800);
  EXPECT_LE(MillisSince(start), 3500);
}

TEST(SlowPeers, AnIdleKeptAliveConnectionIsClosed) {
  kstest::RefServer server({"--keep-alive-seconds", "1"});
  int fd = ConnectTo(server.Port());
  ASSERT_GE(fd, 0);
  TSockets sockets;
  sockets.Fds.push_back(fd);
  const std::string body = FormBody("job_get_status", 0, {{"job_id", "1"}});
  // A whole request. Its 404 answer arrives, and the connection then sits idle past the one-second
  // keep-alive.
  ASSERT_TRUE(SendText(fd, HEAD_START + "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                               std::to_string(body.size()) + "\r\n\r\n" + body));
  auto start = TClock::now();
  EXPECT_TRUE(ClosedWithin(fd, 4000));  // reads the answer, then waits for the close
  // The close must come around the 1 s keep-alive: between 900 and 2500 ms.
  EXPECT_GE(MillisSince(start), 900);
  EXPECT_LE(MillisSince(start), 2500);
}

// How the many held connections behave.
enum class THold { PartialHead, PartialBody, IdleAfterARequest };

class ManyHeldConnections : public ::testing::TestWithParam<THold> {};

TEST_P(ManyHeldConnections, ANormalClientIsAnsweredWithinASecond) {
  kstest::RefServer server;
  TServerClient client(server.Port());
  TSockets held;
  const std::string body = FormBody("job_get_status", 0, {{"job_id", "1"}});
  // The complete request. PartialBody sends all but its last 5 bytes, so the body stays short of
  // Content-Length. IdleAfterARequest sends it all and never reads the answer.
  const std::string whole = HEAD_START + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  for (int i = 0; i < 200; ++i) {
    int fd = ConnectTo(server.Port());
    ASSERT_GE(fd, 0) << i;
    held.Fds.push_back(fd);
    switch (GetParam()) {
      case THold::PartialHead: ASSERT_TRUE(SendText(fd, HEAD_START)); break;
      case THold::PartialBody: ASSERT_TRUE(SendText(fd, whole.substr(0, whole.size() - 5))); break;
      case THold::IdleAfterARequest: ASSERT_TRUE(SendText(fd, whole)); break;
    }
  }
  // 300 ms lets the server take up all 200 connections before the fresh clients are timed.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  for (int attempt = 0; attempt < 3; ++attempt) {
    auto start = TClock::now();
    // Without keep-alive, each call opens a new connection queued after the 200 held ones.
    TServerClient fresh(server.Port());
    EXPECT_EQ(fresh.Call("job_get_status", 0, {{"job_id", "1"}}).Status, 404);
    EXPECT_LT(MillisSince(start), 1000) << "attempt " << attempt;
  }
  // The held connections are still open (none was dropped to make room).
  for (int fd : held.Fds) EXPECT_FALSE(ClosedWithin(fd, 1));
}

// The lambda gives each instance a readable name. "Unknown" is returned only for a value outside
// the three.
INSTANTIATE_TEST_SUITE_P(Kinds, ManyHeldConnections,
                         ::testing::Values(THold::PartialHead, THold::PartialBody, THold::IdleAfterARequest),
                         [](const ::testing::TestParamInfo<THold>& AInfo) {
                           switch (AInfo.param) {
                             case THold::PartialHead: return "PartialHead";
                             case THold::PartialBody: return "PartialBody";
                             case THold::IdleAfterARequest: return "IdleAfterARequest";
                           }
                           return "Unknown";
                         });

// More kept-alive clients than workers, each sending request after request:
// a new client queues behind them but is not starved.
TEST(SlowPeers, BusyKeptAliveClientsDoNotStarveANewOne) {
  kstest::RefServer server;  // 16 workers
  std::atomic<bool> stop{false};
  std::atomic<int> answered{0};
  std::vector<std::thread> busy;
  // Each of the 80 threads keeps one connection and sends one 50 ms DIAG sleep after another until
  // stop. answered counts the answers holding RESULT.
  for (int i = 0; i < 80; ++i)
    busy.emplace_back([&] {
      TServerClient client(server.Port(), true);
      while (!stop)
        answered += client.Task(0, "<DIAG action=\"sleep\" ms=\"50\"/>").find("RESULT") != std::string::npos;
    });
  // Half a second lets the busy clients occupy the workers before timing starts.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  for (int attempt = 0; attempt < 3; ++attempt) {
    auto start = TClock::now();
    TServerClient fresh(server.Port());
    EXPECT_EQ(fresh.Call("job_get_status", 0, {{"job_id", "1"}}).Status, 404);
    EXPECT_LT(MillisSince(start), 1000) << "attempt " << attempt;
  }
  // stop is set before joining, because each thread loops until it sees it.
  stop = true;
  for (auto& thread : busy) thread.join();
  // More answers than the 80 clients shows the busy clients kept being served alongside the fresh
  // ones.
  EXPECT_GT(answered.load(), 80);
}

TEST(SlowPeers, ConnectionsBeyondTheLimitAreRefused) {
  kstest::RefServer server({"--max-connections", "20"});
  TSockets held;
  // Twenty connections, each with an unfinished head, take every place.
  for (int i = 0; i < 20; ++i) {
    held.Fds.push_back(ConnectTo(server.Port()));
    ASSERT_TRUE(SendText(held.Fds.back(), HEAD_START));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  TServerClient fresh(server.Port());
  // The twenty-first connection is answered with 503.
  EXPECT_EQ(fresh.Call("job_get_status", 0, {{"job_id", "1"}}).Status, 503);
  // Closing five held sockets and waiting 300 ms frees places, so the same client's next call, on
  // a new connection, gets 404.
  for (int i = 0; i < 5; ++i) ::close(held.Fds[i]);
  held.Fds.erase(held.Fds.begin(), held.Fds.begin() + 5);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(fresh.Call("job_get_status", 0, {{"job_id", "1"}}).Status, 404);
}

}  // namespace
}  // namespace servertest

