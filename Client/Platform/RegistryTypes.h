#pragma once
// The registry's vocabulary, shared by its front (Registry.h) and its SQLite
// store (RegistryStore.h), so that neither has to include the other.
#include <cstdint>
#include <vector>

#include "KsExceptions.h"

KS_DECLARE_EXCEPTION(ERegistryException, Exception);

enum TRegRootKey { HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT };

enum class TRegDataType { rdUnknown = 0, rdString = 1, rdExpandString = 2, rdInteger = 3, rdBinary = 4 };

using TRegBytes = std::vector<uint8_t>;
