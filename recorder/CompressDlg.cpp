/*
 * Compresses the library's uncompressed songs one at a time on a background worker thread, using
 * either an ACM codec or the MP3 compressor as chosen in the dialog. OnInitDialog opens the song
 * list and sets up the slider, combo and bars. OnGo starts the worker and a one-second timer, then
 * loads the first readable song. OnTimer polls the worker: on success it stores the result and
 * loads the next song, and on a per-song error it records a skip and restarts the worker.
 * LoadNextSong posts kMsgCompressDone when the list runs out, and OnCompressDone reports totals.
 * Error texts from the worker arrive separately through OnWorkerError, which either supplies a
 * skipped song's reason or ends the run.
 */
#include "recorder/CompressDlg.h"

#include <ctime>
#include <functional>
#include <new>

#include "dblib/DaoErrorReport.h"
#include "dblib/QHDb.h"
#include "dblib/SongLength.h"
#include "dblib/TextUtil.h"
#include "platform/core/Exception.h"
#include "platform/core/FileApi.h"
#include "platform/core/StringTable.h"
#include "platform/dao/DaoException.h"
#include "platform/ui/AfxCmnCtrls.h"
#include "platform/ui/AfxControls.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/WinApp.h"
#include "recorder/RecorderGuard.h"
#include "recorder/RecorderIds.h"
#include "recorder/SongPicks.h"
#include "recorder/capture/AcmThread.h"
#include "recorder/RecorderMessages.h"
#include "recorder/capture/CompressedSong.h"
#include "recorder/capture/Mp3Compressor.h"
#include "recorder/capture/WorkerReport.h"

namespace {
// Control IDs of the dialog template; kGo is the same 1100 that the message map wires to OnGo.
constexpr UINT kSlider = 1071, kCompressors = 1097, kSongsBar = 1098, kSongBar = 1099, kGo = 1100;
constexpr UINT kCountText = 1101, kSongText = 1102, kBitrateText = 1103, kGenreText = 1224, kWorkerText = 1280;
// One timer drives all polling; OnTimer does not look at its id, so any timer on this window polls
// the worker.
constexpr UINT_PTR kPollTimer = 1;
constexpr UINT kPollMilliseconds = 1000;
constexpr WORD kAdpcmTag = 2, kMp3Tag = 0x55;
// Worker error codes meaning no usable encoder: they end the whole run rather than one song, in
// both OnTimer and OnWorkerError.
constexpr int kEncoderMissing = 21, kEncoderBroken = 22;

struct BitrateStep {
  DWORD bitrate;
  const char* quality;
};
// Slider position p (1 to 4) maps to index p - 1, so position 2 is 192000 and "CD Quality".
constexpr BitrateStep kBitrates[] = {
    {128000, "Near CD Quality"}, {192000, "CD Quality"}, {256000, "Studio Quality"}, {320000, "Archival Quality"}};
// Also stands in for a saved bitrate or slider position the table does not know.
constexpr DWORD kDefaultBitrate = 256000;

// Whole seconds; differences between two calls give the elapsed time used for the compression
// rate.
long Now() { return static_cast<long>(std::time(nullptr)); }

// The codes the dialog raises itself when its worker cannot be started.
enum : int { kThreadNotCreated = 1, kPriorityNotSet = 2, kThreadNotResumed = 3, kNoCompressor = 4 };

// What a failure of the dialog's own steps means, in words.
CString DialogErrorWords(int code) {
  // Codes outside the enum fall through to a numbered text; code 7, for example, gives "... it
  // does not know (code 7).".
  switch (code) {
    case kThreadNotCreated: return "The compressor could not be started: its thread was not created.";
    case kPriorityNotSet: return "The compressor could not be started: its thread's priority could not be set.";
    case kThreadNotResumed: return "The compressor could not be started: its thread did not resume.";
    case kNoCompressor: return "No compressor is set up for the chosen kind of compression.";
    default: break;
  }
  CString text;
  text.Format("The compressor stopped with an error it does not know (code %d).", code);
  return text;
}
}  // namespace

BEGIN_MESSAGE_MAP(CCompressDlg, CDialog)
  ON_BN_CLICKED(1100, OnGo)
  ON_WM_TIMER()
  ON_WM_HSCROLL()
  ON_WM_DESTROY()
  ON_MESSAGE(kMsgCompressDone, OnCompressDone)
  ON_MESSAGE(kMsgWorkerError, OnWorkerError)
END_MESSAGE_MAP()

CCompressDlg::CCompressDlg(tQHDb* db, tStorage* storage, CWnd* parent)
    : CDialog(IDD_COMPRESS, parent), m_pDb(db), m_pStorage(storage) {}

CCompressDlg::~CCompressDlg() = default;

// Scans the four steps in order; 192000 gives 2, and any bitrate not in the table gives 0, which
// callers treat as unknown.
int CCompressDlg::SliderPositionOf(DWORD bitrate) {
  for (int i = 0; i < 4; ++i)
    if (kBitrates[i].bitrate == bitrate) return i + 1;
  return 0;
}

// Positions outside 1 to 4 give the default, so BitrateOfPosition(0) and BitrateOfPosition(5) both
// return 256000.
DWORD CCompressDlg::BitrateOfPosition(int position) {
  return position >= 1 && position <= 4 ? kBitrates[position - 1].bitrate : kDefaultBitrate;
}

// An int thrown by work is shown in a box and rethrown so RunRecorderGuarded sees the failure. The
// encoder text is used only when the caller passes IDS_ENCODER_BROKEN and the code is 21 or 22.
// When the guard reports false, the dialog closes with IDCANCEL.
void CCompressDlg::Guarded(UINT integerCodeText, const std::function<void()>& work) {
  bool ran = RunRecorderGuarded([&] {
    try {
      work();
    } catch (int code) {
      if (integerCodeText == IDS_ENCODER_BROKEN && (code == kEncoderMissing || code == kEncoderBroken))
        AfxMessageBox(StringTableText(IDS_ENCODER_BROKEN), MB_OK | MB_ICONSTOP);
      else
        AfxMessageBox(DialogErrorWords(code), MB_OK | MB_ICONSTOP);
      throw;
    }
  });
  if (!ran) EndDialog(IDCANCEL);
}

BOOL CCompressDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  Guarded(IDS_COMPRESSOR_ERROR, [&] {
    m_song.Attach(m_pDb, m_pStorage);
    m_bitrate = AfxGetApp()->GetProfileInt("Recorder", "Mp3Bitrate", static_cast<int>(kDefaultBitrate));
    // A saved bitrate the table lacks is replaced, so the slider below always gets a position from
    // 1 to 4.
    if (SliderPositionOf(m_bitrate) == 0) m_bitrate = kDefaultBitrate;
    auto* slider = static_cast<CSliderCtrl*>(GetDlgItem(kSlider));
    slider->SetRange(1, 4, TRUE);
    slider->SetPos(SliderPositionOf(m_bitrate));
    ShowBitrate();
    {
      // The wait cursor is scoped to the list query only.
      CRecorderWaitCursor wait;
      m_songCount = m_pDb->OpenUncompressedSongs();
    }
    // An empty selection counts as zero songs; other negative results are read failures, handled
    // next.
    if (m_songCount == tQHDb::kNoRows) m_songCount = 0;
    // The count is also the bar's range: a failed selection is said, and counts no song to compress.
    if (m_songCount < 0) {
      SayLibraryUnreadable(*m_pDb, "The songs to compress");
      m_songCount = 0;
    }
    FillCompressors();
    SetDlgItemText(kCountText, StringTableFormat(IDS_SONGS_TO_COMPRESS, static_cast<long>(m_songCount)));
    // The bar's range is the song count, and StartNextSong sets its position to the song number.
    static_cast<CProgressCtrl*>(GetDlgItem(kSongsBar))->SetRange32(0, m_songCount);
    static_cast<CProgressCtrl*>(GetDlgItem(kSongBar))->SetRange32(0, 100);
    // With nothing to compress, Go stays disabled and the worker is never started.
    if (m_songCount < 1) GetDlgItem(kGo)->EnableWindow(FALSE);
  });
  // Returns TRUE even when the guarded setup failed; in that case Guarded has already ended the
  // dialog.
  return TRUE;
}

void CCompressDlg::ShowBitrate() {
  int position = SliderPositionOf(m_bitrate);
  // An unknown bitrate falls back to index 2. For example, 256000 is position 3, shown as 256 with
  // "Studio Quality".
  SetDlgItemText(kBitrateText, StringTableFormat(IDS_MP3_BITRATE, static_cast<int>(m_bitrate / 1000),
                                             kBitrates[(position > 0 ? position : 3) - 1].quality));
}

// m_formatTags runs parallel to the combo's indexes and holds at most two tags. ADPCM is listed
// first, and only when its codec is found; MP3 is always listed last.
void CCompressDlg::FillCompressors() {
  auto* combo = static_cast<CComboBox*>(GetDlgItem(kCompressors));
  combo->ResetContent();
  int entries = 0;
  if (CAcmThread::FindAcmCodec(kAdpcmTag) != nullptr) {
    combo->AddString(StringTableText(IDS_ADPCM));
    m_formatTags[entries++] = kAdpcmTag;
  }
  combo->AddString(StringTableText(IDS_MP3));
  m_formatTags[entries++] = kMp3Tag;
  // Selects the last entry, which is always MP3.
  combo->SetCurSel(entries - 1);
}

void CCompressDlg::OnGo() {
  Guarded(IDS_ENCODER_BROKEN, [&] {
    m_totalPlayTime = 0;
    // The slider is read again here, so Go uses its final position even without a TB_ENDTRACK.
    m_bitrate = BitrateOfPosition(static_cast<CSliderCtrl*>(GetDlgItem(kSlider))->GetPos());
    GetDlgItem(kSlider)->EnableWindow(FALSE);
    GetDlgItem(kGo)->EnableWindow(FALSE);
    GetDlgItem(kCompressors)->EnableWindow(FALSE);
    CRecorderWaitCursor wait;
    // A zero result means no timer: the dialog ends before any worker is started, since nothing
    // would poll it.
    if (SetTimer(kPollTimer, kPollMilliseconds) == 0) {
      EndDialog(IDCANCEL);
      AfxMessageBox(StringTableText(IDS_NO_TIMER), MB_OK | MB_ICONEXCLAMATION);
      return;
    }
    m_timerRunning = true;
    auto* combo = static_cast<CComboBox*>(GetDlgItem(kCompressors));
    m_selectedIndex = combo->GetCurSel();
    m_compressionCode = 0;
    // The code comes from the first letter of the chosen entry's text, not from its index. Any
    // other letter leaves 0, and StartWorker then throws kNoCompressor.
    if (m_selectedIndex == 0 || m_selectedIndex == 1) {
      CString entry;
      combo->GetLBText(m_selectedIndex, entry);
      if (entry.Left(1) == "A") m_compressionCode = 'A';
      if (entry.Left(1) == "M") m_compressionCode = 'R';
    }
    // The worker thread must exist before the first song's job is added by LoadNextSong.
    StartWorker();
    m_songNumber = 1;
    if (m_songCount > 0) LoadNextSong();
  });
}

// Creates the worker for the chosen code, then starts its thread suspended, lowers its priority
// and resumes it. Each failure throws an int code that Guarded turns into a message.
void CCompressDlg::StartWorker() {
  CCompressionWorker* worker = nullptr;
  if (m_compressionCode == 'A') {
    m_acmWorker = std::make_unique<CAcmThread>(GetSafeHwnd());
    worker = m_acmWorker.get();
  } else if (m_compressionCode == 'R') {
    m_mp3Worker = std::make_unique<CMp3Compressor>(GetSafeHwnd(), m_encoderModule.GetString());
    worker = m_mp3Worker.get();
  } else {
    throw static_cast<int>(kNoCompressor);
  }
  if (!worker->CreateThread(CREATE_SUSPENDED)) throw static_cast<int>(kThreadNotCreated);
  if (!worker->SetThreadPriority(THREAD_PRIORITY_BELOW_NORMAL)) throw static_cast<int>(kPriorityNotSet);
  // ResumeThread returns the previous suspend count: 1 is expected for a thread created suspended,
  // -1 is failure, and 2 or more means it is still suspended.
  DWORD previous = worker->ResumeThread();
  // Set before the check, so ReleaseWorkers waits on a thread that may already be running.
  m_workerStarted = true;
  if (previous == static_cast<DWORD>(-1) || previous >= 2) throw static_cast<int>(kThreadNotResumed);
  m_startTime = Now();
}

// Returns null before OnGo has chosen a code, which makes OnTimer do nothing.
CCompressionWorker* CCompressDlg::Worker() const {
  if (m_compressionCode == 'A') return m_acmWorker.get();
  if (m_compressionCode == 'R') return m_mp3Worker.get();
  return nullptr;
}

// Updates the dialog for m_song and adds its play time, in seconds, to the run's total.
// m_songNumber advances only when the worker accepts the job.
void CCompressDlg::StartNextSong() {
  static_cast<CProgressCtrl*>(GetDlgItem(kSongsBar))->SetPos(m_songNumber);
  SetDlgItemText(kCountText,
                 StringTableFormat(IDS_COMPRESSING_SONG, static_cast<long>(m_songNumber), static_cast<long>(m_songCount)));
  CString songText;
  songText.Format("%ld (%s - %s)", static_cast<long>(m_song.SongID), m_song.SongName.GetString(),
                  m_song.SongArtist.GetString());
  // Ampersands are doubled so a name containing '&' is not shown as a mnemonic underline.
  SetDlgItemText(kSongText, DoubleAmpersands(songText));
  m_currentSongId = m_song.SongID;
  // A reason left over from the previous song must not be attached to this one.
  m_pendingReason.Empty();
  m_totalPlayTime += qh::dblib::SongLengthMilliseconds(m_song.SongLength) / 1000.0;
  CString genreText;
  genreText.Format("Genre: %s", m_song.SongPrimaryGenre.GetString());
  SetDlgItemText(kGenreText, DoubleAmpersands(genreText));
  UpdateWindow();
  // An index outside 0 to 1 falls back to the MP3 tag.
  WORD tag = m_selectedIndex >= 0 && m_selectedIndex < 2 ? m_formatTags[m_selectedIndex] : kMp3Tag;
  if (CompressNextSong(tag)) ++m_songNumber;
}

// An empty media path means the song's storage volume is unavailable. Both failures record a skip
// with its reason and return false.
bool CCompressDlg::SourceIsReadable() {
  m_sourcePath = m_song.GetMediaFileName();
  CString reason;
  if (m_sourcePath.IsEmpty()) {
    reason = "its storage volume is not available";
  } else if (GetFileAttributes(m_sourcePath) == INVALID_FILE_ATTRIBUTES) {
    reason.Format("its file %s was not found", m_sourcePath.GetString());
  } else {
    return true;
  }
  SkipSong(reason);
  return false;
}

void CCompressDlg::SkipSong(const CString& reason) {
  CString song;
  song.Format("%s - %s", m_song.SongName.GetString(), m_song.SongArtist.GetString());
  m_skipped.push_back({m_song.SongID, song, reason});
}

BOOL CCompressDlg::CompressNextSong(WORD formatTag) {
  // The compression code is set on the song before the temp and MP3 file names are taken from it.
  if (m_compressionCode == 'R') m_song.SetSongCompression('R');
  m_targetPath = m_song.GetTempFileName();
  if (m_compressionCode == 'R') {
    m_mp3Path = m_song.GetMp3FileName();
    return m_mp3Worker->AddJob(m_sourcePath, m_targetPath, m_song.SongName, m_song.SongArtist, m_song.SongAlbumName,
                               m_song.SongDate, m_song.SongComments, static_cast<int>(m_song.SongCdTrack),
                               m_song.GetPrimaryGenreIndex(), m_bitrate);
  }
  // The ACM job converts from PCM to the chosen format tag and writes m_targetPath.
  return m_acmWorker->AddJob(m_sourcePath, m_targetPath, WAVE_FORMAT_PCM, formatTag, m_song.SongName,
                             m_song.SongArtist, StringTableText(IDS_SOFTWARE_NAME));
}

void CCompressDlg::OnTimer(UINT_PTR id) {
  Guarded(IDS_ENCODER_BROKEN, [&] {
    CCompressionWorker* worker = Worker();
    if (worker == nullptr || !m_timerRunning) return;
    int done = 0;
    // IsBusy returns the current song's percent and sets done to nonzero once the song is
    // finished.
    int percent = worker->IsBusy(&done);
    if (m_statusShown.IsEmpty()) {
      m_statusShown = worker->GetStatus();
      SetDlgItemText(kWorkerText, m_statusShown);
    }
    static_cast<CProgressCtrl*>(GetDlgItem(kSongBar))->SetPos(percent);
    if (done == 0) {
      const int error = worker->GetErrorCode();
      // m_failed stops a run that has already ended from being handled twice on later ticks.
      if (error == 0 || m_failed) return;
      // Without an encoder no song can be compressed: the run ends. Any other failure is this song's.
      if (error == kEncoderMissing || error == kEncoderBroken) return EndAfterWorkerFailure();
      DeleteWorkFile();
      CString reason = m_pendingReason;
      // This generic text starts with the phrase that OnWorkerError looks for, so a text arriving
      // later replaces it.
      if (reason.IsEmpty()) reason.Format("the compressor stopped with error %d", error);
      m_pendingReason.Empty();
      SkipSong(reason);
      static_cast<CProgressCtrl*>(GetDlgItem(kSongBar))->SetPos(0);
      // The failed worker is replaced before the next song's job is added to it.
      RestartWorker();
      LoadNextSong();
      return;
    }
    // Only songs whose results count as compressed are counted.
    if (ReplaceSourceFile()) ++m_compressedCount;
    static_cast<CProgressCtrl*>(GetDlgItem(kSongBar))->SetPos(0);
    LoadNextSong();
  });
  CDialog::OnTimer(id);
}

void CCompressDlg::RestartWorker() {
  // The failed worker's thread has ended or is ending: its error report is posted before it does.
  ReleaseWorkers();
  m_workerStarted = false;
  m_statusShown.Empty();
  const long start = m_startTime;
  StartWorker();
  // The original start time is kept, so the rate covers the whole run rather than restarting with
  // the new worker.
  m_startTime = start;
}

bool CCompressDlg::ReplaceSourceFile() {
  // MP3 output goes to its own file; ACM output replaces the source path.
  const CString target = m_compressionCode == 'R' ? m_mp3Path : m_sourcePath;
  const CompressedSongFiles files{m_sourcePath, m_targetPath, target};
  const CompressedSongResult result = StoreCompressedSong(m_song, m_compressionCode, files);
  // Emptied so that a later DeleteWorkFile leaves alone whatever StoreCompressedSong made of the
  // temp file.
  m_targetPath.Empty();
  switch (result) {
    case CompressedSongResult::kStored: break;
    case CompressedSongResult::kRowNotWritten: SkipSong(CompressedSongReason(result, files)); break;
    case CompressedSongResult::kNotMoved:
    case CompressedSongResult::kSourceKept: AfxMessageBox(StringTableText(IDS_SOURCE_NOT_REPLACED), MB_OK | MB_ICONSTOP); break;
    case CompressedSongResult::kSourceAndNewKept:
    case CompressedSongResult::kStoredOldFileLeft: {
      // Compressed, but a file is left over that the user should know of.
      CString text;
      text.Format("Song %ld (%s - %s): %s.", static_cast<long>(m_song.SongID), m_song.SongName.GetString(),
                  m_song.SongArtist.GetString(), CompressedSongReason(result, files).GetString());
      AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
      break;
    }
  }
  return IsCompressed(result);
}

void CCompressDlg::LoadNextSong() {
  // Unreadable sources are skipped in place, and each one still advances m_songNumber so the count
  // keeps pace. A read of 0 ends the list; a negative read also records its text.
  for (;;) {
    m_song.Clear();
    const int read = m_pDb->NextUncompressedSong(&m_song);
    // Said once the run is over: a box here would turn the timer that called in its own loop.
    if (read < 0) m_listUnreadText = m_pDb->UnreadableText("The next song to compress");
    if (read <= 0) break;
    if (!SourceIsReadable()) {
      ++m_songNumber;
      continue;
    }
    StartNextSong();
    return;
  }
  // -1 marks that no song is in progress, for OnDestroy and OnWorkerError. The end is posted
  // rather than handled inline.
  m_currentSongId = -1;
  PostMessage(kMsgCompressDone);
}

void CCompressDlg::EndAfterWorkerFailure() {
  // Reachable from both OnTimer and OnWorkerError, in either order; only the first call acts.
  if (m_failed) return;
  m_failed = true;
  if (m_timerRunning) KillTimer(kPollTimer);
  m_timerRunning = false;
  m_pDb->CloseUncompressedSongs();
  DeleteWorkFile();
  m_currentSongId = -1;
  SetDlgItemText(kGenreText, "");
  SetDlgItemText(IDCANCEL, "C&lose");
}

LRESULT CCompressDlg::OnWorkerError(WPARAM code, LPARAM text) {
  // The posted text is taken over from lParam.
  CString message = TakeWorkerErrorText(text);
  const int error = static_cast<int>(code);
  if (error != kEncoderMissing && error != kEncoderBroken) {
    // One song's failure: its reason joins the song the timer skipped (or is about to skip).
    if (!m_skipped.empty() && m_skipped.back().reason.Find("the compressor stopped with error") == 0)
      m_skipped.back().reason = message;
    else if (m_currentSongId >= 0)
      m_pendingReason = message;
    return 0;
  }
  EndAfterWorkerFailure();
  AfxMessageBox(message, MB_OK | MB_ICONSTOP);
  return 0;
}

void CCompressDlg::ShowSkippedSongs() {
  // With no skips, no box is shown.
  if (m_skipped.empty()) return;
  CString text;
  text.Format("%ld songs were not compressed and stay as they were:", static_cast<long>(m_skipped.size()));
  for (const Skipped& skipped : m_skipped)
    text.AppendFormat("\nSong %ld (%s): %s.", static_cast<long>(skipped.songId), skipped.song.GetString(),
                      skipped.reason.GetString());
  AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
}

LRESULT CCompressDlg::OnCompressDone(WPARAM, LPARAM) {
  Guarded(IDS_COMPRESSOR_ERROR, [&] {
    KillTimer(kPollTimer);
    m_timerRunning = false;
    m_pDb->CloseUncompressedSongs();
    long elapsed = Now() - m_startTime;
    SetDlgItemText(kCountText, !m_listUnreadText.IsEmpty() ? CompressionStoppedText(static_cast<long>(m_compressedCount))
                                            : StringTableFormat(IDS_COMPRESS_COMPLETE, static_cast<long>(m_compressedCount)));
    // A run inside its first second has no rate to speak of; one second keeps the figure finite.
    SetDlgItemText(kSongText, StringTableFormat(IDS_COMPRESSION_RATE, m_totalPlayTime / (elapsed > 0 ? elapsed : 1)));
    SetDlgItemText(kGenreText, "");
    SetDlgItemText(IDCANCEL, "C&lose");
    ShowSkippedSongs();
    if (!m_listUnreadText.IsEmpty()) AfxMessageBox(m_listUnreadText, MB_OK | MB_ICONEXCLAMATION);
  });
  return 0;
}

void CCompressDlg::OnHScroll(UINT code, UINT position, CScrollBar* scrollBar) {
  // The bitrate and label change only when the user releases the slider, not while it is dragged.
  if (code == TB_ENDTRACK) {
    m_bitrate = BitrateOfPosition(static_cast<CSliderCtrl*>(GetDlgItem(kSlider))->GetPos());
    ShowBitrate();
  }
  CDialog::OnHScroll(code, position, scrollBar);
}

void CCompressDlg::OnCancel() {
  // A failure to save the bitrate is reported, and the dialog still closes.
  if (!AfxGetApp()->WriteProfileInt("Recorder", "Mp3Bitrate", static_cast<int>(m_bitrate))) ReportSettingsNotSaved(m_hWnd);
  CDialog::OnCancel();
}

// A started worker is waited on for up to kEndWaitMs before it is freed. On a timeout it is
// leaked, and the other worker is still handled.
void CCompressDlg::ReleaseWorkers() {
  auto finish = [&](auto& worker) {
    if (!worker) return;
    if (m_workerStarted) {
      if (WaitForSingleObject(worker->m_hThread, CCompressionWorker::kEndWaitMs) != WAIT_OBJECT_0) {
        AfxMessageBox(StringTableText(IDS_THREAD_TIMEOUT), MB_OK | MB_ICONSTOP);
        // The thread may still touch its object: it is left alive rather than freed under it.
        (void)worker.release();
        return;
      }
    }
    worker.reset();
  };
  finish(m_acmWorker);
  finish(m_mp3Worker);
}

void CCompressDlg::DeleteWorkFile() {
  // Deleting the file and emptying the path make a second call do nothing.
  if (!m_targetPath.IsEmpty()) DeleteFile(m_targetPath);
  m_targetPath.Empty();
}

void CCompressDlg::OnDestroy() {
  // Workers are asked to stop first, so their threads can end within the wait in ReleaseWorkers.
  if (m_acmWorker) m_acmWorker->Stop();
  if (m_mp3Worker) m_mp3Worker->Stop();
  if (m_timerRunning) KillTimer(kPollTimer);
  m_timerRunning = false;
  m_pDb->CloseUncompressedSongs();
  ReleaseWorkers();
  // The work file of an unfinished song is left over only after the worker has let go of it.
  if (m_currentSongId >= 0) DeleteWorkFile();
  CDialog::OnDestroy();
}
