/*
 * Starts and stops the shell's process-wide units. The constructor starts them in order and arms a
 * TScopeFail after each undoable step, so a later failure undoes the earlier ones in reverse
 * before the exception leaves. The destructor undoes them and also frees the data modules and the
 * start support.
 */
#include "ShellModules.h"

#include "AppExceptionHandler.h"
#include "AppUIUtils.h"
#include "Application.h"
#include "Client_Start.h"
#include "KeldaHTMLHelpViewer.h"
#include "LoginForm.h"
#include "MainForm.h"
#include "QtExceptionDisplay.h"
#include "QtUserInteraction.h"
#include "ScopeGuard.h"
#include "ShellDataModules.h"
#include "ShellIdentity.h"
#include "TessalModules.h"
#include "UserInteraction.h"

namespace {

// A message box on an offscreen platform can be neither seen nor answered:
// there the shell talks on the terminal (safe answers to questions).
void InstallUserInteraction() {
  if (HasRealDisplay()) InstallQtUserInteraction();
}

}  // namespace

void ShowShellException(const Exception& E) {
  // Errors that the display chooser classes as None are dropped before either path is taken.
  if (ChooseExceptionDisplay(E) == TExceptionDisplay::None) return;
  if (HasRealDisplay()) {
    TMainForm::HandleException(E);
    return;
  }
  UserInteraction().ShowException(E);
}

TShellModules::TShellModules() {
  StartTessalModules();
  // If RegisterHelpViewer throws, for example, the hooks, the login object and the kernel
  // library's modules are undone in that reverse order.
  TScopeFail stopTessal([] { StopTessalModules(); });
  SetShellIdentity();
  InstallUserInteraction();
  SetApplicationExceptionHandler(ShowShellException);
  RegisterLoginObject();
  TScopeFail unregisterLogin([] { UnregisterLoginObject(); });
  InstallEditStyleHooks();
  TScopeFail removeHooks([] { RemoveEditStyleHooks(); });
  RegisterHelpViewer();
}

TShellModules::~TShellModules() {
  UnregisterHelpViewer();
  RemoveEditStyleHooks();
  UnregisterLoginObject();
  FreeDataModules();
  SetApplicationExceptionHandler(nullptr);
  FinalizeClientStart();
  StopTessalModules();
}
