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

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/core/testing/ChildOfTest.h"
#include "platform/core/testing/RunShell.h"
#include "platform/core/testing/WaitUntil.h"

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

::testing::AssertionResult Xdotool(const std::string& keys) {
  return qh::testing::ShellSucceeds("timeout 20 xdotool key " + keys);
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
::testing::AssertionResult PointerTo(POINT mark) {
  const std::string beside = std::to_string(mark.x + 1) + " " + std::to_string(mark.y);
  const std::string at = std::to_string(mark.x) + " " + std::to_string(mark.y);
  return qh::testing::ShellSucceeds("timeout 20 xdotool mousemove " + beside + " mousemove " + at);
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

// Another program's window on the test's display (xmessage), which takes the X keyboard from ours.
class OtherProgram {
 public:
  static constexpr const char* kTitle = "Other Program";
  OtherProgram() {
    const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const char* const argv[] = {"xmessage", "-title", kTitle, "-geometry", "+900+700", "Another program", nullptr};
    pid_ = qh::testing::StartHelperOfTest(argv, nowhere, -1, SIGKILL, nowhere);
    ::close(nowhere);
  }
  ~OtherProgram() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  OtherProgram(const OtherProgram&) = delete;
  OtherProgram& operator=(const OtherProgram&) = delete;
  // Its X window once it shows, else 0.
  unsigned long Window(const std::string& display) const {
    unsigned long window = 0;
    qh::testing::WaitUntil([&] { return (window = qh::gdi::testing::XWindowTitled(display, kTitle)) != 0; },
                           std::chrono::seconds(30), std::chrono::milliseconds(50));
    return window;
  }

 private:
  pid_t pid_ = -1;
};

// How the keyboard leaves a dialog's text field and comes back to it.
enum class Away { FocusOther, ClickOther, Box };
enum class Back { FocusDialog, ClickCaption, AltTab, BoxEscape };
struct ReturnCase {
  const char* what;
  Away away;
  Back back;
  bool needsWindowManager;  // another program's window takes the keyboard by a click, Alt+Tab cycles
};
inline void PrintTo(const ReturnCase& c, std::ostream* out) { *out << c.what; }

const ReturnCase kReturnCases[] = {
    {"AnotherProgramThenWindowFocus", Away::FocusOther, Back::FocusDialog, false},
    {"AnotherProgramThenAClickOnTheCaption", Away::FocusOther, Back::ClickCaption, false},
    {"AClickOnAnotherProgramThenAltTab", Away::ClickOther, Back::AltTab, true},
    {"AClickOnAnotherProgramThenAClickOnTheCaption", Away::ClickOther, Back::ClickCaption, true},
    {"ABoxOverTheDialogAnsweredByEscape", Away::Box, Back::BoxEscape, false},
};
// The fields the keyboard comes back to: a line, a multi-line field and an editable combo box's.
constexpr int kReturnFields[] = {2002, 2018, 2015};

// The table's dialog whose Play button asks in a box, as a program's button opens a chooser.
class AskingKeysDialog : public KeysDialog {
 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == 2010) {
      ::MessageBox(m_hWnd, "Play the song now?", "Play", MB_OKCANCEL);
      return TRUE;
    }
    return KeysDialog::OnCommand(wParam, lParam);
  }
};

std::string FieldText(CDialog& dialog, int field) {
  CString text;
  dialog.GetDlgItemText(field, text);
  return std::string(text);
}

// The keyboard that leaves a dialog (for another program, or a box over it) and comes back lands in the
// field that had it, with the field's caret where it was: what is typed next goes on after the text.
TEST_P(DialogKeysOnDisplay, TheKeyboardComesBackToTheFieldThatHadItWithItsCaret) {
  if (const std::string why = Unusable(); !why.empty()) GTEST_SKIP() << why;
  OtherProgram other;
  const unsigned long otherWindow = other.Window(session.display());
  ASSERT_NE(otherWindow, 0u) << "xmessage showed no window";
  for (const ReturnCase& c : kReturnCases) {
    if (c.needsWindowManager && !GetParam()) continue;
    for (const int field : kReturnFields) {
      SCOPED_TRACE(std::string(c.what) + ", field " + std::to_string(field));
      AskingKeysDialog dialog;
      const KeyCase start{"", field, "", 0, field};
      ASSERT_TRUE(OpenKeysDialog(dialog, start));
      ASSERT_TRUE(PumpUntilShown(session, dialog.GetSafeHwnd()));
      bool typed = false;
      ASSERT_TRUE(WhileAnswering([&] {
        typed = KeyboardOn(session.display(), "Keys", std::chrono::seconds(20)) &&
                qh::testing::ShellSucceeds("timeout 20 xdotool type abc");
      }));
      ASSERT_TRUE(typed) << "the dialog never had the X keyboard";
      ASSERT_TRUE(PumpUntil([&] { return FieldText(dialog, field) == "abc"; }, std::chrono::seconds(20)))
          << "typed before leaving: " << FieldText(dialog, field);

      RECT place;
      dialog.GetWindowRect(&place);
      const std::string dialogWindow = std::to_string(qh::gdi::testing::XWindowTitled(session.display(), "Keys"));
      const std::string caption = std::to_string((place.left + place.right) / 2) + " " + std::to_string(place.top + 10);
      bool went = false, back = false;
      if (c.away == Away::Box) {
        // The box takes the keyboard and gives it back as it closes.
        ASSERT_TRUE(WhileAnswering([&] {
          back = Xdotool("alt+p") && KeyboardOn(session.display(), "Play", std::chrono::seconds(20)) &&
                 Xdotool("Escape") && KeyboardOn(session.display(), "Keys", std::chrono::seconds(20));
        }));
        ASSERT_TRUE(back) << "the box did not take the keyboard and give it back";
      } else {
        ASSERT_TRUE(WhileAnswering([&] {
          went = c.away == Away::FocusOther
                     ? session.Xdotool("windowfocus " + std::to_string(otherWindow))
                     : session.Xdotool("mousemove 920 720 click 1");
          went = went && KeyboardOn(session.display(), OtherProgram::kTitle, std::chrono::seconds(20));
        }));
        ASSERT_TRUE(went) << "the other program never had the X keyboard";
        // The program hears of the loss once none of its windows has the keyboard a moment later.
        ASSERT_TRUE(PumpUntil([] { return ::GetFocus() == nullptr; }, std::chrono::seconds(20)))
            << "the program never heard that another program has the keyboard";
        ASSERT_TRUE(WhileAnswering([&] {
          if (c.back == Back::FocusDialog) back = session.Xdotool("windowfocus " + dialogWindow);
          else if (c.back == Back::ClickCaption) back = session.Xdotool("mousemove " + caption + " click 1");
          else back = Xdotool("alt+Tab");
          back = back && KeyboardOn(session.display(), "Keys", std::chrono::seconds(20));
        }));
        ASSERT_TRUE(back) << "the dialog never had the X keyboard again";
      }
      // What is typed now, proven handled by the pointer's move after it.
      const POINT mark = PointerMark(dialog.GetSafeHwnd());
      bool typedAgain = false;
      ASSERT_TRUE(WhileAnswering([&] {
        typedAgain = qh::testing::ShellSucceeds("timeout 20 xdotool type d") && PointerTo(mark);
      }));
      ASSERT_TRUE(typedAgain);
      ASSERT_TRUE(PumpUntil([&] { return PointerRoutedTo(mark); }, std::chrono::seconds(30)))
          << "the pointer's move after the key never reached the dialog";
      PumpUntil([&] { return FieldText(dialog, field) == "abcd"; }, std::chrono::seconds(5));
      EXPECT_EQ(FieldText(dialog, field), "abcd") << "the key after the return went elsewhere or over a selection";
      EXPECT_EQ(FocusedControl(dialog), field);
      dialog.DestroyWindow();
    }
  }
}

// A window of the kind the control program's is (a caption with the system menu and a minimise box),
// minimised as that program minimises itself once started, or restored.
constexpr UINT kWardenDialog = 939;
inline const char* kWardenTemplate = R"(
DIALOG 939 "Warden" 0 0 200 100 STYLE 0x80CA0000
  CONTROL 3901 Button "&Start" 0x50010000 10 10 60 14
  CONTROL 3902 Edit "" 0x50810080 10 30 100 14
END
)";
class WardenDialog : public CDialog {
 protected:
  void DoDataExchange(CDataExchange*) override {}
};

enum class MenuBy { AltSpace, IconSquare };
enum class MenuEnd { Escape, ClickOnTheWindow, Restore };
struct MenuCase {
  const char* what;
  bool minimised;
  MenuBy open;
  MenuEnd end;
  bool needsNoWindowManager;  // a window manager takes Alt+Space for its own menu, and unmaps minimised windows
};
inline void PrintTo(const MenuCase& c, std::ostream* out) { *out << c.what; }

const MenuCase kMenuCases[] = {
    {"MinimisedAltSpaceThenEscape", true, MenuBy::AltSpace, MenuEnd::Escape, true},
    {"MinimisedAltSpaceThenAClickOnTheWindow", true, MenuBy::AltSpace, MenuEnd::ClickOnTheWindow, true},
    {"MinimisedAltSpaceThenR", true, MenuBy::AltSpace, MenuEnd::Restore, true},
    {"MinimisedIconSquareThenEscape", true, MenuBy::IconSquare, MenuEnd::Escape, true},
    {"RestoredIconSquareThenEscape", false, MenuBy::IconSquare, MenuEnd::Escape, false},
    {"RestoredAltSpaceThenEscape", false, MenuBy::AltSpace, MenuEnd::Escape, true},
};

// The system menu, opened by Alt+Space or a press on the caption's icon square, leaves the keyboard on
// its window when it closes (also on a minimised window without a window manager), and its R restores.
TEST_P(DialogKeysOnDisplay, TheSystemMenuLeavesTheKeyboardOnItsWindow) {
  if (const std::string why = Unusable(); !why.empty()) GTEST_SKIP() << why;
  std::string error;
  ASSERT_TRUE(qh::ui::LoadDialogTemplates(kWardenTemplate, &error)) << error;
  for (const MenuCase& c : kMenuCases) {
    if (c.needsNoWindowManager && GetParam()) continue;
    SCOPED_TRACE(c.what);
    WardenDialog warden;
    ASSERT_TRUE(warden.Create(kWardenDialog));
    warden.ShowWindow(SW_SHOW);
    ASSERT_TRUE(PumpUntilShown(session, warden.GetSafeHwnd()));
    warden.GetDlgItem(3902)->SetFocus();
    bool focused = false;
    ASSERT_TRUE(WhileAnswering([&] { focused = KeyboardOn(session.display(), "Warden", std::chrono::seconds(20)); }));
    ASSERT_TRUE(focused) << "the window never had the X keyboard";
    if (c.minimised) warden.ShowWindow(SW_MINIMIZE);
    PumpUntil([&] { return false; }, std::chrono::milliseconds(0));

    // The menu is up while a window other than the warden is active; watched from the menu's own loop.
    std::atomic<bool> menuUp{false};
    const HWND wardenWindow = warden.GetSafeHwnd();
    WatchWhileModal([&] {
      const HWND active = ::GetActiveWindow();
      if (active && active != wardenWindow) menuUp = true;
    });
    RECT place;
    warden.GetWindowRect(&place);
    POINT client{0, 0};
    warden.ClientToScreen(&client);
    const int square = client.y - place.top;  // the caption's height and its frame above it
    const std::string icon = std::to_string(client.x + square / 2 - 2) + " " + std::to_string(place.top + square / 2);
    const std::string beside = std::to_string(place.right - 8) + " " + std::to_string(place.bottom - 8);
    bool opened = false, ended = false;
    ASSERT_TRUE(WhileAnswering([&] {
      opened = (c.open == MenuBy::AltSpace ? Xdotool("alt+space") : session.Xdotool("mousemove " + icon + " click 1")) &&
               qh::testing::WaitUntil([&] { return menuUp.load(); }, std::chrono::seconds(20));
      if (!opened) return;
      if (c.end == MenuEnd::Escape) ended = Xdotool("Escape");
      else if (c.end == MenuEnd::Restore) ended = Xdotool("r");
      else ended = session.Xdotool("mousemove " + beside + " click 1");
    }));
    EXPECT_TRUE(opened) << "the system menu did not open";
    EXPECT_TRUE(ended);
    // Once the menu is gone the window is active again with its field's focus, and holds the X keyboard.
    const bool active = PumpUntil([&] { return ::GetActiveWindow() == wardenWindow; }, std::chrono::seconds(20));
    WatchWhileModal(nullptr);
    EXPECT_TRUE(active) << "no window of the program is active after the menu";
    EXPECT_EQ(::GetFocus(), warden.GetDlgItem(3902)->GetSafeHwnd());
    bool keyboard = false;
    ASSERT_TRUE(WhileAnswering([&] { keyboard = KeyboardOn(session.display(), "Warden", std::chrono::seconds(20)); }));
    EXPECT_TRUE(keyboard) << "the window does not hold the X keyboard after the menu";
    if (c.end == MenuEnd::Restore) {
      EXPECT_TRUE(PumpUntil([&] { return !warden.IsIconic(); }, std::chrono::seconds(20))) << "R did not restore";
    } else {
      EXPECT_EQ(warden.IsIconic() != FALSE, c.minimised);
    }
    warden.DestroyWindow();
  }
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, DialogKeysOnDisplay, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Openbox" : "NoWindowManager"; });

}  // namespace
}  // namespace qh::ui::test
