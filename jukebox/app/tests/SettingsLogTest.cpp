// The settings as the registry store holds them, the upload merge's schedule, and the event log with
// its message boxes by severity and the song library's errors.
#include <gtest/gtest.h>

#include <thread>

#include "dblib/DaoErrorReport.h"
#include "jukebox/app/MasterWindow.h"
#include "jukebox/app/tests/JukeboxTestSupport.h"
#include "platform/core/FileApi.h"
#include "platform/core/testing/FreePort.h"
#include "platform/dao/DaoException.h"
#include "platform/ui/MessageBox.h"

using namespace jukebox::test;

namespace {

// Fixture for the settings and event-log tests: SetUp calls env.MakeDatabase() before each test
// body, and EventLog below inherits this setup.
class Settings : public ::testing::Test {
 protected:
  void SetUp() override { env.MakeDatabase(); }
  JukeboxEnvironment env;
};

// Zone slots are read in order and reading stops at the first missing one. With Zone1 and Zone3
// set but no Zone2, the count is 1. With Zone1 to Zone9 all set, the count stops at 8. With none
// set, one zone is kept under the default device and description.
TEST_F(Settings, ZonesAreReadUpToTheFirstEmptyOneAndAtMostEight) {
  struct Case {
    std::vector<std::pair<int, const char*>> zones;
    int count;
    const char* firstDevice;
    const char* firstDescription;
  };
  const Case cases[] = {
      {{}, 1, "Default DirectSound Device", "Default Zone"},
      {{{1, "Card A"}, {3, "Card C"}}, 1, "Card A", "Room"},
      {{{1, "C1"}, {2, "C2"}, {3, "C3"}, {4, "C4"}, {5, "C5"}, {6, "C6"}, {7, "C7"}, {8, "C8"}, {9, "C9"}}, 8, "C1", "Room"},
  };
  for (const Case& c : cases) {
    // Slots 1 to 9 are cleared before each case because the third case writes Zone9. Without this,
    // values from one case would carry into the next.
    for (int n = 1; n <= 9; ++n) {
      CString key;
      key.Format("Zone%d", n);
      // Gone afterwards, whether or not the value was there: a missing one fails the delete, and that is fine.
      static_cast<void>(env.Profile().WriteProfileString("Jukebox", key.GetString(), nullptr));
      key.Format("ZoneDesc%d", n);
      static_cast<void>(env.Profile().WriteProfileString("Jukebox", key.GetString(), nullptr));
    }
    for (auto [n, device] : c.zones) {
      CString key;
      key.Format("Zone%d", n);
      EXPECT_TRUE(env.Profile().WriteProfileString("Jukebox", key.GetString(), device));
      // Only ZoneDesc1 is ever written. So the cases that store zones expect "Room", and the empty
      // case expects "Default Zone".
      if (n == 1) {
        EXPECT_TRUE(env.Profile().WriteProfileString("Jukebox", "ZoneDesc1", "Room"));
      }
    }
    // A fresh app for each case, so its zone count and devices come only from what this case
    // stored.
    TestJukeboxApp& app = env.NewApp();
    app.SetRegistryKey("Tallowmere");
    app.ReadZoneSettings();
    EXPECT_EQ(app.GetZoneCount(), c.count);
    CString device, description;
    app.GetZoneDevice(0, device);
    app.GetZoneDesc(0, description);
    EXPECT_EQ(device, c.firstDevice);
    EXPECT_EQ(description, c.firstDescription);
    // Both -1 and the count itself (one past the last zone) are out of range, and the test expects
    // an empty description for each.
    app.GetZoneDesc(-1, description);
    EXPECT_TRUE(description.IsEmpty());
    app.GetZoneDesc(c.count, description);
    EXPECT_TRUE(description.IsEmpty());
  }
}

// TVOutput is stored as 5, yet the app is expected to report 1. Every value not written here is
// checked against its default, such as the folders under D:\Quaverhouse and the start directory
// C:\.
TEST_F(Settings, ConfigurationValuesAndTheirDefaults) {
  EXPECT_TRUE(env.Profile().WriteProfileInt("Jukebox", "TVOutput", 5));
  // The jukebox listens on it: a port no one holds, not a fixed one another program may have.
  const int port = qh::testing::FreePort();
  ASSERT_NE(port, 0);
  EXPECT_TRUE(env.Profile().WriteProfileInt("Remote", "SocketNumber", port));
  EXPECT_TRUE(env.Profile().WriteProfileString("Jukebox", "RandomPicPath", "D:\\Pictures"));
  ASSERT_TRUE(env.Start());
  TestJukeboxApp& app = *env.App();
  EXPECT_EQ(app.GetTVOutput(), 1);
  EXPECT_EQ(app.GetCompressOnExit(), 1);
  EXPECT_EQ(app.GetWebControlEnable(), 1);
  EXPECT_EQ(app.GetServerPort(), port);
  EXPECT_EQ(app.GetSongDbPath(), "D:\\Quaverhouse");
  EXPECT_EQ(app.GetSongsFolder(), "D:\\Quaverhouse\\Songs");
  EXPECT_EQ(app.GetUploadPath(), "D:\\Quaverhouse\\Uploads");
  EXPECT_EQ(app.GetRandomPicPath(), "D:\\Pictures");
  EXPECT_EQ(app.GetAlbumDatabase(), nullptr);  // no album file: the jukebox starts without it
  EXPECT_EQ(app.GetStartDirectory(), "C:\\");
}

TEST_F(Settings, TheUploadMergeRunsDailyAtItsTimeOrIsDisabled) {
  const COleDateTime now = COleDateTime::GetCurrentTime();
  // An hour's shift is built by adding or subtracting 1 from the hour field. At 0 or 23 o'clock
  // that would give "-1" or "24", which is not a time of day.
  if (now.GetHour() == 0 || now.GetHour() == 23) GTEST_SKIP() << "too close to midnight for a one-hour shift";
  struct Case {
    CString setting;
    int dayOffset;  // -1: disabled
  };
  CString later, earlier;
  // A time one hour ahead has not yet passed today, so the next run is expected today (offset 0).
  // A time one hour back has already passed, so the next run is expected tomorrow (offset 1).
  later.Format("%02d:%02d:%02d", now.GetHour() + 1, now.GetMinute(), now.GetSecond());
  earlier.Format("%02d:%02d:%02d", now.GetHour() - 1, now.GetMinute(), now.GetSecond());
  const Case cases[] = {{later, 0}, {earlier, 1}, {"no time at all", -1}};
  for (const Case& c : cases) {
    EXPECT_TRUE(env.Profile().WriteProfileString("Jukebox", "UploadMergeTime", c.setting.GetString()));
    // A new app before each Start, so every case reads its own UploadMergeTime.
    env.NewApp();
    ASSERT_TRUE(env.Start());
    const COleDateTime next = env.App()->GetNextUploadMergeTime();
    if (c.dayOffset < 0) {
      EXPECT_EQ(next.GetStatus(), COleDateTime::null);
    } else {
      COleDateTime expected = now;
      // The span's arguments are days, hours, minutes and seconds. For the later case, (0, +1)
      // gives now plus one hour. For the earlier case, (1, -1) gives now plus 23 hours; at
      // 14:05:10 that is 13:05:10 tomorrow.
      expected += COleDateTimeSpan(c.dayOffset, (c.dayOffset ? -1 : 1), 0, 0);
      EXPECT_EQ(next.Format("%Y-%m-%d %H:%M:%S"), expected.Format("%Y-%m-%d %H:%M:%S")) << c.setting.GetString();
    }
    env.Stop();
  }
  const std::string log = env.LogText();
  EXPECT_NE(log.find("[I][Main] Upload Merge is scheduled to run daily at " + std::string(later.GetString())),
            std::string::npos);
  // The log line is matched character for character as the app writes it when the stored time
  // cannot be read.
  EXPECT_NE(log.find("[E][Main] Invalid time valude for Upload Merge [no time at all]. Upload Merge is DISABLED."),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("[I][Main] Next Upload Merge time: "), std::string::npos);
}

// SetVolumeRampTime returns the value held before the call. 99 and 30001 are refused and leave
// 6000. 100 is accepted and returns 6000, then 30000 is accepted and returns 100, so the accepted
// range is 100 to 30000 inclusive. Locks do not stack: a second LockSong or a second
// ReleaseSongLock on the same song returns false.
TEST_F(Settings, VolumeRampTimeAndSongLocks) {
  TestJukeboxApp& app = env.NewApp();
  EXPECT_EQ(app.SetVolumeRampTime(99), 6000);
  EXPECT_EQ(app.SetVolumeRampTime(30001), 6000);
  EXPECT_EQ(app.SetVolumeRampTime(100), 6000);
  EXPECT_EQ(app.SetVolumeRampTime(30000), 100);
  EXPECT_EQ(app.GetVolumeRampTime(), 30000);
  EXPECT_TRUE(app.LockSong(7));
  EXPECT_FALSE(app.LockSong(7));
  EXPECT_TRUE(app.IsSongLocked(7));
  EXPECT_TRUE(app.ReleaseSongLock(7));
  EXPECT_FALSE(app.ReleaseSongLock(7));
  EXPECT_FALSE(app.IsSongLocked(7));
}

class EventLog : public Settings {};

TEST_F(EventLog, MessageBoxIconsBySeverity) {
  const std::pair<const char*, UINT> cases[] = {{"S", MB_ICONHAND},        {"s", MB_ICONHAND},
                                                {"E", MB_ICONEXCLAMATION}, {"W", MB_ICONQUESTION},
                                                {"I", MB_ICONASTERISK},    {"X", MB_ICONASTERISK}};
  ASSERT_TRUE(env.Start());
  for (auto [severity, icon] : cases) {
    // Cleared each round so that boxes.size() counts only the box for this one event.
    env.boxes.clear();
    EXPECT_EQ(env.App()->LogEvent(severity, "Main", CString("event ") + severity), TRUE);
    ASSERT_EQ(env.boxes.size(), 1u);
    // The mask 0xF0 keeps only the icon bits of the message box type, leaving out the button bits
    // checked below.
    EXPECT_EQ(env.boxes[0].type & 0xF0u, icon) << severity;
    EXPECT_EQ(env.boxes[0].caption, "Quaverhouse");
    EXPECT_EQ(env.boxes[0].buttons, std::vector<int>{IDOK});
  }
  env.Stop();
  const std::string log = env.LogText();
  // Lower-case and unknown letters are written to the log exactly as given.
  EXPECT_NE(log.find("[s][Main] event s"), std::string::npos) << log;
  EXPECT_NE(log.find("[X][Main] event X"), std::string::npos) << log;
}

TEST_F(EventLog, SwitchesDecideWhereEventsGo) {
  // Log off, boxes on: no log writer, boxes appear, WriteErrorLog reports its failure.
  EXPECT_TRUE(env.Profile().WriteProfileInt("Jukebox", "ErrorLog", 0));
  ASSERT_TRUE(env.Start());
  EXPECT_FALSE(env.App()->WriteLogLine("I", "Main", "nowhere"));
  env.App()->LogEvent("E", "Main", "shown only");
  EXPECT_EQ(env.boxes.size(), 1u);
  env.Stop();
  EXPECT_EQ(env.LogText().find("shown only"), std::string::npos);

  // Log on, boxes off: written, never shown (start-up refusals included).
  EXPECT_TRUE(env.Profile().WriteProfileInt("Jukebox", "ErrorLog", 1));
  EXPECT_TRUE(env.Profile().WriteProfileInt("Jukebox", "ErrorMessageBox", 0));
  env.boxes.clear();
  // A new app is needed because the ErrorLog and ErrorMessageBox switches are read again only when
  // it starts.
  env.NewApp();
  ASSERT_TRUE(env.Start());
  EXPECT_TRUE(env.App()->WriteLogLine("I", "Main", "written"));
  env.App()->LogEvent("S", "Main", "logged only");
  env.Stop();
  // With the database file gone, the next start fails. This checks that a start-up refusal also
  // stays out of boxes and goes only to the log.
  DeleteFile("D:\\Quaverhouse\\Quaverhouse.qhd");
  env.NewApp();
  EXPECT_FALSE(env.Start());
  EXPECT_TRUE(env.boxes.empty()) << BoxTexts(env.boxes);
  const std::string log = env.LogText();
  EXPECT_NE(log.find("[S][Main] logged only"), std::string::npos);
  EXPECT_NE(log.find("[S][Main] The Quaverhouse database file could not be found."), std::string::npos) << log;
}

// The song library's errors reach the user as they always did, in a box with the stop sign, while
// the window thread works for the user; from a remote request (its boxes put off) or another thread
// nobody may be kept waiting: no box, now or afterwards, and the text on standard error and in the log.
TEST_F(EventLog, LibraryErrorsAreBoxedOnlyOffTheControlPortsPath) {
  const std::string damaged = "The database may be corrupted. Please run the 'Repair' option of the Quaverhouse Administrator.";
  // A 4096-byte album file of 'x' characters is unreadable as a database. Start still succeeds,
  // but shows one stop box and leaves the album database null.
  qh::testing::WriteHostFile(env.Sandbox().HostPath("D/Quaverhouse/vezevavov.fdb"), std::string(4096, 'x'));
  ASSERT_TRUE(env.Start());
  ASSERT_EQ(env.boxes.size(), 1u) << BoxTexts(env.boxes);
  EXPECT_EQ(env.boxes[0].text, damaged);
  EXPECT_EQ(env.boxes[0].type, UINT(MB_OK | MB_ICONSTOP));
  EXPECT_EQ(env.App()->GetAlbumDatabase(), nullptr);

  env.boxes.clear();
  ::testing::internal::CaptureStderr();
  {
    // The report made inside this scope stands for one made during a remote request. When the
    // scope ends, no box may be left queued for later.
    qh::ui::BoxesShownAfterwards request;
    ReportDaoException(new CDaoException(3045, "in use", "DAO.Database"));
  }
  // A box put off by the request would be waiting to be shown by now.
  EXPECT_EQ(qh::ui::BoxesWaitingToBeShown(), 0u);
  // A report from a thread other than the window thread must not show a box either. join() waits
  // for it to finish before stderr is read.
  std::thread connection([] { ReportDaoException(new CDaoException(3024, "not found", "DAO.Database")); });
  connection.join();
  // The capture started before the scoped request, so it holds both reports.
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(env.boxes.empty()) << BoxTexts(env.boxes);
  const std::string inUse = "The database is being used by another program. Please exit the other program before continuing.";
  const std::string notFound = "The database file (Quaverhouse.qhd) was not found. Please restore a backup copy of the "
                               "database or use the Quaverhouse Administrator to create a new one.";
  EXPECT_NE(said.find("Tonebarn S Library: " + inUse + "\n"), std::string::npos) << said;
  EXPECT_NE(said.find("Tonebarn S Library: " + notFound + "\n"), std::string::npos) << said;
  env.Stop();
  const std::string log = env.LogText();
  EXPECT_NE(log.find("[S][Library] " + inUse), std::string::npos) << log;
  EXPECT_NE(log.find("[S][Library] " + notFound), std::string::npos) << log;
  EXPECT_EQ(log.find(damaged), std::string::npos) << "the box on the window thread is not logged, as before";
}

// ErrorLogPath names a plain file, not a folder. Start still succeeds, and the start-up line is
// found in the log kept in the start directory.
TEST_F(EventLog, AnErrorLogPathThatIsAFileFallsBackToTheStartDirectory) {
  qh::testing::WriteHostFile(env.Sandbox().HostPath("D/notafolder"), "x");
  EXPECT_TRUE(env.Profile().WriteProfileString("Jukebox", "ErrorLogPath", "D:\\notafolder"));
  ASSERT_TRUE(env.Start());
  env.Stop();
  EXPECT_NE(env.LogText().find("is starting ;)"), std::string::npos);
}

}  // namespace
