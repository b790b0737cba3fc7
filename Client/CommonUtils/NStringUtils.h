#pragma once
// String helpers with the platform's conversion rules. Case folding and
// UTF-8/UTF-16 conversion live in KsText.h.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "KsExceptions.h"

// Remove characters up to and including the blank (control characters too).
KS_EXPORT std::string Trim(const std::string& S);
KS_EXPORT std::string TrimLeft(const std::string& S);
KS_EXPORT std::string TrimRight(const std::string& S);

KS_EXPORT std::string IntToStr(int64_t Value);
// Decimal with an optional sign, or hexadecimal after "$" or "0x"; leading
// blanks allowed. EConvertError "'S' is not a valid integer value" otherwise,
// also when the value does not fit.
KS_EXPORT int StrToInt(const std::string& S);
KS_EXPORT int64_t StrToInt64(const std::string& S);
KS_EXPORT int StrToIntDef(const std::string& S, int Default);
KS_EXPORT bool TryStrToInt(const std::string& S, int& Value);
KS_EXPORT bool TryStrToInt64(const std::string& S, int64_t& Value);
// A decimal number with "." as the decimal point (the wire's form);
// EConvertError "'S' is not a valid floating point value" otherwise.
KS_EXPORT double StrToFloat(const std::string& S);
KS_EXPORT bool TryStrToFloat(const std::string& S, double& Value);

// Fills "%s" and "%d" in order from Args ("%%" is a percent sign). A
// placeholder without an argument, or another directive, raises
// EConvertError "Format '<fmt>' invalid or incompatible with argument".
KS_EXPORT std::string Format(const std::string& Fmt, std::initializer_list<std::string> Args);

// Every occurrence of From replaced by To (case-sensitive; empty From: S).
KS_EXPORT std::string StringReplace(const std::string& S, const std::string& From, const std::string& To);
// Pieces between the delimiter characters, empty pieces kept.
KS_EXPORT std::vector<std::string> SplitString(const std::string& S, const std::string& Delimiters);
// The platform's comma text: commas and blanks separate entries, double
// quotes group (a doubled quote inside stands for one), empty entries dropped.
KS_EXPORT std::vector<std::string> SplitCommaText(const std::string& S);
// The same with another delimiter character (blanks still separate).
KS_EXPORT std::vector<std::string> SplitDelimitedText(const std::string& S, char Delimiter);
KS_EXPORT bool StartsStr(const std::string& Prefix, const std::string& S);
KS_EXPORT bool EndsStr(const std::string& Suffix, const std::string& S);
