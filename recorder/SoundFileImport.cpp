#include "recorder/SoundFileImport.h"

#include <sys/stat.h>

#include "dblib/QHDb.h"
#include "dblib/Song.h"
#include "dblib/SongStore.h"
#include "dblib/Storage.h"
#include "dblib/TextUtil.h"
#include "platform/core/File.h"
#include "platform/core/FileApi.h"
#include "platform/core/Paths.h"
#include "platform/core/StringTable.h"
#include "platform/ui/BusyRun.h"
#include "platform/ui/MessageBox.h"
#include "recorder/ImportDlg.h"
#include "recorder/RecorderApp.h"
#include "recorder/RecorderDlg.h"
#include "recorder/RecorderGuard.h"
#include "recorder/capture/MyOpen.h"

namespace {

constexpr UINT kImportTitle = 61276, kNoSpace = 61359, kImportDone = 61362, kNoStatus = 61363, kNoFolder = 61364,
               kMp3CopyFailed = 61365, kNotAdded = 61366, kScanFailed = 61367, kWavCopyFailed = 61368,
               kMusicFolder = 61374, kIndexDone = 61375, kSongInit = 61376, kNotPcm = 61377;

void Warn(const CString& text) { AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION); }

}  // namespace

CSoundFileImporter::CSoundFileImporter(tQHDb* db, tStorage* storage, tImportDefaults defaults)
    : m_pDb(db), m_pStorage(storage), m_defaults(std::move(defaults)) {}

void CSoundFileImporter::ApplyDefaults(tSong& song) const {
  if (!m_defaults.artist.IsEmpty()) song.SetSongArtist(m_defaults.artist);
  if (!m_defaults.album.IsEmpty()) song.SetSongAlbumName(m_defaults.album);
  if (!m_defaults.genre.IsEmpty()) song.AddGenre(m_defaults.genre, TRUE);
}

void CSoundFileImporter::Refuse(const CString& text) {
  Warn(text);
  m_notes.Refused(text);
}

void CSoundFileImporter::RefuseScan(int code, const tSong& song, const CString& path, bool isMp3) {
  Refuse(WithReason(StringTableFormat(kScanFailed, code, path.GetString()), ScanRefusalReason(code, song, isMp3)));
}

void CSoundFileImporter::NoteIfDamaged(const tSong& song, const CString& path) {
  if (const CString note = MediaDamageNote(song); !note.IsEmpty()) m_notes.Damaged(path, note);
}

// ---- Import ----

bool CSoundFileImporter::ImportFiles(const std::vector<CString>& paths, bool deleteSource) {
  qh::ui::BusyRun busy;
  tSong song;
  song.Attach(m_pDb, m_pStorage);
  for (const CString& path : paths) {
    song.Clear();
    const Outcome outcome = ImportOne(song, path, deleteSource);
    if (outcome == Outcome::kStop) return false;
    if (outcome == Outcome::kFailed) ++m_counts.failed;
    if (!busy.KeepAnswering()) return false;  // the program is asked to end
  }
  return true;
}

bool CSoundFileImporter::ChooseVolume(ULONGLONG size, DWORD& serial) {
  const auto needed = static_cast<ULONGLONG>(static_cast<double>(size) * 1.1);
  double total = 0;
  m_pStorage->GetFreeSpace(total);
  serial = m_pStorage->FindVolumeWithFreeBytes(static_cast<DWORD>(needed & 0xFFFFFFFFu), static_cast<DWORD>(needed >> 32));
  if (serial == 0) {
    Warn(StringTableText(kNoSpace));
    return false;
  }
  if (m_pStorage->GetRootPath(serial).IsEmpty()) {
    Warn(StringTableFormat(kNoFolder, static_cast<unsigned>(serial)));
    return false;
  }
  return true;
}

CSoundFileImporter::Outcome CSoundFileImporter::ImportOne(tSong& song, const CString& path, bool deleteSource) {
  CString folder, title, extension;
  SplitText(path, folder, title, extension);
  CFileStatus status;
  if (!CFile::GetStatus(path, status)) {
    Refuse(StringTableFormat(kNoStatus, path.GetString()));
    return Outcome::kFailed;
  }
  DWORD serial = 0;
  if (!ChooseVolume(status.m_size, serial)) return Outcome::kStop;

  const bool isMp3 = extension.CompareNoCase("MP3") == 0;
  if (const int scan = song.ReadSongFile(path); scan != 0) {
    RefuseScan(scan, song, path, isMp3);
    return Outcome::kFailed;
  }
  song.SetSongPath("");
  song.SetSongVolser(serial);
  ApplyDefaults(song);
  if (!StoreCopy(song, path, isMp3)) return Outcome::kFailed;
  NoteIfDamaged(song, path);
  if (deleteSource) DeleteFile(path);
  (isMp3 ? m_counts.mp3 : m_counts.wav) += 1;
  return Outcome::kDone;
}

bool CSoundFileImporter::StoreCopy(tSong& song, const CString& path, bool isMp3) {
  // The copy is stored before its row, so no end of the program leaves a row without its file.
  const SongStoreResult stored = StoreSongWithFile(song, path, SongFileHandover::kCopy);
  if (stored.Stored()) return true;
  if (stored.failure == SongStoreResult::Failure::kNoRow)
    Refuse(WithStoreFailure(StringTableFormat(kNotAdded, static_cast<long>(stored.rowResult), path.GetString()), stored));
  else
    Refuse(WithStoreFailure(isMp3 ? StringTableFormat(kMp3CopyFailed, static_cast<int>(stored.error), path.GetString())
                                  : StringTableFormat(kWavCopyFailed, static_cast<unsigned>(stored.error), path.GetString()),
                            stored));
  return false;
}

// ---- Index ----

bool CSoundFileImporter::IndexFolder(const CString& folder) {
  qh::ui::BusyRun busy;
  m_busy = &busy;
  m_visited.clear();
  m_stopped = false;
  Walk(folder);
  m_busy = nullptr;
  return !m_stopped;
}

void CSoundFileImporter::Walk(const CString& folder) {
  if (m_stopped) return;
  struct stat info{};
  const std::string host = qh::HostPathOf(folder.GetString());
  if (!host.empty() && stat(host.c_str(), &info) == 0 && !m_visited.insert({info.st_dev, info.st_ino}).second)
    return;
  auto each = [&](const char* pattern, auto&& action) {
    const CString search(qh::JoinName(folder.view(), pattern));
    WIN32_FIND_DATA data;
    HANDLE find = FindFirstFile(search, &data);
    if (find == INVALID_HANDLE_VALUE) return;
    do action(data);
    while (FindNextFile(find, &data));
    FindClose(find);
  };
  auto indexFiles = [&](const char* pattern, bool isMp3) {
    each(pattern, [&](const WIN32_FIND_DATA& file) {
      if (m_stopped || (file.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return;
      const bool indexed = IndexFile(CString(qh::JoinName(folder.view(), file.cFileName)), isMp3);
      if (!indexed) ++m_counts.failed;
      else (isMp3 ? m_counts.mp3 : m_counts.wav) += 1;
      m_stopped = !m_busy->KeepAnswering();
    });
  };
  indexFiles("*.mp3", true);
  indexFiles("*.wav", false);
  std::vector<CString> subFolders;
  each("*.*", [&](const WIN32_FIND_DATA& entry) {
    const CString name = entry.cFileName;
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name != "." && name != "..")
      subFolders.push_back(CString(qh::JoinName(folder.view(), name.view())));
  });
  for (const CString& sub : subFolders) Walk(sub);
}

bool CSoundFileImporter::IndexFile(const CString& path, bool isMp3) {
  tSong song;
  if (const int attached = song.Attach(m_pDb, m_pStorage); attached != 0) {
    Warn(StringTableFormat(kSongInit, attached));
    return false;
  }
  const int scan = isMp3 ? song.ScanMp3File(path, TRUE) : song.ScanWavFile(path, TRUE);
  if (scan != 0) {
    RefuseScan(scan, song, path, isMp3);
    return false;
  }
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
  const LONG added = song.Add();
  if (added > 0) {
    NoteIfDamaged(song, path);
    return true;
  }
  Refuse(StringTableFormat(kNotAdded, static_cast<long>(added), path.GetString()));
  return false;
}

// ---- The Import button ----

namespace {

void ImportChosenFiles(CRecorderDlg& main, const tImportDefaults& defaults) {
  CRecorderApp* app = GetRecorderApp();
  CMyOpen chooser(TRUE, nullptr, nullptr, OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST,
                  "Audio files (*.WAV, *.MP3)|*.wav;*.mp3|All Files (*.*)|*.*||", &main);
  const CString title = StringTableText(kImportTitle);
  chooser.m_ofn.lpstrTitle = title.GetString();
  chooser.m_bDeleteSource = app->GetProfileInt("Recorder", "DeleteOnImport", 0) != 0;
  if (chooser.DoModal() != IDOK) return;

  std::vector<CString> paths;
  for (POSITION position = chooser.GetStartPosition(); position != nullptr;)
    paths.push_back(chooser.GetNextPathName(position));
  bool finished = false;
  CSoundFileImporter importer(main.GetSongDatabase(), main.GetStorage(), defaults);
  {
    CRecorderWaitCursor wait;
    // The choice is remembered for the next import; this one goes on without it.
    if (!app->WriteProfileInt("Recorder", "DeleteOnImport", chooser.m_bDeleteSource ? 1 : 0)) ReportSettingsNotSaved(main.m_hWnd);
    finished = importer.ImportFiles(paths, chooser.m_bDeleteSource != FALSE);
  }
  if (!finished) return;
  const tImportCounts& counts = importer.Counts();
  AfxMessageBox(StringTableFormat(kImportDone, counts.mp3, counts.wav, counts.failed) + importer.Notes().SummaryText(),
                MB_OK | MB_ICONINFORMATION);
}

void IndexChosenFolder(CRecorderDlg& main, const tImportDefaults& defaults) {
  BROWSEINFO info{};
  info.hwndOwner = main.m_hWnd;
  const CString title = StringTableText(kMusicFolder);
  info.lpszTitle = title.GetString();
  info.ulFlags = BIF_RETURNONLYFSDIRS;
  LPITEMIDLIST chosen = SHBrowseForFolder(&info);
  if (chosen == nullptr) return;
  char folder[MAX_PATH] = {};
  const BOOL found = SHGetPathFromIDList(chosen, folder);
  ILFree(chosen);
  if (!found) return;
  CSoundFileImporter indexer(main.GetSongDatabase(), main.GetStorage(), defaults);
  bool finished = false;
  {
    CRecorderWaitCursor wait;
    finished = indexer.IndexFolder(folder);
  }
  if (!finished) return;  // the program is asked to end: no report holds it up
  const tImportCounts& counts = indexer.Counts();
  AfxMessageBox(StringTableFormat(kIndexDone, counts.mp3, counts.wav, counts.failed) + indexer.Notes().SummaryText(),
                MB_OK | MB_ICONINFORMATION);
}

}  // namespace

void RunImportSoundFiles(CRecorderDlg& main) {
  CImportDlg choice(main.GetSongDatabase(), &main);
  if (choice.DoModal() != IDOK) return;
  const tImportDefaults defaults{choice.m_artist, choice.m_album, choice.m_genre};
  if (choice.m_mode == CImportDlg::kImport) ImportChosenFiles(main, defaults);
  else if (choice.m_mode == CImportDlg::kIndex) IndexChosenFolder(main, defaults);
}
