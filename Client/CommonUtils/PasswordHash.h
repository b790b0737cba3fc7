#pragma once
// The password form the client sends and the server stores: both sides hash
// through this one function, so a password with non-ASCII letters matches.
#include <string>

#include "KsExceptions.h"

// "ver3:" + MD5 of the password's Windows-1251 bytes, 32 upper-case hex
// digits. A character without a Windows-1251 form counts as "?".
KS_EXPORT std::string HashPasswordVer3(const std::string& APassword);
