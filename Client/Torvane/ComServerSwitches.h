#pragma once
// The shell's COM-server switches, matched as whole words after "/" or "-"
// without regard to case: /REGSERVER and /UNREGSERVER register or remove the
// server and its type library and then end the process; /AUTOMATION and
// /EMBEDDING (the process was started by COM) are accepted and change
// nothing, since objects are not served to other processes.
#include <string>
#include <vector>

#include "KsExceptions.h"

enum class TComServerAction { csaNone, csaRegister, csaUnregister };

// What the arguments ask for (the first register or unregister switch wins).
KS_EXPORT TComServerAction ComServerAction(const std::vector<std::string>& AArguments);
// Does what the process's parameters ask for with the program file; true when the process must end now.
KS_EXPORT bool RunComServerSwitches(const std::string& AProgramFile);
