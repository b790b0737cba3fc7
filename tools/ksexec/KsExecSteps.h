#pragma once
// The steps of ksexec, in the order main runs them.
#include <iosfwd>
#include <string>

// What the command line asks for.
struct TKsExecOptions {
  std::string IniFile;   // /INI: or the program folder + IniFileName
  std::string UserName;  // /USER:; empty: the anonymous session
  std::string Password;  // /PASSWORD:
  std::string Task;      // the first argument that is not a switch; empty: read standard input
};

// Exit statuses.
constexpr int KsExecOk = 0;
constexpr int KsExecFailed = 1;
constexpr int KsExecUsage = 2;

// Reads the parameter list (InitParamStr); AProgramFolder ends with a separator.
TKsExecOptions ReadKsExecOptions(const std::string& AProgramFolder);
// The task text: the argument, or all of AInput when there was none.
std::string ReadTask(const TKsExecOptions& AOptions, std::istream& AInput);
// Kernel modules, the program's own log ("ClientExec"), the terminal interaction.
void StartKsExec();
void StopKsExec();
// Initialises NServer from the settings file and opens the session.
void OpenKsExecSession(const TKsExecOptions& AOptions);
// Runs the steps after StartKsExec; an error of any kind goes to AErr as Msg
// (and AlterMsg) and gives KsExecFailed.
int RunKsExec(const TKsExecOptions& AOptions, std::istream& AIn, std::ostream& AOut, std::ostream& AErr);
