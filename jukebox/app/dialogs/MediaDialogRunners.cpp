/*
 * Supplies the main window's compress and rip dialog runners. Each runner returns IDCANCEL without
 * showing a dialog when there are no services. The rip runner prepares the dialog's inputs: the
 * work folder, the CDDB server, the genre codes read from the song types and the version text. It
 * fixes the target volume before the rip starts. After the dialog ends, it passes the ripped
 * tracks and how the run ended to KeepRippedSongs, whatever DoModal returned.
 */
#include "jukebox/app/dialogs/MediaDialogRunners.h"

#include "jukebox/app/MainWindowDialogs.h"
#include "jukebox/app/dialogs/JukeboxCompressDlg.h"
#include "jukebox/app/dialogs/JukeboxRipCDDlg.h"
#include "jukebox/app/dialogs/LibraryUnreadable.h"
#include "dblib/QHDb.h"
#include "dblib/Storage.h"
#include "jukebox/services/JukeboxServices.h"
#include "jukebox/app/JukeboxIds.h"
#include "platform/core/StringTable.h"
#include "recorder/capture/RippedSongs.h"

namespace {

// bitRate is in-out. The dialog starts from it, and its final value is written back even when the
// dialog is cancelled.
INT_PTR RunCompressDialog(int& bitRate) {
  CJukeboxServices* services = JukeboxServices();
  if (services == nullptr) return IDCANCEL;
  CJukeboxCompressDlg dialog(services->GetSongDatabase(), services->GetStorageManager());
  dialog.m_bitRate = bitRate;
  const INT_PTR result = dialog.DoModal();
  bitRate = dialog.m_bitRate;
  return result;
}

std::vector<CString> SongTypeCodes(tQHDb* songDb) {
  std::vector<CString> codes;
  if (songDb == nullptr) return codes;
  // read starts at 1 when the song types opened and at -1 when they did not. The loop stops at 0
  // (end) or below 0 (failure), and only a failure is reported. Codes read before a failure are
  // still returned, and the song types are always closed.
  int read = songDb->OpenSongTypes(nullptr) > 0 ? 1 : -1;
  CString code, description;
  SHORT minBpm = 0, maxBpm = 0;
  LONG reserved = 0;
  while (read > 0 && (read = songDb->NextSongType(code, description, minBpm, maxBpm, reserved)) > 0)
    codes.push_back(code);
  if (read < 0) SayLibraryUnreadable(*songDb, "RipCD", "The song types");
  songDb->CloseSongTypes();
  return codes;
}

// The volume whose songs folder the main window chose for the rip, before the rip starts: choosing
// again afterwards could find no volume with room (free space moves) and lose every ripped track.
DWORD VolumeOfWorkFolder(tStorage* storage, const CString& workFolder) {
  // Compares each volume's root plus "\Songs" with the work folder, ignoring case, and returns the
  // first match's serial. 0 means no storage or no match.
  if (storage == nullptr) return 0;
  ULARGE_INTEGER freeBytes{}, totalBytes{};
  LONG songs = 0;
  DWORD serial = 0;
  CString label;
  for (int index = 0; index < storage->GetVolumeCount(); ++index) {
    storage->GetVolume(index, freeBytes, totalBytes, songs, serial, label);
    const CString root = storage->GetRootPath(serial);
    if (!root.IsEmpty() && (root + "\\Songs").CompareNoCase(workFolder) == 0) return serial;
  }
  return 0;
}

INT_PTR RunRipDialog(CWnd* owner, const CString& workFolder, const CString& cddbServer) {
  CJukeboxServices* services = JukeboxServices();
  if (services == nullptr) return IDCANCEL;
  tQHDb* songDb = services->GetSongDatabase();
  tStorage* storage = services->GetStorageManager();
  const DWORD volumeSerial = VolumeOfWorkFolder(storage, workFolder);
  CJukeboxRipCDDlg dialog(songDb, storage, services->GetAlbumDatabase(), owner);
  dialog.m_workFolder = workFolder;
  dialog.m_cddbServer = cddbServer;
  dialog.m_genres = SongTypeCodes(songDb);
  dialog.m_version = services->GetVersionText();
  const INT_PTR result = dialog.DoModal();
  // A rip that ended on a failure, or that the user cancelled, still has its whole tracks.
  const RippedSongTexts texts{StringTableText(61275), StringTableText(61333), StringTableText(61238),
                              StringTableText(61442), StringTableText(61443)};
  // Runs after every DoModal result. The volume serial found before the dialog opened decides
  // where the tracks go.
  KeepRippedSongs(dialog.Ripped(), dialog.HowRipEnded(), songDb, storage, volumeSerial, texts);
  return result;
}

}  // namespace

void InstallMediaDialogRunners() {
  MainWindowDialogs().compressDialog = RunCompressDialog;
  MainWindowDialogs().ripDialog = RunRipDialog;
}
