#pragma once
// How the running time of a step grows with its input: the time for a large
// input over the time for one ten times smaller. Linear work gives about 10,
// work that grows with the square about 100; each side is the fastest of a
// few runs, so a busy machine does not decide the outcome.
#include <algorithm>
#include <chrono>
#include <functional>

namespace kstest {

inline double FastestSeconds(const std::function<void()>& AStep, int ARuns = 3) {
  double best = 1e9;
  for (int i = 0; i < ARuns; ++i) {
    const auto start = std::chrono::steady_clock::now();
    AStep();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

// AStep(n) does the work for input size n.
inline double GrowthRatio(const std::function<void(int)>& AStep, int ASmall) {
  const double small = FastestSeconds([&] { AStep(ASmall); }, 5);
  const double large = FastestSeconds([&] { AStep(ASmall * 10); }, 5);
  return large / std::max(small, 1e-6);
}

}  // namespace kstest
