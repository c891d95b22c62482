/*
 * Sets up the fixture the zone tests share and scripts the application's dialogs. Each
 * ScriptedZoneDialogs method appends a tag to `ran` and copies its scripted answer (`choice`,
 * `criteria`, `songInfo`) into the caller's out parameter. It then returns `result`, so a test
 * sets those fields before sending the zone a command and reads `ran` afterwards. SetUpDatabase
 * has to run before AddSong, CreateZone or MakeCover. It loads the bitmaps and dialog templates,
 * creates and opens the sandboxed song database, builds the storage over it, points the services
 * double at both and makes the main window that CreateZone parents zones to.
 */
#include "jukebox/zones/tests/ZoneTestSupport.h"

#include <cstdlib>
#include <filesystem>

#include "dblib/Song.h"
#include "dblib/SongDbSchema.h"
#include "platform/core/Paths.h"
#include "platform/core/testing/RunShell.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/gdi/BitmapResources.h"

namespace jukebox::zone_testing {

// Joins a relative path to the source or build folder the test target was compiled with; nothing
// checks that the result exists.
std::string SourcePath(const std::string& relative) { return std::string(QH_TEST_SOURCE_DIR) + "/" + relative; }
std::string BinaryPath(const std::string& relative) { return std::string(QH_TEST_BINARY_DIR) + "/" + relative; }

// Stands in for both the artist and the album chooser, told apart in `ran` only by listAlbums. It
// hands back `choice` even when `result` is IDCANCEL, so the zone has to look at the return value
// to ignore a cancelled pick.
INT_PTR ScriptedZoneDialogs::ChooseArtist(CWnd*, bool listAlbums, CString& chosen) {
  ran.push_back(listAlbums ? "album" : "artist");
  chosen = choice;
  return result;
}
INT_PTR ScriptedZoneDialogs::ChooseGenre(CWnd*, CString& chosen) {
  ran.push_back("genre");
  chosen = choice;
  return result;
}
INT_PTR ScriptedZoneDialogs::ChoosePlaylist(CWnd*, CString& chosen) {
  ran.push_back("playlist");
  chosen = choice;
  return result;
}
// The last name equal to `choice` wins, and index stays -1 when none matches or `names` is empty;
// e.g. names {"A", "B"} with choice "B" gives 1. The offered names and preset are kept so a test
// can check what the zone offered.
INT_PTR ScriptedZoneDialogs::ChooseSavedPlaylist(CWnd*, const std::vector<CString>& names, const CString& preset,
                                                 int& index) {
  ran.push_back("saved-playlist");
  offeredNames = names;
  offeredPreset = preset;
  index = -1;
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == choice) index = static_cast<int>(i);
  return result;
}
INT_PTR ScriptedZoneDialogs::Search(CWnd*, ZoneSearchCriteria& found) {
  ran.push_back("search");
  found = criteria;
  return result;
}
INT_PTR ScriptedZoneDialogs::EditPlaylist(CWnd*, const CString& name) {
  ran.push_back("edit-playlist " + name.str());
  return result;
}
// Records the fields the zone showed, then takes either those or `songInfo` when editInfo is set.
// An answer other than IDOK returns at once, before any save, with `fields` left as shown. A
// save's message is kept in saveFailures, and a non-empty one turns the answer into IDCANCEL with
// `fields` unchanged. Only a save that returns an empty message, or no save at all, writes the
// typed fields back.
INT_PTR ScriptedZoneDialogs::EditSongInfo(CWnd*, ZoneSongInfo& fields, const ZoneSongSave& save) {
  ran.push_back("song-info");
  shownInfo = fields;
  const ZoneSongInfo typed = editInfo ? songInfo : fields;
  if (result != IDOK) return result;
  if (save) {
    const CString failure = save(typed);
    saveFailures.push_back(failure);
    if (!failure.IsEmpty()) return IDCANCEL;
  }
  fields = typed;
  return result;
}
void ScriptedZoneDialogs::ShowAbout(CWnd*, const CString& version, const CString& legal) {
  ran.push_back("about");
  aboutVersion = version;
  aboutLegal = legal;
}

void ZoneFixtureBase::SetUpDatabase() {
  qh::gdi::AddBitmapFolder(SourcePath("resources/jukebox/bitmaps"));
  std::string error;
  ASSERT_TRUE(qh::ui::LoadDialogTemplateFolder(SourcePath("resources/jukebox/dialogs"), &error)) << error;
  // Creates the Temp folder on the host side of the sandbox before the database and storage are
  // set up in the same tree.
  std::filesystem::create_directories(sandbox.HostPath("C/Quaverhouse/Temp"));
  CreateSongDatabase("C:\\Quaverhouse\\Quaverhouse.qhd");
  ASSERT_EQ(1, db.Open("C:\\Quaverhouse\\Quaverhouse.qhd", TRUE, FALSE));
  // The storage is built over the opened database's handle, so it has to follow Open; Init answers
  // 0 on success.
  storage = std::make_unique<tStorage>(db.GetDatabase());
  ASSERT_EQ(0, storage->Init(4.0, "C:\\Quaverhouse"));
  app.songDatabase = &db;
  app.storage = storage.get();
  app.startDirectory = "C:\\Start";
  // The main window comes last, once the services double already points at the database and the
  // storage.
  mainWindow = std::make_unique<MessageRecorder>();
  mainWindow->ShowWindow(SW_SHOW);
}

// An empty genre adds the song with no genre at all, while leaving the argument out gives Rock.
// The tests use the value of db.AddSong as the song's id.
LONG ZoneFixtureBase::AddSong(const std::string& name, const std::string& artist, const std::string& album,
                              const std::string& genre) {
  tSong song;
  song.SetSongName(name.c_str());
  song.SetSongArtist(artist.c_str());
  song.SetSongAlbumName(album.c_str());
  song.SetSongCompression(' ');
  if (!genre.empty()) song.AddGenre(genre.c_str(), TRUE);
  return db.AddSong(&song);
}

// Created as a visible child of the main window and painted at once through Invalidate and
// UpdateWindow, so the window's picture is complete when this returns true.
bool ZoneFixtureBase::CreateZone(CWnd& zone, const CRect& rect) {
  CString caption = "Zone 1 [Null Audio Device]";
  if (!zone.CreateEx(0, AfxRegisterWndClass(CS_DBLCLKS), caption, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, rect,
                     mainWindow.get(), 0))
    return false;
  zone.ShowWindow(SW_SHOWNORMAL);
  zone.Invalidate(TRUE);
  zone.UpdateWindow();
  return true;
}

// Converts the child's screen rectangle into the parent's client coordinates and keeps its size.
// E.g. a button at screen (560, 320) in a parent whose client origin is at screen (10, 10) gives
// (550, 310).
CRect ZoneFixtureBase::ChildRect(HWND child) {
  CRect rect;
  ::GetWindowRect(child, &rect);
  CPoint origin = rect.TopLeft();
  ::ScreenToClient(::GetParent(child), &origin);
  return CRect(origin, rect.Size());
}

::testing::AssertionResult ZoneFixtureBase::MakeCover(LONG songId, const char* colour, int width, int height) {
  tSong song;
  // The song is loaded first so that the cover's file name comes from the song itself; a failed
  // load returns before ffmpeg runs.
  if (song.Load(&db, storage.get(), songId) != 0) return ::testing::AssertionFailure() << "song " << songId << " could not be loaded";
  const std::string host = qh::HostPathOf(song.GetCoverFileName());
  std::filesystem::create_directories(std::filesystem::path(host).parent_path());
  // ffmpeg's lavfi colour source draws one frame of the given colour and size. Stdin is redirected
  // so ffmpeg cannot wait on the terminal.
  const std::string command = "ffmpeg -v error -y -f lavfi -i 'color=c=" + std::string(colour) + ":s=" +
                              std::to_string(width) + "x" + std::to_string(height) + "' -frames:v 1 '" + host +
                              "' </dev/null";
  const ::testing::AssertionResult made = qh::testing::ShellSucceeds(command);
  if (!made) return made;
  // A zero exit status is not taken as proof on its own: the file must also exist at the host
  // path.
  if (!std::filesystem::exists(host)) return ::testing::AssertionFailure() << "`" << command << "` made no " << host;
  return ::testing::AssertionSuccess();
}

}  // namespace jukebox::zone_testing
