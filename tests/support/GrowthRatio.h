#pragma once
// How the running time of a step grows with its input: the time for a large
// input over the time for one ten times smaller. Linear work gives about 10,
// work that grows with the square about 100. Each side is the fastest of a
// few runs, timed in the thread's own CPU time: on a busy machine the time
// other processes take from the thread would otherwise decide the outcome.
#include <algorithm>
#include <functional>
#include <time.h>

namespace kstest {

inline double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

inline double FastestSeconds(const std::function<void()>& AStep, int ARuns = 3) {
  double best = 1e9;
  for (int i = 0; i < ARuns; ++i) {
    const double start = ThreadCpuSeconds();
    AStep();
    best = std::min(best, ThreadCpuSeconds() - start);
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
