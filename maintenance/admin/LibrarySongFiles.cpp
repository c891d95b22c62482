#include "maintenance/admin/LibrarySongFiles.h"

#include <algorithm>
#include <cctype>

#include "dblib/QHDb.h"
#include "dblib/Song.h"
#include "dblib/Storage.h"
#include "platform/core/FileApi.h"
#include "platform/dao/DaoDatabase.h"
#include "platform/dao/DaoRecordset.h"

namespace {

// The SongID a song file's name carries ("Song0000001058.mp3"); 0 for any other name.
LONG SongIdOfName(const CString& name) {
  const std::string text = name.GetString();
  if (text.size() != 18 || !std::equal(text.begin(), text.begin() + 4, "song", [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == b;
      }))
    return 0;
  long long id = 0;
  for (size_t at = 4; at < 14; ++at) {
    if (!std::isdigit(static_cast<unsigned char>(text[at]))) return 0;
    id = id * 10 + (text[at] - '0');
  }
  return id > 0 && id <= 0x7FFFFFFF ? static_cast<LONG>(id) : 0;
}

void AddFilesOfVolume(const CString& root, DWORD serial, std::vector<LibrarySongFile>& files) {
  for (const char* pattern : {"\\Songs\\Song??????????.mp3", "\\Songs\\Song??????????.wav"}) {
    WIN32_FIND_DATA found;
    HANDLE find = FindFirstFile(root + pattern, &found);
    if (find == INVALID_HANDLE_VALUE) continue;
    do {
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      if (LONG id = SongIdOfName(found.cFileName); id > 0) files.push_back({id, root + "\\Songs\\" + found.cFileName, serial});
    } while (FindNextFile(find, &found));
    FindClose(find);
  }
}

}  // namespace

int LoadLibraryVolumes(tQHDb& songDb, tStorage& storage, const CString& databaseFolder) {
  const int result = storage.Init(4.0, databaseFolder);
  if (result != 0) return result;
  LONG serial = 0, totalHigh = 0, totalLow = 0;
  CString letter, label, path;
  if (songDb.OpenVolumes()) {
    while (songDb.NextVolume(serial, letter, label, path, totalHigh, totalLow) == 1)
      if (!letter.IsEmpty())
        storage.AddVolume(static_cast<DWORD>(serial), letter, label, path, static_cast<DWORD>(totalHigh),
                          static_cast<DWORD>(totalLow));
    songDb.CloseVolumes();
  }
  return 0;
}

std::vector<LibrarySongFile> FindLibrarySongFiles(const tStorage& storage) {
  std::vector<LibrarySongFile> files;
  for (int index = 0; index < storage.GetVolumeCount(); ++index) {
    ULARGE_INTEGER freeBytes{}, totalBytes{};
    LONG songs = 0;
    DWORD serial = 0;
    CString label;
    storage.GetVolume(index, freeBytes, totalBytes, songs, serial, label);
    // Only a volume mounted under its own letter: another disk that took the letter holds other files.
    const CString root = storage.GetRootPath(serial);
    if (!root.IsEmpty()) AddFilesOfVolume(root, serial, files);
  }
  std::stable_sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.songId < b.songId; });
  return files;
}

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

std::vector<LibrarySongFile> SongFilesWithoutRows(CDaoDatabase& database, const tStorage& storage) {
  const std::set<LONG> rows = SongIdsWithRows(database);
  std::vector<LibrarySongFile> files = FindLibrarySongFiles(storage);
  std::erase_if(files, [&](const LibrarySongFile& file) { return rows.count(file.songId) > 0; });
  return files;
}

std::vector<LibrarySongFile> RestoreSongRows(tQHDb& songDb, tStorage& storage, std::vector<LibrarySongFile>* failed) {
  std::vector<LibrarySongFile> restored;
  tSong song;
  song.Attach(&songDb, &storage);
  // Two files of one SongID (an MP3 and a WAV, or one per volume): the first found makes the row.
  std::set<LONG> done;
  for (const LibrarySongFile& file : SongFilesWithoutRows(*songDb.GetDatabase(), storage)) {
    if (!done.insert(file.songId).second) continue;
    song.Clear();
    bool made = song.ReadSongFile(file.path) == 0;
    if (made) {
      song.SetSongID(file.songId);
      // A managed song: named by its SongID under its volume's root, not by a path.
      song.SetSongPath("");
      song.SetSongVolser(file.serial);
      made = songDb.RestoreSong(&song) == file.songId;
    }
    (made ? restored : *failed).push_back(file);
  }
  return restored;
}
