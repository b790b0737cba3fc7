#include "AppStartPr.h"

#include "ClientIniParams.h"
#include "ClientUpdateUtils.h"
#include "FileVersionInfo.h"
#include "KsMessageBoxFlags.h"
#include "KsParamStr.h"
#include "KsText.h"
#include "NServer.h"
#include "NStringUtils.h"
#include "NSysUtils.h"
#include "UpdateHandOver.h"
#include "UpdateRule.h"
#include "Updater_Params.h"
#include "Utils.h"

namespace {

constexpr const char* SInvalidVersion = "Версия программы не является допустимой для работы с данным сервером.";
constexpr const char* SUpdateLeftErrors =
    "При обновлении программы произошла ошибка.\rПрограмма будет работать с ошибками. Вы хотите продолжить?";
constexpr const char* SClientChanged = "Клиентское приложение изменилось. Вы хотите выполнить обновление?";
constexpr const char* SUpdaterNotStarted = "Не удалось запустить программу обновления.";

TXmlNode RootElement(const TXmlNode& ADocument) {
  for (TXmlNode node = ADocument.FirstChild(); !node.IsNull(); node = node.NextSibling())
    if (node.IsElement()) return node;
  return {};
}

bool UpdateCheckDisabled() {
  return UpdaterParams().GetCheckUpdate() == 3 || UpdaterParams().GetUpdateKind() == 0 ||
         UpperCase(GetClientIniParam("UpdaterDisable")) == "TRUE";
}

// Starts the updater; a start that fails is shown and the shell goes on.
bool HandOver(bool AInteractive, const std::string& AEngineParams) {
  try {
    StartUpdaterProcess(AInteractive, AEngineParams);
    return true;
  } catch (const Exception& E) {
    LogRecord(E);
    ShowMessage(std::string(SUpdaterNotStarted) + "\n\r\n\rТекст ошибки: \n\r" + GetErrorMsg(E), MB_ICONERROR);
    return false;
  }
}

// The installation differs from its source: after an update the differences
// are reported; otherwise (asked unless CheckUpdate is 1) the updater's own
// files are brought up to date and the updater takes over.
bool ReactToDifferences(IUpdateEngine& AEngine) {
  if (IsParamSpecified("/AFTERUPDATE")) return ShowMessage(SUpdateLeftErrors, MB_YESNO | MB_ICONERROR) != IDYES;
  if (UpdaterParams().GetCheckUpdate() != 1 && ShowMessage(SClientChanged, MB_YESNO) != IDYES) return false;
  ShowUpdateProgress = false;
  AEngine.Update({"UPDATER"});
  return HandOver(false, AEngine.GetEngineParams());
}

bool CheckAndHandOver(const TUpdateSource& ASource) {
  const IUpdateEnginePtr engine = CreateUpdateEngine(ASource);
  // AfterUpdate runs however the check ends; its own failure is only logged
  // while another one is on its way.
  struct TAfterUpdate {
    IUpdateEngine& Engine;
    ~TAfterUpdate() noexcept {
      try {
        Engine.AfterUpdate();
      } catch (const Exception& E) {
        LogRecord(E);
      }
    }
  } after{*engine};
  engine->BeforeUpdate();
  if (!engine->IsUpdateNeeded()) return false;
  return ReactToDifferences(*engine);
}

bool AskToOpenUpdater(const Exception& E) {
  LogRecord(E);
  const std::string text = "Не удалось выполнить обновление. \n\r\n\rТекст ошибки: \n\r" + GetErrorMsg(E) +
                           "\n\r\n\rЗапустить программу обновления ?";
  if (ShowMessage(text, MB_YESNOCANCEL | MB_ICONERROR) != IDYES) return false;
  return HandOver(true, "");
}

}  // namespace

bool CheckClientVersion() {
  if (IsDeveloperMode()) return true;
  const std::string request =
      "<CLIENTUPDATE action='check_client_version' client_version='" + TFileVersionInfo::GetExeVerStr(true) + "' />";
  const TXmlNode answer = RootElement(ParseResult(ExecXML(request)));
  if (Trim(answer.GetAttribute("valid_version")) != "0") return true;
  if (answer.GetAttribute("ignore_validate") == "1")
    return ShowMessage(std::string(SInvalidVersion) + "\n\rВозможны ошибки в работе. Вы хотите продолжить?",
                       MB_YESNO | MB_ICONERROR) == IDYES;
  ShowMessage(SInvalidVersion, MB_ICONERROR);
  return false;
}

bool TAppStartPr::RunUpdate() {
  TUpdateEngine::LoadParamsFromServerForShell();
  if (UpdateCheckDisabled()) return false;
  UpdaterParams().GetResNames(UpdaterParams().GetResData(), true);
  // The same rule as the updater's: a source it would not update from is
  // not checked, or the two would hand over to each other on every start.
  const TUpdateSource source = ChooseUpdateSource("", true);
  LogRecord("Update check against " + DescribeUpdateSource(source));
  if (source.Kind == TUpdateSourceKind::None) return false;
  try {
    return CheckAndHandOver(source);
  } catch (const EAbort&) {
    throw;
  } catch (const Exception& E) {
    return AskToOpenUpdater(E);
  }
}
