/*
 * Starts the converter: errors from the song database are shown in message boxes, a named lock
 * keeps a second copy from running, the database folder comes from the program's settings, and the
 * converter dialog runs modally. Every path of InitInstance returns FALSE, so the program ends
 * once the dialog closes, and the outcome waits in m_conversionCode for ExitInstance to turn into
 * the exit code.
 */
#include "maintenance/convert/CvtApp.h"

#include "dblib/LibraryStartFailure.h"
#include "maintenance/convert/ConvertResources.h"
#include "maintenance/convert/CvtDlg.h"
#include "platform/core/ErrorReporter.h"
#include "platform/core/FailedStart.h"
#include "platform/core/StringTable.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/SettingsAtStart.h"

CCvtApp::CCvtApp() : CWinApp("Quaverhouse") {}

BOOL CCvtApp::InitInstance() {
  // The song database's errors in Shiftover's boxes, as its own.
  qh::InstallErrorReporter(qh::ui::ShowErrorInBox);
  if (!m_instance.Acquire(StringTableText(IDS_CVT_MUTEX_NAME))) {
    AfxMessageBox(IDS_CVT_ALREADY_RUNNING, MB_ICONSTOP);
    return FALSE;
  }
  SetRegistryKey("Tallowmere");
  if (!qh::ui::SettingsStoreReadableAtStart()) return FALSE;
  CString folder = GetProfileString("", "SongDbPath", "");
  if (folder.IsEmpty()) {
    qh::ReportFailedStart(NoLibraryFolderText());
    AfxMessageBox(IDS_NO_DATABASE, MB_ICONSTOP);
    return FALSE;
  }
  RegisterShiftoverDialogs();
  CCvtDlg dialog(folder);
  m_pMainWnd = &dialog;
  dialog.DoModal();
  // The dialog is a local that is gone once this function returns.
  m_pMainWnd = nullptr;
  m_conversionCode = ConversionExitCode(dialog.Outcome(), dialog.Stopped());
  return FALSE;
}

int CCvtApp::ExitInstance() {
  m_instance.Release();
  qh::InstallErrorReporter(nullptr);
  CWinApp::ExitInstance();
  return qh::ProgramExitCode(m_conversionCode);
}
