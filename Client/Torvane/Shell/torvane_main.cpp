// Torvane.exe: the client shell a user starts.
#include <QApplication>
#include <optional>

#include "Application.h"
#include "KsParamStr.h"
#include "ShellModules.h"
#include "ShellStart.h"
#include "UnhandledException.h"

namespace {

// An exception that leaves the main procedure is reported while the log
// and the windows still work, before the shell's units end.
int RunStart() {
  try {
    return TShellStart::Start();
  } catch (...) {
    return ReportUnhandledException(*CaptureCurrentException());
  }
}

}  // namespace

int main(int argc, char** argv) {
  ChooseOffscreenWithoutDisplay();
  QApplication app(argc, argv);
  InitParamStr(argc, argv);
  std::optional<TShellModules> modules;
  try {
    modules.emplace();
  } catch (...) {
    return ReportUnhandledException(*CaptureCurrentException());
  }
  return RunStart();
}
