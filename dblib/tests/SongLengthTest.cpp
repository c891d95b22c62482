// The song's length text both ways and a list's running time.
#include "dblib/SongLength.h"

#include <gtest/gtest.h>

namespace {

using qh::dblib::FormatRunningTime;
using qh::dblib::FormatSongLength;
using qh::dblib::SongLengthMilliseconds;

// One text to read, a note on why it is in the table, and the milliseconds SongLengthMilliseconds
// must return.
struct LengthText {
  const char* what;
  const char* text;
  LONG milliseconds;
};

// A text too short for two minute digits, two second digits and three millisecond digits gives 0.
// A part containing a blank, sign or letter counts as 0, so "xx:05.000" gives 5000. Separators and
// anything after the third millisecond digit are not read. Totals beyond the 32-bit range stop at
// 2147483647.
const LengthText kLengthTexts[] = {
    {"as the scanners write it", "03:30.500", 210500},
    {"under a minute", "00:00.001", 1},
    {"ten minutes", "10:00.000", 600000},
    {"100 minutes have three minute digits", "100:00.000", 6000000},
    {"the longest the song's field holds", "999:59.999", 59999999},
    {"the longest play length", "35791:23.647", 2147483647},
    {"past the 32-bit range", "35791:23.648", 2147483647},
    {"minutes past any range", "99999999999999999999:00.000", 2147483647},
    {"empty", "", 0},
    {"no seconds' second digit", "03:3", 0},
    {"milliseconds cut short", "03:30.5", 0},
    {"milliseconds of two digits", "03:25.50", 0},
    {"no milliseconds", "03:30", 0},
    {"no minutes' second digit", "3:30.500", 0},
    {"every part no number", "0x:1y.zzz", 0},
    {"minutes no number", "xx:05.000", 5000},
    {"seconds no number", "03:3x.500", 180500},
    {"milliseconds no number", "03:30.5 0", 210000},
    {"a blank before the minutes", " 3:30.500", 30500},
    {"negative minutes", "-3:30.500", 30500},
    {"negative seconds", "03:-5.000", 180000},
    {"negative milliseconds", "03:30.-50", 210000},
    {"the separators are not read", "03x30y500", 210500},
    {"what follows the milliseconds is not read", "03:30.5009", 210500},
};

TEST(SongLength, TheTextReadsAsMilliseconds) {
  for (const LengthText& c : kLengthTexts) EXPECT_EQ(SongLengthMilliseconds(c.text), c.milliseconds) << c.what;
}

// Minutes are padded to at least two digits and milliseconds to three, and a negative length is
// written as zero. Every value up to the largest LONG reads back unchanged.
TEST(SongLength, EveryLengthReadsBackAsWritten) {
  EXPECT_EQ(FormatSongLength(0), CString("00:00.000"));
  EXPECT_EQ(FormatSongLength(205007), CString("03:25.007"));
  EXPECT_EQ(FormatSongLength(7500000), CString("125:00.000"));
  EXPECT_EQ(FormatSongLength(2147483647), CString("35791:23.647"));
  EXPECT_EQ(FormatSongLength(-5), CString("00:00.000"));
  for (LONG milliseconds : {0, 1, 999, 59999, 60000, 205007, 5999999, 6000000, 59999999, 2147483647})
    EXPECT_EQ(SongLengthMilliseconds(FormatSongLength(milliseconds)), milliseconds) << milliseconds;
}

// Running times drop the milliseconds and carry whole seconds: 3 × 205500 = 616500 ms is 616 s,
// which is 10 min 16 s.
TEST(SongLength, RunningTimesAreWholeHoursMinutesAndSeconds) {
  EXPECT_EQ(FormatRunningTime(0), CString("00:00:00"));
  EXPECT_EQ(FormatRunningTime(210500 + 89500), CString("00:05:00"));
  EXPECT_EQ(FormatRunningTime(3 * 205500), CString("00:10:16"));
  EXPECT_EQ(FormatRunningTime(3723999), CString("01:02:03"));
  EXPECT_EQ(FormatRunningTime(7201999), CString("02:00:01"));
  EXPECT_EQ(FormatRunningTime(360000000), CString("100:00:00"));
  // The product, 6442450941 ms, is larger than LONG holds. 6442450 s gives 1789 h with 2050 s
  // left, which is 34 min 10 s.
  EXPECT_EQ(FormatRunningTime(3ULL * 2147483647), CString("1789:34:10"));
}

}  // namespace
