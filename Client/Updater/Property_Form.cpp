#include "Property_Form.h"

#include <filesystem>

#include "Application.h"
#include "BridgeCopy.h"
#include "Client_Start.h"
#include "KsFolders.h"
#include "KsMessageBoxFlags.h"
#include "KsParamStr.h"
#include "NError.h"
#include "NServer.h"
#include "NStringUtils.h"
#include "Utils.h"
#include "ScopeGuard.h"
#include "SessionEnd.h"
#include "ClientUpdateUtils.h"
#include "UpdaterRun.h"
#include "UpdateProgressWindow.h"

namespace {

constexpr const char* SUpdaterTitle = "Обновление клиентской части";
constexpr const char* SConnectFailed = "Не удалось подключиться к серверу приложения.";

std::string ClientFolder() { return std::filesystem::path(ExeFileName()).parent_path().string(); }

void CheckSettingsFile() {
  if (SettingsFileExists()) return;
  const ENError error("Не найден файл параметров \"" + IniFileName + "\"", std::string());
  LogRecord(error);
  throw error;
}


// The anonymous session and the server's update settings. A failure is shown
// and turns the run into settings mode; false then. The user sees Msg of a
// server error: its Message is the server's whole error document. A request
// ended by the session end, or a silent abort, is no connection failure: the
// run ends.
bool ConnectToServer() {
  try {
    NServer->OpenNoBody();
    LogRecord("Connection open: session " + IntToStr(NServer->SessionID()) + " of user " + NServer->UserName());
    TUpdateEngine::LoadParamsFromServer();
    return true;
  } catch (const EAbort&) {
    throw;  // the user ended the program (declined to log in again)
  } catch (const Exception& E) {
    CheckSessionEnd();
    LogRecord(E);
    ShowMessage(std::string(SConnectFailed) + "\r\r" + GetErrorMsg(E), MB_ICONERROR);
    return false;
  }
}

// The settings window needs a display that a user can answer; on an
// offscreen platform the run ends instead of waiting for ever.
void RunSettingsWindow() {
  if (!HasRealDisplay()) {
    LogRecord("No display for the update settings window; the updater ends");
    return;
  }
  TPropertyForm form;
  form.exec();
}

// In update mode an update that cannot run, or ends with an exception, leads
// to the settings window.
void RunUpdateOrSettings(bool settingsMode) {
  if (!settingsMode) {
    try {
      ExecuteUpdate(false);
      return;
    } catch (const EAbort&) {
      throw;
    } catch (const Exception& E) {
      MarkUpdaterRunFailed();
      LogRecord(E);
    }
  }
  RunSettingsWindow();
}

// A shell that handed over is never left behind: whatever kept the update
// from running (a failed or cancelled connection, the settings window
// closed), it is started again, unless the session is ending.
void RestartHandedOverClient() {
  if (IsParamSpecified("/UPDATEMODE") && !ClientRestarted() && !SessionEndRequested()) RestartClient();
}

void CloseConnection() {
  LogRecord("Connection close: starting");
  NServer->Done();
  LogRecord("Connection close: ok");
}

// From the connection on: the connection is closed however these steps end.
// In update mode a server that cannot be reached is a failed run: the caller
// waiting for the update must not take it for done. In settings mode the
// settings window is what the run is for, so it still ends as planned.
int RunConnected(bool settingsMode) {
  TScopeExit closeConnection([] { CloseConnection(); });
  const bool connected = ConnectToServer();
  CheckSessionEnd();
  ShowUpdateProgress = true;
  RunUpdateOrSettings(settingsMode || !connected);
  if (!connected && !settingsMode) LogRecord("The update was not done: the server could not be reached");
  CheckSessionEnd();
  RestartHandedOverClient();
  LogRecord("Updater finished");
  if (settingsMode) return TPropertyForm::ExitDone;
  if (!connected) return TPropertyForm::ExitServerUnreachable;
  return UpdaterRunFailed() ? TPropertyForm::ExitError : TPropertyForm::ExitDone;
}

}  // namespace

void SetUpdaterIdentity() {
  ApplicationID = SUpdaterApplicationID;
  ApplicationName = SUpdaterApplicationID;
  IniFileName = "Kelda2Clnt.ini";
  RegRootKeyPath = "\\Software\\Ormit\\" + ApplicationID + "\\";
}

int TPropertyForm::Start() {
  SetLogPath();
  if (!TakeUpdaterGuard()) return ExitDone;
  UseProgFormForUpdates();
  SetApplicationTitle(SUpdaterTitle);
  InitClientStart(ClientFolder() + "/" + Torvane, nullptr);
  LogRecord("Updater is starting..");
  TBridgeCopy bridge;  // removes the copy however the run ends
  bridge.Make(ClientFolder());
  if (!bridge.Path().empty()) LogRecord("Bridge library served from " + bridge.Path());
  const bool settingsMode = !IsParamSpecified("/UPDATEMODE");
  CheckSettingsFile();
  CheckSessionEnd();
  NServer->Init(nullptr);
  return RunConnected(settingsMode);
}
