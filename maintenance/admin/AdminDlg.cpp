#include "maintenance/admin/AdminDlg.h"

#include <cstdio>
#include <cstdlib>

#include "dblib/LibraryStartFailure.h"
#include "dblib/TextUtil.h"
#include "maintenance/admin/AdminErrors.h"
#include "maintenance/admin/AdminResources.h"
#include "maintenance/admin/DatabaseCheck.h"
#include "maintenance/admin/DatabaseFileOps.h"
#include "maintenance/admin/StorageUpdateDlg.h"
#include "maintenance/files/FileSteps.h"
#include "platform/core/Cp1252.h"
#include "platform/core/CrtNumbers.h"
#include "platform/core/FailedStart.h"
#include "platform/core/StringTable.h"
#include "platform/dao/DaoWorkspace.h"
#include "platform/ui/BusyRun.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/WinApp.h"
#include "platform/ui/gdi/AfxGdi.h"
#include "widgets/ReportViewer.h"

namespace {

struct FunctionButton {
  UINT button;
  UINT help;
};
constexpr FunctionButton kFunctionButtons[] = {
    {IDC_CHECK, IDC_HELP_CHECK},   {IDC_BACKUP, IDC_HELP_BACKUP},           {IDC_REPAIR, IDC_HELP_REPAIR},
    {IDC_ERASE, IDC_HELP_ERASE},   {IDC_CHANGE_PRIMARY, IDC_HELP_PRIMARY}, {IDC_UPDATE_STORAGE, IDC_HELP_UPDATE},
};

constexpr const char* kDatabaseFilter = "Quaverhouse Database (Quaverhouse.qhd)|Quaverhouse.qhd|All Files (*.*)|*.*||";

bool IsHelpStatic(UINT id) {
  for (const FunctionButton& entry : kFunctionButtons)
    if (entry.help == id) return true;
  return false;
}

// Shows the wait cursor for one function.
class WaitCursor {
 public:
  WaitCursor() {
    if (AfxGetApp()) AfxGetApp()->BeginWaitCursor();
  }
  ~WaitCursor() {
    if (AfxGetApp()) AfxGetApp()->EndWaitCursor();
  }
};

}  // namespace

BEGIN_MESSAGE_MAP(CAdminDlg, CDialog)
  ON_BN_CLICKED(IDC_CHECK, OnCheckDatabase)
  ON_BN_CLICKED(IDC_BACKUP, OnBackupDatabase)
  ON_BN_CLICKED(IDC_REPAIR, OnRepairDatabase)
  ON_BN_CLICKED(IDC_ERASE, OnEraseDatabase)
  ON_BN_CLICKED(IDC_CHANGE_PRIMARY, OnChangePrimaryLocation)
  ON_BN_CLICKED(IDC_UPDATE_STORAGE, OnUpdateStorage)
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONDBLCLK()
  ON_WM_CTLCOLOR()
  ON_WM_QUERYDRAGICON()
END_MESSAGE_MAP()

CAdminDlg::CAdminDlg(const CString& databaseFolder, CWnd* parent)
    : CDialog(IDD_ADMIN, parent), m_databaseFolder(databaseFolder) {}

CFileSteps& CAdminDlg::Steps() const { return m_pSteps != nullptr ? *m_pSteps : DefaultFileSteps(); }

BOOL CAdminDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  if (AfxGetApp()) m_hIcon = AfxGetApp()->LoadIcon(kIconId);
  if (m_hIcon) {
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);
  }
  SetStatus(StringTableText(IDS_CLICK_A_BUTTON));
  for (size_t index = 0; index < m_buttons.size(); ++index) {
    m_buttons[index].SubclassDlgItem(kFunctionButtons[index].button, this);
    m_buttons[index].SetHelpStatic(GetDlgItem(kFunctionButtons[index].help));
  }
  double version = GetDaoEngineVersion();
  if (version < 3.5) {
    qh::ReportFailedStart(OldEngineText(version));
    AfxMessageBox(StringTableFormat(IDS_OLD_ENGINE, version));
    EndDialog(IDCANCEL);
    return TRUE;
  }
  ShowFolder();
  EnableFunctions(!m_databaseFolder.IsEmpty());
  return TRUE;
}

double CAdminDlg::GetDaoEngineVersion() {
  double version = 0;
  RunReportingErrors([&] {
    CDaoWorkspace workspace;
    workspace.Create("TestWorkSpace", "admin", "");
    version = qh_atof(workspace.GetVersion());
    workspace.Close();
  });
  return version;
}

CString CAdminDlg::StatusText() const {
  CString text;
  GetDlgItemText(IDC_STATUS, text);
  return text;
}

void CAdminDlg::SetStatus(const CString& text) {
  // Status lines name database and report files, which may hold an '&'.
  SetDlgItemText(IDC_STATUS, DoubleAmpersands(text));
  if (CWnd* status = GetDlgItem(IDC_STATUS)) status->UpdateWindow();
}

void CAdminDlg::ShowFolder() {
  SetDlgItemText(IDC_DB_PATH, m_databaseFolder.IsEmpty() ? CString("*NONE*") : DoubleAmpersands(m_databaseFolder));
}

void CAdminDlg::EnableFunctions(bool withDatabase) {
  for (UINT id : {IDC_CHECK, IDC_REPAIR, IDC_BACKUP, IDC_UPDATE_STORAGE})
    if (CWnd* button = GetDlgItem(id)) button->EnableWindow(withDatabase);
  for (UINT id : {IDC_ERASE, IDC_CHANGE_PRIMARY})
    if (CWnd* button = GetDlgItem(id)) button->EnableWindow(TRUE);
}

bool CAdminDlg::UseFolder(const CString& folder) {
  if (folder.IsEmpty()) return false;
  // The folder is the library's only once the setting holds it: the dialog shows what the other
  // programs will open.
  if (AfxGetApp() && !AfxGetApp()->WriteProfileString("", "SongDbPath", folder)) {
    ReportSettingsNotSaved(m_hWnd);
    return false;
  }
  m_databaseFolder = folder;
  ShowFolder();
  for (UINT id : {IDC_CHECK, IDC_REPAIR, IDC_BACKUP, IDC_ERASE, IDC_CHANGE_PRIMARY})
    if (CWnd* button = GetDlgItem(id)) button->EnableWindow(TRUE);
  return true;
}

void CAdminDlg::OnCheckDatabase() {
  WaitCursor wait;
  auto status = [this](const CString& text) { SetStatus(text); };
  // The dialog keeps painting its status while the check runs; Escape, a close or a stop request ends
  // the check after the step or the songs under way, and the status says how far it came. A stop
  // request stays for the dialog's loop, which ends the program; a close is carried out then.
  qh::ui::BusyRun run;
  CDatabaseCheck check(m_databaseFolder, status, &run);
  // The check deletes rows: without its safety backup it does not run.
  if (!CDatabaseFileOps(m_databaseFolder, status, Steps()).Backup()) {
    SetStatus(StringTableText(IDS_CHECK_NOT_RUN));
    return;
  }
  if (!check.Run()) {
    EndRun(run);
    return;
  }
  SetStatus(StringTableFormat(IDS_CHECK_DONE, check.ReportFile().GetString()));
  if (check.ErrorCount() > 0 && AfxMessageBox(IDS_VIEW_REPORT, MB_YESNO | MB_ICONQUESTION) == IDYES)
    ShowReport(check.ReportFile(), m_databaseFolder);
}

void CAdminDlg::EndRun(const qh::ui::BusyRun& run) {
  // A stop by signal or close ends the program with the dialog: the status that says how far the run
  // came is also said on standard error, where the one who stopped it (or the journal) looks.
  if (run.StoppedBy() != qh::ui::BusyRun::Stop::kNone)
    std::fprintf(stderr, "Ledgerkeep: %s\n", Cp1252ToUtf8(StatusText().GetString()).c_str());
  run.CarryOutClose();
}

void CAdminDlg::OnBackupDatabase() {
  WaitCursor wait;
  CDatabaseFileOps(m_databaseFolder, [this](const CString& text) { SetStatus(text); }, Steps()).Backup();
}

void CAdminDlg::OnRepairDatabase() {
  WaitCursor wait;
  qh::ui::BusyRun run;
  CDatabaseFileOps(m_databaseFolder, [this](const CString& text) { SetStatus(text); }, Steps()).Repair(&run);
  EndRun(run);
}

void CAdminDlg::OnEraseDatabase() {
  // A folder chosen here becomes the library's only once its new database is in place: a No, or an
  // erase that failed, leaves the setting and the buttons as they were.
  CString folder = m_databaseFolder;
  if (folder.IsEmpty()) {
    CFileDialog chooser(FALSE, ".qhd", "Quaverhouse", OFN_HIDEREADONLY | OFN_PATHMUSTEXIST, kDatabaseFilter, this);
    if (chooser.DoModal() != IDOK) return;
    folder = chooser.GetFolderPath();
    if (folder.IsEmpty()) return;
  }
  if (AfxMessageBox(IDS_CONFIRM_ERASE, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) return;
  WaitCursor wait;
  if (CDatabaseFileOps(folder, [this](const CString& text) { SetStatus(text); }, Steps()).CreateNewDatabase() &&
      folder != m_databaseFolder)
    UseFolder(folder);
}

void CAdminDlg::OnChangePrimaryLocation() {
  CFileDialog chooser(TRUE, ".qhd", nullptr, OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST, kDatabaseFilter,
                      this);
  if (chooser.DoModal() != IDOK) return;
  UseFolder(chooser.GetFolderPath());
}

void CAdminDlg::OnUpdateStorage() {
  CStorageUpdateDlg dialog(m_databaseFolder, this);
  dialog.DoModal();
}

void CAdminDlg::OnMouseMove(UINT flags, CPoint point) {
  for (const FunctionButton& entry : kFunctionButtons)
    if (CWnd* help = GetDlgItem(entry.help)) help->ShowWindow(SW_HIDE);
  CDialog::OnMouseMove(flags, point);
}

void CAdminDlg::OnLButtonDblClk(UINT flags, CPoint point) { SetStatus(StringTableText(IDS_CLICK_A_BUTTON)); }

HBRUSH CAdminDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT kind) {
  HBRUSH brush = CDialog::OnCtlColor(dc, wnd, kind);
  if (kind == CTLCOLOR_STATIC && wnd != nullptr && IsHelpStatic(static_cast<UINT>(wnd->GetDlgCtrlID()))) {
    dc->SetTextColor(RGB(0, 0, 200));
    dc->SetBkMode(TRANSPARENT);
    // The dialog's own face: what a transparent static shows, also where nothing was painted under it.
    return GetSysColorBrush(COLOR_BTNFACE);
  }
  return brush;
}

HCURSOR CAdminDlg::OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(m_hIcon); }
