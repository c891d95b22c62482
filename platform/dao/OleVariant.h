// Typed values as the database objects hand them out: the platform's VARIANT (platform/core's
// VariantTypes.h) with its own storage for texts. Null (VT_NULL) is a value of its own, distinct from
// "nothing" (VT_EMPTY). Booleans hold -1 for true; dates are OLE automation dates; texts are code
// page 1252, read as the platform's ANSI builds read theirs: V_BSTRT(&value), or Text().
#pragma once

#include <string>

#include "platform/core/CString.h"
#include "platform/core/DateTime.h"
#include "platform/core/VariantTypes.h"
#include "platform/core/WinTypes.h"

class COleVariant : public VARIANT {
 public:
  COleVariant() = default;
  COleVariant(const COleVariant& other);
  COleVariant(COleVariant&& other) noexcept;
  COleVariant& operator=(const COleVariant& other);
  COleVariant& operator=(COleVariant&& other) noexcept;
  ~COleVariant() = default;

  // Text (VT_BSTR). The vtSrc argument of the platform's form is accepted and must be VT_BSTR or
  // VT_BSTRT; the text is taken as bytes of code page 1252 either way.
  COleVariant(const char* text);  // NOLINT: implicit as on the platform
  COleVariant(const char* text, VARTYPE vtSrc);
  COleVariant(const CString& text);  // NOLINT
  // Numbers: the vtSrc argument chooses the 16-bit (VT_I2) or Boolean (VT_BOOL) type for a short,
  // Long (VT_I4) or VT_BOOL for a long, as on the platform.
  COleVariant(BYTE value);                          // NOLINT VT_UI1
  COleVariant(SHORT value, VARTYPE vtSrc = VT_I2);  // NOLINT VT_I2 or VT_BOOL
  COleVariant(LONG value, VARTYPE vtSrc = VT_I4);   // NOLINT VT_I4, VT_BOOL or VT_ERROR
  // The host's long is 64 bits wide; its value must fit 32 bits (the platform's long). Out of range: 3421.
  COleVariant(long value, VARTYPE vtSrc = VT_I4);  // NOLINT
  COleVariant(float value);                         // NOLINT VT_R4
  COleVariant(double value);                        // NOLINT VT_R8
  COleVariant(const COleDateTime& value);  // NOLINT VT_DATE; VT_NULL for a null or invalid date

  // Builders for the types a plain constructor cannot tell apart.
  static COleVariant Null();
  static COleVariant FromDate(DATE oleDate);
  static COleVariant FromBool(bool value);

  void Clear();  // back to VT_EMPTY
  void SetNull() { Clear(); vt = VT_NULL; }
  bool IsNull() const { return vt == VT_NULL; }
  bool IsEmpty() const { return vt == VT_EMPTY; }

  // Change the type in place (the platform's ChangeType): numbers convert with rounding to even
  // for integers, texts parse as numbers or dates, Null stays Null. Throws CDaoException 3421 when
  // the value cannot be converted (text that is no number, a value out of range).
  void ChangeType(VARTYPE vartype);

  // Text of the value as the engine would show it (numbers in the C locale, dates as m/d/yyyy
  // h:mm:ss, booleans "True"/"False"); empty for Null and Empty.
  CString ToText() const;
  // Value as a double (Null and Empty give 0, text parses leniently like atof).
  double ToDouble() const;
  // Value as a 32-bit integer (rounded; Null and Empty give 0).
  LONG ToLong() const;
  // Value as a date: VT_DATE and numbers as OLE dates, texts parsed; Null gives a null date, a text
  // that is no date an invalid one.
  COleDateTime ToDateTime() const;

  // The text of a VT_BSTR value, the bytes bstrVal points at; "" for a value of any other type.
  LPCTSTR Text() const { return vt == VT_BSTR ? V_BSTRT(this) : ""; }

  bool operator==(const COleVariant& other) const;  // same type and value
  bool operator!=(const COleVariant& other) const { return !(*this == other); }

 private:
  void SetText(std::string text);
  void PointAtText();
  // Owner of the bytes bstrVal points at while vt == VT_BSTR: no BSTR of SysAllocString, nothing frees
  // it but this object, and it never goes to COM.
  std::string m_text;
};

