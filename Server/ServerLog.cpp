/*
 * Writes timestamped lines to a size-limited, rotating log file and, unless quiet, to standard
 * error, with one mutex guarding all the shared file state. OpenServerLog sets the name, limit and
 * quiet flag and opens the file; each ServerLog call then rotates first if the next line would
 * pass the limit, and appends and flushes.
 */
#include "ServerLog.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <mutex>

namespace {

std::mutex gLogLock;
constexpr int KEPT_OLD_LOGS = 3;

FILE* gLogFile = nullptr;
std::string gLogName;
size_t gMaxBytes = 0;
size_t gWritten = 0;
bool gQuiet = false;

std::string Timestamp() {
  auto now = std::chrono::system_clock::now();
  std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  // Milliseconds come from the epoch count modulo 1000, since time_t holds whole seconds only.
  auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(millis));
  return text;
}

// With gLogLock held.
void OpenLogFile() {
  gLogFile = std::fopen(gLogName.c_str(), "a");
  if (!gLogFile) {
    std::fprintf(stderr, "appserver: cannot open log file %s\n", gLogName.c_str());
    return;
  }
  std::fseek(gLogFile, 0, SEEK_END);
  // Counting the bytes already in the appended file makes the limit apply to the whole file, not
  // just to this run.
  gWritten = static_cast<size_t>(std::max(0L, std::ftell(gLogFile)));
}

// With gLogLock held: log -> log.1 -> log.2 ..., the oldest dropped.
void RotateLog() {
  std::fclose(gLogFile);
  gLogFile = nullptr;
  std::error_code ignored;
  // With three old logs kept this renames .2 to .3 and then .1 to .2, replacing the oldest; rename
  // failures are ignored.
  for (int i = KEPT_OLD_LOGS - 1; i >= 1; --i)
    std::filesystem::rename(gLogName + "." + std::to_string(i), gLogName + "." + std::to_string(i + 1), ignored);
  std::filesystem::rename(gLogName, gLogName + ".1", ignored);
  OpenLogFile();
}

}  // namespace

void OpenServerLog(const std::string& AFileName, bool AQuiet, size_t AMaxBytes) {
  std::lock_guard<std::mutex> lock(gLogLock);
  gQuiet = AQuiet && AFileName != "-";
  gMaxBytes = AMaxBytes;
  gLogName = AFileName;
  if (AFileName != "-") OpenLogFile();
}

void ServerLog(const std::string& AText) {
  std::string line = Timestamp() + " " + AText + "\n";
  std::lock_guard<std::mutex> lock(gLogLock);
  // gWritten > 0 keeps an empty file from rotating when a single line alone is longer than the
  // limit.
  if (gLogFile && gWritten + line.size() > gMaxBytes && gWritten > 0) RotateLog();
  if (gLogFile) {
    std::fputs(line.c_str(), gLogFile);
    std::fflush(gLogFile);
    gWritten += line.size();
  }
  if (!gQuiet) std::fputs(line.c_str(), stderr);
}
