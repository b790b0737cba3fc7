/*
 * Scans the process arguments for a register or unregister switch. When one is found, it runs the
 * matching registration with the program file and reports that the process should stop.
 */
#include "ComServerSwitches.h"

#include "KsParamStr.h"
#include "KsText.h"
#include "TorvaneRegistration.h"

namespace {

// The switch's name when the argument is "/NAME" or "-NAME" (whole word), "" otherwise.
std::string SwitchName(const std::string& AArgument) {
  // A lone "/" or "-", or any argument without a leading sign, yields "", which matches no switch.
  if (AArgument.size() < 2 || (AArgument[0] != '/' && AArgument[0] != '-')) return {};
  return AArgument.substr(1);
}

}  // namespace

TComServerAction ComServerAction(const std::vector<std::string>& AArguments) {
  for (const std::string& argument : AArguments) {
    const std::string name = SwitchName(argument);
    if (SameText(name, "REGSERVER")) return TComServerAction::csaRegister;
    if (SameText(name, "UNREGSERVER")) return TComServerAction::csaUnregister;
  }
  return TComServerAction::csaNone;
}

bool RunComServerSwitches(const std::string& AProgramFile) {
  switch (ComServerAction(GetParamList())) {
    case TComServerAction::csaRegister: RegisterTorvaneServer(AProgramFile); return true;
    case TComServerAction::csaUnregister: UnregisterTorvaneServer(AProgramFile); return true;
    case TComServerAction::csaNone: return false;
  }
  // Reached only if the enum holds a value outside its three members.
  return false;
}
