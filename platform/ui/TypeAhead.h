// Typing in a list: the letters typed in a row name the entry to go to, as in the lists of any desktop.
// Combo boxes, list boxes and list views share this one rule.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/core/WinTypes.h"

namespace qh::ui {

class TypeAhead {
 public:
  // A pause this long (milliseconds) between two letters starts a new search.
  static constexpr DWORD kPause = 1000;

  // The entry the typed `letter` leads to, from the entry `current` (-1: none) among `count` entries
  // whose texts `textOf` gives; -1 when no entry begins with what was typed. Letters typed in a row
  // search for the text they make, from the current entry on; the same letter again and again steps
  // through the entries that begin with it, wrapping round.
  int Next(unsigned char letter, int current, int count, const std::function<std::string_view(int)>& textOf);
  // Whether a character starts or goes on with a search (a blank only inside one: alone it ticks).
  bool Takes(unsigned char letter) const;

 private:
  std::string typed_;
  DWORD lastTick_ = 0;
};

}  // namespace qh::ui
