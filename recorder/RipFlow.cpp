/*
 * Finds a storage volume with room for a whole disc, runs the rip dialog with the recorder's saved
 * settings, then stores what was ripped. RunRipFromCd passes the dialog the CD drive, the main
 * dialog and the volume's Songs folder, and copies the CDDB and copy-type settings in. After
 * DoModal it writes the two changed settings back and calls StoreRippedTracks, which hands
 * KeepRippedSongs the ripped disc, how the run ended, the song database, the storage, the volume
 * and the message texts.
 */
#include "recorder/RipFlow.h"

#include "dblib/QHDb.h"
#include "dblib/Song.h"
#include "dblib/Storage.h"
#include "platform/core/FileApi.h"
#include "platform/core/StringTable.h"
#include "platform/ui/MessageBox.h"
#include "recorder/RecorderApp.h"
#include "recorder/RecorderDlg.h"
#include "recorder/RecorderGuard.h"
#include "recorder/RecorderIds.h"
#include "recorder/RipCDDlg.h"
#include "recorder/SongInfoDlg.h"
#include "recorder/capture/CddbProtocol.h"
#include "recorder/capture/RippedSongs.h"

namespace {

constexpr DWORD kRoomForADisc = 734003200;  // 700 MB

RippedSongTexts StoringTexts() {
  // The five texts fill RippedSongTexts in its member order, so this order must follow that
  // struct's declaration.
  return {StringTableText(IDS_RIP_BAD_TRACK), StringTableText(IDS_RIP_NOT_SAVED), StringTableText(IDS_COPY_FAILED),
          StringTableText(IDS_RIP_KEEP_AFTER_CANCEL), StringTableText(IDS_RIP_STORE_DISK_FULL)};
}

}  // namespace

int StoreRippedTracks(CRecorderDlg& main, const CRipCDDlg& rip, DWORD volumeSerial) {
  // Each song is completed by the user before its row is written.
  return KeepRippedSongs(rip.Ripped(), rip.HowRipEnded(), main.GetSongDatabase(), main.GetStorage(), volumeSerial,
                         StoringTexts(),
                          [&main](tSong& song) {
                            // Opened once per song as KeepRippedSongs reaches it; the callback's
                            // result is whether the user confirmed that song with OK.
                            CSongInfoDlg info(main.GetSongDatabase(), &main);
                            info.SetSong(&song, CSongInfoDlg::kNew);
                            return info.DoModal() == IDOK;
                          });
}

void RunRipFromCd(CRecorderDlg& main) {
  CRecorderApp* app = GetRecorderApp();
  tStorage* storage = main.GetStorage();
  double total = 0;
  storage->GetFreeSpace(total);
  // A serial of 0 means no volume has the room, and nothing is ripped.
  const DWORD serial = storage->FindVolumeWithFreeBytes(kRoomForADisc, 0);
  if (serial == 0) {
    AfxMessageBox(StringTableText(IDS_NO_SPACE), MB_OK | MB_ICONSTOP);
    return;
  }
  const CString root = storage->GetRootPath(serial);
  if (root.IsEmpty()) {
    AfxMessageBox(StringTableText(IDS_NO_FOLDER_INFO), MB_OK | MB_ICONSTOP);
    return;
  }
  CRipCDDlg rip(main.GetSongDatabase(), storage, app->GetAlbumDatabase(), &main);
  // The temporary WAV files go under the chosen volume's root, so they sit on the same volume the
  // songs will be stored on.
  rip.Setup(main.GetCdDriveLetter(), &main, root + "\\Songs");
  rip.m_useCddb = app->GetProfileInt("Recorder", "UseCddb", 1) != 0;
  rip.m_copyType = static_cast<int>(app->GetProfileInt("Recorder", "CopyType", 0));
  rip.m_cddbServer = app->GetProfileString("Recorder", "CddbServer", kDefaultCddbServer);
  rip.m_version = app->GetShortVersionText();
  // However the dialog ends (a failure, the user), the whole tracks of its run are the run's to keep.
  rip.DoModal();
  ProfileChanges changes;
  changes.SetInt("Recorder", "UseCddb", rip.m_useCddb ? 1 : 0);
  changes.SetInt("Recorder", "CopyType", rip.m_copyType);
  if (!app->WriteProfileChanges(changes)) ReportSettingsNotSaved(main.m_hWnd);
  // Storing is skipped when no whole track was ripped, but the summary is refreshed either way.
  if (rip.HasRippedTracks()) StoreRippedTracks(main, rip, serial);
  main.RefreshSummary();
}
