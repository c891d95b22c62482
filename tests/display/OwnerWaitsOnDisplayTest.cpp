// A program's main window waits while one of its dialogs is open, on a real display with a window
// manager (openbox) and without one, worked from the keyboard: the dialog opens by its button's
// mnemonic, a click on the part of the main window the dialog leaves uncovered (on that same button)
// opens nothing more and the dialog stays; the dialog closes from the keyboard and the main window
// then takes its keys again (its Exit mnemonic ends the program).
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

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

constexpr auto kStartLimit = std::chrono::seconds(120);
// A dialog's own frame and caption above its client area, in pixels.
constexpr int kFrame = 3, kCaption = 19;

struct OwnerCase {
  const char* name;
  const char* program;
  const char* mainTitle;
  const char* openKeys;  // xdotool keys that open the dialog from the main window
  const char* dialogTitle;
  RECT opener;           // the button that opens it, in the main dialog's template units
  const char* closeKeys;
  const char* exitKeys;  // the main window's Exit
  const char* quietKey = nullptr;  // a settings key whose StartUp value 1 keeps a start-up box away
};

const OwnerCase kCases[] = {
    {"Trackwright", QH_TRACKWRIGHT, "Quaverhouse Recorder", "alt+m", "Import or Index existing sound files",
     RECT{8, 26, 104, 42}, "Escape", "alt+x", "Tip"},
    {"Ledgerkeep", QH_LEDGERKEEP, "Quaverhouse Administrator", "alt+p", "Open", RECT{10, 106, 110, 122}, "Escape",
     "alt+x"},
};

void PrintTo(const OwnerCase& c, std::ostream* out) { *out << c.name; }

class OwnerWaitsOnDisplay : public ::testing::TestWithParam<std::tuple<OwnerCase, bool>> {};

TEST_P(OwnerWaitsOnDisplay, AClickOnTheMainWindowBesideAnOpenDialogDoesNothing) {
  const auto& [c, withWindowManager] = GetParam();
  XDisplaySession session;
  std::optional<XWindowManager> manager;
  if (const std::string why = DesktopUnusable(session, withWindowManager, manager); !why.empty()) GTEST_SKIP() << why;
  Venue venue;
  const std::string why = venue.MakeLibrary();
  if (!why.empty()) GTEST_SKIP() << why;
  if (c.quietKey) venue.SetValue(c.quietKey, "StartUp", "dword:00000001");
  const std::string& display = session.display();
  StartedProgram program(c.program, {}, venue.startFolder(), venue.root() + "/program.out");
  std::string failure;
  const std::optional<XWindowPlace> main =
      WaitForWindowReady(session, program.pid(), c.mainTitle, kStartLimit, KeyboardBy::kCaptionClick, failure);
  ASSERT_TRUE(main.has_value()) << failure << program.Output();

  ASSERT_TRUE(session.Xdotool(std::string("key ") + c.openKeys));
  const std::optional<XWindowPlace> dialog = WaitForWindow(display, program.pid(), c.dialogTitle, std::chrono::seconds(30));
  ASSERT_TRUE(dialog.has_value()) << c.openKeys << " opened no dialog:\n" << program.Output();

  // The opener's left end, which the dialog (centred over the main window) leaves uncovered.
  const RECT opener = qh::ui::DialogUnitsToPixels(c.opener.left, c.opener.top, c.opener.right - c.opener.left,
                                                  c.opener.bottom - c.opener.top);
  const int x = main->x + kFrame + opener.left + 5, y = main->y + kFrame + kCaption + (opener.top + opener.bottom) / 2;
  const bool insideDialog = x >= dialog->x && x < dialog->x + dialog->width && y >= dialog->y && y < dialog->y + dialog->height;
  ASSERT_FALSE(insideDialog) << "the click on the main window would land on the dialog";
  // Two clicks: under a window manager the first also gives the main window the X keyboard, the second
  // comes while the dialog holds it. After each the dialog holds the keyboard again.
  const std::string click = "mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1";
  for (int press = 1; press <= 2; ++press) {
    EXPECT_TRUE(session.Xdotool(click));
    EXPECT_TRUE(WaitForKeyboardFocus(display, dialog->id, std::chrono::seconds(15)))
        << "the dialog lost the keyboard to its waiting main window at click " << press << ":\n" << WindowTree(display);
  }
  // The keyboard given to the main window itself, without a press (a switch between windows): the dialog
  // takes it back.
  EXPECT_TRUE(session.Xdotool("windowfocus " + main->id));
  EXPECT_TRUE(WaitForKeyboardFocus(display, dialog->id, std::chrono::seconds(15)))
      << "the dialog left the keyboard to its waiting main window:\n" << WindowTree(display);
  EXPECT_EQ(ShownWindowsTitled(display, program.pid(), c.dialogTitle), 1)
      << "the click on the waiting main window opened the dialog again:\n" << WindowTree(display);
  EXPECT_TRUE(program.Running()) << program.Output();

  ASSERT_TRUE(session.Xdotool(std::string("key ") + c.closeKeys));
  EXPECT_TRUE(WaitUntilGone(display, dialog->id, std::chrono::seconds(30))) << c.closeKeys << " left the dialog open";
  // Nothing the clicks did comes after the dialog: the main window takes the keyboard back, no dialog
  // follows, and it answers its Exit key.
  EXPECT_TRUE(WaitForKeyboardFocus(display, main->id, std::chrono::seconds(10))) << WindowTree(display);
  EXPECT_EQ(ShownWindowsTitled(display, program.pid(), c.dialogTitle), 0) << WindowTree(display);
  EXPECT_TRUE(WaitForWindow(display, program.pid(), c.mainTitle, std::chrono::seconds(10)).has_value());
  ASSERT_TRUE(session.Xdotool(std::string("key ") + c.exitKeys));
  EXPECT_EQ(program.WaitForExit(std::chrono::seconds(60)), 0) << c.exitKeys << " did not end the program:\n"
                                                              << program.Output();
}

INSTANTIATE_TEST_SUITE_P(Programs, OwnerWaitsOnDisplay, ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "_Openbox" : "_NoWindowManager");
                         });

}  // namespace
