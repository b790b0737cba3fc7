// ksexec /INI:<settings file> [/USER:<name> /PASSWORD:<password>] [<XML task>]
// Opens the anonymous session (or the user's), executes the task (the
// argument, or standard input when there is none), prints the result text and
// closes the session. Exit status 0 on success; otherwise the error's message
// goes to standard error and the status is 1 (2 for a bad command line).
#include <QCoreApplication>

#include <csignal>
#include <iostream>

#include "HttpAbort.h"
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

// Ctrl+C ends the request the program waits on: it fails at once and is
// reported as any failure. The handler acts once; a second Ctrl+C (say while
// the task is read from the terminal) ends the program as usual. A followed
// job gives Ctrl+C its own meaning while it is followed.
extern "C" void AbortRequestsOnInterrupt(int) { AbortPendingHttpRequests(); }

void EndRequestsOnInterrupt() {
  struct sigaction action {};
  action.sa_handler = AbortRequestsOnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  sigaction(SIGINT, &action, nullptr);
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
  EndRequestsOnInterrupt();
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
