/*
 * Reads a managed song file name by fixed positions: a four-letter prefix, ten digits, and a
 * four-character extension, plus ".old" for a set-aside name. For example, "Temp0000000017.wav"
 * gives kWork with SongID 17 and mp3 false. Any other length or content gives kNone with SongID 0.
 */
#include "dblib/SongFileNames.h"

#include <cstdint>

#include "platform/core/Cp1252.h"

namespace {

constexpr size_t kDigits = 10;
constexpr size_t kPrefix = 4;  // "Song", "Temp"
// 4 + 10 + 4 = 18 characters. A set-aside name adds ".old" for 22.
constexpr size_t kNameLength = kPrefix + kDigits + 4;  // and ".mp3" or ".wav"

// `text` equals the lower-case `word` without regard to case.
bool SameWord(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  for (size_t at = 0; at < text.size(); ++at)
    if (AsciiToLower(text[at]) != word[at]) return false;
  return true;
}

}  // namespace

SongFileName ParseSongFileName(std::string_view name) {
  SongFileName parsed;
  const bool setAside = name.size() == kNameLength + 4;
  if (name.size() != kNameLength && !setAside) return parsed;
  const std::string_view prefix = name.substr(0, kPrefix);
  const bool song = SameWord(prefix, "song");
  if (!song && !SameWord(prefix, "temp")) return parsed;
  if (setAside && (!song || !SameWord(name.substr(kNameLength), ".old"))) return parsed;
  std::int64_t id = 0;
  // Ten digits can reach 9999999999, which fits in 64 bits. The range check below then rejects
  // anything past INT32_MAX, and also an all-zero number.
  for (char digit : name.substr(kPrefix, kDigits)) {
    if (digit < '0' || digit > '9') return parsed;
    id = id * 10 + (digit - '0');
  }
  if (id <= 0 || id > INT32_MAX) return parsed;
  const std::string_view extension = name.substr(kPrefix + kDigits, 4);
  const bool mp3 = SameWord(extension, ".mp3");
  if (!mp3 && !SameWord(extension, ".wav")) return parsed;
  parsed.kind = !song ? SongFileKind::kWork : setAside ? SongFileKind::kSetAside : SongFileKind::kMedia;
  parsed.songId = static_cast<LONG>(id);
  parsed.mp3 = mp3;
  return parsed;
}

LONG SongIdOfName(std::string_view name) {
  const SongFileName parsed = ParseSongFileName(name);
  return parsed.kind == SongFileKind::kMedia ? parsed.songId : 0;
}
