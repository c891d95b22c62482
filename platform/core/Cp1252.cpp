/*
 * Converts between the single-byte code page and UTF-8, and gives it case mapping, base letters
 * and case-blind comparison. One 32-entry table holds the code points of bytes 0x80-0x9F; it is
 * read by index in one direction and searched in the other, and every other byte is its own code
 * point. decodeUtf8 checks one character at a time, and convertUtf8 drives it, with `exact`
 * choosing between writing '?' for each loss and failing. The ASCII helpers ignore the code page
 * and change only A-Z and a-z.
 */
#include "platform/core/Cp1252.h"

#include <algorithm>
#include <array>

namespace {

// Code points of 0x80-0x9F; the unassigned bytes keep their own value.
constexpr std::array<char32_t, 32> kHighControlRange = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 0x88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 0x98
};

constexpr char kReplacement = '?';

// One byte below 0x80, two below 0x800, three otherwise: 0xE9 gives 0xC3 then 0xA9.
void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    // 1252 holds nothing beyond the Basic Multilingual Plane.
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Decodes one well-formed UTF-8 character at text[pos]; returns its byte count, or 0 when the bytes
// there do not start a well-formed character (overlong forms and surrogates included).
std::size_t decodeUtf8(std::string_view text, std::size_t pos, char32_t* cp) {
  // Example: C3 A9 has a two-byte lead, so value starts at 3 with minimum 0x80; the continuation
  // byte adds 0x29, giving 3 << 6 | 0x29 = 0xE9, and 2 is returned.
  const auto lead = static_cast<unsigned char>(text[pos]);
  std::size_t count = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  if (lead < 0x80) {
    *cp = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    count = 2, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    count = 3, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    count = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    // A stray continuation byte, or a lead of 0xF8 or above, starts no character.
    return 0;
  }
  // A sequence cut off by the end of the text fails here instead of reading past it.
  if (pos + count > text.size()) return 0;
  for (std::size_t i = 1; i < count; ++i) {
    const auto next = static_cast<unsigned char>(text[pos + i]);
    if ((next & 0xC0) != 0x80) return 0;
    value = (value << 6) | (next & 0x3F);
  }
  // The minimum refuses overlong forms, so C0 80 (value 0) fails; the other tests refuse values
  // beyond Unicode and surrogates.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *cp = value;
  return count;
}

// Converts; `exact` stops at the first loss and reports it.
bool convertUtf8(std::string_view utf8, std::string* out, bool exact) {
  out->clear();
  // The output is never longer than the input, because each decoded character of one or more bytes
  // becomes one byte.
  out->reserve(utf8.size());
  for (std::size_t pos = 0; pos < utf8.size();) {
    char32_t cp = 0;
    unsigned char byte = 0;
    const std::size_t used = decodeUtf8(utf8, pos, &cp);
    if (used == 0 || !CodePointToCp1252(cp, &byte)) {
      if (exact) {
        out->clear();
        return false;
      }
      *out += kReplacement;
      // Malformed bytes advance one at a time, so each gets its own '?'; a well-formed character
      // the code page cannot hold is skipped whole and gives a single '?'.
      pos += used == 0 ? 1 : used;
      continue;
    }
    *out += static_cast<char>(byte);
    pos += used;
  }
  return true;
}

}  // namespace

char32_t Cp1252ToCodePoint(unsigned char byte) {
  // Bytes below 0x80 and from 0xA0 on are their own code points.
  if (byte >= 0x80 && byte <= 0x9F) return kHighControlRange[byte - 0x80];
  return byte;
}

bool CodePointToCp1252(char32_t codePoint, unsigned char* byte) {
  if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF)) {
    *byte = static_cast<unsigned char>(codePoint);
    return true;
  }
  // A linear search of the 32 entries; a code point in 0x80-0x9F is found only where the table
  // keeps it at its own position.
  const auto* found = std::find(kHighControlRange.begin(), kHighControlRange.end(), codePoint);
  if (found == kHighControlRange.end()) return false;
  *byte = static_cast<unsigned char>(0x80 + (found - kHighControlRange.begin()));
  return true;
}

std::string Cp1252ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  for (char c : text) appendUtf8(out, Cp1252ToCodePoint(static_cast<unsigned char>(c)));
  return out;
}

std::string Utf8ToCp1252(std::string_view utf8) {
  std::string out;
  convertUtf8(utf8, &out, false);
  return out;
}

bool Utf8ToCp1252Exact(std::string_view utf8, std::string* out) { return convertUtf8(utf8, out, true); }

unsigned char Cp1252ToUpper(unsigned char byte) {
  if (byte >= 'a' && byte <= 'z') return static_cast<unsigned char>(byte - 0x20);
  // 0xF7 is left out because it is no letter; the upper case of 0xFF lies outside this range, so
  // the switch handles it.
  if (byte >= 0xE0 && byte <= 0xFE && byte != 0xF7) return static_cast<unsigned char>(byte - 0x20);
  switch (byte) {
    case 0x9A: return 0x8A;  // s caron
    case 0x9C: return 0x8C;  // oe
    case 0x9E: return 0x8E;  // z caron
    case 0xFF: return 0x9F;  // y diaeresis
    default: return byte;
  }
}

char Cp1252BaseLetter(unsigned char byte) {
  // Upper-case letters of 0xC0-0xDE in order; 0 at 0xD7, the multiplication sign.
  static constexpr char kLatin1Upper[] = "AAAAAAACEEEEIIIIDNOOOOO\0OUUUUYTS";
  if (byte >= 'a' && byte <= 'z') return static_cast<char>(byte - 0x20);
  if (byte >= 'A' && byte <= 'Z') return static_cast<char>(byte);
  if (byte == 0xF7) return 0;  // division sign
  // Lower-case accented bytes move onto their upper-case positions, so one table serves both
  // cases.
  if (byte >= 0xE0 && byte <= 0xFE) byte = static_cast<unsigned char>(byte - 0x20);
  if (byte >= 0xC0 && byte <= 0xDF) return kLatin1Upper[byte - 0xC0];
  switch (byte) {
    case 0x83: return 'F';  // f hook
    case 0x8A: case 0x9A: return 'S';  // s caron
    case 0x8C: case 0x9C: return 'O';  // oe
    case 0x8E: case 0x9E: return 'Z';  // z caron
    case 0x9F: case 0xFF: return 'Y';  // y diaeresis
    default: return 0;
  }
}

unsigned char Cp1252ToLower(unsigned char byte) {
  if (byte >= 'A' && byte <= 'Z') return static_cast<unsigned char>(byte + 0x20);
  if (byte >= 0xC0 && byte <= 0xDE && byte != 0xD7) return static_cast<unsigned char>(byte + 0x20);
  switch (byte) {
    case 0x8A: return 0x9A;
    case 0x8C: return 0x9C;
    case 0x8E: return 0x9E;
    case 0x9F: return 0xFF;
    default: return byte;
  }
}

void Cp1252MakeUpper(std::string& text) {
  for (char& c : text) c = static_cast<char>(Cp1252ToUpper(static_cast<unsigned char>(c)));
}

void Cp1252MakeLower(std::string& text) {
  for (char& c : text) c = static_cast<char>(Cp1252ToLower(static_cast<unsigned char>(c)));
}

int Cp1252CompareNoCase(const void* a, std::size_t aLength, const void* b, std::size_t bLength) {
  const auto* left = static_cast<const unsigned char*>(a);
  const auto* right = static_cast<const unsigned char*>(b);
  const std::size_t common = std::min(aLength, bLength);
  // Bytes are compared after lower-casing, so 'abc' against 'ABD' returns 'c' - 'd' = -1.
  for (std::size_t i = 0; i < common; ++i) {
    const int l = Cp1252ToLower(left[i]);
    const int r = Cp1252ToLower(right[i]);
    if (l != r) return l - r;
  }
  if (aLength == bLength) return 0;
  // When the texts agree up to the shorter length, the shorter one orders first, so 'ab' comes
  // before 'abc'.
  return aLength < bLength ? -1 : 1;
}

int Cp1252CompareNoCase(std::string_view a, std::string_view b) {
  return Cp1252CompareNoCase(a.data(), a.size(), b.data(), b.size());
}

bool Cp1252EqualNoCase(std::string_view a, std::string_view b) {
  // Texts of different lengths are never equal, so the byte loop is skipped.
  return a.size() == b.size() && Cp1252CompareNoCase(a, b) == 0;
}

std::string AsciiUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiToUpper(c);
  return out;
}

bool AsciiBeginsNoCase(std::string_view text, std::string_view prefix) {
  // An empty prefix always matches.
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (AsciiToLower(text[i]) != AsciiToLower(prefix[i])) return false;
  return true;
}

std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiToLower(c);
  return out;
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
