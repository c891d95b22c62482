/*
 * Opens a report file with the shell's default viewer and, when that fails, sends a warning naming
 * the file to the error reporter and returns false.
 */
#include "widgets/ReportViewer.h"

#include "platform/core/ErrorReporter.h"
#include "platform/core/Process.h"
#include "platform/ui/WinUser.h"

bool ShowReport(const CString& filePath, const CString& folder) {
  const HINSTANCE result = ShellExecute(nullptr, nullptr, filePath, nullptr, folder, SW_SHOWDEFAULT);
  // ShellExecute signals success with a value above 32; any value of 32 or less is an error code.
  if (reinterpret_cast<INT_PTR>(result) > 32) return true;
  CString text;
  text.Format("The report could not be shown: no viewer could be started, or the viewer ended with an error.\r\n"
              "The report is in %s.",
              filePath.GetString());
  qh::ReportError(qh::ReportSeverity::kWarning, text);
  return false;
}
