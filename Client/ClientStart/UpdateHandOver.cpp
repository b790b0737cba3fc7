/*
 * Builds the command lines that the shell and the updater pass to each other, and starts the
 * updater from the update engine's folder. Both argument builders filter through
 * WithoutHandOverSwitches before they append anything, so each hand-over carries only the switches
 * of the current step.
 */
#include "UpdateHandOver.h"

#include <algorithm>
#include <filesystem>

#include "ClientUpdateUtils.h"
#include "KsParamStr.h"
#include "KsText.h"
#include "NError.h"
#include "NStringUtils.h"
#include "Process.h"
#include "Utils.h"

namespace {

constexpr const char* HandOverSwitches[] = {"/UPDATEMODE", "/ROOTPROCESS", "/UPDATESHAREPATH", "/AFTERUPDATE"};

// Only the part before the first ':' is compared, without regard to case. With no ':', find gives
// npos and substr takes the whole string, so "/rootprocess:123" and "/ROOTPROCESS" both match
// while "/ROOTPROCESSX" does not.
bool IsSwitch(const std::string& AParam, const std::string& ASwitch) {
  const std::string name = AParam.substr(0, AParam.find(':'));
  return SameText(name, ASwitch);
}

bool IsHandOverSwitch(const std::string& AParam) {
  return std::any_of(std::begin(HandOverSwitches), std::end(HandOverSwitches),
                     [&](const char* name) { return IsSwitch(AParam, name); });
}

}  // namespace

std::vector<std::string> WithoutHandOverSwitches(const std::vector<std::string>& AParams) {
  std::vector<std::string> kept;
  std::copy_if(AParams.begin(), AParams.end(), std::back_inserter(kept),
               [](const std::string& param) { return !IsHandOverSwitch(param); });
  return kept;
}

std::vector<std::string> UpdaterArguments(const std::vector<std::string>& AShellParams, bool AInteractive,
                                          const std::string& AEngineParams) {
  std::vector<std::string> arguments = WithoutHandOverSwitches(AShellParams);
  arguments.push_back("/ROOTPROCESS:" + IntToStr(CurrentProcessId()));
  if (!AInteractive) arguments.push_back("/UPDATEMODE");
  if (!AEngineParams.empty()) arguments.push_back(AEngineParams);
  return arguments;
}

void StartUpdaterProcess(bool AInteractive, const std::string& AEngineParams) {
  const std::string folder = TUpdateEngine::GetExePath();
  const std::string updater = folder + SUpdaterFileName;
  // Checked first, so a missing file gives its own ENError rather than a failure from
  // StartProgram.
  if (!std::filesystem::exists(updater)) throw ENError("Не найдена программа обновления \"" + updater + "\"", "");
  const std::vector<std::string> arguments = UpdaterArguments(GetParamList(), AInteractive, AEngineParams);
  LogRecord("Starting the updater: " + updater);
  StartProgram(updater, arguments, folder);
}

std::vector<std::string> ShellRestartArguments(const std::vector<std::string>& AParams) {
  std::vector<std::string> arguments = WithoutHandOverSwitches(AParams);
  // If the restarted shell hands over again, this switch is stripped again.
  arguments.push_back("/AFTERUPDATE");
  return arguments;
}
