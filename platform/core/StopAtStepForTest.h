// The one way a test stops a program at a named step of its work: the tests of what a kill leaves behind
// name a step in an environment variable of their own (QH_SONG_STORE_STOP_AT=row-added), the program stops
// itself with SIGSTOP when it reaches that step, and the test ends it there with kill -9, so every step is
// met exactly.
//
// Only a build with the test hooks (the CMake setting QH_TEST_HOOKS, on with the tests) carries the stops.
// In every other build QH_STOP_AT_STEP_FOR_TEST expands to nothing, so a released program holds neither the
// variable's name nor the step's, and no environment can stop it (scripts/check-release-programs.sh checks).
#pragma once

#include "qh_test_hooks.h"

#if QH_TEST_HOOKS

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qh {

// Read at each step, not once: a test's child process may name the step only after its first steps ran.
inline void StopAtStepForTest(const char* variable, const char* step) {
  const char* const wanted = std::getenv(variable);
  if (wanted == nullptr || std::strcmp(wanted, step) != 0) return;
  std::fprintf(stderr, "%s: stopped at step %s\n", variable, step);
  std::raise(SIGSTOP);
}

}  // namespace qh

#define QH_STOP_AT_STEP_FOR_TEST(variable, step) ::qh::StopAtStepForTest(variable, step)

#else

#define QH_STOP_AT_STEP_FOR_TEST(variable, step) static_cast<void>(0)

#endif
