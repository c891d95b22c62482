#include "maintenance/admin/LibrarySongFiles.h"

#include <set>

#include "dblib/QHDb.h"
#include "dblib/Song.h"
#include "dblib/Storage.h"

int LoadLibraryVolumes(tQHDb& songDb, tStorage& storage, const CString& databaseFolder) {
  const int result = storage.Init(4.0, databaseFolder);
  if (result != 0) return result;
  return AddLibraryVolumes(songDb, storage) ? 0 : kLibraryVolumesUnread;
}

RestoredSongRows RestoreSongRows(tQHDb& songDb, tStorage& storage) {
  RestoredSongRows result;
  tSong song;
  song.Attach(&songDb, &storage);
  std::set<LONG> done;
  for (const StraySongFile& file : FindStraySongFiles(*songDb.GetDatabase(), storage)) {
    // Two files of one SongID (an MP3 and a WAV, or one per volume): the first found makes the row.
    if (file.kind != SongFileKind::kMedia || done.count(file.songId) > 0) {
      result.left.push_back(file);
      continue;
    }
    song.Clear();
    bool made = song.ReadSongFile(file.path) == 0;
    if (made) {
      song.SetSongID(file.songId);
      // A managed song: named by its SongID under its volume's root, not by a path.
      song.SetSongPath("");
      song.SetSongVolser(file.serial);
      made = songDb.RestoreSong(&song) == file.songId;
    }
    if (made) done.insert(file.songId);
    (made ? result.made : result.failed).push_back(file);
  }
  return result;
}
