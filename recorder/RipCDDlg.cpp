/*
 * Drives the CD rip dialog in two phases. Before a rip, a one-second timer polls the MCI device's
 * mode to notice inserts and ejects, keep the track, position and length displays current and step
 * the intro and scan modes, while a CCddbClient names the disc through callbacks on this dialog.
 * OnRip closes the device, locks the controls, snapshots the names and posts kMsgRipTrack; each
 * such message finishes the previous track in m_run and starts the next selected one into a
 * temporary file, and the extraction control's track-done event posts it again. EndRun, OnCancel
 * and OnDestroy close m_run; Ripped builds the result from its whole files.
 */
#include "recorder/RipCDDlg.h"

#include <algorithm>
#include <cstdlib>

#include "platform/cd/CdExtractionControl.h"
#include "platform/core/FileApi.h"
#include "platform/core/StringTable.h"
#include "platform/ui/AfxControls.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/WinApp.h"
#include "recorder/RecorderGuard.h"
#include "recorder/RecorderIds.h"
#include "recorder/SongPicks.h"
#include "recorder/capture/AlbumDialogs.h"

namespace {

// Indexes match m_copyType, which OnInitDialog limits to 0 through 2, the three entries here.
constexpr const char* kCopyTypes[] = {"Normal", "Sync Mode", "Burst Mode"};

void StopBox(const CString& text) { AfxMessageBox(text, MB_OK | MB_ICONSTOP); }

// "mm:ss" of an MCI "mm:ss:ff" or "tt:mm:ss:ff" text, as seconds.
int SecondsOf(const CString& minutesSeconds) {
  // Example: "03:25" gives 3*60+25 = 205; texts shorter than five characters give 0.
  if (minutesSeconds.GetLength() < 5) return 0;
  return std::atoi(minutesSeconds.Left(2)) * 60 + std::atoi(minutesSeconds.Mid(3, 2));
}

}  // namespace

BEGIN_MESSAGE_MAP(CRipCDDlg, CDialog)
  ON_WM_TIMER()
  ON_WM_HSCROLL()
  ON_WM_CTLCOLOR()
  ON_WM_DESTROY()
  ON_MESSAGE(kMsgRipTrack, OnRipTrack)
  ON_MESSAGE(kMsgCddbConnected, OnCddbConnected)
  ON_MESSAGE(kMsgCddbReply, OnCddbReply)
  ON_BN_CLICKED(CRipCDDlg::kEject, OnEject)
  ON_BN_CLICKED(CRipCDDlg::kPlay, OnPlayButton)
  ON_BN_CLICKED(CRipCDDlg::kStop, OnStopButton)
  ON_BN_CLICKED(CRipCDDlg::kModeNormal, OnModeNormal)
  ON_BN_CLICKED(CRipCDDlg::kModeIntro, OnModeIntro)
  ON_BN_CLICKED(CRipCDDlg::kModeScan, OnModeScan)
  ON_NOTIFY(UDN_DELTAPOS, CRipCDDlg::kSecondsSpin, OnSecondsChange)
  ON_BN_CLICKED(CRipCDDlg::kRip, OnRip)
  ON_BN_CLICKED(CRipCDDlg::kSelectAll, OnSelectAll)
  ON_BN_CLICKED(CRipCDDlg::kClearAll, OnClearAll)
  ON_LBN_SELCHANGE(CRipCDDlg::kTracks, OnTrackSelChange)
  ON_BN_CLICKED(CRipCDDlg::kUseFreeDb, OnUseFreeDb)
  ON_BN_CLICKED(CRipCDDlg::kCddbHello, OnCddbHello)
  ON_CBN_SELCHANGE(CRipCDDlg::kCopyType, OnCopyTypeChange)
  ON_BN_CLICKED(CRipCDDlg::kIdentifiedIncorrectly, OnIdentifiedIncorrectly)
END_MESSAGE_MAP()

CRipCDDlg::CRipCDDlg(tQHDb* songDb, tStorage* storage, tQHFRDb* albumDb, CWnd* parent)
    : CDialog(IDD_RIP_CD, parent), m_pDb(songDb), m_pStorage(storage), m_albumDb(albumDb) {
  // The extraction control and capture dialog classes are registered here, before DoModal creates
  // the controls that use them.
  RegisterCdExtractionControlClass();
  RegisterCaptureDialogs();
}

CRipCDDlg::~CRipCDDlg() {
  // The brushes live as long as the dialog because OnCtlColor hands them out; only those created
  // are deleted.
  for (HBRUSH brush : {m_black, m_red, m_darkRed, m_green, m_yellow, m_white})
    if (brush != nullptr) DeleteObject(brush);
}

void CRipCDDlg::Setup(char driveLetter, CWnd* mainDialog, const CString& tempFolder) {
  m_driveLetter = driveLetter;
  m_mainDialog = mainDialog;
  m_tempFolder = tempFolder;
}

int CRipCDDlg::ModeClass(const CString& mode) {
  if (mode == "open") return 1;
  if (mode == "paused") return 2;
  if (mode == "playing") return 3;
  if (mode == "seeking") return 4;
  if (mode == "stopped") return 5;
  return 0;
}

void CRipCDDlg::MciError(const CString& text) {
  // MCI errors go to the main dialog's status line, and only while that window exists.
  if (m_mainDialog != nullptr && m_mainDialog->GetSafeHwnd() != nullptr)
    m_mainDialog->SetDlgItemText(kMainStatus, StringTableFormat(IDS_RIP_MCI_ERROR, text.GetString()));
}

void CRipCDDlg::EnableControls(std::initializer_list<int> ids, bool enable) {
  for (int id : ids)
    if (CWnd* control = GetDlgItem(id)) control->EnableWindow(enable ? TRUE : FALSE);
}

void CRipCDDlg::Guarded(const std::function<void()>& work, int endResult) {
  // On a handled failure the drive and extraction are stopped before the dialog ends with the
  // given result.
  if (RunRecorderGuarded(work)) return;
  StopAll();
  EndDialog(endResult);
}

// ---- Start ----

void CRipCDDlg::MakeFontsAndBrushes() {
  // The fonts are members because the controls keep using them after SetFont.
  m_bigFont.CreateFont(48, 0, 0, 0, 700, 0, 0, 0, 0, 2, 0, 2, 0, "Arial");
  m_mediumFont.CreateFont(36, 0, 0, 0, 700, 0, 0, 0, 0, 2, 0, 2, 0, "Arial");
  m_smallFont.CreateFont(14, 0, 0, 0, 700, 0, 0, 0, 0, 2, 0, 2, 0, "Arial");
  for (int id : {kCurrentTrack, kTotalTracks}) GetDlgItem(id)->SetFont(&m_bigFont);
  for (int id : {kTrackPosition, kTrackLength}) GetDlgItem(id)->SetFont(&m_mediumFont);
  for (int id : {kTracks, kStatus}) GetDlgItem(id)->SetFont(&m_smallFont);
  m_black = CreateSolidBrush(RGB(0, 0, 0));
  m_red = CreateSolidBrush(RGB(255, 0, 0));
  m_darkRed = CreateSolidBrush(RGB(125, 0, 0));
  m_green = CreateSolidBrush(RGB(0, 255, 20));
  m_yellow = CreateSolidBrush(RGB(255, 255, 0));
  m_white = CreateSolidBrush(RGB(255, 255, 255));
}

bool CRipCDDlg::StartDrive() {
  // m_deviceOpen is set only after a successful open, so StopAll closes only an opened device.
  if (!m_mci.Open(m_driveLetter)) {
    MciError(m_mci.GetErrorText());
    StopBox(StringTableFormat(IDS_RIP_CANNOT_OPEN, m_driveLetter));
    return false;
  }
  m_deviceOpen = true;
  FillGenreCombo(m_pDb, Genres(), "");
  m_device = m_mci.GetDeviceID();
  m_mci.FindCdDrives();
  const int index = m_mci.GetCdDriveLetters().Find(m_driveLetter);
  // The extraction control takes a drive index; a letter not in the list falls back to index 0.
  m_driveIndex = index < 0 ? 0 : index;
  // tmsf makes positions read as track:minute:second:frame, which UpdateCurrentTrack and OnHScroll
  // rely on.
  if (!m_mci.SetTimeFormat(0, "tmsf")) {
    StopBox(StringTableText(IDS_RIP_MCI_FAILED));
    return false;
  }
  // The starting mode decides in OnInitDialog whether a disc is already present.
  m_mci.GetStatus("mode", m_previousMode, 0);
  return true;
}

void CRipCDDlg::SetupControls() {
  GetDlgItem(kSeconds)->EnableWindow(FALSE);
  auto* spin = static_cast<CSpinButtonCtrl*>(GetDlgItem(kSecondsSpin));
  spin->SetBuddy(GetDlgItem(kSeconds));
  // Intro and scan steps run from 5 to 60 seconds, 10 by default, the same range OnSecondsChange
  // clamps to.
  spin->SetRange(5, 60);
  spin->SetPos(10);
  m_seconds = 10;
  CheckRadioButton(kModeNormal, kModeScan, kModeNormal);
  CheckDlgButton(kUseFreeDb, m_useCddb ? BST_CHECKED : BST_UNCHECKED);
  CWinApp* app = AfxGetApp();
  if (app != nullptr) {
    const std::pair<int, UINT> icons[] = {{kPlay, IDI_RIP_PLAY}, {kEject, IDI_RIP_EJECT}, {kStop, IDI_RIP_STOP}};
    for (auto [id, icon] : icons)
      GetDlgItem(id)->SendMessage(BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(app->LoadIcon(icon)));
  }
  if (HBITMAP hello = LoadBitmap(nullptr, MAKEINTRESOURCE(IDB_RIP_HELLO)))
    GetDlgItem(kCddbHello)->SendMessage(BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(hello));
  m_extraction.SubclassWindow(::GetDlgItem(m_hWnd, kExtraction));
  m_extraction.SetEventSink([this](DISPID event, LONG value) {
    switch (event) {
      // Track done is posted, so the next track starts from the message loop rather than inside
      // the control's event.
      case qh::cd::CdExtractionControl::kEventTrackDone: PostMessage(kMsgRipTrack); break;
      case qh::cd::CdExtractionControl::kEventProgress:
        // The progress, on the 0 to 1000 scale OnRipTrack sets, is handed to m_run when the track
        // is finished.
        m_progress = value;
        static_cast<CProgressCtrl*>(GetDlgItem(kTrackProgress))->SetPos(value);
        break;
      // m_extracting tells StopAll whether the control has to be stopped.
      case qh::cd::CdExtractionControl::kEventRunning: m_extracting = true; break;
      case qh::cd::CdExtractionControl::kEventStopped: m_extracting = false; break;
      default: break;
    }
  });
  ShowRipCount();
}

BOOL CRipCDDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  Guarded([&] {
    MakeFontsAndBrushes();
    SetWindowText(StringTableFormat(IDS_RIP_CAPTION, m_driveLetter));
    // An out-of-range copy type falls back to the first one.
    if (m_copyType < 0 || m_copyType > 2) m_copyType = 0;
    auto* copyTypes = static_cast<CComboBox*>(GetDlgItem(kCopyType));
    for (const char* type : kCopyTypes) copyTypes->AddString(type);
    copyTypes->SetCurSel(m_copyType);
    // A drive that cannot be opened or set to tmsf ends the dialog after its box.
    if (!StartDrive()) {
      StopAll();
      EndDialog(IDCANCEL);
      return;
    }
    SetupControls();
    CString version = m_version;
    // The client talks back to this dialog, so it is made only after the controls it fills are set
    // up.
    m_cddb = std::make_unique<CCddbClient>(*this, m_useCddb != FALSE, m_cddbServer, kHelloAddress, version, m_albumDb);
    // Without the lookup, album and artist are cleared, which also selects the first genre.
    if (!m_useCddb) SetAlbumArtist(CString(), CString());
    else m_cddb->Setup();
    const int modeClass = ModeClass(m_previousMode);
    // Class 0 or 1 (open, or any unlisted mode such as not ready) means no disc; otherwise the
    // disc is identified and, with audio tracks, shown.
    if (modeClass <= 1) {
      ShowIdle();
    } else {
      IdentifyDisc(true);
      if (AudioTrackCount() > 0) ShowDiscPresent(m_previousMode);
    }
    // Without its timer the dialog cannot follow the drive, so it ends.
    if (SetTimer(kTimer, 1000) == 0) {
      StopBox(StringTableText(IDS_NO_TIMER));
      StopAll();
      EndDialog(IDCANCEL);
    }
  });
  return TRUE;
}

// Reads the disc's table of contents and names it. Only the disc found at the start is checked against
// the songs already stored.
void CRipCDDlg::IdentifyDisc(bool showExisting) {
  CString mciError;
  // The count of audio tracks comes back; an MCI error text alongside it is shown but does not
  // stop the lookup.
  const int audioTracks = m_cddb->QueryCddb(m_device, mciError);
  if (!mciError.IsEmpty()) MciError(mciError);
  if (audioTracks > 0 && showExisting) {
    std::vector<CString> lines;
    // A negative count means the library could not be read; a positive one lists the stored songs
    // in a box.
    const int stored = m_cddb->FindExistingSongs(m_pDb, m_pStorage, lines);
    if (stored < 0) SayLibraryUnreadable(*m_pDb, "The songs stored from this CD");
    if (stored > 0) {
      CSongsFromAlbumDlg existing(this);
      existing.m_songs = lines;
      existing.DoModal();
    }
  }
  // With the lookup off, the album database's embedded entry is tried; without one, the names are
  // cleared.
  if (!m_cddb->IsActive()) {
    if (!m_cddb->LookupEmbeddedAlbum()) SetAlbumArtist(CString(), CString());
  } else if (!showExisting) {
    // A disc inserted later: the album database first, then the server.
    SetDlgItemText(kCddbStatus, "Querying new CD...");
    m_cddb->OnLookupCd(0);
  }
  // A disc without audio tracks shows as empty.
  if (audioTracks == 0) ShowIdle();
}

void CRipCDDlg::ShowIdle() {
  SetDlgItemText(kStatus, StringTableText(IDS_RIP_INSERT_CD));
  m_playing = false;
  EnableControls({kPlay, kStop, kTracks}, false);
  SetDlgItemText(kTrackPosition, "--:--");
  SetDlgItemText(kTrackLength, "--:--");
  SetDlgItemText(kCurrentTrack, "--");
  SetDlgItemText(kTotalTracks, "--");
  // Zero makes the next UpdateCurrentTrack redraw the track fields.
  m_currentTrack = 0;
}

void CRipCDDlg::ShowDiscPresent(const CString& mode) {
  CString upper = mode;
  upper.MakeUpper();
  SetDlgItemText(kStatus, upper);
  EnableControls({kPlay, kStop, kTracks}, true);
  m_currentTrack = 0;
  UpdateCurrentTrack();
  UpdateLength();
}

int CRipCDDlg::AudioTrackCount() const { return m_cddb ? static_cast<int>(m_cddb->AudioTrackNumbers().size()) : 0; }

int CRipCDDlg::TrackOfEntry(int entry) const {
  const std::vector<int>& tracks = m_cddb->AudioTrackNumbers();
  // An entry outside the list maps to entry + 1.
  return entry >= 0 && entry < static_cast<int>(tracks.size()) ? tracks[static_cast<size_t>(entry)] : entry + 1;
}

int CRipCDDlg::EntryOfTrack(int track) const {
  const std::vector<int>& tracks = m_cddb->AudioTrackNumbers();
  for (size_t entry = 0; entry < tracks.size(); ++entry)
    if (tracks[entry] == track) return static_cast<int>(entry);
  // -1 when the track is not in the audio track list.
  return -1;
}

// ---- Following the drive ----

void CRipCDDlg::OnTimer(UINT_PTR id) {
  // While ripping the drive is not polled.
  if (id != kTimer || m_ripping) return;
  Guarded([&] {
    CString mode;
    if (!m_mci.GetStatus("mode", mode, 0)) MciError(m_mci.GetErrorText());
    // An unchanged mode only updates the position, unless the slider is being dragged; open and
    // not ready fall through every tick.
    if (mode == m_previousMode && mode != "open" && mode != "not ready") {
      if (!m_seeking) UpdateCurrentTrack();
      return;
    }
    const int modeClass = ModeClass(mode);
    // No disc: the displays and track list are cleared and the mode is kept as read; when it is
    // open or not ready the next disc counts as inserted.
    if (modeClass <= 1) {
      ShowIdle();
      SetAlbumArtist(CString(), CString());
      ClearTrackList();
      m_previousMode = mode;
      return;
    }
    // Coming from open or not ready means a new disc: it is identified and, if it has audio
    // tracks, its first one starts playing.
    const bool inserted = m_previousMode == "open" || m_previousMode == "not ready";
    CString upper = mode;
    upper.MakeUpper();
    if (inserted) {
      IdentifyDisc(false);
      if (AudioTrackCount() > 0) {
        EnableControls({kPlay, kStop, kTracks}, true);
        SetDlgItemText(kStatus, upper);
        PlayTrack(TrackOfEntry(0));
      }
      m_previousMode = upper;
      return;
    }
    if (!m_seeking) UpdateCurrentTrack();
    // Mode class 3 is playing; the status colour in OnCtlColor follows this flag.
    m_playing = modeClass == 3;
    if (m_playing && m_playMode != kNormal) {
      PlayStep();
      return;  // a play-mode step leaves the previous mode as it was
    }
    SetDlgItemText(kStatus, upper);
    m_previousMode = upper;
  });
}

void CRipCDDlg::PlayStep() {
  if (m_playMode == kIntro) {
    // The counter is compared before it grows: an intro of n seconds plays about n + 1.
    if (m_ticks++ >= m_seconds) {
      const int entry = EntryOfTrack(m_currentTrack);
      // The last entry keeps playing; there is no wrap to the first.
      if (entry >= 0 && entry + 1 < AudioTrackCount()) PlayTrack(TrackOfEntry(entry + 1));
    }
    return;
  }
  // Scan waits m_seconds + 1 ticks, then jumps ahead twice m_seconds: at 10 seconds and a position
  // of 65000 ms it seeks to 85000.
  if (m_ticks++ <= m_seconds) return;
  // The position is read and the seek made in milliseconds, then tmsf is restored for the rest of
  // the dialog.
  m_mci.SetTimeFormat(0, "ms");
  CString position;
  if (m_mci.GetStatus("position", position, 0)) {
    CString target;
    target.Format("%ld", std::atol(position) + static_cast<long>(m_seconds) * 2000);
    m_mci.Stop(0);
    if (!m_mci.Seek(target, 0) || !m_mci.Play(0)) MciError(m_mci.GetErrorText());
  } else {
    MciError(m_mci.GetErrorText());
  }
  m_mci.SetTimeFormat(0, "tmsf");
  UpdateLength();
  m_ticks = 0;
}

void CRipCDDlg::UpdateCurrentTrack() {
  CString reply;
  if (!m_mci.GetStatus("current track", reply, 0)) return;
  const int track = std::atoi(reply);
  // Only a new positive track number redraws the track fields and moves the list caret.
  if (track != m_currentTrack && track > 0) {
    m_currentTrack = track;
    const int entry = EntryOfTrack(track);
    if (entry >= 0) Tracks()->SendMessage(LB_SETCARETINDEX, static_cast<WPARAM>(entry), FALSE);
    CString text;
    text.Format("%02u", static_cast<unsigned>(track));
    SetDlgItemText(kCurrentTrack, text);
    text.Format("%02u", static_cast<unsigned>(m_cddb->Toc().totalTracks));
    SetDlgItemText(kTotalTracks, text);
    UpdateLength();
  }
  CString position;
  // A tmsf position "tt:mm:ss:ff" gives "mm:ss" from offset 3; shorter replies are ignored.
  if (!m_mci.GetPosition(position, 0) || position.GetLength() < 8) return;
  const CString minutesSeconds = position.Mid(3, 5);
  SetDlgItemText(kTrackPosition, minutesSeconds);
  static_cast<CSliderCtrl*>(GetDlgItem(kPosition))->SetPos(SecondsOf(minutesSeconds));
}

void CRipCDDlg::UpdateLength() {
  // With no current track there is no length to ask for.
  if (m_currentTrack <= 0) return;
  CString item, length;
  item.Format("length track %u", static_cast<unsigned>(m_currentTrack));
  if (!m_mci.GetStatus(item, length, 0)) {
    MciError(m_mci.GetErrorText());
    return;
  }
  SetDlgItemText(kTrackLength, length.Left(5));
  auto* bar = static_cast<CSliderCtrl*>(GetDlgItem(kPosition));
  // The slider runs in seconds of the track, with a tick every 10.
  bar->SetRange(0, SecondsOf(length.Left(5)), TRUE);
  bar->SetTicFreq(10);
}

void CRipCDDlg::PlayTrack(int track) {
  CString position;
  position.Format("%u", static_cast<unsigned>(track));
  m_mci.Stop(0);
  if (!m_mci.Seek(position, 0) || !m_mci.Play(0)) MciError(m_mci.GetErrorText());
  m_currentTrack = 0;  // shown anew from the drive
  UpdateCurrentTrack();
  // Set after the refresh, so PlayStep's intro counts from the requested track even before the
  // drive reports it.
  m_currentTrack = track;
  m_ticks = 0;
}

void CRipCDDlg::OnHScroll(UINT code, UINT, CScrollBar* scrollBar) {
  if (scrollBar == nullptr || scrollBar->GetDlgCtrlID() != kPosition) return;
  // While the thumb is dragged the timer leaves the slider alone; the seek happens once, on
  // release.
  if (code == TB_THUMBTRACK) {
    m_seeking = true;
    return;
  }
  if (code != TB_ENDTRACK) return;
  m_seeking = false;
  const int seconds = static_cast<CSliderCtrl*>(GetDlgItem(kPosition))->GetPos();
  CString position;
  // Example: track 3 at 205 seconds seeks to "03:03:25".
  position.Format("%02u:%02d:%02d", static_cast<unsigned>(m_currentTrack), seconds / 60, seconds % 60);
  m_mci.Stop(0);
  if (!m_mci.Seek(position, 0) || !m_mci.Play(0)) MciError(m_mci.GetErrorText());
}

HBRUSH CRipCDDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT kind) {
  const int id = wnd != nullptr ? wnd->GetDlgCtrlID() : 0;
  if (id == kStatus) {
    dc->SetBkMode(TRANSPARENT);
    // The status text is drawn on green while playing, yellow otherwise.
    return m_playing ? m_green : m_yellow;
  }
  if (id == kCurrentTrack || id == kTotalTracks || id == kTrackPosition || id == kTrackLength || id == kCurrentLabel ||
      id == kTotalLabel) {
    dc->SetTextColor(RGB(200, 60, 60));
    dc->SetBkMode(TRANSPARENT);
    return m_black;
  }
  return CDialog::OnCtlColor(dc, wnd, kind);
}

// ---- Player buttons ----

void CRipCDDlg::OnEject() {
  Guarded([&] {
    CString mode;
    m_mci.GetStatus("mode", mode, 0);
    // The door call is chosen by the mode: open gets TRUE, any other mode stops play first and
    // gets FALSE.
    if (mode == "open") {
      if (!m_mci.SetDoor(TRUE)) MciError(m_mci.GetErrorText());
    } else {
      m_mci.Stop(0);
      if (!m_mci.SetDoor(FALSE)) MciError(m_mci.GetErrorText());
    }
    m_ticks = 0;
  });
}

void CRipCDDlg::OnPlayButton() {
  if (!m_mci.Play(0)) MciError(m_mci.GetErrorText());
  // Play restarts the intro or scan count.
  m_ticks = 0;
}

void CRipCDDlg::OnStopButton() {
  if (!m_mci.Stop(0)) MciError(m_mci.GetErrorText());
}

void CRipCDDlg::SetPlayMode(int mode) {
  m_playMode = mode;
  GetDlgItem(kSeconds)->EnableWindow(mode == kNormal ? FALSE : TRUE);
  // Intro and scan take their step from the spin; normal mode disables the seconds field.
  if (mode != kNormal) m_seconds = static_cast<CSpinButtonCtrl*>(GetDlgItem(kSecondsSpin))->GetPos();
  m_ticks = 0;
}

void CRipCDDlg::OnModeNormal() { SetPlayMode(kNormal); }
void CRipCDDlg::OnModeIntro() { SetPlayMode(kIntro); }
void CRipCDDlg::OnModeScan() { SetPlayMode(kScan); }

void CRipCDDlg::OnSecondsChange(NMHDR* header, LRESULT* result) {
  auto* change = reinterpret_cast<NMUPDOWN*>(header);
  // The new position is clamped: 60 with a step of +1 stays 60.
  m_seconds = std::clamp(change->iPos + change->iDelta, 5, 60);
  *result = 0;
}

// ---- Tracks and names ----

void CRipCDDlg::ShowRipCount() {
  // GetSelCount is negative for a list without multiple selection, which shows as 0.
  const int selected = Tracks()->GetSelCount();
  SetDlgItemText(kRip, StringTableFormat(IDS_RIP_BUTTON, selected > 0 ? selected : 0));
  // Rip is enabled only with at least one track selected and no rip running.
  GetDlgItem(kRip)->EnableWindow(selected >= 1 && !m_ripping ? TRUE : FALSE);
}

void CRipCDDlg::OnSelectAll() {
  if (Tracks()->GetCount() > 0) Tracks()->SelItemRange(TRUE, 0, Tracks()->GetCount() - 1);
  ShowRipCount();
}

void CRipCDDlg::OnClearAll() {
  if (Tracks()->GetCount() > 0) Tracks()->SelItemRange(FALSE, 0, Tracks()->GetCount() - 1);
  ShowRipCount();
}

void CRipCDDlg::OnTrackSelChange() {
  Guarded([&] {
    const int caret = Tracks()->GetCaretIndex();
    // Moving the caret to another audio track plays it.
    if (caret >= 0 && caret < AudioTrackCount() && TrackOfEntry(caret) != m_currentTrack)
      PlayTrack(TrackOfEntry(caret));
    ShowRipCount();
  });
}

void CRipCDDlg::OnUseFreeDb() {
  m_useCddb = IsDlgButtonChecked(kUseFreeDb) == BST_CHECKED ? TRUE : FALSE;
  if (!m_useCddb && m_cddb) m_cddb->SetActive(false);
}

void CRipCDDlg::OnCddbHello() {
  if (m_cddb) m_cddb->OnCddbHello();
}

void CRipCDDlg::OnCopyTypeChange() {
  const int chosen = static_cast<CComboBox*>(GetDlgItem(kCopyType))->GetCurSel();
  // With no selection in the combo the last copy type stays.
  if (chosen >= 0) m_copyType = chosen;
}

void CRipCDDlg::OnIdentifiedIncorrectly() {
  Guarded([&] {
    m_cddb->SetDefaultTitles();
    // %c gives the locale's date and time, so the album name tells when it was made.
    const CString album = COleDateTime::GetCurrentTime().Format("Album recorded on %c");
    SetDlgItemText(kAlbum, album);
    SetDlgItemText(kArtist, "Unknown");
    const int other = Genres()->FindStringExact(-1, "Other");
    // The genre falls back to the first entry when there is no "Other".
    Genres()->SetCurSel(other >= 0 ? other : 0);
    ShowRipCount();
  });
}

void CRipCDDlg::SetCddbStatus(const CString& text) { SetDlgItemText(kCddbStatus, text); }

void CRipCDDlg::ShowCddbWarning(const CString& text) { AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION); }

void CRipCDDlg::ClearTrackList() {
  Tracks()->ResetContent();
  ShowRipCount();
}

void CRipCDDlg::AddTrackListEntry(const CString& entry) { Tracks()->AddString(entry); }

void CRipCDDlg::SetAlbumArtist(const CString& album, const CString& artist) {
  SetDlgItemText(kAlbum, album);
  SetDlgItemText(kArtist, artist);
  // Empty names with the lookup off reset the genre to the first entry.
  if (album.IsEmpty() && artist.IsEmpty() && !m_useCddb && Genres()->GetCount() > 0) Genres()->SetCurSel(0);
}

void CRipCDDlg::SelectGenre(const CString& genre) {
  const int found = genre.IsEmpty() ? -1 : Genres()->FindStringExact(-1, genre);
  // An empty or unknown genre selects the first entry.
  if (Genres()->GetCount() > 0) Genres()->SetCurSel(found >= 0 ? found : 0);
}

int CRipCDDlg::ChooseAlbum(const std::vector<CString>& lines) { return RunChooseAlbum(this, lines); }

void CRipCDDlg::CancelForCddb() {
  // The lookup can end the dialog, with the drive stopped first.
  StopAll();
  EndDialog(IDCANCEL);
}

LRESULT CRipCDDlg::OnCddbConnected(WPARAM, LPARAM connection) {
  Guarded([&] {
    if (m_cddb) m_cddb->OnLookupCd(connection);
  });
  return 0;
}

LRESULT CRipCDDlg::OnCddbReply(WPARAM, LPARAM result) {
  Guarded([&] {
    if (m_cddb) m_cddb->OnHttpReply(result);
  });
  return 0;
}

// ---- Ripping ----

void CRipCDDlg::ReportExtractionError(int code) {
  StopBox(RipErrorText(code, {StringTableText(IDS_RIP_ASPI_MANAGER), StringTableText(IDS_RIP_DRIVE_IN_USE),
                              StringTableText(IDS_RIP_NO_DIGITAL_AUDIO), StringTableText(IDS_RIP_ASPI_ERROR),
                              StringTableText(IDS_RIP_EXTRACT_ERROR)}));
}

bool CRipCDDlg::StartExtraction() {
  int code = m_extraction.DispMethod4(static_cast<SHORT>(m_driveIndex));
  // The drive index is passed first and the copy type only if that returned 0; the first nonzero
  // code is reported.
  if (code == 0) code = m_extraction.DispMethod34(static_cast<SHORT>(m_copyType));
  if (code == 0) return true;
  ReportExtractionError(code);
  return false;
}

void CRipCDDlg::OnRip() {
  Guarded([&] {
    // The timer is stopped first so polling does not touch the drive during the rip.
    KillTimer(kTimer);
    // StopAll closes the MCI device before extraction starts.
    StopAll();
    if (!StartExtraction()) {
      EndDialog(IDCANCEL);
      return;
    }
    m_ripping = true;
    SetDlgItemText(kStatus, StringTableText(IDS_RIPPING));
    auto* total = static_cast<CProgressCtrl*>(GetDlgItem(kRipProgress));
    total->SetPos(0);
    // The whole-rip bar counts selected tracks; OnRipTrack steps it once per track started.
    total->SetRange32(0, Tracks()->GetSelCount());
    total->SetStep(1);
    EnableControls({kPlay, kStop, kEject, kClearAll, kSelectAll, kPosition, kTracks, kCopyType, kRip}, false);
    // Names and genre are copied before the edits are made read-only, so later edits cannot change
    // what Ripped reports.
    KeepResults();
    static_cast<CEdit*>(GetDlgItem(kArtist))->SetReadOnly(TRUE);
    static_cast<CEdit*>(GetDlgItem(kAlbum))->SetReadOnly(TRUE);
    m_nextEntry = 0;
    // The first kMsgRipTrack finishes before any track has started, with m_progress at the
    // per-track bar's full 1000.
    m_progress = 1000;
    PostMessage(kMsgRipTrack);
  });
}

RippedDisc CRipCDDlg::Ripped() const {
  RippedDisc disc{m_artist, m_album, m_genre, CString(), m_discId, {}};
  for (const RipRun::File& file : m_run.Whole()) {
    // file.entry is 1-based, set by OnRipTrack as entry + 1; an entry of 0 wraps to a huge index
    // and gets empty texts.
    const size_t entry = static_cast<size_t>(file.entry - 1);
    disc.tracks.push_back({file.path, file.cdTrack, entry < m_titles.size() ? m_titles[entry] : CString(),
                           entry < m_extended.size() ? m_extended[entry] : CString()});
  }
  return disc;
}

void CRipCDDlg::KeepResults() {
  GetDlgItemText(kArtist, m_artist);
  GetDlgItemText(kAlbum, m_album);
  m_genre.Empty();
  const int genre = Genres()->GetCurSel();
  if (genre >= 0) Genres()->GetLBText(genre, m_genre);
  m_titles = m_cddb->Titles();
  m_extended = m_cddb->ExtendedData();
  m_discId = m_cddb->DiscId();
}

// A track that could not start ends the rip; the tracks done before it are kept.
void CRipCDDlg::EndRipWith(int code) {
  ReportExtractionError(code);
  EndRun(RipEnd::kFailed);
}

void CRipCDDlg::EndRun(RipEnd how) {
  // The control is stopped whatever the dialog has heard of it: its running event may still be queued.
  if (m_extraction.GetSafeHwnd() != nullptr) m_extraction.DispMethod14();
  m_run.End(how, m_extraction.LastTrackEnd(), m_progress);
  // m_ripping is cleared before StopAll and EndDialog, so a kMsgRipTrack still queued is ignored.
  m_ripping = false;
  StopAll();
  // Completed and failed runs both return OK; only a cancel returns Cancel.
  EndDialog(how == RipEnd::kCancelled ? IDCANCEL : IDOK);
}

bool CRipCDDlg::FinishTrack() {
  const RipTrackEnd end = m_run.Finish(m_extraction.LastTrackEnd(), m_progress);
  const RipTrackTexts texts{StringTableText(IDS_RIP_STOPPED_EARLY), StringTableText(IDS_RIP_NOT_WRITTEN), StringTableText(IDS_RIP_DISK_FULL)};
  const CString text = RipTrackEndText(end, m_run.LastTrack(), m_tempFolder, texts);
  if (!text.IsEmpty()) StopBox(text);
  // The box runs its own message loop: the dialog may have ended meanwhile.
  if (!m_ripping) return false;
  // A track end that does not end the run lets the next track start.
  if (!EndsTheRun(end)) return true;
  EndRun(RipEnd::kFailed);
  return false;
}

LRESULT CRipCDDlg::OnRipTrack(WPARAM, LPARAM) {
  if (!m_ripping) return 0;
  const bool ran = RunRecorderGuarded([&] {
    if (!FinishTrack()) return;
    const int count = Tracks()->GetCount();
    int entry = m_nextEntry;
    while (entry < count && Tracks()->GetSel(entry) <= 0) ++entry;
    // No selected entry left completes the run.
    if (entry >= count) return EndRun(RipEnd::kCompleted);
    const int track = TrackOfEntry(entry);
    char fileName[MAX_PATH + 1] = {};
    // With 0 as its number GetTempFileName creates a new QHR-prefixed file in the temp folder; if
    // it fails, its system error code ends the rip.
    if (GetTempFileName(m_tempFolder, "QHR", 0, fileName) == 0) return EndRipWith(static_cast<int>(GetLastError()));
    m_extraction.DispMethod16(static_cast<SHORT>(track));
    m_extraction.DispMethod17(static_cast<SHORT>(track));
    CString number;
    number.Format("%02u", static_cast<unsigned>(track));
    SetDlgItemText(kCurrentTrack, number);
    auto* current = static_cast<CProgressCtrl*>(GetDlgItem(kTrackProgress));
    current->SetRange32(0, 1000);
    current->SetPos(0);
    // The whole-rip bar steps when a track starts, not when it finishes.
    static_cast<CProgressCtrl*>(GetDlgItem(kRipProgress))->StepIt();
    m_progress = 0;
    // From here the file is the run's: one that does not end whole is deleted with it.
    m_run.Start(fileName, track, entry + 1);
    if (const int code = m_extraction.ExtractTrack(static_cast<SHORT>(track), fileName); code != 0)
      return EndRipWith(code);
    // The next entry advances only after extraction has started.
    m_nextEntry = entry + 1;
    SetDlgItemText(kStatus, StringTableFormat(IDS_RIPPING_TRACK, track));
  });
  // RunRecorderGuarded alone does not end the dialog, so a failure during a rip ends the run here
  // as failed.
  if (!ran && m_ripping) EndRun(RipEnd::kFailed);
  return 0;
}

void CRipCDDlg::StopAll() {
  KillTimer(kTimer);
  // The MCI device is stopped and closed once; later calls find m_deviceOpen false.
  if (m_deviceOpen) {
    if (!m_mci.Stop(0)) MciError(m_mci.GetErrorText());
    if (!m_mci.Close(0)) MciError(m_mci.GetErrorText());
    m_deviceOpen = false;
  }
  // The control is stopped here only while it has reported running.
  if (m_extracting && m_extraction.GetSafeHwnd() != nullptr) m_extraction.DispMethod14();
}

void CRipCDDlg::OnCancel() {
  // Cancel during a rip ends the run as cancelled instead of just closing.
  if (m_ripping) return EndRun(RipEnd::kCancelled);
  StopAll();
  EndDialog(IDCANCEL);
}

void CRipCDDlg::OnDestroy() {
  StopAll();
  if (m_extraction.GetSafeHwnd() != nullptr) {
    m_extraction.DispMethod14();
    // A window closed in the middle of a rip is a cancel.
    if (m_ripping) m_run.End(RipEnd::kCancelled, m_extraction.LastTrackEnd(), m_progress);
    // The control is unsubclassed before the dialog's window is destroyed.
    m_extraction.UnsubclassWindow();
  }
  // The lookup client shuts down before the base destroy.
  if (m_cddb) m_cddb->Shutdown();
  CDialog::OnDestroy();
}
