/*
 * Implements the General, External and Logs pages of the options sheet. Each page moves its fields
 * through DDX. OnKillActive refuses to leave a page while an entry is unusable: it focuses the
 * offending control and shows a message box. Controls that depend on a checkbox are enabled from
 * it at init and on each click. BrowseFolderInto is shared by the browse buttons to put a chosen
 * folder's path into an edit control.
 */
#include "jukebox/app/dialogs/OptionPages.h"

#include "jukebox/app/JukeboxIds.h"
#include "jukebox/app/JukeboxOptions.h"
#include "platform/core/StringTable.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/MessageBox.h"
#include "recorder/capture/CddbProtocol.h"

namespace {
constexpr UINT kSlideshowFolderTitle = 61380;
constexpr UINT kErrorLogFolderTitle = 61381;
constexpr UINT kNeedLogPath = 61382;
constexpr UINT kNeedCddbServer = 61383;
constexpr UINT kNoWayToReportErrors = 61384;
constexpr UINT kNoSuchLogFolder = 61394;
constexpr int kMinLogPathLength = 3;
}  // namespace

void BrowseFolderInto(CWnd& page, int editId, UINT titleId) {
  BROWSEINFO info{};
  info.hwndOwner = page.m_hWnd;
  const CString title = StringTableText(titleId);
  // title must outlive SHBrowseForFolder because lpszTitle points into its buffer.
  info.lpszTitle = title.GetString();
  info.ulFlags = BIF_RETURNONLYFSDIRS;
  LPITEMIDLIST chosen = SHBrowseForFolder(&info);
  // Nothing changes when the user cancels the browser or the chosen item has no file-system path.
  // A returned item list is freed with ILFree in either case.
  if (!chosen) return;
  char folder[MAX_PATH] = {};
  const BOOL found = SHGetPathFromIDList(chosen, folder);
  ILFree(chosen);
  if (found) page.SetDlgItemText(editId, folder);
}

// ---- General ----

BEGIN_MESSAGE_MAP(DlgOptGeneral, CPropertyPage)
  ON_BN_CLICKED(DlgOptGeneral::kBrowse, OnBrowse)
END_MESSAGE_MAP()

void DlgOptGeneral::DoDataExchange(CDataExchange* dx) {
  CPropertyPage::DoDataExchange(dx);
  DDX_Text(dx, kCddbServer, m_strCddbServer);
  // The limits are 50 characters for the server name and 255 for the slideshow folder.
  DDV_MaxChars(dx, m_strCddbServer, 50);
  DDX_Check(dx, kCompressOnExit, m_bCompressOnExit);
  DDX_Check(dx, kTVOutput, m_bTVOutput);
  DDX_Text(dx, kRandomPicPath, m_strRandomPicPath);
  DDV_MaxChars(dx, m_strRandomPicPath, 255);
}

BOOL DlgOptGeneral::OnKillActive() {
  // Read from the control rather than the member because the base OnKillActive, which runs the
  // data exchange, is called only after this check. The refusal message is formatted with
  // kDefaultCddbServer.
  CString server;
  GetDlgItemText(kCddbServer, server);
  if (server.IsEmpty()) {
    GotoDlgCtrl(GetDlgItem(kCddbServer));
    AfxMessageBox(StringTableFormat(kNeedCddbServer, kDefaultCddbServer).GetString(), MB_OK | MB_ICONHAND);
    return FALSE;
  }
  return CPropertyPage::OnKillActive();
}

void DlgOptGeneral::OnBrowse() { BrowseFolderInto(*this, kRandomPicPath, kSlideshowFolderTitle); }

// ---- External ----

BEGIN_MESSAGE_MAP(DlgOptWeb, CPropertyPage)
  ON_BN_CLICKED(DlgOptWeb::kWebEnable, OnWebEnable)
END_MESSAGE_MAP()

BOOL DlgOptWeb::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  // Sets the port field's enable state from the checkbox value that the base OnInitDialog loaded.
  OnWebEnable();
  return TRUE;
}

void DlgOptWeb::DoDataExchange(CDataExchange* dx) {
  CPropertyPage::DoDataExchange(dx);
  DDX_Check(dx, kWebEnable, m_bWebControlEnable);
  DDX_Text(dx, kSocketNumber, m_nSocketNumber);
  DDV_MinMaxUInt(dx, m_nSocketNumber, 1, 32767);
}

void DlgOptWeb::OnWebEnable() {
  GetDlgItem(kSocketNumber)->EnableWindow(IsDlgButtonChecked(kWebEnable) == BST_CHECKED);
}

// ---- Logs ----

BEGIN_MESSAGE_MAP(DlgOptLog, CPropertyPage)
  ON_BN_CLICKED(DlgOptLog::kErrorLog, OnErrorLogCheck)
  ON_BN_CLICKED(DlgOptLog::kBrowse, OnBrowse)
END_MESSAGE_MAP()

BOOL DlgOptLog::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  OnErrorLogCheck();
  return TRUE;
}

void DlgOptLog::DoDataExchange(CDataExchange* dx) {
  CPropertyPage::DoDataExchange(dx);
  DDX_Check(dx, kErrorLog, m_bErrorLog);
  DDX_Check(dx, kErrorMessageBox, m_bErrorMessageBox);
  DDX_Text(dx, kErrorLogPath, m_strErrorLogPath);
  DDV_MaxChars(dx, m_strErrorLogPath, 255);
}

void DlgOptLog::OnErrorLogCheck() {
  const BOOL logging = IsDlgButtonChecked(kErrorLog) == BST_CHECKED;
  GetDlgItem(kErrorLogPath)->EnableWindow(logging);
  GetDlgItem(kBrowse)->EnableWindow(logging);
}

BOOL DlgOptLog::OnKillActive() {
  // The path checks apply only while logging is on. Turning logging off is refused unless the
  // message-box option is checked, so at least one way of reporting errors stays on.
  const bool logging = IsDlgButtonChecked(kErrorLog) == BST_CHECKED;
  CString path;
  GetDlgItemText(kErrorLogPath, path);
  // For example, "C:" (length 2) is refused here, while "C:\" (length 3) goes on to the folder
  // check.
  if (logging && path.GetLength() < kMinLogPathLength) {
    GotoDlgCtrl(GetDlgItem(kErrorLogPath));
    AfxMessageBox(StringTableText(kNeedLogPath).GetString(), MB_OK | MB_ICONHAND);
    return FALSE;
  }
  // Taken as it stands, the log would go to the start directory's Logs without a word.
  if (logging && !IsErrorLogFolder(path)) {
    GotoDlgCtrl(GetDlgItem(kErrorLogPath));
    AfxMessageBox(StringTableFormat(kNoSuchLogFolder, path.GetString()).GetString(), MB_OK | MB_ICONHAND);
    return FALSE;
  }
  if (!logging && IsDlgButtonChecked(kErrorMessageBox) != BST_CHECKED) {
    GotoDlgCtrl(GetDlgItem(kErrorLog));
    AfxMessageBox(StringTableText(kNoWayToReportErrors).GetString(), MB_OK | MB_ICONHAND);
    return FALSE;
  }
  return CPropertyPage::OnKillActive();
}

void DlgOptLog::OnBrowse() { BrowseFolderInto(*this, kErrorLogPath, kErrorLogFolderTitle); }
