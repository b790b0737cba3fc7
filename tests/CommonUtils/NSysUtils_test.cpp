/*
 * Checks the system helpers against fixed expectations: the developer switch read from the
 * environment, string joining and character removal, the hex MD5 digest, and the day-serial date
 * encoding with its text forms. Dates are doubles. The whole part counts days from 1899-12-30 and
 * the fraction is the time of day. Several tests therefore trace exact serials and the rounding to
 * the millisecond at the edges of a day.
 */
#include "NSysUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>

namespace {

// One millisecond as a fraction of a day, since a day has 86400000 ms; quarters and tenths of it
// probe rounding and serve as comparison tolerance.
constexpr double OneMs = 1.0 / 86400000;

TEST(DeveloperMode, FollowsTheEnvironment) {
  // Only the exact text "1" turns developer mode on; a trailing space or an empty value does not.
  for (const auto& [value, expected] : {std::pair{"1", true}, {"0", false}, {"1 ", false}, {"", false}}) {
    setenv("developer", value, 1);
    EXPECT_EQ(IsDeveloperMode(), expected) << value;
  }
  // An absent variable also counts as off, and unsetting it leaves the environment without it for
  // the tests that follow.
  unsetenv("developer");
  EXPECT_FALSE(IsDeveloperMode());
}

TEST(TfxStrPr, JoinAndRemoveChars) {
  std::string dest;
  // Empty parts add nothing, so the separator appears only between two non-empty parts: "a", ""
  // and "b" give "a, b".
  TfxStrPr::Join(dest, "", ", ");
  EXPECT_EQ(dest, "");
  TfxStrPr::Join(dest, "a", ", ");
  TfxStrPr::Join(dest, "", ", ");
  TfxStrPr::Join(dest, "b", ", ");
  EXPECT_EQ(dest, "a, b");

  // Every occurrence of each listed character goes, so "&&" vanishes entirely and the spaces on
  // both sides of it remain.
  EXPECT_EQ(TfxStrPr::RemoveChars("&Файл && правка", "&"), "Файл  правка");
  // Removal works on whole UTF-8 letters, not on single bytes.
  EXPECT_EQ(TfxStrPr::RemoveChars("Файл", "й"), "Фал");
  EXPECT_EQ(TfxStrPr::RemoveChars("Файл", ""), "Файл");
  EXPECT_EQ(TfxStrPr::RemoveChars("a\xff\xd0" "b", "\xd0"), "a\xff" "b");  // malformed bytes do not raise
}

TEST(MD5Hex, DigestsTheUtf16LeBytes) {
  EXPECT_EQ(MD5Hex(""), "D41D8CD98F00B204E9800998ECF8427E");
  EXPECT_EQ(MD5Hex("abc"), "CE1473CF80C6B3FDA8E3DFC006ADC315");
  EXPECT_EQ(MD5Hex("Пароль"), "A7E4DAA38B6BDC82CDCF200771E68253");
}

// Worked serials: 1900-01-01 is two days after the zero day, 2000-02-29 is 36526 + 31 + 28 =
// 36585, and the day before the zero day is -1.
TEST(DateEncoding, KnownSerialsRoundTrip) {
  struct Case {
    int y, m, d;
    double serial;
  } cases[] = {{1899, 12, 30, 0},  {1900, 1, 1, 2},     {2000, 1, 1, 36526},   {2000, 2, 29, 36585},
               {1899, 12, 29, -1}, {1, 1, 1, -693593}, {9999, 12, 31, 2958465}, {2024, 3, 1, 45352}};
  for (const Case& c : cases) {
    EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.serial) << c.y << "-" << c.m << "-" << c.d;
    int y, m, d;
    // Adding 18:00 to each serial must not move the decoded date, and this holds for negative
    // serials as well.
    DecodeDate(ComposeDateTime(c.serial, 0.75), y, m, d);
    EXPECT_EQ(std::tie(y, m, d), std::tie(c.y, c.m, c.d)) << c.serial;
  }
  // February 29 of a non-leap year, year 0, month 13 and hour 24 are all out of range.
  EXPECT_THROW(EncodeDate(2023, 2, 29), EConvertError);
  EXPECT_THROW(EncodeDate(0, 1, 1), EConvertError);
  EXPECT_THROW(EncodeDate(2023, 13, 1), EConvertError);
  EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
}

TEST(DateEncoding, TimeDecodesRoundedToTheMillisecond) {
  int h, n, s, ms;
  DecodeTime(EncodeTime(13, 45, 30, 123), h, n, s, ms);
  EXPECT_EQ(std::tie(h, n, s, ms), std::make_tuple(13, 45, 30, 123));
  // Before 1899-12-30 the fraction still counts forward from midnight.
  const TDateTime before = EncodeDateTime(1899, 12, 29, 6, 0, 0, 0);
  // Before the zero day the time still adds away from zero: day -1 plus six hours is -1 - 0.25.
  EXPECT_DOUBLE_EQ(before, -1.25);
  DecodeTime(before, h, n, s, ms);
  EXPECT_EQ(h, 6);
  // A hair below midnight is the next day at 00:00.
  int y, m, d;
  // A quarter millisecond before midnight rounds up to 00:00:00.000, which carries into the next
  // day and across the year.
  DecodeDateTime(EncodeDate(2020, 12, 31) + 1 - OneMs / 4, y, m, d, h, n, s, ms);
  EXPECT_EQ(std::tie(y, m, d, h, n, s, ms), std::make_tuple(2021, 1, 1, 0, 0, 0, 0));
}

TEST(DateEncoding, NowIsLocalTime) {
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  const TDateTime expected = EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                                            local.tm_min, local.tm_sec, 0);
  // Five seconds in day units allow for the gap between the two clock reads.
  EXPECT_NEAR(Now(), expected, 5.0 / 86400);
  EXPECT_EQ(Date(), std::trunc(Now()));
  // Conversion to and from local Unix seconds must round-trip an exact second.
  EXPECT_EQ(DateTimeToUnixLocal(UnixToDateTimeLocal(1700000000)), 1700000000);
}

TEST(DateText, WritesOnlyThePartsThatExist) {
  struct Case {
    TDateTime value;
    std::string text;
  } cases[] = {
      {0, ""},
      {0.5, "12:00:00.000"},
      {EncodeDate(2024, 3, 1), "2024-03-01"},
      {EncodeDateTime(2024, 3, 1, 9, 5, 7, 42), "2024-03-01T09:05:07.042"},
      {EncodeDate(2024, 3, 1) + 1 - OneMs / 4, "2024-03-02"},
      {EncodeDateTime(1899, 12, 29, 6, 0, 0, 0), "1899-12-29T06:00:00.000"},
  };
  // Both writers give the same text. A zero serial gives "" and a pure fraction gives only the
  // time. A whole number gives only the date, and a value that rounds to midnight gives just the
  // next date.
  for (const Case& c : cases) {
    EXPECT_EQ(DateTimeToNString(c.value), c.text) << c.value;
    EXPECT_EQ(DateTimeToISO(c.value), c.text) << c.value;
  }
}

TEST(DateText, ReadsTheSystemForms) {
  struct Case {
    std::string text;
    TDateTime value;
  } cases[] = {
      {"", 0},
      {"2024-03-01", EncodeDate(2024, 3, 1)},
      {"12:00:00.000", 0.5},
      {"2024-03-01T09:05:07.042", EncodeDateTime(2024, 3, 1, 9, 5, 7, 42)},
      {"2024-03-01 09:05:07.5", EncodeDateTime(2024, 3, 1, 9, 5, 7, 5)},  // 5 ms, not 500
      {"2024-03-01x09:05:07.05", EncodeDateTime(2024, 3, 1, 9, 5, 7, 5)},
      {"1899-12-29T06:00:00.000", -1.25},
  };
  // The reader accepts any character between date and time, such as "x" or a space. It reads the
  // digits after the dot as a count of milliseconds, so ".5" and ".05" both give 5 ms. A tenth of
  // a millisecond covers floating error.
  for (const Case& c : cases) EXPECT_NEAR(NStringToDateTime(c.text), c.value, OneMs / 10) << c.text;
  // Round trip through the text of a stored file time.
  const TDateTime t = EncodeDateTime(2031, 7, 15, 23, 59, 58, 999);
  EXPECT_NEAR(NStringToDateTime(DateTimeToNString(t)), t, OneMs / 10);
}

TEST(DateText, RejectsOtherTexts) {
  // The EConvertError handler comes first, so only an exception of another type reaches the
  // Exception handler; a date and time without milliseconds must land there with this exact
  // message.
  try {
    NStringToDateTime("2024-03-01T09:05:07");
    FAIL() << "no exception";
  } catch (const EConvertError&) {
    FAIL() << "a wrong length is a plain Exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Can not convert string to TDateTime: 2024-03-01T09:05:07");
  }
  // Each of these has a field out of range, a non-digit, a sign or year 0, and raises
  // EConvertError.
  for (const std::string bad : {"2024-13-01", "2024-02-30", "20x4-03-01", "25:00:00.000", "12:00:60.000",
                                "2024-03-01T09:05:07.-1", "+024-03-01", "0000-01-01"}) {
    EXPECT_THROW(NStringToDateTime(bad), EConvertError) << bad;
  }
}

TEST(ValToDateTime, ReadsServerValueTexts) {
  // The field type decides the reading. Date-time accepts a date, or a date and time without
  // milliseconds. String needs the full millisecond form, and currency and long read the text as a
  // serial number.
  EXPECT_EQ(ValToDateTime("2024-03-01", dtDateTime), EncodeDate(2024, 3, 1));
  EXPECT_NEAR(ValToDateTime("2024-03-01T10:00:00", dtDateTime), EncodeDateTime(2024, 3, 1, 10, 0, 0, 0),
              OneMs / 10);
  EXPECT_EQ(ValToDateTime("2024-03-01T10:00:00.000", dtString), EncodeDateTime(2024, 3, 1, 10, 0, 0, 0));
  EXPECT_EQ(ValToDateTime("45352.5", dtCurrency), 45352.5);
  EXPECT_EQ(ValToDateTime("45352", dtLong), 45352);
  // Rejected: a dotted date, a non-number, a number too large for a date, any text for the binary
  // type, and a time without seconds.
  for (const auto& [text, type] : {std::pair{"01.03.2024", dtDateTime}, {"abc", dtLong}, {"1e300", dtBCD},
                                   {"2024-03-01", dtBinary}, {"2024-03-01T10:00", dtDateTime}}) {
    EXPECT_THROW(ValToDateTime(text, type), EConvertError) << text;
  }
}

}  // namespace
