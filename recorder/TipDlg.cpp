/*
 * Shows one tip at a time from a text file and remembers where reading stopped between showings.
 * CTipsFile opens the file, keeps its modification time as text, and reads tip lines, going back
 * to the start once at the end. The constructor reads the "Tip" profile values, restarts from the
 * top when the stored time stamp differs from the file's, then seeks and reads the first tip
 * before the window exists. OnInitDialog puts that tip on screen, Next reads another, OnOK stores
 * the show-at-start choice and OnDestroy stores the file position.
 */
#include "recorder/TipDlg.h"

#include <sys/stat.h>

#include <cstdio>
#include <ctime>

#include "platform/core/DateTime.h"
#include "platform/core/FileApi.h"
#include "platform/core/StringTable.h"
#include "platform/ui/WinApp.h"
#include "recorder/RecorderApp.h"
#include "recorder/RecorderGuard.h"
#include "recorder/RecorderIds.h"

namespace {
constexpr int kLineLength = 1000;  // tips of at most 999 characters
constexpr UINT kShowAtStart = 1001, kNextTip = 1002, kPicture = 1000, kTipText = 1004;

bool IsTipLine(const char* line) {
  // Only the first character decides; 0 covers an empty line.
  return line[0] != ' ' && line[0] != '\t' && line[0] != '\r' && line[0] != '\n' && line[0] != ';' && line[0] != 0;
}

// The place in the tips is the program's own bookkeeping, not a choice of the user's: no box for it.
void ReportTipPlaceNotSaved() {
  std::fprintf(stderr, "Trackwright: the place in the tips: %s\n", qh::SettingsNotSavedText(static_cast<LONG>(GetLastError())).GetString());
}
}  // namespace

bool CTipsFile::Open(const std::string& host) {
  Close();
  if (host.empty()) return false;
  m_file = std::fopen(host.c_str(), "rb");
  if (m_file == nullptr) return false;
  struct stat info {};
  // The stamp is taken only when stat succeeds; the constructor compares it with the stored one to
  // notice a replaced file.
  if (stat(host.c_str(), &info) == 0) {
    m_timeStamp = CString(qh::CtimeText(info.st_mtime));
  }
  return true;
}

void CTipsFile::Close() {
  if (m_file != nullptr) std::fclose(m_file);
  m_file = nullptr;
}

bool CTipsFile::Seek(long offset) { return m_file != nullptr && std::fseek(m_file, offset, SEEK_SET) == 0; }

long CTipsFile::Tell() const { return m_file != nullptr ? std::ftell(m_file) : 0; }

bool CTipsFile::ReadNextTip(CString& tip) {
  if (m_file == nullptr) return false;
  char line[kLineLength];
  bool wrapped = false;
  while (true) {
    if (std::fgets(line, sizeof line, m_file) == nullptr) {
      // Example: starting past the last tip, the first end of file seeks to 0 and sets wrapped, so
      // the first tip near the top is found; a second end of file means no tip anywhere.
      if (wrapped || !Seek(0)) return false;  // a whole pass without a tip
      wrapped = true;
      continue;
    }
    if (!IsTipLine(line)) continue;
    tip = line;
    // CR is trimmed too, so files with either line ending give the same text.
    tip.TrimRight("\r\n");
    return true;
  }
}

BEGIN_MESSAGE_MAP(CTipDlg, CDialog)
  ON_BN_CLICKED(1002, OnNextTip)
  ON_WM_PAINT()
  ON_WM_CTLCOLOR()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CTipDlg::CTipDlg(CWnd* parent) : CDialog(IDD_TIP, parent) {
  CWinApp* app = AfxGetApp();
  // A stored 0 (or nothing stored) means the box is checked, matching OnOK, which writes 0 when
  // checked.
  m_startUp = static_cast<int>(app->GetProfileInt("Tip", "StartUp", 0)) <= 0;
  long position = static_cast<long>(app->GetProfileInt("Tip", "FilePos", 0));
  CRecorderApp* recorder = GetRecorderApp();
  if (recorder == nullptr || !m_tips.Open(recorder->GetTipsFile())) {
    m_tip = StringTableText(IDS_TIPS_MISSING);
    return;
  }
  CString stamp = app->GetProfileString("Tip", "TimeStamp", "");
  // An offset saved for another file could land mid-line, so reading restarts at 0; a first run,
  // with an empty stored stamp, also starts at the top.
  if (stamp != m_tips.TimeStampText()) {
    position = 0;
    if (!app->WriteProfileString("Tip", "TimeStamp", m_tips.TimeStampText())) ReportTipPlaceNotSaved();
  }
  if (!m_tips.Seek(position)) {
    m_tip = StringTableText(IDS_TIPS_UNREADABLE);
    return;
  }
  // Reading here fills m_tip before OnInitDialog and GetTip use it.
  ShowNextTip();
}

CTipDlg::~CTipDlg() = default;

void CTipDlg::ShowNextTip() {
  if (!m_tips.ReadNextTip(m_tip)) m_tip = StringTableText(IDS_TIPS_UNREADABLE);
}

BOOL CTipDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  CheckDlgButton(kShowAtStart, m_startUp ? BST_CHECKED : BST_UNCHECKED);
  SetDlgItemText(kTipText, m_tip);
  // Without an open file the shown text is a failure message, and Next could not change it.
  if (!m_tips.IsOpen()) GetDlgItem(kNextTip)->EnableWindow(FALSE);
  // The frame only marks where the dialog paints its white panel and heading: shown, it would paint
  // its own background over them and over the tip beneath it.
  if (CWnd* picture = GetDlgItem(kPicture)) picture->ShowWindow(SW_HIDE);
  return TRUE;
}

void CTipDlg::OnNextTip() {
  ShowNextTip();
  SetDlgItemText(kTipText, m_tip);
}

void CTipDlg::OnOK() {
  if (!AfxGetApp()->WriteProfileInt("Tip", "StartUp", IsDlgButtonChecked(kShowAtStart) ? 0 : 1)) ReportSettingsNotSaved(m_hWnd);
  CDialog::OnOK();
}

HBRUSH CTipDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT kind) {
  // A white background for the tip text, matching the white panel OnPaint fills.
  if (wnd != nullptr && wnd->GetDlgCtrlID() == static_cast<int>(kTipText))
    return static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  return CDialog::OnCtlColor(dc, wnd, kind);
}

void CTipDlg::OnPaint() {
  CPaintDC dc(this);
  CWnd* picture = GetDlgItem(kPicture);
  if (picture == nullptr) return;
  CRect area;
  picture->GetWindowRect(&area);
  ScreenToClient(&area);
  dc.FillSolidRect(&area, RGB(255, 255, 255));
  CString heading = StringTableText(IDS_DID_YOU_KNOW);
  CRect line = area;
  line.left += 8;
  // The heading takes a 24-pixel strip at the frame's top, indented 8 pixels.
  line.bottom = line.top + 24;
  dc.SetBkMode(TRANSPARENT);
  dc.DrawText(heading, &line, DT_VCENTER | DT_SINGLELINE);
}

void CTipDlg::OnDestroy() {
  if (m_tips.IsOpen()) {
    // After the last read the position lies just past the shown tip, so the next showing starts
    // with the tip that follows it.
    if (!AfxGetApp()->WriteProfileInt("Tip", "FilePos", static_cast<int>(m_tips.Tell()))) ReportTipPlaceNotSaved();
    m_tips.Close();
  }
  CDialog::OnDestroy();
}
