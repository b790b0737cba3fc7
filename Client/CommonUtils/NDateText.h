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
// form as DateTimeToNString. Deciding the parts by the sign of the integral
// part and of the fraction instead would drop the date of every value before
// 1899-12-30 (its integral part is negative), sending a bare time for a real
// date; the system's own date text keeps such dates, so both stay one function.
KS_EXPORT std::string DateTimeToISO(TDateTime Value);
