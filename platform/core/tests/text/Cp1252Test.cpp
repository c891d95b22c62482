/*
 * Tests the code page 1252 helpers: conversion of bytes to and from UTF-8 and code points, case
 * mapping over the whole code page, ASCII-only case helpers, base letters, and comparison that
 * ignores case. The lossy UTF-8 direction writes '?' for each character or malformed byte it
 * cannot map, while the exact form instead fails and leaves its output empty. Several tests loop
 * over all 256 byte values, so a change to any single mapping table entry shows up here.
 */
#include "platform/core/Cp1252.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

// Every byte value from 0 to 255 in order, NUL included; operator+= keeps the NUL because the
// string holds its own length.
std::string allBytes() {
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  return bytes;
}

// The round trip must be lossless in both forms: the lossy conversion and the exact one.
TEST(Cp1252, EveryByteSurvivesTheRoundTripThroughUtf8) {
  const std::string bytes = allBytes();
  const std::string utf8 = Cp1252ToUtf8(bytes);
  EXPECT_EQ(Utf8ToCp1252(utf8), bytes);
  std::string exact;
  ASSERT_TRUE(Utf8ToCp1252Exact(utf8, &exact));
  EXPECT_EQ(exact, bytes);
}

// Passing for all 256 bytes shows the byte-to-code-point mapping is one-to-one.
TEST(Cp1252, EachByteMapsToItsCodePointAndBack) {
  for (int b = 0; b < 256; ++b) {
    const char32_t cp = Cp1252ToCodePoint(static_cast<unsigned char>(b));
    unsigned char back = 0;
    ASSERT_TRUE(CodePointToCp1252(cp, &back)) << "byte " << b;
    EXPECT_EQ(back, b);
  }
}

struct ByteAndText {
  unsigned char byte;
  const char* utf8;
};

// The printable high range, the unassigned bytes as C1 controls, and Latin-1 letters.
const ByteAndText kKnownCharacters[] = {
    {0x80, "\u20AC"}, {0x81, "\xC2\x81"}, {0x85, "\u2026"}, {0x8A, "\u0160"}, {0x8D, "\xC2\x8D"},
    {0x8F, "\xC2\x8F"}, {0x90, "\xC2\x90"}, {0x92, "\u2019"}, {0x93, "\u201C"}, {0x96, "\u2013"},
    {0x99, "\u2122"}, {0x9D, "\xC2\x9D"}, {0x9F, "\u0178"}, {0xA0, "\u00A0"}, {0xE9, "\u00E9"},
    {0xFF, "\u00FF"}, {'A', "A"},
};

// Each pair is checked both ways, so a byte with two possible encodings would fail one direction.
TEST(Cp1252, KnownCharactersHaveTheirUnicodeForm) {
  for (const auto& known : kKnownCharacters) {
    const std::string single(1, static_cast<char>(known.byte));
    EXPECT_EQ(Cp1252ToUtf8(single), known.utf8) << "byte " << int(known.byte);
    EXPECT_EQ(Utf8ToCp1252(known.utf8), single) << "byte " << int(known.byte);
  }
}

TEST(Cp1252, CharactersTheCodePageCannotHoldBecomeQuestionMarks) {
  // Greek alpha, a CJK character, an emoji, and U+0080 (a C1 control that 1252 uses for the euro).
  EXPECT_EQ(Utf8ToCp1252("a\u03B1b\u4E2Dc\U0001F600d\xC2\x80"), "a?b?c?d?");
  // Preset to a non-empty value to show that a failed exact conversion clears the output.
  std::string out = "untouched";
  EXPECT_FALSE(Utf8ToCp1252Exact("caf\u00E9 \u03B1", &out));
  EXPECT_TRUE(out.empty());
}

TEST(Cp1252, MalformedUtf8BecomesQuestionMarksByteForByte) {
  EXPECT_EQ(Utf8ToCp1252("a\xFF" "b"), "a?b");            // byte that starts nothing
  EXPECT_EQ(Utf8ToCp1252("a\xC3"), "a?");                  // cut short at the end
  EXPECT_EQ(Utf8ToCp1252("\xC0\xAF"), "??");               // overlong slash
  EXPECT_EQ(Utf8ToCp1252("\xED\xA0\x80"), "???");          // surrogate
  EXPECT_EQ(Utf8ToCp1252("x\xE2\x82" "y"), "x??y");        // broken three-byte form
  std::string out;
  // The exact form fails on a truncated sequence as well as on an unmappable character.
  EXPECT_FALSE(Utf8ToCp1252Exact("a\xC3", &out));
}

TEST(Cp1252, CaseMappingCoversTheLettersOfTheCodePage) {
  std::string text = "abcxyz \xE0\xE9\xFE \x9A\x9C\x9E\xFF \xF7\xDF\xB5\x83 19";
  // Upper-casing and then lower-casing must restore the text; the bytes of the last group and the
  // digits are unchanged in both directions.
  Cp1252MakeUpper(text);
  EXPECT_EQ(text, "ABCXYZ \xC0\xC9\xDE \x8A\x8C\x8E\x9F \xF7\xDF\xB5\x83 19");
  Cp1252MakeLower(text);
  EXPECT_EQ(text, "abcxyz \xE0\xE9\xFE \x9A\x9C\x9E\xFF \xF7\xDF\xB5\x83 19");
  EXPECT_EQ(Cp1252ToUpper(0xD7), 0xD7);  // multiplication sign is no letter
  EXPECT_EQ(Cp1252ToLower(0xD7), 0xD7);
}

struct AsciiCase {
  std::string text, upper, lower;
};

// Only A-Z and a-z change: letters of the code page beyond ASCII, digits, signs and NUL stay.
TEST(Cp1252, AsciiCaseChangesOnlyAsciiLetters) {
  // The NUL case is built with an explicit length of 3, since a plain literal would end at the
  // NUL.
  const AsciiCase cases[] = {
      {"sysNextPage", "SYSNEXTPAGE", "sysnextpage"},
      {"/user/Default.htm", "/USER/DEFAULT.HTM", "/user/default.htm"},
      {"a1_z-9.Q@[`{", "A1_Z-9.Q@[`{", "a1_z-9.q@[`{"},
      {"caf\xE9 \x9A\xFF\xC9", "CAF\xE9 \x9A\xFF\xC9", "caf\xE9 \x9A\xFF\xC9"},
      {std::string("a\0b", 3), std::string("A\0B", 3), std::string("a\0b", 3)},
      {"", "", ""},
  };
  for (const AsciiCase& c : cases) {
    EXPECT_EQ(AsciiUpper(c.text), c.upper) << c.text;
    EXPECT_EQ(AsciiLower(c.text), c.lower) << c.text;
    // Upper and lower strings have the same length as the text, so they can be indexed at the same
    // position.
    for (size_t i = 0; i < c.text.size(); ++i) {
      EXPECT_EQ(AsciiToUpper(c.text[i]), c.upper[i]) << c.text << " at " << i;
      EXPECT_EQ(AsciiToLower(c.text[i]), c.lower[i]) << c.text << " at " << i;
    }
  }
}

// The case "@b" against "`B" matters: '@' and '`' differ by 0x20, just as the two cases of a
// letter do, yet they are not letters and must not match.
TEST(Cp1252, APrefixIsComparedWithoutTheCaseOfAsciiLettersOnly) {
  const struct {
    std::string text, prefix;
    bool begins;
  } cases[] = {
      {"/control/zone1", "/CONTROL", true}, {"Text/XML; charset=x", "TEXT/XML", true}, {"INOUT", "in", true},
      {"/CONTRO", "/CONTROL", false},       {"/contrbl", "/CONTROL", false},           {"", "", true},
      {"x", "", true},                      {"été", "ÉT", false},             {"@b", "`B", false},
  };
  for (const auto& c : cases) EXPECT_EQ(AsciiBeginsNoCase(c.text, c.prefix), c.begins) << c.text << " / " << c.prefix;
}

// The neighbours just outside each digit range ('/', ':', '@', '`', 'g', 'G') and a byte above
// ASCII all give -1.
TEST(Cp1252, HexDigitsReadInEitherCase) {
  const struct {
    char c;
    int value;
  } cases[] = {{'0', 0}, {'9', 9}, {'a', 10}, {'f', 15}, {'A', 10}, {'F', 15}, {'g', -1}, {'G', -1},
               {'/', -1}, {':', -1}, {'@', -1}, {'`', -1}, {' ', -1}, {'\0', -1}, {'\xE9', -1}};
  for (const auto& c : cases) EXPECT_EQ(HexDigitValue(c.c), c.value) << static_cast<int>(c.c);
}

TEST(Cp1252, UpperAndLowerAreInversesOnEveryCasedLetter) {
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    const unsigned char upper = Cp1252ToUpper(byte);
    // Checked only for bytes that change, since bytes without case map to themselves.
    if (upper != byte) {
      EXPECT_EQ(Cp1252ToLower(upper), byte) << "byte " << b;
    }
    const unsigned char lower = Cp1252ToLower(byte);
    if (lower != byte) {
      EXPECT_EQ(Cp1252ToUpper(lower), byte) << "byte " << b;
    }
  }
}

// Every letter of the code page is filed under a base letter A-Z; every cased letter under the same
// one as its other case; nothing else under any.
TEST(Cp1252, BaseLetterOfEveryLetterAndOfNothingElse) {
  const std::pair<unsigned char, char> letters[] = {
      {'a', 'A'},  {'Z', 'Z'},  {0xC9, 'E'}, {0xE9, 'E'}, {0xD8, 'O'}, {0xF8, 'O'}, {0xC6, 'A'}, {0xC7, 'C'},
      {0xD1, 'N'}, {0xDF, 'S'}, {0xDE, 'T'}, {0xD0, 'D'}, {0x8A, 'S'}, {0x9C, 'O'}, {0x8E, 'Z'}, {0xFF, 'Y'},
      {0x9F, 'Y'}, {0x83, 'F'}, {0xDD, 'Y'}, {0xCF, 'I'}, {0xFC, 'U'}};
  for (auto [byte, base] : letters) EXPECT_EQ(Cp1252BaseLetter(byte), base) << "byte " << static_cast<int>(byte);
  // These include bytes at or above 0x80, so having a high value alone does not make a byte a
  // letter.
  const unsigned char noLetters[] = {'0', '9', '~', '_', ' ', 0, 0xD7, 0xF7, 0xB5, 0xAA, 0x80};
  for (unsigned char none : noLetters)
    EXPECT_EQ(Cp1252BaseLetter(none), 0) << "byte " << static_cast<int>(none);
  // Holds for non-letters too, since both sides are 0.
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    EXPECT_EQ(Cp1252BaseLetter(Cp1252ToUpper(byte)), Cp1252BaseLetter(byte)) << "byte " << b;
  }
}

struct Comparison {
  const char* a;
  const char* b;
  int sign;
};

// Only the sign of each result is specified.
const Comparison kComparisons[] = {
    {"Dance", "dance", 0},
    {"\xC9T\xC9", "\xE9t\xE9", 0},        // accented capitals
    {"\x8A\x8C\x8E\x9F", "\x9A\x9C\x9E\xFF", 0},
    {"abc", "ABCD", -1},                 // a prefix orders first
    {"ABCD", "abc", 1},
    {"", "", 0},
    {"", "a", -1},
    {"apple", "Banana", -1},
    {"_x", "ax", -1},                    // letters fold down, so the underscore orders first
    {"z", "\xE9", -1},
};

TEST(Cp1252, CompareNoCaseOrdersByLowerCasedBytes) {
  for (const auto& c : kComparisons) {
    const int result = Cp1252CompareNoCase(c.a, c.b);
    // Normalizes any negative or positive result to -1 or 1 before it is compared with the
    // expected sign.
    EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.a << " vs " << c.b;
    EXPECT_EQ(Cp1252EqualNoCase(c.a, c.b), c.sign == 0) << c.a << " vs " << c.b;
  }
}

TEST(Cp1252, CompareNoCaseOverByteRangesReadsEmbeddedZeros) {
  const char a[] = {'a', '\0', 'b'};
  const char b[] = {'A', '\0', 'C'};
  // With a length of 3 the comparison reads past the embedded zero and 'b' orders before 'c'; with
  // a length of 2 the ranges are equal.
  EXPECT_LT(Cp1252CompareNoCase(a, 3, b, 3), 0);
  EXPECT_EQ(Cp1252CompareNoCase(a, 2, b, 2), 0);
}

}  // namespace
