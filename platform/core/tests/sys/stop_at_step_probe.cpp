// A program that passes one named step as the system's programs pass theirs, for the test of the stops.
#include "platform/core/StopAtStepForTest.h"

int main() {
  QH_STOP_AT_STEP_FOR_TEST("QH_PROBE_STOP_AT", "probed");
  return 0;
}
