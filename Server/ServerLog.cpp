#include "ServerLog.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace {

std::mutex gLogLock;
FILE* gLogFile = nullptr;
bool gQuiet = false;

std::string Timestamp() {
  auto now = std::chrono::system_clock::now();
  std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(millis));
  return text;
}

}  // namespace

void OpenServerLog(const std::string& AFileName, bool AQuiet) {
  std::lock_guard<std::mutex> lock(gLogLock);
  gQuiet = AQuiet;
  gLogFile = std::fopen(AFileName.c_str(), "a");
  if (!gLogFile) std::fprintf(stderr, "appserver: cannot open log file %s\n", AFileName.c_str());
}

void ServerLog(const std::string& AText) {
  std::string line = Timestamp() + " " + AText + "\n";
  std::lock_guard<std::mutex> lock(gLogLock);
  if (gLogFile) {
    std::fputs(line.c_str(), gLogFile);
    std::fflush(gLogFile);
  }
  if (!gQuiet) std::fputs(line.c_str(), stderr);
}
