// ksexec /INI:<settings file> [/USER:<name> /PASSWORD:<password>] [<XML task>]
// Opens the anonymous session (or the user's), executes the task (the
// argument, or standard input when there is none), prints the result text and
// closes the session. Exit status 0 on success; otherwise the error's message
// goes to standard error and the status is 1 (2 for a bad command line).
#include <QCoreApplication>

#include <csignal>
#include <iostream>

#include "KsExceptions.h"
#include "KsExecSteps.h"
#include "KsParamStr.h"

namespace {

bool WantsHelp() {
  for (const std::string& argument : GetParamList())
    if (argument == "/?" || argument == "--help" || argument == "-h") return true;
  return false;
}

void PrintUsage() {
  std::cerr << "usage: ksexec /INI:<settings file> [/USER:<name> /PASSWORD:<password>] [<XML task>]\n"
               "The task is read from standard input when it is not given.\n";
}

int Run() {
  if (WantsHelp()) {
    PrintUsage();
    return KsExecUsage;
  }
  StartKsExec();
  const int status = RunKsExec(ReadKsExecOptions(QCoreApplication::applicationDirPath().toStdString() + "/"),
                               std::cin, std::cout, std::cerr);
  StopKsExec();
  return status;
}

}  // namespace

int main(int argc, char* argv[]) {
  // A client-only program: a peer closing its socket must not end the process.
  std::signal(SIGPIPE, SIG_IGN);
  QCoreApplication application(argc, argv);
  InitParamStr(argc, argv);
  try {
    return Run();
  } catch (...) {
    // The last resort (starting the modules, reading the settings): a clear
    // message and the failure status rather than an abort.
    std::cerr << "ksexec: " << CaptureCurrentException()->Message() << "\n";
    return KsExecFailed;
  }
}
