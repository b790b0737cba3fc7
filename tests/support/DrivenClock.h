#pragma once
// A clock that tests move by hand: a local date and time (days since
// 1899-12-30, as the client keeps it) that only changes when told to.
#include <cmath>
#include <cstdint>
#include <functional>

namespace kstest {

class DrivenClock {
public:
  // 2024-03-15 10:00:00 unless told otherwise.
  explicit DrivenClock(double ANow = 45366.0 + 10.0 / 24.0) : FNow(ANow) {}

  double Now() const { return FNow; }
  void Set(double ANow) { FNow = ANow; }
  void AdvanceMs(int64_t AMilliseconds) { FNow += static_cast<double>(AMilliseconds) / 86400000.0; }
  // The time of day as milliseconds since midnight.
  int64_t TimeOfDayMs() const { return std::llround((FNow - std::floor(FNow)) * 86400000.0); }
  // A reading function that follows this clock (the clock must outlive it).
  std::function<double()> Reader() const {
    return [this] { return FNow; };
  }

private:
  double FNow;
};

}  // namespace kstest
