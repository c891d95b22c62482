// The names of a managed song's files in the Songs folder of a storage volume, each made from the song's
// SongID in ten digits (tSong::GetMediaFileName, tSong::GetTempFileName):
//   "Song0000000017.mp3", "Song0000000017.wav"          the song's media file;
//   "Song0000000017.wav.old", "Song0000000017.mp3.old"  the old file a compression set aside until the
//                                                       row names the new one;
//   "Temp0000000017.mp3", "Temp0000000017.wav"          a compression's work file.
// Names compare without regard to case, as the system's paths do. This is the one reader of those names:
// the song store takes a new song's number only where none of them is on the disk, and the clean-up at
// start, the administrator's check and its repair read a file's SongID here.
#pragma once

#include <string_view>

#include "platform/core/WinTypes.h"

enum class SongFileKind {
  kNone,      // any other name
  kMedia,     // "Song<n>.mp3", "Song<n>.wav"
  kSetAside,  // "Song<n>.mp3.old", "Song<n>.wav.old"
  kWork,      // "Temp<n>.mp3", "Temp<n>.wav"
};

struct SongFileName {
  SongFileKind kind = SongFileKind::kNone;
  LONG songId = 0;   // 1 to 2147483647 for a song's file; 0 for any other name
  bool mp3 = false;  // ".mp3", else ".wav"
};

// What a file name (without its folder) is: exactly "Song" or "Temp", ten digits, ".mp3" or ".wav",
// and ".old" after a set-aside "Song" name; no sign, blank or other length, and a SongID above 0.
SongFileName ParseSongFileName(std::string_view name);

// The SongID of a song's media file name ("Song0000000017.mp3"); 0 for any other name.
LONG SongIdOfName(std::string_view name);
