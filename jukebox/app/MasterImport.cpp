// Importing sound files into the managed song store, and indexing the sound files of a folder tree where
// they are. Every per-file failure is logged and counted; a song row never stays without its file. Both
// are runs of CLibraryRun: the window's bottom line says which file of how many is under way, the
// control port is answered between files, and Escape, a close or a stop request ends the run after the
// file under way; the log says how far every run came, and a box does unless the program stops.
#include <utility>
#include <vector>

#include "dblib/ImportNotes.h"
#include "dblib/QHDb.h"
#include "dblib/SongStore.h"
#include "dblib/Song.h"
#include "dblib/SoundFileWalk.h"
#include "dblib/Storage.h"
#include "dblib/TextUtil.h"
#include "jukebox/app/ImportDialogs.h"
#include "jukebox/app/JukeboxApp.h"
#include "jukebox/app/JukeboxIds.h"
#include "jukebox/app/MasterWindow.h"
#include "platform/core/File.h"
#include "platform/core/FileApi.h"
#include "platform/core/StringTable.h"
#include "platform/ui/BusyRun.h"
#include "platform/ui/MessageBox.h"

using namespace jukebox;

namespace {
// What the MP3 scanner's codes mean to the person importing.
CString Mp3ScanMessage(int code, const CString& path) {
  CString text;
  switch (code) {
    case -1: text.Format("Could not open file [%s]. Check to make sure the file is readable.", path.GetString()); break;
    case -3:
    case -4:
    case -9:
      text.Format("Could not find correct header information in file [%s]. The file may be corrupted.", path.GetString());
      break;
    case -5:
      text.Format("File [%s] has a bitrate which is too low. Please select a file with a higher bitrate.", path.GetString());
      break;
    case -6: text.Format("[%s] is not a valid filename. The file or folder may be corrupted.", path.GetString()); break;
    case -7: text.Format("Could not find volume information for file [%s].", path.GetString()); break;
    default: text = StringTableFormat(IDS_SCAN_ERROR, code, path.GetString()); break;
  }
  return text;
}

}  // namespace

void CMasterWindow::LogCommandFailure(const CString& text, const CString& severity) {
  m_strMessage = text;
  if (CJukeboxApp* app = JukeboxApp()) app->LogEvent(severity, "MasterWindow", m_strMessage);
}

void CMasterWindow::LogRefusal(const CString& text) {
  LogCommandFailure(text);
  m_importNotes.Refused(text);
}

void CMasterWindow::LogScanRefusal(const CString& text, int code, const tSong& song, bool isMp3) {
  LogRefusal(WithReason(text, ScanRefusalReason(code, song, isMp3)));
}

void CMasterWindow::NoteIfDamaged(const tSong& song, const CString& path) {
  const CString note = MediaDamageNote(song);
  if (note.IsEmpty()) return;
  m_importNotes.Damaged(path, note);
  // The song is taken: the box tells, it asks nothing.
  m_strMessage = "[" + path + "] " + note;
  if (CJukeboxApp* app = JukeboxApp()) app->LogWarning("MasterWindow", m_strMessage);
}

LRESULT CMasterWindow::OnImport(WPARAM, LPARAM) {
  if (RefusedDuringRun("The import")) return 0;  // one run at a time
  CImportChoiceDlg choice(this);
  const INT_PTR result = choice.DoModal();
  if (result == kIdImportButton)
    ImportFiles();
  else if (result == kIdIndexButton)
    IndexFolder();
  return 0;
}

bool CMasterWindow::ChooseVolume(const CString& path, ULONGLONG fileSize, DWORD& serial, CString& root) {
  const ULONGLONG needed = static_cast<ULONGLONG>(static_cast<double>(fileSize) * 1.1);
  double total = 0;
  m_storage->GetFreeSpace(total);
  serial = m_storage->FindVolumeWithFreeBytes(static_cast<DWORD>(needed & 0xFFFFFFFFu), static_cast<DWORD>(needed >> 32));
  if (serial == 0) {
    LogCommandFailure(StringTableFormat(IDS_NO_SPACE, path.GetString()));
    return false;
  }
  root = m_storage->GetRootPath(serial);
  if (root.IsEmpty()) {
    LogCommandFailure(StringTableFormat(IDS_NO_VOLUME_FOLDER, serial));
    return false;
  }
  return true;
}

void CMasterWindow::ImportFiles() {
  CJukeboxApp* app = JukeboxApp();
  if (!app || !m_songDb || !m_storage) return;
  CMyOpen chooser(TRUE, nullptr, nullptr, OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST,
                  "Audio files (*.WAV, *.MP3)|*.wav;*.mp3|All Files (*.*)|*.*||", this);
  const CString title = StringTableText(IDS_IMPORT_TITLE);
  chooser.m_ofn.lpstrTitle = title.GetString();
  chooser.m_bDeleteSource = app->GetProfileInt("Recorder", "DeleteOnImport", 0) != 0;
  if (chooser.DoModal() != IDOK) {
    // The chooser has shown its failure in a box already: the log keeps it.
    if (!chooser.Failure().IsEmpty()) app->WriteErrorLog("W", "MasterWindow", chooser.Failure());
    return;
  }

  std::vector<CString> paths;
  for (POSITION position = chooser.GetStartPosition(); position != nullptr;) paths.push_back(chooser.GetNextPathName(position));
  app->BeginWaitCursor();
  m_importNotes.Clear();
  tSong song;
  song.Attach(m_songDb, m_storage);
  // The choice is remembered for the next import; the import itself goes on without it.
  if (!app->WriteProfileInt("Recorder", "DeleteOnImport", chooser.m_bDeleteSource ? 1 : 0)) ReportSettingsNotSaved(m_hWnd);
  UINT mp3Count = 0, wavCount = 0, errors = 0;
  size_t done = 0;
  bool noRoom = false;
  RunEnding ending;
  {
    CLibraryRun run(*this);
    // Asked before each file: a stop that came while the chooser was still open imports nothing.
    while (done < paths.size() && !noRoom && run.KeepGoing()) {
      SetStatusText(qh::ui::ProgressLine("Importing", done + 1, paths.size(), paths[done]));
      ImportOneFile(paths[done], song, chooser.m_bDeleteSource != FALSE, mp3Count, wavCount, errors, noRoom);
      ++done;
    }
    ending = run.End();
    // No room left or no volume folder: the reason has been said, and the import ends without its box.
    if (noRoom && ending.cause.IsEmpty()) ending.cause = m_strMessage;
  }
  SetStatusText(CString());
  app->EndWaitCursor();
  if (mp3Count + wavCount > 0) PostMessage(kMsgLibraryChanged, 0, 0);
  const CString summary = StringTableFormat(IDS_IMPORT_DONE, mp3Count, wavCount, errors);
  if (noRoom) {
    app->WriteErrorLog("I", "MasterWindow", OnOneLine(StoppedRunSummary(summary, "import", done, paths.size(), ending.cause)));
    return;
  }
  SayRunEnd(ending, "import", done, paths.size(), summary);
}

void CMasterWindow::SayRunEnd(const RunEnding& ending, const CString& run, size_t done, size_t total,
                              const CString& summary) {
  const CString said = ending.cause.IsEmpty() ? summary : StoppedRunSummary(summary, run, done, total, ending.cause);
  if (CJukeboxApp* app = JukeboxApp()) app->WriteErrorLog("I", "MasterWindow", OnOneLine(said));
  if (ending.stopRequest) return;  // the program stops: no report holds it up
  const CString boxText = said + m_importNotes.SummaryText();
  if (ending.closeAsked) {
    m_summaryAfterQuitQuestion = boxText;
    return;
  }
  ::MessageBox(m_hWnd, boxText.GetString(), "Quaverhouse", MB_OK | MB_ICONASTERISK);
}

void CMasterWindow::LogRowRefusal(const CString& text) {
  CString runStopCause;
  const CString refusal = RowRefusal(*m_songDb, text, runStopCause);
  if (runStopCause.IsEmpty() || !m_libraryRun) return LogRefusal(refusal);
  // The summary's head says the reason once, in place of a line per file.
  LogCommandFailure(refusal);
  m_libraryRun->StopFor(runStopCause);
}

bool CMasterWindow::ImportOneFile(const CString& path, tSong& song, bool deleteSource, UINT& mp3Count, UINT& wavCount,
                                  UINT& errors, bool& stop) {
  song.Clear();
  CFileStatus status;
  if (!CFile::GetStatus(path.GetString(), status)) {
    ++errors;
    LogRefusal(StringTableFormat(IDS_NO_FILE_STATUS, path.GetString()));
    return false;
  }
  CString folder, baseName, extension;
  SplitText(path, folder, baseName, extension);
  const COleDateTime modified(status.m_mtime.GetTime());
  song.SetSongDate(modified);
  song.SetSongRecordDate(modified);
  song.SetSongName(baseName);
  song.SetSongArtist("Unknown");

  DWORD serial = 0;
  CString root;
  if (!ChooseVolume(path, status.m_size, serial, root)) {
    stop = true;
    return false;
  }
  const bool isMp3 = extension.CompareNoCase("MP3") == 0;
  const int scan = isMp3 ? song.ScanMp3File(path, TRUE) : song.ScanWavFile(path, TRUE);
  if (scan != 0) {
    ++errors;
    LogScanRefusal(isMp3 ? Mp3ScanMessage(scan, path) : StringTableFormat(IDS_SCAN_ERROR, scan, path.GetString()), scan, song,
                   isMp3);
    return false;
  }
  if (isMp3) song.SetSongCompression('R');
  song.SetSongPath("");
  song.SetSongVolser(serial);
  // The copy is stored before its row, so no end of the program leaves a row without its file.
  const SongStoreResult stored = StoreSongWithFile(song, path, SongFileHandover::kCopy);
  if (!stored.Stored()) {
    ++errors;
    if (stored.failure == SongStoreResult::Failure::kNoRow && !stored.DiskFull())
      LogRowRefusal(StringTableFormat(IDS_DB_UPDATE, stored.rowResult, path.GetString()));
    else if (stored.failure == SongStoreResult::Failure::kNoRow)
      LogRefusal(WithStoreFailure(StringTableFormat(IDS_DB_UPDATE, stored.rowResult, path.GetString()), stored));
    else
      LogRefusal(WithStoreFailure(isMp3 ? StringTableFormat(IDS_COPY_FAILED, stored.error, path.GetString())
                                        : StringTableFormat(IDS_WAV_COPY, stored.error, path.GetString()),
                                  stored));
    return false;
  }
  NoteIfDamaged(song, path);
  if (deleteSource) DeleteFile(path.GetString());
  (isMp3 ? mp3Count : wavCount) += 1;
  return true;
}

// ---- Indexing ----

void CMasterWindow::IndexFolder() {
  CJukeboxApp* app = JukeboxApp();
  if (!app) return;
  BROWSEINFO info{};
  info.hwndOwner = m_hWnd;
  const CString title = StringTableText(IDS_MUSIC_FOLDER);
  info.lpszTitle = title.GetString();
  info.ulFlags = BIF_RETURNONLYFSDIRS;
  LPITEMIDLIST list = SHBrowseForFolder(&info);
  if (!list) return;
  char folder[MAX_PATH] = {};
  const BOOL found = SHGetPathFromIDList(list, folder);
  ILFree(list);
  if (!found) return;
  m_nIndexFolders = m_nIndexedMp3 = m_nIndexedWav = m_nIndexErrors = 0;
  m_importNotes.Clear();
  app->BeginWaitCursor();
  size_t total = 0;
  RunEnding ending;
  {
    CLibraryRun run(*this);
    // The files are counted first, so the progress line can say how many there are.
    SetStatusText("Counting the sound files in " + CString(folder));
    if (tSoundFileWalk::Count(folder, total, [&] { return run.KeepGoing(); })) IndexFiles(folder, total, run);
    ending = run.End();
  }
  SetStatusText(CString());
  app->EndWaitCursor();
  if (m_nIndexedMp3 + m_nIndexedWav > 0) PostMessage(kMsgLibraryChanged, 0, 0);
  const size_t done = m_nIndexedMp3 + m_nIndexedWav + m_nIndexErrors;
  SayRunEnd(ending, "index", done, total,
            StringTableFormat(IDS_INDEX_DONE, m_nIndexFolders, m_nIndexedMp3, m_nIndexedWav, m_nIndexErrors));
}

bool CMasterWindow::IndexFiles(const CString& folder, size_t total, CLibraryRun& run) {
  tSoundFileWalk walk;
  size_t taken = 0;
  return walk.Walk(
      folder,
      [&](const CString& path, bool isMp3) {
        // Asked before each file: the run ends with the file under way, never before its first.
        if (!run.KeepGoing()) return false;
        SetStatusText(qh::ui::ProgressLine("Indexing", ++taken, total, path));
        const bool indexed = isMp3 ? IndexMp3File(path) : IndexWavFile(path);
        (indexed ? (isMp3 ? m_nIndexedMp3 : m_nIndexedWav) : m_nIndexErrors) += 1;
        return true;
      },
      [&](const CString&) {
        ++m_nIndexFolders;
        return true;
      },
      [&](const CString& path) {
        ++taken;
        LogRefusal(NameNotHeldRefusal(path));
        ++m_nIndexErrors;
      });
}

bool CMasterWindow::IndexMp3File(const CString& path) {
  tSong song;
  if (const int attached = song.Attach(m_songDb, m_storage); attached != 0) {
    LogCommandFailure(StringTableFormat(IDS_SONG_INIT, attached));
    return false;
  }
  if (const int scan = song.ScanMp3File(path, TRUE); scan != 0) {
    LogScanRefusal(StringTableFormat(IDS_SCAN_ERROR, scan, path.GetString()), scan, song, true);
    return false;
  }
  return AddIndexedSong(song, path);
}

bool CMasterWindow::IndexWavFile(const CString& path) {
  tSong song;
  if (const int attached = song.Attach(m_songDb, m_storage); attached != 0) {
    LogCommandFailure(StringTableFormat(IDS_SONG_INIT, attached));
    return false;
  }
  if (const int scan = song.ScanWavFile(path, TRUE); scan != 0) {
    LogScanRefusal(StringTableFormat(IDS_SCAN_ERROR, scan, path.GetString()), scan, song, false);
    return false;
  }
  if (song.SongCompression != ' ') {
    LogRefusal(WithReason(StringTableFormat(IDS_WAV_NOT_PCM, path.GetString()), WavFormatFound(song)));
    return false;
  }
  song.SetSongCompression('V');
  return AddIndexedSong(song, path);
}

// A song indexed where its file lies; one already in the library is not added twice.
bool CMasterWindow::AddIndexedSong(tSong& song, const CString& path) {
  const int known = song.ExistsByPath();
  // Not knowing whether the library holds the file is no "not there": the song would be there twice.
  if (known < 0) {
    LogRefusal(m_songDb->UnreadableText("Whether " + path + " is a song already"));
    return false;
  }
  if (known > 0) {
    // Not an error: logged only, as the summary's list beyond its first lines is read there.
    const CString line = m_importNotes.AlreadyThere(path);
    if (CJukeboxApp* app = JukeboxApp()) app->WriteErrorLog("I", "MasterWindow", line);
    return false;
  }
  const LONG added = song.Add();
  if (added > 0) {
    NoteIfDamaged(song, path);
    return true;
  }
  // 0 is a row the database did not take without an error of its own
  LogRowRefusal(StringTableFormat(IDS_DB_UPDATE, static_cast<LONG>(added), path.GetString()));
  return false;
}
