/*
 * Exercises the date and time layer. COleDateTime and its span cover calendar values, validity,
 * strftime-style formatting, parsing and arithmetic. CTime and CTimeSpan cover local calendar
 * time, and qh::CtimeText gives the classic time text. FILETIME and SYSTEMTIME conversions and the
 * clocks are checked as well. Tests whose results depend on the local zone use ZoneFixture. It
 * pins TZ to a fixed rule before the test and restores the caller's zone after it. The small
 * FILETIME and SYSTEMTIME helpers build and split values, so expectations can be written as plain
 * tick counts.
 */
#include "platform/core/DateTime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

// Runs each test in a fixed zone with daylight saving, written as a rule so that it needs no
// zone database: Eastern time, UTC-5, UTC-4 in summer.
class ZoneFixture : public ::testing::Test {
 protected:
  // The current TZ is saved first so TearDown can put it back. In the rule, M3.2.0 means month 3,
  // week 2, day 0 (Sunday), and M11.1.0 means the first Sunday of November. tzset makes the C
  // library reread the variable; without it the old zone could stay in effect.
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    m_hadZone = tz != nullptr;
    if (tz) m_savedZone = tz;
    setenv("TZ", "EST5EDT,M3.2.0,M11.1.0", 1);
    tzset();
  }
  // If TZ was unset before the test, it is unset again rather than left empty. tzset then reloads
  // the zone so later tests in the same process see the original one.
  void TearDown() override {
    if (m_hadZone) {
      setenv("TZ", m_savedZone.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  bool m_hadZone = false;
  std::string m_savedZone;
};

// A date given both as parts and as its OLE value. dayOfWeek runs from 1 (Sunday) to 7 (Saturday),
// and dayOfYear starts at 1.
struct CalendarCase {
  int year, month, day, hour, minute, second;
  double oleDate;
  int dayOfWeek;
  int dayOfYear;
};

// An OLE value counts days from 1899-12-30, with the time of day as a fraction. Before that day
// the whole part goes negative, but the fraction still adds time: 1899-12-29 06:00 is -1 - 0.25 =
// -1.25, and 18:00 is -1.75. The rows also cover the ends of the range, year 100 and 9999-12-31.
const CalendarCase kCalendar[] = {
    {1899, 12, 30, 0, 0, 0, 0.0, 7, 364},
    {1899, 12, 29, 6, 0, 0, -1.25, 6, 363},
    {1899, 12, 29, 18, 0, 0, -1.75, 6, 363},
    {1900, 1, 1, 0, 0, 0, 2.0, 2, 1},
    {1970, 1, 1, 12, 0, 0, 25569.5, 5, 1},
    {2000, 2, 29, 0, 0, 0, 36585.0, 3, 60},
    {2004, 1, 31, 10, 20, 30, 38017.0 + (10 * 3600 + 20 * 60 + 30) / 86400.0, 7, 31},
    {2004, 12, 31, 23, 59, 59, 38352.0 + 86399 / 86400.0, 6, 366},
    {100, 1, 1, 0, 0, 0, -657434.0, 6, 1},
    {9999, 12, 31, 23, 59, 59, 2958465.0 + 86399 / 86400.0, 6, 365},
};

TEST(COleDateTime, ComponentsMatchTheCalendar) {
  for (const auto& c : kCalendar) {
    const COleDateTime date(c.year, c.month, c.day, c.hour, c.minute, c.second);
    SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month) + "-" + std::to_string(c.day));
    // ASSERT stops the case at once, because the components of an invalid date would only add
    // noise.
    ASSERT_EQ(date.GetStatus(), COleDateTime::valid);
    // One second is about 1.16e-5 of a day, so a 1e-9 tolerance allows only rounding noise in the
    // fraction.
    EXPECT_NEAR(date.m_dt, c.oleDate, 1e-9);
    // Building from the value checks the reverse path, from the number back to the parts.
    const COleDateTime fromValue(c.oleDate);
    EXPECT_EQ(fromValue.GetYear(), c.year);
    EXPECT_EQ(fromValue.GetMonth(), c.month);
    EXPECT_EQ(fromValue.GetDay(), c.day);
    EXPECT_EQ(fromValue.GetHour(), c.hour);
    EXPECT_EQ(fromValue.GetMinute(), c.minute);
    EXPECT_EQ(fromValue.GetSecond(), c.second);
    EXPECT_EQ(fromValue.GetDayOfWeek(), c.dayOfWeek);
    EXPECT_EQ(fromValue.GetDayOfYear(), c.dayOfYear);
  }
}

struct DateOnly {
  int year, month, day, hour, minute, second;
};

// The rows cover a day past the month's end, 1900-02-29 (1900 is divisible by 100 but not by 400,
// so not a leap year), month or day 0, and years outside 100..9999. They also cover hour 24,
// minute 60, second 60 and a negative hour.
const DateOnly kImpossible[] = {
    {2004, 2, 30, 0, 0, 0}, {1900, 2, 29, 0, 0, 0}, {2004, 13, 1, 0, 0, 0}, {2004, 0, 1, 0, 0, 0},
    {2004, 1, 0, 0, 0, 0},  {99, 12, 31, 0, 0, 0},  {10000, 1, 1, 0, 0, 0}, {2004, 1, 1, 24, 0, 0},
    {2004, 1, 1, 0, 60, 0}, {2004, 1, 1, 0, 0, 60}, {2004, 1, 1, -1, 0, 0},
};

TEST(COleDateTime, ImpossibleDatesAreInvalid) {
  for (const auto& c : kImpossible) {
    COleDateTime date;
    // A failing SetDateTime returns 1 and marks the date invalid. After that, the getters return
    // AFX_OLE_DATETIME_ERROR and Format returns fixed error text.
    EXPECT_EQ(date.SetDateTime(c.year, c.month, c.day, c.hour, c.minute, c.second), 1);
    EXPECT_EQ(date.GetStatus(), COleDateTime::invalid);
    EXPECT_EQ(date.GetYear(), AFX_OLE_DATETIME_ERROR);
    EXPECT_EQ(date.GetDayOfWeek(), AFX_OLE_DATETIME_ERROR);
    EXPECT_EQ(date.Format("%Y"), "Invalid DateTime");
    SYSTEMTIME st;
    EXPECT_FALSE(date.GetAsSystemTime(st));
  }
  // 3e6 lies beyond 2958465.999…, the last second of 9999-12-31, so the value alone makes the date
  // invalid.
  EXPECT_EQ(COleDateTime(3e6).GetStatus(), COleDateTime::invalid);
}

TEST(COleDateTime, NullDateFormatsEmptyAndHasNoComponents) {
  COleDateTime date(2004, 1, 31, 0, 0, 0);
  // The null status overrides the stored value: Format gives empty text and getters report an
  // error. Adding a span keeps the result null, and an invalid operand makes the result invalid.
  date.SetStatus(COleDateTime::null);
  EXPECT_EQ(date.Format("%Y-%m-%d"), "");
  EXPECT_EQ(date.Format(), "");
  EXPECT_EQ(date.GetMonth(), AFX_OLE_DATETIME_ERROR);
  const COleDateTime later = date + COleDateTimeSpan(1.0);
  EXPECT_EQ(later.GetStatus(), COleDateTime::null);
  COleDateTime invalidDate;
  invalidDate.SetDate(2004, 2, 30);
  EXPECT_EQ((invalidDate + COleDateTimeSpan(1.0)).GetStatus(), COleDateTime::invalid);
  EXPECT_EQ((date - invalidDate).GetStatus(), COleDateTimeSpan::invalid);
}

// A default date holds value 0, which is the zero day at midnight, and is valid.
TEST(COleDateTime, NewDateIsTheZeroDayAndValid) {
  const COleDateTime date;
  EXPECT_EQ(date.GetStatus(), COleDateTime::valid);
  EXPECT_EQ(date.Format("%Y-%m-%d %H:%M:%S"), "1899-12-30 00:00:00");
}

// A format string and the text it must produce for 2004-01-31 10:20:30.
struct FormatCase {
  const char* format;
  const char* text;
};

// 2004-01-31 is a Saturday, day 31 of the year, in week 4 both ways of counting.
const FormatCase kFormats[] = {
    {"%Y-%m-%d", "2004-01-31"},
    {"%Y", "2004"},
    {"%c", "01/31/04 10:20:30"},
    {"%x", "01/31/04"},
    {"%X", "10:20:30"},
    {"%#c", "Saturday, January 31, 2004, 10:20:30"},
    {"%#x", "Saturday, January 31, 2004"},
    {"%X on %x", "10:20:30 on 01/31/04"},
    {"%m/%d/%Y %X", "01/31/2004 10:20:30"},
    {"%Y%j%H%M%S", "2004031102030"},
    {"%Y%m%d%H%M%S", "20040131102030"},
    {"%Y-%m-%d-%H:%M:%S", "2004-01-31-10:20:30"},
    {"%a %A %b %B", "Sat Saturday Jan January"},
    {"%I:%M %p", "10:20 AM"},
    {"%#d/%#m/%#y %#H", "31/1/4 10"},
    {"%U %W %w %y", "04 04 6 04"},
    {"100%% sure", "100% sure"},
    {"  <SongYear>%Y</SongYear>\r\n", "  <SongYear>2004</SongYear>\r\n"},
    {"trailing %", "trailing %"},
    {"%Q", "%Q"},
    {"", ""},
};

TEST(COleDateTime, FormatsTheStrftimeForms) {
  const COleDateTime date(2004, 1, 31, 10, 20, 30);
  for (const auto& c : kFormats) EXPECT_EQ(date.Format(c.format), c.text) << c.format;
}

// Hour 0 shows as 12 AM and hour 12 as 12 PM. The # flag drops the leading zero.
TEST(COleDateTime, TwelveHourClockAroundMidnightAndNoon) {
  EXPECT_EQ(COleDateTime(2004, 1, 31, 0, 5, 0).Format("%I %p"), "12 AM");
  EXPECT_EQ(COleDateTime(2004, 1, 31, 12, 5, 0).Format("%I %p"), "12 PM");
  EXPECT_EQ(COleDateTime(2004, 1, 31, 22, 5, 9).Format("%#I %p"), "10 PM");
}

// Format with no argument leaves out the time when it is midnight. It leaves out the date when the
// date is the zero day, which is what SetTime alone produces. The VAR_ flags force only one part.
TEST(COleDateTime, DefaultFormatShowsTheParts) {
  const COleDateTime both(2004, 1, 31, 22, 5, 9);
  EXPECT_EQ(both.Format(), "1/31/2004 10:05:09 PM");
  EXPECT_EQ(both.Format(VAR_DATEVALUEONLY), "1/31/2004");
  EXPECT_EQ(both.Format(VAR_TIMEVALUEONLY), "10:05:09 PM");
  EXPECT_EQ(COleDateTime(2004, 1, 31, 0, 0, 0).Format(), "1/31/2004");
  COleDateTime timeOnly;
  timeOnly.SetTime(4, 0, 0);
  EXPECT_EQ(timeOnly.Format(), "4:00:00 AM");
}

// 2004-02-28 23:00 plus one day and two hours crosses the leap day to 03-01 01:00. The same two
// dates are 2 days apart in 2004 but only 1 day apart in 2003.
TEST(COleDateTime, ArithmeticCrossesMonthsLeapDaysAndTheZeroDay) {
  const COleDateTime lateFeb(2004, 2, 28, 23, 0, 0);
  EXPECT_EQ((lateFeb + COleDateTimeSpan(1, 2, 0, 0)).Format("%Y-%m-%d %H:%M"), "2004-03-01 01:00");
  EXPECT_EQ((COleDateTime(2004, 3, 1, 0, 0, 0) - COleDateTime(2004, 2, 28, 0, 0, 0)).GetDays(), 2);
  EXPECT_EQ((COleDateTime(2003, 3, 1, 0, 0, 0) - COleDateTime(2003, 2, 28, 0, 0, 0)).GetDays(), 1);

  // Before 1899-12-30 the value runs backwards by day but forwards within the day.
  COleDateTime early(1899, 12, 29, 6, 0, 0);
  // Arithmetic works on real time, not on the stored number. -1.25 plus half a day becomes -1.75,
  // not -0.75. Another 12 hours crosses the zero day to 0.25, and taking away one day returns to
  // -1.25.
  early += COleDateTimeSpan(0, 12, 0, 0);
  EXPECT_EQ(early.Format("%Y-%m-%d %H:%M"), "1899-12-29 18:00");
  EXPECT_DOUBLE_EQ(early.m_dt, -1.75);
  early += COleDateTimeSpan(0, 12, 0, 0);
  EXPECT_EQ(early.Format("%Y-%m-%d %H:%M"), "1899-12-30 06:00");
  EXPECT_DOUBLE_EQ(early.m_dt, 0.25);
  early -= COleDateTimeSpan(1, 0, 0, 0);
  EXPECT_DOUBLE_EQ(early.m_dt, -1.25);
  // 2000-01-01 is day 36526, so taking 36526 days away lands exactly on the zero day.
  EXPECT_EQ((COleDateTime(2000, 1, 1, 0, 0, 0) + COleDateTimeSpan(-36526.0)).Format("%Y-%m-%d"), "1899-12-30");
}

TEST(COleDateTime, ComparisonFollowsTimeAlsoBeforeTheZeroDay) {
  const COleDateTime morning(1899, 12, 29, 6, 0, 0);   // -1.25
  const COleDateTime evening(1899, 12, 29, 18, 0, 0);  // -1.75
  // The raw values order the other way (-1.25 > -1.75), so this only holds if comparison follows
  // time order.
  EXPECT_TRUE(morning < evening);
  EXPECT_TRUE(evening > morning);
  EXPECT_TRUE(COleDateTime(2004, 1, 31, 0, 0, 0) < COleDateTime(2004, 1, 31, 0, 0, 1));
  EXPECT_TRUE(COleDateTime(2004, 1, 31, 0, 0, 0) == COleDateTime(38017.0));
  EXPECT_TRUE(COleDateTime(2004, 1, 31, 0, 0, 0) <= COleDateTime(38017.0));
  EXPECT_FALSE(COleDateTime(2004, 1, 31, 0, 0, 0) != COleDateTime(38017.0));
}

TEST(COleDateTime, ComponentsRoundToTheNearestSecond) {
  // The value is 0.4 s before midnight, so the seconds round up to 86400 and carry into the next
  // day. Likewise 3599.6 s rounds to 01:00:00, while 3599.4 s rounds down to 00:59:59.
  const double almostMidnight = 38017.0 + (86400.0 - 0.4) / 86400.0;
  EXPECT_EQ(COleDateTime(almostMidnight).Format("%Y-%m-%d %H:%M:%S"), "2004-02-01 00:00:00");
  EXPECT_EQ(COleDateTime(38017.0 + (3600.0 - 0.4) / 86400.0).Format("%H:%M:%S"), "01:00:00");
  EXPECT_EQ(COleDateTime(38017.0 + (3600.0 - 0.6) / 86400.0).Format("%H:%M:%S"), "00:59:59");
}

TEST(COleDateTimeSpan, PartsTotalsAndFormat) {
  // From Jan 31 10:20:30 to Feb 3 14:25:36 is 3 days, 4 hours, 5 minutes and 6 seconds. Each part
  // is read separately, and the totals are in seconds and minutes.
  const COleDateTimeSpan span = COleDateTime(2004, 2, 3, 14, 25, 36) - COleDateTime(2004, 1, 31, 10, 20, 30);
  EXPECT_EQ(span.GetDays(), 3);
  EXPECT_EQ(span.GetHours(), 4);
  EXPECT_EQ(span.GetMinutes(), 5);
  EXPECT_EQ(span.GetSeconds(), 6);
  EXPECT_DOUBLE_EQ(span.GetTotalSeconds(), 3 * 86400 + 4 * 3600 + 5 * 60 + 6);
  EXPECT_DOUBLE_EQ(span.GetTotalMinutes(), (3 * 86400 + 4 * 3600 + 5 * 60 + 6) / 60.0);
  EXPECT_EQ(span.Format("%D days %H:%M:%S (%%)"), "3 days 04:05:06 (%)");
  // A negative span gives negative values for every part, not a borrow into the next larger unit.
  const COleDateTimeSpan negative = -COleDateTimeSpan(1, 2, 0, 0);
  EXPECT_EQ(negative.GetDays(), -1);
  EXPECT_EQ(negative.GetHours(), -2);
  EXPECT_TRUE(negative < span);
  EXPECT_EQ(COleDateTimeSpan(1, 0, 0, 0) + COleDateTimeSpan(0, 24, 0, 0), COleDateTimeSpan(2.0));
}

// A text, the VAR_ flags passed to ParseDateTime, and the expected result as formatted text.
struct ParseCase {
  const char* text;
  DWORD flags;
  const char* expected;  // "%Y-%m-%d %H:%M:%S" of the result
};

// Two-digit years 30 and above go to the 1900s, and 29 and below to the 2000s. Text with only a
// time gets the zero day as its date, and fractional seconds are dropped. VAR_TIMEVALUEONLY throws
// the date away, and a date alone under it gives midnight on the zero day. VAR_DATEVALUEONLY
// throws the time away.
const ParseCase kParsed[] = {
    {"1/31/2004 10:20:30", 0, "2004-01-31 10:20:30"},
    {"1/31/2004", 0, "2004-01-31 00:00:00"},
    {"01/31/04", 0, "2004-01-31 00:00:00"},
    {"1/31/30", 0, "1930-01-31 00:00:00"},
    {"1/31/29", 0, "2029-01-31 00:00:00"},
    {"2004-01-31", 0, "2004-01-31 00:00:00"},
    {"2004-01-31 22:05", 0, "2004-01-31 22:05:00"},
    {"1-31-2004", 0, "2004-01-31 00:00:00"},
    {"Jan 31, 2004", 0, "2004-01-31 00:00:00"},
    {"January 31 2004 4 PM", 0, "2004-01-31 16:00:00"},
    {"31 January 2004", 0, "2004-01-31 00:00:00"},
    {"Saturday, January 31, 2004 10:20 PM", 0, "2004-01-31 22:20:00"},
    {"  1/31/2004   10:20:30 am ", 0, "2004-01-31 10:20:30"},
    {"04:00:00", 0, "1899-12-30 04:00:00"},
    {"23:59:59", 0, "1899-12-30 23:59:59"},
    {"12:00 AM", 0, "1899-12-30 00:00:00"},
    {"12:30 PM", 0, "1899-12-30 12:30:00"},
    {"10:20:30.75", 0, "1899-12-30 10:20:30"},
    {"04:00:00", VAR_TIMEVALUEONLY, "1899-12-30 04:00:00"},
    {"1/31/2004 10:20:30", VAR_TIMEVALUEONLY, "1899-12-30 10:20:30"},
    {"1/31/2004 10:20:30", VAR_DATEVALUEONLY, "2004-01-31 00:00:00"},
    {"1/31/2004", VAR_TIMEVALUEONLY, "1899-12-30 00:00:00"},
};

TEST(COleDateTime, ParsesTheDateAndTimeForms) {
  for (const auto& c : kParsed) {
    COleDateTime date;
    ASSERT_TRUE(date.ParseDateTime(c.text, c.flags)) << c.text;
    EXPECT_EQ(date.GetStatus(), COleDateTime::valid) << c.text;
    EXPECT_EQ(date.Format("%Y-%m-%d %H:%M:%S"), c.expected) << c.text;
  }
}

TEST(COleDateTime, ParseOfADayAndMonthTakesTheCurrentYear) {
  COleDateTime date;
  // A month and day with no year take the year of the current clock, read separately through
  // GetCurrentTime.
  ASSERT_TRUE(date.ParseDateTime("3/4"));
  EXPECT_EQ(date.GetYear(), COleDateTime::GetCurrentTime().GetYear());
  EXPECT_EQ(date.GetMonth(), 3);
  EXPECT_EQ(date.GetDay(), 4);
}

// Each text fails to parse. Causes include values out of range, trailing words, a repeated AM/PM,
// too many fields, the ISO T separator, unknown month names, two month names, and an hour of 0 or
// 13 with AM or PM.
const char* const kUnreadable[] = {
    "",        "   ",        "abc",     "12abc",         "25:00:00",   "10:60",         "2/30/2004",
    "13/1/2004", "1/31/2004 10:20:30 xyz", "13 PM", "1:2:3:4", "10:20 PM PM", "1/2/3/4", "2004-01-31T10:00",
    "Smarch 3, 2004", "31 Jan Feb 2004", "1/31/2004 @ 10:00", "0 AM",
};

TEST(COleDateTime, UnreadableTextsLeaveTheDateInvalid) {
  for (const char* text : kUnreadable) {
    // The date starts valid, so the test shows that a failed parse sets the status to invalid
    // rather than leaving it unchanged.
    COleDateTime date(2004, 1, 31, 0, 0, 0);
    EXPECT_FALSE(date.ParseDateTime(text)) << '"' << text << '"';
    EXPECT_EQ(date.GetStatus(), COleDateTime::invalid) << '"' << text << '"';
  }
  COleDateTime date;
  EXPECT_FALSE(date.ParseDateTime(nullptr));
  // With VAR_TIMEVALUEONLY, text that holds no time is refused.
  EXPECT_FALSE(date.ParseDateTime("no time", VAR_TIMEVALUEONLY));
}

TEST(COleDateTime, DefaultFormatReadsBack) {
  // The midnight sample formats with no time, so the test also shows that a date-only text reads
  // back as the same value.
  const COleDateTime samples[] = {COleDateTime(2004, 1, 31, 22, 5, 9), COleDateTime(1999, 12, 31, 0, 0, 0),
                                  COleDateTime(2030, 6, 15, 12, 0, 1)};
  for (const auto& original : samples) {
    COleDateTime parsed;
    ASSERT_TRUE(parsed.ParseDateTime(original.Format())) << original.Format().GetString();
    EXPECT_EQ(parsed, original) << original.Format().GetString();
  }
}

TEST(COleDateTime, SystemTimeConversionKeepsTheParts) {
  SYSTEMTIME st{};
  st.wYear = 2004, st.wMonth = 1, st.wDay = 31, st.wHour = 10, st.wMinute = 20, st.wSecond = 30;
  const COleDateTime date(st);
  EXPECT_EQ(date.Format("%Y-%m-%d %H:%M:%S"), "2004-01-31 10:20:30");
  SYSTEMTIME back{};
  ASSERT_TRUE(date.GetAsSystemTime(back));
  EXPECT_EQ(back.wYear, 2004);
  // wDayOfWeek counts from 0 (Sunday), so Saturday is 6 here but 7 from GetDayOfWeek.
  EXPECT_EQ(back.wDayOfWeek, 6);
  EXPECT_EQ(back.wSecond, 30);
  st.wDay = 30, st.wMonth = 2;
  EXPECT_EQ(COleDateTime(st).GetStatus(), COleDateTime::invalid);
}

TEST_F(ZoneFixture, OleDateFromCalendarTimeIsLocal) {
  // The time_t constructor converts through the local zone. Second 0 is midnight UTC, which is
  // 19:00 the day before at UTC-5. 1088697600 is 2004-07-01 16:00 UTC, which is noon in summer
  // time.
  EXPECT_EQ(COleDateTime(std::time_t{0}).Format("%Y-%m-%d %H:%M:%S"), "1969-12-31 19:00:00");
  EXPECT_EQ(COleDateTime(std::time_t{1088697600}).Format("%Y-%m-%d %H:%M"), "2004-07-01 12:00");  // summer
  const COleDateTime now = COleDateTime::GetCurrentTime();
  // now is read first, so the difference is only the time between the two reads plus rounding.
  const COleDateTime fromClock(std::time(nullptr));
  EXPECT_LE((fromClock - now).GetTotalSeconds(), 2.0);
}

// A time_t and the classic local text expected for it.
struct CtimeCase {
  std::time_t when;
  const char* text;
};

// The classic time text is local, 24 characters wide, with the day padded by a blank.
TEST_F(ZoneFixture, CtimeTextIsTheClassicLocalForm) {
  // The rows include 2147483647, the largest 32-bit time_t, and a value past it that is still 9999
  // locally. Dec  1 shows the blank padding of a one-digit day.
  const CtimeCase cases[] = {
      {0, "Wed Dec 31 19:00:00 1969"},           {741484148, "Wed Jun 30 19:49:08 1993"},
      {1796150400, "Tue Dec  1 13:40:00 2026"},  {2147483647, "Mon Jan 18 22:14:07 2038"},
      {253402318799, "Fri Dec 31 23:59:59 9999"},
  };
  for (const CtimeCase& c : cases) EXPECT_EQ(qh::CtimeText(c.when), c.text) << c.when;
}

TEST_F(ZoneFixture, CTimeIsLocalAndFormatsBothWays) {
  const CTime time(2004, 1, 31, 10, 20, 30);
  // 10:20:30 local in winter is 15:20:30 UTC. That is 1075544430 + 5 × 3600 = 1075562430, and
  // FormatGmt must show the same shift.
  EXPECT_EQ(time.GetTime(), 1075562430);
  EXPECT_EQ(time.Format("%Y-%m-%d %H:%M:%S"), "2004-01-31 10:20:30");
  EXPECT_EQ(time.FormatGmt("%Y-%m-%d %H:%M:%S"), "2004-01-31 15:20:30");
  EXPECT_EQ(time.GetDayOfWeek(), 7);
  EXPECT_EQ(time.GetHour(), 10);
  // Adding 1 day, 2:03:04 carries past midnight into February. The span has 86400 + 7200 + 180 + 4
  // = 93784 seconds.
  const CTime later = time + CTimeSpan(1, 2, 3, 4);
  EXPECT_EQ(later.Format("%#c"), "Sunday, February 01, 2004, 12:23:34");
  const CTimeSpan span = later - time;
  EXPECT_EQ(span.GetTotalSeconds(), 93784);
  EXPECT_EQ(span.GetDays(), 1);
  EXPECT_EQ(span.Format("%D %H:%M:%S"), "1 02:03:04");
  EXPECT_TRUE(time < later);
  SYSTEMTIME st{};
  ASSERT_TRUE(later.GetAsSystemTime(st));
  EXPECT_EQ(CTime(st).GetTime(), later.GetTime());
}

// ---- SYSTEMTIME and FILETIME ----

ULONGLONG ticksOf(const FILETIME& ft) { return (ULONGLONG(ft.dwHighDateTime) << 32) | ft.dwLowDateTime; }

// Splits a 64-bit count of 100 ns ticks into the two 32-bit halves of a FILETIME.
FILETIME fileTimeOf(ULONGLONG ticks) {
  FILETIME ft;
  ft.dwLowDateTime = DWORD(ticks);
  ft.dwHighDateTime = DWORD(ticks >> 32);
  return ft;
}

// Builds a SYSTEMTIME from its parts. wDayOfWeek is left 0, so the conversions under test must not
// rely on it.
SYSTEMTIME systemTime(int y, int mo, int d, int h, int mi, int s, int ms) {
  SYSTEMTIME st{};
  st.wYear = WORD(y), st.wMonth = WORD(mo), st.wDay = WORD(d);
  st.wHour = WORD(h), st.wMinute = WORD(mi), st.wSecond = WORD(s), st.wMilliseconds = WORD(ms);
  return st;
}

// A FILETIME counts 100 ns ticks from 1601-01-01 UTC. 1970 is 116444736000000000 ticks later, and
// 123 ms is 1230000 ticks. Unix -1 s plus 0.5 s reads back as -1, so whole seconds round toward
// the past, not toward zero.
TEST(FileTime, KnownInstants) {
  FILETIME ft;
  SYSTEMTIME st = systemTime(1601, 1, 1, 0, 0, 0, 0);
  ASSERT_TRUE(SystemTimeToFileTime(&st, &ft));
  EXPECT_EQ(ticksOf(ft), 0u);
  st = systemTime(1970, 1, 1, 0, 0, 0, 0);
  ASSERT_TRUE(SystemTimeToFileTime(&st, &ft));
  EXPECT_EQ(ticksOf(ft), 116444736000000000ull);
  st = systemTime(2004, 1, 31, 10, 20, 30, 123);
  ASSERT_TRUE(SystemTimeToFileTime(&st, &ft));
  EXPECT_EQ(ticksOf(ft), 116444736000000000ull + 1075544430ull * 10000000ull + 1230000ull);
  EXPECT_EQ(qh::UnixSecondsFromFileTime(ft), 1075544430);
  EXPECT_EQ(ticksOf(qh::FileTimeFromUnix(1075544430, 123000000)), ticksOf(ft));
  EXPECT_EQ(qh::UnixSecondsFromFileTime(qh::FileTimeFromUnix(-1, 500000000)), -1);
}

TEST(FileTime, SystemTimeRoundTripsAcrossTheRange) {
  // A prime step walks through every month, weekday and time of day.
  const ULONGLONG last = 2650467743990000000ull;  // 9999-12-31 23:59:59.999
  // Each step is 7919/7 days plus 123 ms. The step is not a whole number of days, so the time of
  // day moves at every step. The walk ends at the last millisecond of 9999.
  for (ULONGLONG ticks = 0; ticks <= last; ticks += 7919ull * 86400ull * 10000000ull / 7 + 1230000ull) {
    // The ticks are cut to whole milliseconds, because any finer part would be lost in SYSTEMTIME
    // and break the round-trip comparison.
    const FILETIME ft = fileTimeOf(ticks - ticks % 10000);  // milliseconds are the finest SYSTEMTIME unit
    SYSTEMTIME st;
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &st));
    FILETIME back;
    ASSERT_TRUE(SystemTimeToFileTime(&st, &back));
    ASSERT_EQ(ticksOf(back), ticksOf(ft));
    const COleDateTime ole(st);
    if (st.wYear <= 9999) {
      // GetDayOfWeek counts from 1 and wDayOfWeek from 0, hence the + 1.
      ASSERT_EQ(ole.GetDayOfWeek(), st.wDayOfWeek + 1);
    }
  }
}

// SYSTEMTIME fields outside their ranges, including years before 1601 and 1000 ms, are refused.
// The reason is reported through the last error.
TEST(FileTime, RefusesFieldsOutOfRange) {
  const SYSTEMTIME bad[] = {
      systemTime(1600, 12, 31, 0, 0, 0, 0), systemTime(2004, 13, 1, 0, 0, 0, 0), systemTime(2004, 2, 30, 0, 0, 0, 0),
      systemTime(2004, 1, 1, 24, 0, 0, 0),  systemTime(2004, 1, 1, 0, 60, 0, 0), systemTime(2004, 1, 1, 0, 0, 60, 0),
      systemTime(2004, 1, 1, 0, 0, 0, 1000), systemTime(2004, 0, 1, 0, 0, 0, 0),
  };
  for (const SYSTEMTIME& st : bad) {
    FILETIME ft{};
    // The last error is cleared first so a value left by an earlier call cannot satisfy the check.
    SetLastError(0);
    EXPECT_FALSE(SystemTimeToFileTime(&st, &ft));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  }
  // A tick count with the top bit set cannot be converted to a SYSTEMTIME.
  const FILETIME topBit = fileTimeOf(0x8000000000000000ull);
  SYSTEMTIME st;
  EXPECT_FALSE(FileTimeToSystemTime(&topBit, &st));
}

TEST_F(ZoneFixture, LocalFileTimeFollowsTheZoneRules) {
  struct Case {
    SYSTEMTIME utc;
    int hourLocal;
  } cases[] = {{systemTime(2004, 1, 31, 15, 0, 0, 250), 10}, {systemTime(2004, 7, 1, 15, 0, 0, 250), 11}};
  for (const auto& c : cases) {
    FILETIME utc, local, back;
    ASSERT_TRUE(SystemTimeToFileTime(&c.utc, &utc));
    ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
    SYSTEMTIME st;
    ASSERT_TRUE(FileTimeToSystemTime(&local, &st));
    EXPECT_EQ(st.wHour, c.hourLocal);
    EXPECT_EQ(st.wMilliseconds, 250);
    ASSERT_TRUE(LocalFileTimeToFileTime(&local, &back));
    EXPECT_EQ(ticksOf(back), ticksOf(utc));
  }
}

// The clocks are read one after another, so the readings may differ a little. The 2-second window
// allows for that while still catching a zone or unit error.
TEST_F(ZoneFixture, ClockReadingsAgree) {
  FILETIME now, local;
  GetSystemTimeAsFileTime(&now);
  SYSTEMTIME utcNow, localNow, expectedLocal;
  GetSystemTime(&utcNow);
  GetLocalTime(&localNow);
  ASSERT_TRUE(FileTimeToLocalFileTime(&now, &local));
  ASSERT_TRUE(FileTimeToSystemTime(&local, &expectedLocal));
  FILETIME a, b;
  ASSERT_TRUE(SystemTimeToFileTime(&localNow, &a));
  ASSERT_TRUE(SystemTimeToFileTime(&expectedLocal, &b));
  // The tick difference is cast to signed before taking its size. Otherwise a negative difference
  // would wrap to a huge unsigned value.
  EXPECT_LT(std::llabs(static_cast<long long>(ticksOf(a) - ticksOf(b))), 20000000LL);  // 2 s
  ASSERT_TRUE(SystemTimeToFileTime(&utcNow, &a));
  EXPECT_LT(std::llabs(static_cast<long long>(ticksOf(a) - ticksOf(now))), 20000000LL);
}

TEST(TickCount, RunsForwardInMilliseconds) {
  const DWORD start = GetTickCount();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));  // the time that passes is what is measured
  const DWORD elapsed = GetTickCount() - start;  // unsigned difference survives the wrap
  EXPECT_GE(elapsed, 30u);
  // The upper bound catches a counter that runs in the wrong unit and leaves room for a slow
  // scheduler.
  EXPECT_LT(elapsed, 5000u);
}

}  // namespace
