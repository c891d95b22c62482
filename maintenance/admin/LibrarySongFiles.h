// The library's volumes as the administrator loads them, and the songs made again from the library's
// stray song files (dblib/StraySongFiles.h): a song file under its managed name carries its song's
// SongID, so it tells which songs the library had even where their rows were lost, and Repair makes the
// lost rows again from them.
#pragma once

#include <vector>

#include "dblib/StraySongFiles.h"
#include "platform/core/WinTypes.h"

class tQHDb;
class tStorage;

// Gives `storage` the database folder's volume and the library's registered volumes (its VolserList).
// 0, tStorage::Init's code, or kLibraryVolumesUnread when the library could not read its volumes (its
// GetLastError says why).
constexpr int kLibraryVolumesUnread = -2;
int LoadLibraryVolumes(tQHDb& songDb, tStorage& storage, const CString& databaseFolder);

// What became of the stray files. None is deleted, moved or changed.
struct RestoredSongRows {
  std::vector<StraySongFile> made;    // a row made again from the file
  std::vector<StraySongFile> failed;  // a song's file that could not be read, or whose row was refused
  // No song can be made from it: an old file a compression set aside, a compression's work file, or a
  // second file of one SongID (the first made the row).
  std::vector<StraySongFile> left;
};

// Makes a row again for each stray media file: the texts read from the file as an import reads them,
// stored under the file's SongID on the file's volume. Raises the engine's CDaoException* when the
// rows cannot be read.
RestoredSongRows RestoreSongRows(tQHDb& songDb, tStorage& storage);
