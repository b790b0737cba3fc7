/*
 * Converts between calendar fields and TDateTime. Dates are turned into a day count from
 * 1970-01-01 with era-based civil-calendar arithmetic, then shifted by 25569 days to the
 * 1899-12-30 origin. Decoding first splits a value into whole days and rounded milliseconds of the
 * day, so the date and time parts agree when rounding carries into the next day. The clock and
 * Unix conversions go through the C library's local-time functions, so their results follow the
 * process time zone.
 */
#include "KsDateTime.h"

#include <chrono>
#include <cmath>
#include <ctime>

namespace {

constexpr int64_t MSecsPerDay = 86400000;
// 1899-12-30 counted from 1970-01-01.
constexpr int64_t UnixEpochDays = 25569;

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years start in March so the leap day falls last, and negative years use floor division; e.g.
  // 2000-03-01 gives era 5, yoe 0, doy 0 and the result 11017.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int& year, int& month, int& day) {
  // Inverse of DaysFromCivil: the origin moves to 0000-03-01, then the 400-year era, the year of
  // the era and the March-based day of the year are found in turn.
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (month <= 2));
}

// Whole days and milliseconds of the day, rounded to the millisecond.
void SplitDateTime(TDateTime value, int64_t& days, int64_t& msecs) {
  // Values that are not finite or lie more than about 8200 years from the origin decode as the
  // origin day at midnight, rather than overflowing the integer conversions below.
  if (!std::isfinite(value) || std::fabs(value) > 3.0e6) value = 0;  // far outside years 1..9999
  days = static_cast<int64_t>(std::trunc(value));
  // The fraction is taken as a magnitude because the time counts forward from midnight even for
  // negative values; e.g. -1.25 gives days -1 and msecs 21600000.
  msecs = std::llround(std::fabs(value - static_cast<double>(days)) * MSecsPerDay);
  // Rounding can reach a full day: 0.9999999999 rounds to 86400000 ms, which becomes the next day
  // at 0 ms, and for a negative value the carry moves further from zero.
  if (msecs >= MSecsPerDay) {
    msecs -= MSecsPerDay;
    days += value < 0 ? -1 : 1;
  }
}

TDateTime FromLocalTm(const std::tm& tm, int msec) {
  // A leap second (tm_sec 60) is clamped to 59, since EncodeTime rejects 60.
  return EncodeDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                        tm.tm_sec > 59 ? 59 : tm.tm_sec, msec);
}

}  // namespace

bool IsLeapYear(int Year) { return Year % 4 == 0 && (Year % 100 != 0 || Year % 400 == 0); }

int DaysInMonth(int Year, int Month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (Month < 1 || Month > 12) return 0;
  return Month == 2 && IsLeapYear(Year) ? 29 : days[Month - 1];
}

bool TryEncodeDate(int Year, int Month, int Day, TDateTime& Value) {
  // DaysInMonth returns 0 for a month outside 1..12, so such a month fails the Day check.
  if (Year < 1 || Year > 9999 || Day < 1 || Day > DaysInMonth(Year, Month)) return false;
  Value = static_cast<double>(DaysFromCivil(Year, static_cast<unsigned>(Month), static_cast<unsigned>(Day)) +
                              UnixEpochDays);
  return true;
}

bool TryEncodeTime(int Hour, int Min, int Sec, int MSec, TDateTime& Value) {
  if (Hour < 0 || Hour > 23 || Min < 0 || Min > 59 || Sec < 0 || Sec > 59 || MSec < 0 || MSec > 999) {
    return false;
  }
  // E.g. 06:00:00.000 gives 21600000 / 86400000 = 0.25.
  Value = static_cast<double>(((Hour * 60 + Min) * 60 + Sec) * 1000 + MSec) / MSecsPerDay;
  return true;
}

TDateTime EncodeDate(int Year, int Month, int Day) {
  TDateTime value = 0;
  if (!TryEncodeDate(Year, Month, Day, value)) throw EConvertError("Invalid argument to date encode");
  return value;
}

TDateTime EncodeTime(int Hour, int Min, int Sec, int MSec) {
  TDateTime value = 0;
  if (!TryEncodeTime(Hour, Min, Sec, MSec, value)) throw EConvertError("Invalid argument to time encode");
  return value;
}

TDateTime ComposeDateTime(TDateTime ADate, TDateTime ATime) {
  // For a negative date the time is subtracted, since the fraction counts forward in magnitude: -1
  // plus 06:00 gives -1.25.
  return ADate < 0 ? ADate - std::fabs(ATime) : ADate + std::fabs(ATime);
}

TDateTime EncodeDateTime(int Year, int Month, int Day, int Hour, int Min, int Sec, int MSec) {
  return ComposeDateTime(EncodeDate(Year, Month, Day), EncodeTime(Hour, Min, Sec, MSec));
}

void DecodeDate(TDateTime Value, int& Year, int& Month, int& Day) {
  int64_t days = 0, msecs = 0;
  SplitDateTime(Value, days, msecs);
  // The split counts days from 1899-12-30; subtracting 25569 gives the day count from 1970-01-01
  // that CivilFromDays expects.
  CivilFromDays(days - UnixEpochDays, Year, Month, Day);
}

void DecodeTime(TDateTime Value, int& Hour, int& Min, int& Sec, int& MSec) {
  int64_t days = 0, msecs = 0;
  SplitDateTime(Value, days, msecs);
  MSec = static_cast<int>(msecs % 1000);
  Sec = static_cast<int>(msecs / 1000 % 60);
  Min = static_cast<int>(msecs / 60000 % 60);
  Hour = static_cast<int>(msecs / 3600000);
}

void DecodeDateTime(TDateTime Value, int& Year, int& Month, int& Day, int& Hour, int& Min, int& Sec,
                    int& MSec) {
  DecodeDate(Value, Year, Month, Day);
  DecodeTime(Value, Hour, Min, Sec, MSec);
}

TDateTime Now() {
  const auto now = std::chrono::system_clock::now();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  // Floor division keeps instants before 1970 consistent with the 0..999 remainder below: -1500 ms
  // gives -2 seconds plus 500 ms.
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000 - (ms % 1000 < 0 ? 1 : 0));
  std::tm tm{};
  localtime_r(&seconds, &tm);
  return FromLocalTm(tm, static_cast<int>((ms % 1000 + 1000) % 1000));
}

TDateTime Date() { return std::trunc(Now()); }

TDateTime UnixToDateTimeLocal(int64_t UnixSeconds) {
  const std::time_t seconds = static_cast<std::time_t>(UnixSeconds);
  std::tm tm{};
  // A time that localtime_r cannot convert gives 0, the origin day.
  if (!localtime_r(&seconds, &tm)) return 0;
  return FromLocalTm(tm, 0);
}

int64_t DateTimeToUnixLocal(TDateTime Value) {
  int year, month, day, hour, min, sec, msec;
  DecodeDateTime(Value, year, month, day, hour, min, sec, msec);
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = min;
  tm.tm_sec = sec;
  tm.tm_isdst = -1;  // let the zone rules decide summer time
  // mktime returns -1 when the local time cannot be represented, and that value is passed through
  // unchanged.
  return static_cast<int64_t>(std::mktime(&tm));
}
