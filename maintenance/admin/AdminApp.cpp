#include "maintenance/admin/AdminApp.h"

#include "maintenance/admin/AdminDlg.h"
#include "maintenance/admin/AdminResources.h"
#include "platform/core/ErrorReporter.h"
#include "platform/core/FailedStart.h"
#include "platform/core/Handle.h"
#include "platform/core/StringTable.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/SettingsAtStart.h"

CAdminApp::CAdminApp() : CWinApp("Quaverhouse") {}

BOOL CAdminApp::InitInstance() {
  // The libraries' errors (the song database, the report viewer) in Ledgerkeep's boxes, as its own.
  qh::InstallErrorReporter(qh::ui::ShowErrorInBox);
  Sleep(m_startDelay);
  if (!m_instance.Acquire(StringTableText(IDS_MUTEX_NAME))) {
    AfxMessageBox(IDS_ALREADY_RUNNING, MB_ICONSTOP);
    return FALSE;
  }
  SetRegistryKey("Tallowmere");
  if (!qh::ui::SettingsStoreReadableAtStart()) return FALSE;
  m_databaseFolder = GetProfileString("", "SongDbPath", "");
  RegisterLedgerkeepDialogs();
  CAdminDlg dialog(m_databaseFolder);
  m_pMainWnd = &dialog;
  dialog.DoModal();
  m_pMainWnd = nullptr;
  // A dialog program ends when its dialog closes.
  return FALSE;
}

int CAdminApp::ExitInstance() {
  m_instance.Release();
  qh::InstallErrorReporter(nullptr);
  return qh::ProgramExitCode(CWinApp::ExitInstance());
}
