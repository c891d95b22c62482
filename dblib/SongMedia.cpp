// Reading a song's media facts before it plays.
#include "dblib/Song.h"

#include "dblib/TextUtil.h"
#include "platform/core/File.h"

int tSong::ReadMediaInfo() {
  if (SongID < 1) return -1;
  if (MediaInfoRead) return 2;
  GetMediaFileName();
  return ScanMediaFile() == 0 ? 0 : 1;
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
      SongCompression = 'V';
      return result;
    }
    default: return -2;
  }
}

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
