#include "ShellStart.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QPointer>
#include <memory>

#include "AppStartPr.h"
#include "AppUIUtils.h"
#include "Application.h"
#include "CacheManager.h"
#include "CertPeriodNotifyForm.h"
#include "Client_Start.h"
#include "ComServerSwitches.h"
#include "FileVersionInfo.h"
#include "FinalizeClient.h"
#include "Kelda2DataModules.h"
#include "Kelda2client_params.h"
#include "KsFolders.h"
#include "KsParamStr.h"
#include "LocalKernel.h"
#include "LoginForm.h"
#include "MainForm.h"
#include "NServer.h"
#include "ScopeGuard.h"
#include "SessionEnd.h"
#include "ShellDataModules.h"
#include "ShellModules.h"
#include "SplashForm.h"
#include "Utils.h"

namespace {

std::string ClientLine(const std::string& AWhat) {
  return ApplicationID + " Client " + TFileVersionInfo::GetExeVerStr(true) + AWhat;
}

// The end of the user's session may arrive in any modal loop (the login
// window, a question, the splash): after each of them CheckSessionEnd stops
// the start there.

// How a start that got past its first log line ended.
enum class TStartEnd {
  Quiet,        // second instance, hand-over, no login, refused version: no closing line
  Ran,          // the message loop ran to its end, or an error was shown
  SessionEnded  // the user's session ended; its own handling wrote the lines
};

// Everything up to the anonymous session: false when the start ends here.
bool PrepareConnection() {
  if (CheckSecondInstance(true)) {
    LogRecord("Second instance detected.");
    ActivateFirstInstance();
    return false;
  }
  InitClientParams();
  NServer->Init(nullptr);
  NServer->OpenNoBody();
  return true;
}

bool UpdateHandedOver() {
  const bool stop = TAppStartPr::RunUpdate();
  CheckSessionEnd();
  return stop;
}

bool LoggedInWithAcceptedVersion(TMainForm& AMainForm) {
  const bool loggedIn = RunLogin(&AMainForm);
  CheckSessionEnd();
  if (!loggedIn) return false;
  if (!CheckClientVersion()) {
    LogRecord("ValidateVersion failure");
    return false;
  }
  CheckSessionEnd();
  return true;
}

TShellLoginFacts LoginFacts() {
  const TLoginResults& login = LoginResults();
  return {login.BudgetID, login.BudgetName, login.FinYear, login.WorkDate};
}

// The splash window shows the cache manager's progress while the caches load;
// the progress event never outlives the window.
void LoadCachesBehindSplash(std::unique_ptr<TSplashForm>& ASplash) {
  ASplash = std::make_unique<TSplashForm>(nullptr);
  TSplashForm* splash = ASplash.get();
  CacheManager().OnProgress = [splash](int APercentDone, const std::string& AMessage) {
    splash->OnProgress(APercentDone, AMessage);
  };
  ProcessMessages();
  CheckSessionEnd();
  InitDataModules(LoginFacts());
  CacheManager().Init(CachePrefix, NServer->UserName(), LoginResults().BudgetID);
  CheckSessionEnd();
}

// The kernel makes itself the process-wide one; the analytical reports get it too.
void CreateKernel() {
  const ComPtr<ILocalKernel> kernel = CreateLocalKernel();
  if (TUniAnalyticalReportsDM* reports = AnalyticalReportsDM()) reports->SetLocalKernel(kernel);
}

// Closing the main window ends the message loop; minimising it does not.
class TMainWindowCloseWatch final : public QObject {
public:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override {
    if (AEvent->type() == QEvent::Hide && !AEvent->spontaneous()) QCoreApplication::quit();
    return QObject::eventFilter(AWatched, AEvent);
  }
};

void BringToFront(QWidget* AWindow) {
  if (!AWindow) return;
  if (AWindow->isMinimized()) AWindow->showNormal();
  AWindow->raise();
  AWindow->activateWindow();
}

void RunMainWindow(TMainForm& AMainForm, std::unique_ptr<TSplashForm>& ASplash) {
  AMainForm.Init();
  TMainWindowCloseWatch closeWatch;
  AMainForm.installEventFilter(&closeWatch);
  TScopeExit stopWatching([&] { AMainForm.removeEventFilter(&closeWatch); });
  AMainForm.show();
  LogRecord("Main window shown");
  CacheManager().OnProgress = nullptr;
  ASplash.reset();
  QApplication::restoreOverrideCursor();
  SetActivationHandler([window = QPointer<QWidget>(&AMainForm)] { BringToFront(window); });
  TScopeExit noActivation([] { SetActivationHandler(nullptr); });
  QApplication::exec();
}

// From the anonymous session to the end of the message loop.
TStartEnd RunConnected(std::unique_ptr<TMainForm>& AMainForm) {
  if (UpdateHandedOver()) return TStartEnd::Quiet;
  if (IsParamSpecified("/REGALL")) ClearClientCache();
  LoadThemes("");
  ApplyStyle("");
  AMainForm = std::make_unique<TMainForm>();
  if (!LoggedInWithAcceptedVersion(*AMainForm)) return TStartEnd::Quiet;
  TCertPeriodNotifyForm::Notify();
  CheckSessionEnd();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  TScopeExit cursor([] {
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
  });
  std::unique_ptr<TSplashForm> splash;
  TScopeExit noProgress([] { CacheManager().OnProgress = nullptr; });
  LoadCachesBehindSplash(splash);
  // Objects are not served to other processes, so no server question about
  // active objects at the end needs switching off.
  CreateKernel();
  RunMainWindow(*AMainForm, splash);
  CheckSessionEnd();
  return TStartEnd::Ran;
}

TStartEnd RunAfterStartLine(std::unique_ptr<TMainForm>& AMainForm) {
  if (!PrepareConnection()) return TStartEnd::Quiet;
  return RunConnected(AMainForm);
}

// An error while the session ends is the session end's doing (its requests
// were aborted): nothing is shown for it.
TStartEnd ReportStartError(const Exception& E, bool& AFailed) {
  if (SessionEndRequested()) return TStartEnd::SessionEnded;
  LogRecord(E);
  ShowShellException(E);
  AFailed = dynamic_cast<const EAbort*>(&E) == nullptr;  // the user's own silent abort is no failure
  return TStartEnd::Ran;
}

}  // namespace

int TShellStart::Start() {
  SetLogPath();
  if (IsUpdaterRunning()) return ExitDone;
  InitClientStart(ExeFileName(), FinalizeClient);
  if (RunComServerSwitches(ExeFileName())) return ExitDone;
  SetApplicationTitle(ApplicationName);
  // The main window may quit the application only by being closed.
  QApplication::setQuitOnLastWindowClosed(false);

  LogRecord(ClientLine(" is starting up..."), true);
  std::unique_ptr<TMainForm> mainForm;  // lives until the program ends, as the application's window
  bool failed = false;
  TStartEnd end = TStartEnd::Quiet;
  try {
    end = RunAfterStartLine(mainForm);
  } catch (const ESessionEnd&) {
    end = TStartEnd::SessionEnded;
  } catch (const Exception& E) {
    end = ReportStartError(E, failed);
  }
  if (end == TStartEnd::SessionEnded || SessionEndRequested()) {
    EndForSessionEnd();
    return ExitDone;
  }
  FinalizeClient();
  if (end == TStartEnd::Ran) LogRecord(ClientLine(" successfully quitted."));
  return failed ? ExitError : ExitDone;
}
