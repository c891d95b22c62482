// Trackwright indexing a folder of many songs on a real display (no window manager), worked with the X
// server's own keyboard and mouse: while the run goes, the Search button's key and a click on it open
// nothing, and a stop signal (SIGTERM) ends the program after the file under way, with exit code 0 and
// the rest of the folder left unindexed.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/core/testing/RunShell.h"
#include "platform/core/testing/Sqlite3Tool.h"
#include "platform/core/testing/WaitUntil.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/gdi/tests/XDisplaySession.h"
#include "platform/ui/gdi/tests/XWindowManager.h"
#include "tests/display/Desktop.h"
#include "tests/display/ScreenSettle.h"
#include "tests/display/StartedProgram.h"
#include "tests/display/Venue.h"
#include "tests/display/XWindowLookup.h"

using namespace qh::programs::testing;
using qh::gdi::testing::XDisplaySession;
using qh::gdi::testing::XWindowManager;

namespace {

constexpr int kFrame = 3, kCaption = 19;  // a dialog's frame and caption above its client area, in pixels
constexpr int kSongs = 600;               // a run long enough to act in the middle of it
const RECT kSearchButton{8, 62, 104, 78};  // in the main dialog's template units

TEST(RecorderRunOnDisplay, ARunTakesNoOtherActionAndAStopSignalEndsItAfterTheFileUnderWay) {
  XDisplaySession session;
  std::optional<XWindowManager> manager;
  if (const std::string why = DesktopUnusable(session, false, manager); !why.empty()) GTEST_SKIP() << why;
  Venue venue;
  if (const std::string why = venue.MakeLibrary(); !why.empty()) GTEST_SKIP() << why;
  venue.SetValue("Tip", "StartUp", "dword:00000001");
  const std::string folder = venue.root() + "/D/Index", library = venue.root() + "/D/Quaverhouse/Quaverhouse.qhd";
  ASSERT_TRUE(qh::testing::ShellSucceeds("mkdir -p '" + folder + "' && for i in $(seq " + std::to_string(kSongs) +
                                         "); do cp '" + venue.root() + "/D/Music/song.mp3' '" + folder +
                                         "/song'$i.mp3; done"));
  const auto indexed = [&] {
    return std::atoi(qh::testing::Sqlite3(library, "select count(*) from Songs where SongPath like 'Index%';").c_str());
  };
  const std::string& display = session.display();
  StartedProgram program(QH_TRACKWRIGHT, {}, venue.startFolder(), venue.root() + "/program.out");
  const std::optional<XWindowPlace> main = WaitForWindow(display, program.pid(), "Quaverhouse Recorder", std::chrono::seconds(120));
  ASSERT_TRUE(main.has_value()) << "no main window:\n" << program.Output();
  ASSERT_TRUE(Settled(session, RECT{main->x, main->y, main->x + main->width, main->y + main->height},
                      std::chrono::seconds(60)).has_value());
  if (!WaitForKeyboardFocus(display, main->id, std::chrono::seconds(5))) {
    session.Xdotool("mousemove " + std::to_string(main->x + main->width / 2) + " " + std::to_string(main->y + 8) + " click 1");
    ASSERT_TRUE(WaitForKeyboardFocus(display, main->id, std::chrono::seconds(10))) << WindowTree(display);
  }

  // Import..., Index, the folder typed and opened, then chosen.
  ASSERT_TRUE(session.Xdotool("key alt+m"));
  ASSERT_TRUE(WaitForWindow(display, program.pid(), "Import or Index existing sound files", std::chrono::seconds(30)))
      << program.Output();
  ASSERT_TRUE(session.Xdotool("key alt+n"));
  const auto browser = WaitForWindow(display, program.pid(), "Choose the Music Folder", std::chrono::seconds(30));
  ASSERT_TRUE(browser.has_value()) << program.Output();
  ASSERT_TRUE(WaitForKeyboardFocus(display, browser->id, std::chrono::seconds(10))) << WindowTree(display);
  ASSERT_TRUE(session.Xdotool("key ctrl+a"));
  ASSERT_TRUE(session.Xdotool("type --delay 20 'D:\\Index'"));
  ASSERT_TRUE(session.Xdotool("key Return"));
  ASSERT_TRUE(session.Xdotool("key Return"));
  ASSERT_TRUE(qh::testing::WaitUntil([&] { return indexed() > 0; }, std::chrono::seconds(60)))
      << "the run did not start:\n" << program.Output();

  // The Search button's key and two clicks on it (a first click may give the window the keyboard).
  const RECT button = qh::ui::DialogUnitsToPixels(kSearchButton.left, kSearchButton.top,
                                                  kSearchButton.right - kSearchButton.left,
                                                  kSearchButton.bottom - kSearchButton.top);
  const int x = main->x + kFrame + (button.left + button.right) / 2;
  const int y = main->y + kFrame + kCaption + (button.top + button.bottom) / 2;
  EXPECT_TRUE(session.Xdotool("key F4"));
  EXPECT_TRUE(session.Xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1"));
  EXPECT_TRUE(session.Xdotool("click 1"));
  // Some files later the run still goes, and no search opened meanwhile.
  const int seen = indexed();
  const auto searchShown = [&] { return ShownWindowsTitled(display, program.pid(), "Search Song Database") > 0; };
  ASSERT_TRUE(qh::testing::WaitUntil([&] { return searchShown() || indexed() >= seen + 5; }, std::chrono::seconds(60)))
      << "the run stood still at " << seen << ":\n" << program.Output();
  ASSERT_FALSE(searchShown()) << "the search opened in the middle of the run:\n" << WindowTree(display);
  const int before = indexed();
  ASSERT_LT(before, kSongs - 20) << "the run ended before the stop signal could come in its middle";

  ASSERT_EQ(kill(program.pid(), SIGTERM), 0);
  EXPECT_EQ(program.WaitForExit(std::chrono::seconds(60)), 0) << "SIGTERM did not end the program:\n" << program.Output();
  EXPECT_LT(indexed(), kSongs) << "the run went on to the end after the stop signal";
}

}  // namespace
