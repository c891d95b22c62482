#include "platform/dao/OleVariant.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/core/Cp1252.h"
#include "platform/dao/DaoException.h"

namespace {

const char kSource[] = "DAO.Field";

// The reason is appended in parentheses, e.g. "Data type conversion error. (text is no number)".
[[noreturn]] void ThrowConversion(const char* what) {
  ThrowDaoError(kDaoErrConversion, CString("Data type conversion error.") + " (" + what + ")", kSource);
}

[[noreturn]] void ThrowOverflow() { ThrowDaoError(kDaoErrNumericOverflow, "Numeric field overflow.", kSource); }

// Rounds half to even, as the platform's conversions to whole numbers do.
double RoundHalfEven(double value) { return std::nearbyint(value); }

bool IsBlank(char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n'; }

// A whole text as a number: blanks around it are allowed, anything else is not.
bool ParseNumber(const std::string& text, double& value) {
  // " 12 " parses to 12; "12abc", "" and "   " are refused.
  const char* begin = text.c_str();
  while (IsBlank(*begin)) ++begin;
  // Empty or all-blank text is refused before strtod runs.
  if (!*begin) return false;
  char* end = nullptr;
  errno = 0;
  value = std::strtod(begin, &end);
  if (end == begin) return false;
  while (IsBlank(*end)) ++end;
  // Text such as "1e999" converts to infinity and is refused here.
  return *end == '\0' && std::isfinite(value);
}

// Reads the numeric field that matches vt. True gives -1, matching VARIANT_TRUE. VT_EMPTY and
// unlisted types give 0, so ChangeType turns Empty into 0 or False.
double NumberOf(const VARIANT& v) {
  switch (v.vt) {
    case VT_I2: return v.iVal;
    case VT_I4: return v.lVal;
    case VT_UI1: return v.bVal;
    case VT_R4: return v.fltVal;
    case VT_R8: return v.dblVal;
    case VT_DATE: return v.date;
    case VT_BOOL: return v.boolVal ? -1.0 : 0.0;
    case VT_ERROR: return v.scode;
    default: return 0.0;
  }
}

// These are exactly the types NumberOf reads. VT_EMPTY is left out and handled on its own by
// ChangeType.
bool IsNumeric(VARTYPE vt) {
  return vt == VT_I2 || vt == VT_I4 || vt == VT_UI1 || vt == VT_R4 || vt == VT_R8 || vt == VT_DATE ||
         vt == VT_BOOL || vt == VT_ERROR;
}

// With 15 significant digits, 0.1 prints "0.1", 1e20 prints "1e+20", and whole values print
// without a decimal point.
CString FormatDouble(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.15g", value);
  return buffer;
}

}  // namespace

COleVariant::COleVariant(const COleVariant& other) { *this = other; }

COleVariant::COleVariant(COleVariant&& other) noexcept { *this = std::move(other); }

// A text value is copied through SetText so that bstrVal points at this object's string, not at
// other's.
COleVariant& COleVariant::operator=(const COleVariant& other) {
  if (this == &other) return *this;
  if (other.vt == VT_BSTR) {
    SetText(other.m_text);
  } else {
    static_cast<VARIANT&>(*this) = static_cast<const VARIANT&>(other);
    m_text.clear();
  }
  return *this;
}

COleVariant& COleVariant::operator=(COleVariant&& other) noexcept {
  if (this == &other) return *this;
  if (other.vt == VT_BSTR) {
    // After the move the string's bytes may sit at a new address (short strings live inside the
    // object), so bstrVal must be re-pointed.
    m_text = std::move(other.m_text);
    PointAtText();
  } else {
    static_cast<VARIANT&>(*this) = static_cast<const VARIANT&>(other);
    m_text.clear();
  }
  // The source is reset to Empty, so it no longer claims to hold text.
  other.Clear();
  return *this;
}

COleVariant::COleVariant(const char* text) { SetText(text ? text : ""); }

// Only VT_BSTR is accepted; any other vtSrc raises a conversion error instead of reinterpreting
// the text.
COleVariant::COleVariant(const char* text, VARTYPE vtSrc) {
  if (vtSrc != VT_BSTR) ThrowConversion("text as another type");
  SetText(text ? text : "");
}

COleVariant::COleVariant(const CString& text) { SetText(text.str()); }

COleVariant::COleVariant(BYTE value) {
  vt = VT_UI1;
  bVal = value;
}

COleVariant::COleVariant(SHORT value, VARTYPE vtSrc) {
  if (vtSrc == VT_BOOL) {
    vt = VT_BOOL;
    boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  } else {
    vt = VT_I2;
    iVal = value;
  }
}

COleVariant::COleVariant(LONG value, VARTYPE vtSrc) {
  if (vtSrc == VT_BOOL) {
    vt = VT_BOOL;
    boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  } else if (vtSrc == VT_ERROR) {
    vt = VT_ERROR;
    scode = value;
  } else {
    vt = VT_I4;
    lVal = value;
  }
}

// Values outside LONG's range raise overflow instead of being truncated.
COleVariant::COleVariant(long value, VARTYPE vtSrc) {
  if (value < std::numeric_limits<LONG>::min() || value > std::numeric_limits<LONG>::max()) ThrowOverflow();
  *this = COleVariant(static_cast<LONG>(value), vtSrc);
}

COleVariant::COleVariant(float value) {
  vt = VT_R4;
  fltVal = value;
}

COleVariant::COleVariant(double value) {
  vt = VT_R8;
  dblVal = value;
}

COleVariant::COleVariant(const COleDateTime& value) {
  // A date that does not exist has no value to store: it becomes Null rather than a stray number.
  if (value.GetStatus() != COleDateTime::valid) {
    vt = VT_NULL;
  } else {
    vt = VT_DATE;
    date = value.m_dt;
  }
}

COleVariant COleVariant::Null() {
  COleVariant v;
  v.vt = VT_NULL;
  return v;
}

COleVariant COleVariant::FromDate(DATE oleDate) {
  COleVariant v;
  v.vt = VT_DATE;
  v.date = oleDate;
  return v;
}

COleVariant COleVariant::FromBool(bool value) {
  COleVariant v;
  v.vt = VT_BOOL;
  v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  return v;
}

// dblVal is zeroed so the union reads as 0 through any numeric field.
void COleVariant::Clear() {
  m_text.clear();
  vt = VT_EMPTY;
  dblVal = 0;
}

void COleVariant::SetText(std::string text) {
  m_text = std::move(text);
  PointAtText();
}

void COleVariant::PointAtText() {
  vt = VT_BSTR;
  // The platform's ANSI builds keep such a text's bytes behind bstrVal too; the string's storage is
  // aligned for a pointer (inside the object) or for anything (on the heap), so for an OLECHAR as well.
  bstrVal = reinterpret_cast<BSTR>(m_text.data());
}

// Null stays Null for every target, and a value already of the target type is left as it is.
void COleVariant::ChangeType(VARTYPE target) {
  if (vt == target || vt == VT_NULL) return;
  // Text goes through ToText, e.g. 2.5 becomes "2.5" and a boolean becomes "True" or "False".
  if (target == VT_BSTR) {
    SetText(ToText().str());
    return;
  }
  if (target == VT_NULL || target == VT_EMPTY) {
    Clear();
    vt = target;
    return;
  }
  double number = 0;
  if (vt == VT_BSTR) {
    if (target == VT_DATE) {
      COleDateTime parsed;
      if (!parsed.ParseDateTime(m_text.c_str())) ThrowConversion("text is no date");
      *this = FromDate(parsed.m_dt);
      return;
    }
    // "true" or "FALSE" in any case becomes a boolean. Other text falls through to number parsing,
    // so "0" becomes False and "abc" raises a conversion error.
    if (target == VT_BOOL && (Cp1252EqualNoCase(m_text, "True") || Cp1252EqualNoCase(m_text, "False"))) {
      *this = FromBool(Cp1252EqualNoCase(m_text, "True"));
      return;
    }
    if (!ParseNumber(m_text, number)) ThrowConversion("text is no number");
  } else if (vt == VT_EMPTY || IsNumeric(vt)) {
    number = NumberOf(*this);
  } else {
    ThrowConversion("unknown type");
  }
  COleVariant result;
  switch (target) {
    case VT_I2: {
      // Rounds before the range check: 2.5 becomes 2, 3.5 becomes 4, and 40000 raises overflow.
      double whole = RoundHalfEven(number);
      if (whole < -32768.0 || whole > 32767.0) ThrowOverflow();
      result = COleVariant(static_cast<SHORT>(whole));
      break;
    }
    case VT_I4: {
      double whole = RoundHalfEven(number);
      if (whole < -2147483648.0 || whole > 2147483647.0) ThrowOverflow();
      result = COleVariant(static_cast<LONG>(whole));
      break;
    }
    case VT_UI1: {
      double whole = RoundHalfEven(number);
      if (whole < 0.0 || whole > 255.0) ThrowOverflow();
      result = COleVariant(static_cast<BYTE>(whole));
      break;
    }
    case VT_R4:
      // Only magnitudes above float's largest value overflow; smaller values are narrowed without
      // a check.
      if (std::fabs(number) > std::numeric_limits<float>::max()) ThrowOverflow();
      result = COleVariant(static_cast<float>(number));
      break;
    case VT_R8: result = COleVariant(number); break;
    case VT_DATE: result = FromDate(number); break;
    case VT_BOOL: result = FromBool(number != 0.0); break;
    case VT_ERROR: result = COleVariant(static_cast<LONG>(number), VT_ERROR); break;
    default: ThrowConversion("unsupported target type");
  }
  *this = std::move(result);
}

// Formats without throwing conversion errors; Empty and Null both give empty text.
CString COleVariant::ToText() const {
  switch (vt) {
    case VT_EMPTY:
    case VT_NULL: return CString();
    case VT_BSTR: return CString(m_text);
    case VT_BOOL: return boolVal ? "True" : "False";
    case VT_I2: return FormatDouble(iVal);
    case VT_I4: return FormatDouble(lVal);
    case VT_UI1: return FormatDouble(bVal);
    case VT_ERROR: return FormatDouble(scode);
    // Seven digits print 0.1f as "0.1" rather than the double expansion 0.100000001490116.
    case VT_R4: {
      char buffer[64];
      std::snprintf(buffer, sizeof buffer, "%.7g", static_cast<double>(fltVal));
      return buffer;
    }
    case VT_R8: return FormatDouble(dblVal);
    case VT_DATE: return COleDateTime(date).Format();
    default: return CString();
  }
}

double COleVariant::ToDouble() const {
  // Unlike ChangeType, text is read leniently: the leading number is taken, and text with no
  // leading number gives 0.
  if (vt == VT_BSTR) return std::strtod(m_text.c_str(), nullptr);
  return NumberOf(*this);
}

LONG COleVariant::ToLong() const {
  double value = RoundHalfEven(ToDouble());
  // The negated test also catches NaN. Out-of-range values give 0 rather than an overflow error.
  if (!(value >= -2147483648.0 && value <= 2147483647.0)) return 0;
  return static_cast<LONG>(value);
}

COleDateTime COleVariant::ToDateTime() const {
  COleDateTime result;
  // Null and Empty both produce a date whose status is null.
  if (vt == VT_NULL || vt == VT_EMPTY) {
    result.SetStatus(COleDateTime::null);
  } else if (vt == VT_BSTR) {
    result.ParseDateTime(m_text.c_str());
  } else {
    result = COleDateTime(NumberOf(*this));
  }
  return result;
}

// Types must match exactly, so an I2 of 5 and an I4 of 5 are unequal. R4 values are compared as
// floats.
bool COleVariant::operator==(const COleVariant& other) const {
  if (vt != other.vt) return false;
  switch (vt) {
    case VT_EMPTY:
    case VT_NULL: return true;
    case VT_BSTR: return m_text == other.m_text;
    case VT_R4: return fltVal == other.fltVal;
    default: return NumberOf(*this) == NumberOf(other);
  }
}
