// A small program for the tests: one start of a client program up to its
// single-instance check. It prints "first" or "second"; the first stays on
// its event loop, prints "activated" when a second start asks it to come to
// the front, and ends on the session-end signal (or after 60 s).
#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

#include "Client_Start.h"
#include "KsFolders.h"
#include "KsParamStr.h"
#include "TessalModules.h"

namespace {

void Say(const char* text) {
  std::printf("%s\n", text);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  StartTessalModules();
  InitParamStr(argc, argv);
  InitClientStart(ExeFileName(), [] { Say("finalised"); });
  int status = 0;
  if (CheckSecondInstance(true)) {
    ActivateFirstInstance();
    Say("second");
  } else {
    SetActivationHandler([] { Say("activated"); });
    Say("first");
    QTimer::singleShot(60000, [] { QCoreApplication::exit(2); });
    status = app.exec();
  }
  FinalizeClientStart();
  StopTessalModules();
  return status;
}
