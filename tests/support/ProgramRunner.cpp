/*
 * Runs programs as child processes through QProcess and reads what they leave behind. RunProgram
 * waits for a program to end and collects its exit code and both output streams. The stamping
 * helpers call the version-stamping tool through RunProgram and fail the current test when it does
 * not exit with 0. The log helpers build a client log's path under the roaming data folder.
 * ReadLine and StartAndReadLine read a running process's printed lines one at a time.
 */
#include "ProgramRunner.h"

#include <gtest/gtest.h>

#include <QStringList>

#include "KsFolders.h"
#include "TempDir.h"

namespace kstest {

namespace {

QStringList ToQt(const std::vector<std::string>& args) {
  QStringList list;
  for (const std::string& arg : args) list << QString::fromStdString(arg);
  return list;
}

}  // namespace

void StampProgram(const std::filesystem::path& file, const std::string& version) {
  TRunResult result = RunProgram(KS_VERSTAMP_EXE, {"--new", file.string(), version, "ProductName=Kelda 2"});
  // ASSERT_EQ in a void helper returns only from this helper, so the calling test keeps running
  // after a failed stamp.
  ASSERT_EQ(result.ExitCode, 0) << result.Err;
}

void StampVersion(const std::filesystem::path& file, const std::string& version) {
  TRunResult result = RunProgram(KS_VERSTAMP_EXE, {file.string(), version, "ProductName=Kelda 2"});
  ASSERT_EQ(result.ExitCode, 0) << result.Err;
}

TRunResult RunProgram(const std::string& program, const std::vector<std::string>& args) {
  QProcess process;
  process.start(QString::fromStdString(program), ToQt(args));
  TRunResult result;
  // On the 30 s timeout the process is killed and reaped, ExitCode stays -1, Out stays empty and
  // Err carries the reason.
  if (!process.waitForFinished(30000)) {
    process.kill();
    process.waitForFinished();
    result.Err = "did not end in time";
    return result;
  }
  // A crash also reports -1, because exitCode() means nothing after an abnormal exit.
  result.ExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  result.Out = process.readAllStandardOutput().toStdString();
  result.Err = process.readAllStandardError().toStdString();
  return result;
}

std::string LogFilePath(const std::string& applicationId, const std::string& logPrefix) {
  // An empty prefix gives "KeldaBoot.log"; the prefix "x" gives "KeldaBoot_x.log".
  const std::string name = logPrefix.empty() ? "KeldaBoot.log" : "KeldaBoot_" + logPrefix + ".log";
  return GetRoamingAppDataFolder() + "/" + applicationId + "/ClientLog/" + name;
}

std::string ReadLog(const std::string& applicationId, const std::string& logPrefix) {
  return kstest::ReadFile(LogFilePath(applicationId, logPrefix));
}

void ExpectInOrder(const std::string& ALog, const std::vector<std::string>& ATexts) {
  size_t from = 0;
  for (const std::string& text : ATexts) {
    const size_t at = ALog.find(text, from);
    // A missing text does not advance the search start, so the texts after it are still looked for
    // from the same place.
    EXPECT_NE(at, std::string::npos) << "missing or out of order: " << text << "\n" << ALog;
    if (at != std::string::npos) from = at + text.size();
  }
}

std::string ReadLine(QProcess& process) {
  // Each wait is capped at 10 s, but data arriving without a line ending restarts the wait, so the
  // total can exceed 10 s.
  while (!process.canReadLine())
    if (!process.waitForReadyRead(10000)) return {};
  // trimmed() drops the line ending and any surrounding blanks.
  return process.readLine().trimmed().toStdString();
}

std::string StartAndReadLine(QProcess& process, const std::string& program, const std::vector<std::string>& args) {
  process.start(QString::fromStdString(program), ToQt(args));
  return ReadLine(process);
}

}  // namespace kstest
