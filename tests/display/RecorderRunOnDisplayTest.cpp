// Trackwright indexing a folder of many songs on a real display (no window manager), worked with the X
// server's own keyboard and mouse: while the run goes, the Search button's key and a click on it open
// nothing, and a stop signal (SIGTERM) ends the program after the file under way, with exit code 0 and
// the rest of the folder left unindexed. Escape (without a window manager) and openbox's close end the
// run the same way and its summary box says how far it came, as its line on standard error does: as many
// files as it added; after the close, the summary answered, the program ends. The Index's folder
// browser names under its list the sub-folders it cannot offer, as code page 1252 cannot hold their names.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/core/testing/RunShell.h"
#include "platform/core/testing/Sqlite3Tool.h"
#include "platform/core/testing/WaitUntil.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/gdi/Gdi.h"
#include "platform/ui/gdi/tests/XDisplaySession.h"
#include "platform/ui/gdi/tests/XWindowManager.h"
#include "tests/display/BoxOnScreen.h"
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

enum class StopBy { kSignal, kEscape, kClose };

struct StopCase {
  const char* name;
  StopBy stop;
  bool windowManager;
};

class RecorderRunOnDisplay : public ::testing::TestWithParam<StopCase> {};

// The number the program's line gives in "The index stopped after <n> of <total> files: ...", -1 while none.
int StoppedAfter(const std::string& output, int total) {
  const std::string head = "Trackwright: The index stopped after ";
  const size_t at = output.find(head);
  if (at == std::string::npos) return -1;
  const std::string rest = output.substr(at + head.size());
  const size_t of = rest.find(" of " + std::to_string(total) + " files: ");
  return of == std::string::npos ? -1 : std::atoi(rest.substr(0, of).c_str());
}

// Import..., then Index: the folder browser the recorder opens for it, once it holds the keyboard;
// nullopt with what never came in `failure`.
std::optional<XWindowPlace> OpenIndexFolderBrowser(const XDisplaySession& session, StartedProgram& program,
                                                   std::string& failure) {
  const std::string& display = session.display();
  if (!session.Xdotool("key alt+m") ||
      !WaitForWindow(display, program.pid(), "Import or Index existing sound files", std::chrono::seconds(30))) {
    failure = "the import dialog did not open\n";
    return std::nullopt;
  }
  const auto browser = session.Xdotool("key alt+n")
                           ? WaitForWindow(display, program.pid(), "Choose the Music Folder", std::chrono::seconds(30))
                           : std::nullopt;
  if (!browser) failure = "the folder browser did not open\n";
  else if (!WaitForKeyboardFocus(display, browser->id, std::chrono::seconds(10)))
    failure = "the folder browser took no keyboard:\n" + WindowTree(display);
  return failure.empty() ? browser : std::nullopt;
}

// The folder typed into the folder browser's path, in place of the one shown, and opened.
bool OpenTypedFolder(const XDisplaySession& session, const std::string& folder) {
  return session.Xdotool("key ctrl+a") && session.Xdotool("type --delay 20 '" + folder + "'") &&
         session.Xdotool("key Return");
}

TEST_P(RecorderRunOnDisplay, ARunTakesNoOtherActionAndAStopEndsItAfterTheFileUnderWay) {
  const StopCase& c = GetParam();
  XDisplaySession session;
  std::optional<XWindowManager> manager;
  if (const std::string why = DesktopUnusable(session, c.windowManager, manager); !why.empty()) GTEST_SKIP() << why;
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
  std::string failure;
  const std::optional<XWindowPlace> main = WaitForWindowReady(
      session, program.pid(), "Quaverhouse Recorder", std::chrono::seconds(120), KeyboardBy::kCaptionClick, failure);
  ASSERT_TRUE(main.has_value()) << failure << program.Output();

  // Import..., Index, the folder typed and opened, then chosen.
  ASSERT_TRUE(OpenIndexFolderBrowser(session, program, failure).has_value()) << failure << program.Output();
  ASSERT_TRUE(OpenTypedFolder(session, "D:\\Index"));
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

  const auto stopAsked = std::chrono::steady_clock::now();
  if (c.stop == StopBy::kSignal) {
    ASSERT_EQ(kill(program.pid(), SIGTERM), 0);
    EXPECT_EQ(program.WaitForExit(std::chrono::seconds(60)), 0) << "SIGTERM did not end the program:\n" << program.Output();
    EXPECT_EQ(StoppedAfter(program.Output(), kSongs), indexed()) << program.Output();
  } else {
    ASSERT_TRUE(session.Xdotool(c.stop == StopBy::kEscape ? "key Escape" : "key alt+F4"));
    ASSERT_TRUE(qh::testing::WaitUntil([&] { return StoppedAfter(program.Output(), kSongs) >= 0; }, std::chrono::seconds(60)))
        << "the run did not say it stopped:\n" << WindowTree(display) << program.Output();
    EXPECT_LT(std::chrono::steady_clock::now() - stopAsked, std::chrono::seconds(10)) << "the stop waited on the run";
    const auto summary = WaitForWindow(display, program.pid(), "Quaverhouse", std::chrono::seconds(30));
    ASSERT_TRUE(summary.has_value()) << "no summary:\n" << WindowTree(display) << program.Output();
    EXPECT_EQ(StoppedAfter(program.Output(), kSongs), indexed()) << program.Output();
    ASSERT_TRUE(WaitForKeyboardFocus(display, summary->id, std::chrono::seconds(15))) << WindowTree(display);
    ASSERT_TRUE(session.Xdotool("key Return"));
    if (c.stop == StopBy::kClose) {
      // The close is carried out once the summary was read.
      EXPECT_EQ(program.WaitForExit(std::chrono::seconds(60)), 0) << "the close was not carried out:\n" << program.Output();
    } else {
      ASSERT_TRUE(WaitUntilGone(display, summary->id, std::chrono::seconds(30))) << WindowTree(display);
      EXPECT_TRUE(program.Running()) << "Escape ended the program:\n" << program.Output();
      EXPECT_EQ(StoppedAfter(program.Output(), kSongs), indexed()) << "the run went on after it said it stopped";
      ASSERT_EQ(kill(program.pid(), SIGTERM), 0);
      EXPECT_EQ(program.WaitForExit(std::chrono::seconds(60)), 0) << program.Output();
    }
  }
  EXPECT_LT(indexed(), kSongs) << "the run went on to the end after it was stopped";
}

INSTANTIATE_TEST_SUITE_P(Stops, RecorderRunOnDisplay,
                         ::testing::Values(StopCase{"StopSignal", StopBy::kSignal, false},
                                           StopCase{"Escape", StopBy::kEscape, false},
                                           StopCase{"ClosedByTheWindowManager", StopBy::kClose, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The size `text` takes in a static of `width` pixels in the dialog font, wrapped as the static wraps it.
SIZE StaticTextSize(const std::string& text, int width) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  RECT measured{0, 0, width, 0};
  DrawText(dc, text.c_str(), -1, &measured, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  SelectObject(dc, oldFont);
  DeleteDC(dc);
  return SIZE{measured.right - measured.left, measured.bottom - measured.top};
}

// The Index's folder browser on the screen, opened on a folder with two sub-folders whose names code
// page 1252 cannot hold (Japanese ones) and one it can: under its list, ink of the size the note naming
// the two takes in the dialog's font; opened on a folder without such names, none there.
TEST(RecorderFolderBrowserOnDisplay, SaysUnderItsListWhichFoldersItCannotTake) {
  XDisplaySession session;
  std::optional<XWindowManager> manager;
  if (const std::string why = DesktopUnusable(session, false, manager); !why.empty()) GTEST_SKIP() << why;
  Venue venue;
  if (const std::string why = venue.MakeLibrary(); !why.empty()) GTEST_SKIP() << why;
  venue.SetValue("Tip", "StartUp", "dword:00000001");
  for (const char* name : {"\xE6\x97\xA5\xE6\x9C\xAC", "\xE6\x9D\xB1", "Plain"})
    ASSERT_TRUE(std::filesystem::create_directories(venue.root() + "/D/Index/" + name));
  StartedProgram program(QH_TRACKWRIGHT, {}, venue.startFolder(), venue.root() + "/program.out");
  std::string failure;
  ASSERT_TRUE(WaitForWindowReady(session, program.pid(), "Quaverhouse Recorder", std::chrono::seconds(120),
                                 KeyboardBy::kCaptionClick, failure))
      << failure << program.Output();
  const auto browser = OpenIndexFolderBrowser(session, program, failure);
  ASSERT_TRUE(browser.has_value()) << failure << program.Output();

  const RECT note = qh::ui::DialogUnitsToPixels(7, 143, 206, 24);  // the line under the browser's list
  const int left = browser->x + kFrame + note.left, top = browser->y + kFrame + kCaption + note.top;
  const int width = note.right - note.left, height = note.bottom - note.top;
  const RECT whole{0, 0, width, height};
  const SIZE text = StaticTextSize("2 folders here cannot be taken (code page 1252 cannot hold their names; ? marks "
                                   "what it cannot hold): [?], [??]",
                                   width);
  ASSERT_TRUE(OpenTypedFolder(session, "D:\\Index"));
  const auto named = session.GrabWhen(left, top, width, height, [&](const qh::gdi::Surface& s) {
    const auto ink = InkArea(s, whole);
    return ink && ink->right - ink->left >= text.cx - 6 && ink->bottom - ink->top >= text.cy - 6;
  });
  ASSERT_TRUE(named.has_value());
  const auto ink = InkArea(*named, whole);
  ASSERT_TRUE(ink.has_value()) << "nothing under the list names the folders it leaves out";
  EXPECT_NEAR(ink->right - ink->left, text.cx, 6) << "the note's width on the screen";
  EXPECT_GE(ink->bottom - ink->top, text.cy - 6) << "the note's lines on the screen";
  EXPECT_LE(ink->bottom - ink->top, text.cy);

  ASSERT_TRUE(OpenTypedFolder(session, "D:\\Index\\Plain"));
  const auto blank = session.GrabWhen(left, top, width, height,
                                      [&](const qh::gdi::Surface& s) { return !InkArea(s, whole).has_value(); });
  ASSERT_TRUE(blank.has_value());
  EXPECT_FALSE(InkArea(*blank, whole).has_value()) << "a folder without such names still shows a note";

  ASSERT_EQ(kill(program.pid(), SIGTERM), 0);
  EXPECT_EQ(program.WaitForExit(std::chrono::seconds(60)), 0) << program.Output();
}

}  // namespace
