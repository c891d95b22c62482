/*
 * Brings sound files into the library in two kinds of run on one CSoundFileImporter: ImportFiles
 * copies each chosen file onto a storage volume with room and adds its row, and IndexFolder counts
 * and then walks a folder tree, adding each WAV or MP3 file where it lies. Both call BeginRun,
 * then NextFile before each file, which asks GoesOn whether the BusyRun or an earlier stop cause
 * ends the run, and EndRun at the end. m_stopCause, m_done and m_total are the record that
 * SayRunEnd reads afterwards. The file-local functions at the end drive the screens: the
 * import-or-index dialog, the file chooser or folder browser, the progress line in the main
 * dialog's status line, and the final report.
 */
#include "recorder/SoundFileImport.h"

#include <cstdio>

#include "dblib/QHDb.h"
#include "dblib/Song.h"
#include "dblib/SoundFileWalk.h"
#include "dblib/SongStore.h"
#include "dblib/Storage.h"
#include "dblib/TextUtil.h"
#include "platform/core/File.h"
#include "platform/core/FileApi.h"
#include "platform/core/StringTable.h"
#include "platform/ui/BusyRun.h"
#include "platform/ui/MessageBox.h"
#include "recorder/ImportDlg.h"
#include "recorder/RecorderApp.h"
#include "recorder/RecorderDlg.h"
#include "recorder/RecorderGuard.h"
#include "recorder/capture/MyOpen.h"

namespace {

// String table ids for titles, refusals and summaries, read through StringTableText and
// StringTableFormat.
constexpr UINT kImportTitle = 61276, kNoSpace = 61359, kImportDone = 61362, kNoStatus = 61363, kNoFolder = 61364,
               kMp3CopyFailed = 61365, kNotAdded = 61366, kScanFailed = 61367, kWavCopyFailed = 61368,
               kMusicFolder = 61374, kIndexDone = 61375, kSongInit = 61376, kNotPcm = 61377;

void Warn(const CString& text) { AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION); }

}  // namespace

CSoundFileImporter::CSoundFileImporter(tQHDb* db, tStorage* storage, tImportDefaults defaults)
    : m_pDb(db), m_pStorage(storage), m_defaults(std::move(defaults)) {}

void CSoundFileImporter::ApplyDefaults(tSong& song) const {
  // Only non-empty values overwrite what the file scan found.
  if (!m_defaults.artist.IsEmpty()) song.SetSongArtist(m_defaults.artist);
  if (!m_defaults.album.IsEmpty()) song.SetSongAlbumName(m_defaults.album);
  if (!m_defaults.genre.IsEmpty()) song.AddGenre(m_defaults.genre, TRUE);
}

void CSoundFileImporter::Refuse(const CString& text) {
  // Each refusal is both shown in a box and kept in m_notes, so the final summary lists it again.
  Warn(text);
  m_notes.Refused(text);
}

void CSoundFileImporter::RefuseScan(int code, const tSong& song, const CString& path, bool isMp3) {
  Refuse(WithReason(StringTableFormat(kScanFailed, code, path.GetString()), ScanRefusalReason(code, song, isMp3)));
}

void CSoundFileImporter::RefuseRow(const CString& text) {
  CString runStopCause;
  // RowRefusal fills runStopCause only when the library cannot take songs at all; the per-file box
  // is then skipped, m_stopCause makes the next GoesOn false, and the reason is said only in the
  // summary.
  const CString refusal = RowRefusal(*m_pDb, text, runStopCause);
  if (runStopCause.IsEmpty()) return Refuse(refusal);
  // Every next file would be refused the same: the run ends, and its summary says why once.
  m_stopCause = runStopCause;
}

void CSoundFileImporter::NoteIfDamaged(const tSong& song, const CString& path) {
  // An empty note means no damage was found, and nothing is recorded.
  if (const CString note = MediaDamageNote(song); !note.IsEmpty()) m_notes.Damaged(path, note);
}

// ---- Import ----

void CSoundFileImporter::BeginRun(size_t total) {
  // The BusyRun disables the thread's windows until EndRun resets it; the stop fields are cleared
  // so nothing from an earlier run stops this one.
  m_busy = std::make_unique<qh::ui::BusyRun>();
  m_done = 0;
  m_total = total;
  m_stopCause.Empty();
  m_stopRequest = false;
  m_noRoom = false;
  m_closedWindow = nullptr;
}

bool CSoundFileImporter::GoesOn() {
  // A stop cause set by a file (no room, a library that cannot take songs) ends the run without
  // asking the BusyRun.
  if (!m_stopCause.IsEmpty()) return false;
  if (m_busy->KeepAnswering()) return true;
  // Once the BusyRun says stop, its reason, whether it was the quit message, and any window whose
  // close caused it are copied out for SayRunEnd.
  m_stopCause = m_busy->StopCause();
  m_stopRequest = m_busy->StoppedBy() == qh::ui::BusyRun::Stop::kStopRequest;
  m_closedWindow = m_busy->ClosedWindow();
  return false;
}

// Asked before each file, the first too: a stop that came while the chooser was still open takes no file.
bool CSoundFileImporter::NextFile(const char* doing, const CString& path) {
  if (!GoesOn()) return false;
  // Counts files taken up, not files that succeeded: a run stopped before its fourth file of 120
  // reports 3 of 120.
  ++m_done;
  if (m_showProgress) {
    m_showProgress(qh::ui::ProgressLine(doing, m_done, m_total, path));
    qh::ui::PaintWaitingWindows();  // the line shows before the file is read
  }
  return true;
}

void CSoundFileImporter::EndRun() {
  m_busy.reset();
  // The empty line makes the status display put back its earlier text.
  if (m_showProgress) m_showProgress(CString());
}

bool CSoundFileImporter::ImportFiles(const std::vector<CString>& paths, bool deleteSource) {
  BeginRun(paths.size());
  tSong song;
  // One song object serves every file; Clear empties it before each one, so no field of the
  // previous file carries over.
  song.Attach(m_pDb, m_pStorage);
  Outcome outcome = Outcome::kDone;
  for (const CString& path : paths) {
    if (!NextFile("Importing", path)) break;
    song.Clear();
    outcome = ImportOne(song, path, deleteSource);
    // A stop breaks before the failure count, so the file that found no room is not counted as
    // failed.
    if (outcome == Outcome::kStop) break;
    if (outcome == Outcome::kFailed) ++m_counts.failed;
  }
  EndRun();
  // `outcome` holds only the last file's result, and a stop from NextFile leaves it at the
  // previous file's, so the stop cause is checked as well.
  return outcome != Outcome::kStop && m_stopCause.IsEmpty();
}

bool CSoundFileImporter::ChooseVolume(ULONGLONG size, DWORD& serial) {
  // The file is given 10% headroom: a 50,000,000-byte file asks for a volume with 55,000,000 free
  // bytes, passed as its low and high 32-bit halves.
  const auto needed = static_cast<ULONGLONG>(static_cast<double>(size) * 1.1);
  double total = 0;
  m_pStorage->GetFreeSpace(total);
  serial = m_pStorage->FindVolumeWithFreeBytes(static_cast<DWORD>(needed & 0xFFFFFFFFu), static_cast<DWORD>(needed >> 32));
  // Serial 0 means no volume has the room; the run stops instead of going on to the next file.
  if (serial == 0) {
    m_noRoom = true;
    m_stopCause = StringTableText(kNoSpace);
    Warn(m_stopCause);
    return false;
  }
  // A volume with no known root path cannot take the copy, which ends the run the same way, with
  // the serial in the message.
  if (m_pStorage->GetRootPath(serial).IsEmpty()) {
    m_noRoom = true;
    m_stopCause = StringTableFormat(kNoFolder, static_cast<unsigned>(serial));
    Warn(m_stopCause);
    return false;
  }
  return true;
}

CSoundFileImporter::Outcome CSoundFileImporter::ImportOne(tSong& song, const CString& path, bool deleteSource) {
  CString folder, title, extension;
  // Only the extension is used below, to tell MP3 from the rest.
  SplitText(path, folder, title, extension);
  CFileStatus status;
  // A file whose status cannot be read fails alone; the run goes on.
  if (!CFile::GetStatus(path, status)) {
    Refuse(StringTableFormat(kNoStatus, path.GetString()));
    return Outcome::kFailed;
  }
  DWORD serial = 0;
  // The volume is chosen before the scan, so a run without room stops even at a file that would
  // have failed its scan.
  if (!ChooseVolume(status.m_size, serial)) return Outcome::kStop;

  const bool isMp3 = extension.CompareNoCase("MP3") == 0;
  // Any nonzero code refuses the file, with a reason that depends on the code and on the MP3 flag.
  if (const int scan = song.ReadSongFile(path); scan != 0) {
    RefuseScan(scan, song, path, isMp3);
    return Outcome::kFailed;
  }
  // The path is emptied and the chosen volume set before storing; the source path reaches the
  // store separately.
  song.SetSongPath("");
  song.SetSongVolser(serial);
  ApplyDefaults(song);
  if (!StoreCopy(song, path, isMp3)) return Outcome::kFailed;
  NoteIfDamaged(song, path);
  // The source is deleted only once the copy and its row were stored.
  if (deleteSource) DeleteFile(path);
  (isMp3 ? m_counts.mp3 : m_counts.wav) += 1;
  return Outcome::kDone;
}

bool CSoundFileImporter::StoreCopy(tSong& song, const CString& path, bool isMp3) {
  // The copy is stored before its row, so no end of the program leaves a row without its file.
  const SongStoreResult stored = StoreSongWithFile(song, path, SongFileHandover::kCopy);
  if (stored.Stored()) return true;
  // Three cases: a missing row on a disk that is not full goes through RefuseRow, which may end
  // the run; a missing row on a full disk, and a failed copy, are refused with the store's details
  // and the run goes on. The copy error is formatted signed for MP3 and unsigned for WAV.
  if (stored.failure == SongStoreResult::Failure::kNoRow && !stored.DiskFull())
    RefuseRow(StringTableFormat(kNotAdded, static_cast<long>(stored.rowResult), path.GetString()));
  else if (stored.failure == SongStoreResult::Failure::kNoRow)
    Refuse(WithStoreFailure(StringTableFormat(kNotAdded, static_cast<long>(stored.rowResult), path.GetString()), stored));
  else
    Refuse(WithStoreFailure(isMp3 ? StringTableFormat(kMp3CopyFailed, static_cast<int>(stored.error), path.GetString())
                                  : StringTableFormat(kWavCopyFailed, static_cast<unsigned>(stored.error), path.GetString()),
                            stored));
  return false;
}

// ---- Index ----

bool CSoundFileImporter::IndexFolder(const CString& folder) {
  // The total is unknown until the count is done, so the run starts at 0 and m_total is set
  // afterwards.
  BeginRun(0);
  if (m_showProgress) m_showProgress("Counting the sound files in " + folder);
  size_t total = 0;
  // The count asks GoesOn too; when Count returns false the walk is skipped and the result rests
  // on m_stopCause alone.
  if (tSoundFileWalk::Count(folder, total, [&] { return GoesOn(); })) {
    m_total = total;
    tSoundFileWalk walk;
    walk.Walk(
        folder,
        [&](const CString& path, bool isMp3) {
          // The callback returns false only when the run is to stop; a failed file still returns
          // true, so the walk goes on.
          if (!NextFile("Indexing", path)) return false;
          if (!IndexFile(path, isMp3)) ++m_counts.failed;
          else (isMp3 ? m_counts.mp3 : m_counts.wav) += 1;
          return true;
        },
        nullptr,
        [&](const CString& path) {
          // A name the walk cannot hold counts as taken up and as failed without going through
          // NextFile, so it never shows on the progress line.
          ++m_done;
          ++m_counts.failed;
          Refuse(NameNotHeldRefusal(path));
        });
  }
  EndRun();
  return m_stopCause.IsEmpty();
}

bool CSoundFileImporter::IndexFile(const CString& path, bool isMp3) {
  tSong song;
  // Each file gets a fresh song, attached anew; an attach failure is shown in a box but not kept
  // in the notes, unlike the refusals.
  if (const int attached = song.Attach(m_pDb, m_pStorage); attached != 0) {
    Warn(StringTableFormat(kSongInit, attached));
    return false;
  }
  const int scan = isMp3 ? song.ScanMp3File(path, TRUE) : song.ScanWavFile(path, TRUE);
  if (scan != 0) {
    RefuseScan(scan, song, path, isMp3);
    return false;
  }
  // A WAV file must be uncompressed: any compression code other than ' ' is refused with the
  // format found, and an accepted one is marked 'V', which DecoderChain plays with the wave parser
  // alone.
  if (!isMp3) {
    if (song.SongCompression != ' ') {
      Refuse(WithReason(StringTableFormat(kNotPcm, path.GetString()), WavFormatFound(song)));
      return false;
    }
    song.SetSongCompression('V');
  }
  ApplyDefaults(song);
  return AddIndexed(song, path);
}

// A song indexed where its file lies; one already in the library is not added twice, and the report
// says so.
bool CSoundFileImporter::AddIndexed(tSong& song, const CString& path) {
  // Negative means the check could not be made, positive that the song is already there, zero that
  // it is not.
  const int known = song.ExistsByPath();
  // Not knowing whether the library holds the file is no "not there": the song would be there twice.
  if (known < 0) {
    Refuse(m_pDb->UnreadableText("Whether " + path + " is a song already"));
    return false;
  }
  if (known > 0) {
    m_notes.AlreadyThere(path);
    return false;
  }
  // Only a positive result counts as added; any other goes to RefuseRow, which may end the run.
  const LONG added = song.Add();
  if (added > 0) {
    NoteIfDamaged(song, path);
    return true;
  }
  RefuseRow(StringTableFormat(kNotAdded, static_cast<long>(added), path.GetString()));
  return false;
}

// ---- The Import button ----

namespace {

// Says how far a run came: on standard error always (the recorder's log); in a box unless the program
// stops; then a close that stopped the run is carried out.
void SayRunEnd(const CSoundFileImporter& run, const CString& runName, const CString& counts) {
  // Without a stop the counts alone are said; a stopped run gets a summary of how far it came
  // (e.g. 3 of 120) and why.
  const CString said = run.StopCause().IsEmpty() ? counts
                                                 : StoppedRunSummary(counts, runName, run.Done(), run.Total(), run.StopCause());
  // OnOneLine keeps the log entry on a single line whatever the summary holds.
  std::fprintf(stderr, "Trackwright: %s\n", OnOneLine(said).GetString());
  // The lack of room has had its box; the import ends without its report.
  if (run.StoppedByStopRequest() || run.EndedWithoutRoom()) return;
  AfxMessageBox(said + run.Notes().SummaryText(), MB_OK | MB_ICONINFORMATION);
  // The close that stopped the run was held back; it is posted now, after the box, and only if the
  // window still exists.
  if (run.ClosedWindow() != nullptr && ::IsWindow(run.ClosedWindow())) ::PostMessage(run.ClosedWindow(), WM_CLOSE, 0, 0);
}

// The main dialog's status line shows the run's progress line, and what it showed before afterwards.
void ShowProgressIn(CRecorderDlg& main, CSoundFileImporter& run) {
  // Held in shared pointers because the lambda is copied into a std::function and must keep its
  // state from call to call.
  auto before = std::make_shared<CString>();
  auto started = std::make_shared<bool>(false);
  run.ShowProgressWith([&main, before, started](const CString& line) {
    // Nothing is shown once the main dialog's window is gone.
    if (!main.GetSafeHwnd()) return;
    // A run's first line saves the status text it replaces and the empty line from EndRun brings
    // it back; started turns false again then, so a later run saves afresh.
    if (!*started) *before = main.ShowStatus(line);
    else main.ShowStatus(line.IsEmpty() ? *before : line);
    *started = !line.IsEmpty();
  });
}

void ImportChosenFiles(CRecorderDlg& main, const tImportDefaults& defaults) {
  CRecorderApp* app = GetRecorderApp();
  // Several files may be chosen, each of which must exist; the filter offers WAV and MP3 files or
  // all files.
  CMyOpen chooser(TRUE, nullptr, nullptr, OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST,
                  "Audio files (*.WAV, *.MP3)|*.wav;*.mp3|All Files (*.*)|*.*||", &main);
  const CString title = StringTableText(kImportTitle);
  chooser.m_ofn.lpstrTitle = title.GetString();
  // The delete-source box starts from the saved profile value, off by default.
  chooser.m_bDeleteSource = app->GetProfileInt("Recorder", "DeleteOnImport", 0) != 0;
  if (chooser.DoModal() != IDOK) return;

  std::vector<CString> paths;
  // Yields each chosen full path in turn, for one selection or many.
  for (POSITION position = chooser.GetStartPosition(); position != nullptr;)
    paths.push_back(chooser.GetNextPathName(position));
  CSoundFileImporter importer(main.GetSongDatabase(), main.GetStorage(), defaults);
  ShowProgressIn(main, importer);
  {
    // The wait cursor lasts only while the setting is written and the files are imported, not
    // during the report boxes.
    CRecorderWaitCursor wait;
    // The choice is remembered for the next import; this one goes on without it.
    if (!app->WriteProfileInt("Recorder", "DeleteOnImport", chooser.m_bDeleteSource ? 1 : 0)) ReportSettingsNotSaved(main.m_hWnd);
    importer.ImportFiles(paths, chooser.m_bDeleteSource != FALSE);
  }
  const tImportCounts& counts = importer.Counts();
  SayRunEnd(importer, "import", StringTableFormat(kImportDone, counts.mp3, counts.wav, counts.failed));
}

void IndexChosenFolder(CRecorderDlg& main, const tImportDefaults& defaults) {
  BROWSEINFO info{};
  info.hwndOwner = main.m_hWnd;
  const CString title = StringTableText(kMusicFolder);
  info.lpszTitle = title.GetString();
  info.ulFlags = BIF_RETURNONLYFSDIRS;
  // Only file-system folders can be chosen; a cancel gives null and nothing runs.
  LPITEMIDLIST chosen = SHBrowseForFolder(&info);
  if (chosen == nullptr) return;
  char folder[MAX_PATH] = {};
  const BOOL found = SHGetPathFromIDList(chosen, folder);
  // The browser's item list is freed whether or not a path was obtained.
  ILFree(chosen);
  if (!found) return;
  CSoundFileImporter indexer(main.GetSongDatabase(), main.GetStorage(), defaults);
  ShowProgressIn(main, indexer);
  {
    CRecorderWaitCursor wait;
    indexer.IndexFolder(folder);
  }
  const tImportCounts& counts = indexer.Counts();
  SayRunEnd(indexer, "index", StringTableFormat(kIndexDone, counts.mp3, counts.wav, counts.failed));
}

}  // namespace

// The dialog's mode picks import or index; its artist, album and genre become the defaults for
// every song of the run.
void RunImportSoundFiles(CRecorderDlg& main) {
  CImportDlg choice(main.GetSongDatabase(), &main);
  if (choice.DoModal() != IDOK) return;
  const tImportDefaults defaults{choice.m_artist, choice.m_album, choice.m_genre};
  if (choice.m_mode == CImportDlg::kImport) ImportChosenFiles(main, defaults);
  else if (choice.m_mode == CImportDlg::kIndex) IndexChosenFolder(main, defaults);
}
