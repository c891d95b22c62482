// The player window's life: what creation takes from the application, its failures, the picture list
// and the statistics.
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "jukebox/player/tests/PlayerDbFixture.h"
#include "platform/dao/Dao.h"
#include "platform/dao/DaoException.h"

namespace jukebox::player_testing {
namespace {

using Window = PlayerDbTest;

// Throws from GetSongDbPath, which creating a zone reaches in the test below. Each Kind throws a
// different exception type, so each reaches a different handler and produces its own log text.
class ThrowingServices : public FakeJukeboxServices {
 public:
  enum class Kind { Other, Database, Memory };
  explicit ThrowingServices(Kind kind) : kind_(kind) {}
  CString GetSongDbPath() const override {
    // Thrown as a heap pointer, the way MFC exceptions are thrown.
    if (kind_ == Kind::Database) throw new CDaoException(3024, "Could not find file 'x'.", "DAO.Workspace");
    if (kind_ == Kind::Memory) throw std::bad_alloc();
    throw std::runtime_error("broken");
  }

 private:
  Kind kind_;
};

TEST(WindowCreation, AnExceptionFailsTheCreationWithOneLogLine) {
  qh::testing::TestSandbox sandbox;
  const std::pair<ThrowingServices::Kind, const char*> cases[] = {
      {ThrowingServices::Kind::Other, "An unexpected error has occurred in this application. ID Code 2."},
      {ThrowingServices::Kind::Database, "A database error has occurred: Could not find file 'x'. - Error Code: 3024"},
      {ThrowingServices::Kind::Memory, "Ran out of memory while trying to perform the requested command."},
  };
  // Each case installs its own services for its iteration only, so the log holds just that case's
  // line.
  for (const auto& [kind, text] : cases) {
    ThrowingServices app(kind);
    ScriptedEngine zone;
    EXPECT_FALSE(zone.CreateZone(nullptr)) << text;
    EXPECT_EQ(nullptr, zone.GetSafeHwnd());
    ASSERT_EQ(1u, app.log.size()) << text;
    // find returning 0 means the expected text opens the line; more may follow it.
    EXPECT_EQ(0u, app.log[0].text.find(text)) << app.log[0].text;
    EXPECT_EQ("StreamWindow", app.log[0].source);
    EXPECT_FALSE(app.log[0].shown);
  }
}

// Only files ending in .jpg, in any letter case, are listed. The .png, the .jpg.txt and a
// directory named folder.jpg are left out, and paths are built from randomPicPath with
// backslashes.
TEST_F(Window, PictureListHoldsTheFolderJpegs) {
  const std::string pictures = sandbox.HostPath("C/Pics");
  std::filesystem::create_directories(pictures);
  for (const char* name : {"a.jpg", "B.JPG", "c.png", "d.jpg.txt"}) std::ofstream(pictures + "/" + name) << "x";
  std::filesystem::create_directories(pictures + "/folder.jpg");
  app.randomPicPath = "C:\\Pics";
  ScriptedEngine zone;
  ASSERT_TRUE(zone.CreateZone(mainWindow.get()));
  std::vector<std::string> found;
  for (const CString& path : zone.GetPictureList()) found.push_back(path.str());
  // Sorted because the order in which the directory is listed is not fixed.
  std::sort(found.begin(), found.end());
  EXPECT_EQ((std::vector<std::string>{"C:\\Pics\\B.JPG", "C:\\Pics\\a.jpg"}), found);
  // There is one shown flag per picture, and each starts at 0.
  EXPECT_EQ(2u, zone.GetPictureShownFlags().size());
  EXPECT_EQ(0, zone.GetPictureShownFlags()[0]);
  // No folder, no pictures.
  EXPECT_TRUE(player->GetPictureList().empty());
}

// A picture whose name code page 1252 cannot hold (a Japanese one) cannot be shown: the log says so,
// once for each zone that gathers the list, never in a box; a folder of that name is no picture.
TEST_F(Window, APictureNameCodePage1252CannotHoldIsSaidInTheLog) {
  const std::string pictures = sandbox.HostPath("C/Pics");
  std::filesystem::create_directories(pictures + "/\xE6\x9D\xB1.jpg");
  for (const char* name : {"a.jpg", "\xE6\x97\xA5\xE6\x9C\xAC.jpg", "\xE6\x97\xA5.png"})
    std::ofstream(pictures + "/" + name) << "x";
  app.randomPicPath = "C:\\Pics";
  app.log.clear();
  ScriptedEngine zone;
  ASSERT_TRUE(zone.CreateZone(mainWindow.get()));
  // Only a.jpg is listed: the directory is skipped, the .png is not a jpeg, and the other .jpg is
  // left out for its name.
  ASSERT_EQ(zone.GetPictureList().size(), 1u);
  std::vector<std::string> said;
  for (const auto& entry : app.log)
    if (entry.text.find("slideshow") != std::string::npos) {
      said.push_back(entry.text);
      EXPECT_FALSE(entry.shown) << entry.text;
      EXPECT_EQ("W", entry.severity);
    }
  // Only one line is logged: the directory and the .png produce no warning. The characters that
  // cannot be held appear as "?" in the path.
  EXPECT_EQ(said, std::vector<std::string>{"The picture [C:\\Pics\\??.jpg] is left out of the slideshow: code page 1252 "
                                           "cannot hold its name (? marks what it cannot hold); rename it to show it."});
}

// Marks the system volume and moves every song onto it. The expected values are then read back
// from the storage's volume 0, so the test compares against the storage itself rather than fixed
// numbers.
TEST_F(Window, StatisticsSumTheStorageVolumes) {
  storage->AddVolume(qh::testing::TestSandbox::kSystemSerial, "C", "SYSTEM", "Quaverhouse", 0, 0);
  AddSong("A", "Ann");
  CString sql;
  sql.Format("Update Songs Set SongVolser = %ld", static_cast<long>(qh::testing::TestSandbox::kSystemSerial));
  db.GetDatabase()->Execute(sql, dbFailOnError);
  double total = 0;
  storage->GetFreeSpace(total);
  storage->CountSongsPerVolume();
  ULARGE_INTEGER free{}, size{};
  LONG songs = 0;
  DWORD serial = 0;
  CString label;
  storage->GetVolume(0, free, size, songs, serial, label);
  app.startTime = COleDateTime::GetCurrentTime() - COleDateTimeSpan(1, 2, 3, 0);
  // 1048576 bytes per megabyte: StampStartTime reports the free space in whole megabytes.
  EXPECT_EQ(static_cast<LONG>(free.QuadPart / 1048576), player->StampStartTime());
  EXPECT_EQ(songs, player->GetTotalSongs());
  // The start time is set 1 day, 2 hours and 3 minutes in the past, so the up time shows 1 day and
  // 2 hours.
  EXPECT_EQ(1, player->GetUpTime().GetDays());
  EXPECT_EQ(2, player->GetUpTime().GetHours());
}

TEST_F(Window, ShutdownWithoutNotifyWindowPostsNothing) {
  ScriptedEngine zone;
  ASSERT_TRUE(zone.CreateZone(mainWindow.get()));
  // With no window to notify, Shutdown still destroys the zone's window but posts no shutdown
  // message.
  EXPECT_TRUE(zone.Shutdown(nullptr));
  EXPECT_EQ(nullptr, zone.GetSafeHwnd());
  ASSERT_TRUE(SettlePostedMessages());
  EXPECT_EQ(0, mainWindow->Count(jukebox::kMsgPlayerShutDown));
}

TEST_F(Window, StateNamesAndDocuments) {
  struct Case {
    LONG state;
    const char* name;
  };
  ScriptedEngine zone;
  const LONG a = AddSong("Alpha", "Ann");
  ASSERT_TRUE(zone.CreateZone(mainWindow.get()));
  ASSERT_EQ(0, zone.LoadAndPlaySong(a));
  EXPECT_EQ("<QHPlayerState>PLAYING</QHPlayerState>", zone.GetPlayerStateXml().str());
  EXPECT_NE(std::string::npos, zone.GetSongInfoXml().str().find("<QHSongInfo>"));
  zone.Pause();
  CString name = "unchanged";
  // GetStateName overwrites the given string, so "unchanged" must not survive.
  zone.GetStateName(name);
  EXPECT_EQ("PAUSED", name.str());
  // The state events come in the order they were fired: one for playing, then one for the pause.
  EXPECT_EQ((std::vector<std::string>{"PLAYING", "PAUSED"}),
            [&] {
              std::vector<std::string> states;
              for (const RemoteEvent& e : events.events)
                if (e.kind == "state") states.push_back(e.state);
              return states;
            }());
}

}  // namespace
}  // namespace jukebox::player_testing
