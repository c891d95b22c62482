#include <gtest/gtest.h>

#include "platform/core/ClockRate.h"
#include "platform/core/testing/ScopedEnv.h"

namespace {

using qh::testing::ScopedEnv;

// The filter graphs and the wave-in stand-in read the one factor: a test that speeds up playing
// speeds up recording alike, and a factor one of them refuses the other refuses too.
TEST(ClockRate, FactorComesFromTheEnvironmentWithinItsRange) {
  struct Case {
    const char* text;
    double rate;
  };
  const Case cases[] = {
      {"25", 25.0},   {"0.5", 0.5},   {"100000", 100000.0}, {"4x", 4.0},
      {"", 1.0},      {"abc", 1.0},   {"-3", 1.0},          {"0", 1.0},
      {"inf", 1.0},   {"nan", 1.0},   {"1e9", 1.0},         {"100001", 1.0},
  };
  for (const Case& c : cases) {
    ScopedEnv rate("QH_CLOCK_RATE", c.text);
    EXPECT_DOUBLE_EQ(qh::ClockRate(), c.rate) << '"' << c.text << '"';
  }
  ScopedEnv none("QH_CLOCK_RATE", nullptr);
  EXPECT_DOUBLE_EQ(qh::ClockRate(), 1.0);
}

}  // namespace
