// Adding a song with its file, the one way every path that brings a song file into the library takes
// (import, upload merge, rip, recording): the file is stored under its managed name first, whole on the
// disk, and only then is the song's row written. A program ended at any moment therefore never leaves
// a row without its file.
//
// The steps, for a new SongID (the lowest number above every row's SongID none of whose file names,
// dblib/SongFileNames.h, is taken in the song's Songs folder: a file at a name of a number that no row
// has is not the library's, dblib/StraySongFiles.h; it is never written over, moved or deleted, and its
// number is stepped over, however many such files there are):
//   1. the source is copied (or, for a move on the same disk, linked) to a hidden work file beside the
//      managed name, ".SongNNNNNNNNNN.mp3.qhcopy-<pid>-<random>", and synced;
//   2. the work file is linked to the managed name: the file is in place, the work name still marks
//      the add as unfinished;
//   3. the row is written under that SongID;
//   4. the work name goes, and for a move the source.
// What a killed add leaves, RemoveUnfinishedSongFiles removes on the next run: a work file alone (a
// partial copy), or a work file with its managed name but no row (step 3 never happened: the source
// still holds the song). A work file whose row exists only loses its work name. A move's source goes
// only once its row is stored, so a kill in the moment after leaves the source as a second copy.
#pragma once

#include "platform/core/CString.h"
#include "platform/core/WinTypes.h"

class tQHDb;
class tSong;
class tStorage;

enum class SongFileHandover {
  kCopy,  // the source stays where it is
  kMove,  // the source goes once the song is stored
};

struct SongStoreResult {
  enum class Failure {
    kNone,
    kNoRow,   // the database refused the row (rowResult; error ERROR_DISK_FULL when its disk is full);
              // the stored file went again
    kNoFile,  // the file could not be stored (error: the platform's code, ERROR_DISK_FULL for a full disk)
  };
  Failure failure = Failure::kNone;
  LONG songId = 0;    // the new song's SongID on success
  LONG rowResult = 0;  // the database's answer when it refused the row
  DWORD error = 0;
  CString folder;  // the folder the file was to be stored in (for the user's message)

  bool Stored() const { return failure == Failure::kNone; }
  bool DiskFull() const { return failure != Failure::kNone && error == ERROR_DISK_FULL; }
};

// The program's own text of a failed store, with " (the disk of folder [..] is full)" after it when that
// was the reason: a full disk is the user's to mend, and the text says where.
CString WithStoreFailure(const CString& text, const SongStoreResult& result);

// Stores `source` as the managed file of `song` (bound to its database and volume list, with its
// compression code and volume serial set) and then adds its row. On failure nothing of the song is
// left in the library and the source is where it was. A number another program's add takes between the
// look and the row is given up for the next; after 100 such numbers the add fails (ERROR_FILE_EXISTS).
SongStoreResult StoreSongWithFile(tSong& song, const CString& source, SongFileHandover how);

// Removes what an add that ended with its program (kill -9, power) left in the Songs folder of every
// volume of the library, as described above; files of a program still running are never touched. A
// compression ended so is put right by the song's row: its work file goes, of a song's MP3 and WAV the
// one the row does not name goes, and an old file set aside (".old") comes back while the row names the
// old kind. Only for a program that runs alone (the system's programs hold one named mutex). The
// number of files removed or put back.
int RemoveUnfinishedSongFiles(tQHDb& songDb, tStorage& storage);
