#include "recorder/capture/RippedSongs.h"

#include "dblib/QHDb.h"
#include "dblib/Song.h"
#include "dblib/SongLength.h"
#include "dblib/SongStore.h"
#include "platform/cd/CdExtractionControl.h"
#include "platform/core/FileApi.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/StopSignals.h"

namespace {

// The control's code for a failure of the CD layer under it (no name of its own in the control).
constexpr int kAspiErrorCode = 700;

void Warn(const CString& text) { AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION); }

bool StoreOne(const RippedDisc& disc, const RippedTrack& track, tSong& song, DWORD volumeSerial,
              const RippedSongTexts& texts, const ConfirmRippedSong& confirm) {
  song.Clear();
  if (song.ScanWavFile(track.file, FALSE) != 0) {
    DeleteFile(track.file);
    Warn(texts.badFormat);
    return false;
  }
  const COleDateTime now = COleDateTime::GetCurrentTime();
  // The reader leaves the length text to its callers when it reads no tags.
  song.SetSongLength(qh::dblib::FormatSongLength(song.SongLengthMS));
  song.SetSongCompression(' ');
  CString title = track.title;
  if (title.IsEmpty()) title.Format("Track %d", track.cdTrack);
  song.SetSongName(title);
  song.SetSongArtist(disc.artist);
  song.SetSongAlbumName(disc.album);
  if (!disc.genre.IsEmpty()) song.AddGenre(disc.genre, TRUE);
  song.SetSongSource("Audio CD Rip");
  song.SetSongInventoryCode(disc.upc);
  song.SetSongDate(now);
  song.SetSongRecordDate(now);
  song.SetSongAttributes(track.extended);
  song.SetSongCdTrack(static_cast<LONG>(track.cdTrack));
  song.SetSongCDDB(disc.discId);
  song.SetSongPath("");
  song.SetSongVolser(volumeSerial);
  song.StripArtistThe();
  if (confirm && !confirm(song)) {
    // A track the user did not want: its file would have no owner.
    DeleteFile(track.file);
    return false;
  }
  // From here on a ripped file that cannot become a song stays where it was ripped: it is the only copy
  // of the track, and the disc may be gone by the time the user reads the warning.
  const SongStoreResult stored = StoreSongWithFile(song, track.file, SongFileHandover::kMove);
  if (stored.Stored()) return true;
  if (stored.DiskFull()) {
    CString text;
    text.Format(texts.diskFull.GetString(), stored.folder.GetString(), track.cdTrack, track.file.GetString());
    Warn(text);
  } else {
    Warn(stored.failure == SongStoreResult::Failure::kNoRow ? texts.notSaved : texts.copyFailed);
  }
  return false;
}

}  // namespace

int StoreRippedSongs(const RippedDisc& disc, tQHDb* songDb, tStorage* storage, DWORD volumeSerial,
                     const RippedSongTexts& texts, const ConfirmRippedSong& confirm) {
  if (disc.tracks.empty()) return 0;
  tSong song;
  if (songDb == nullptr || volumeSerial == 0 || song.Attach(songDb, storage) != 0) {
    Warn(texts.notSaved);
    return 0;
  }
  int stored = 0;
  // An exception (memory running out) ends the storing; the files not stored yet stay where they were ripped.
  for (size_t index = 0; index < disc.tracks.size(); ++index)
    if (StoreOne(disc, disc.tracks[index], song, volumeSerial, texts, confirm)) ++stored;
  return stored;
}

void DeleteRippedFiles(const RippedDisc& disc) {
  for (const RippedTrack& track : disc.tracks) DeleteFile(track.file);
}

void RipRun::Start(const CString& path, int cdTrack, int entry) { current_ = File{path, cdTrack, entry}; }

RipTrackEnd RipRun::Finish(LONG controlEnd, LONG progress) {
  using Control = qh::cd::CdExtractionControl;
  if (!current_) return RipTrackEnd::kWhole;
  RipTrackEnd end = RipTrackEnd::kUnreadable;
  switch (controlEnd) {
    case Control::kTrackWhole: end = RipTrackEnd::kWhole; break;
    case Control::kTrackStopped: end = RipTrackEnd::kStopped; break;
    case Control::kTrackNotWritten: end = RipTrackEnd::kNotWritten; break;
    case Control::kTrackDiskFull: end = RipTrackEnd::kDiskFull; break;
    case Control::kTrackRunning: end = progress >= 1000 ? RipTrackEnd::kWhole : RipTrackEnd::kUnreadable; break;
    default: break;
  }
  lastTrack_ = current_->cdTrack;
  if (end == RipTrackEnd::kWhole) whole_.push_back(*current_);
  else DeleteFile(current_->path);
  current_.reset();
  if (EndsTheRun(end) && !ended_) ended_ = RipEnd::kFailed;
  return end;
}

void RipRun::End(RipEnd how, LONG controlEnd, LONG progress) {
  Finish(controlEnd, progress);
  if (!ended_) ended_ = how;
}

CString RipTrackEndText(RipTrackEnd end, int cdTrack, const CString& folder, const RipTrackTexts& texts) {
  CString text;
  switch (end) {
    case RipTrackEnd::kWhole:
    case RipTrackEnd::kStopped: break;
    case RipTrackEnd::kUnreadable: text.Format(texts.unreadable.GetString(), cdTrack); break;
    case RipTrackEnd::kNotWritten: text.Format(texts.notWritten.GetString(), folder.GetString(), cdTrack); break;
    case RipTrackEnd::kDiskFull: text.Format(texts.diskFull.GetString(), folder.GetString(), cdTrack); break;
  }
  return text;
}

CString RipErrorText(int code, const RipErrorTexts& texts) {
  switch (code) {
    case qh::cd::CdExtractionControl::kErrorAspiManager: return texts.aspiManager;
    case qh::cd::CdExtractionControl::kErrorDriveInUse: return texts.driveInUse;
    case qh::cd::CdExtractionControl::kErrorNoDigitalAudio: return texts.noDigitalAudio;
    case kAspiErrorCode: return texts.aspiError;
    default: break;
  }
  CString text;
  text.Format(texts.otherError.GetString(), code);
  return text;
}

int KeepRippedSongs(const RippedDisc& disc, RipEnd end, tQHDb* songDb, tStorage* storage, DWORD volumeSerial,
                    const RippedSongTexts& texts, const ConfirmRippedSong& confirm) {
  if (disc.tracks.empty()) return 0;
  if (end == RipEnd::kCancelled) {
    CString question;
    question.Format(texts.keepAfterCancel.GetString(), static_cast<int>(disc.tracks.size()));
    if (AfxMessageBox(question, MB_YESNO | MB_ICONQUESTION) != IDYES) {
      // A stop signal answered nothing: the only copies of the tracks stay where they were ripped.
      if (qh::ui::StopSignalReceived() == 0) DeleteRippedFiles(disc);
      return 0;
    }
  }
  return StoreRippedSongs(disc, songDb, storage, volumeSerial, texts, confirm);
}
