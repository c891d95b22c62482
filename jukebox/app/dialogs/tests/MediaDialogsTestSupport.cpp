/*
 * Builds the fixture that the media dialog tests share: a sandbox whose C: drive holds a song
 * database and a storage manager, a TestServices object installed as the application's services,
 * and a dialog answerer that runs queued scripts. SetUp creates the database, then the storage,
 * then the services, then the answerer. TearDown first checks that every queued script was used,
 * then undoes these steps in reverse. Helpers add songs with fixed dates and the serial of volume
 * 0, load songs back, list the members of a playlist, and map song ids to host file paths.
 */
#include "jukebox/app/dialogs/tests/MediaDialogsTestSupport.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "dblib/SongDbSchema.h"

namespace media_dialogs_test {

// The constructor installs this object and keeps the services that were installed before; the
// destructor puts them back, so nested instances must be destroyed in reverse order.
TestServices::TestServices() : previous_(SetJukeboxServices(this)) {}
TestServices::~TestServices() { SetJukeboxServices(previous_); }

// Records the event, then shows a box with the stop icon for severity "S" and the exclamation icon
// for any other severity; it always returns 1.
int TestServices::LogEvent(const CString& severity, const CString& source, const CString& text) {
  log.push_back({severity.str(), source.str(), text.str()});
  AfxMessageBox(text, MB_OK | (severity == "S" ? MB_ICONSTOP : MB_ICONEXCLAMATION));
  return 1;
}

// Unlike LogEvent, this only records the line and shows no box.
void TestServices::WriteErrorLog(const CString& severity, const CString& source, const CString& text) {
  log.push_back({severity.str(), source.str(), text.str()});
}

void MediaDialogsTest::SetUp() {
  sandbox_ = std::make_unique<qh::testing::TestSandbox>();
  // A function-local static loads the templates once per process, so a failed load is not retried
  // and makes every later test fail at the ASSERT below.
  static const bool loaded = [] {
    std::string error;
    bool ok = qh::ui::LoadDialogTemplateFolder(std::string(QH_TEST_SOURCE_DIR) + "/resources/jukebox/dialogs", &error);
    EXPECT_TRUE(ok) << error;
    return ok;
  }();
  ASSERT_TRUE(loaded);
  // SongFile and TempFile point into this folder, so it is created before the database is built
  // and opened.
  std::filesystem::create_directories(Host("C/Quaverhouse/Songs"));
  CreateSongDatabase("C:\\Quaverhouse\\Quaverhouse.qhd");
  ASSERT_EQ(database_.Open("C:\\Quaverhouse\\Quaverhouse.qhd", FALSE, FALSE), 1);
  // The storage is built on the handle of the opened database, so it has to follow Open; Init must
  // return 0 and uses the same root that GetSongDbPath reports.
  storage_ = std::make_unique<tStorage>(database_.GetDatabase());
  ASSERT_EQ(storage_->Init(database_.GetExpectedVersion(), "C:\\Quaverhouse"), 0);
  services_ = std::make_unique<TestServices>();
  services_->database = &database_;
  services_->storage = storage_.get();
  // Windows that are not CDialogs are ignored; for a dialog, the answerer records its template id
  // and runs the next script queued for it. A missing script, or a script that leaves the dialog
  // open, is reported as a failure and the dialog is cancelled, so a test never stays stuck in a
  // modal loop. Settle runs before the script so that the dialog's first messages are handled, and
  // after it so that messages the script posted, such as remote keys, take effect before
  // ContinueModal is checked.
  qh::ui::SetDialogAnswerer([this](CWnd& window) {
    auto* dialog = dynamic_cast<CDialog*>(&window);
    if (dialog == nullptr) return;
    shownDialogs.push_back(dialog->m_nTemplateId);
    auto& queue = scripts_[dialog->m_nTemplateId];
    if (queue.empty()) {
      ADD_FAILURE() << "dialog " << dialog->m_nTemplateId << " opened without a script";
      dialog->EndDialog(IDCANCEL);
      return;
    }
    // The script is taken out of the queue before it runs, so a script that opens the same dialog
    // again gets the next queued script.
    auto script = std::move(queue.front());
    queue.pop_front();
    Settle();
    script(*dialog);
    Settle();
    if (dialog->ContinueModal()) {
      ADD_FAILURE() << "the script of dialog " << dialog->m_nTemplateId << " left it open";
      dialog->EndDialog(IDCANCEL);
    }
  });
}

void MediaDialogsTest::TearDown() {
  // The answerer captures this, so it is cleared first.
  qh::ui::SetDialogAnswerer(nullptr);
  for (auto& [id, queue] : scripts_) EXPECT_TRUE(queue.empty()) << "dialog " << id << " was never shown";
  // Resetting the services restores the previous services before the storage and the database they
  // point to are released; the sandbox goes last because it holds their files.
  services_.reset();
  storage_.reset();
  database_.Close();
  sandbox_.reset();
}

void MediaDialogsTest::OnDialog(UINT templateId, std::function<void(CDialog&)> script) {
  scripts_[templateId].push_back(std::move(script));
}

// Both dates are 2004-05-06, and the volser is the serial that GetVolume reports for volume 0. A
// genre is added only when it is not empty. A failed Add is flagged, but its id is still returned.
LONG MediaDialogsTest::AddSong(const SongSpec& spec) {
  tSong song;
  song.Attach(&database_, storage_.get());
  song.SetSongName(spec.name.c_str());
  song.SetSongArtist(spec.artist.c_str());
  song.SetSongAlbumName(spec.album.c_str());
  song.SetSongLength(spec.length.c_str());
  song.SetSongCompression(spec.code);
  song.SetSongUncompressed(spec.uncompressed);
  song.SetSongCdTrack(spec.cdTrack);
  song.SetSongCDDB(static_cast<DWORD>(spec.cddb));
  COleDateTime date(2004, 5, 6, 0, 0, 0);
  song.SetSongDate(date);
  song.SetSongRecordDate(date);
  ULARGE_INTEGER freeBytes{}, totalBytes{};
  LONG count = 0;
  DWORD serial = 0;
  CString label;
  storage_->GetVolume(0, freeBytes, totalBytes, count, serial, label);
  song.SetSongVolser(serial);
  if (!spec.genre.empty()) song.AddGenre(spec.genre.c_str(), TRUE);
  const LONG id = song.Add();
  EXPECT_GT(id, 0) << spec.name;
  return id;
}

std::unique_ptr<tSong> MediaDialogsTest::Load(LONG songId) {
  auto song = std::make_unique<tSong>();
  song->Attach(&database_, storage_.get());
  // A LoadById result of 0 or less gives nullptr.
  if (song->LoadById(songId) <= 0) return nullptr;
  return song;
}

// Ids come in the order NextPlaylistSong gives them, and each sequence number is dropped. A
// playlist that cannot be opened gives an empty vector.
std::vector<LONG> MediaDialogsTest::PlaylistSongs(const char* name) {
  std::vector<LONG> ids;
  if (!database_.OpenPlaylistSongs(name)) return ids;
  LONG id = 0;
  SHORT sequence = 0;
  while (database_.NextPlaylistSong(id, sequence) > 0) ids.push_back(id);
  database_.ClosePlaylistSongs();
  return ids;
}

// The id is padded to ten digits, so id 42 with "wav" gives the host path of
// C/Quaverhouse/Songs/Song0000000042.wav.
std::string MediaDialogsTest::SongFile(LONG songId, const char* extension) const {
  char name[64];
  std::snprintf(name, sizeof name, "C/Quaverhouse/Songs/Song%010ld.%s", static_cast<long>(songId), extension);
  return Host(name);
}

std::string MediaDialogsTest::TempFile(LONG songId, const char* extension) const {
  char name[64];
  std::snprintf(name, sizeof name, "C/Quaverhouse/Songs/Temp%010ld.%s", static_cast<long>(songId), extension);
  return Host(name);
}

// Reads the whole file as binary; a file that cannot be opened gives an empty string.
std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace media_dialogs_test
