// Puts a song's finished compressed file in place of its uncompressed one and writes the song's row, for
// the recorder's and the jukebox's compress dialogs alike. A song keeps at least one playable file and
// its row names one it has, whichever step fails:
// - the row is written while the old file is still there, so a row that cannot be written leaves the
//   song as it was (old file, old row) and takes the new file away again;
// - an old file that cannot be deleted puts the row back and takes the new file away; when even that
//   row cannot be written, the row names the new file, which stays, beside the old one.
// Never deleted: the old file before the row names the new one; a file already at the new name (it is
// not this run's); the new file once the row names it for good.
#pragma once

#include "platform/core/CString.h"

class tSong;

struct CompressedSongFiles {
  CString source;  // the song's file now, named by its row
  CString work;    // the compressor's finished file
  CString target;  // the song's file once compressed; the source's own name when the format keeps it
};

enum class CompressedSongResult {
  kStored,             // the new file is in place, the row names it, the old file is gone
  kNotMoved,           // the new file could not take its name: the song is as it was, the work file is gone
  kRowNotWritten,      // the row could not be written: the song is as it was, the new file is gone
  kSourceKept,         // the old file could not be deleted: the song is as it was, the new file is gone
  kSourceAndNewKept,   // as kSourceKept, but the row could not go back: it names the new file, both stay
  kStoredOldFileLeft,  // stored, but the old file set aside under "<name>.old" could not be deleted
};

// The song is compressed: its row names the new file.
inline bool IsCompressed(CompressedSongResult result) {
  return result == CompressedSongResult::kStored || result == CompressedSongResult::kStoredOldFileLeft ||
         result == CompressedSongResult::kSourceAndNewKept;
}

// Stores the song compressed with `code` ('R' MP3, 'A' ADPCM); the row's code before is ' '.
// `song` is the bound record of the song; on any result but kStored its code is ' ' again.
CompressedSongResult StoreCompressedSong(tSong& song, char code, const CompressedSongFiles& files);

// The reason of a result other than kStored, as a clause: "its row in the song database could not be
// written".
CString CompressedSongReason(CompressedSongResult result, const CompressedSongFiles& files);

// What a compress dialog's count says when the run stopped at a song list the library could not read
// (the reason is said beside it): "STOPPED! <n> songs compressed; the rest could not be read."
CString CompressionStoppedText(long compressed);
