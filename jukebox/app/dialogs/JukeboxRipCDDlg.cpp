/*
 * Rips selected tracks of an audio CD into temporary files and returns them, with album details,
 * through Ripped. OnInitDialog opens the first CD drive through MCI, fills the genres, subclasses
 * the extraction control, creates the CDDB client, and starts a one-second timer. The timer polls
 * the drive's mode and calls IdentifyDisc whenever the disc identity changes. The CDDB client
 * calls back into this dialog to fill the status, track list, album, artist and genre. OnRip
 * closes the MCI device, prepares the extraction control and posts jukebox::kMsgRipNextTrack. The
 * control's track-done event posts that message again after each track. OnNextTrack settles the
 * previous track in m_run and starts the next selected one. EndRun saves the fields through
 * KeepResults before the dialog ends.
 */
#include "jukebox/app/dialogs/JukeboxRipCDDlg.h"

#include <cstring>
#include <new>

#include "jukebox/app/JukeboxIds.h"
#include "jukebox/app/dialogs/LibraryUnreadable.h"
#include "platform/cd/CdExtractionControl.h"
#include "platform/core/FileApi.h"
#include "platform/core/StringTable.h"
#include "platform/ui/MessageBox.h"
#include "recorder/capture/AlbumDialogs.h"

namespace {
constexpr UINT kMciError = 61216, kOutOfMemory = 61217, kNoTimer = 61206, kSendFailed = 61251, kNotRecognised = 61252,
               kRipping = 61258, kStoppedEarly = 61263, kInsertCd = 61265, kNoDigitalAudio = 61266,
               kAspiError = 61267, kAspiManager = 61268, kDriveInUse = 61269, kExtractionError = 61270,
               kNoDrive = 61272, kCaption = 61273, kAlbumRecorded = 61276, kRipStarted = 61279, kDiskFull = 61440,
               kNotWritten = 61441;
constexpr const char* kNoMatchStatus = "Could not get CD information";
constexpr const char* kUnknownArtist = "Unkown Artist";  // spelled so where the jukebox always wrote it

void ShowStop(UINT id) { AfxMessageBox(StringTableText(id), MB_OK | MB_ICONSTOP); }
}  // namespace

BEGIN_MESSAGE_MAP(CJukeboxRipCDDlg, CDialog)
  ON_WM_TIMER()
  ON_BN_CLICKED(CJukeboxRipCDDlg::kSelectAll, OnSelectAll)
  ON_BN_CLICKED(CJukeboxRipCDDlg::kClearAll, OnClearAll)
  ON_LBN_SELCHANGE(CJukeboxRipCDDlg::kTracks, OnSelectionChange)
  ON_BN_CLICKED(CJukeboxRipCDDlg::kVersion, OnVersion)
  ON_BN_CLICKED(CJukeboxRipCDDlg::kRip, OnRip)
  ON_MESSAGE(kMsgCddbConnected, OnConnected)
  ON_MESSAGE(kMsgCddbReply, OnReply)
  ON_MESSAGE(jukebox::kMsgRipNextTrack, OnNextTrack)
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CJukeboxRipCDDlg::CJukeboxRipCDDlg(tQHDb* songDb, tStorage* storage, tQHFRDb* albumDb, CWnd* parent)
    : CDialog(IDD, parent), m_songDb(songDb), m_storage(storage), m_albumDb(albumDb) {
  // Both registrations happen before the dialog's template creates its controls.
  RegisterCdExtractionControlClass();
  RegisterCaptureDialogs();
}

CJukeboxRipCDDlg::~CJukeboxRipCDDlg() {
  if (m_versionBitmap != nullptr) DeleteObject(m_versionBitmap);
}

// 0 is an unknown or empty mode, 1 means no usable disc, and 2 to 5 mean a disc is present;
// callers test only <= 1 and >= 2.
int CJukeboxRipCDDlg::ModeClass(const CString& mode) {
  if (mode == "init" || mode == "not ready" || mode == "open") return 1;
  if (mode == "paused") return 2;
  if (mode == "playing") return 3;
  if (mode == "seeking") return 4;
  if (mode == "stopped") return 5;
  return 0;
}

void CJukeboxRipCDDlg::EndWith(int result) {
  // Timer and drive go before EndDialog, so no tick queries a closed device.
  KillTimer(kTimer);
  StopDrive();
  EndDialog(result);
}

void CJukeboxRipCDDlg::StopDrive() {
  // A device id of 0 means nothing was opened.
  if (m_mci.GetDeviceID() == 0) return;
  m_mci.Stop(0);
  m_mci.Close(0);
}

void CJukeboxRipCDDlg::MciError() { SetDlgItemText(kStatus, StringTableFormat(kMciError, m_mci.GetErrorText().GetString())); }

bool CJukeboxRipCDDlg::OpenDrive() {
  m_mci.Refresh();
  const CString letters = m_mci.GetCdDriveLetters();
  if (letters.IsEmpty()) {
    ShowStop(kNoDrive);
    return false;
  }
  // Only the first CD drive is used, so the extraction control's drive index is 0 to match.
  m_driveLetter = letters[0];
  m_driveIndex = 0;
  SetWindowText(StringTableFormat(kCaption, m_driveLetter));
  if (!m_mci.Open(m_driveLetter)) {
    ShowStop(kNotRecognised);
    return false;
  }
  // "tmsf" is MCI's tracks/minutes/seconds/frames time format.
  if (!m_mci.SetTimeFormat(0, "tmsf")) {
    ShowStop(kSendFailed);
    return false;
  }
  return true;
}

BOOL CJukeboxRipCDDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_versionBitmap = LoadBitmap(nullptr, MAKEINTRESOURCE(kVersionBitmap));
  if (m_versionBitmap != nullptr)
    GetDlgItem(kVersion)->SendMessage(BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(m_versionBitmap));
  if (!OpenDrive()) {
    // TRUE is returned even here; EndWith has already ended the dialog.
    EndWith(IDCANCEL);
    return TRUE;
  }
  for (const CString& genre : m_genres) Genres()->AddString(genre);
  if (!m_genres.empty()) Genres()->SetCurSel(0);
  m_extraction.SubclassWindow(::GetDlgItem(m_hWnd, kExtraction));
  m_extraction.SetEventSink([this](DISPID event, LONG value) {
    // PostMessage handles the next track after the control's event has returned rather than inside
    // it.
    if (event == qh::cd::CdExtractionControl::kEventTrackDone) PostMessage(jukebox::kMsgRipNextTrack);
    if (event == qh::cd::CdExtractionControl::kEventProgress) {
      // The latest progress value is kept for m_run to judge whether a track ended whole.
      m_progress = value;
      static_cast<CProgressCtrl*>(GetDlgItem(kTrackProgress))->SetPos(value);
    }
  });

  // The server-given flag is true only when m_cddbServer is not empty.
  m_cddb = std::make_unique<CCddbClient>(*this, !m_cddbServer.IsEmpty(), m_cddbServer, kHelloAddress, m_version,
                                         m_albumDb);
  m_cddb->Setup();
  CString mode;
  // A disc already present when the dialog opens is identified at once instead of on the first
  // tick; a failed status read skips this.
  if (m_mci.GetStatus("mode", mode, 0) && ModeClass(mode) >= 2) {
    CString identity;
    m_mci.GetIdentity(identity);
    IdentifyDisc(identity);
  }
  if (SetTimer(kTimer, 1000) == 0) {
    ShowStop(kNoTimer);
    EndWith(IDCANCEL);
  }
  return TRUE;
}

void CJukeboxRipCDDlg::IdentifyDisc(const CString& identity) {
  // Remembered before anything modal runs, so a timer tick meanwhile does not take it for new again.
  m_lastIdentity = identity;
  m_upc.Empty();
  m_mci.GetUpc(m_upc);
  // Reset before SetAlbumArtist, so the blanked fields stay blank instead of getting the no-match
  // placeholder from the previous disc.
  m_noMatch = false;
  SetAlbumArtist(CString(), CString());
  if (!m_genres.empty()) Genres()->SetCurSel(0);
  CString mciError;
  m_cddb->QueryCddb(m_mci.GetDeviceID(), mciError);
  if (!mciError.IsEmpty()) SetDlgItemText(kStatus, StringTableFormat(kMciError, mciError.GetString()));
  if (m_cddb->IsActive()) SetDlgItemText(kStatus, "Querying new CD...");
  // The embedded album database first; the CDDB query follows once the connection is ready.
  m_cddb->OnLookupCd(0);
  OnSelectionChange();
  ShowExistingSongs();
}

void CJukeboxRipCDDlg::ShowExistingSongs() {
  std::vector<CString> lines;
  const int stored = m_cddb->FindExistingSongs(m_songDb, m_storage, lines);
  if (stored < 0) SayLibraryUnreadable(*m_songDb, "RipCD", "The songs stored from this CD");
  // Nothing is shown when the count is zero or negative; only a positive count opens the list of
  // songs already stored.
  if (stored <= 0) return;
  CSongsFromAlbumDlg existing(this);
  existing.m_songs = lines;
  existing.DoModal();
}

void CJukeboxRipCDDlg::ForgetDisc() {
  // With the identity cleared, the same disc put back is identified again.
  m_lastIdentity.Empty();
  SetDlgItemText(kStatus, StringTableText(kInsertCd));
  SetAlbumArtist(CString(), CString());
  if (!m_genres.empty()) Genres()->SetCurSel(0);
  Tracks()->ResetContent();
  OnSelectionChange();
}

void CJukeboxRipCDDlg::OnTimer(UINT_PTR id) {
  // Ticks are skipped while ripping, and while an earlier tick's modal box is still open.
  if (id != kTimer || m_inTimer || m_ripping) return;
  m_inTimer = true;
  CString mode;
  if (!m_mci.GetStatus("mode", mode, 0)) MciError();
  // A failed status read leaves mode empty, which maps to class 0 and is treated as no disc.
  const int modeClass = ModeClass(mode);
  if (modeClass <= 1) {
    // The disc is forgotten once; the status text is rewritten on every tick while no disc is
    // ready.
    if (!m_lastIdentity.IsEmpty() || Tracks()->GetCount() > 0) ForgetDisc();
    SetDlgItemText(kStatus, StringTableText(kInsertCd));
  } else {
    CString identity;
    if (!m_mci.GetIdentity(identity)) MciError();
    if (identity != m_lastIdentity) IdentifyDisc(identity);
  }
  m_inTimer = false;
}

void CJukeboxRipCDDlg::SetCddbStatus(const CString& text) {
  // Only a prefix is compared, so longer texts that start with kNoMatchStatus also set m_noMatch.
  m_noMatch = text.Left(static_cast<int>(std::strlen(kNoMatchStatus))) == kNoMatchStatus;
  SetDlgItemText(kStatus, text);
}

void CJukeboxRipCDDlg::ShowCddbWarning(const CString& text) { AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION); }

void CJukeboxRipCDDlg::ClearTrackList() {
  Tracks()->ResetContent();
  OnSelectionChange();
}

void CJukeboxRipCDDlg::AddTrackListEntry(const CString& entry) { Tracks()->AddString(entry); }

void CJukeboxRipCDDlg::SetAlbumArtist(const CString& album, const CString& artist) {
  if (m_noMatch && album.IsEmpty() && artist.IsEmpty()) {
    // No match: the disc's songs still get an artist and an album that says when it was recorded.
    SetDlgItemText(kArtist, kUnknownArtist);
    // %X and %x are the locale's time and date, so the album names the moment of ripping.
    const CString when = COleDateTime::GetCurrentTime().Format("%X on %x");
    SetDlgItemText(kAlbum, StringTableFormat(kAlbumRecorded, when.GetString()));
    return;
  }
  SetDlgItemText(kArtist, artist);
  SetDlgItemText(kAlbum, album);
}

void CJukeboxRipCDDlg::SelectGenre(const CString& genre) {
  // An unknown or empty genre falls back to the first entry.
  int entry = 0;
  for (size_t index = 0; index < m_genres.size(); ++index) {
    if (m_genres[index].CompareNoCase(genre) == 0) {
      entry = static_cast<int>(index);
      break;
    }
  }
  if (!m_genres.empty()) Genres()->SetCurSel(entry);
}

int CJukeboxRipCDDlg::ChooseAlbum(const std::vector<CString>& lines) { return RunChooseAlbum(this, lines); }

void CJukeboxRipCDDlg::CancelForCddb() { EndWith(IDCANCEL); }

LRESULT CJukeboxRipCDDlg::OnConnected(WPARAM, LPARAM connection) {
  if (m_cddb) m_cddb->OnLookupCd(connection);
  return 0;
}

LRESULT CJukeboxRipCDDlg::OnReply(WPARAM, LPARAM result) {
  if (m_cddb) m_cddb->OnHttpReply(result);
  return 0;
}

void CJukeboxRipCDDlg::OnSelectAll() {
  if (Tracks()->GetCount() > 0) Tracks()->SelItemRange(TRUE, 0, Tracks()->GetCount() - 1);
  OnSelectionChange();
}

void CJukeboxRipCDDlg::OnClearAll() {
  if (Tracks()->GetCount() > 0) Tracks()->SelItemRange(FALSE, 0, Tracks()->GetCount() - 1);
  OnSelectionChange();
}

void CJukeboxRipCDDlg::OnSelectionChange() {
  // While ripping, the Rip button stays disabled whatever the selection.
  if (m_ripping) return;
  GetDlgItem(kRip)->EnableWindow(Tracks()->GetSelCount() > 0);
}

void CJukeboxRipCDDlg::OnVersion() {
  if (m_cddb) m_cddb->OnCddbHello();
}

bool CJukeboxRipCDDlg::PrepareExtraction() {
  int code = m_extraction.DispMethod4(static_cast<SHORT>(m_driveIndex));
  // The second call runs only when the first returned 0; any nonzero code from either stops
  // preparation.
  if (code == 0) code = m_extraction.DispMethod34(0);
  if (code == 0) return true;
  AfxMessageBox(RipErrorText(code, {StringTableText(kAspiManager), StringTableText(kDriveInUse),
                                    StringTableText(kNoDigitalAudio), StringTableText(kAspiError),
                                    StringTableText(kExtractionError)}),
                MB_OK | MB_ICONSTOP);
  return false;
}

void CJukeboxRipCDDlg::ReportExtractionError(int code) {
  AfxMessageBox(StringTableFormat(kExtractionError, code), MB_OK | MB_ICONSTOP);
}

void CJukeboxRipCDDlg::OnRip() {
  SetDlgItemText(kStatus, StringTableText(kRipStarted));
  // The timer is killed so no mode poll runs during the rip; MCI failures here are shown in the
  // status only and do not stop it.
  KillTimer(kTimer);
  if (!m_mci.Stop(0)) MciError();
  if (!m_mci.Close(0)) MciError();
  try {
    if (!PrepareExtraction()) {
      EndWith(IDCANCEL);
      return;
    }
  } catch (const std::bad_alloc&) {
    ShowStop(kOutOfMemory);
    EndWith(IDCANCEL);
    return;
  }
  m_ripping = true;
  // Fixed now; the total bar advances one step per track started.
  m_selectedCount = Tracks()->GetSelCount();
  static_cast<CProgressCtrl*>(GetDlgItem(kTrackProgress))->SetPos(0);
  auto* total = static_cast<CProgressCtrl*>(GetDlgItem(kTotalProgress));
  total->SetRange32(0, m_selectedCount);
  total->SetStep(1);
  total->SetPos(0);
  for (int id : {kRip, kSelectAll, kClearAll}) GetDlgItem(id)->EnableWindow(FALSE);
  m_nextTrack = 0;
  // 1000 is the full track range set in OnNextTrack, so the first FinishTrack, called before any
  // track ran, sees a full track.
  m_progress = 1000;
  PostMessage(jukebox::kMsgRipNextTrack);
}

bool CJukeboxRipCDDlg::FinishTrack() {
  const RipTrackEnd end = m_run.Finish(m_extraction.LastTrackEnd(), m_progress);
  const RipTrackTexts texts{StringTableText(kStoppedEarly), StringTableText(kNotWritten),
                            StringTableText(kDiskFull)};
  const CString text = RipTrackEndText(end, m_run.LastTrack(), m_workFolder, texts);
  // An empty text shows no box; the icon tells whether this end stops the run.
  if (!text.IsEmpty()) AfxMessageBox(text, MB_OK | (EndsTheRun(end) ? MB_ICONSTOP : MB_ICONEXCLAMATION));
  // The box runs its own message loop: the dialog may have ended meanwhile.
  if (!m_ripping) return false;
  // A track that did not end the run lets OnNextTrack start the next one.
  if (!EndsTheRun(end)) return true;
  EndRun(RipEnd::kFailed);
  return false;
}

void CJukeboxRipCDDlg::EndRun(RipEnd how) {
  // The control is stopped whatever the dialog has heard of it: a track-done event may still be queued.
  if (m_extraction.GetSafeHwnd() != nullptr) m_extraction.DispMethod14();
  m_run.End(how, m_extraction.LastTrackEnd(), m_progress);
  m_ripping = false;
  // The fields are read while the controls still exist, before the dialog ends.
  KeepResults();
  // On completion the timer is already off and the MCI device closed from OnRip, so EndDialog is
  // enough.
  if (how == RipEnd::kCompleted) EndDialog(IDOK);
  else EndWith(IDCANCEL);
}

void CJukeboxRipCDDlg::OnCancel() {
  // Esc or Cancel during a rip ends the run as cancelled; the dialog still ends, through EndRun.
  if (m_ripping) return EndRun(RipEnd::kCancelled);
  CDialog::OnCancel();
}

LRESULT CJukeboxRipCDDlg::OnNextTrack(WPARAM, LPARAM) {
  if (!m_ripping) return 0;
  try {
    if (!FinishTrack()) return 0;
    const int count = Tracks()->GetCount();
    int entry = m_nextTrack;
    while (entry < count && Tracks()->GetSel(entry) <= 0) ++entry;
    if (entry >= count) {
      EndRun(RipEnd::kCompleted);
      return 0;
    }
    char fileName[MAX_PATH] = {};
    // With a unique number of 0 the call creates the file itself, under the "QHR" prefix in
    // m_workFolder.
    if (GetTempFileName(m_workFolder, "QHR", 0, fileName) == 0) {
      ReportExtractionError(static_cast<int>(GetLastError()));
      EndRun(RipEnd::kFailed);
      return 0;
    }
    const std::vector<int>& audioTracks = m_cddb->AudioTrackNumbers();
    // For example, entry 2 with audio tracks {1, 2, 4} rips CD track 4; with no list it rips track
    // 3.
    const SHORT cdTrack = static_cast<SHORT>(entry < static_cast<int>(audioTracks.size()) ? audioTracks[entry] : entry + 1);
    m_extraction.DispMethod16(cdTrack);
    m_extraction.DispMethod17(cdTrack);
    auto* current = static_cast<CProgressCtrl*>(GetDlgItem(kTrackProgress));
    current->SetRange32(0, 1000);
    current->SetPos(0);
    static_cast<CProgressCtrl*>(GetDlgItem(kTotalProgress))->StepIt();
    // From here the file is the run's: one that does not end whole is deleted with it.
    m_run.Start(fileName, cdTrack, entry + 1);
    m_progress = 0;
    const int code = m_extraction.ExtractTrack(cdTrack, fileName);
    if (code != 0) {
      ReportExtractionError(code);
      EndRun(RipEnd::kFailed);
      return 0;
    }
    ++m_rippedCount;
    m_nextTrack = entry + 1;
    // For example, the status reads track 4, 2 of 3 when the second of three selected tracks
    // starts.
    SetDlgItemText(kStatus, StringTableFormat(kRipping, static_cast<int>(cdTrack), m_rippedCount, m_selectedCount));
  } catch (const std::bad_alloc&) {
    ShowStop(kOutOfMemory);
    EndRun(RipEnd::kFailed);
  }
  return 0;
}

RippedDisc CJukeboxRipCDDlg::Ripped() const {
  RippedDisc disc{m_artist, m_album, m_genre, m_upc, m_discId, {}};
  for (const RipRun::File& file : m_run.Whole()) {
    // Entries are 1-based, as given to m_run.Start; a title or extended text missing for an entry
    // becomes empty.
    const size_t entry = static_cast<size_t>(file.entry - 1);
    disc.tracks.push_back({file.path, file.cdTrack, entry < m_titles.size() ? m_titles[entry] : CString(),
                           entry < m_extended.size() ? m_extended[entry] : CString()});
  }
  return disc;
}

void CJukeboxRipCDDlg::KeepResults() {
  GetDlgItemText(kArtist, m_artist);
  GetDlgItemText(kAlbum, m_album);
  const int genre = Genres()->GetCurSel();
  m_genre.Empty();
  if (genre >= 0) Genres()->GetLBText(genre, m_genre);
  m_titles = m_cddb->Titles();
  m_extended = m_cddb->ExtendedData();
  m_discId = m_cddb->DiscId();
  m_category = m_cddb->Genre();
  // Kept upper-cased whatever case the CDDB client gives.
  m_category.MakeUpper();
}

void CJukeboxRipCDDlg::OnDestroy() {
  KillTimer(kTimer);
  StopDrive();
  if (m_extraction.GetSafeHwnd() != nullptr) {
    m_extraction.DispMethod14();
    // A window closed in the middle of a rip is a cancel.
    if (m_ripping) m_run.End(RipEnd::kCancelled, m_extraction.LastTrackEnd(), m_progress);
    m_extraction.UnsubclassWindow();
  }
  if (m_cddb) m_cddb->Shutdown();
  CDialog::OnDestroy();
}
