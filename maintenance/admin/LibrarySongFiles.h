// The library's own song files: "<volume root>\Songs\Song<SongID in 10 digits>.mp3" (or ".wav") on the
// database folder's volume and every storage volume of the library that is mounted now. Their names
// carry their songs' SongIDs, so they tell which songs the library has even where its rows were lost:
// the repair makes the lost rows again from them and the check keeps what belongs to them.
#pragma once

#include <set>
#include <vector>

#include "platform/core/CString.h"
#include "platform/core/WinTypes.h"

class CDaoDatabase;
class tQHDb;
class tStorage;

struct LibrarySongFile {
  LONG songId = 0;
  CString path;
  DWORD serial = 0;  // the volume the file is on
};

// Gives `storage` the database folder's volume and the library's registered volumes (its VolserList).
// 0, or tStorage::Init's code.
int LoadLibraryVolumes(tQHDb& songDb, tStorage& storage, const CString& databaseFolder);

// Every song file of the mounted volumes, in SongID order.
std::vector<LibrarySongFile> FindLibrarySongFiles(const tStorage& storage);

// The SongIDs that have a row.
std::set<LONG> SongIdsWithRows(CDaoDatabase& database);

// The files whose SongID has no row.
std::vector<LibrarySongFile> SongFilesWithoutRows(CDaoDatabase& database, const tStorage& storage);

// Makes a row again for each file whose SongID has none: the texts read from the file as an import
// reads them, stored under the file's SongID. The files made a row for; `failed` the ones that could not be.
std::vector<LibrarySongFile> RestoreSongRows(tQHDb& songDb, tStorage& storage, std::vector<LibrarySongFile>* failed);
