// tSong: one song of the library in memory: its Songs row, its genres, the facts read from its media
// file, and its bindings to the song database object and the storage-volume list.
#pragma once

#include <vector>

#include "platform/core/CString.h"
#include "platform/core/Collections.h"
#include "platform/core/DateTime.h"
#include "platform/core/WinTypes.h"

class tQHDb;
class tStorage;

// The WAVE format header of a song's file and its MPEG Layer-3 extension, as the WAV reader fills them.
struct tSongWaveFormat {
  WORD wFormatTag = 0;
  WORD nChannels = 0;
  DWORD nSamplesPerSec = 0;
  DWORD nAvgBytesPerSec = 0;
  WORD nBlockAlign = 0;
  WORD wBitsPerSample = 0;
};
struct tSongMp3WaveFormat {
  WORD wID = 0;
  DWORD fdwFlags = 0;
  WORD nBlockSize = 0;
  WORD nFramesPerBlock = 0;
  WORD nCodecDelay = 0;
};

// Widths of the Songs text columns, in bytes of the single-byte text.
inline constexpr int kSongNameWidth = 80;
inline constexpr int kSongArtistWidth = 80;
inline constexpr int kSongAlbumWidth = 80;
inline constexpr int kSongLabelWidth = 40;
inline constexpr int kSongAttributesWidth = 50;
inline constexpr int kSongLengthWidth = 10;
inline constexpr int kSongCommentsWidth = 255;
inline constexpr int kSongInventoryWidth = 30;
inline constexpr int kSongSourceWidth = 50;
inline constexpr int kSongRotationWidth = 20;
inline constexpr int kSongPathWidth = 255;
inline constexpr int kSongGuidLength = 38;
// A genre is cut to the width of a song-type code, so every default genre name fits whole.
inline constexpr int kSongGenreCut = 30;

// The artist as the library stores it: blanks around the name are dropped, and so is a leading "The" (any
// case) with the blanks after it when a name follows ("The Band" and "The  Band" are "Band"; "The" and
// "Theatre" stay). The Songs row writes keep it (tQHDb: every new row,
// and every update that changes a row's artist), so every way a song comes in or is edited stores an
// artist alike; whatever names an artist to look a song up reads it the same way.
CString StripArtistThe(const CString& artist);

class tSong {
 public:
  tSong();
  tSong(const tSong& other);
  tSong& operator=(const tSong& other);
  virtual ~tSong();

  // Bindings: 0 bound; -1 no database, -2 database already bound, -3 no volume list, -4 volume list
  // already bound (nothing is bound on an error).
  int Attach(tQHDb* database, tStorage* storage);
  void Clear();

  // Setters: each keeps the rule of its column; a value the rule refuses leaves the old one.
  void SetSongID(LONG id);
  void SetSongName(const CString& text);
  void SetSongArtist(const CString& text);
  void SetSongAlbumName(const CString& text);
  void SetSongLabel(const CString& text);
  void SetSongDate(COleDateTime date);
  void SetSongRecordDate(COleDateTime date);
  void SetSongBPM(double bpm);
  void SetSongBPMAccuracy(double accuracy);
  void SetSongAttributes(const CString& text);
  void SetSongLength(const CString& text);
  void SetSongCdTrack(LONG track);
  void SetSongCDDB(DWORD discId);
  void SetSongCompression(char code);
  void SetSongUncompressed(BOOL uncompressed);
  void SetSongComments(const CString& text);
  void SetSongInventoryCode(const CString& text);
  void SetSongSource(const CString& text);
  void SetSongRotationCode(const CString& text);
  void SetSongPath(const CString& text);
  void SetSongVolser(DWORD serial);
  void SetSongGUID(const CString& text);
  void SetUserData(DWORD data) { UserData = data; }

  // A primary genre replaces the primary one; any other is appended to the further genres.
  void AddGenre(const CString& genre, BOOL primary);
  // The artist as the row writes will store it, for what a program shows before the song is stored (a
  // scan's record, a rip's confirmation).
  void StripArtistThe();
  BYTE GetPrimaryGenreIndex() const;

  CString GetSongName() const { return SongName; }
  CString GetSongArtist() const { return SongArtist; }
  CString GetGuid() const { return SongGUID; }
  DWORD GetUserData() const { return UserData; }
  tQHDb* GetDatabase() const { return Database; }
  tStorage* GetStorage() const { return Storage; }

  // File names by compression code and volume (empty when the volume is not known).
  CString GetMediaFileName();
  CString GetMp3FileName();
  CString GetCoverFileName() const;
  CString GetTempFileName() const;

  // media files and scanning (SongMedia.cpp, WavScan.cpp, Mp3Scan.cpp)
  // ReadMediaInfo: -1 no SongID, 2 already read, 0 scanned, 1 the scan failed (MediaRefusal then says
  // why, in ScanRefusalReason's words, for a player's log).
  int ReadMediaInfo();
  // The reader of the compression code on MediaPath with tags off: its result, -1 no SongID, -2 no reader.
  int ScanMediaFile();
  // 0 or a negative code; with tags on they also fill the descriptive fields, the path and the volume.
  int ScanWavFile(const CString& filePath, BOOL tags);
  int ScanMp3File(const CString& filePath, BOOL tags);
  // Reads a song file as an import does: the file's date as both dates, its title as the name, then the
  // tags over them (the scan with tags, which also sets the path and volume of the file as found), an
  // MP3 file kept as MP3 ('R'). 0, -1 when the file cannot be found, else the scan's code.
  int ReadSongFile(const CString& filePath);

  // song documents (SongXml.cpp)
  // The QHSongInfo fragment; one byte 0xFF when the record has no SongID.
  CString GetSongInfoXml() const;
  // Fills the fields a QHSong document carries: 0, or -2 when the file is no XML document.
  int FromSongXml(const CString& filePath);

  // The recorder's members (SongRecorder.cpp).
  // The media file's size in bytes: -1 without a SongID, -2 when the file does not exist.
  LONG GetMediaFileSize();
  // Appends the further genres to the array (emptied when there are none); the number of genres.
  int GetGenres(CStringArray& genres) const;
  int SetGenres(const CStringArray& genres);
  // The QHSong document of an upload: 0, or -1 without a SongID.
  int WriteSongXml(CString& xml) const;
  // The MP3 data of an MP3-in-WAV song as "<basePath>.mp3" (or basePath1.mp3, ...) with an ID3v1
  // tag: 0 written, -2 media file not readable, -3 not MP3 in a RIFF WAVE, -4 the copy not writable.
  int ExportMp3Copy(const CString& basePath);

  // Database operations through the bound song database object.
  // Load binds the record and reads the song: 0 read, kSongNotStored when no row has that SongID,
  // kLibraryUnreadable when the library could not be read (its GetLastError says why); -1..-3, -6 and
  // -7 a call that could not be made (no database, bound already, SongID below 1, no storage, bound).
  // LoadById on a bound record: 1 read, 0 no such row, kLibraryUnreadable, -1 SongID below 1, -2 unbound.
  static constexpr int kSongNotStored = -4;
  static constexpr int kLibraryUnreadable = -5;
  int Load(tQHDb* database, tStorage* storage, LONG songId);
  int LoadById(LONG songId);
  LONG Add();
  int Update();
  int Delete();
  // 1 the library holds the record's GUID, 0 it does not (or the record has none), kLibraryUnreadable,
  // -2 unbound.
  int GuidExists();
  // The rows of the record's GUID (0 without one); -1 unreadable, -2 unbound.
  int CountByGuid();
  // 1 a row holds this song's file (compression code, volume and exact path), 0 none, kLibraryUnreadable.
  int ExistsByPath();

  // The columns of the Songs row, in the order of every song select.
  LONG SongID = -1;
  CString SongName;
  CString SongArtist;
  CString SongAlbumName;
  CString SongLabel;
  COleDateTime SongDate;
  COleDateTime SongRecordDate;
  double SongBPM = 0.0;
  double SongBPMAccuracy = 0.0;
  CString SongAttributes;
  CString SongLength;
  LONG SongCdTrack = 0;
  DWORD SongCDDB = 0;
  char SongCompression = '?';
  BOOL SongUncompressed = FALSE;
  CString SongComments;
  CString SongInventoryCode;
  CString SongSource;
  CString SongRotationCode;
  CString SongPath;
  DWORD SongVolser = 0;
  CString SongGUID;
  LONG SongPlayCount = 0;

  std::vector<CString> SongGenres;  // further genres, in the order they were added
  CString SongPrimaryGenre;

  // Facts of the media file, filled by the scanners.
  CString MediaPath;
  BOOL MediaInfoRead = FALSE;
  tSongWaveFormat WaveFormat;
  tSongMp3WaveFormat Mp3WaveFormat;
  LONG BitRate = 0;
  LONG MpegVersion = 0;
  LONG MpegSampleRate = 0;
  LONG MpegChannelMode = 0;
  LONG MpegPadding = 0;
  LONG DataBytes = 0;
  LONG DataOffset = 0;
  LONG SongLengthMS = 0;
  // Audio bytes the file's own headers declare beyond where the file ends (an MP3 encoder's Xing or
  // Info frame, a WAV data chunk): not 0 for a file cut short, whose length is what it holds.
  LONGLONG MediaMissingBytes = 0;
  // Why the last scan refused the file, where the facts above cannot say it (the ADPCM fields a decoder
  // cannot take, a data chunk of no MPEG audio); empty otherwise. ScanRefusalReason gives it. After a
  // failed ReadMediaInfo, the whole reason.
  CString MediaRefusal;
  DWORD UserData = 0;

 private:
  void CopyFrom(const tSong& other);
  void ClearMediaFacts();
  CString VolumeRoot() const;

  tQHDb* Database = nullptr;
  tStorage* Storage = nullptr;
};

// The display name of the record's compression code ("*UNKNOWN*" for a code without one).
CString CompressionTypeName(const tSong& song);
