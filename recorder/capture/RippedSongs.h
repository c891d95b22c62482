// The rule of a CD rip for the recorder and the jukebox alike: which ripped tracks are kept while the
// rip runs and when it ends (RipRun), and how the kept ones become songs of the library (one row per
// track with the disc's names, its WAV file moved to the row's managed name on the volume chosen before
// the rip). A whole track is never deleted because a later one failed or the user stopped the rip.
// Deleted: the file of a track that ended early (it is no copy of the track), a file that cannot be
// read as WAV, a song the user declines, and the tracks of a cancelled rip the user chose not to keep.
// A track whose file cannot be stored or whose row cannot be added (dblib/SongStore.h: the file first)
// is reported, a full disk as such with its folder, and keeps its ripped file (the only copy) for
// another try, but no row. Without a volume or a song record nothing is stored and nothing deleted.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "platform/core/CString.h"
#include "platform/core/WinTypes.h"

class tQHDb;
class tSong;
class tStorage;

struct RippedTrack {
  CString file;      // the temporary WAV file
  int cdTrack = 0;   // the disc's own track number (SongCdTrack)
  CString title;     // the name the disc identification gave the track
  CString extended;  // its extra text (SongAttributes)
};

struct RippedDisc {
  CString artist, album, genre;
  CString upc;  // SongInventoryCode
  DWORD discId = 0;
  std::vector<RippedTrack> tracks;
};

// The program's own texts for the warnings (exclamation boxes) and the question after a cancel.
struct RippedSongTexts {
  CString badFormat;        // a file that cannot be read as WAV
  CString notSaved;         // a row that cannot be added, or nowhere to store
  CString copyFailed;       // a file that cannot take its managed name
  CString keepAfterCancel;  // "%d" the whole tracks; Yes keeps them
  CString diskFull;         // "%s" the full disk's folder, "%d" the track, "%s" the file its audio stays in
};

// How a track's extraction ended.
enum class RipTrackEnd {
  kWhole,       // every frame is in its file
  kStopped,     // the rip was stopped during the track
  kUnreadable,  // the disc could not be read to the track's end; the run goes on with the next track
  kNotWritten,  // its file could not be written: the run stops
  kDiskFull,    // the disk of the rip's folder is full: the run stops
};

// How the run ended: every chosen track tried, ended by a failure, or cancelled by the user.
enum class RipEnd { kCompleted, kFailed, kCancelled };

// The program's own texts for a track that ended early: "%d" the track; the folder's "%s" first.
struct RipTrackTexts {
  CString unreadable;  // %d
  CString notWritten;  // %s %d
  CString diskFull;    // %s %d
};

// The program's own texts for an error code of the extraction control (CdExtractionControl).
struct RipErrorTexts {
  CString aspiManager;     // 684: the CD layer could not be loaded
  CString driveInUse;      // 686
  CString noDigitalAudio;  // 699
  CString aspiError;       // 700
  CString otherError;      // %d: any other code
};
// What to tell the user of an extraction control's error code: the named codes have a text of their
// own, any other is told with its number.
CString RipErrorText(int code, const RipErrorTexts& texts);

// The files of one run of a rip dialog, in ripping order.
class RipRun {
 public:
  struct File {
    CString path;
    int cdTrack = 0;  // the disc's own track number
    int entry = 0;    // the track list entry (1-based) that names it
  };

  // A track's extraction is about to start into `path` (already created).
  void Start(const CString& path, int cdTrack, int entry);
  // The started track ended (the control's track-done event). `controlEnd` is the control's own word
  // (CACD::LastTrackEnd); when it has none, `progress` (0..1000) below 1000 counts as unreadable. A
  // track that is not whole loses its file; a track that cannot be written ends the run as failed.
  // Without a started track nothing ended: kWhole.
  RipTrackEnd Finish(LONG controlEnd, LONG progress);
  // The run ends (every track done, a failure, the user): a track still running is finished as above
  // (the control has been stopped first); the first end given or seen is the run's.
  void End(RipEnd how, LONG controlEnd, LONG progress);

  const std::vector<File>& Whole() const { return whole_; }
  RipEnd HowEnded() const { return ended_.value_or(RipEnd::kCancelled); }
  // The track of the last Finish.
  int LastTrack() const { return lastTrack_; }

 private:
  std::vector<File> whole_;
  std::optional<File> current_;
  std::optional<RipEnd> ended_;  // the first end seen
  int lastTrack_ = 0;
};

// What to tell the user of a track that did not end whole (empty for whole and stopped tracks).
CString RipTrackEndText(RipTrackEnd end, int cdTrack, const CString& folder, const RipTrackTexts& texts);
// The run goes no further after such a track.
inline bool EndsTheRun(RipTrackEnd end) { return end == RipTrackEnd::kNotWritten || end == RipTrackEnd::kDiskFull; }

// Shown a song before its row is added; false drops the track.
using ConfirmRippedSong = std::function<bool(tSong& song)>;

// The songs stored, in the disc's order of ripping. A track that cannot become a song keeps its ripped
// file where it was ripped (the only copy); only an unreadable file or one the user declined is deleted.
// An exception from `confirm` or the database goes on to the caller and leaves the later files in place.
int StoreRippedSongs(const RippedDisc& disc, tQHDb* songDb, tStorage* storage, DWORD volumeSerial,
                     const RippedSongTexts& texts, const ConfirmRippedSong& confirm = {});
// The temporary files of a rip that ended without storing.
void DeleteRippedFiles(const RippedDisc& disc);
// The whole tracks of a run, however it ended: stored after a completed or failed run; after a cancel
// the user is asked (texts.keepAfterCancel) and No deletes them; a stop signal stores nothing and
// deletes nothing. The songs stored.
int KeepRippedSongs(const RippedDisc& disc, RipEnd end, tQHDb* songDb, tStorage* storage, DWORD volumeSerial,
                    const RippedSongTexts& texts, const ConfirmRippedSong& confirm = {});
