/*
 * Builds and checks small texts: SQL literals and Like patterns with their special characters
 * escaped, labels with '&' doubled, braced GUID text formatted, checked or derived by SHA-1 from
 * bytes, copies kept to letters and digits, a backslash path split into folder, name and
 * extension, a 64-bit count joined from two halves, and a case-blind byte compare. GuidNamedBy
 * passes its result through GuidToString, so a named GUID has exactly the form IsGuidText accepts.
 */
#include "dblib/TextUtil.h"

#include <uuid/uuid.h>

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// Copies each byte and adds a second one after every apostrophe: O'Brien becomes O''Brien, so the
// SQL literal ends only at its real closing quote.
template <typename Text>
Text DoubleApostrophes(const Text& text) {
  Text quoted;
  for (int i = 0; i < static_cast<int>(text.size()); ++i) {
    char ch = text[i];
    quoted += ch;
    if (ch == '\'') quoted += '\'';
  }
  return quoted;
}

// Compares the unsigned byte against fixed ranges, so locale never changes the result and bytes of
// 0x80 and above never count.
bool IsAsciiAlnum(char ch) {
  unsigned char byte = static_cast<unsigned char>(ch);
  return (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
}

}  // namespace

CString SqlQuoteText(const CString& text) { return CString(DoubleApostrophes(text.str())); }

std::string SqlQuoteStd(const std::string& text) { return DoubleApostrophes(text); }

// Brackets make Like take these characters literally: 50% [live]? becomes 50% [[]live][?], while
// the '%' and the ']' pass through unchanged.
CString SqlLikeText(const CString& text) {
  std::string escaped;
  for (char ch : text.str()) {
    switch (ch) {
      case '\'': escaped += "''"; break;
      case '*':
      case '?':
      case '#':
      case '[':
        escaped += '[';
        escaped += ch;
        escaped += ']';
        break;
      default: escaped += ch;
    }
  }
  return CString(std::move(escaped));
}

CString DoubleAmpersands(const CString& text) {
  std::string out;
  for (char ch : text.str()) out += ch == '&' ? "&&" : std::string(1, ch);
  return CString(std::move(out));
}

CString GuidToString(const GUID& guid) {
  // The 38 characters and the terminator fit in 40; each Data4 byte prints as two upper-case hex
  // digits.
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(guid.Data1), static_cast<unsigned>(guid.Data2),
                static_cast<unsigned>(guid.Data3), guid.Data4[0], guid.Data4[1], guid.Data4[2],
                guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
  return CString(text);
}

bool IsGuidText(const CString& text) {
  static constexpr char kForm[] = "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
  // sizeof counts the terminator, so the form is 38 characters long; isxdigit also accepts
  // lower-case digits.
  if (text.GetLength() != static_cast<int>(sizeof kForm - 1)) return false;
  for (int i = 0; i < text.GetLength(); ++i) {
    const char ch = text[i];
    if (kForm[i] == 'X' ? !std::isxdigit(static_cast<unsigned char>(ch)) : ch != kForm[i]) return false;
  }
  return true;
}

CString GuidNamedBy(const std::string& bytes) {
  // The name space of the library's own name-based GUIDs (a fixed random UUID).
  static const uuid_t kNameSpace = {0x5c, 0x1f, 0x7a, 0x0e, 0x93, 0x42, 0x4b, 0x8d,
                                    0xa6, 0x31, 0x0d, 0x27, 0xe4, 0x58, 0xb9, 0x16};
  uuid_t named;
  uuid_generate_sha1(named, kNameSpace, bytes.data(), bytes.size());
  GUID guid{};
  // uuid_t bytes run most significant first, so packing them big-endian into Data1, Data2 and
  // Data3 makes GuidToString print them in the uuid's own byte order.
  guid.Data1 = (static_cast<DWORD>(named[0]) << 24) | (named[1] << 16) | (named[2] << 8) | named[3];
  guid.Data2 = static_cast<WORD>((named[4] << 8) | named[5]);
  guid.Data3 = static_cast<WORD>((named[6] << 8) | named[7]);
  std::memcpy(guid.Data4, named + 8, 8);
  return GuidToString(guid);
}

CString KeepAlphanumerics(const CString& text) {
  std::string out = text.str();
  for (char& ch : out)
    if (!IsAsciiAlnum(ch)) ch = ' ';
  return CString(std::move(out));
}

void SplitFilePath(const CString& path, CString& folder, CString& name, CString& extension) {
  folder.Empty();
  name.Empty();
  extension.Empty();
  CString rest = path;
  int slash = path.ReverseFind('\\');
  // A slash at 0 is a path at the root, such as \x.wav, and its folder is the backslash itself.
  if (slash >= 1) {
    folder = path.Left(slash);
    rest = path.Mid(slash + 1);
  } else if (slash == 0) {
    folder = "\\";
    rest = path.Mid(1);
  }
  int dot = rest.ReverseFind('.');
  // A dot at 0 is a leading dot, so .hidden stays a whole name; a.b.mp3 splits at its last dot
  // into a.b and mp3.
  if (dot >= 1) {
    name = rest.Left(dot);
    extension = rest.Mid(dot + 1);
  } else {
    name = rest;
  }
}

double UInt64ToDouble(DWORD low, DWORD high) {
  // The halves are joined before the conversion: high 1 and low 0 give 4294967296.
  auto count = static_cast<LONGLONG>((static_cast<ULONGLONG>(high) << 32) | low);
  return static_cast<double>(count);
}

bool NoCaseCharEqual(char a, char b) {
  // Each byte is cast to unsigned char because toupper takes only such values or EOF.
  return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
}
