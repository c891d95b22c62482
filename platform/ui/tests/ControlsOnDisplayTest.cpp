// The standard controls on a real display, once with a window manager (openbox) and once with none:
// a private Xvfb, the SDL back end, the X server's own mouse driven by xdotool and the screen read
// back. A long genre list scrolls to its last entry with its bar, a radio button is round, a disabled
// combo box is grey, the up-down arrows show, a report's tabs line up, and a caption drag moves its window.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "platform/ui/AfxCmnCtrls.h"
#include "platform/ui/AfxControls.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/CommCtrl.h"
#include "platform/ui/Input.h"
#include "platform/ui/DisplayLink.h"
#include "platform/ui/OwnScrollBar.h"
#include "platform/core/testing/RunShell.h"
#include "platform/ui/gdi/Snapshot.h"
#include "platform/ui/gdi/tests/XDisplaySession.h"
#include "platform/ui/gdi/tests/XWindowManager.h"
#include "platform/ui/tests/FocusCues.h"
#include "platform/ui/tests/OnDisplayFixture.h"
#include "platform/ui/tests/UiTestSupport.h"

extern char** environ;

namespace qh::ui::test {
namespace {

using qh::gdi::Surface;
using qh::gdi::testing::SameShare;

bool Pump(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  return qh::gdi::testing::PumpUntil(done, limit);
}

// Runs xdotool (bounded by `timeout`) while this thread keeps the windows answering. The "sleep"s in
// the tests' xdotool commands are a person's pace between moving, pressing and letting go, not waits for
// the program: its input comes in order whatever the pace, and each test waits for the reaction itself.
::testing::AssertionResult X(const std::string& commands) {
  ::testing::AssertionResult ran = ::testing::AssertionFailure() << "xdotool " << commands << " did not end in 30 s";
  const bool inTime = qh::gdi::testing::RunWhilePumping(
      [&] { ran = qh::testing::ShellSucceeds("timeout 20 xdotool " + commands); }, std::chrono::seconds(30));
  return inTime ? ran : ::testing::AssertionFailure() << "xdotool " << commands << " did not end in 30 s";
}

// The same for keys a dialog must see first (Tab, Return): the calling thread pumps as the framework's
// loop does, pre-translating each message, while xdotool runs.
::testing::AssertionResult XToDialog(const std::string& commands) {
  std::atomic<bool> done{false};
  ::testing::AssertionResult ran = ::testing::AssertionSuccess();
  std::thread worker([&] {
    ran = qh::testing::ShellSucceeds("timeout 20 xdotool " + commands);
    done = true;
  });
  const bool inTime = PumpUntil([&] { return done.load(); }, std::chrono::seconds(30));
  worker.join();
  if (!inTime) return ::testing::AssertionFailure() << "xdotool " << commands << " did not end in 30 s";
  return ran;
}

std::string At(LONG x, LONG y) { return std::to_string(x) + " " + std::to_string(y); }

class ControlsOnDisplay : public qh::ui::test::OnDisplayFixture {};

TEST_P(ControlsOnDisplay, ListsScrollAndControlsLookAsTheyDoHeadless) {
  if (const std::string why = Unusable(); !why.empty()) GTEST_SKIP() << why;
  RecordingWindow window(nullptr, WS_POPUP);
  CWnd* parent = CWnd::FromHandle(window.hwnd());
  CComboBox genres, disabled;
  CButton radio;
  CSpinButtonCtrl spin;
  CEdit report;
  MoveWindow(window.hwnd(), 40, 40, 480, 360, TRUE);
  ASSERT_TRUE(genres.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST, CRect(10, 10, 210, 200), parent, 1011));
  ASSERT_TRUE(disabled.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST, CRect(250, 10, 450, 200), parent, 1012));
  ASSERT_TRUE(radio.Create("Radio", WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON, CRect(10, 60, 120, 73), parent, 1013));
  ASSERT_TRUE(spin.Create(WS_CHILD | WS_VISIBLE, CRect(250, 60, 266, 84), parent, 1014));
  ASSERT_TRUE(report.Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_READONLY | WS_VSCROLL, CRect(10, 100, 300, 196), parent, 1015));
  for (int i = 0; i < 149; ++i) genres.AddString(("Genre " + std::to_string(1000 + i)).c_str());
  genres.SetCurSel(0);
  disabled.AddString("Jazz");
  disabled.SetCurSel(0);
  disabled.EnableWindow(FALSE);
  radio.SetCheck(BST_CHECKED);
  spin.SetRange32(0, 10);
  std::string text;
  for (int i = 0; i < 20; ++i) text += "Line " + std::to_string(i) + ":\tvalue\r\n";
  report.SetWindowText(text.c_str());
  ShowWindow(window.hwnd(), SW_SHOW);
  if (!qh::ui::DisplayActive()) GTEST_SKIP() << "SDL could not open " << session.display();
  ASSERT_TRUE(qh::gdi::testing::PumpUntilShown(session, window.hwnd())) << "the window never showed on the screen";

  // The window on the screen as it is headless: round radio, grey combo, arrows, bars, tabs.
  const auto headless = qh::gdi::SnapshotWindow(window.hwnd());
  ASSERT_TRUE(headless);
  RECT place;
  GetWindowRect(window.hwnd(), &place);
  auto screen = session.GrabWhen(place.left, place.top, 480, 360, [&](const Surface& s) {
    return SameShare(s, *headless, 0, 0, 480, 360) > 0.99;
  });
  ASSERT_TRUE(screen);
  EXPECT_GT(SameShare(*screen, *headless, 0, 0, 480, 360), 0.99);
  const auto face = qh::gdi::PixelFromColor(GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(screen->at(10, 60 + 0), face);  // the radio's corner: round
  EXPECT_NE(screen->at(16, 66), face);      // its dot
  EXPECT_EQ(screen->at(250 + 100, 10 + 10), face);  // the disabled combo's ground
  EXPECT_GT(qh::gdi::testing::InkPixels(*screen, 252, 62, 264, 71, face), 0);  // the up arrow
  EXPECT_GT(qh::gdi::testing::InkPixels(*screen, 252, 73, 264, 82, face), 0);  // the down arrow
  EXPECT_EQ(screen->at(300 - 8, 150), qh::gdi::PixelFromColor(GetSysColor(COLOR_SCROLLBAR)));  // the report's bar

  // The genre list drops with a bar; its thumb dragged to the bottom shows the last genre, which a
  // click chooses.
  ASSERT_TRUE(X("mousemove " + At(place.left + 200, place.top + 20) + " sleep 0.2 click 1"));
  ASSERT_TRUE(Pump([&] { return genres.GetDroppedState() != FALSE; }));
  RECT box;
  genres.GetWindowRect(&box);
  const HWND list = WindowFromPoint(POINT{box.left + 20, box.bottom + 20});
  ASSERT_NE(list, nullptr);
  RECT listRect, listClient;
  GetWindowRect(list, &listRect);
  GetClientRect(list, &listClient);
  POINT origin{0, 0};
  ClientToScreen(list, &origin);
  const BarGeometry bar = OwnBarGeometry(list, SB_VERT, WS_VSCROLL);
  ASSERT_TRUE(OwnBarShown(list, SB_VERT, WS_VSCROLL));
  const auto shownList = qh::gdi::SnapshotWindow(list);
  ASSERT_TRUE(shownList);
  auto listOnScreen = session.GrabWhen(listRect.left, listRect.top, listRect.right - listRect.left, listRect.bottom - listRect.top,
                                       [&](const Surface& s) { return SameShare(s, *shownList, 0, 0, s.width(), s.height()) > 0.99; });
  ASSERT_TRUE(listOnScreen);
  EXPECT_GT(SameShare(*listOnScreen, *shownList, 0, 0, listOnScreen->width(), listOnScreen->height()), 0.99);
  const LONG barX = origin.x + (bar.area.left + bar.area.right) / 2;
  // A person's pace: a pause between pressing, moving and letting go; let go over the bar's end.
  const LONG thumbY = origin.y + bar.Thumb().top + 2;
  ASSERT_TRUE(X("mousemove " + At(barX, thumbY) + " sleep 0.2 mousedown 1 sleep 0.2 mousemove " + At(barX, thumbY + 40) +
                " sleep 0.2 mousemove " + At(barX, origin.y + listClient.bottom - kOwnBarWidth - 1) + " sleep 0.2 mouseup 1"));
  const int rows = static_cast<int>(listClient.bottom) / 16;
  EXPECT_TRUE(Pump([&] { return SendMessage(list, LB_GETTOPINDEX, 0, 0) == 149 - rows; }))
      << "top " << SendMessage(list, LB_GETTOPINDEX, 0, 0);
  ASSERT_TRUE(X("mousemove " + At(origin.x + 30, origin.y + (rows - 1) * 16 + 8) + " sleep 0.2 click 1"));
  EXPECT_TRUE(Pump([&] { return genres.GetCurSel() == 148; })) << "chosen " << genres.GetCurSel();
  EXPECT_TRUE(Pump([&] { return !genres.GetDroppedState(); }));
  // The wheel over the report scrolls it.
  ASSERT_TRUE(X("mousemove " + At(place.left + 100, place.top + 150) + " sleep 0.2 click 5 sleep 0.2 click 5"));
  EXPECT_TRUE(Pump([&] { return SendMessage(report.GetSafeHwnd(), EM_GETFIRSTVISIBLELINE, 0, 0) == 6; }))
      << "first line " << SendMessage(report.GetSafeHwnd(), EM_GETFIRSTVISIBLELINE, 0, 0);
}

POINT WindowCorner(HWND window) {
  RECT rect;
  GetWindowRect(window, &rect);
  return POINT{rect.left, rect.top};
}

// A window dragged by its own caption: three drags of +10,+10 each move the window by 30,30: every step arrives, although the pointer stays
// at the same point of the window that moves along with it.
TEST_P(ControlsOnDisplay, ADragInEqualStepsMovesTheWindowByEachStep) {
  if (const std::string why = Unusable(); !why.empty()) GTEST_SKIP() << why;
  RecordingWindow window(nullptr, WS_POPUP | WS_CAPTION | WS_SYSMENU);
  SetWindowText(window.hwnd(), "Drag me");
  MoveWindow(window.hwnd(), 100, 100, 240, 180, TRUE);
  ShowWindow(window.hwnd(), SW_SHOW);
  if (!qh::ui::DisplayActive()) GTEST_SKIP() << "SDL could not open " << session.display();
  ASSERT_TRUE(qh::gdi::testing::PumpUntilShown(session, window.hwnd())) << "the window never showed on the screen";

  POINT client{0, 0};
  ClientToScreen(window.hwnd(), &client);
  const POINT grip{100 + 80, (100 + client.y) / 2};  // the caption's middle, right of its icon
  ASSERT_TRUE(X("mousemove " + At(grip.x, grip.y) + " mousedown 1"));
  for (int step = 1; step <= 3; ++step) {
    ASSERT_TRUE(X("mousemove_relative 10 10"));
    const LONG wanted = 100 + 10 * step;
    EXPECT_TRUE(qh::gdi::testing::PumpUntil([&] {
      const POINT at = WindowCorner(window.hwnd());
      return at.x == wanted && at.y == wanted;
    })) << "step " << step << " left the window at " << WindowCorner(window.hwnd()).x << "," << WindowCorner(window.hwnd()).y;
  }
  ASSERT_TRUE(X("mouseup 1"));
  // The pointer moves on after the release: once the window has that move, the release came before it,
  // and a drag that went on would have moved the window with it.
  const size_t released = window.received.size();
  ASSERT_TRUE(X("mousemove_relative 1 1"));
  EXPECT_TRUE(qh::gdi::testing::PumpUntil([&] {
    for (size_t i = released; i < window.received.size(); ++i)
      if (window.received[i].message == WM_MOUSEMOVE || window.received[i].message == WM_NCMOUSEMOVE) return true;
    return false;
  }, std::chrono::seconds(30))) << "the move after the release never reached the window";
  EXPECT_EQ(WindowCorner(window.hwnd()).x, 130);
  EXPECT_EQ(WindowCorner(window.hwnd()).y, 130);
}

// The focus frames on the screen: Tab typed on the X server moves the dotted frame from control to
// control and the heavier frame to the button Return presses; a click moves them too.
TEST_P(ControlsOnDisplay, TheFocusFrameFollowsTabAndClicksOnTheScreen) {
  if (const std::string why = Unusable(); !why.empty()) GTEST_SKIP() << why;
  std::string error;
  ASSERT_TRUE(LoadDialogTemplates(kFocusCueTemplate, &error)) << error;
  CDialog dialog(kFocusCueDialog);
  ASSERT_TRUE(dialog.Create(kFocusCueDialog));
  FillFocusCueLists(dialog);
  dialog.ShowWindow(SW_SHOW);
  if (!qh::ui::DisplayActive()) GTEST_SKIP() << "SDL could not open " << session.display();
  ASSERT_TRUE(qh::gdi::testing::PumpUntilShown(session, dialog.GetSafeHwnd())) << "the dialog never showed on the screen";
  const auto onScreen = [&](HWND control) {
    RECT rect;
    GetWindowRect(control, &rect);
    return session.Grab(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
  };
  const auto screenShows = [&](const std::string& wanted) {
    return PumpUntil([&] { return FocusCueSummary(dialog.GetSafeHwnd(), onScreen) == wanted; }, std::chrono::seconds(10));
  };
  const auto clickOn = [&](UINT id) {
    RECT rect;
    dialog.GetDlgItem(id)->GetWindowRect(&rect);
    return X("mousemove " + At(rect.left + 4, (rect.top + rect.bottom) / 2) + " sleep 0.2 click 1");
  };
  ASSERT_TRUE(clickOn(kCueEdit));
  ASSERT_TRUE(Pump([&] { return GetFocus() == dialog.GetDlgItem(kCueEdit)->GetSafeHwnd(); }));
  EXPECT_TRUE(screenShows("c r b v s t e l o* n")) << FocusCueSummary(dialog.GetSafeHwnd(), onScreen);
  for (const char* expected : {"C r b v s t e l o* n", "c R b v s t e l o* n", "c r B v s t e l o* n", "c r b V s t e l o* n",
                               "c r b v S t e l o* n", "c r b v s T e l o* n", "c r b v s t E l o* n", "c r b v s t e L o* n",
                               "c r b v s t e l O* n", "c r b v s t e l o N*"}) {
    ASSERT_TRUE(XToDialog("key Tab"));
    EXPECT_TRUE(screenShows(expected)) << "after Tab the screen shows " << FocusCueSummary(dialog.GetSafeHwnd(), onScreen)
                                       << ", not " << expected;
  }
  ASSERT_TRUE(clickOn(kCueCheck));
  EXPECT_TRUE(screenShows("C r b v s t e l o* n")) << FocusCueSummary(dialog.GetSafeHwnd(), onScreen);
  dialog.DestroyWindow();
}

// A text field on the screen: a click puts the caret at a character, Shift+End selects from there and
// shows the selection in the highlight, typing replaces it; Ctrl+C gives the X clipboard to another X
// program (xclip reads it), and Ctrl+V pastes what another program put there.
TEST_P(ControlsOnDisplay, ATextFieldSelectsAndSharesTheXClipboardWithOtherPrograms) {
  if (const std::string why = Unusable(); !why.empty()) GTEST_SKIP() << why;
  if (!qh::testing::HaveTool("xclip")) GTEST_SKIP() << "xclip is not installed";
  RecordingWindow window(nullptr, WS_POPUP);
  CEdit edit;
  MoveWindow(window.hwnd(), 60, 60, 320, 80, TRUE);
  ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, CRect(10, 10, 300, 32), CWnd::FromHandle(window.hwnd()), 1021));
  const std::string start = "C:\\Quaverhouse\\Songs";
  edit.SetWindowText(start.c_str());
  ShowWindow(window.hwnd(), SW_SHOW);
  if (!qh::ui::DisplayActive()) GTEST_SKIP() << "SDL could not open " << session.display();
  ASSERT_TRUE(qh::gdi::testing::PumpUntilShown(session, window.hwnd())) << "the window never showed on the screen";
  POINT origin{0, 0};
  ClientToScreen(edit.GetSafeHwnd(), &origin);
  const int fromX = 2 + GuiTextWidth("C:\\Quaverhouse\\");
  const int midY = 10;
  ASSERT_TRUE(X("mousemove " + At(origin.x + fromX, origin.y + midY) + " sleep 0.2 click 1"));
  ASSERT_TRUE(Pump([&] {
    DWORD from = 0, to = 0;
    SendMessage(edit.GetSafeHwnd(), EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    return from == 15 && to == 15;
  })) << "the click did not put the caret before \"Songs\"";
  ASSERT_TRUE(X("key shift+End"));
  const int toX = 2 + GuiTextWidth(start);
  const auto highlight = qh::gdi::PixelFromColor(GetSysColor(COLOR_HIGHLIGHT));
  // The selected word is highlighted on the screen from its first letter to the end, and nothing before it.
  const auto highlighted = [&](const Surface& shown, int left, int right) {
    int count = 0;
    for (int y = 0; y < shown.height(); ++y)
      for (int x = left; x < right; ++x) count += shown.at(x, y) == highlight ? 1 : 0;
    return count;
  };
  auto field = session.GrabWhen(origin.x, origin.y, 280, 20, [&](const Surface& shown) {
    return highlighted(shown, fromX + 1, toX - 1) > (toX - fromX) * 4;
  });
  ASSERT_TRUE(field);
  EXPECT_GT(highlighted(*field, fromX + 1, toX - 1), (toX - fromX) * 4) << "the selection does not show";
  EXPECT_EQ(highlighted(*field, 0, fromX - 1), 0);
  EXPECT_EQ(highlighted(*field, toX + 1, 280), 0);

  // Ctrl+C: another X program reads the selection from the X clipboard.
  ASSERT_TRUE(X("key ctrl+c"));
  std::string read;
  ASSERT_TRUE(qh::gdi::testing::RunWhilePumping([&] {
    read = qh::testing::RunShell("timeout 10 xclip -selection clipboard -o", qh::testing::ShellOutput::kStandardOutputOnly)
               .output;
  }));
  EXPECT_EQ(read, "Songs");
  // Another program's text pasted over the selection; typing then goes on after it.
  // xclip stays behind to serve the selection: its output must not hold the shell's.
  ASSERT_TRUE(qh::testing::ShellSucceeds("printf 'Music' | xclip -selection clipboard -i >/dev/null 2>&1"));
  ASSERT_TRUE(X("key shift+Left shift+Left key ctrl+v type X"));
  EXPECT_TRUE(Pump([&] {
    CString text;
    edit.GetWindowText(text);
    return text == CString("C:\\Quaverhouse\\MusicXgs");
  })) << [&] { CString text; edit.GetWindowText(text); return std::string(text); }();
  SetClipboardText("");
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, ControlsOnDisplay, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Openbox" : "NoWindowManager"; });

}  // namespace
}  // namespace qh::ui::test
