#pragma once
// The system's date texts: "YYYY-MM-DD", "HH:MM:SS.ZZZ" or both joined by "T".
#include <string>

#include "KsExceptions.h"
#include "KsTypes.h"

// Leaves out a date part of 1899-12-30 and a time part of 00:00:00.000;
// the zero value gives the empty text.
KS_EXPORT std::string DateTimeToNString(TDateTime Value);
// Empty text: 0. Lengths 10 (date), 12 (time) and 21..23 (date, any one
// separator, "HH:MM:SS." and 1..3 digits read as whole milliseconds).
// Another length: Exception "Can not convert string to TDateTime: <text>";
// non-digits or invalid fields: EConvertError.
KS_EXPORT TDateTime NStringToDateTime(const std::string& Text);
// The date form of requests (CURDATE, date-time parameters): the same text
// form as DateTimeToNString.
KS_EXPORT std::string DateTimeToISO(TDateTime Value);
