/*
 * Finds the files in each mounted storage volume's Songs folder whose name parses as a song file
 * name but whose SongID has no row in Songs, and builds the start-up note about them. The set of
 * SongIDs with rows is read once, before any folder; each volume's folder comes from
 * tStorage::GetRootPath, so a disk that is absent or under a foreign letter is skipped. Each host
 * folder is read at most once, and the result is sorted by SongID, then by path.
 */
#include "dblib/StraySongFiles.h"

#include <algorithm>
#include <set>
#include <string>

#include "dblib/QHDb.h"
#include "dblib/Storage.h"
#include "platform/core/FileApi.h"
#include "platform/core/Paths.h"
#include "platform/dao/DaoDatabase.h"
#include "platform/dao/DaoException.h"
#include "platform/dao/DaoRecordset.h"

namespace {

// Enough for the operator to find the folder and the kind; the administrator's Check lists them all.
constexpr size_t kNamedInNote = 20;

// An ID that does not come back as VT_I4 is left out of the set. An error opening or reading the
// table reaches the caller as CDaoException*.
std::set<LONG> SongIdsWithRows(CDaoDatabase& database) {
  std::set<LONG> ids;
  CDaoRecordset songs(&database);
  songs.Open(dbOpenSnapshot, "Select SongID From Songs ", dbForwardOnly);
  for (; !songs.IsEOF(); songs.MoveNext()) {
    const COleVariant id = songs.GetFieldValue(0);
    if (id.vt == VT_I4) ids.insert(id.lVal);
  }
  songs.Close();
  return ids;
}

void AddStrayFilesOf(const CString& folder, DWORD serial, const std::set<LONG>& rows, std::vector<StraySongFile>& files) {
  WIN32_FIND_DATA found;
  // Only this folder's own entries are read, with no descent. Entries that are not song file
  // names, "." and ".." among them, parse as kNone and are passed over. A folder that cannot be
  // listed adds nothing.
  HANDLE find = FindFirstFile(folder + "\\*", &found);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    const SongFileName name = ParseSongFileName(found.cFileName);
    if (name.kind != SongFileKind::kNone && rows.count(name.songId) == 0)
      files.push_back({name.songId, name.kind, folder + "\\" + found.cFileName, serial});
  } while (FindNextFile(find, &found));
  FindClose(find);
}

}  // namespace

std::vector<StraySongFile> FindStraySongFiles(CDaoDatabase& database, const tStorage& storage) {
  const std::set<LONG> rows = SongIdsWithRows(database);
  std::vector<StraySongFile> files;
  std::set<std::string> folders;  // a folder registered under two serials is read once
  for (int index = 0; index < storage.GetVolumeCount(); ++index) {
    ULARGE_INTEGER freeBytes{}, totalBytes{};
    LONG songs = 0;
    DWORD serial = 0;
    CString label;
    // Only the serial is used here. GetRootPath answers for the first volume with that serial, so
    // volumes registered twice give the same folder, and the host-path set catches that.
    storage.GetVolume(index, freeBytes, totalBytes, songs, serial, label);
    const CString root = storage.GetRootPath(serial);
    if (root.IsEmpty()) continue;
    const CString folder = root + "\\Songs";
    const std::string host = qh::HostPathOf(folder.GetString());
    // An empty host path is never read.
    if (!host.empty() && folders.insert(host).second) AddStrayFilesOf(folder, serial, rows, files);
  }
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
    // The paths compare byte by byte, so "Song0000000017.mp3" sorts before "Song0000000017.wav"
    // because 'm' < 'w'.
    return a.songId != b.songId ? a.songId < b.songId : std::string(a.path.GetString()) < b.path.GetString();
  });
  return files;
}

CString StraySongFilesNote(tQHDb& songDb, const tStorage& storage) {
  CDaoDatabase* database = songDb.GetDatabase();
  if (database == nullptr) return CString();
  std::vector<StraySongFile> files;
  try {
    files = FindStraySongFiles(*database, storage);
  } catch (CDaoException* error) {
    // The buffer starts with a wording of its own, and GetErrorMessage writes the engine's message
    // into the same buffer. Delete releases the caught exception, so the note is returned without
    // leaking it.
    char reason[512] = "the song database could not be read";
    error->GetErrorMessage(reason, sizeof reason);
    error->Delete();
    CString note;
    note.Format("The song files that no song row names could not be looked for: %s.", reason);
    return note;
  }
  if (files.empty()) return CString();
  CString names;
  for (size_t at = 0; at < files.size() && at < kNamedInNote; ++at)
    names += (at == 0 ? "" : ", ") + files[at].path;
  if (files.size() > kNamedInNote) names.AppendFormat(", and %ld more", static_cast<long>(files.size() - kNamedInNote));
  CString note;
  note.Format("%ld files in the Songs folders carry the number of a song that has no row; they stay as they are and "
              "new songs take other numbers (Ledgerkeep's Check lists them; its Repair makes songs of the ones it can "
              "read and names the rest with why): %s.",
              static_cast<long>(files.size()), names.GetString());
  return note;
}
