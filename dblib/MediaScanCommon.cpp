/*
 * Helpers that the WAV and MP3 scans share: they clamp a length to 32 bits, map a format tag to
 * its stored compression code, check and store the import path and volume serial, name a song from
 * its file, and turn tag date texts into dates. Only TakeImportPath and FillBlankSongFields change
 * the song; the rest write only their result or the date they are given.
 */
#include <cctype>
#include <cmath>
#include <cstdint>

#include "dblib/MediaScan.h"
#include "dblib/Storage.h"
#include "dblib/TextUtil.h"
#include "platform/core/CrtNumbers.h"

namespace qh::dblib {

LONG MillisecondsToLong(double milliseconds) {
  if (!std::isfinite(milliseconds)) return 0;
  double truncated = std::trunc(milliseconds);
  // The limits are checked on the truncated double before the cast, so the cast stays in range:
  // 3e9 gives 2147483647, and -1234.9 gives -1234.
  if (truncated >= 2147483647.0) return 2147483647;
  if (truncated <= -2147483648.0) return -2147483647 - 1;
  return static_cast<LONG>(truncated);
}

char WavCompressionCode(WORD tag) {
  switch (tag) {
    case 1:
    case 3: return ' ';
    case 2: return 'A';
    case 0x55: return 'M';
    default: return '?';
  }
}

int TakeImportPath(tSong& song, const CString& filePath) {
  bool shaped = filePath.GetLength() >= 4 && std::isalpha(static_cast<unsigned char>(filePath[0])) &&
                filePath[1] == ':' && filePath[2] == '\\';
  // A path the path column cannot hold would be stored empty, a song without its file.
  if (!shaped || filePath.GetLength() - 3 > kSongPathWidth) return -6;
  // Both checks run before anything is stored, so a path refused with -6 or -7 leaves SongPath and
  // SongVolser as they were; "C:\x" is the shortest path taken, stored as "x".
  DWORD serial = tStorage::GetVolumeSerial(filePath[0]);
  if (serial == 0) return -7;
  song.SetSongPath(filePath.Mid(3));
  song.SetSongVolser(serial);
  return 0;
}

CString SongTitleFromPath(const CString& filePath) {
  CString folder, name, extension;
  SplitFilePath(filePath, folder, name, extension);
  CString title = KeepAlphanumerics(name);
  title.TrimRight();
  return title.GetLength() > kSongNameWidth ? title.Left(kSongNameWidth) : title;
}

void FillBlankSongFields(tSong& song, const CString& filePath) {
  if (song.SongName.IsEmpty()) song.SongName = SongTitleFromPath(filePath);
  if (song.SongArtist.IsEmpty()) song.SongArtist = "Unknown Artist";
  if (song.SongPrimaryGenre.IsEmpty()) song.SongPrimaryGenre = "Other";
}

bool ParseDayText(const CString& text, int minYear, int maxYear, COleDateTime& date) {
  if (text.GetLength() < 10) return false;
  int year = qh_atoi(text.Mid(0, 4));
  int month = qh_atoi(text.Mid(5, 2));
  int day = qh_atoi(text.Mid(8, 2));
  if (year < minYear || year > maxYear) return false;
  // The fields are read at fixed positions, so "2004-05-12" gives 2004, 5 and 12 and the
  // characters at 4 and 7 are never checked; only the year is range-checked before SetDate.
  date.SetDate(year, month, day);
  return true;
}

bool TagDateFromText(const CString& text, COleDateTime& date) {
  constexpr int kFirstYear = 1900, kLastYear = 2098;
  COleDateTime day;
  // "2004-02-30" parses but is invalid, and "2004-05" is too short for a day; both fall through to
  // the year rule and give 1 January 2004.
  if (ParseDayText(text, kFirstYear, kLastYear, day) && day.GetStatus() == COleDateTime::valid) {
    date = day;
    return true;
  }
  if (text.GetLength() < 4) return false;
  for (int i = 0; i < 4; ++i)
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  int year = qh_atoi(text.Left(4));
  if (year < kFirstYear || year > kLastYear) return false;
  date.SetDate(year, 1, 1);
  return true;
}

}  // namespace qh::dblib
