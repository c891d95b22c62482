// An edit of a stored song, the same whichever program or dialog made it: the save of the record's
// fields into its Songs row with the verdict in words, and how a copy on show takes what was stored.
#pragma once

#include "platform/core/CString.h"

class tSong;

// What became of a save: stored, or the sentence that tells the user why not (the row is then as it was).
struct SongSaveVerdict {
  bool saved = false;
  CString failure;
};

// Writes the edited record into its row (tSong::Update) and reads the result. The caller edits a copy
// of the record it shows and takes the copy only once it was saved: a refused save changes nothing
// shown, and the user's dialog still holds what was typed.
SongSaveVerdict SaveEditedSong(tSong& edited);

// Copies the fields an edit can change (the descriptive columns and the genres) from the stored record
// into a copy that a program shows or plays; what belongs to the file (its path, code and scanned
// facts) and the program's own mark stay.
void TakeStoredDescription(tSong& shown, const tSong& stored);
