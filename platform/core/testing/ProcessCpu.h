// The processor time the whole test process uses while a test waits, for tests that prove its threads
// sleep rather than spin. A virtual machine's host may stop the processor under a running thread; where
// it reports no steal time, that stop counts into the thread's time, so now and then a span in which the
// process only slept reads as a tenth of a second or more. A spinning thread uses its time in every span:
// the quietest of a few spans tells the two apart.
#pragma once

#include <time.h>

#include <algorithm>
#include <functional>

namespace qh::testing {

// Seconds of processor time every thread of this process has used so far.
inline double ProcessCpuSeconds() {
  timespec used{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
  return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) / 1e9;
}

// The least processor time the process used over one run of `span` (a wait the test makes), which runs
// again, up to `tries` times in all, while every run so far used `quiet` seconds or more.
inline double QuietestProcessCpuSeconds(const std::function<void()>& span, double quiet, int tries = 3) {
  double least = 0;
  for (int run = 0; run < tries; ++run) {
    const double before = ProcessCpuSeconds();
    span();
    const double used = ProcessCpuSeconds() - before;
    least = run == 0 ? used : std::min(least, used);
    if (least < quiet) break;
  }
  return least;
}

}  // namespace qh::testing
