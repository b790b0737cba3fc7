// Start-up of the shell against the reference server with its demo data:
// from the launch of Torvane.exe (the demo user preset with /USER and
// /PASSWORD, the update check run against a release equal to the client
// folder) to its main window shown, next to the launch of an empty Qt
// window program to its window shown, in the same run. Each round starts
// both programs once; the medians and their ratio are printed, and beside
// them the time the server spent answering the shell (from its log: the
// logins' password hashing is most of it), so the client's own share shows.
// Usage: bench_startup [rounds]
#include <signal.h>

#include <QCoreApplication>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "InstalledClient.h"
#include "ProgramRunner.h"
#include "RefServer.h"
#include "TempDir.h"

namespace fs = std::filesystem;
using TClock = std::chrono::steady_clock;

namespace {

constexpr int TimeoutMs = 120000;

// Seconds from launch until AReady reads a text holding AText; negative when it never did.
double SecondsUntil(QProcess& AProcess, const std::string& AProgram, const std::vector<std::string>& AArgs,
                    const std::function<std::string()>& AReady, const std::string& AText) {
  QStringList args;
  for (const std::string& arg : AArgs) args << QString::fromStdString(arg);
  const auto started = TClock::now();
  AProcess.start(QString::fromStdString(AProgram), args);
  for (;;) {
    if (AReady().find(AText) != std::string::npos)
      return std::chrono::duration<double>(TClock::now() - started).count();
    if (TClock::now() - started > std::chrono::milliseconds(TimeoutMs)) return -1;
    // Gently: the watch shares the two cores with the programs it times.
    QThread::msleep(2);
  }
}

void EndShell(QProcess& AShell) {
  ::kill(static_cast<pid_t>(AShell.processId()), SIGTERM);
  if (!AShell.waitForFinished(30000)) {
    AShell.kill();
    AShell.waitForFinished();
  }
}

// Seconds the server spent on the requests its log lines name ("... 1234us").
double ServerSeconds(const std::string& ALogLines) {
  static const std::regex duration(" (\\d+)us\\r?$");
  double total = 0;
  std::istringstream lines(ALogLines);
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (std::regex_search(line, match, duration)) total += std::stod(match[1].str()) / 1e6;
  }
  return total;
}

double Median(std::vector<double> AValues) {
  std::sort(AValues.begin(), AValues.end());
  return AValues[AValues.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  kstest::IsolatedEnvironment environment;
  kstest::TempDir client, release, work;
  kstest::CopyClientFiles(client.Path());
  kstest::CopyClientFiles(release.Path());
  kstest::RefServer server({"--release", release.Str(), "--quiet"});
  // A returning user: the login remembers the budget and year, so /USER and /PASSWORD log straight in.
  kstest::RememberLogin("\\Software\\Ormit\\KELDA2\\2.6\\", "demo", 1, "2025");
  client.WriteFile("Kelda2Clnt.ini", "[SERVER]\r\nServerMode=HTTP\r\n[HTTP]\r\nURL=" + server.URL() + "\r\n");
  const std::string shell = (client.Path() / "Torvane.exe").string();
  const std::string peer = (fs::path(KS_BIN_DIR) / "bench_empty_window").string();
  const fs::path peerOut = work.Path() / "peer.txt";

  std::vector<double> shellTimes, peerTimes, serverTimes;
  for (int round = 0; round <= rounds; ++round) {  // round 0 warms the caches and is not counted
    fs::remove(peerOut);
    QProcess peerProcess;
    const double peerTime = SecondsUntil(peerProcess, peer, {peerOut.string()},
                                         [&] { return kstest::ReadFile(peerOut); }, "shown");
    peerProcess.waitForFinished(30000);
    fs::remove(kstest::LogFilePath("KELDA2"));
    const size_t serverLogBefore = server.LogText().size();
    QProcess shellProcess;
    const double shellTime = SecondsUntil(shellProcess, shell, {"/USER:demo", "/PASSWORD:demo"},
                                          [] { return kstest::ReadLog("KELDA2"); }, "Main window shown");
    const double serverTime = ServerSeconds(server.LogText().substr(serverLogBefore));
    EndShell(shellProcess);
    if (shellTime < 0 || peerTime < 0) {
      std::fprintf(stderr, "round %d: a program never showed its window (shell %.3f s, peer %.3f s)\n%s", round,
                   shellTime, peerTime, kstest::ReadLog("KELDA2").c_str());
      return 1;
    }
    std::printf("round %d: shell %.3f s (server answering %.3f s), empty window %.3f s%s\n", round, shellTime,
                serverTime, peerTime, round == 0 ? " (warm-up, not counted)" : "");
    std::fflush(stdout);
    if (round == 0) continue;
    shellTimes.push_back(shellTime);
    peerTimes.push_back(peerTime);
    serverTimes.push_back(serverTime);
  }
  const double shellMedian = Median(shellTimes), peerMedian = Median(peerTimes), serverMedian = Median(serverTimes);
  std::printf("median over %d rounds: shell to its main window %.3f s, empty Qt window %.3f s, ratio %.2f\n", rounds,
              shellMedian, peerMedian, shellMedian / peerMedian);
  std::printf("of the shell's time the server spent %.3f s answering; the client's own %.3f s is %.2f times the "
              "empty window\n",
              serverMedian, shellMedian - serverMedian, (shellMedian - serverMedian) / peerMedian);
  return 0;
}
