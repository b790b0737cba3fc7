#include "LocalDateTime.h"

#include <cmath>

#include "KsDateTime.h"

namespace {

constexpr double kUnixEpochDay = 25569.0;  // 1970-01-01 as a TDateTime
constexpr double kSecondsPerDay = 86400.0;

}  // namespace

TDateTime DateTimeToLocalDateTime(TDateTime AUtc) {
  const double seconds = std::round((AUtc - kUnixEpochDay) * kSecondsPerDay);
  const double whole = std::floor(seconds);
  // The conversion works in whole seconds; the milliseconds ride along unchanged.
  const double fraction = (AUtc - kUnixEpochDay) * kSecondsPerDay - whole;
  return UnixToDateTimeLocal(static_cast<int64_t>(whole)) + fraction / kSecondsPerDay;
}
