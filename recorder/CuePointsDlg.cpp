/*
 * Edits one song's cue points while a CSongPreview plays the song. Reload refills m_points and the
 * list from the table, and the selected row's index (m_selected) ties each button to a point. The
 * offset fields are filled by ShowOffset and marked edited by OnOffsetChanged. SettleUnsaved must
 * run before any action that changes the selection, so that a typed offset is saved or dropped
 * first. A 250 ms timer mirrors the player's mode and position in the dialog.
 */
#include "recorder/CuePointsDlg.h"

#include <algorithm>

#include "dblib/QHDb.h"
#include "dblib/SongLength.h"
#include "dblib/TextUtil.h"
#include "platform/core/StringTable.h"
#include "platform/ui/AfxCmnCtrls.h"
#include "platform/ui/AfxControls.h"
#include "platform/ui/MessageBox.h"
#include "recorder/CueOffset.h"
#include "recorder/RecorderGuard.h"
#include "recorder/RecorderIds.h"

namespace {
constexpr UINT kList = 1073, kName = 1077, kMinutes = 1106, kSeconds = 1088, kMillis = 1089, kMinutesSpin = 1109,
               kSecondsSpin = 1107, kMillisSpin = 1108, kSlider = 1110, kSong = 1006, kLength = 1079,
               kPosition = 1083, kMode = 1149, kHelp = 1080;
constexpr UINT_PTR kPositionTimer = 1;
constexpr UINT kPositionMilliseconds = 250;
// Forward and Back move the play position by two seconds.
constexpr LONG kJumpMilliseconds = 2000;
}  // namespace

BEGIN_MESSAGE_MAP(CCuePointsDlg, CDialog)
  ON_BN_CLICKED(1050, OnNew)
  ON_BN_CLICKED(1046, OnEdit)
  ON_BN_CLICKED(1076, OnSave)
  ON_BN_CLICKED(1052, OnDelete)
  ON_BN_CLICKED(1105, OnUp)
  ON_BN_CLICKED(1104, OnDown)
  ON_BN_CLICKED(1087, OnSetCurrent)
  ON_BN_CLICKED(1084, OnPlayCue)
  ON_BN_CLICKED(1066, OnToStart)
  ON_BN_CLICKED(1065, OnToEnd)
  ON_BN_CLICKED(1063, OnForward)
  ON_BN_CLICKED(1064, OnBack)
  ON_BN_CLICKED(1005, OnStop)
  ON_BN_CLICKED(1012, OnPlay)
  ON_EN_CHANGE(1106, OnOffsetChanged)
  ON_EN_CHANGE(1088, OnOffsetChanged)
  ON_EN_CHANGE(1089, OnOffsetChanged)
  ON_CONTROL(CBN_SETFOCUS, 1077, OnNameFocus)
  ON_NOTIFY(NM_CLICK, 1073, OnListClick)
  ON_NOTIFY(NM_DBLCLK, 1073, OnListDoubleClick)
  ON_WM_HSCROLL()
  ON_WM_TIMER()
  ON_WM_CTLCOLOR()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CCuePointsDlg::CCuePointsDlg(tQHDb* db, tStorage* storage, CWnd* parent)
    : CDialog(IDD_CUE_POINTS, parent), m_pDb(db), m_pStorage(storage) {}

// The two brushes are created in OnInitDialog and live as long as the dialog, because OnCtlColor
// hands them out on every repaint.
CCuePointsDlg::~CCuePointsDlg() {
  for (HBRUSH brush : {m_active, m_idle})
    if (brush != nullptr) DeleteObject(brush);
}

void CCuePointsDlg::Guarded(const std::function<void()>& work) {
  // RunRecorderGuarded returns false when the work failed. The dialog then closes as cancelled.
  if (!RunRecorderGuarded(work)) EndDialog(IDCANCEL);
}

CListCtrl* CCuePointsDlg::List() { return static_cast<CListCtrl*>(GetDlgItem(kList)); }

BOOL CCuePointsDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  Guarded([&] {
    m_active = CreateSolidBrush(RGB(0, 255, 20));
    m_idle = CreateSolidBrush(RGB(255, 255, 0));
    List()->SetExtendedStyle(LVS_EX_FULLROWSELECT);
    List()->InsertColumn(0, StringTableText(IDS_COL_CUE_NAME), LVCFMT_LEFT, 136);
    List()->InsertColumn(1, StringTableText(IDS_COL_CUE_OFFSET), LVCFMT_LEFT, 84);
    List()->InsertColumn(2, StringTableText(IDS_COL_CUE_NUMBER), LVCFMT_RIGHT, 70);
    GetDlgItem(kName)->SendMessage(CB_LIMITTEXT, 32);
    // A song the library cannot read has been said; there is nothing to set cue points in.
    bool unreadable = false;
    std::unique_ptr<tSong> song = LoadSongById(m_pDb, m_pStorage, m_songId, &unreadable);
    if (unreadable) {
      EndDialog(IDCANCEL);
      return;
    }
    if (song) {
      SetDlgItemText(kSong, DoubleAmpersands(song->SongName + " - " + song->SongArtist));
      // When ReadMediaInfo does not return 1, the stored length is used, never below 0. A length
      // still at 0 is taken from the opened player.
      if (song->ReadMediaInfo() != 1) m_songEnd = std::max<LONG>(0, song->SongLengthMS);
      m_playerOpen = m_player.Open(*song, this);
      if (m_playerOpen && m_songEnd == 0) m_songEnd = m_player.GetDuration();
    }
    SetDlgItemText(kLength, qh::dblib::FormatSongLength(m_songEnd));
    static_cast<CSpinButtonCtrl*>(GetDlgItem(kMinutesSpin))->SetRange32(0, 9999);
    static_cast<CSpinButtonCtrl*>(GetDlgItem(kSecondsSpin))->SetRange32(0, 59);
    static_cast<CSpinButtonCtrl*>(GetDlgItem(kMillisSpin))->SetRange32(0, 999);
    // The slider counts whole seconds. For example, a song end of 185400 ms gives a range of
    // 0..185.
    static_cast<CSliderCtrl*>(GetDlgItem(kSlider))->SetRange(0, static_cast<int>(m_songEnd / 1000), TRUE);
    ShowOffset(0);
    // ShowOffset does not mark the fields edited, but the flag is cleared here anyway so the
    // dialog always opens with nothing unsaved.
    m_unsaved = false;
    Reload();
    Help(IDS_CUE_HELP_LIST);
    SetTimer(kPositionTimer, kPositionMilliseconds);
    // Called once directly so that the mode and position show at once, not after the first 250 ms
    // tick.
    OnTimer(kPositionTimer);
  });
  return TRUE;
}

void CCuePointsDlg::Help(UINT text) { SetDlgItemText(kHelp, StringTableText(text)); }

void CCuePointsDlg::Reload(const CString& select) {
  // Half the list is not the song's cue points: said, and the editor closes.
  if (!LoadCuePoints(*m_pDb, m_songId, m_points)) {
    CString what;
    what.Format("The cue points of song %ld", static_cast<long>(m_songId));
    SayLibraryUnreadable(*m_pDb, what);
    EndDialog(IDCANCEL);
  }
  CListCtrl* list = List();
  list->DeleteAllItems();
  auto* names = static_cast<CComboBox*>(GetDlgItem(kName));
  CString typed;
  // CB_RESETCONTENT also clears the combo's edit text, so the name the user is typing is kept and
  // put back afterwards.
  names->GetWindowText(typed);
  names->ResetContent();
  // Without a matching `select`, no row stays selected, and actions that need a selection do
  // nothing.
  m_selected = -1;
  for (const tCuePoint& point : m_points) {
    int row = list->InsertItem(list->GetItemCount(), point.name);
    list->SetItemText(row, 1, point.offset);
    CString number;
    number.Format("%d", point.number);
    list->SetItemText(row, 2, number);
    names->AddString(point.name);
    if (!select.IsEmpty() && point.name == select) m_selected = row;
  }
  names->SetWindowText(typed);
  if (m_selected >= 0) {
    list->SetItemState(m_selected, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    list->EnsureVisible(m_selected, FALSE);
  }
}

void CCuePointsDlg::ShowOffset(LONG milliseconds) {
  // m_showing keeps the EN_CHANGE notifications caused by these SetDlgItemText calls from marking
  // the offset as edited. For example, 65007 ms shows as "01", "05", "007".
  m_showing = true;
  m_offset = milliseconds;
  CString part;
  part.Format("%02ld", static_cast<long>(milliseconds / 60000));
  SetDlgItemText(kMinutes, part);
  part.Format("%02ld", static_cast<long>(milliseconds / 1000 % 60));
  SetDlgItemText(kSeconds, part);
  part.Format("%03ld", static_cast<long>(milliseconds % 1000));
  SetDlgItemText(kMillis, part);
  m_showing = false;
}

void CCuePointsDlg::OnOffsetChanged() {
  if (!m_showing) m_unsaved = true;
}

bool CCuePointsDlg::SaveEdited() {
  // With no valid selection there is nothing to save, which counts as success.
  if (m_selected < 0 || m_selected >= static_cast<int>(m_points.size())) {
    m_unsaved = false;
    return true;
  }
  const tCuePoint& point = m_points[m_selected];
  CString minutes, seconds, millis;
  GetDlgItemText(kMinutes, minutes);
  GetDlgItemText(kSeconds, seconds);
  GetDlgItemText(kMillis, millis);
  LONG offset = 0;
  // An offset before the song start or past its end, or a field that is not all digits, is
  // refused.
  if (!ReadCueOffsetFields(minutes, seconds, millis, m_songEnd, offset) || offset < m_songStart) {
    // A value the song cannot have: the fields show the stored one again.
    LONG stored = 0;
    ParseStoredCueOffset(point.offset, stored);
    ShowOffset(stored);
    m_unsaved = false;
    return false;
  }
  // Copied because Reload replaces m_points, which `point` refers into.
  const CString name = point.name;
  // A result other than 1 means no row had this name any more, so the list is reloaded to show
  // what is stored.
  if (SaveCueOffset(*m_pDb, m_songId, name, qh::dblib::FormatSongLength(offset)) != 1) {
    RecorderMessage(IDS_CUE_GONE, MB_OK | MB_ICONEXCLAMATION);
    m_unsaved = false;
    Reload();
    return false;
  }
  m_offset = offset;
  m_unsaved = false;
  Reload(name);
  return true;
}

bool CCuePointsDlg::SettleUnsaved() {
  if (!m_unsaved) return true;
  int answer = RecorderMessage(IDS_CUE_NOT_SAVED, MB_YESNOCANCEL | MB_ICONQUESTION);
  if (answer == IDCANCEL) return false;
  // The save's own result is not looked at. Yes and No both end with the edit settled.
  if (answer == IDYES) SaveEdited();
  m_unsaved = false;
  return true;
}

void CCuePointsDlg::LoadSelected() {
  m_selected = List()->GetNextItem(-1, LVNI_SELECTED);
  // m_selected keeps the list's selection even when it is out of range, and the fields then keep
  // what they showed.
  if (m_selected < 0 || m_selected >= static_cast<int>(m_points.size())) return;
  LONG offset = 0;
  // A stored text that does not parse shows as 0.
  ParseStoredCueOffset(m_points[m_selected].offset, offset);
  ShowOffset(offset);
  m_unsaved = false;
  Help(IDS_CUE_HELP_OFFSET);
}

void CCuePointsDlg::OnEdit() {
  Guarded([&] {
    if (SettleUnsaved()) LoadSelected();
  });
}

void CCuePointsDlg::OnListDoubleClick(NMHDR*, LRESULT* result) {
  *result = 0;
  OnEdit();
}

void CCuePointsDlg::OnListClick(NMHDR*, LRESULT* result) {
  *result = 0;
  Help(IDS_CUE_HELP_BUTTONS);
}

void CCuePointsDlg::OnNameFocus() { Help(IDS_CUE_HELP_NAME); }

void CCuePointsDlg::OnNew() {
  Guarded([&] {
    if (!SettleUnsaved()) return;
    CString typed;
    GetDlgItem(kName)->GetWindowText(typed);
    // Trim changes `typed` in place, and CleanCueName then replaces the characters not allowed in
    // a name and cuts it to 32 characters.
    const CString name = CleanCueName(typed.Trim());
    if (name.IsEmpty()) {
      RecorderMessage(IDS_REQUIRED, MB_OK | MB_ICONEXCLAMATION);
      return;
    }
    // The new point takes the player's position, kept within the song. With no open player the
    // position is 0.
    const LONG offset = Clamp(Position());
    if (m_pDb->AddCuePoint(m_songId, name, qh::dblib::FormatSongLength(offset)) != 1) {
      const CString reason = LastLibraryError();
      // The name taken is the user's to change; anything else is the library's refusal, said as it is.
      if (HasCuePoint(name))
        RecorderMessage(IDS_CUE_EXISTS, MB_OK | MB_ICONEXCLAMATION);
      else
        SayRefused(reason);
      return;
    }
    GetDlgItem(kName)->SetWindowText("");
    Reload(name);
    ShowOffset(offset);
    m_unsaved = false;
  });
}

void CCuePointsDlg::OnSave() {
  Guarded([&] { SaveEdited(); });
}

void CCuePointsDlg::OnDelete() {
  Guarded([&] {
    if (!SettleUnsaved()) return;
    int row = List()->GetNextItem(-1, LVNI_SELECTED);
    if (row < 0 || row >= static_cast<int>(m_points.size())) return;
    // Copied before the message box and Reload, because both can change m_points.
    const CString name = m_points[row].name;
    if (AfxMessageBox(StringTableFormat(IDS_CUE_DELETE_ASK, name.GetString()), MB_YESNO | MB_ICONQUESTION) != IDYES)
      return;
    // A point another user deleted first is gone as asked; one still there was refused by the library.
    if (m_pDb->DeleteCuePoint(m_songId, name) != 1) {
      const CString reason = LastLibraryError();
      if (HasCuePoint(name)) SayRefused(reason);
    }
    Reload();
  });
}

bool CCuePointsDlg::HasCuePoint(const CString& name) {
  SHORT number = 0;
  return m_pDb->GetCueNumber(m_songId, name, number) == 1;
}

CString CCuePointsDlg::LastLibraryError() const {
  CString reason;
  m_pDb->GetLastError(reason);
  return reason;
}

void CCuePointsDlg::SayRefused(const CString& reason) {
  AfxMessageBox(StringTableFormat(IDS_CUE_NOT_WRITTEN, reason.GetString()), MB_OK | MB_ICONEXCLAMATION);
}

void CCuePointsDlg::Move(int step) {
  int row = List()->GetNextItem(-1, LVNI_SELECTED);
  int neighbour = row + step;
  // The list is in number order, so step -1 exchanges with the row above and +1 with the row
  // below. The first row moved up or the last moved down does nothing.
  if (row < 0 || neighbour < 0 || neighbour >= static_cast<int>(m_points.size())) return;
  const CString name = m_points[row].name;
  if (SwapCueNumbers(*m_pDb, m_songId, name, m_points[neighbour].name) != 1) {
    RecorderMessage(IDS_CUE_GONE, MB_OK | MB_ICONEXCLAMATION);
    Reload();
    return;
  }
  // Reselects the moved point by name, which now sits at its new row.
  Reload(name);
}

void CCuePointsDlg::OnUp() {
  Guarded([&] { Move(-1); });
}

void CCuePointsDlg::OnDown() {
  Guarded([&] { Move(1); });
}

LONG CCuePointsDlg::Position() const { return m_playerOpen ? m_player.GetPosition() : 0; }

// Keeps an offset within m_songStart..m_songEnd. For example, Back at 1000 ms asks for -1000,
// which becomes 0.
LONG CCuePointsDlg::Clamp(LONG milliseconds) const { return std::clamp(milliseconds, m_songStart, m_songEnd); }

void CCuePointsDlg::OnSetCurrent() {
  ShowOffset(Clamp(Position()));
  // Set by hand because ShowOffset suppresses the change notifications.
  m_unsaved = true;
}

void CCuePointsDlg::SeekAndPlay(LONG milliseconds) {
  if (!m_playerOpen) return;
  // Halt first so that the seek happens on a stopped player, then Run starts playback from the new
  // place.
  m_player.Halt();
  m_player.Seek(Clamp(milliseconds));
  m_player.Run();
}

void CCuePointsDlg::OnPlayCue() {
  int row = List()->GetNextItem(-1, LVNI_SELECTED);
  if (row < 0 || row >= static_cast<int>(m_points.size())) return;
  LONG offset = 0;
  ParseStoredCueOffset(m_points[row].offset, offset);
  SeekAndPlay(offset);
}

void CCuePointsDlg::OnToStart() { SeekAndPlay(m_songStart); }

void CCuePointsDlg::OnToEnd() {
  if (!m_playerOpen) return;
  m_player.Halt();
  // Goes to the end without running, so playback stays stopped there.
  m_player.Seek(m_songEnd);
}

void CCuePointsDlg::OnForward() { SeekAndPlay(Position() + kJumpMilliseconds); }
void CCuePointsDlg::OnBack() { SeekAndPlay(Position() - kJumpMilliseconds); }
void CCuePointsDlg::OnStop() { m_player.Halt(); }
void CCuePointsDlg::OnPlay() { m_player.Run(); }

void CCuePointsDlg::OnHScroll(UINT code, UINT position, CScrollBar* scrollBar) {
  if (scrollBar != nullptr && scrollBar->GetDlgCtrlID() == static_cast<int>(kSlider)) {
    Help(IDS_CUE_HELP_SLIDER);
    // The song moves when the user lets go of the slider, not at every step of a drag.
    if (code == TB_ENDTRACK)
      SeekAndPlay(static_cast<LONG>(static_cast<CSliderCtrl*>(GetDlgItem(kSlider))->GetPos()) * 1000);
  }
  CDialog::OnHScroll(code, position, scrollBar);
}

void CCuePointsDlg::OnTimer(UINT_PTR id) {
  if (id != kPositionTimer) return;
  const CString mode = m_player.GetModeText();
  CString shown;
  GetDlgItemText(kMode, shown);
  if (shown != mode) {
    SetDlgItemText(kMode, mode);
    // Only a changed mode is redrawn, and Invalidate makes OnCtlColor pick the matching brush
    // again.
    GetDlgItem(kMode)->Invalidate();
  }
  const LONG position = Position();
  SetDlgItemText(kPosition, qh::dblib::FormatSongLength(position));
  auto* slider = static_cast<CSliderCtrl*>(GetDlgItem(kSlider));
  // While the slider has the mouse capture the user is dragging it, so the timer does not move the
  // thumb under the pointer.
  if (CWnd::GetCapture() != slider) slider->SetPos(static_cast<int>(position / 1000));
}

HBRUSH CCuePointsDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT kind) {
  if (wnd != nullptr && wnd->GetDlgCtrlID() == static_cast<int>(kMode)) {
    // Transparent text lets the returned brush show as the colour: green while playing or seeking,
    // yellow otherwise.
    dc->SetBkMode(TRANSPARENT);
    CString mode;
    GetDlgItemText(kMode, mode);
    return mode == "playing" || mode == "seeking" ? m_active : m_idle;
  }
  return CDialog::OnCtlColor(dc, wnd, kind);
}

void CCuePointsDlg::OnDestroy() {
  // The timer is stopped before the player, so no tick reads a closed player. m_playerOpen then
  // makes Position return 0.
  KillTimer(kPositionTimer);
  m_player.Stop();
  m_playerOpen = false;
  CDialog::OnDestroy();
}
