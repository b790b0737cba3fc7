#include "NDateText.h"

#include <cmath>
#include <cstdio>

#include "KsDateTime.h"

namespace {

std::string DatePart(TDateTime value) {
  int year, month, day;
  DecodeDate(value, year, month, day);
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
  return text;
}

std::string TimePart(TDateTime value) {
  int hour, min, sec, msec;
  DecodeTime(value, hour, min, sec, msec);
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", hour, min, sec, msec);
  return text;
}

[[noreturn]] void RaiseInvalid(const std::string& text) {
  throw EConvertError("'" + text + "' is not a valid date and time");
}

// The digits at [pos, pos + count) of text as a number; EConvertError on anything else.
int FieldAt(const std::string& text, size_t pos, size_t count) {
  int value = 0;
  for (size_t i = pos; i < pos + count; ++i) {
    if (text[i] < '0' || text[i] > '9') RaiseInvalid(text);
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

TDateTime DateAt(const std::string& text, size_t pos) {
  TDateTime value = 0;
  if (!TryEncodeDate(FieldAt(text, pos, 4), FieldAt(text, pos + 5, 2), FieldAt(text, pos + 8, 2), value)) {
    RaiseInvalid(text);
  }
  return value;
}

// "HH:MM:SS." at pos, then milliseconds from pos + 9 to the end of the text.
TDateTime TimeAt(const std::string& text, size_t pos) {
  TDateTime value = 0;
  const int msec = FieldAt(text, pos + 9, text.size() - pos - 9);
  if (!TryEncodeTime(FieldAt(text, pos, 2), FieldAt(text, pos + 3, 2), FieldAt(text, pos + 6, 2), msec,
                     value)) {
    RaiseInvalid(text);
  }
  return value;
}

}  // namespace

std::string DateTimeToNString(TDateTime Value) {
  // Both parts are decided after rounding to the millisecond, so that a value
  // a hair below midnight is written as the next day, not "24:00:00.000".
  const std::string date = DatePart(Value);
  const std::string time = TimePart(Value);
  const bool hasDate = date != "1899-12-30";
  const bool hasTime = time != "00:00:00.000";
  if (hasDate && hasTime) return date + "T" + time;
  return hasDate ? date : hasTime ? time : std::string();
}

TDateTime NStringToDateTime(const std::string& Text) {
  const size_t length = Text.size();
  if (length == 0) return 0;
  if (length == 10) return DateAt(Text, 0);
  if (length == 12) return TimeAt(Text, 0);
  if (length >= 21 && length <= 23) return ComposeDateTime(DateAt(Text, 0), TimeAt(Text, 11));
  throw Exception("Can not convert string to TDateTime: " + Text);
}

std::string DateTimeToISO(TDateTime Value) { return DateTimeToNString(Value); }
