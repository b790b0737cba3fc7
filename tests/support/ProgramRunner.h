#pragma once
// Programs under test run as processes: stamped program files, programs run as
// processes, the log a program wrote.
#include <QProcess>
#include <filesystem>
#include <string>
#include <vector>

namespace kstest {

// Writes a minimal ELF file with a version note of the given version.
void StampProgram(const std::filesystem::path& file, const std::string& version);
// Gives an existing program a version note; it stays runnable.
void StampVersion(const std::filesystem::path& file, const std::string& version);

struct TRunResult {
  int ExitCode = -1;
  std::string Out;
  std::string Err;
};
// Runs a program to its end (30 s at most) in the current environment.
TRunResult RunProgram(const std::string& program, const std::vector<std::string>& args = {});

// The log file of an application (ApplicationID) in the isolated data folder;
// empty text when it does not exist.
std::string ReadLog(const std::string& applicationId, const std::string& logPrefix = {});
// That log file's path.
std::string LogFilePath(const std::string& applicationId, const std::string& logPrefix = {});

// Expects each text in ALog after the one before it (a test failure names
// the first one missing or out of order).
void ExpectInOrder(const std::string& ALog, const std::vector<std::string>& ATexts);

// Starts a program and waits until it printed a line; returns that line.
std::string StartAndReadLine(QProcess& process, const std::string& program,
                             const std::vector<std::string>& args = {});
// The next line the process prints (10 s at most); empty when none comes.
std::string ReadLine(QProcess& process);

}  // namespace kstest
