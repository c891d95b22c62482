/*
 * Saves an edited song and tells the user, in one sentence, why a save failed. It also copies the
 * editable fields of a stored record into the copy on show. SaveEditedSong depends on
 * tSong::Update and the bound database's last error.
 */
#include "dblib/SongEdit.h"

#include "dblib/QHDb.h"
#include "dblib/Song.h"

SongSaveVerdict SaveEditedSong(tSong& edited) {
  SongSaveVerdict verdict;
  // tSong::Update returns 1 only when the database wrote the row. Its other results, -1 for no
  // SongID, -2 for no database and 0 for a refusal, all count as failures.
  if (edited.Update() == 1) {
    verdict.saved = true;
    return verdict;
  }
  CString reason;
  // Trailing periods are dropped so the sentence below does not end up with two. For example, "Key
  // violation." becomes "Key violation".
  if (tQHDb* database = edited.GetDatabase()) database->GetLastError(reason);
  reason.Trim();
  reason.TrimRight('.');
  if (reason.IsEmpty()) reason = "the library did not take the change";
  verdict.failure.Format("The changes to song %ld could not be saved: %s. The library keeps the song as it was.",
                         static_cast<long>(edited.SongID), reason.GetString());
  return verdict;
}

// SongID, SongPath, SongCompression, SongVolser, SongRecordDate, SongLength, SongCdTrack and
// SongCDDB are left as the shown copy had them.
void TakeStoredDescription(tSong& shown, const tSong& stored) {
  shown.SongName = stored.SongName;
  shown.SongArtist = stored.SongArtist;
  shown.SongAlbumName = stored.SongAlbumName;
  shown.SongLabel = stored.SongLabel;
  shown.SongDate = stored.SongDate;
  shown.SongBPM = stored.SongBPM;
  shown.SongBPMAccuracy = stored.SongBPMAccuracy;
  shown.SongAttributes = stored.SongAttributes;
  shown.SongUncompressed = stored.SongUncompressed;
  shown.SongComments = stored.SongComments;
  shown.SongInventoryCode = stored.SongInventoryCode;
  shown.SongSource = stored.SongSource;
  shown.SongRotationCode = stored.SongRotationCode;
  shown.SongPlayCount = stored.SongPlayCount;
  shown.SongPrimaryGenre = stored.SongPrimaryGenre;
  shown.SongGenres = stored.SongGenres;
}
