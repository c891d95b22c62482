/*
 * Implements the in-memory song record: copying, clearing, binding, the column setters and the
 * artist rule. Copies go member by member through CopyFrom, bindings included, so a copy is bound
 * to the same database and storage objects. Clear resets the row fields, the genres and the media
 * facts but leaves the bindings. The setters cut text to the Song.h column widths and keep the old
 * value when a number is out of range.
 */
#include "dblib/Song.h"

#include <cctype>

#include "dblib/DefaultGenres.h"

namespace {

// Keeps the first width characters; a text of width characters or fewer comes back unchanged. For
// example, a 45-character label with width 40 keeps its first 40.
CString Cut(const CString& text, int width) { return text.GetLength() > width ? text.Left(width) : text; }

// The text is cut before it is trimmed, so blanks exposed by the cut go too. An 82-character name
// whose 80th character is a blank gives 79 characters.
CString CutAndTrim(const CString& text, int width) {
  CString cut = Cut(text, width);
  cut.Trim();
  return cut;
}

// An invalid status makes DateValue store Null for the date instead of the zero date.
COleDateTime InvalidDate() {
  COleDateTime date;
  date.SetStatus(COleDateTime::invalid);
  return date;
}

}  // namespace

// A new record has no dates: the zero date would be stored, and shown, as 1899-12-30.
tSong::tSong() : SongDate(InvalidDate()), SongRecordDate(InvalidDate()) {}

// The members are default-initialized first and then overwritten by CopyFrom, so the invalid dates
// set by the default constructor do not apply to a copy.
tSong::tSong(const tSong& other) { CopyFrom(other); }

tSong& tSong::operator=(const tSong& other) {
  if (this != &other) CopyFrom(other);
  return *this;
}

tSong::~tSong() = default;

void tSong::CopyFrom(const tSong& other) {
  SongID = other.SongID;
  SongName = other.SongName;
  SongArtist = other.SongArtist;
  SongAlbumName = other.SongAlbumName;
  SongLabel = other.SongLabel;
  SongDate = other.SongDate;
  SongRecordDate = other.SongRecordDate;
  SongBPM = other.SongBPM;
  SongBPMAccuracy = other.SongBPMAccuracy;
  SongAttributes = other.SongAttributes;
  SongLength = other.SongLength;
  SongCdTrack = other.SongCdTrack;
  SongCDDB = other.SongCDDB;
  SongCompression = other.SongCompression;
  SongUncompressed = other.SongUncompressed;
  SongComments = other.SongComments;
  SongInventoryCode = other.SongInventoryCode;
  SongSource = other.SongSource;
  SongRotationCode = other.SongRotationCode;
  SongPath = other.SongPath;
  SongVolser = other.SongVolser;
  SongGUID = other.SongGUID;
  SongPlayCount = other.SongPlayCount;
  SongGenres = other.SongGenres;
  SongPrimaryGenre = other.SongPrimaryGenre;
  MediaPath = other.MediaPath;
  MediaInfoRead = other.MediaInfoRead;
  WaveFormat = other.WaveFormat;
  Mp3WaveFormat = other.Mp3WaveFormat;
  BitRate = other.BitRate;
  MpegVersion = other.MpegVersion;
  MpegSampleRate = other.MpegSampleRate;
  MpegChannelMode = other.MpegChannelMode;
  MpegPadding = other.MpegPadding;
  DataBytes = other.DataBytes;
  DataOffset = other.DataOffset;
  SongLengthMS = other.SongLengthMS;
  MediaMissingBytes = other.MediaMissingBytes;
  MediaRefusal = other.MediaRefusal;
  UserData = other.UserData;
  Database = other.Database;
  Storage = other.Storage;
}

// All checks run before any assignment, so an error binds nothing. A null database returns -1
// before the storage argument is looked at.
int tSong::Attach(tQHDb* database, tStorage* storage) {
  if (database == nullptr) return -1;
  if (Database != nullptr) return -2;
  if (storage == nullptr) return -3;
  if (Storage != nullptr) return -4;
  Database = database;
  Storage = storage;
  return 0;
}

void tSong::ClearMediaFacts() {
  MediaPath.Empty();
  MediaInfoRead = FALSE;
  WaveFormat = {};
  Mp3WaveFormat = {};
  BitRate = MpegVersion = MpegSampleRate = MpegChannelMode = MpegPadding = 0;
  DataBytes = DataOffset = SongLengthMS = 0;
  MediaMissingBytes = 0;
  MediaRefusal.Empty();
}

void tSong::Clear() {
  // A cleared record has SongID 0, while a newly constructed one has -1.
  SongID = 0;
  SongName.Empty();
  SongArtist.Empty();
  SongAlbumName.Empty();
  SongLabel.Empty();
  SongDate = InvalidDate();
  SongRecordDate = InvalidDate();
  SongBPM = 0.0;
  SongBPMAccuracy = 0.0;
  SongAttributes.Empty();
  SongLength.Empty();
  SongCdTrack = 0;
  SongCDDB = 0;
  SongCompression = '?';
  SongUncompressed = FALSE;
  SongComments.Empty();
  SongInventoryCode.Empty();
  SongSource.Empty();
  SongRotationCode.Empty();
  SongPath.Empty();
  SongVolser = 0;
  SongGUID.Empty();
  SongPlayCount = 0;
  SongGenres.clear();
  SongPrimaryGenre.Empty();
  ClearMediaFacts();
  UserData = 0;
}

// 0 and negative ids are ignored, so the setter cannot bring back the 0 that Clear sets.
void tSong::SetSongID(LONG id) {
  if (id > 0) SongID = id;
}
void tSong::SetSongName(const CString& text) { SongName = CutAndTrim(text, kSongNameWidth); }
void tSong::SetSongArtist(const CString& text) { SongArtist = CutAndTrim(text, kSongArtistWidth); }
void tSong::SetSongAlbumName(const CString& text) { SongAlbumName = Cut(text, kSongAlbumWidth); }
void tSong::SetSongLabel(const CString& text) { SongLabel = Cut(text, kSongLabelWidth); }
void tSong::SetSongDate(COleDateTime date) { SongDate = date; }
void tSong::SetSongRecordDate(COleDateTime date) { SongRecordDate = date; }
// 50 to 200 inclusive. A value of 240, or 0, leaves the old BPM, so only Clear can return it to 0.
void tSong::SetSongBPM(double bpm) {
  if (bpm >= 50.0 && bpm <= 200.0) SongBPM = bpm;
}
void tSong::SetSongBPMAccuracy(double accuracy) {
  if (accuracy >= 0.0 && accuracy <= 100.0) SongBPMAccuracy = accuracy;
}
void tSong::SetSongAttributes(const CString& text) { SongAttributes = Cut(text, kSongAttributesWidth); }
void tSong::SetSongLength(const CString& text) { SongLength = Cut(text, kSongLengthWidth); }
// 1 to 99 inclusive; 0 or 100 keeps the old track.
void tSong::SetSongCdTrack(LONG track) {
  if (track >= 1 && track <= 99) SongCdTrack = track;
}
void tSong::SetSongCDDB(DWORD discId) { SongCDDB = discId; }
void tSong::SetSongCompression(char code) {
  // Only these six codes are accepted. The '?' that Clear sets cannot be set again through this
  // setter.
  switch (code) {
    case ' ':
    case 'A':
    case 'M':
    case 'R':
    case '3':
    case 'V': SongCompression = code; break;
    default: break;
  }
}
void tSong::SetSongUncompressed(BOOL uncompressed) { SongUncompressed = uncompressed; }
void tSong::SetSongComments(const CString& text) { SongComments = Cut(text, kSongCommentsWidth); }
void tSong::SetSongInventoryCode(const CString& text) { SongInventoryCode = Cut(text, kSongInventoryWidth); }
void tSong::SetSongSource(const CString& text) { SongSource = Cut(text, kSongSourceWidth); }
void tSong::SetSongRotationCode(const CString& text) { SongRotationCode = Cut(text, kSongRotationWidth); }

// A path is never cut: a shortened path names another file. One longer than the column keeps the old.
void tSong::SetSongPath(const CString& text) {
  if (text.GetLength() <= kSongPathWidth) SongPath = text;
}
void tSong::SetSongVolser(DWORD serial) { SongVolser = serial; }
void tSong::SetSongGUID(const CString& text) {
  // Only exactly 38 characters replace the GUID. GiveSongGuid relies on that length to decide
  // whether a new GUID is needed.
  if (text.GetLength() == kSongGuidLength) SongGUID = text;
}

void tSong::AddGenre(const CString& genre, BOOL primary) {
  CString cleaned = CutAndTrim(genre, kSongGenreCut);
  // A blank further genre names nothing; kept, it would make the save of the whole song fail.
  if (!primary && cleaned.IsEmpty()) return;
  // A blank primary genre is still stored and clears the primary one. WriteGenres then writes no
  // genre rows at all, further genres included.
  if (primary)
    SongPrimaryGenre = cleaned;
  else
    SongGenres.push_back(cleaned);
}

// A run of blanks after "The" is one separator, not part of the name: "The  Quavers" is "Quavers", never
// " Quavers" (which would list as an artist of its own). Blanks around the whole name are no part of it.
CString StripArtistThe(const CString& artist) {
  CString name = artist;
  name.Trim();
  // "The  Quavers" is trimmed to the same text, is longer than 3, starts with "The" and has a
  // blank at index 3. Mid(4) gives " Quavers", and TrimLeft makes it "Quavers". "Theatre" fails
  // the blank test, and "The" alone fails the length test.
  if (name.GetLength() > 3 && name.Left(3).CompareNoCase("THE") == 0 &&
      std::isspace(static_cast<unsigned char>(name[3])) != 0) {
    // The name was trimmed, so something other than blanks follows the run.
    CString rest = name.Mid(4);
    return rest.TrimLeft();
  }
  return name;
}

void tSong::StripArtistThe() { SongArtist = ::StripArtistThe(SongArtist); }

// Returns the index of the first default genre that matches case-insensitively, and 12 when none
// matches, an empty primary genre included.
BYTE tSong::GetPrimaryGenreIndex() const {
  for (int index = 0; index < kDefaultGenreCount; ++index)
    if (SongPrimaryGenre.CompareNoCase(kDefaultGenres[index]) == 0) return static_cast<BYTE>(index);
  return 12;
}
