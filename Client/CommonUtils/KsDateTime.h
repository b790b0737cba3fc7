#pragma once
// TDateTime arithmetic: days since 1899-12-30, the fraction the time of day.
// For a value before that day the fraction still counts forward from
// midnight (-1.25 is 1899-12-29 06:00).
#include <cstdint>

#include "KsExceptions.h"
#include "KsTypes.h"

// EConvertError for a date outside 0001-01-01..9999-12-31 or an invalid day.
KS_EXPORT TDateTime EncodeDate(int Year, int Month, int Day);
// EConvertError unless 0<=Hour<24, 0<=Min<60, 0<=Sec<60, 0<=MSec<1000.
KS_EXPORT TDateTime EncodeTime(int Hour, int Min, int Sec, int MSec);
KS_EXPORT bool TryEncodeDate(int Year, int Month, int Day, TDateTime& Value);
KS_EXPORT bool TryEncodeTime(int Hour, int Min, int Sec, int MSec, TDateTime& Value);
// A date plus a time of day, right also for dates before 1899-12-30.
KS_EXPORT TDateTime ComposeDateTime(TDateTime ADate, TDateTime ATime);
KS_EXPORT TDateTime EncodeDateTime(int Year, int Month, int Day, int Hour, int Min, int Sec, int MSec);

// Decoding rounds to the millisecond (23:59:59.9999 is the next midnight).
KS_EXPORT void DecodeDate(TDateTime Value, int& Year, int& Month, int& Day);
KS_EXPORT void DecodeTime(TDateTime Value, int& Hour, int& Min, int& Sec, int& MSec);
KS_EXPORT void DecodeDateTime(TDateTime Value, int& Year, int& Month, int& Day, int& Hour, int& Min,
                              int& Sec, int& MSec);

KS_EXPORT bool IsLeapYear(int Year);
KS_EXPORT int DaysInMonth(int Year, int Month);

// The local date and time, to the millisecond.
KS_EXPORT TDateTime Now();
// Today's local date at midnight.
KS_EXPORT TDateTime Date();
// Conversions to and from seconds since the Unix epoch, in local time.
KS_EXPORT TDateTime UnixToDateTimeLocal(int64_t UnixSeconds);
KS_EXPORT int64_t DateTimeToUnixLocal(TDateTime Value);
