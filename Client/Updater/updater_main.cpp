// updater.exe: keeps the client installation in line with the published files.
#include <QApplication>
#include <cstdlib>

#include "AppExceptionHandler.h"
#include "Application.h"
#include "Client_Start.h"
#include "KsParamStr.h"
#include "Property_Form.h"
#include "QtUserInteraction.h"
#include "SessionEnd.h"
#include "TessalModules.h"
#include "UnhandledException.h"
#include "UpdaterRun.h"
#include "UserInteraction.h"
#include "Utils.h"

namespace {

// A message box on an offscreen or minimal platform cannot be seen or
// answered and would wait for ever; there the updater talks on the terminal
// (messages on standard error, safe answers to questions without one).
void InstallUserInteraction() {
  if (HasRealDisplay()) InstallQtUserInteraction();
}

// Callbacks of the event loop: a log line and the message dialog.
void HandleUpdaterException(const Exception& E) {
  LogRecord(E);
  UserInteraction().ShowException(E);
}

// A session end, and the silent abort of a user who ended the program (by
// declining to log in again), end the run as a normal end does, whatever it
// interrupted: the guards of the main sequence have undone its work by then.
// In update mode every failure ends the program with status 1, so whoever
// runs it unattended learns of it; a second updater stepping aside ends with 0.
int RunMainSequence() {
  int status = TPropertyForm::ExitDone;
  try {
    status = TPropertyForm::Start();
  } catch (const EAbort&) {
  } catch (...) {
    if (!SessionEndRequested()) return ReportUnhandledException(*CaptureCurrentException());
  }
  if (SessionEndRequested()) EndForSessionEnd();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  KeepFreedMemoryForReuse();  // an update handles one file part after another
  ChooseOffscreenWithoutDisplay();
  QApplication app(argc, argv);
  InstallUserInteraction();
  SetApplicationExceptionHandler(HandleUpdaterException);
  try {
    StartTessalModules();
  } catch (...) {
    return ReportUnhandledException(*CaptureCurrentException());
  }
  InitParamStr(argc, argv);
  SetUpdaterIdentity();
  const int status = RunMainSequence();
  FinalizeClientStart();
  StopTessalModules();
  return status;
}
