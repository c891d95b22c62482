// The upload merge: every song document and MP3 pair that the control server received in the upload
// folder becomes a managed song. An upload leaves the folder only when it was added, or when the library
// already holds it with its file; a damaged pair moves to the "Failed" folder beside it, and a pair that
// met a passing trouble (no space, no volume folder, a failed copy or database write) stays for the next
// merge.
//
// A song's file is stored before its row (dblib/SongStore.h), so a program that ends between the two
// leaves no row, and the upload still waits for the next merge. A library whose row lost its file
// another way (an older version stored the row first) is mended by the upload that brings the file:
// at the next start, and at every merge, an upload whose GUID names a row whose file is missing puts
// the file in place before it goes.
#include <algorithm>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "dblib/ImportNotes.h"
#include "dblib/QHDb.h"
#include "dblib/Song.h"
#include "dblib/SongLength.h"
#include "dblib/SongStore.h"
#include "dblib/Storage.h"
#include "dblib/TextUtil.h"
#include "jukebox/app/JukeboxApp.h"
#include "jukebox/app/JukeboxIds.h"
#include "jukebox/app/MasterWindow.h"
#include "jukebox/app/UploadMerge.h"
#include "jukebox/app/ZoneWindowKit.h"
#include "netlib/UploadFiles.h"
#include "platform/core/File.h"
#include "platform/core/FileApi.h"
#include "platform/core/Paths.h"
#include "platform/core/StopAtStepForTest.h"
#include "platform/core/StringTable.h"
#include "platform/ui/BusyRun.h"

using namespace jukebox;

namespace {

bool Exists(const CString& path) { return GetFileAttributes(path.GetString()) != INVALID_FILE_ATTRIBUTES; }

// The control server writes an upload beside its target as "<name>.upload-<thread>" and renames it when
// complete; while such a file exists the pair is still arriving.
bool UploadInProgress(const CString& path) {
  WIN32_FIND_DATA data;
  HANDLE find = FindFirstFile((path + netlib::kUploadWorkSuffix + "*").GetString(), &data);
  if (find == INVALID_HANDLE_VALUE) return false;
  FindClose(find);
  return true;
}

void LogUploadEvent(const char* severity, const CString& text) {
  if (CJukeboxApp* app = JukeboxApp()) app->WriteErrorLog(severity, "MasterWindow", text);
}

// A damaged upload is kept in the "Failed" folder for the sender to look at. One that cannot be kept
// there stays where it is, with the reason in the log: a damaged upload is never deleted. True when it
// left the upload folder.
bool MoveToFailed(const CString& folder, const CString& path) {
  const CString failed(qh::JoinName(folder.view(), netlib::kFailedUploadsFolder));
  CreateDirectory(failed.GetString(), nullptr);
  const CString target = failed + "\\" + CString(qh::NameOf(path.view()));
  const DWORD attributes = GetFileAttributes(failed.GetString());
  DWORD error = ERROR_PATH_NOT_FOUND;
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    DeleteFile(target.GetString());
    if (MoveFile(path.GetString(), target.GetString())) return true;
    error = GetLastError();
  }
  CString text;
  text.Format("The damaged upload [%s] could not be kept in folder [%s] (error %lu); it stays where it is.",
              path.GetString(), failed.GetString(), static_cast<unsigned long>(error));
  LogUploadEvent("E", text);
  return false;
}

// The first bytes of a file, at most `limit` of them, and its size; false when it cannot be read.
bool ReadHead(const CString& path, size_t limit, std::string& bytes) {
  std::ifstream in(qh::HostPathOf(path.GetString()), std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  in.seekg(0);
  bytes.assign(static_cast<size_t>(std::min<std::streamoff>(size, static_cast<std::streamoff>(limit))), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes += "/" + std::to_string(size);
  return static_cast<bool>(in);
}

// A song document without a GUID of the song's form (none, or one of another shape): a new random
// GUID would make each try of the same upload a new song, so a kill after its row and before the
// upload went would add it twice. Its GUID is made from the upload's own bytes instead (the document
// and the head of the song file): every try finds the row an earlier one added. False when the files
// cannot be read (the pair waits for the next merge).
bool GiveUploadItsGuid(tSong& song, const CString& xmlPath, const CString& mp3Path) {
  if (IsGuidText(song.SongGUID)) return true;
  std::string document, audio;
  if (!ReadHead(xmlPath, 1 << 20, document) || !ReadHead(mp3Path, 1 << 20, audio)) return false;
  const CString guid = GuidNamedBy(document + "\n" + audio);
  CString text;
  text.Format("The song document [%s] carries no GUID of the form {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}; the song "
              "takes the GUID [%s], made from the upload itself.",
              xmlPath.GetString(), guid.GetString());
  LogUploadEvent("W", text);
  song.SetSongGUID(guid);
  return true;
}

// The complete pairs of the upload folder, as (song file, song document); taken before any is handled,
// since handling one moves and deletes files of the folder.
std::vector<std::pair<CString, CString>> CompleteUploads(const CString& folder) {
  std::vector<CString> documents;
  WIN32_FIND_DATA data;
  HANDLE find = FindFirstFile(qh::JoinName(folder.view(), std::string("*") + netlib::kSongDocumentExtension).c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      // The names an upload may take are the ones merged (netlib/UploadFiles.h): one rule for both.
      if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && netlib::IsUploadName(data.cFileName))
        documents.push_back(CString(qh::JoinName(folder.view(), data.cFileName)));
    } while (FindNextFile(find, &data));
    FindClose(find);
  }
  std::vector<std::pair<CString, CString>> pairs;
  for (const CString& xmlPath : documents) {
    const CString mp3Path = netlib::SongFileOfDocument(xmlPath);
    if (mp3Path.IsEmpty() || !Exists(mp3Path) || UploadInProgress(mp3Path) || UploadInProgress(xmlPath)) continue;
    pairs.emplace_back(mp3Path, xmlPath);
  }
  return pairs;
}

}  // namespace

UploadOutcome CMasterWindow::TakeKnownUpload(const tSong& upload, const CString& mp3Path) {
  tSong row;
  if (const int attached = row.Attach(m_songDb, m_storage); attached != 0) {
    LogCommandFailure(StringTableFormat(IDS_SONG_INIT, attached));
    return UploadOutcome::Retry;
  }
  std::vector<LONG> missing;
  CString where;
  where.Format("Where SongGUID = '%s' ", SqlQuoteText(upload.SongGUID).GetString());
  // Only a song file of the upload's kind can be put back: an MP3 managed by the library. A row not
  // read may be the one without its file: the upload is kept then, not taken as there.
  const bool read = m_songDb->ReadSongList(where.GetString(), row, [&](tSong& song) {
    if (song.SongCompression == 'R' && !Exists(song.GetMediaFileName())) missing.push_back(song.SongID);
  });
  if (!read) return KeepUploadUnread("The songs of GUID [" + upload.SongGUID + "]", mp3Path);
  if (missing.empty()) return UploadOutcome::AlreadyThere;
  for (const LONG songId : missing) {
    tSong lost;
    if (const int loaded = lost.Load(m_songDb, m_storage, songId); loaded != 0) {
      if (loaded == tSong::kLibraryUnreadable) {
        CString song;
        song.Format("Song %ld", static_cast<long>(songId));
        return KeepUploadUnread(song, mp3Path);
      }
      return UploadOutcome::Retry;
    }
    const CString target = lost.GetMediaFileName();
    if (target.IsEmpty() || !CopyFile(mp3Path.GetString(), target.GetString(), TRUE)) {
      LogCommandFailure(StringTableFormat(IDS_COPY_FAILED, GetLastError(), mp3Path.GetString()));
      return UploadOutcome::Retry;
    }
    QH_STOP_AT_STEP_FOR_TEST("QH_MERGE_STOP_AT", "file-mended");
    CString text;
    text.Format("Song %ld (GUID [%s]) had no file; the upload [%s] put it back.", static_cast<long>(songId),
                upload.SongGUID.GetString(), mp3Path.GetString());
    LogUploadEvent("I", text);
  }
  return UploadOutcome::Mended;
}

UploadOutcome CMasterWindow::KeepUploadUnread(const CString& what, const CString& mp3Path) {
  LogCommandFailure(m_songDb->UnreadableText(what) + " The upload [" + mp3Path + "] stays for the next merge.");
  return UploadOutcome::Retry;
}

void CMasterWindow::RepairUploadFolder() {
  CJukeboxApp* app = JukeboxApp();
  if (!app || !m_songDb || !m_storage) return;
  const CString folder = app->GetUploadPath();
  // No connection writes to the folder yet: a working file is what an ended program left of an upload,
  // and it would keep its pair from being merged for ever.
  if (const int removed = netlib::RemoveAbandonedUploads(folder); removed > 0) {
    CString text;
    text.Format("%d unfinished uploads left in folder [%s] by an earlier run were deleted.", removed, folder.GetString());
    LogUploadEvent("W", text);
  }
  for (const auto& [mp3Path, xmlPath] : CompleteUploads(folder)) {
    tSong upload;
    if (upload.Attach(m_songDb, m_storage) != 0 || upload.FromSongXml(xmlPath) != 0) continue;
    if (!GiveUploadItsGuid(upload, xmlPath, mp3Path)) continue;
    const int known = upload.CountByGuid();
    if (known < 0) KeepUploadUnread("Whether GUID [" + upload.SongGUID + "] is a song already", mp3Path);
    if (known <= 0 || TakeKnownUpload(upload, mp3Path) != UploadOutcome::Mended) continue;
    DeleteFile(mp3Path.GetString());
    DeleteFile(xmlPath.GetString());
  }
}

UploadOutcome CMasterWindow::RegisterUpload(const CString& mp3Path, const CString& xmlPath, CString& name,
                                            CString& artist) {
  tSong song;
  if (const int attached = song.Attach(m_songDb, m_storage); attached != 0) {
    LogCommandFailure(StringTableFormat(IDS_SONG_INIT, attached));
    return UploadOutcome::Retry;
  }
  song.SetSongName("Uploaded File");
  song.SetSongArtist("Unknown Artist");
  if (const int scan = song.ScanMp3File(mp3Path, TRUE); scan != 0) {
    LogCommandFailure(WithReason(StringTableFormat(IDS_UPLOAD_SCAN, scan, mp3Path.GetString()), ScanRefusalReason(scan, song, true)));
    return UploadOutcome::Damaged;
  }
  if (const int parsed = song.FromSongXml(xmlPath); parsed != 0) {
    LogCommandFailure(StringTableFormat(IDS_UPLOAD_XML, parsed, xmlPath.GetString()));
    return UploadOutcome::Damaged;
  }
  // The document's length is what the sender's library holds; the song plays for what the scan of the
  // file counted, and stores that.
  song.SetSongLength(qh::dblib::FormatSongLength(song.SongLengthMS));
  if (!GiveUploadItsGuid(song, xmlPath, mp3Path)) return UploadOutcome::Retry;
  // A song the library holds already: its upload goes, after putting back the file the row may lack. Not
  // knowing whether it holds the GUID is no "not held": the song would be added a second time.
  const int known = song.CountByGuid();
  if (known < 0) return KeepUploadUnread("Whether GUID [" + song.SongGUID + "] is a song already", mp3Path);
  if (known > 0) {
    const UploadOutcome known = TakeKnownUpload(song, mp3Path);
    if (known == UploadOutcome::AlreadyThere)
      LogCommandFailure(StringTableFormat(IDS_UPLOAD_DUPLICATE, song.GetGuid().GetString()), "W");
    if (known == UploadOutcome::Mended) {
      name = song.GetSongName();
      artist = song.GetSongArtist();
    }
    return known;
  }
  CFileStatus status;
  if (!CFile::GetStatus(mp3Path.GetString(), status)) {
    LogCommandFailure(StringTableFormat(IDS_NO_FILE_STATUS, mp3Path.GetString()));
    return UploadOutcome::Retry;
  }
  DWORD serial = 0;
  CString root;
  if (!ChooseVolume(mp3Path, status.m_size, serial, root)) return UploadOutcome::Retry;
  song.SetSongCompression('R');
  song.SetSongPath("");
  song.SetSongVolser(serial);
  const SongStoreResult stored = StoreSongWithFile(song, mp3Path, SongFileHandover::kCopy);
  if (!stored.Stored()) {
    LogCommandFailure(WithStoreFailure(stored.failure == SongStoreResult::Failure::kNoRow
                                           ? StringTableFormat(IDS_DB_UPDATE, stored.rowResult, mp3Path.GetString())
                                           : StringTableFormat(IDS_COPY_FAILED, stored.error, mp3Path.GetString()),
                                       stored));
    return UploadOutcome::Retry;
  }
  const LONG added = stored.songId;
  QH_STOP_AT_STEP_FOR_TEST("QH_MERGE_STOP_AT", "file-copied");
  name = song.GetSongName();
  artist = song.GetSongArtist();
  if (CJukeboxApp* app = JukeboxApp())
    app->WriteErrorLog("I", "MasterWindow",
                       StringTableFormat(IDS_UPLOAD_ADDED, name.GetString(), artist.GetString(), static_cast<LONG>(added)));
  return UploadOutcome::Added;
}

bool CMasterWindow::RegisterUploadedFile(const CString& mp3Path, const CString& xmlPath, CString& name,
                                         CString& artist) {
  const UploadOutcome outcome = RegisterUpload(mp3Path, xmlPath, name, artist);
  return outcome == UploadOutcome::Added || outcome == UploadOutcome::Mended;
}

void CMasterWindow::MergeUploads() {
  CJukeboxApp* app = JukeboxApp();
  // Key Z or the merge timer during a run starts no second one.
  if (!app || m_libraryRun) return;
  const CString folder = app->GetUploadPath();
  CWnd* zone = m_currentZone < app->GetZoneCount() ? app->GetZoneWindow(m_currentZone) : nullptr;
  app->WriteErrorLog("I", "MasterWindow", StringTableFormat(IDS_UPLOAD_CHECK, folder.GetString()));

  LONG found = 0, merged = 0;
  int taken = 0;  // upload files the merge took out of the folder (the port counts each file it received)
  const std::vector<std::pair<CString, CString>> pairs = CompleteUploads(folder);
  RunEnding ending;
  {
    CLibraryRun run(*this);
    // Asked before each pair, the first too: a stop that came before the merge began merges nothing,
    // and the rest waits whole for the next merge.
    for (const auto& [mp3Path, xmlPath] : pairs) {
      if (!run.KeepGoing()) break;
      ++found;
      SetStatusText(qh::ui::ProgressLine("Merging", static_cast<size_t>(found), pairs.size(), xmlPath));
      CString name, artist;
      const UploadOutcome outcome = RegisterUpload(mp3Path, xmlPath, name, artist);
      switch (outcome) {
        case UploadOutcome::Added:
        case UploadOutcome::Mended:
          ++merged;
          if (zone) ZoneWindowKit().SetStatusText(zone, "UPLMERGE: " + name + "(" + artist + ")");
          [[fallthrough]];
        case UploadOutcome::AlreadyThere:
          taken += DeleteFile(mp3Path.GetString()) ? 1 : 0;
          QH_STOP_AT_STEP_FOR_TEST("QH_MERGE_STOP_AT", "song-file-deleted");
          taken += DeleteFile(xmlPath.GetString()) ? 1 : 0;
          break;
        case UploadOutcome::Damaged:
          taken += MoveToFailed(folder, mp3Path) ? 1 : 0;
          taken += MoveToFailed(folder, xmlPath) ? 1 : 0;
          break;
        case UploadOutcome::Retry: break;
      }
    }
    ending = run.End();
  }
  SetStatusText(CString());
  const CString summary = StringTableFormat(IDS_UPLOAD_DONE, found, merged);
  if (ending.cause.IsEmpty()) {
    app->WriteErrorLog("I", "MasterWindow", summary);
    CString complete;
    complete.Format("Merge complete: %ld out of %ld files merged.", merged, found);
    if (zone) ZoneWindowKit().SetStatusText(zone, complete);
  } else {
    // Said as an import says it: how far it came and why, then the counts of the summary.
    const CString stopped = StoppedRunSummary(CString(), "upload merge", static_cast<size_t>(found), pairs.size(), ending.cause);
    const int counts = summary.Find(". ");
    app->WriteErrorLog("I", "MasterWindow", counts < 0 ? stopped : stopped + summary.Mid(counts + 1));
    if (zone) ZoneWindowKit().SetStatusText(zone, stopped);
  }
  m_lastMergeFound = found;
  m_lastMergeMerged = merged;
  if (merged > 0) PostMessage(kMsgLibraryChanged, 0, 0);
  // Uploads the port took during the merge, or that it left waiting, stay counted on the zone's display.
  m_nUploadsReceived = std::max(0, m_nUploadsReceived - taken);
}
