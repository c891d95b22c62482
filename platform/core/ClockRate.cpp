#include "platform/core/ClockRate.h"

#include <cstdlib>

namespace qh {

double ClockRate() {
  const char* text = std::getenv("QH_CLOCK_RATE");
  if (text == nullptr || *text == '\0') return 1.0;
  char* end = nullptr;
  const double rate = std::strtod(text, &end);
  // The bound keeps "inf", "nan" and absurd factors from turning every wait into none.
  return (end != text && rate > 0.0 && rate <= 100000.0) ? rate : 1.0;
}

}  // namespace qh
