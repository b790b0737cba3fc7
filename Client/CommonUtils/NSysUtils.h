#pragma once
// Process-wide helpers: developer mode, two string helpers, the date texts
// and the MD5 text digest. The date modules are included so that one include
// gives callers all of them.
#include <string>

#include "FileVersionInfo.h"
#include "KsDateTime.h"
#include "KsExceptions.h"
#include "NDataTypes.h"
#include "NDateText.h"

// The environment variable "developer" equals "1".
KS_EXPORT bool IsDeveloperMode();

struct KS_EXPORT TfxStrPr {
  // Appends Value to Dest after Separator; an empty Value adds nothing, an
  // empty Dest takes Value without a separator.
  static void Join(std::string& Dest, const std::string& Value, const std::string& Separator);
  // Text without any of the given characters (code points, so Cyrillic
  // letters can be removed too); an empty list returns Text unchanged.
  static std::string RemoveChars(const std::string& Text, const std::string& Chars);
};

// MD5 of the text's UTF-16LE bytes as 32 upper-case hexadecimal digits.
KS_EXPORT std::string MD5Hex(const std::string& Text);
// MD5 of the given bytes as 32 upper-case hexadecimal digits.
KS_EXPORT std::string MD5HexOfBytes(const std::string& Bytes);
