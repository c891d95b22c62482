// The dialog keyboard's table (DialogKeyCases.h) on a real display, once with a window manager
// (openbox) and once with none: the keys come from xdotool through the X server and SDL, as a person
// types them, to a modeless dialog and to message boxes.
#include <gtest/gtest.h>
#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "platform/ui/MessageBox.h"
#include "platform/ui/gdi/tests/DisplayManager.h"
#include "platform/ui/gdi/tests/XDisplaySession.h"
#include "platform/ui/gdi/tests/XQueryConnection.h"
#include "platform/ui/gdi/tests/XWindowManager.h"
#include "platform/ui/tests/DialogKeyCases.h"
#include "platform/ui/tests/OnDisplayFixture.h"
#include "platform/ui/tests/UiTestSupport.h"

namespace qh::ui::test {
namespace {

// The windows answer while `work` runs on a thread of its own, their messages pumped as a program's
// loop pumps them (pre-translation first: the dialog keyboard lives there).
bool WhileAnswering(const std::function<void()>& work) {
  std::atomic<bool> finished{false};
  std::thread runner([&] {
    work();
    finished = true;
  });
  const bool inTime = PumpUntil([&] { return finished.load(); }, std::chrono::seconds(30));
  runner.join();
  return inTime;
}

// Whether the X window titled `title` has the X keyboard, asked until `limit` passed.
bool KeyboardOn(const std::string& display, const std::string& title, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  do {
    const unsigned long window = qh::gdi::testing::XWindowTitled(display, title);
    qh::gdi::testing::XQueryConnection x(display);
    ::Window focus = 0;
    int revert = 0;
    if (window && x && XGetInputFocus(x.get(), &focus, &revert) && focus == window) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (std::chrono::steady_clock::now() < end);
  return false;
}

bool Xdotool(const std::string& keys) {
  return std::system(("timeout 20 xdotool key " + keys + " >/dev/null 2>&1").c_str()) == 0;
}

// A point near the bottom left corner of `window`, off its controls, where the pointer goes after a
// case's keys: the window thread routes input in order and takes what a key posted before it routes
// the next input, so once it has routed the pointer's move there, every key typed before has had its
// whole effect, however late a loaded machine delivered them. Keys that change nothing are checked then.
POINT PointerMark(HWND window) {
  RECT rect;
  GetWindowRect(window, &rect);
  return POINT{rect.left + 3, rect.bottom - 4};
}

// Moves the pointer to `mark` by way of the point beside it, so that the last move is one whatever the
// pointer's place was.
bool PointerTo(POINT mark) {
  const std::string beside = std::to_string(mark.x + 1) + " " + std::to_string(mark.y);
  const std::string at = std::to_string(mark.x) + " " + std::to_string(mark.y);
  return std::system(("timeout 20 xdotool mousemove " + beside + " mousemove " + at + " >/dev/null 2>&1").c_str()) == 0;
}

// Whether the window thread has routed the pointer's move to `mark`.
bool PointerRoutedTo(POINT mark) {
  POINT now{};
  GetCursorPos(&now);
  return now.x == mark.x && now.y == mark.y;
}

// Runs `watch` every 50 ms from the calling thread's message loop (a modal window's loop too) until
// it is called again with nothing.
void WatchWhileModal(std::function<void()> watch) {
  static std::function<void()> current;
  static UINT_PTR timer = 0;
  if (timer) ::KillTimer(nullptr, timer);
  timer = 0;
  current = std::move(watch);
  if (current) timer = ::SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR, DWORD) { current(); });
}

class DialogKeysOnDisplay : public qh::ui::test::OnDisplayFixture {};

TEST_P(DialogKeysOnDisplay, EveryRowOfTheKeyTableActsAsItDoesHeadless) {
  if (const std::string why = Unusable(); !why.empty()) GTEST_SKIP() << why;
  for (const KeyCase& c : kKeyCases) {
    SCOPED_TRACE(c.what);
    KeysDialog dialog;
    ASSERT_TRUE(OpenKeysDialog(dialog, c));
    bool focused = false;
    ASSERT_TRUE(WhileAnswering([&] { focused = KeyboardOn(session.display(), "Keys", std::chrono::seconds(10)); }));
    ASSERT_TRUE(focused) << "the dialog never got the X keyboard";
    dialog.clicks.clear();
    bool typed = false;
    ASSERT_TRUE(WhileAnswering([&] { typed = Xdotool(c.keys); }));
    EXPECT_TRUE(typed);
    // Keys that change nothing must have had their effect: the pointer's move after them is routed last.
    const POINT mark = PointerMark(dialog.GetSafeHwnd());
    bool moved = false;
    ASSERT_TRUE(WhileAnswering([&] { moved = PointerTo(mark); }));
    ASSERT_TRUE(moved);
    ASSERT_TRUE(PumpUntil([&] { return PointerRoutedTo(mark); }, std::chrono::seconds(30)))
        << "the pointer's move after the keys never reached the dialog";
    PumpUntil([&] { return KeysResultShown(dialog, c); });
    ExpectKeysResult(dialog, c);
    dialog.DestroyWindow();
  }
}

TEST_P(DialogKeysOnDisplay, AMessageBoxAnswersToItsButtonsKeys) {
  if (const std::string why = Unusable(); !why.empty()) GTEST_SKIP() << why;
  for (const BoxCase& c : kBoxCases) {
    SCOPED_TRACE(c.what);
    std::thread typist;
    bool typed = false;
    qh::ui::SetDialogAnswerer([&](CWnd& box) {
      GuardBox(box, 20000);
      typist = std::thread([&, display = session.display()] {
        typed = KeyboardOn(display, "Tonebarn", std::chrono::seconds(10)) && Xdotool(c.keys);
      });
    });
    const int answer = MessageBox(nullptr, "Delete the song \"Night Ferry\"?", "Tonebarn", c.type);
    qh::ui::SetDialogAnswerer(nullptr);
    if (typist.joinable()) typist.join();
    EXPECT_TRUE(typed) << "the box never had the X keyboard";
    EXPECT_EQ(answer, c.answer);
  }
}

// The page keys typed on the X server turn a property sheet's pages as they do headless.
TEST_P(DialogKeysOnDisplay, ThePageKeysTurnASheetsPagesAsTheyDoHeadless) {
  if (const std::string why = Unusable(); !why.empty()) GTEST_SKIP() << why;
  for (const PageKeyCase& c : kPageKeyCases) {
    SCOPED_TRACE(c.what);
    PageKeysSheet pages(c.start);
    ASSERT_TRUE(pages.loaded);
    std::thread typist;
    std::atomic<bool> typed{false}, typing{true};
    bool prepared = false;
    POINT mark{};
    qh::ui::SetDialogAnswerer([&](CWnd& sheet) {
      prepared = pages.Prepare(c);
      mark = PointerMark(sheet.GetSafeHwnd());
      typist = std::thread([&, display = session.display()] {
        typed = KeyboardOn(display, "Pages", std::chrono::seconds(10)) && Xdotool(c.keys) && PointerTo(mark);
        typing = false;
      });
    });
    // The sheet stays open while the keys are typed and until it shows the case's page (keys that change
    // nothing have had their effect first: the pointer's move after them has been routed); it is read
    // and closed from its own thread's loop.
    int shown = -1;
    bool focusKept = false, routed = false;
    std::chrono::steady_clock::time_point typedAt{};
    const auto opened = std::chrono::steady_clock::now();
    const std::function<void()> watch = [&] {
      const auto now = std::chrono::steady_clock::now();
      if (now - opened > std::chrono::seconds(60)) {  // the keys were lost
        pages.sheet.EndDialog(IDCANCEL);
        return;
      }
      if (typing) return;
      if (typedAt == std::chrono::steady_clock::time_point{}) typedAt = now;
      routed = routed || PointerRoutedTo(mark);
      if (!routed && now - typedAt < std::chrono::seconds(30)) return;
      if (pages.sheet.GetActiveIndex() != c.pageAfter && now - typedAt < std::chrono::seconds(10)) return;
      shown = pages.sheet.GetActiveIndex();
      focusKept = pages.FocusAsWanted(c);
      pages.sheet.EndDialog(IDCANCEL);
    };
    WatchWhileModal(watch);
    pages.sheet.DoModal();
    WatchWhileModal(nullptr);
    qh::ui::SetDialogAnswerer(nullptr);
    if (typist.joinable()) typist.join();
    ASSERT_TRUE(prepared);
    EXPECT_TRUE(typed) << "the sheet never had the X keyboard";
    EXPECT_TRUE(routed) << "the pointer's move after the keys never reached the sheet";
    EXPECT_EQ(shown, c.pageAfter);
    EXPECT_TRUE(focusKept);
  }
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, DialogKeysOnDisplay, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Openbox" : "NoWindowManager"; });

}  // namespace
}  // namespace qh::ui::test
