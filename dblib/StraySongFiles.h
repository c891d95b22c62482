// Stray song files: files in a Songs folder of the library whose name is one of a song's file names
// (dblib/SongFileNames.h) but whose SongID has no row. They come from outside the song store (a backup
// of the Songs folder put back, a copy from another library, a database put back from an older backup,
// a crash on another build): the store never writes a file without its row for longer than an add
// takes, and its own leftovers go at the next start (dblib/SongStore.h).
//
// Nothing here deletes, moves or changes them. The song store steps over their numbers; the programs
// that clean up at start say once in their log which there are; the administrator's Check lists them and
// its Repair makes songs again from the ones it can read and says which it left.
#pragma once

#include <vector>

#include "dblib/SongFileNames.h"
#include "platform/core/CString.h"
#include "platform/core/WinTypes.h"

class CDaoDatabase;
class tQHDb;
class tStorage;

struct StraySongFile {
  LONG songId = 0;
  SongFileKind kind = SongFileKind::kNone;
  CString path;      // the system's path: "C:\Quaverhouse\Songs\Song0000000017.mp3"
  DWORD serial = 0;  // the storage volume it is on
};

// The stray files in the Songs folder of every storage volume mounted under its own letter (another
// disk that took the letter holds other files), files and folders alike, in SongID order and by path
// within one SongID (an MP3 before its WAV). Raises the engine's CDaoException* when the song rows
// cannot be read.
std::vector<StraySongFile> FindStraySongFiles(CDaoDatabase& database, const tStorage& storage);

// The start-up's line for its log: how many stray files there are and where (the first twenty named),
// that they stay as they are and that new songs take other numbers; a line saying why when they cannot
// be looked for; empty when there are none.
CString StraySongFilesNote(tQHDb& songDb, const tStorage& storage);
