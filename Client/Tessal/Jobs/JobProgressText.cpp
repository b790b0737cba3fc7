/*
 * Builds the extended progress text for a job: the time since its creation, the percent done and a
 * remaining-time estimate extrapolated linearly from the average time per reported step, all
 * durations shown as hh:mm:ss through DurationText.
 */
#include "JobProgressText.h"

#include <cmath>
#include <cstdio>

#include "NStringUtils.h"

const char* const SExtendedProgressFormat =
    "Обработано: %d/%d (%d%%)\r\nВремя в обработке: %s\r\nОриентировочное время до завершения обработки: %s";

namespace {

constexpr double MSecsPerDay = 86400000.0;

int64_t ElapsedMs(TDateTime ACreateTime, TDateTime ANow) {
  // TDateTime differences are in days, so they are scaled to milliseconds; a creation time later
  // than ANow clamps to 0 instead of a negative duration.
  return std::max<int64_t>(0, std::llround((ANow - ACreateTime) * MSecsPerDay));
}

std::string FormatProgress(int32_t APosition, int32_t AMax, int64_t APercent, int64_t AElapsedMs,
                           const std::string& ARemaining) {
  return Format(SExtendedProgressFormat, {std::to_string(APosition), std::to_string(AMax), std::to_string(APercent),
                                          DurationText(AElapsedMs), ARemaining});
}

}  // namespace

std::string DurationText(int64_t AMilliseconds) {
  // Negative input counts as 0 and milliseconds are truncated, e.g. 70999 ms gives 70 s,
  // "00:01:10"; hours never wrap, so 90000 s gives "25:00:00".
  const int64_t seconds = std::max<int64_t>(0, AMilliseconds) / 1000;
  char text[32];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  return text;
}

std::string ExtendedProgressText(int32_t APosition, int32_t AMax, TDateTime ACreateTime, TDateTime ANow) {
  const int64_t elapsed = ElapsedMs(ACreateTime, ANow);
  // Without a creation time, at least two steps and one done step there is no rate to extrapolate
  // from, but the elapsed time is still shown.
  if (AMax <= 1 || APosition <= 0 || ACreateTime == 0) return FormatProgress(0, 0, 0, elapsed, "00:00:00");
  // Halves go to the even neighbour, as the default rounding mode does.
  const auto percent = static_cast<int64_t>(std::nearbyint(100.0 * APosition / AMax));
  // Elapsed time per done step times the steps left, e.g. 60000 ms at 3 of 10 gives 20000 * 7 =
  // 140000 ms, "00:02:20"; at or past AMax nothing remains.
  const int64_t remaining =
      APosition < AMax ? std::llround(static_cast<double>(elapsed) / APosition * (AMax - APosition)) : 0;
  return FormatProgress(APosition, AMax, percent, elapsed, DurationText(remaining));
}
