// Start-up in its order with each refusal, the main window's size from the desktop, the zone windows,
// and shut-down ending every zone player within its time.
#include <gtest/gtest.h>

#include "dblib/QHDb.h"
#include "jukebox/app/JukeboxIds.h"
#include "jukebox/app/MasterWindow.h"
#include "jukebox/app/tests/JukeboxTestSupport.h"
#include "platform/core/FileApi.h"
#include "platform/core/NamedMutex.h"
#include "platform/core/SingleInstance.h"
#include "platform/core/StringTable.h"
#include "platform/dao/DaoDatabase.h"

using namespace jukebox::test;

namespace {

// Each test gets a new JukeboxEnvironment whose database is made in SetUp. The profile holds zones
// only when a test calls Zones.
class Startup : public ::testing::Test {
 protected:
  // The database exists before any test body runs, so the cases that delete, damage or edit the
  // file act on a file that is already there.
  void SetUp() override { env.MakeDatabase(); }
  // Zones writes ZoneN and ZoneDescN keys in the order given, starting at 1. For example, two
  // devices give Zone1 with "Room 1" and Zone2 with "Room 2". n is increased only while the
  // description is formatted, so both keys of one device share its number.
  void Zones(std::initializer_list<const char*> devices) {
    int n = 1;
    for (const char* device : devices) {
      CString key;
      key.Format("Zone%d", n);
      EXPECT_TRUE(env.Profile().WriteProfileString("Jukebox", key.GetString(), device));
      key.Format("ZoneDesc%d", n);
      CString description;
      description.Format("Room %d", n++);
      EXPECT_TRUE(env.Profile().WriteProfileString("Jukebox", key.GetString(), description.GetString()));
    }
  }
  // The one box with that icon whose text starts so, or a failure that lists the boxes seen.
  void ExpectBox(const std::string& start, UINT icon) {
    // Only the first box whose text starts with start is checked. rfind(start, 0) == 0 is a prefix
    // test, because it can only match at position 0.
    for (const auto& box : env.boxes)
      if (box.text.rfind(start, 0) == 0) {
        // Masking with 0xF0 keeps the icon bits of the box type and drops the button bits below
        // them. So a box of MB_YESNO | MB_ICONHAND still equals MB_ICONHAND here.
        EXPECT_EQ(box.type & 0xF0u, icon) << box.text;
        return;
      }
    // Reached only when no box text begins with start. The texts of every box shown are printed to
    // help find the wrong wording.
    ADD_FAILURE() << "no box beginning \"" << start << "\"; boxes:\n" << BoxTexts(env.boxes);
  }
  JukeboxEnvironment env;
};

TEST_F(Startup, StartsWithTheMainWindowAndOneVisibleZoneAndLogsThrough) {
  // The first zone is a local sound device. The second device name begins with "__XS:" and an
  // address, and the test below expects that zone to be built as an exstreamer.
  Zones({"Default DirectSound Device", "__XS:192.168.1.37"});
  ASSERT_TRUE(env.Start()) << BoxTexts(env.boxes);
  TestJukeboxApp& app = *env.App();
  EXPECT_EQ(app.GetDeviceId(), 12);  // "12abc"
  CMasterWindow* master = app.GetMainWindow();
  ASSERT_NE(master, nullptr);
  EXPECT_EQ(AfxGetMainWnd(), master);
  RECT window;
  master->GetWindowRect(&window);
  // The main window is 1024 by 600 here. The desktop cases below show that the width follows the
  // desktop up to 1024, and the height is always 600.
  EXPECT_EQ(window.right - window.left, 1024);
  EXPECT_EQ(window.bottom - window.top, 600);
  CString title;
  master->GetWindowText(title);
  EXPECT_EQ(title, "Quaverhouse Jukebox");

  // The recording kit keeps each zone window it builds, in the order of the profile keys.
  ASSERT_EQ(env.kit.zones.size(), 2u);
  RecordingZone* first = env.kit.zones[0];
  RecordingZone* second = env.kit.zones[1];
  // Stream numbers start at 0, while the profile keys and the descriptions start at 1.
  EXPECT_EQ(first->streamNumber, 0);
  EXPECT_EQ(first->description, "Room 1");
  EXPECT_FALSE(first->exstreamer);
  EXPECT_TRUE(second->exstreamer);
  CString caption;
  second->GetWindowText(caption);
  // The caption gives the zone's number from 1 and its device in brackets.
  EXPECT_EQ(caption, "Zone 2 [__XS:192.168.1.37]");
  EXPECT_TRUE(first->IsWindowVisible() && first->IsWindowEnabled());
  // At start only the first zone is shown and enabled. The second stays hidden and disabled until
  // it is chosen.
  EXPECT_FALSE(second->IsWindowVisible() || second->IsWindowEnabled());
  EXPECT_EQ(first->GetParent(), master);
  RECT zoneRect, placed;
  master->GetZoneRect(&zoneRect);
  first->GetWindowRect(&placed);
  // The zone's rectangle is changed from screen coordinates to the master's client coordinates so
  // it can be compared with GetZoneRect, which is in client terms.
  master->ScreenToClient(&placed);
  EXPECT_EQ(placed.left, zoneRect.left);
  EXPECT_EQ(placed.bottom, zoneRect.bottom);
  EXPECT_TRUE(env.boxes.empty()) << BoxTexts(env.boxes);

  // Stop runs the shut-down, so the shut-down line is in the log and the kit's zone list is empty
  // after it.
  env.Stop();
  const std::string log = env.LogText();
  EXPECT_NE(log.find("[I][Main] Quaverhouse Multi-Zone Jukebox Version 4.0.0 is starting ;)"), std::string::npos) << log;
  EXPECT_NE(log.find("[I][Main] Built on "), std::string::npos);
  EXPECT_NE(log.find("[I][Main] Copyright (C) 2026 Tallowmere"), std::string::npos);
  EXPECT_NE(log.find("[I][Main] Quaverhouse Jukebox is shutting down :("), std::string::npos);
  EXPECT_TRUE(env.kit.zones.empty());  // every zone window object deleted
}

TEST_F(Startup, ASecondInstanceIsRefusedAndTheFirstKeepsTheName) {
  // Owning the named mutex before Start stands for another program that is already running. A last
  // error of 0 shows this call created the mutex rather than opening an existing one.
  HANDLE first = CreateMutex(nullptr, TRUE, "QuaverhouseGlobalMutex");
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(GetLastError(), 0u);
  // Start must refuse before any window is made. That is why there is no main window and no zone
  // afterwards.
  EXPECT_FALSE(env.Start());
  ExpectBox("Another Quaverhouse program is running.", MB_ICONHAND);
  EXPECT_EQ(env.App()->GetMainWindow(), nullptr);
  EXPECT_TRUE(env.kit.zones.empty());
  // The refused instance released nothing of the first one's.
  HANDLE third = CreateMutex(nullptr, TRUE, "QuaverhouseGlobalMutex");
  // ERROR_ALREADY_EXISTS on a new CreateMutex proves the name is still held by the first handle.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  CloseHandle(third);
  // The first handle is released and closed so the name is no longer held once the test ends.
  ReleaseMutex(first);
  CloseHandle(first);
  EXPECT_NE(env.LogText().find("[S][Main] Another Quaverhouse program is running."), std::string::npos);
}

// The jukebox takes the name from its string table: any other text there would let it run beside the
// other programs of the song library.
TEST(StartupStrings, TheStringTableNamesTheMutexOfTheSongLibraryPrograms) {
  // The string table entry must equal the shared constant exactly.
  EXPECT_STREQ(StringTableText(jukebox::IDS_MUTEX_NAME).GetString(), kSongLibraryMutexName);
}

// name becomes the suffix of the test name. arrange changes the environment before Start, message
// is matched as a prefix of the box text, and icon is compared with the masked box type.
struct DatabaseCase {
  const char* name;
  std::function<void(JukeboxEnvironment&)> arrange;
  const char* message;
  UINT icon;
};

// The Startup fixture is reused, so each case starts from a freshly made database.
class StartupDatabase : public Startup, public ::testing::WithParamInterface<DatabaseCase> {};

// Each case refuses to start, shows its own box with its icon, and leaves no main window.
TEST_P(StartupDatabase, RefusesWithItsMessage) {
  GetParam().arrange(env);
  EXPECT_FALSE(env.Start());
  ExpectBox(GetParam().message, GetParam().icon);
  EXPECT_EQ(env.App()->GetMainWindow(), nullptr);
}

// The name lambda turns each case's name into the test's suffix, as in
// Cases/StartupDatabase.RefusesWithItsMessage/NoFolderSetting.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartupDatabase,
    ::testing::Values(
        DatabaseCase{"NoFolderSetting", [](JukeboxEnvironment& e) { EXPECT_TRUE(e.Profile().WriteProfileString("", "SongDbPath", nullptr)); },
                     "The Quaverhouse database folder was not found. Please set the  location", MB_ICONEXCLAMATION},
        DatabaseCase{"MissingFile", [](JukeboxEnvironment&) { DeleteFile("D:\\Quaverhouse\\Quaverhouse.qhd"); },
                     "The Quaverhouse database file could not be found.", MB_ICONHAND},
        DatabaseCase{"OtherVersion",
                     [](JukeboxEnvironment&) {
                       // The version parameter is rewritten to another value, so the file still
                       // opens but fails the version check.
                       tQHDb db;
                       ASSERT_TRUE(db.Open("D:\\Quaverhouse\\Quaverhouse.qhd", TRUE, FALSE));
                       db.GetDatabase()->Execute(
                           "Update QuavParms Set ParmValue = '3.9' Where ParmName = 'DatabaseVersion'");
                       db.Close();
                     },
                     "Could not initialize the database. Error message: QHDB: The database version is not correct. "
                     "Please run the Shiftover utility to upgrade the database.",
                     MB_ICONHAND},
        // Not another version: a row the system makes itself was lost, which Ledgerkeep's Repair makes again.
        DatabaseCase{"LostVersionRow",
                     [](JukeboxEnvironment&) {
                       tQHDb db;
                       ASSERT_TRUE(db.Open("D:\\Quaverhouse\\Quaverhouse.qhd", TRUE, FALSE));
                       // With the version row removed, the expected message names the lost row
                       // instead of a wrong version.
                       db.GetDatabase()->Execute("Delete From QuavParms Where ParmName = 'DatabaseVersion'");
                       db.Close();
                     },
                     "Could not initialize the database. Error message: QHDB: The database has lost its version row "
                     "(DatabaseVersion in QuavParms), a row the system makes itself. Please run Repair Database in "
                     "Ledgerkeep, the Quaverhouse Administrator, to make it again.",
                     MB_ICONHAND},
        DatabaseCase{"DamagedFile",
                     [](JukeboxEnvironment& e) {
                       // The file is overwritten with 4096 'x' bytes. It still exists but is no
                       // longer a readable database, so this case gives a message unlike
                       // MissingFile.
                       qh::testing::WriteHostFile(e.Sandbox().HostPath("D/Quaverhouse/Quaverhouse.qhd"),
                                                  std::string(4096, 'x'));
                     },
                     "The Quaverhouse database file is corrupted.", MB_ICONHAND},
        DatabaseCase{"NoBrowserComponent", [](JukeboxEnvironment&) { unsetenv("QH_LIBRARY_PATH"); },
                     "Version 4.0 or above of the Microsoft Internet Explorer browser", MB_ICONHAND}),
    [](const auto& info) { return std::string(info.param.name); });

// A duplicate volume serial shows a box, but Start still returns true.
TEST_F(Startup, DuplicateVolumeSerialsAreReportedAndStartUpGoesOn) {
  {
    // The block scope closes this handle before Start opens the same file.
    tQHDb db;
    ASSERT_TRUE(db.Open("D:\\Quaverhouse\\Quaverhouse.qhd", TRUE, FALSE));
    // The database folder's own volume registered once more.
    ASSERT_EQ(db.SaveVolume(static_cast<LONG>(kMusicSerial), "D", "MUSIC", "Quaverhouse", 0, 0), 0);
    db.Close();
  }
  EXPECT_TRUE(env.Start());
  ExpectBox("Duplicate Volume Serial numbers have been found", MB_ICONHAND);
}

// Holds the desktop width and height and the TVOutput value. It also gives whether Start succeeds
// and the expected window width, which is 0 when start is refused.
struct DesktopCase {
  int width, height, tv;
  bool starts;
  int windowWidth;
};

class StartupDesktop : public Startup, public ::testing::WithParamInterface<DesktopCase> {};

TEST_P(StartupDesktop, ChecksTheSizeAndSizesTheWindow) {
  const DesktopCase& c = GetParam();
  EXPECT_TRUE(env.Profile().WriteProfileInt("Jukebox", "TVOutput", c.tv));
  // The desktop rectangle is set on a new app before Start reads it.
  env.NewApp().desktop = RECT{0, 0, c.width, c.height};
  EXPECT_EQ(env.Start(), c.starts ? TRUE : FALSE) << BoxTexts(env.boxes);
  if (!c.starts) {
    ExpectBox("Quaverhouse needs a screen resolution of at least 800 X 600 to run.", MB_ICONEXCLAMATION);
    return;
  }
  RECT window;
  env.App()->GetMainWindow()->GetWindowRect(&window);
  EXPECT_EQ(window.right - window.left, c.windowWidth);
  EXPECT_EQ(window.bottom - window.top, 600);
}

// 800 by 600 is the smallest size that starts; one pixel less in either direction refuses. A
// 1280-wide desktop is capped at 1024, while 900 keeps 900. With TVOutput 5, the 1280 desktop
// gives 800.
INSTANTIATE_TEST_SUITE_P(Sizes, StartupDesktop,
                         ::testing::Values(DesktopCase{800, 600, 0, true, 800}, DesktopCase{799, 600, 0, false, 0},
                                           DesktopCase{800, 599, 0, false, 0}, DesktopCase{1280, 1024, 0, true, 1024},
                                           DesktopCase{900, 700, 0, true, 900}, DesktopCase{1280, 1024, 5, true, 800}));

TEST_F(Startup, TheZoneWindowsOfATvRunUseTheTvClasses) {
  EXPECT_TRUE(env.Profile().WriteProfileInt("Jukebox", "TVOutput", 5));
  // An empty address after "__XS:" and the lower-case "__xs:" prefix are both expected to build
  // local zones.
  Zones({"Default DirectSound Device", "__XS:", "__xs:10.0.0.2"});
  ASSERT_TRUE(env.Start());
  ASSERT_EQ(env.kit.zones.size(), 3u);
  for (RecordingZone* zone : env.kit.zones) {
    EXPECT_TRUE(zone->tv);
    EXPECT_FALSE(zone->exstreamer) << zone->device.GetString();  // exactly "__XS:" or lower case: local
  }
  // The profile holds 5, yet GetTVOutput reads back 1.
  EXPECT_EQ(env.App()->GetTVOutput(), 1);
}

TEST_F(Startup, ShutDownWaitsForEveryPlayerThenEndsTheProgram) {
  Zones({"Default DirectSound Device", "Default DirectSound Device"});
  ASSERT_TRUE(env.Start());
  CMasterWindow* master = env.App()->GetMainWindow();
  HWND window = master->GetSafeHwnd();
  // The answer stub says No to the confirming question and OK to any other box.
  env.answer = [](const qh::ui::MessageBoxRequest& box) { return box.text.rfind("Do you really want", 0) == 0 ? IDNO : IDOK; };
  master->PostMessage(jukebox::kMsgQuitRequest);
  Pump(200);  // the request and what it posts run on this thread: the first look dispatches them all
  EXPECT_TRUE(::IsWindow(window));  // No: nothing happens
  EXPECT_EQ(env.kit.shutdowns, 0);
  ASSERT_EQ(env.boxes.size(), 1u);
  // The confirming box defaults to No, so pressing Enter keeps the program running.
  EXPECT_EQ(env.boxes[0].defaultButton, IDNO);

  env.answer = [](const qh::ui::MessageBoxRequest&) { return IDYES; };
  master->SendMessage(WM_CLOSE);  // the system menu's close asks the same
  // Messages are pumped for up to 2000 ms, stopping as soon as the main window is gone.
  Pump(2000, [&] { return !::IsWindow(window); });
  EXPECT_FALSE(::IsWindow(window));
  // One shut-down is counted for each of the two zones.
  EXPECT_EQ(env.kit.shutdowns, 2);
}

TEST_F(Startup, ShutDownEndsWithinItsTimeWhenAPlayerNeverAnswers) {
  Zones({"Default DirectSound Device"});
  // With answerShutdown false, the zone never reports that it has shut down, so only a time limit
  // can end the wait.
  env.kit.answerShutdown = false;
  ASSERT_TRUE(env.Start());
  CMasterWindow* master = env.App()->GetMainWindow();
  HWND window = master->GetSafeHwnd();
  const auto begin = std::chrono::steady_clock::now();
  // ShutdownServer is called directly, so no confirming box is asked.
  master->ShutdownServer();
  Pump(15000, [&] { return !::IsWindow(window); });
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  EXPECT_FALSE(::IsWindow(window));
  // The window closes between 9.5 and 12 seconds. This bounds a timed wait: it neither ends at
  // once nor waits forever.
  EXPECT_GE(seconds, 9.5);
  EXPECT_LT(seconds, 12.0);
}

}  // namespace
