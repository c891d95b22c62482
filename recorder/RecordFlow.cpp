/*
 * Runs the record-a-song sequence from the main dialog. RecordNewSong picks a volume with 100 MB
 * free and a temporary file in its Songs folder, then runs CRecordDlg on that file. It saves the
 * trigger settings whatever the outcome, scans the WAV into a tSong with recording defaults and
 * lets CSongInfoDlg edit it. FileNewSong then moves the file into the song store. Every exit after
 * the temporary file exists removes it unless the store took it.
 */
#include "recorder/RecordFlow.h"

#include "dblib/QHDb.h"
#include "dblib/Song.h"
#include "dblib/SongLength.h"
#include "dblib/SongStore.h"
#include "dblib/Storage.h"
#include "platform/core/FileApi.h"
#include "platform/core/StringTable.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/WinApp.h"
#include "recorder/RecordDlg.h"
#include "recorder/RecorderApp.h"
#include "recorder/RecorderDlg.h"
#include "recorder/RecorderGuard.h"
#include "recorder/RecorderIds.h"
#include "recorder/SongInfoDlg.h"

namespace {

constexpr DWORD kRecordingRoomBytes = 104857600;  // 100 MB

void RemoveFile(const CString& path) {
  // Clearing the attributes first lets DeleteFile remove a read-only file; failures are ignored.
  SetFileAttributes(path, FILE_ATTRIBUTE_NORMAL);
  DeleteFile(path);
}

// The volume a recording goes to and its temporary file there; false after the user was told why not.
bool ChooseTarget(tStorage& storage, DWORD& serial, CString& tempFile) {
  double totalBytes = 0;
  storage.GetFreeSpace(totalBytes);
  // Zero means no volume has 100 MB free.
  serial = storage.FindVolumeWithFreeBytes(kRecordingRoomBytes, 0);
  if (serial == 0) {
    RecorderMessage(IDS_NO_SPACE, MB_OK | MB_ICONSTOP);
    return false;
  }
  CString root = storage.GetRootPath(serial);
  if (root.IsEmpty()) {
    RecorderMessage(IDS_NO_FOLDER_INFO, MB_OK | MB_ICONSTOP);
    return false;
  }
  // With a unique value of 0, GetTempFileName creates an empty, uniquely named QHR file and writes
  // its path into name.
  char name[MAX_PATH] = {};
  // Without a Songs folder the volume's path information is wrong: the same advice applies.
  if (GetTempFileName(root + "\\Songs", "QHR", 0, name) == 0) {
    RecorderMessage(IDS_NO_FOLDER_INFO, MB_OK | MB_ICONSTOP);
    return false;
  }
  tempFile = name;
  return true;
}

// Index 0 of the recorder's device list is the wave mapper, index n the device n - 1.
UINT DeviceIdOf(int listIndex) { return listIndex <= 0 ? WAVE_MAPPER : static_cast<UINT>(listIndex - 1); }

void FillRecordedSong(tSong& song, const COleDateTime& now, DWORD serial) {
  // The length the scan measured is formatted before Clear and set back afterwards.
  const CString length = qh::dblib::FormatSongLength(song.SongLengthMS);
  song.Clear();
  // %X is the locale's time format, so names differ by the second.
  song.SetSongName(now.Format("Recording made at %X"));
  song.SetSongArtist("Unknown Artist");
  song.SetSongCompression(' ');
  song.SetSongSource("Recording");
  song.SetSongDate(now);
  song.SetSongRecordDate(now);
  song.SetSongLength(length);
  song.SetSongPath("");
  song.SetSongVolser(serial);
}

}  // namespace

CString FileNewSong(tSong& song, const CString& finishedFile) {
  SongStoreResult stored;
  {
    CRecorderWaitCursor wait;
    // kMove hands the file over, and the wait cursor lasts only for the store.
    stored = StoreSongWithFile(song, finishedFile, SongFileHandover::kMove);
  }
  if (stored.Stored()) return song.GetMediaFileName();
  RemoveFile(finishedFile);
  RecorderMessage(IDS_COPY_FAILED, MB_OK | MB_ICONEXCLAMATION);
  return CString();
}

void RecordNewSong(CRecorderDlg& main) {
  CRecordDlg record(&main);
  CSongInfoDlg info(main.GetSongDatabase(), &main);
  tSong song;
  const COleDateTime now = COleDateTime::GetCurrentTime();
  CWinApp* app = AfxGetApp();
  int threshold = static_cast<int>(app->GetProfileInt("Recorder", "AutoThreshold", -35));
  int autoStart = static_cast<int>(app->GetProfileInt("Recorder", "UseAutoThreshold", 0));

  DWORD serial = 0;
  CString tempFile;
  // Without storage, nothing happens.
  if (main.GetStorage() == nullptr || !ChooseTarget(*main.GetStorage(), serial, tempFile)) return;

  record.Setup(tempFile, &main, GetRecorderApp()->GetDatabaseFolder(), threshold, autoStart,
               DeviceIdOf(main.GetWaveInDevice()));
  INT_PTR result = record.DoModal();
  ProfileChanges changes;
  // The settings are saved even after Cancel, as the user left them.
  changes.SetInt("Recorder", "AutoThreshold", record.GetTriggerLevel());
  changes.SetInt("Recorder", "UseAutoThreshold", record.GetAutoStart());
  if (!app->WriteProfileChanges(changes)) ReportSettingsNotSaved(main.m_hWnd);
  if (result != IDOK) {
    RemoveFile(tempFile);
    return;
  }

  song.Attach(main.GetSongDatabase(), main.GetStorage());
  // A nonzero result means the scan failed, and the take is discarded.
  if (song.ScanWavFile(tempFile, FALSE) != 0) {
    RemoveFile(tempFile);
    RecorderMessage(IDS_BAD_RECORDING, MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  FillRecordedSong(song, now, serial);

  info.SetSong(&song, CSongInfoDlg::kNew);
  if (info.DoModal() != IDOK) {
    RemoveFile(tempFile);
    return;
  }
  CString media = FileNewSong(song, tempFile);
  // An empty name means FileNewSong has already told the user.
  if (media.IsEmpty()) return;
  AfxMessageBox(StringTableFormat(IDS_SONG_CREATED, media.GetString()), MB_OK | MB_ICONINFORMATION);
  main.RefreshSummary();
}
