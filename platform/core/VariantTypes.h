// The VARIANT value record and its type tags, the one both COM (platform/com: dispatch arguments and
// results, BSTR texts it owns) and the database objects (platform/dao: COleVariant, field and parameter
// values) hand values in. One program links both, so the record has one definition, here below both.
#pragma once

#include "platform/core/WinTypes.h"

using OLECHAR = char16_t;
// A BSTR points at UTF-16 text preceded by its byte length (4 bytes) and followed by a NUL.
using BSTR = OLECHAR*;
using VARTYPE = unsigned short;
using VARIANT_BOOL = short;
using SCODE = LONG;

constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

enum : VARTYPE {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_CY = 6,
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_UNKNOWN = 13,
  VT_UI1 = 17,
  VT_UI4 = 19,
};

// Text of the code page, as the platform's ANSI builds name it: the same tag, and bstrVal then points
// at the bytes of the text (read them with V_BSTRT).
#define VT_BSTRT VT_BSTR

struct IUnknown;
struct IDispatch;

// A type tag and one value; Null (VT_NULL) is a value of its own, distinct from "nothing" (VT_EMPTY).
// Booleans hold VARIANT_TRUE (-1) for true; dates are OLE automation dates (DATE).
struct VARIANT {
  VARTYPE vt = VT_EMPTY;
  WORD wReserved1 = 0;
  WORD wReserved2 = 0;
  WORD wReserved3 = 0;
  union {
    LONG lVal;
    SHORT iVal;
    BYTE bVal;
    ULONG ulVal;
    FLOAT fltVal;
    DOUBLE dblVal;
    DATE date;
    BSTR bstrVal;
    VARIANT_BOOL boolVal;
    SCODE scode;
    IUnknown* punkVal;
    IDispatch* pdispVal;
    LONGLONG llVal;
  };
  VARIANT() : llVal(0) {}
};
static_assert(sizeof(VARIANT) == 16, "the platform's VARIANT: a tag, three reserved words, an 8-byte value");
using VARIANTARG = VARIANT;
using LPVARIANT = VARIANT*;
using LPCVARIANT = const VARIANT*;

#define V_VT(v) ((v)->vt)
#define V_I2(v) ((v)->iVal)
#define V_I4(v) ((v)->lVal)
#define V_UI1(v) ((v)->bVal)
#define V_R4(v) ((v)->fltVal)
#define V_R8(v) ((v)->dblVal)
#define V_DATE(v) ((v)->date)
#define V_BOOL(v) ((v)->boolVal)
#define V_BSTR(v) ((v)->bstrVal)
#define V_BSTRT(v) (reinterpret_cast<LPCTSTR>((v)->bstrVal))
