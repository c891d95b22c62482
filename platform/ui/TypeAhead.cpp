// Typing in a list (see TypeAhead.h).
#include "platform/ui/TypeAhead.h"

#include <algorithm>

#include "platform/core/Cp1252.h"
#include "platform/core/DateTime.h"

namespace qh::ui {
namespace {

bool BeginsWith(std::string_view text, std::string_view typed) {
  return text.size() >= typed.size() && Cp1252EqualNoCase(text.substr(0, typed.size()), typed);
}

// The first entry from `start` on (wrapping round) that begins with `typed`; -1 if none.
int FindFrom(int start, int count, std::string_view typed, const std::function<std::string_view(int)>& textOf) {
  for (int step = 0; step < count; ++step) {
    const int index = (start + step) % count;
    if (BeginsWith(textOf(index), typed)) return index;
  }
  return -1;
}

}  // namespace

bool TypeAhead::Takes(unsigned char letter) const {
  if (letter < 0x20 || letter == 0x7F) return false;
  return letter != ' ' || (!typed_.empty() && GetTickCount() - lastTick_ < kPause);
}

int TypeAhead::Next(unsigned char letter, int current, int count, const std::function<std::string_view(int)>& textOf) {
  const DWORD now = GetTickCount();
  if (now - lastTick_ >= kPause) typed_.clear();
  lastTick_ = now;
  typed_ += static_cast<char>(letter);
  if (count <= 0) return -1;
  const int from = std::clamp(current, -1, count - 1);
  // One letter, or the same letter again: the next entry that begins with it.
  const bool oneLetter = std::all_of(typed_.begin(), typed_.end(), [&](char c) {
    return Cp1252ToLower(static_cast<unsigned char>(c)) == Cp1252ToLower(letter);
  });
  if (oneLetter) return FindFrom(from + 1, count, typed_.substr(0, 1), textOf);
  // A word being typed: the current entry while it still matches, else the next that does.
  return FindFrom(std::max(from, 0), count, typed_, textOf);
}

}  // namespace qh::ui
