// Modal windows on a real X display, once without a window manager (a kiosk) and once under openbox:
// a message box shows its two lines and its icon, a click on its owner changes nothing and the box
// stays on top, Enter presses the default button, and typing afterwards reaches the owner's field.
#include <gtest/gtest.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/core/testing/WaitUntil.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/gdi/Snapshot.h"
#include "platform/ui/gdi/tests/XDisplaySession.h"
#include "platform/ui/gdi/tests/XWindowManager.h"

extern char** environ;

namespace {

using qh::gdi::Surface;
using qh::gdi::testing::PumpUntil;
using qh::gdi::testing::XDisplaySession;

const char* kOwnerTemplate = R"(
DIALOG 960 "Zone" 0 0 400 220 STYLE 0x80C80000
  CONTROL 1200 Edit "" 0x50810080 10 10 100 14
  CONTROL 1201 Button "&Shuffle" 0x50010003 10 196 80 12
END
)";

// Where the question icon's blue shows on the screen: its bounding box, or nothing.
std::optional<RECT> IconOnScreen(const Surface& screen) {
  const qh::gdi::Pixel blue = qh::gdi::PixelFromColor(RGB(0, 70, 200));
  RECT box{screen.width(), screen.height(), -1, -1};
  int count = 0;
  for (int y = 0; y < screen.height(); ++y)
    for (int x = 0; x < screen.width(); ++x)
      if (screen.at(x, y) == blue) {
        ++count;
        box.left = std::min<LONG>(box.left, x), box.top = std::min<LONG>(box.top, y);
        box.right = std::max<LONG>(box.right, x + 1), box.bottom = std::max<LONG>(box.bottom, y + 1);
      }
  if (count < 200) return std::nullopt;
  return box;
}

// How many rows the dark ink (text) of an area of the screen spans, from the first inked row to the
// last: one line of the box's font spans at most 13.
int InkSpan(const Surface& screen, int left, int top, int right, int bottom) {
  int first = -1, last = -1;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x)
      if (screen.contains(x, y) && (screen.at(x, y) & 0xFFFFFF) < 0x404040) {
        if (first < 0) first = y;
        last = y;
        break;
      }
  return first < 0 ? 0 : last - first + 1;
}

// Whether `done` holds within thirty seconds, asked every 50 ms.
bool WaitFor(const std::function<bool()>& done) {
  return qh::testing::WaitUntil(done, std::chrono::seconds(30), std::chrono::milliseconds(50));
}

class ModalOnDisplay : public ::testing::TestWithParam<bool> {};

TEST_P(ModalOnDisplay, ABoxShowsItsLinesAndIconKeepsItsOwnerWaitingAndGivesTheFocusBack) {
  XDisplaySession session;
  if (!session.Unavailable().empty()) GTEST_SKIP() << session.Unavailable();
  std::optional<qh::gdi::testing::XWindowManager> manager;
  if (GetParam()) {
    manager.emplace(session.display());
    if (!manager->running()) GTEST_SKIP() << "openbox could not be started";
  }
  std::string error;
  ASSERT_TRUE(qh::ui::LoadDialogTemplates(kOwnerTemplate, &error)) << error;
  CDialog owner(960);
  ASSERT_TRUE(owner.Create(960));
  owner.SetWindowPos(nullptr, 100, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  owner.ShowWindow(SW_SHOW);
  CWnd* field = owner.GetDlgItem(1200);
  CWnd* shuffle = owner.GetDlgItem(1201);
  field->SetFocus();
  RECT shuffleRect;
  shuffle->GetWindowRect(&shuffleRect);
  ASSERT_TRUE(PumpUntil([&] { return session.Grab(0, 0, 8, 8).has_value(); }));
  ASSERT_TRUE(qh::gdi::testing::PumpUntilShown(session, owner.GetSafeHwnd())) << "the owner never showed on the screen";

  // The user's side, bounded at every step: the box ends by a guard timer should Enter get lost.
  std::atomic<bool> boxSeen{false}, iconStayed{false}, boxGone{false}, clickOutsideBox{false}, tabsAnswered{false};
  std::atomic<int> boxFocus{0};  // the box's control with the focus, as its own thread sees it
  std::atomic<int> span{0};
  // Where the box is, as its own thread sees it (recorded by a timer while the box is up).
  std::mutex boxLock;
  std::optional<RECT> boxRect;
  auto knownBox = [&] {
    std::lock_guard<std::mutex> guard(boxLock);
    return boxRect;
  };
  std::thread user([&] {
    std::optional<Surface> screen = session.GrabWhen(0, 0, 1280, 1024, [](const Surface& s) {
      return IconOnScreen(s).has_value();
    });
    std::optional<RECT> icon = screen ? IconOnScreen(*screen) : std::nullopt;
    WaitFor([&] { return knownBox().has_value(); });
    const std::optional<RECT> box = knownBox();
    if (!icon || !box) return;
    boxSeen = true;
    // The text's rows beside the icon, inside the box and above its buttons: two lines span more
    // than one line's height, a text cut to one line does not.
    span = InkSpan(*screen, icon->right + 6, icon->top - 4, box->right - 4, icon->bottom + 14);
    // Clicks on the waiting owner's check box, which the box (centred over the owner) leaves uncovered;
    // then the box must still be on top. Two: under a window manager the first click may only move the
    // X keyboard to the owner (SDL drops a click that brings a window the focus), the second is a plain
    // click. After each, Tab twice in the box: the box answers them after whatever the click did, so
    // its focus coming back to No is the sign that the click has had its effect.
    const int x = (shuffleRect.left + shuffleRect.right) / 2, y = (shuffleRect.top + shuffleRect.bottom) / 2;
    const POINT click{x, y};
    clickOutsideBox = !PtInRect(&*box, click);
    for (int press = 0; press < 2; ++press) {
      session.Xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
      for (int wanted : {IDYES, IDNO}) {
        session.Xdotool("key Tab");
        if (!WaitFor([&] { return boxFocus.load() == wanted; })) return;
      }
    }
    tabsAnswered = true;
    std::optional<Surface> after = session.Grab(0, 0, 1280, 1024);
    iconStayed = after && IconOnScreen(*after).has_value();
    session.Xdotool("key Return");
    boxGone = session.GrabWhen(0, 0, 1280, 1024, [](const Surface& s) { return !IconOnScreen(s); }).has_value();
    session.Xdotool("type 42");
  });
  HWND guard = CreateWindowEx(0, "Static", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  static HWND s_owner;
  static std::mutex* s_boxLock;
  static std::optional<RECT>* s_boxRect;
  static std::atomic<int>* s_boxFocus;
  s_owner = owner.m_hWnd, s_boxLock = &boxLock, s_boxRect = &boxRect, s_boxFocus = &boxFocus;
  // Should the keys go astray, the box ends with an answer of none of its buttons: whichever modal
  // window runs, enabled or not, so that a box that waits for ever fails the test in its time.
  SetTimer(guard, 1, 60000, [](HWND guardWindow, UINT, UINT_PTR, DWORD) {
    for (HWND top = GetWindow(guardWindow, GW_HWNDFIRST); top; top = GetWindow(top, GW_HWNDNEXT))
      if (auto* box = top != s_owner ? dynamic_cast<CDialog*>(CWnd::FromHandlePermanent(top)) : nullptr; box && box->ContinueModal())
        box->EndDialog(999);
  });
  SetTimer(guard, 3, 50, [](HWND, UINT, UINT_PTR, DWORD) {
    HWND focus = GetFocus();
    HWND box = focus ? GetAncestor(focus, GA_ROOT) : nullptr;
    RECT rect;
    if (!box || box == s_owner || !IsWindowVisible(box) || !GetWindowRect(box, &rect)) return;
    s_boxFocus->store(GetDlgCtrlID(focus));
    std::lock_guard<std::mutex> guard(*s_boxLock);
    *s_boxRect = rect;
  });
  // The box's picture for the documentation (scripts/dialog-snapshots.sh names the folder).
  SetTimer(guard, 2, 1500, [](HWND guardWindow, UINT, UINT_PTR, DWORD) {
    KillTimer(guardWindow, 2);
    const char* folder = std::getenv("QH_DIALOG_SNAPSHOT_DIR");
    if (HWND box = GetActiveWindow(); folder && box) {
      EXPECT_TRUE(qh::gdi::WriteWindowPng(box, std::string(folder) + "/message-box.png"));
    }
  });
  const int answer = MessageBox(owner.m_hWnd, "Delete the song \"Night Ferry\"?\nIts file stays on the disk.",
                                "Tonebarn", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
  KillTimer(guard, 1);
  KillTimer(guard, 2);
  KillTimer(guard, 3);
  CString typed;
  PumpUntil([&] {
    field->GetWindowText(typed);
    return typed == "42";
  }, std::chrono::seconds(15));
  user.join();
  DestroyWindow(guard);

  EXPECT_TRUE(boxSeen) << "the box or its icon never showed";
  EXPECT_TRUE(tabsAnswered) << "the box no longer answered its keys after the clicks on its owner";
  EXPECT_TRUE(clickOutsideBox) << "the click on the owner landed inside the box";
  EXPECT_GT(span.load(), 18) << "the box shows one line of its two";
  EXPECT_TRUE(iconStayed) << "the box went under its owner";
  EXPECT_TRUE(boxGone);
  EXPECT_EQ(answer, IDNO);  // Enter pressed the default, the second button
  EXPECT_EQ(owner.IsDlgButtonChecked(1201), 0u) << "the click reached the waiting owner";
  EXPECT_EQ(typed, CString("42")) << "typing after the box did not reach the owner's field";
  owner.DestroyWindow();
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, ModalOnDisplay, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Openbox" : "NoWindowManager"; });

}  // namespace
