/*
 * Creates, prints and parses GUIDs in the braced text form
 * "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}". A new GUID comes from random uuid bytes.
 * StringFromGUID2 writes that form in uppercase hex. CLSIDFromString and IIDFromString share one
 * strict parser and differ only in the failure code they return.
 */
#include "platform/core/Guid.h"

#include <uuid/uuid.h>

#include <cstdio>
#include <cstring>

#include "platform/core/Cp1252.h"

namespace {

// Reads `digits` hexadecimal digits at text; false on any other character.
bool readHex(const char* text, int digits, unsigned long long* value) {
  *value = 0;
  for (int i = 0; i < digits; ++i) {
    const int digit = HexDigitValue(text[i]);
    if (digit < 0) return false;
    *value = *value << 4 | static_cast<unsigned>(digit);
  }
  return true;
}

// strnlen runs first, so the character checks up to index 37 stay inside the text. Fields go into
// a local result that is copied out only when every field reads, so a failed parse leaves guid
// untouched.
bool guidFromText(const char* text, GUID* guid) {
  // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
  if (text == nullptr || strnlen(text, kGuidTextSize) != kGuidTextSize - 1) return false;
  if (text[0] != '{' || text[9] != '-' || text[14] != '-' || text[19] != '-' || text[24] != '-' || text[37] != '}')
    return false;
  GUID result;
  unsigned long long value = 0;
  if (!readHex(text + 1, 8, &value)) return false;
  result.Data1 = static_cast<DWORD>(value);
  if (!readHex(text + 10, 4, &value)) return false;
  result.Data2 = static_cast<WORD>(value);
  if (!readHex(text + 15, 4, &value)) return false;
  result.Data3 = static_cast<WORD>(value);
  // Two Data4 bytes come before the dash at 24 and six after it, each two hex digits.
  static constexpr int kByteOffsets[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (int i = 0; i < 8; ++i) {
    if (!readHex(text + kByteOffsets[i], 2, &value)) return false;
    result.Data4[i] = static_cast<BYTE>(value);
  }
  *guid = result;
  return true;
}

// A null out pointer gives E_POINTER. Unreadable text clears guid to GUID_NULL and returns
// `failure`.
HRESULT readGuid(const char* text, GUID* guid, HRESULT failure) {
  if (guid == nullptr) return E_POINTER;
  if (guidFromText(text, guid)) return S_OK;
  *guid = GUID_NULL;
  return failure;
}

}  // namespace

HRESULT CoCreateGuid(GUID* guid) {
  if (guid == nullptr) return E_POINTER;
  uuid_t bytes;
  uuid_generate_random(bytes);
  // The text form of a uuid is its bytes in order; read the number fields big-endian so that the
  // GUID prints the same text.
  guid->Data1 = static_cast<DWORD>(bytes[0]) << 24 | static_cast<DWORD>(bytes[1]) << 16 |
                static_cast<DWORD>(bytes[2]) << 8 | bytes[3];
  guid->Data2 = static_cast<WORD>(bytes[4] << 8 | bytes[5]);
  guid->Data3 = static_cast<WORD>(bytes[6] << 8 | bytes[7]);
  for (int i = 0; i < 8; ++i) guid->Data4[i] = bytes[8 + i];
  return S_OK;
}

int StringFromGUID2(REFGUID guid, char* text, int capacity) {
  // A small buffer gets nothing written and gives 0. Otherwise the return is kGuidTextSize, the 38
  // characters plus the terminator.
  if (text == nullptr || capacity < kGuidTextSize) return 0;
  std::snprintf(text, static_cast<size_t>(capacity), "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1],
                guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
  return kGuidTextSize;
}

HRESULT CLSIDFromString(const char* text, CLSID* clsid) { return readGuid(text, clsid, CO_E_CLASSSTRING); }

HRESULT IIDFromString(const char* text, IID* iid) { return readGuid(text, iid, E_INVALIDARG); }
