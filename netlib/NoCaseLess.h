// The key order of the system's name maps: character by character after lower-casing (a-z only),
// a text that is a prefix of another first.
#pragma once

#include <string_view>

#include "platform/core/CString.h"
#include "platform/core/Cp1252.h"

struct NoCaseLess {
  bool operator()(std::string_view a, std::string_view b) const {
    size_t common = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < common; ++i) {
      auto ca = static_cast<unsigned char>(AsciiToLower(a[i]));
      auto cb = static_cast<unsigned char>(AsciiToLower(b[i]));
      if (ca != cb) return ca < cb;
    }
    return a.size() < b.size();
  }
  bool operator()(const CString& a, const CString& b) const { return (*this)(a.view(), b.view()); }
  using is_transparent = void;
};
