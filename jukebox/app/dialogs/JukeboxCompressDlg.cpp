/*
 * Runs the compression of the library's uncompressed songs. OnInitDialog attaches the song record,
 * opens the database's cursor over uncompressed songs and starts the worker thread. OnCompress
 * starts a one-second timer and hands the first song to the worker. Each tick OnTimer polls the
 * worker's progress; when a job is done or has failed it calls FinishSong or AbandonSong, then
 * StartNextSong. StartNextSong reads songs from the cursor until the worker accepts one, and posts
 * jukebox::kMsgCompressComplete when none is left. OnComplete and OnDestroy close the cursor once
 * between them, guarded by m_songsOpen, and OnDestroy stops and frees the worker.
 */
#include "jukebox/app/dialogs/JukeboxCompressDlg.h"

#include <ctime>

#include "dblib/QHDb.h"
#include "dblib/SongLength.h"
#include "dblib/TextUtil.h"
#include "jukebox/app/JukeboxIds.h"
#include "jukebox/app/dialogs/LibraryUnreadable.h"
#include "jukebox/services/JukeboxServices.h"
#include "platform/core/File.h"
#include "platform/core/FileApi.h"
#include "platform/core/StringTable.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageBox.h"
#include "recorder/capture/CompressedSong.h"
#include "recorder/capture/Mp3Compressor.h"
#include "recorder/capture/WorkerReport.h"

namespace {
constexpr UINT kRateLabelText = 61308, kSongObjectError = 61359, kCountError = 61378, kNoTimer = 61206, kToCompress = 61280,
               kCompressing = 61283, kNoFinalName = 61416, kMoveFailed = 61285,
               kComplete = 61287, kCompressionRate = 61414, kThreadsTimedOut = 61235;
constexpr const char* kSource = "CompressDialog";
constexpr int kNoTrackNumber = 0;  // an ID3 v1.1 track byte of 0

// The wait cursor for the length of a scope.
class WaitCursor {
 public:
  // Keeps the cursor that was showing so the destructor can put it back, even when the scope is
  // left early.
  WaitCursor() : previous_(SetCursor(LoadCursor(nullptr, IDC_WAIT))) {}
  ~WaitCursor() { SetCursor(previous_); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  HCURSOR previous_;
};

// 256000, and any rate not in this switch, reads as "Studio Quality".
const char* QualityWord(int bitRate) {
  switch (bitRate) {
    case 128000: return "Near CD Quality";
    case 320000: return "Archival Quality";
    default: return "Studio Quality";
  }
}

ULONGLONG FileSize(const CString& path) {
  CFileStatus status;
  // A file whose status cannot be read counts as size 0, so FinishSong treats a missing MP3 like
  // an empty one.
  return CFile::GetStatus(path, status) ? status.m_size : 0;
}
}  // namespace

BEGIN_MESSAGE_MAP(CJukeboxCompressDlg, CDialog)
  ON_BN_CLICKED(CJukeboxCompressDlg::kCompress, OnCompress)
  ON_WM_TIMER()
  ON_WM_HSCROLL()
  ON_MESSAGE(jukebox::kMsgCompressComplete, OnComplete)
  ON_MESSAGE(kMsgWorkerError, OnWorkerError)
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CJukeboxCompressDlg::CJukeboxCompressDlg(tQHDb* database, tStorage* storage, CWnd* parent)
    : CDialog(IDD, parent), m_database(database), m_storage(storage) {}

CJukeboxCompressDlg::~CJukeboxCompressDlg() = default;

// Positions run 1 to 3 to match the slider range. For example, 192000 gives 2, and
// BitRateOfPosition(2) turns that into 256000.
int CJukeboxCompressDlg::PositionOfBitRate(int bitRate) {
  switch (bitRate) {
    case 128000: return 1;
    case 320000: return 3;
    default: return 2;
  }
}

int CJukeboxCompressDlg::BitRateOfPosition(int position) {
  switch (position) {
    case 1: return 128000;
    case 3: return 320000;
    default: return 256000;
  }
}

void CJukeboxCompressDlg::LogError(const CString& text, bool showBox) {
  CJukeboxServices* services = JukeboxServices();
  if (services == nullptr) return;
  // The flag picks LogEvent over WriteErrorLog; without the services object nothing is recorded.
  if (showBox)
    services->LogEvent("E", kSource, text);
  else
    services->WriteErrorLog("E", kSource, text);
}

BOOL CJukeboxCompressDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  const int attached = m_song.Attach(m_database, m_storage);
  // A failed attach is only logged; the dialog still opens.
  if (attached != 0) LogError(StringTableFormat(kSongObjectError, attached), false);

  auto* slider = static_cast<CSliderCtrl*>(GetDlgItem(kSlider));
  slider->SetRange(1, 3);
  // A rate outside the three offered is reset, so the slider, the label and the value the caller
  // reads back all agree.
  if (m_bitRate != 128000 && m_bitRate != 256000 && m_bitRate != 320000) m_bitRate = 256000;
  slider->SetPos(PositionOfBitRate(m_bitRate));
  ShowRateLabel(m_bitRate);

  {
    WaitCursor wait;
    m_count = m_database != nullptr ? m_database->OpenUncompressedSongs() : -1;
    m_songsOpen = m_database != nullptr;
  }
  // An empty result is not an error: the count is 0, and Compress is disabled further down.
  if (m_count == tQHDb::kNoRows) m_count = 0;
  if (m_count < 0) {
    if (m_database != nullptr) SayLibraryUnreadable(*m_database, kSource, "The songs to compress");
    else LogError(StringTableFormat(kCountError, static_cast<long>(m_count)), false);
    m_count = 0;
  }
  // Started before Compress is pressed. If it fails, m_worker stays null and StartSong refuses
  // every song.
  StartWorker();
  SetDlgItemText(kCounts, StringTableFormat(kToCompress, static_cast<long>(m_count)));
  static_cast<CProgressCtrl*>(GetDlgItem(kSongProgress))->SetRange32(0, m_count);
  static_cast<CProgressCtrl*>(GetDlgItem(kFileProgress))->SetRange32(0, 100);
  if (m_count == 0) GetDlgItem(kCompress)->EnableWindow(FALSE);
  return TRUE;
}

bool CJukeboxCompressDlg::StartWorker() {
  m_worker = new CMp3Compressor(m_hWnd);
  // The thread is created suspended so its priority is lowered before it runs any work.
  if (!m_worker->CreateThread(CREATE_SUSPENDED) || !m_worker->SetThreadPriority(THREAD_PRIORITY_BELOW_NORMAL) ||
      m_worker->ResumeThread() == static_cast<DWORD>(-1)) {
    LogError("The MP3 compressor could not be started.", true);
    delete m_worker;
    m_worker = nullptr;
    m_workerStarted = FALSE;
    return false;
  }
  m_workerStarted = TRUE;
  return true;
}

bool CJukeboxCompressDlg::EndWorker() {
  if (m_worker == nullptr) return true;
  m_worker->Stop();
  if (m_workerStarted && WaitForSingleObject(m_worker->m_hThread, CCompressionWorker::kEndWaitMs) != WAIT_OBJECT_0) {
    // The thread may still touch the object: it is left alone rather than freed under it.
    LogError(StringTableText(kThreadsTimedOut), true);
    // Returning false stops AbandonSong from starting a second worker beside this one.
    m_worker = nullptr;
    return false;
  }
  delete m_worker;
  m_worker = nullptr;
  m_workerStarted = FALSE;
  return true;
}

void CJukeboxCompressDlg::ShowRateLabel(int bitRate) {
  // For example, 256000 shows as 256 with "Studio Quality".
  SetDlgItemText(kRateLabel, StringTableFormat(kRateLabelText, bitRate / 1000, QualityWord(bitRate)));
}

void CJukeboxCompressDlg::OnHScroll(UINT, UINT, CScrollBar*) {
  // Only the label follows the slider; m_bitRate is taken from the slider when Compress is
  // pressed.
  ShowRateLabel(BitRateOfPosition(static_cast<CSliderCtrl*>(GetDlgItem(kSlider))->GetPos()));
}

void CJukeboxCompressDlg::OnCompress() {
  {
    WaitCursor wait;
    const int position = static_cast<CSliderCtrl*>(GetDlgItem(kSlider))->GetPos();
    GetDlgItem(kCompress)->EnableWindow(FALSE);
    GetDlgItem(kSlider)->EnableWindow(FALSE);
    // Until now the button declined the offer; from here on it stops the run.
    SetDlgItemText(IDCANCEL, "&Cancel");
    m_audioSeconds = 0;
    m_bitRate = BitRateOfPosition(position);
  }
  // Without the timer no job would ever be polled, so the run ends at once.
  if (SetTimer(kTimer, 1000) == 0) {
    LogError(StringTableText(kNoTimer), true);
    EndDialog(IDCANCEL);
    return;
  }
  m_timerRunning = true;
  m_startTime = std::time(nullptr);
  // Zero until the first song is read; StartNextSong then makes it 1.
  m_ordinal = 0;
  StartNextSong();
}

void CJukeboxCompressDlg::StartNextSong() {
  while (true) {
    m_song.Clear();
    // A null database reads as 0, "no more songs", so the unreadable branch never uses it.
    const int read = m_database != nullptr ? m_database->NextUncompressedSong(&m_song) : 0;
    if (read < 0) {
      m_listUnread = true;
      SayLibraryUnreadable(*m_database, kSource, "The next song to compress");
    }
    // A failed read, as well as the end of the list, ends the run; m_listUnread changes the final
    // text in OnComplete.
    if (read <= 0) break;
    if (m_ordinal == 0) m_ordinal = 1;
    // A refused song has already advanced m_ordinal in StartSong, so the loop goes on with the
    // next song instead of stopping the run.
    if (StartSong()) return;
  }
  // -1 tells OnDestroy no song is in flight, so no temporary MP3 is deleted.
  m_songId = -1;
  PostMessage(jukebox::kMsgCompressComplete);
}

bool CJukeboxCompressDlg::StartSong() {
  // For example, the first song shows position 1 and "1 of N", and m_ordinal then moves to 2 for
  // the next.
  static_cast<CProgressCtrl*>(GetDlgItem(kSongProgress))->SetPos(m_ordinal);
  SetDlgItemText(kCounts, StringTableFormat(kCompressing, static_cast<long>(m_ordinal), static_cast<long>(m_count)));
  m_songId = m_song.SongID;
  CString text;
  text.Format("%s - %s (%ld)", m_song.SongName.GetString(), m_song.SongArtist.GetString(), static_cast<long>(m_songId));
  SetDlgItemText(kSongText, DoubleAmpersands(text));
  // Counted when the song is started, whether or not the worker accepts the job; OnComplete
  // divides this total by the elapsed time.
  m_audioSeconds += qh::dblib::SongLengthMilliseconds(m_song.SongLength) / 1000.0;

  m_sourcePath = m_song.GetMediaFileName();
  m_song.SetSongCompression('R');
  m_tempPath = m_song.GetTempFileName();
  m_finalPath = m_song.GetMp3FileName();
  // The jukebox's tag texts end with its product word where the recorder gives the CD track; a word is
  // no track number, so the tag's track byte says "none" rather than the song's CD track.
  const BOOL accepted =
      m_worker != nullptr &&
      m_worker->AddJob(m_sourcePath, m_tempPath, m_song.SongName, m_song.SongArtist, m_song.SongAlbumName,
                       m_song.SongDate, m_song.SongComments, kNoTrackNumber,
                       m_song.GetPrimaryGenreIndex(), static_cast<DWORD>(m_bitRate));
  if (accepted) {
    ++m_ordinal;
    return true;
  }
  CString reason;
  reason.Format("The MP3 compressor did not take song %ld; it stays uncompressed.", static_cast<long>(m_songId));
  LogError(reason, false);
  // 0 keeps OnDestroy from deleting a temporary file for a job that never ran.
  m_songId = 0;
  ++m_ordinal;
  return false;
}

void CJukeboxCompressDlg::OnTimer(UINT_PTR id) {
  // m_inTimer drops ticks that arrive while a message box from an earlier tick is still pumping
  // messages.
  if (id != kTimer || m_inTimer || m_worker == nullptr) return;
  m_inTimer = true;
  int done = 0;
  const int percent = m_worker->IsBusy(&done);
  static_cast<CProgressCtrl*>(GetDlgItem(kFileProgress))->SetPos(percent);
  // The worker's status text is read only once per dialog.
  if (m_status.IsEmpty()) {
    m_status = m_worker->GetStatus();
    SetDlgItemText(kWorkerStatus, m_status);
  }
  const int error = m_worker->GetErrorCode();
  if (done == 1 || error != 0) {
    // Boxes shown from here run their own message loop: the timer stays off meanwhile.
    KillTimer(kTimer);
    m_timerRunning = false;
    if (error != 0) {
      CString reason;
      reason.Format("Song %ld could not be compressed: %s It stays uncompressed.", static_cast<long>(m_songId),
                    CMp3Compressor::ErrorWords(error).GetString());
      AbandonSong(reason);
    } else {
      FinishSong();
    }
    static_cast<CProgressCtrl*>(GetDlgItem(kFileProgress))->SetPos(0);
    // A box shown above may have let the dialog be destroyed; no further song is started then.
    if (GetSafeHwnd() != nullptr) {
      m_timerRunning = SetTimer(kTimer, 1000) != 0;
      StartNextSong();
    }
  }
  m_inTimer = false;
}

void CJukeboxCompressDlg::FinishSong() {
  // An empty final name leaves the song as it was and discards the MP3; the song is not counted.
  if (m_finalPath.IsEmpty()) {
    AfxMessageBox(StringTableFormat(kNoFinalName, static_cast<long>(m_ordinal)), MB_OK | MB_ICONSTOP);
    DeleteTemporaryMp3();
    return;
  }
  if (FileSize(m_tempPath) == 0) {
    AbandonSong("The MP3 compressor left no sound for this song; it stays uncompressed.");
    return;
  }
  const CompressedSongFiles files{m_sourcePath, m_tempPath, m_finalPath};
  const CompressedSongResult result = StoreCompressedSong(m_song, 'R', files);
  // m_compressed counts every result IsCompressed accepts, including results that are reported
  // below.
  if (IsCompressed(result)) ++m_compressed;
  if (result == CompressedSongResult::kStored) return;
  CString text;
  text.Format("Song %ld (%s - %s): %s.", static_cast<long>(m_songId), m_song.SongName.GetString(),
              m_song.SongArtist.GetString(), CompressedSongReason(result, files).GetString());
  if (result == CompressedSongResult::kNotMoved || result == CompressedSongResult::kSourceKept) {
    // The user's box says what the song is left as; the log says why.
    LogError(text, false);
    AfxMessageBox(StringTableText(kMoveFailed), MB_OK | MB_ICONSTOP);
    return;
  }
  LogError(text, true);
}

void CJukeboxCompressDlg::AbandonSong(const CString& reason) {
  DeleteTemporaryMp3();
  LogError(reason, false);
  // A worker that failed has ended its thread: the next song gets a new one.
  if (m_worker != nullptr && m_worker->GetErrorCode() != 0 && EndWorker()) StartWorker();
}

void CJukeboxCompressDlg::DeleteTemporaryMp3() {
  if (!m_tempPath.IsEmpty()) DeleteFile(m_tempPath);
}

LRESULT CJukeboxCompressDlg::OnWorkerError(WPARAM, LPARAM text) {
  m_workerError = TakeWorkerErrorText(text);
  LogError(m_workerError, false);
  return 0;
}

LRESULT CJukeboxCompressDlg::OnComplete(WPARAM, LPARAM) {
  KillTimer(kTimer);
  m_timerRunning = false;
  if (m_songsOpen && m_database != nullptr) m_database->CloseUncompressedSongs();
  m_songsOpen = false;
  time_t elapsed = std::time(nullptr) - m_startTime;
  // For example, 600 seconds of audio compressed in 120 seconds shows a rate of 5.0.
  if (elapsed < 1) elapsed = 1;  // a run under a second rates against one second
  SetDlgItemText(kCounts, m_listUnread ? CompressionStoppedText(static_cast<long>(m_compressed))
                                       : StringTableFormat(kComplete, static_cast<long>(m_compressed)));
  SetDlgItemText(kSongText, StringTableFormat(kCompressionRate, m_audioSeconds / static_cast<double>(elapsed)));
  // The run is over, so the second button now only closes.
  SetDlgItemText(IDCANCEL, "&Close");
  return 0;
}

void CJukeboxCompressDlg::OnDestroy() {
  // The worker is told to stop before the timer and cursor go, so EndWorker's wait below only has
  // to see it end.
  if (m_worker != nullptr) m_worker->Stop();
  KillTimer(kTimer);
  m_timerRunning = false;
  if (m_songsOpen && m_database != nullptr) m_database->CloseUncompressedSongs();
  m_songsOpen = false;
  EndWorker();
  // Only a job accepted and not yet followed by the end of the list leaves a positive id, so its
  // temporary MP3 is removed here.
  if (m_songId > 0) DeleteTemporaryMp3();
  CDialog::OnDestroy();
}
