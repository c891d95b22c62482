// Pieces of the controller's texts: thread ids as "0x" and eight upper-case hexadecimal digits after the
// kind of thread ("Handler thread 0x00001008"), the upper case of keywords, paths and page names (ASCII
// letters only, whatever the locale), and how long a lock is waited for ("15 s"). Numbers in decimal are
// platform/core's Decimal (CrtNumbers.h).
#pragma once

#include <string>

#include "platform/core/CString.h"
#include "platform/core/Cp1252.h"
#include "platform/core/CrtNumbers.h"
#include "platform/core/Sync.h"
#include "platform/core/WinTypes.h"

inline CString UpperAscii(const CString& text) { return CString(AsciiUpper(text.view())); }

inline CString LockWaitText() { return Decimal(qh::kTableLockTimeout / 1000) + " s"; }

inline CString ThreadLabel(const char* kind, DWORD threadId) {
  CString text;
  text.Format("%s thread 0x%08lX", kind, threadId);
  return text;
}
