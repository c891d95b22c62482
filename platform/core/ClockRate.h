// The clock of everything that plays or records in real time (filter graphs, the wave-in stand-in):
// real time, or faster for tests when QH_CLOCK_RATE names a factor ("50" plays fifty seconds of sound
// in one second).
#pragma once

namespace qh {

// The factor of QH_CLOCK_RATE as it is now: a number above 0 and at most 100000; 1 when unset,
// unreadable or outside that range.
double ClockRate();

}  // namespace qh
