#pragma once
// The program's command line as a list of switches ("/NAME" or "/NAME:value").
// Filled once by InitParamStr from main; names compare without regard to case.
#include <string>
#include <vector>

#include "KsExceptions.h"

// Copies arguments 1..argc-1, in order, into the parameter list.
KS_EXPORT void InitParamStr(int argc, const char* const* argv);
// Replaces the parameter list (tests and tools that build a command line).
KS_EXPORT void SetParamList(std::vector<std::string> params);
KS_EXPORT const std::vector<std::string>& GetParamList();

// True when an argument equals Name or starts with Name + ":". Callers pass
// the switch with its slash: IsParamSpecified("/UPDATEMODE").
KS_EXPORT bool IsParamSpecified(const std::string& Name);
// The text after the first ":" of the argument Name (empty for a bare
// switch); ADefault when the switch is not given.
KS_EXPORT std::string GetParamValue(const std::string& Name, const std::string& ADefault = {});
// All arguments joined by single spaces; one holding a blank, a control
// character or a double quote is quoted, inner quotes doubled.
KS_EXPORT std::string GetParamStr();
// Deletes the first argument equal to Argument (without regard to case).
KS_EXPORT void RemoveParam(const std::string& Argument);
