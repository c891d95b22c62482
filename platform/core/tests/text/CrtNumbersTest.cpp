/*
 * Checks the number helpers against fixed tables: Decimal writes a value as text in the way its
 * type holds it, and the qh_ readers turn leading text into LONG, ULONG or double values. The qh_
 * readers clamp results to 32 bits. Each table case runs through the function under test, and the
 * input text is printed when a case fails, so a new edge case only needs a new row.
 */
#include "platform/core/CrtNumbers.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

// One input for both qh_atol and qh_atoi, which must agree on every row.
struct LongCase {
  const char* text;
  LONG value;
};

// Leading blanks are skipped, but a sign must touch the digits, so "- 5" reads 0. "0x1A" stops at
// the x. Values past 32 bits saturate. The minimum is written as -2147483647 - 1 because the
// literal 2147483648 does not fit an int.
const LongCase kAtolCases[] = {
    {"0", 0},
    {"12abc", 12},
    {"  \t\n42", 42},
    {"+7", 7},
    {"-15 apples", -15},
    {"abc", 0},
    {"", 0},
    {"- 5", 0},
    {"2147483647", 2147483647},
    {"2147483648", 2147483647},
    {"99999999999", 2147483647},
    {"-2147483648", -2147483647 - 1},
    {"-99999999999", -2147483647 - 1},
    {"0x1A", 0},
    {"007", 7},
    {"123456789012345678901234567890", 2147483647},
};

// Numbers go out in decimal as their type holds them: the same bits read signed or not, and a host
// `long` of more than 32 bits whole.
TEST(CrtNumbers, DecimalWritesTheValueOfItsType) {
  // Each text is built when the array is initialised, so a failing Decimal overload shows up as a
  // wrong string rather than a crash inside the loop.
  const struct {
    CString text;
    const char* expected;
  } cases[] = {
      {Decimal(0), "0"},
      {Decimal(LONG{-1}), "-1"},
      {Decimal(static_cast<DWORD>(0xFFFFFFFFu)), "4294967295"},
      {Decimal(LONG{-2147483647 - 1}), "-2147483648"},
      {Decimal(static_cast<WORD>(65535)), "65535"},
      {Decimal(4294967296L), "4294967296"},
      {Decimal(-4294967297LL), "-4294967297"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, CString(c.expected)) << c.expected;
}

TEST(CrtNumbers, AtolReadsLeadingDecimalAndSaturatesAt32Bits) {
  for (const auto& c : kAtolCases) {
    EXPECT_EQ(qh_atol(c.text), c.value) << '"' << c.text << '"';
    EXPECT_EQ(qh_atoi(c.text), c.value) << '"' << c.text << '"';
  }
  // A null text reads as 0 instead of being dereferenced.
  EXPECT_EQ(qh_atol(nullptr), 0);
}

struct UnsignedCase {
  const char* text;
  int base;
  ULONG value;
  bool outOfRange;
  int consumed;  // characters read, -1 for none (end pointer stays at the text)
};

// A minus sign negates in unsigned arithmetic, so "-1" gives 0xFFFFFFFF and "-4294967295" gives 1,
// with no range error. "0x" in base 16 consumes only the "0", because no hex digit follows the x.
const UnsignedCase kStrtoulCases[] = {
    {"4294967295", 10, 0xFFFFFFFFu, false, 10},
    {"4294967296", 10, 0xFFFFFFFFu, true, 10},
    {"99999999999", 10, 0xFFFFFFFFu, true, 11},
    {"-1", 10, 0xFFFFFFFFu, false, 2},
    {"-4294967295", 10, 1u, false, 11},
    {"-4294967296", 10, 0xFFFFFFFFu, true, 11},
    {"  12abc", 10, 12u, false, 4},
    {"ff", 16, 255u, false, 2},
    {"0xFFFFFFFF", 16, 0xFFFFFFFFu, false, 10},
    {"0x100000000", 0, 0xFFFFFFFFu, true, 11},
    {"0x", 16, 0u, false, 1},
    {"017", 0, 15u, false, 3},
    {"z", 36, 35u, false, 1},
    {"xyz", 10, 0u, false, -1},
    {"", 10, 0u, false, -1},
};

TEST(CrtNumbers, StrtoulClampsAbove32BitsAndReportsRange) {
  for (const auto& c : kStrtoulCases) {
    char* end = nullptr;
    // errno is cleared before each call, so an ERANGE seen afterwards can only come from this
    // case.
    errno = 0;
    EXPECT_EQ(qh_strtoul(c.text, &end, c.base), c.value) << '"' << c.text << '"';
    EXPECT_EQ(errno == ERANGE, c.outOfRange) << '"' << c.text << '"';
    // A consumed value of -1 maps to 0: the end pointer must equal the start of the text.
    EXPECT_EQ(end - c.text, c.consumed < 0 ? 0 : c.consumed) << '"' << c.text << '"';
  }
}

TEST(CrtNumbers, StrtolClampsToTheSigned32BitRange) {
  char* end = nullptr;
  errno = 0;
  EXPECT_EQ(qh_strtol("2147483648", &end, 10), 2147483647);
  EXPECT_EQ(errno, ERANGE);
  errno = 0;
  // A null end pointer is accepted when the caller does not need the stop position.
  EXPECT_EQ(qh_strtol("-2147483649", nullptr, 10), -2147483647 - 1);
  EXPECT_EQ(errno, ERANGE);
  errno = 0;
  EXPECT_EQ(qh_strtol("-2147483648", nullptr, 10), -2147483647 - 1);
  EXPECT_EQ(errno, 0);
  // Base 16 takes the sign and a 0x prefix together, and reading stops at the first character that
  // is not a digit.
  const char* text = " -0x7f!";
  EXPECT_EQ(qh_strtol(text, &end, 16), -127);
  EXPECT_EQ(*end, '!');
  EXPECT_EQ(qh_strtol("12", nullptr, 1), 0);  // no such base
}

struct DoubleCase {
  const char* text;
  double value;
};

// An exponent with no digits is dropped, so "1e" and "1e+" read 1. Hex, inf and nan are not read
// as numbers, so they give 0.
const DoubleCase kAtofCases[] = {
    {"3.5", 3.5},       {"  -2.25xyz", -2.25}, {"04.00", 4.0},    {".5", 0.5},     {"5.", 5.0},
    {"1e3", 1000.0},    {"1e", 1.0},           {"1e+", 1.0},      {"2.5E-1", 0.25}, {"+7", 7.0},
    {"abc", 0.0},       {".", 0.0},            {"0x1A", 0.0},     {"inf", 0.0},     {"nan", 0.0},
    {"12abc", 12.0},    {"", 0.0},
};

TEST(CrtNumbers, AtofReadsDecimalFormsOnly) {
  for (const auto& c : kAtofCases) EXPECT_DOUBLE_EQ(qh_atof(c.text), c.value) << '"' << c.text << '"';
  EXPECT_DOUBLE_EQ(qh_atof(nullptr), 0.0);
}

}  // namespace
