#include "recorder/capture/CompressedSong.h"

#include "dblib/Song.h"
#include "platform/core/FileApi.h"

namespace {

constexpr char kUncompressed = ' ';

bool WriteRow(tSong& song, char code) {
  song.SetSongCompression(code);
  if (song.Update() == 1) return true;
  song.SetSongCompression(kUncompressed);
  return false;
}

// A new name for the song (MP3): the new file goes in beside the old one, the row follows, then the old
// file goes.
CompressedSongResult StoreUnderNewName(tSong& song, char code, const CompressedSongFiles& files) {
  if (!MoveFile(files.work, files.target)) {
    DeleteFile(files.work);
    return CompressedSongResult::kNotMoved;
  }
  if (!WriteRow(song, code)) {
    DeleteFile(files.target);
    return CompressedSongResult::kRowNotWritten;
  }
  SetFileAttributes(files.source, FILE_ATTRIBUTE_NORMAL);
  if (DeleteFile(files.source)) return CompressedSongResult::kStored;
  // The old file stays: the row goes back to it, and only then may the new file go.
  if (!WriteRow(song, kUncompressed)) return CompressedSongResult::kSourceAndNewKept;
  DeleteFile(files.target);
  return CompressedSongResult::kSourceKept;
}

// The same name (ADPCM): the old file steps aside, the new one takes its name, the row follows, and a
// refused row brings the old file back.
CompressedSongResult StoreUnderSameName(tSong& song, char code, const CompressedSongFiles& files) {
  const CString aside = files.source + ".old";
  if (!MoveFile(files.source, aside)) {
    DeleteFile(files.work);
    return CompressedSongResult::kNotMoved;
  }
  if (!MoveFile(files.work, files.source)) {
    MoveFile(aside, files.source);
    DeleteFile(files.work);
    return CompressedSongResult::kNotMoved;
  }
  if (!WriteRow(song, code)) {
    DeleteFile(files.source);
    MoveFile(aside, files.source);
    return CompressedSongResult::kRowNotWritten;
  }
  SetFileAttributes(aside, FILE_ATTRIBUTE_NORMAL);
  return DeleteFile(aside) ? CompressedSongResult::kStored : CompressedSongResult::kStoredOldFileLeft;
}

}  // namespace

CompressedSongResult StoreCompressedSong(tSong& song, char code, const CompressedSongFiles& files) {
  if (files.target.CompareNoCase(files.source) == 0) return StoreUnderSameName(song, code, files);
  return StoreUnderNewName(song, code, files);
}

CString CompressedSongReason(CompressedSongResult result, const CompressedSongFiles& files) {
  CString reason;
  switch (result) {
    case CompressedSongResult::kStored: break;
    case CompressedSongResult::kNotMoved:
      reason.Format("its compressed file could not take the name %s", files.target.GetString());
      break;
    case CompressedSongResult::kRowNotWritten: reason = "its row in the song database could not be written"; break;
    case CompressedSongResult::kSourceKept:
      reason.Format("its file %s could not be deleted", files.source.GetString());
      break;
    case CompressedSongResult::kSourceAndNewKept:
      reason.Format("its file %s could not be deleted and its row could not be set back; the row names %s, and "
                    "both files stay",
                    files.source.GetString(), files.target.GetString());
      break;
    case CompressedSongResult::kStoredOldFileLeft:
      reason.Format("it was compressed, but its old file %s.old could not be deleted", files.source.GetString());
      break;
  }
  return reason;
}

CString CompressionStoppedText(long compressed) {
  CString text;
  text.Format("STOPPED! %ld songs compressed; the rest could not be read.", compressed);
  return text;
}
