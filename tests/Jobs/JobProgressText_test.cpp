// The texts of the progress window: the extended progress text and the
// wrapping of long task names.
#include <gtest/gtest.h>

#include "JobProgressText.h"
#include "WrapCaption.h"

namespace {

constexpr double Created = 45366.5;  // 2024-03-15 12:00:00
// Clock values are in days, so seconds are divided by 86400.
double SecondsLater(double ASeconds) { return Created + ASeconds / 86400.0; }

TEST(ExtendedProgressText, ShowsStepsPercentElapsedAndRemainingTime) {
  // 3 of 10 in 30 s is 10 s a step, so the 7 steps left take 70 s, shown as 00:01:10.
  EXPECT_EQ(ExtendedProgressText(3, 10, Created, SecondsLater(30)),
            "Обработано: 3/10 (30%)\r\nВремя в обработке: 00:00:30\r\n"
            "Ориентировочное время до завершения обработки: 00:01:10");
}

TEST(ExtendedProgressText, ShowsZerosUntilWorkIsReported) {
  const std::string zeros = "Обработано: 0/0 (0%)\r\nВремя в обработке: 00:00:05\r\n"
                            "Ориентировочное время до завершения обработки: 00:00:00";
  EXPECT_EQ(ExtendedProgressText(0, 1, Created, SecondsLater(5)), zeros);   // before the first status read
  EXPECT_EQ(ExtendedProgressText(0, 10, Created, SecondsLater(5)), zeros);  // nothing done yet
  EXPECT_EQ(ExtendedProgressText(1, 1, Created, SecondsLater(5)), zeros);   // a one-step job
  EXPECT_NE(ExtendedProgressText(3, 10, 0, SecondsLater(5)).find("3/10"), 0u);
}

TEST(ExtendedProgressText, RoundsHalvesToEvenAndEndsWithNoTimeLeft) {
  struct {
    int Position, Max;
    const char* FirstLine;
  } cases[] = {
      {1, 8, "Обработано: 1/8 (12%)"},    // 12.5
      {3, 8, "Обработано: 3/8 (38%)"},    // 37.5
      {2, 3, "Обработано: 2/3 (67%)"},
      {10, 10, "Обработано: 10/10 (100%)"},
  };
  for (const auto& c : cases) {
    const std::string text = ExtendedProgressText(c.Position, c.Max, Created, SecondsLater(60));
    EXPECT_EQ(text.substr(0, text.find('\r')), c.FirstLine);
  }
  // When the position equals the max, the remaining time is zero.
  EXPECT_TRUE(ExtendedProgressText(10, 10, Created, SecondsLater(60)).ends_with(": 00:00:00"));
}

TEST(ExtendedProgressText, LongJobsCountHoursPastADay) {
  EXPECT_EQ(DurationText(0), "00:00:00");
  // DurationText takes milliseconds and truncates, so 59999 ms is 59 s.
  EXPECT_EQ(DurationText(59999), "00:00:59");
  // Hours do not wrap at 24: 25 h 1 min 1 s shows as 25:01:01.
  EXPECT_EQ(DurationText((25 * 3600 + 61) * 1000LL), "25:01:01");
}

// Every character is 10 wide; the limit is the width minus one "X".
int TenPerChar(const QString& AText) { return static_cast<int>(AText.size()) * 10; }

TEST(WrapCaption, BreaksLinesAsTheLabelNeeds) {
  struct {
    const char* Text;
    int Width;
    QStringList Lines;
  } cases[] = {
      {"short", 200, {"short"}},
      // limit 90: a line ends once it is 9 characters wide
      {"alpha beta gamma delta", 100, {"alpha", "beta", "gamma", "delta"}},
      {"alpha beta gamma delta", 120, {"alpha beta", "gamma delta"}},
      {"abcdefghijklmnopqrstuvwxyz", 100, {"abcdefghi", "jklmnopqr", "stuvwxyz"}},
      {"ab   abcdefghijklmn", 100, {"ab", "abcdefghi", "jklmn"}},
      {"one\r\ntwo\n\n\nthree", 200, {"one", "two", "three"}},
      {"xyz", 0, {"x", "y", "z"}},
      {"", 100, {""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    // Runs of spaces break without empty lines, and line breaks split lines while blank lines
    // vanish. Width 0 still gives one character per line, and empty text gives a single empty
    // line.
    EXPECT_EQ(WrapCaption(QString::fromUtf8(c.Text), c.Width, TenPerChar), c.Lines);
  }
}

TEST(WrapCaption, KeepsEveryCharacterOfALongCyrillicWord) {
  const QString word = QString::fromUtf8("Переформирование_бюджетной_росписи_учреждения_за_период");
  for (int width : {30, 55, 100, 170, 1000}) {
    const QStringList lines = WrapCaption(word, width, TenPerChar);
    // Joining the lines must give the word back, so a break inside the word loses no character.
    EXPECT_EQ(lines.join(QString()), word) << "width " << width;
    for (const QString& line : lines) EXPECT_LE(TenPerChar(line), std::max(width, 20));
  }
}

}  // namespace
