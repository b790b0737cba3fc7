#pragma once
// Read access to the client settings file: the sections COMMON, SERVER and the
// one named by ServerMode merged into one sorted key/value list, loaded once
// per process on the first lookup.
#include <string>

#include "KsExceptions.h"

// The value of Key in the merged list, "" when absent. The first call loads
// the list from IniFileName; when that fails the error propagates once and
// the list stays empty for the rest of the process.
KS_EXPORT std::string GetClientIniParam(const std::string& Key);

// The value of Key in section Section of the settings file itself (not the
// merged list), "" when absent or when the file cannot be read.
KS_EXPORT std::string GetClientIniSectionParam(const std::string& Section, const std::string& Key);

// Forgets the loaded list, so the next lookup reads the file again (module
// end, and tests).
KS_EXPORT void ResetClientIniParams();
