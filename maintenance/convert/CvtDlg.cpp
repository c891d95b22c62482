#include "maintenance/convert/CvtDlg.h"

#include <cstdio>

#include "maintenance/convert/ConvertResources.h"
#include "platform/core/Cp1252.h"
#include "platform/core/StringTable.h"
#include "platform/ui/BusyRun.h"
#include "platform/ui/Menu.h"
#include "platform/ui/WinApp.h"

namespace {
constexpr UINT kConvertMessage = WM_APP + 100;
}

BEGIN_MESSAGE_MAP(CCvtDlg, CDialog)
  ON_MESSAGE(kConvertMessage, OnConvert)
  ON_WM_SYSCOMMAND()
END_MESSAGE_MAP()

CCvtDlg::CCvtDlg(const CString& databaseFolder, CWnd* parent) : CDialog(IDD_CONVERT, parent), m_databaseFolder(databaseFolder) {}

BOOL CCvtDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  if (CMenu* systemMenu = GetSystemMenu(FALSE)) {
    systemMenu->AppendMenu(MF_SEPARATOR);
    systemMenu->AppendMenu(MF_STRING, IDM_ABOUT, StringTableText(IDS_ABOUT_MENU));
  }
  // Minimised, the dialog shows this icon (the default painting) and gives it for dragging.
  if (CWinApp* app = AfxGetApp()) {
    const HICON icon = app->LoadIcon(kIconId);
    SetIcon(icon, TRUE);
    SetIcon(icon, FALSE);
  }
  // Sent, not posted: the conversion runs before the dialog is first shown.
  SendMessage(kConvertMessage);
  return TRUE;
}

LRESULT CCvtDlg::OnConvert(WPARAM, LPARAM) {
  CDatabaseConverter converter(m_databaseFolder, [this](const CString& text) { AddLog(text); },
                               m_pSteps != nullptr ? *m_pSteps : DefaultFileSteps());
  // The dialog shows from the start and keeps painting its log while the conversion runs; Escape, a
  // close or a stop request ends the conversion after the row under way and the log says how far it
  // came. A stop request stays for the dialog's loop, which then ends the program; a close is carried
  // out then.
  ShowWindow(SW_SHOW);
  UpdateWindow();
  {
    qh::ui::BusyRun run;
    converter.SetBusyRun(&run);
    converter.SetProgress([this](const CString& text) { ShowProgress(text); });
    m_outcome = converter.Convert();
    m_stopped = converter.Stopped();
    converter.SetBusyRun(nullptr);
    // A stop by signal or close ends the program with the dialog: the line that says how far it came
    // is also said on standard error, where the one who stopped it (or the journal) looks.
    if (m_stopped)
      std::fprintf(stderr, "Shiftover: %s\n", Cp1252ToUtf8(m_lastLine.GetString()).c_str());
    run.CarryOutClose();
  }
  // A library it could not open is a failed start, said on standard error and in its box: the program
  // ends, as every program of the system does, instead of waiting for a click with nothing to show.
  if (m_outcome == CDatabaseConverter::kNotOpened) EndDialog(IDABORT);
  return 0;
}

void CCvtDlg::AddLog(const CString& text) {
  m_lastLine = text;
  m_log += text + "\r\n\r\n";
  SetDlgItemText(IDC_LOG, m_log);
}

// The progress line stands below the log until the next message takes its place.
void CCvtDlg::ShowProgress(const CString& text) {
  SetDlgItemText(IDC_LOG, m_log + text);
  if (CWnd* log = GetDlgItem(IDC_LOG)) log->SendMessage(EM_LINESCROLL, 0, log->SendMessage(EM_GETLINECOUNT));
}

void CCvtDlg::OnSysCommand(UINT id, LPARAM lParam) {
  if ((id & 0xFFF0) == IDM_ABOUT) {
    CDialog about(IDD_ABOUT, this);
    about.DoModal();
    return;
  }
  CDialog::OnSysCommand(id, lParam);
}
