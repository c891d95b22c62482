// Reading a song's media facts before it plays.
#include "dblib/Song.h"

#include "dblib/ImportNotes.h"
#include "dblib/TextUtil.h"
#include "platform/core/File.h"

// GetMediaFileName runs first, before the scan reads MediaPath. The result is -1 without a SongID
// and 2 once MediaInfoRead is set. It is 0 when the scan passes. It is 1 after MediaRefusal has
// been filled.
int tSong::ReadMediaInfo() {
  if (SongID < 1) return -1;
  if (MediaInfoRead) return 2;
  GetMediaFileName();
  // The code is copied before the scan because the scan can write SongCompression (the 'V' branch
  // sets it).
  const char code = SongCompression;
  const int scan = ScanMediaFile();
  if (scan == 0) return 0;
  // Why, for the player's log line: the scan's refusal in words.
  const bool known = code == ' ' || code == 'A' || code == 'M' || code == 'V' || code == '3' || code == 'R';
  // For a code that ScanMediaFile does not know, the scan returns -2, so a fixed sentence replaces
  // ScanRefusalReason. The flag tells that function the song is an MP3 ('3' or 'R').
  MediaRefusal = known ? ScanRefusalReason(scan, *this, code == '3' || code == 'R')
                       : CString("its compression code is none the players play");
  return 1;
}

int tSong::ScanMediaFile() {
  if (SongID < 1) return -1;
  switch (SongCompression) {
    case ' ':
    case 'A':
    case 'M': return ScanWavFile(MediaPath, FALSE);
    case '3':
    case 'R': return ScanMp3File(MediaPath, FALSE);
    case 'V': {
      int result = ScanWavFile(MediaPath, FALSE);
      // The code stays 'V' even if the WAV scan wrote another code.
      SongCompression = 'V';
      return result;
    }
    default: return -2;
  }
}

// The song's date and record date come from the file's modification time. The name comes from its
// title. The scanner is chosen by the extension, compared without case. A nonzero scan result is
// returned unchanged, and only a passed MP3 scan marks the song 'R'.
int tSong::ReadSongFile(const CString& filePath) {
  CFileStatus status;
  if (!CFile::GetStatus(filePath, status)) return -1;
  const COleDateTime modified(status.m_mtime.GetTime());
  SetSongRecordDate(modified);
  SetSongDate(modified);
  CString folder, title, extension;
  SplitText(filePath, folder, title, extension);
  SetSongName(title);
  const bool isMp3 = extension.CompareNoCase("MP3") == 0;
  const int scan = isMp3 ? ScanMp3File(filePath, TRUE) : ScanWavFile(filePath, TRUE);
  if (scan != 0) return scan;
  if (isMp3) SetSongCompression('R');
  return 0;
}
