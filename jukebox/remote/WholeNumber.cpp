/*
 * Reads request numbers strictly, as trimmed whole decimal text in LONG's range, and maps a
 * subDevice that fails to kNoSubDevice.
 */
#include "jukebox/remote/WholeNumber.h"

#include <cerrno>
#include <cstdlib>
#include <limits>

bool ReadWholeNumber(const CString& written, LONG& value) {
  CString text = written;
  text.Trim();
  if (text.IsEmpty()) return false;
  char* end = nullptr;
  errno = 0;
  const long long number = std::strtoll(text.GetString(), &end, 10);
  // Trailing text such as "12abc" fails the end check, while " +7 " is trimmed and passes.
  if (errno != 0 || end == nullptr || *end != '\0' || number < std::numeric_limits<LONG>::min() ||
      number > std::numeric_limits<LONG>::max())
    return false;
  value = static_cast<LONG>(number);
  return true;
}

LONG ReadSubDevice(const CString& text) {
  LONG zone = kNoSubDevice;
  return ReadWholeNumber(text, zone) ? zone : kNoSubDevice;
}
