#pragma once
// Standard Base64 (RFC 4648 alphabet, "=" padding), as data packets carry
// binary content inside XML.
#include <string>

#include "KsExceptions.h"

KS_EXPORT std::string Base64Encode(const std::string& Bytes);
// Decodes Text; whitespace (line breaks inside CDATA) is skipped. A text that
// is not Base64 raises EConvertError.
KS_EXPORT std::string Base64Decode(const std::string& Text);
