/*
 * Runs one update of the client resources and starts the shell again afterwards. ExecuteUpdate
 * calls RunUpdate, which first waits for the process named by /ROOTPROCESS, then picks the source,
 * builds an engine and updates the resources listed in the parameters between BeforeUpdate and
 * AfterUpdate. GRestarted and GFailed are process-wide flags. RestartClient sets the first so that
 * the shell is started at most once per run. A failed update or a failed restart sets the second,
 * which callers read through UpdaterRunFailed.
 */
#include "UpdaterRun.h"

#include <QThread>

#include "Application.h"
#include "ClientUpdateUtils.h"
#include "Client_Start.h"
#include "KsMessageBoxFlags.h"
#include "KsParamStr.h"
#include "NServer.h"
#include "NStringUtils.h"
#include "Process.h"
#include "SessionEnd.h"
#include "SkReg_Form.h"
#include "UpdateHandOver.h"
#include "UpdateRule.h"
#include "Updater_Params.h"
#include "Utils.h"

#include <QLabel>
#include <QProgressBar>

namespace {

constexpr const char* SWaitCaption = "Обновление файлов программы";
constexpr const char* SWaitStatus = "Ожидание завершения клиента";

bool GRestarted = false;
bool GFailed = false;

bool UpdateMode() { return IsParamSpecified("/UPDATEMODE"); }

// BeforeUpdate and AfterUpdate frame the update as in the shell, so both
// compare with the same source (the update server when one is configured).
void UpdateWith(IUpdateEngine& AEngine, const std::vector<std::string>& ANames) {
  AEngine.BeforeUpdate();
  try {
    AEngine.Update(ANames);
  } catch (...) {
    try {
      AEngine.AfterUpdate();
    } catch (const Exception& E) {
      LogRecord(E);
    }
    throw;
  }
  AEngine.AfterUpdate();
}

void RunUpdate() {
  WaitForParentProcess();
  const TUpdateSource source = ChooseUpdateSource(GetParamValue("/UPDATESHAREPATH"), !UpdateMode());
  const std::vector<std::string> names = UpdaterParams().GetClientResource();
  LogRecord("Update from " + DescribeUpdateSource(source) + ", resources " + UpdaterParams().GetResList());
  // When no engine is created, nothing is updated and no "done" is logged.
  if (const IUpdateEnginePtr engine = CreateUpdateEngine(source)) {
    UpdateWith(*engine, names);
    if (InstallStagedBridge(TUpdateEngine::GetExePath())) LogRecord("Bridge library replaced");
    LogRecord("Update done");
  }
}

void PumpMessages(int ATimes) {
  for (int i = 0; i < ATimes; ++i) ProcessMessages();
}

}  // namespace

void MarkUpdaterRunFailed() { GFailed = true; }
bool UpdaterRunFailed() { return GFailed; }
bool ClientRestarted() { return GRestarted; }

void ExecuteUpdate(bool AShowDone) {
  try {
    RunUpdate();
    if (AShowDone) ShowMessage("Процесс обновления завершен", MB_ICONINFORMATION);
  } catch (const EAbort&) {
    throw;  // the session ends, or the user ended the program
  } catch (const Exception& E) {
    MarkUpdaterRunFailed();
    const std::string text = "Ошибка в процессе обновления. \n\rТекст ошибки: " + GetErrorMsg(E);
    LogRecord(text);
    ShowMessage(text, MB_ICONERROR);
    // In update mode the error is swallowed so that RestartClient below still runs; in settings
    // mode it is rethrown and the restart is skipped.
    if (!UpdateMode()) throw;
  }
  if (UpdateMode()) RestartClient();
}

void WaitForParentProcess() {
  // Without /ROOTPROCESS the value is "0", so the wait is skipped, just as for a process that has
  // already ended.
  const int64_t pid = StrToInt(GetParamValue("/ROOTPROCESS", "0"));
  if (pid == 0 || !ProcessExists(pid)) return;
  TProgForm form;
  form.setWindowTitle(QString::fromStdString(SWaitCaption));
  form.StatusLabel()->setText(QString::fromStdString(SWaitStatus));
  form.show();
  bool ended = false;
  do {
    ended = WaitForProcess(pid, 1000);
    CheckSessionEnd();
    form.SetStatus(SWaitStatus);
  } while (!ended && form.ProgressBar()->value() < form.ProgressBar()->maximum());
  if (!ended) throw Exception("Не дождались завершения родительского процесса");
}

void RestartClient() {
  if (GRestarted) return;
  GRestarted = true;
  // Up to ten rounds of about one second while a shell instance still runs, with messages
  // processed between them.
  for (int i = 0; i < 10; ++i) {
    ProcessMessages();
    if (!ShellInstanceRunning()) break;
    QThread::msleep(1000);
    PumpMessages(101);
  }
  // Released before the start, since a shell that sees an updater running ends at once.
  ReleaseUpdaterGuard();
  const std::string shell = TUpdateEngine::GetExePath() + Torvane;
  const std::vector<std::string> arguments = ShellRestartArguments(GetParamList());
  try {
    StartProgram(shell, arguments, TUpdateEngine::GetExePath());
    LogRecord("Client started again: " + shell);
  } catch (const Exception& E) {
    // A failed start marks the run as failed but is not raised.
    MarkUpdaterRunFailed();
    LogRecord(E);
  }
}
