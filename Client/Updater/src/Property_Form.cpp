#include "Property_Form.h"

#include <filesystem>

#include "Application.h"
#include "BridgeCopy.h"
#include "Client_Start.h"
#include "KsFolders.h"
#include "KsParamStr.h"
#include "NError.h"
#include "Utils.h"

namespace {

constexpr const char* SUpdaterTitle = "Обновление клиентской части";

std::string ClientFolder() { return std::filesystem::path(ExeFileName()).parent_path().string(); }

void CheckSettingsFile() {
  if (SettingsFileExists()) return;
  const ENError error("Не найден файл параметров \"" + IniFileName + "\"", std::string());
  LogRecord(error);
  throw error;
}

// The steps after the settings file check: the connection, the update
// settings from the server, the update run or the settings window. They come
// with the session and update-engine modules; until then the run says so.
void RunPendingSteps(bool settingsMode) {
  LogRecord("Next step not available yet: connection to the application server and its update settings");
  if (settingsMode)
    LogRecord("Next step not available yet: the update settings window; the updater ends");
  else
    LogRecord("Next step not available yet: the update run and the restart of the client");
  LogRecord("Updater finished");
}

}  // namespace

void SetUpdaterIdentity() {
  ApplicationID = "ClientUpdater";
  ApplicationName = "ClientUpdater";
  IniFileName = "Kelda2Clnt.ini";
  RegRootKeyPath = "\\Software\\Ormit\\" + ApplicationID + "\\";
}

void TPropertyForm::Start() {
  SetLogPath();
  if (!TakeUpdaterGuard()) return;
  SetApplicationTitle(SUpdaterTitle);
  InitClientStart(ClientFolder() + "/" + Torvane, nullptr);
  LogRecord("Updater is starting..");
  TBridgeCopy bridge;  // removes the copy however the run ends
  bridge.Make(ClientFolder());
  if (!bridge.Path().empty()) LogRecord("Bridge library served from " + bridge.Path());
  const bool settingsMode = !IsParamSpecified("/UPDATEMODE");
  CheckSettingsFile();
  RunPendingSteps(settingsMode);
}
