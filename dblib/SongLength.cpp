/*
 * Converts between a play length in milliseconds and the "mm:ss.mmm" text of the SongLength field.
 * It also formats a running time as "hh:mm:ss" and words the refusal for a song too long to store.
 * The parser clamps everything into 0 to 2147483647.
 */
#include "dblib/SongLength.h"

#include <cstdint>

namespace qh::dblib {
namespace {

constexpr std::int64_t kLongestLength = 2147483647;

// The value of `count` characters from `start` when all are decimal digits, else 0; at most just past
// the 32-bit range, so that it cannot overflow.
std::int64_t DigitsValue(const CString& text, int start, int count) {
  std::int64_t value = 0;
  for (int i = start; i < start + count; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return 0;
    // Once the value passes 2147483647 it stops growing. The result then stays past the range
    // without overflowing, however many digits follow.
    if (value <= kLongestLength) value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

CString FormatSongLength(LONG lengthMs) {
  // For example, 75250 ms gives 1 minute, 15 seconds and 250 ms, written "01:15.250".
  unsigned total = lengthMs > 0 ? static_cast<unsigned>(lengthMs) : 0u;
  unsigned minutes = total / 60000u;
  unsigned seconds = (total - minutes * 60000u) / 1000u;
  unsigned milliseconds = total - (seconds * 1000u + minutes * 60000u);
  CString text;
  text.Format("%02u:%02u.%03u", minutes, seconds, milliseconds);
  return text;
}

CString SongTooLongRefusal(LONG lengthMs) {
  if (lengthMs <= kLongestSongLengthMs) return CString();
  return "it plays for " + FormatSongLength(lengthMs) + ", longer than the " + FormatSongLength(kLongestSongLengthMs) +
         " a song's length field holds";
}

LONG SongLengthMilliseconds(const CString& text) {
  constexpr int kMinuteDigits = 2;
  const int found = text.Find(':');
  // If there is no colon (Find returns -1) or the colon sits in the first two places, the minutes
  // are still read as two digits. For example, "03:07.250" has its colon at 2, length 9, and gives
  // (3*60 + 7)*1000 + 250 = 187250.
  const int colon = found < kMinuteDigits ? kMinuteDigits : found;
  // ':' ss '.' mmm
  if (text.GetLength() < colon + 7) return 0;
  const std::int64_t minutes = DigitsValue(text, 0, colon);
  const std::int64_t seconds = DigitsValue(text, colon + 1, 2);
  const std::int64_t milliseconds = DigitsValue(text, colon + 4, 3);
  // Minutes are capped before they are multiplied, so the product cannot overflow.
  const std::int64_t total = minutes > kLongestLength ? kLongestLength : (minutes * 60 + seconds) * 1000 + milliseconds;
  return static_cast<LONG>(total > kLongestLength ? kLongestLength : total);
}

CString FormatRunningTime(unsigned long long milliseconds) {
  const unsigned long long seconds = milliseconds / 1000;
  CString text;
  // For example, 3725000 ms is 3725 s, written "01:02:05".
  text.Format("%02llu:%02llu:%02llu", seconds / 3600, seconds / 60 % 60, seconds % 60);
  return text;
}

}  // namespace qh::dblib
