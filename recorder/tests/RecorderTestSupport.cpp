/*
 * Gives the recorder tests their fixture and helpers. SetUp builds a sandbox holding the Songs and
 * Covers folders and a new song database, installs an answerer that runs the queued script for
 * each modal dialog by template id, and makes a CRecorderApp whose profile points at that
 * database; StartRecorder then starts it. AddSong, Load and the playlist readers go through the
 * running app's database and storage, so they need a successful StartRecorder first. TearDown ends
 * the app before removing the answerer and sandbox, and fails for every script no dialog used.
 */
#include "recorder/tests/RecorderTestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "dblib/SongDbSchema.h"
#include "platform/ui/gdi/Snapshot.h"
#include "recorder/RecorderResources.h"

namespace qh::recorder::testing {

std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened yields an empty string.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool PaintsAsIs(CWnd& dialog, int id, const std::string& expected) {
  CWnd* control = dialog.GetDlgItem(id);
  if (control == nullptr) return false;
  CString text;
  control->GetWindowText(text);
  CDC* dc = control->GetDC();
  if (dc == nullptr) return false;
  CFont* font = control->GetFont();
  CFont* old = font != nullptr ? dc->SelectObject(font) : nullptr;
  // A wide rectangle so that measuring a single line is never clipped.
  RECT shown{0, 0, 4000, 100}, plain{0, 0, 4000, 100};
  // The control's text is measured with '&' treated as a shortcut mark, and expected without that
  // treatment; "&Rip" shown as "Rip" is narrower than "&Rip" drawn as is, so the widths differ.
  dc->DrawText(text.GetString(), &shown, DT_CALCRECT | DT_SINGLELINE);
  dc->DrawText(expected.c_str(), &plain, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  if (old != nullptr) dc->SelectObject(old);
  control->ReleaseDC(dc);
  // An empty expected text is always false, even against an empty control.
  return !expected.empty() && shown.right - shown.left == plain.right - plain.left;
}

void Snapshot(CWnd& window, const std::string& name) {
  std::string folder = std::string(QH_TEST_BINARY_DIR) + "/snapshots";
  std::filesystem::create_directories(folder);
  std::string path = folder + "/" + name + ".png";
  std::string error;
  EXPECT_TRUE(qh::gdi::WriteWindowPng(window.m_hWnd, path, &error)) << error;
  // A size over 1000 bytes is taken as evidence that a real picture was written.
  EXPECT_GT(std::filesystem::file_size(path), 1000u);
}

void RecorderTest::SetUp() {
  sandbox = std::make_unique<qh::testing::TestSandbox>();
  // Static, so the dialogs are registered once per process and later tests reuse the result.
  static const bool registered = RegisterRecorderDialogs();
  ASSERT_TRUE(registered);
  std::filesystem::create_directories(sandbox->HostPath("C/Quaverhouse/Songs"));
  std::filesystem::create_directories(sandbox->HostPath("C/Quaverhouse/Covers"));
  // The database exists before the app is made, at the emulated folder the profile names below.
  CreateSongDatabase(databaseFolder + "\\Quaverhouse.qhd");
  qh::ui::SetDialogAnswerer([this](CWnd& window) {
    auto* dialog = dynamic_cast<CDialog*>(&window);
    if (dialog == nullptr) return;
    shownDialogs.push_back(dialog->m_nTemplateId);
    // operator[] gives an unscripted template an empty queue, so its dialog fails the test and is
    // cancelled rather than waiting for a user.
    auto& queue = scripts_[dialog->m_nTemplateId];
    if (queue.empty()) {
      ADD_FAILURE() << "dialog " << dialog->m_nTemplateId << " opened without a script";
      dialog->EndDialog(IDCANCEL);
      return;
    }
    auto script = std::move(queue.front());
    queue.pop_front();
    // Settling before the script lets the dialog finish its start-up; settling after lets the
    // script's last input take effect before ContinueModal is checked.
    Settle();
    script(*dialog);
    Settle();
    // A script that stopped early (a failed assertion) must not leave its dialog waiting for a user.
    if (dialog->ContinueModal()) {
      ADD_FAILURE() << "the script of dialog " << dialog->m_nTemplateId << " left it open";
      dialog->EndDialog(IDCANCEL);
    }
  });
  app = std::make_unique<CRecorderApp>();
  char name[] = "Trackwright";
  char* argv[] = {name};
  app->SetCommandLine(1, argv);
  // Set before the profile writes so they land under this key.
  app->SetRegistryKey("Tallowmere");
  EXPECT_TRUE(app->WriteProfileString("", "SongDbPath", databaseFolder));
  EXPECT_TRUE(app->WriteProfileInt("Tip", "StartUp", 1));
}

bool RecorderTest::StartRecorder() { return app->StartUp(); }

void RecorderTest::TearDown() {
  // The app is ended while the answerer and sandbox it may use still exist.
  if (app) app->ExitInstance();
  app.reset();
  qh::ui::SetDialogAnswerer(nullptr);
  // A script left over means a dialog the test expected never appeared.
  for (auto& [id, queue] : scripts_) EXPECT_TRUE(queue.empty()) << "dialog " << id << " was never shown";
  sandbox.reset();
}

void RecorderTest::OnDialog(UINT templateId, std::function<void(CDialog&)> script) {
  // Queued per template; each showing of that dialog takes the oldest.
  scripts_[templateId].push_back(std::move(script));
}

LONG RecorderTest::AddSong(const SongSpec& spec) {
  tSong song;
  song.Attach(Db(), Storage());
  song.SetSongName(spec.name.c_str());
  song.SetSongArtist(spec.artist.c_str());
  song.SetSongAlbumName(spec.album.c_str());
  song.SetSongComments(spec.comments.c_str());
  song.SetSongLabel(spec.label.c_str());
  song.SetSongAttributes(spec.attributes.c_str());
  song.SetSongRotationCode(spec.rotation.c_str());
  song.SetSongLength(spec.length.c_str());
  song.SetSongCompression(spec.code);
  song.SetSongCdTrack(spec.cdTrack);
  COleDateTime date;
  // One date at the given hour with zero minutes and seconds, used both as the song date and as
  // the record date.
  date.SetDateTime(spec.year, spec.month, spec.day, spec.hour, 0, 0);
  song.SetSongDate(date);
  song.SetSongRecordDate(date);
  ULARGE_INTEGER freeBytes{}, totalBytes{};
  LONG count = 0;
  DWORD serial = 0;
  CString label;
  // The song is placed on volume 0, the primary volume, by taking that volume's serial.
  Storage()->GetVolume(0, freeBytes, totalBytes, count, serial, label);
  song.SetSongVolser(serial);
  // The genre field becomes the primary genre unless it is empty; moreGenres are added as
  // secondary genres.
  if (!spec.genre.empty()) song.AddGenre(spec.genre.c_str(), TRUE);
  for (const std::string& genre : spec.moreGenres) song.AddGenre(genre.c_str(), FALSE);
  // Add returns the new id; zero or below is reported as a failure, naming the song.
  LONG id = song.Add();
  EXPECT_GT(id, 0) << spec.name;
  return id;
}

::testing::AssertionResult RecorderTest::MakeMediaFile(LONG songId, char code, double seconds) {
  char name[64];
  // The managed name of the song's file: id 7 gives Song0000000007.wav, or .mp3 for code 'R'.
  std::snprintf(name, sizeof name, "C/Quaverhouse/Songs/Song%010ld.%s", static_cast<long>(songId),
                code == 'R' ? "mp3" : "wav");
  std::string path = sandbox->HostPath(name);
  std::string length = std::to_string(seconds);
  std::string command;
  switch (code) {
    case ' ': command = "sox -n -r 44100 -c 2 -b 16 '" + path + "' synth " + length + " sine 440"; break;
    case 'R':
      command = "sox -n -r 44100 -c 2 -b 16 -t wav - synth " + length + " sine 440 | lame --quiet -b 128 - '" + path + "'";
      break;
    case 'M':
      command = "ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=" + length +
                " -ac 2 -ar 44100 -c:a libmp3lame -b:a 128k -f wav '" + path + "'";
      break;
    // An unknown code fails without running any command.
    default: return ::testing::AssertionFailure() << "no media file of code '" << code << "'";
  }
  return qh::testing::ShellSucceeds(command);
}

std::unique_ptr<tSong> RecorderTest::Load(LONG songId) {
  auto song = std::make_unique<tSong>();
  song->Attach(Db(), Storage());
  // Null when no row with this id loads.
  if (song->LoadById(songId) <= 0) return nullptr;
  return song;
}

std::vector<std::string> RecorderTest::PlaylistNames() {
  std::vector<std::string> names;
  // An empty list when the names cannot be opened.
  if (!Db()->OpenPlaylistNames()) return names;
  CString name;
  while (Db()->NextPlaylistName(name)) names.push_back(name.str());
  Db()->ClosePlaylistNames();
  return names;
}

std::vector<LONG> RecorderTest::PlaylistSongs(const char* name) {
  std::vector<LONG> ids;
  if (!Db()->OpenPlaylistSongs(name)) return ids;
  LONG id = 0;
  SHORT sequence = 0;
  while (Db()->NextPlaylistSong(id, sequence)) ids.push_back(id);
  Db()->ClosePlaylistSongs();
  return ids;
}

}  // namespace qh::recorder::testing
