// CString::LoadString lives apart from the rest of CString so that programs without a string table
// do not pull the table lookup in.
#include <cstdarg>

#include "platform/core/CString.h"
#include "platform/core/StringTable.h"

BOOL CString::LoadString(UINT id) {
  const char* text = nullptr;
  size_t length = 0;
  if (!QhLookupString(id, &text, &length)) return FALSE;
  m_text.assign(text, length);
  return TRUE;
}

CString StringTableText(UINT id) {
  CString text;
  if (!text.LoadString(id)) text.Format("Message %u", id);
  return text;
}

CString StringTableFormat(UINT id, ...) {
  const CString format = StringTableText(id);
  va_list arguments;
  va_start(arguments, id);
  CString text;
  text.FormatV(format.GetString(), arguments);
  va_end(arguments);
  return text;
}
