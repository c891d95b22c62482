/*
 * Hands a worker's error text to its owner window as a heap copy inside a posted message; the
 * receiver takes and frees it.
 */
#include "recorder/capture/WorkerReport.h"

#include <cstdio>

void ReportWorkerError(HWND owner, int code, const CString& text) {
  if (owner != nullptr) {
    auto* copy = new CString(text);
    if (PostMessage(owner, kMsgWorkerError, static_cast<WPARAM>(code), reinterpret_cast<LPARAM>(copy))) return;
    // Posting failed, so nobody else will free the copy.
    delete copy;
  }
  std::fprintf(stderr, "%s\n", text.GetString());
}

CString TakeWorkerErrorText(LPARAM lParam) {
  auto* text = reinterpret_cast<CString*>(lParam);
  if (text == nullptr) return CString();
  CString result = *text;
  delete text;
  return result;
}
