/*
 * Models the platform's date and time types on the host C library. An OLE date is a double that
 * counts days from 1899-12-30, with the time of day as its fraction; splitOleDate turns it into a
 * day and whole seconds, partsFromMoment turns that into a std::tm, and the getters,
 * FormatTimeParts and the system-time conversion all read that std::tm. Before day 0 the fraction
 * still counts forward from the whole day, so arithmetic and ordering go through linearFromOle and
 * oleFromLinear. ParseDateTime tokenizes a text, takes the time out first and reads the date from
 * what remains; CTime, the FILETIME functions and GetTickCount work on the host clocks instead.
 */
#include "platform/core/DateTime.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Cp1252.h"

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
// Day 0 of the OLE calendar, 1899-12-30, counted from 1970-01-01.
constexpr std::int64_t kOleEpochUnixDay = -25569;
// 100-nanosecond intervals between 1601-01-01 and 1970-01-01.
constexpr std::int64_t kFileTimeUnixEpoch = 116444736000000000LL;
constexpr std::int64_t kTicksPerSecond = 10000000LL;
// The OLE days of 0100-01-01 and of the day after 9999-12-31.
constexpr double kFirstOleDay = -657434.0;
constexpr double kEndOleDay = 2958466.0;

// Returned by both Format overloads for a date that is not null but cannot be split.
constexpr const char* kInvalidDateTimeText = "Invalid DateTime";

// Indexed by tm_wday, where 0 is Sunday, and by tm_mon; the parser also matches these names and
// their first three letters.
constexpr const char* kDayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr const char* kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                       "July",    "August",   "September", "October", "November", "December"};

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar, and back.
std::int64_t daysFromCivil(std::int64_t year, int month, int day) {
  // Moves the start of the year to March so that a leap day falls at the year's end. For
  // 1970-01-01, year becomes 1969, era 4, day of year 306 and day of era 135080, and 4 × 146097 +
  // 135080 − 719468 gives 0.
  year -= month <= 2;
  // Rounds toward minus infinity for negative years, so year -1 falls in era -1, not era 0.
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t yearOfEra = year - era * 400;
  const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

// Inverse of daysFromCivil on the same March-based eras: day 0 becomes day of era 135080, year of
// era 369, day of year 306 and shifted month 10, so month 1, day 1 and year 369 + 1600 + 1 = 1970.
void civilFromDays(std::int64_t days, int* year, int* month, int* day) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t dayOfEra = days - era * 146097;
  const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
  *day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
  *month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
  *year = static_cast<int>(yearOfEra + era * 400 + (*month <= 2));
}

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Month must be 1..12 because it indexes kDays; isValidDate checks that range before calling.
int daysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

bool isValidDate(int year, int month, int day) {
  return month >= 1 && month <= 12 && day >= 1 && day <= daysInMonth(year, month);
}

// Second 60 is refused, so no leap second passes.
bool isValidTime(int hour, int minute, int second) {
  return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

// 1970-01-01 was a Thursday, so day 0 gives 4. Below -4 the sum would be negative and % would give
// a negative remainder; adding one before and six after keeps the result in 0..6, so -5 gives 6, a
// Saturday.
int weekdayFromDays(std::int64_t unixDay) {  // 0 = Sunday
  return static_cast<int>(unixDay >= -4 ? (unixDay + 4) % 7 : (unixDay + 5) % 7 + 6);
}

// A time on the OLE calendar as a day and whole seconds into it.
struct OleMoment {
  std::int64_t day = 0;  // days since 1899-12-30
  int seconds = 0;       // 0..86399
};

// The seconds come from the magnitude of the fraction because a negative value still counts its
// time forward from its whole day: -1.25 gives day -1 and 21600 seconds.
bool splitOleDate(double value, OleMoment* moment) {
  // The lower bound is one day below kFirstOleDay because trunc moves values between the two
  // toward zero, onto the first day itself.
  if (!(value > kFirstOleDay - 1.0 && value < kEndOleDay)) return false;  // NaN fails too
  const double whole = std::trunc(value);
  const long long seconds = std::llround(std::fabs(value - whole) * kSecondsPerDay);
  moment->day = static_cast<std::int64_t>(whole);
  moment->seconds = static_cast<int>(seconds);
  // Rounding to the nearest second can reach 86400, as 0.9999999 does; that moment is midnight of
  // the next day.
  if (seconds >= kSecondsPerDay) {
    moment->day += 1;
    moment->seconds = 0;
  }
  // Checked again because that carry can push the last day onto kEndOleDay.
  return moment->day >= static_cast<std::int64_t>(kFirstOleDay) && moment->day < static_cast<std::int64_t>(kEndOleDay);
}

// Days on a scale that grows with time also before 1899-12-30, where the OLE value does not.
double linearFromOle(double value) {
  if (value >= 0) return value;
  const double whole = std::trunc(value);
  return whole + (whole - value);
}

// Inverse of linearFromOle: -0.75 floors to -1 with fraction 0.25 and returns -1.25.
double oleFromLinear(double linear) {
  const double day = std::floor(linear);
  const double fraction = linear - day;
  return day >= 0 ? day + fraction : day - fraction;
}

std::tm partsFromMoment(const OleMoment& moment) {
  // Value-initialising leaves tm_gmtoff at 0 and tm_zone null, so %Z prints nothing for an OLE
  // date; tm_isdst is -1 because an OLE date carries no zone.
  std::tm parts{};
  const std::int64_t unixDay = moment.day + kOleEpochUnixDay;
  int year = 0, month = 0, day = 0;
  civilFromDays(unixDay, &year, &month, &day);
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_hour = moment.seconds / 3600;
  parts.tm_min = moment.seconds / 60 % 60;
  parts.tm_sec = moment.seconds % 60;
  parts.tm_wday = weekdayFromDays(unixDay);
  // Days since 1 January of the same year, 0 for that day itself.
  parts.tm_yday = static_cast<int>(unixDay - daysFromCivil(year, 1, 1));
  parts.tm_isdst = -1;
  return parts;
}

std::tm localParts(std::time_t time) {
  std::tm parts{};
  localtime_r(&time, &parts);
  return parts;
}

// Milliseconds come in separately because std::tm has no field for them; wDayOfWeek keeps
// tm_wday's 0 for Sunday.
SYSTEMTIME systemTimeFromParts(const std::tm& t, WORD milliseconds) {
  SYSTEMTIME st;
  st.wYear = static_cast<WORD>(t.tm_year + 1900);
  st.wMonth = static_cast<WORD>(t.tm_mon + 1);
  st.wDayOfWeek = static_cast<WORD>(t.tm_wday);
  st.wDay = static_cast<WORD>(t.tm_mday);
  st.wHour = static_cast<WORD>(t.tm_hour);
  st.wMinute = static_cast<WORD>(t.tm_min);
  st.wSecond = static_cast<WORD>(t.tm_sec);
  st.wMilliseconds = milliseconds;
  return st;
}

// Whole seconds of a span of days, to the nearest second.
long long spanSeconds(double days) { return std::llround(days * kSecondsPerDay); }

// Days are the whole days of the total, and H, M and S are parts of the remainder. Division
// truncates toward zero, so a negative total gives negative parts: -90 seconds prints %M as -1 and
// %S as -30. An unknown conversion is kept with its percent sign, and a lone percent sign at the
// end is copied.
CString formatSpan(const char* format, long long totalSeconds) {
  std::string out;
  const long long days = totalSeconds / kSecondsPerDay;
  const long long rest = totalSeconds % kSecondsPerDay;
  char number[32];
  for (const char* p = format ? format : ""; *p; ++p) {
    if (*p != '%' || p[1] == '\0') {
      out += *p;
      continue;
    }
    switch (*++p) {
      case 'D': std::snprintf(number, sizeof number, "%lld", days); break;
      case 'H': std::snprintf(number, sizeof number, "%02lld", rest / 3600); break;
      case 'M': std::snprintf(number, sizeof number, "%02lld", rest / 60 % 60); break;
      case 'S': std::snprintf(number, sizeof number, "%02lld", rest % 60); break;
      case '%': std::snprintf(number, sizeof number, "%%"); break;
      default: std::snprintf(number, sizeof number, "%%%c", *p); break;
    }
    out += number;
  }
  return CString(std::move(out));
}

}  // namespace

// ---- strftime forms ----

namespace qh {

namespace {

void appendNumber(std::string& out, long value, int width, bool noPadding) {
  char text[32];
  // The '#' form sets the width to 1, so 5 prints as 5 instead of 05.
  std::snprintf(text, sizeof text, "%0*ld", noPadding ? 1 : width, value);
  out += text;
}

void appendConversion(std::string& out, char conversion, bool alternate, const std::tm& t) {
  // Hours 0 and 12 both show as 12, and 13 shows as 1.
  const int hour12 = t.tm_hour % 12 == 0 ? 12 : t.tm_hour % 12;
  switch (conversion) {
    case 'a': out.append(kDayNames[t.tm_wday], 3); break;
    case 'A': out += kDayNames[t.tm_wday]; break;
    case 'b': out.append(kMonthNames[t.tm_mon], 3); break;
    case 'B': out += kMonthNames[t.tm_mon]; break;
    // %c and %x expand to fixed forms through FormatTimeParts; the '#' form chooses the long one
    // with names.
    case 'c':
      out += FormatTimeParts(alternate ? "%A, %B %d, %Y, %H:%M:%S" : "%m/%d/%y %H:%M:%S", t).str();
      break;
    case 'x': out += FormatTimeParts(alternate ? "%A, %B %d, %Y" : "%m/%d/%y", t).str(); break;
    case 'X': out += FormatTimeParts("%H:%M:%S", t).str(); break;
    case 'd': appendNumber(out, t.tm_mday, 2, alternate); break;
    case 'H': appendNumber(out, t.tm_hour, 2, alternate); break;
    case 'I': appendNumber(out, hour12, 2, alternate); break;
    case 'j': appendNumber(out, t.tm_yday + 1, 3, alternate); break;
    case 'm': appendNumber(out, t.tm_mon + 1, 2, alternate); break;
    case 'M': appendNumber(out, t.tm_min, 2, alternate); break;
    case 'S': appendNumber(out, t.tm_sec, 2, alternate); break;
    case 'p': out += t.tm_hour < 12 ? "AM" : "PM"; break;
    // Week of the year with Sunday as its first day, where days before the first Sunday are week
    // 0: day of year 0 on a Wednesday (wday 3) gives (0 + 7 - 3) / 7 = 0.
    case 'U': appendNumber(out, (t.tm_yday + 7 - t.tm_wday) / 7, 2, alternate); break;
    // The same with Monday first; (wday + 6) % 7 counts the days since Monday.
    case 'W': appendNumber(out, (t.tm_yday + 7 - (t.tm_wday + 6) % 7) / 7, 2, alternate); break;
    case 'w': appendNumber(out, t.tm_wday, 1, alternate); break;
    case 'y': appendNumber(out, (t.tm_year + 1900) % 100, 2, alternate); break;
    case 'Y': appendNumber(out, t.tm_year + 1900L, 1, alternate); break;
    // %z prints the zone name just as %Z does, not a numeric offset, and prints nothing when
    // tm_zone is null.
    case 'Z':
    case 'z':
      if (t.tm_zone) out += t.tm_zone;
      break;
    case '%': out += '%'; break;
    default:
      out += '%';
      out += conversion;
      break;
  }
}

}  // namespace

CString FormatTimeParts(const char* format, const std::tm& parts) {
  std::string out;
  // Each '%' takes the next character as its conversion, or takes '#' and then the conversion; a
  // text ending in '%' keeps that sign, and one ending in '%#' stops there.
  for (const char* p = format ? format : ""; *p; ++p) {
    if (*p != '%' || p[1] == '\0') {
      out += *p;
      continue;
    }
    ++p;
    const bool alternate = *p == '#';
    if (alternate && *++p == '\0') break;
    appendConversion(out, *p, alternate, parts);
  }
  return CString(std::move(out));
}

std::string CtimeText(std::time_t when) {
  std::tm local{};
  if (localtime_r(&when, &local) == nullptr) return std::string();
  char day[4];
  // The day is padded with a blank to two places, and no newline ends the text; an empty result
  // means localtime_r failed.
  std::snprintf(day, sizeof day, "%2d", local.tm_mday);
  return FormatTimeParts("%a %b ", local).str() + day + FormatTimeParts(" %H:%M:%S %Y", local).str();
}

FILETIME FileTimeFromUnix(std::int64_t seconds, long nanoseconds) {
  // Example: 0 seconds and 0 nanoseconds give exactly kFileTimeUnixEpoch ticks; nanoseconds below
  // 100 are dropped.
  const auto ticks = static_cast<std::uint64_t>(kFileTimeUnixEpoch + seconds * kTicksPerSecond + nanoseconds / 100);
  FILETIME fileTime;
  fileTime.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
  fileTime.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return fileTime;
}

std::int64_t UnixSecondsFromFileTime(const FILETIME& fileTime) {
  const auto ticks = static_cast<std::int64_t>((static_cast<std::uint64_t>(fileTime.dwHighDateTime) << 32) |
                                               fileTime.dwLowDateTime);
  const std::int64_t sinceEpoch = ticks - kFileTimeUnixEpoch;
  // Rounds toward minus infinity, so one tick before 1970 gives -1 second, not 0.
  return sinceEpoch >= 0 ? sinceEpoch / kTicksPerSecond : -((-sinceEpoch + kTicksPerSecond - 1) / kTicksPerSecond);
}

}  // namespace qh

// ---- COleDateTime ----

COleDateTime::COleDateTime(DATE value) : m_dt(value) {
  OleMoment moment;
  // m_dt keeps the value even when it is out of range or NaN; only such a value changes m_status
  // here.
  if (!splitOleDate(value, &moment)) m_status = invalid;
}

COleDateTime::COleDateTime(int year, int month, int day, int hour, int minute, int second) {
  SetDateTime(year, month, day, hour, minute, second);
}

COleDateTime::COleDateTime(const SYSTEMTIME& systemTime) { *this = systemTime; }

// Reads the parts in the host's local zone, to the whole second.
COleDateTime::COleDateTime(std::time_t localTime) {
  const std::tm t = localParts(localTime);
  SetDateTime(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
}

COleDateTime COleDateTime::GetCurrentTime() { return COleDateTime(std::time(nullptr)); }

namespace {

// The parts of a valid date, or nothing.
bool validParts(const COleDateTime& date, std::tm* parts) {
  // Null and invalid dates both yield no parts.
  OleMoment moment;
  if (date.m_status != COleDateTime::valid || !splitOleDate(date.m_dt, &moment)) return false;
  *parts = partsFromMoment(moment);
  return true;
}

template <typename Field>
int component(const COleDateTime& date, Field field) {
  std::tm parts;
  // A null or invalid date gives AFX_OLE_DATETIME_ERROR in place of the field.
  return validParts(date, &parts) ? field(parts) : AFX_OLE_DATETIME_ERROR;
}

}  // namespace

int COleDateTime::GetYear() const { return component(*this, [](const std::tm& t) { return t.tm_year + 1900; }); }
int COleDateTime::GetMonth() const { return component(*this, [](const std::tm& t) { return t.tm_mon + 1; }); }
int COleDateTime::GetDay() const { return component(*this, [](const std::tm& t) { return t.tm_mday; }); }
int COleDateTime::GetHour() const { return component(*this, [](const std::tm& t) { return t.tm_hour; }); }
int COleDateTime::GetMinute() const { return component(*this, [](const std::tm& t) { return t.tm_min; }); }
int COleDateTime::GetSecond() const { return component(*this, [](const std::tm& t) { return t.tm_sec; }); }
// 1 is Sunday and 7 is Saturday.
int COleDateTime::GetDayOfWeek() const { return component(*this, [](const std::tm& t) { return t.tm_wday + 1; }); }
int COleDateTime::GetDayOfYear() const { return component(*this, [](const std::tm& t) { return t.tm_yday + 1; }); }

bool COleDateTime::GetAsSystemTime(SYSTEMTIME& systemTime) const {
  std::tm t;
  if (!validParts(*this, &t)) return false;
  // Milliseconds are always 0, because the value is split into whole seconds.
  systemTime = systemTimeFromParts(t, 0);
  return true;
}

int COleDateTime::SetDateTime(int year, int month, int day, int hour, int minute, int second) {
  // Years 100..9999 match the span from kFirstOleDay to kEndOleDay. Returns 0 on success; on
  // failure it sets m_dt to 0, marks the date invalid and returns 1.
  if (year < 100 || year > 9999 || !isValidDate(year, month, day) || !isValidTime(hour, minute, second)) {
    m_dt = 0.0;
    m_status = invalid;
    return 1;
  }
  // Example: 1900-01-01 12:00 is Unix day -25567, so OLE day 2 with fraction 0.5 gives m_dt 2.5; a
  // moment before day 0 goes through oleFromLinear so that its fraction counts forward from a
  // negative day.
  const std::int64_t oleDay = daysFromCivil(year, month, day) - kOleEpochUnixDay;
  const double fraction = static_cast<double>(hour * 3600 + minute * 60 + second) / kSecondsPerDay;
  m_dt = oleFromLinear(static_cast<double>(oleDay) + fraction);
  m_status = valid;
  return 0;
}

int COleDateTime::SetDate(int year, int month, int day) { return SetDateTime(year, month, day, 0, 0, 0); }

// Day 0 makes the value the fraction alone, 0.5 for noon.
int COleDateTime::SetTime(int hour, int minute, int second) { return SetDateTime(1899, 12, 30, hour, minute, second); }

// Goes through the DATE constructor so that the same range check applies.
COleDateTime& COleDateTime::operator=(DATE value) { return *this = COleDateTime(value); }

COleDateTime& COleDateTime::operator=(const SYSTEMTIME& systemTime) {
  SetDateTime(systemTime.wYear, systemTime.wMonth, systemTime.wDay, systemTime.wHour, systemTime.wMinute,
              systemTime.wSecond);
  return *this;
}

// Two null dates, or two invalid ones, are equal whatever their m_dt.
bool COleDateTime::operator==(const COleDateTime& other) const {
  return m_status == other.m_status && (m_status != valid || m_dt == other.m_dt);
}

// Compared on the linear scale, so -1.5 (noon of day -1) sorts after -1.25 (06:00); status is not
// consulted.
bool COleDateTime::operator<(const COleDateTime& other) const {
  return linearFromOle(m_dt) < linearFromOle(other.m_dt);
}

namespace {

// Invalid wins over null, and null wins over valid.
COleDateTime::DateTimeStatus combinedStatus(COleDateTime::DateTimeStatus date, bool spanValid, bool spanNull) {
  if (date == COleDateTime::invalid || !(spanValid || spanNull)) return COleDateTime::invalid;
  if (date == COleDateTime::null || spanNull) return COleDateTime::null;
  return COleDateTime::valid;
}

}  // namespace

COleDateTime COleDateTime::operator+(const COleDateTimeSpan& span) const {
  COleDateTime result;
  result.m_status = combinedStatus(m_status, span.m_status == COleDateTimeSpan::valid,
                                   span.m_status == COleDateTimeSpan::null);
  if (result.m_status != valid) return result;
  // The sum is taken on the linear scale and rebuilt through the DATE constructor, which
  // range-checks it: 0.5 plus a span of -1.0 is -0.5 linear and -1.5 as an OLE value.
  result = COleDateTime(oleFromLinear(linearFromOle(m_dt) + span.m_span));
  return result;
}

COleDateTime COleDateTime::operator-(const COleDateTimeSpan& span) const { return *this + (-span); }

COleDateTime& COleDateTime::operator+=(const COleDateTimeSpan& span) { return *this = *this + span; }

COleDateTime& COleDateTime::operator-=(const COleDateTimeSpan& span) { return *this = *this - span; }

COleDateTimeSpan COleDateTime::operator-(const COleDateTime& other) const {
  COleDateTimeSpan span;
  if (m_status == invalid || other.m_status == invalid) {
    span.m_status = COleDateTimeSpan::invalid;
  } else if (m_status == null || other.m_status == null) {
    span.m_status = COleDateTimeSpan::null;
  } else {
    // The span is in days on the linear scale, so it stays right across day 0.
    span.m_span = linearFromOle(m_dt) - linearFromOle(other.m_dt);
  }
  return span;
}

CString COleDateTime::Format(const char* format) const {
  // A null date formats as an empty text.
  if (m_status == null) return CString();
  std::tm parts;
  if (!validParts(*this, &parts)) return CString(kInvalidDateTimeText);
  return qh::FormatTimeParts(format, parts);
}

CString COleDateTime::Format(DWORD flags, LCID /*locale*/) const {
  if (m_status == null) return CString();
  OleMoment moment;
  if (m_status != valid || !splitOleDate(m_dt, &moment)) return CString(kInvalidDateTimeText);
  const std::tm parts = partsFromMoment(moment);
  // With no flags, a date at midnight shows the date alone and a time on day 0 shows the time
  // alone; the value 0 shows the date 12/30/1899.
  bool showDate = moment.day != 0 || moment.seconds == 0;
  bool showTime = moment.seconds != 0;
  if (flags & VAR_DATEVALUEONLY) showDate = true, showTime = false;
  // Applied after VAR_DATEVALUEONLY, so when both flags are set only the time is shown.
  if (flags & VAR_TIMEVALUEONLY) showDate = false, showTime = true;
  // The '#' form drops the leading zero of the month, day and hour.
  const char* format = showDate && showTime ? "%#m/%#d/%Y %#I:%M:%S %p" : (showDate ? "%#m/%#d/%Y" : "%#I:%M:%S %p");
  return qh::FormatTimeParts(format, parts);
}

// ---- ParseDateTime ----

namespace {

struct DateToken {
  enum Kind { Number, Word, Colon, Dot, Other } kind = Other;
  int value = 0;
  // Counts the written digits, leading zeros included, so 04 counts as two digits for the year
  // rules while value holds 4.
  int digits = 0;
  std::string word;  // lower case
};

// Splits a date text into numbers, words and the separators that matter; blanks, commas, slashes
// and dashes only separate. Characters of no date form make the text unreadable.
bool tokenizeDate(std::string_view text, std::vector<DateToken>* tokens) {
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    DateToken token;
    if (std::isdigit(c)) {
      token.kind = DateToken::Number;
      for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        // More than nine digits makes the text unreadable, which keeps value within an int.
        if (++token.digits > 9) return false;
        token.value = token.value * 10 + (text[i] - '0');
      }
    } else if (std::isalpha(c)) {
      token.kind = DateToken::Word;
      // Words are lower-cased so that the name comparisons ignore case.
      for (; i < text.size() && std::isalpha(static_cast<unsigned char>(text[i])); ++i)
        token.word += static_cast<char>(Cp1252ToLower(static_cast<unsigned char>(text[i])));
    } else if (c == ':' || c == '.') {
      token.kind = c == ':' ? DateToken::Colon : DateToken::Dot;
      ++i;
    } else if (c == ' ' || c == '\t' || c == ',' || c == '/' || c == '-') {
      ++i;
      continue;
    } else {
      return false;
    }
    tokens->push_back(std::move(token));
  }
  return true;
}

int monthFromWord(const std::string& word) {
  for (int m = 0; m < 12; ++m) {
    const std::string_view name = kMonthNames[m];
    std::string lower(name);
    Cp1252MakeLower(lower);
    // A word matches a month by its full name or by exactly its first three letters, so 'sept'
    // matches none; returns 1..12, or 0.
    if (word == lower || (word.size() == 3 && lower.compare(0, 3, word) == 0)) return m + 1;
  }
  return 0;
}

bool isWeekdayWord(const std::string& word) {
  for (const char* name : kDayNames) {
    std::string lower(name);
    Cp1252MakeLower(lower);
    if (word == lower || (word.size() == 3 && lower.compare(0, 3, word) == 0)) return true;
  }
  return false;
}

struct ParsedTime {
  bool present = false;
  int hour = 0, minute = 0, second = 0;
};

bool isMeridiem(const DateToken& token, bool* afternoon) {
  // afternoon is written only when the token is AM or PM.
  if (token.kind != DateToken::Word || (token.word != "am" && token.word != "pm")) return false;
  *afternoon = token.word == "pm";
  return true;
}

bool applyMeridiem(int* hour, bool afternoon) {
  // Only hours 1..12 take AM or PM: 12 AM becomes 0, 12 PM stays 12, and 1 PM becomes 13.
  if (*hour < 1 || *hour > 12) return false;
  *hour = *hour % 12 + (afternoon ? 12 : 0);
  return true;
}

// Takes the time ("10:20", "10:20:30", "10:20:30.5", each with an optional AM or PM, or "4 PM") out
// of the tokens. False when a time is there but malformed or out of range.
bool extractTime(std::vector<DateToken>* tokens, ParsedTime* time) {
  auto& t = *tokens;
  auto isKind = [&t](std::size_t i, DateToken::Kind kind) { return i < t.size() && t[i].kind == kind; };
  // Only the first number that starts a time is taken; a second time stays in the tokens, and its
  // Colon makes extractDate refuse the text.
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i].kind != DateToken::Number) continue;
    bool afternoon = false;
    std::size_t end = i;
    if (isKind(i + 1, DateToken::Colon) && isKind(i + 2, DateToken::Number)) {
      time->hour = t[i].value;
      time->minute = t[i + 2].value;
      end = i + 3;
      if (isKind(end, DateToken::Colon) && isKind(end + 1, DateToken::Number)) {
        time->second = t[end + 1].value;
        end += 2;
        if (isKind(end, DateToken::Dot) && isKind(end + 1, DateToken::Number)) end += 2;  // fraction ignored
      }
    } else if (i + 1 < t.size() && isMeridiem(t[i + 1], &afternoon)) {
      // A bare hour counts as a time only when AM or PM follows it; the check below then applies
      // that same token.
      time->hour = t[i].value;
      end = i + 1;
    } else {
      continue;
    }
    // Without AM or PM the hour is read as 0..23.
    if (end < t.size() && isMeridiem(t[end], &afternoon)) {
      if (!applyMeridiem(&time->hour, afternoon)) return false;
      ++end;
    }
    time->present = true;
    // The time's tokens are removed so that extractDate sees only the date.
    t.erase(t.begin() + static_cast<std::ptrdiff_t>(i), t.begin() + static_cast<std::ptrdiff_t>(end));
    return isValidTime(time->hour, time->minute, time->second);
  }
  // A text with no time is not an error.
  return true;
}

struct ParsedDate {
  bool present = false;
  int year = 0, month = 0, day = 0;
};

int fullYear(const DateToken& token) {
  if (token.digits > 2) return token.value;
  // Two-digit years 00..29 fall in the 2000s and 30..99 in the 1900s. A year of three or more
  // digits stands as written, so 099 is year 99, which SetDate then refuses.
  return token.value < 30 ? 2000 + token.value : 1900 + token.value;
}

// More than two digits, or a value above 31 and so no day.
bool looksLikeYear(const DateToken& token) { return token.digits > 2 || token.value > 31; }

// Reads the local clock, so a date given without a year depends on when it is parsed.
int currentYear() { return COleDateTime::GetCurrentTime().GetYear(); }

// Reads the date from what is left once the time is out: numbers month/day/year or year-month-day,
// or a month name with a day and a year in either order; a leading weekday name is allowed.
bool extractDate(std::vector<DateToken> tokens, ParsedDate* date) {
  // Only a weekday name in first place is dropped; anywhere else it fails as an unknown word.
  if (!tokens.empty() && tokens.front().kind == DateToken::Word && isWeekdayWord(tokens.front().word))
    tokens.erase(tokens.begin());
  // Nothing left means the text held only a time, and date.present stays false.
  if (tokens.empty()) return true;
  std::vector<DateToken> numbers;
  int month = 0;
  for (const DateToken& token : tokens) {
    if (token.kind == DateToken::Number) {
      numbers.push_back(token);
      continue;
    }
    if (token.kind == DateToken::Dot) continue;  // "Jan. 31" or "1.31.2004"
    // At most one month name is allowed; any other word, or a leftover Colon, makes the date
    // unreadable.
    if (token.kind != DateToken::Word || month != 0) return false;
    month = monthFromWord(token.word);
    if (month == 0) return false;
  }
  date->present = true;
  if (month == 0 && numbers.size() == 3) {
    // A first number of more than two digits marks year-month-day, and otherwise the order is
    // month/day/year: 1, 31, 04 gives month 1, day 31 and year 2004.
    const bool yearFirst = numbers[0].digits > 2;
    date->year = fullYear(yearFirst ? numbers[0] : numbers[2]);
    date->month = yearFirst ? numbers[1].value : numbers[0].value;
    date->day = yearFirst ? numbers[2].value : numbers[1].value;
  } else if (month == 0 && numbers.size() == 2 && !looksLikeYear(numbers[0]) && !looksLikeYear(numbers[1])) {
    date->year = currentYear();
    date->month = numbers[0].value;
    date->day = numbers[1].value;
  } else if (month != 0 && numbers.size() == 2) {
    // With a month name, whichever number looks like a year is the year and the other is the day.
    const bool yearFirst = looksLikeYear(numbers[0]);
    date->month = month;
    date->day = (yearFirst ? numbers[1] : numbers[0]).value;
    date->year = fullYear(yearFirst ? numbers[0] : numbers[1]);
  } else if (month != 0 && numbers.size() == 1) {
    date->month = month;
    const bool isYear = looksLikeYear(numbers[0]);
    // A month name with only a year gives the first day of that month; with only a day, it gives
    // the current year.
    date->day = isYear ? 1 : numbers[0].value;
    date->year = isYear ? fullYear(numbers[0]) : currentYear();
  } else {
    // Any other count of numbers forms no date.
    return false;
  }
  return true;
}

}  // namespace

bool COleDateTime::ParseDateTime(const char* text, DWORD flags, LCID /*locale*/) {
  std::vector<DateToken> tokens;
  ParsedTime time;
  ParsedDate date;
  const bool readable = text != nullptr && tokenizeDate(text, &tokens) && !tokens.empty() &&
                        extractTime(&tokens, &time) && extractDate(std::move(tokens), &date);
  // SetDate here only tests the date, and it tests it even when VAR_TIMEVALUEONLY will discard it.
  // On failure the object is left invalid with m_dt 0.
  if (!readable || (date.present && SetDate(date.year, date.month, date.day) != 0)) {
    m_dt = 0.0;
    m_status = invalid;
    return false;
  }
  // A time given alone is placed on day 0, 1899-12-30.
  if (!date.present || (flags & VAR_TIMEVALUEONLY)) date = ParsedDate{true, 1899, 12, 30};
  if (flags & VAR_DATEVALUEONLY) time = ParsedTime{};
  // This call cannot fail: the date was just accepted or is day 0, and extractTime has already
  // checked the time.
  SetDateTime(date.year, date.month, date.day, time.hour, time.minute, time.second);
  return true;
}

// ---- COleDateTimeSpan ----

COleDateTimeSpan::COleDateTimeSpan(double days) : m_span(days) {
  // Infinity and NaN make the span invalid.
  if (!std::isfinite(days)) m_status = invalid;
}

COleDateTimeSpan::COleDateTimeSpan(long days, int hours, int minutes, int seconds) {
  SetDateTimeSpan(days, hours, minutes, seconds);
}

void COleDateTimeSpan::SetDateTimeSpan(long days, int hours, int minutes, int seconds) {
  // Parts may be negative or exceed their unit: 0 days and 25 hours is 90000 seconds, or 1.0416...
  // days. The sum is taken in long long before dividing.
  const long long total = static_cast<long long>(days) * kSecondsPerDay + hours * 3600LL + minutes * 60LL + seconds;
  m_span = static_cast<double>(total) / kSecondsPerDay;
  m_status = valid;
}

// Each part comes from the total rounded to whole seconds, so 0.9999999 days reads as 1 day and 0
// hours; for a negative span every part is negative.
long COleDateTimeSpan::GetDays() const { return static_cast<long>(spanSeconds(m_span) / kSecondsPerDay); }
int COleDateTimeSpan::GetHours() const { return static_cast<int>(spanSeconds(m_span) / 3600 % 24); }
int COleDateTimeSpan::GetMinutes() const { return static_cast<int>(spanSeconds(m_span) / 60 % 60); }
int COleDateTimeSpan::GetSeconds() const { return static_cast<int>(spanSeconds(m_span) % 60); }
// The totals are whole seconds as well, so any fraction of a second is lost.
double COleDateTimeSpan::GetTotalHours() const { return static_cast<double>(spanSeconds(m_span)) / 3600.0; }
double COleDateTimeSpan::GetTotalMinutes() const { return static_cast<double>(spanSeconds(m_span)) / 60.0; }
double COleDateTimeSpan::GetTotalSeconds() const { return static_cast<double>(spanSeconds(m_span)); }

namespace {

COleDateTimeSpan::DateTimeSpanStatus spanStatus(const COleDateTimeSpan& a, const COleDateTimeSpan& b) {
  if (a.m_status == COleDateTimeSpan::invalid || b.m_status == COleDateTimeSpan::invalid)
    return COleDateTimeSpan::invalid;
  if (a.m_status == COleDateTimeSpan::null || b.m_status == COleDateTimeSpan::null) return COleDateTimeSpan::null;
  return COleDateTimeSpan::valid;
}

}  // namespace

COleDateTimeSpan COleDateTimeSpan::operator+(const COleDateTimeSpan& other) const {
  COleDateTimeSpan result(m_span + other.m_span);
  result.m_status = spanStatus(*this, other);
  return result;
}

COleDateTimeSpan COleDateTimeSpan::operator-(const COleDateTimeSpan& other) const { return *this + (-other); }

COleDateTimeSpan COleDateTimeSpan::operator-() const {
  COleDateTimeSpan result(-m_span);
  // Negating keeps the status, so a null or invalid span stays null or invalid.
  result.m_status = m_status;
  return result;
}

COleDateTimeSpan& COleDateTimeSpan::operator+=(const COleDateTimeSpan& other) { return *this = *this + other; }
COleDateTimeSpan& COleDateTimeSpan::operator-=(const COleDateTimeSpan& other) { return *this = *this - other; }

bool COleDateTimeSpan::operator==(const COleDateTimeSpan& other) const {
  return m_status == other.m_status && (m_status != valid || m_span == other.m_span);
}

CString COleDateTimeSpan::Format(const char* format) const {
  return formatSpan(format, spanSeconds(m_span));
}

// ---- CTime ----

CTime::CTime(int year, int month, int day, int hour, int minute, int second, int daylightSaving) {
  std::tm parts{};
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_hour = hour;
  parts.tm_min = minute;
  parts.tm_sec = second;
  parts.tm_isdst = daylightSaving < 0 ? -1 : (daylightSaving > 0 ? 1 : 0);
  // mktime reads the fields in the host zone and normalises those out of range, so month 13
  // becomes January of the next year; a negative daylightSaving lets it decide whether summer time
  // applies.
  m_time = std::mktime(&parts);
}

// Milliseconds and wDayOfWeek are not used.
CTime::CTime(const SYSTEMTIME& localTime, int daylightSaving)
    : CTime(localTime.wYear, localTime.wMonth, localTime.wDay, localTime.wHour, localTime.wMinute, localTime.wSecond,
            daylightSaving) {}

CTime CTime::GetCurrentTime() { return CTime(std::time(nullptr)); }

// Each getter converts m_time again in the host zone.
std::tm CTime::localParts() const { return ::localParts(m_time); }

int CTime::GetYear() const { return localParts().tm_year + 1900; }
int CTime::GetMonth() const { return localParts().tm_mon + 1; }
int CTime::GetDay() const { return localParts().tm_mday; }
int CTime::GetHour() const { return localParts().tm_hour; }
int CTime::GetMinute() const { return localParts().tm_min; }
int CTime::GetSecond() const { return localParts().tm_sec; }
int CTime::GetDayOfWeek() const { return localParts().tm_wday + 1; }

bool CTime::GetAsSystemTime(SYSTEMTIME& localTime) const {
  // Milliseconds are 0, and the call always succeeds.
  localTime = systemTimeFromParts(localParts(), 0);
  return true;
}

CString CTime::Format(const char* format) const { return qh::FormatTimeParts(format, localParts()); }

CString CTime::FormatGmt(const char* format) const {
  std::tm parts{};
  gmtime_r(&m_time, &parts);
  return qh::FormatTimeParts(format, parts);
}

// Whole seconds are added, so a span of one day moves 86400 seconds even across a change of summer
// time.
CTime CTime::operator+(const CTimeSpan& span) const { return CTime(m_time + span.GetTimeSpan()); }
CTime CTime::operator-(const CTimeSpan& span) const { return CTime(m_time - span.GetTimeSpan()); }
CTime& CTime::operator+=(const CTimeSpan& span) { return *this = *this + span; }
CTime& CTime::operator-=(const CTimeSpan& span) { return *this = *this - span; }
CTimeSpan CTime::operator-(const CTime& other) const { return CTimeSpan(m_time - other.m_time); }

// Parts add up in seconds and may be negative or exceed their unit.
CTimeSpan::CTimeSpan(long days, int hours, int minutes, int seconds)
    : m_seconds(static_cast<std::time_t>(days) * kSecondsPerDay + hours * 3600LL + minutes * 60LL + seconds) {}

CString CTimeSpan::Format(const char* format) const { return formatSpan(format, m_seconds); }

// ---- SYSTEMTIME and FILETIME ----

namespace {

std::int64_t fileTimeTicks(const FILETIME& fileTime) {
  // A value with the top bit set comes out negative, and the callers refuse it.
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(fileTime.dwHighDateTime) << 32) |
                                   fileTime.dwLowDateTime);
}

FILETIME fileTimeFromTicks(std::int64_t ticks) {
  FILETIME fileTime;
  fileTime.dwLowDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(ticks) & 0xFFFFFFFFu);
  fileTime.dwHighDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(ticks) >> 32);
  return fileTime;
}

BOOL failWithInvalidParameter() {
  // Sets the error that GetLastError then reports before returning FALSE.
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

// A file time moved by the host zone's offset from UTC at that moment, toward local time (+1) or
// back to UTC (-1).
BOOL shiftByZoneOffset(const FILETIME* in, FILETIME* out, int direction) {
  if (!in || !out) return failWithInvalidParameter();
  const std::int64_t ticks = fileTimeTicks(*in);
  if (ticks < 0) return failWithInvalidParameter();
  const std::time_t seconds = static_cast<std::time_t>(qh::UnixSecondsFromFileTime(*in));
  // tm_gmtoff is the zone's offset in seconds east of UTC at that moment.
  long offset = localParts(seconds).tm_gmtoff;
  // Going back, the offset that applies is the one at the UTC moment being sought.
  if (direction < 0) offset = localParts(seconds - offset).tm_gmtoff;
  // Only whole seconds are shifted, so sub-second ticks are kept; a result below tick 0 is
  // refused.
  const std::int64_t shifted = ticks + direction * static_cast<std::int64_t>(offset) * kTicksPerSecond;
  if (shifted < 0) return failWithInvalidParameter();
  *out = fileTimeFromTicks(shifted);
  return TRUE;
}

void systemTimeFromClock(SYSTEMTIME* systemTime, bool local) {
  timespec now{};
  // One clock read gives both the seconds and the milliseconds, so the two agree.
  clock_gettime(CLOCK_REALTIME, &now);
  std::tm t{};
  if (local) {
    localtime_r(&now.tv_sec, &t);
  } else {
    gmtime_r(&now.tv_sec, &t);
  }
  *systemTime = systemTimeFromParts(t, static_cast<WORD>(now.tv_nsec / 1000000));
}

}  // namespace

BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, FILETIME* fileTime) {
  if (!systemTime || !fileTime) return failWithInvalidParameter();
  const SYSTEMTIME& st = *systemTime;
  // The day of the week is not read; years 1601..30827 and milliseconds up to 999 are accepted.
  if (st.wYear < 1601 || st.wYear > 30827 || !isValidDate(st.wYear, st.wMonth, st.wDay) ||
      !isValidTime(st.wHour, st.wMinute, st.wSecond) || st.wMilliseconds > 999)
    return failWithInvalidParameter();
  // Example: 1601-01-01 00:00 is -11644473600 seconds from 1970, which FileTimeFromUnix turns into
  // tick 0.
  const std::int64_t seconds =
      daysFromCivil(st.wYear, st.wMonth, st.wDay) * kSecondsPerDay + st.wHour * 3600 + st.wMinute * 60 + st.wSecond;
  *fileTime = qh::FileTimeFromUnix(seconds, st.wMilliseconds * 1000000L);
  return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime) {
  if (!fileTime || !systemTime) return failWithInvalidParameter();
  const std::int64_t ticks = fileTimeTicks(*fileTime);
  if (ticks < 0) return failWithInvalidParameter();
  // A day is 864000000000 ticks; whole days counted from 1601-01-01 are moved onto the Unix day
  // count for civilFromDays.
  const std::int64_t days = ticks / (kTicksPerSecond * kSecondsPerDay);
  const std::int64_t ticksOfDay = ticks % (kTicksPerSecond * kSecondsPerDay);
  const std::int64_t unixDay = days + daysFromCivil(1601, 1, 1);
  int year = 0, month = 0, day = 0;
  civilFromDays(unixDay, &year, &month, &day);
  const std::int64_t secondOfDay = ticksOfDay / kTicksPerSecond;
  systemTime->wYear = static_cast<WORD>(year);
  systemTime->wMonth = static_cast<WORD>(month);
  systemTime->wDayOfWeek = static_cast<WORD>(weekdayFromDays(unixDay));
  systemTime->wDay = static_cast<WORD>(day);
  systemTime->wHour = static_cast<WORD>(secondOfDay / 3600);
  systemTime->wMinute = static_cast<WORD>(secondOfDay / 60 % 60);
  systemTime->wSecond = static_cast<WORD>(secondOfDay % 60);
  // 10000 ticks make one millisecond.
  systemTime->wMilliseconds = static_cast<WORD>(ticksOfDay % kTicksPerSecond / 10000);
  return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, FILETIME* localFileTime) {
  return shiftByZoneOffset(fileTime, localFileTime, +1);
}

BOOL LocalFileTimeToFileTime(const FILETIME* localFileTime, FILETIME* fileTime) {
  return shiftByZoneOffset(localFileTime, fileTime, -1);
}

void GetLocalTime(SYSTEMTIME* systemTime) { systemTimeFromClock(systemTime, true); }

void GetSystemTime(SYSTEMTIME* systemTime) { systemTimeFromClock(systemTime, false); }

void GetSystemTimeAsFileTime(FILETIME* fileTime) {
  timespec now{};
  // Nanoseconds are cut down to 100-nanosecond ticks.
  clock_gettime(CLOCK_REALTIME, &now);
  *fileTime = qh::FileTimeFromUnix(now.tv_sec, now.tv_nsec);
}

DWORD GetTickCount() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const auto milliseconds = static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
  // Milliseconds of the monotonic clock cut to 32 bits, so the count wraps to 0 after 2^32
  // milliseconds, about 49.7 days.
  return static_cast<DWORD>(milliseconds);
}
