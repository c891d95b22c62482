/*
 * Gives a test a display session on a private X server: the constructor points the environment at
 * the server and resets the display back end, and the destructor undoes both. The free helpers
 * keep the calling thread's messages dispatched while they poll a condition or the screen. The
 * picture checks compare a screen grab with a window's headless snapshot pixel by pixel, or count
 * pixels far from a background colour.
 */
#include "platform/ui/gdi/tests/XDisplaySession.h"

#include <atomic>
#include <cstdlib>
#include <thread>

#include "platform/core/testing/RunShell.h"
#include "platform/ui/DisplayLink.h"
#include "platform/ui/WinUser.h"
#include "platform/ui/gdi/Snapshot.h"
#include "platform/ui/gdi/tests/XScreen.h"

namespace qh::gdi::testing {

XDisplaySession::XDisplaySession(const char* screen) : server_(screen) {
  // Each early return leaves saved_ empty, so the destructor touches neither the environment nor
  // the back end of a session that never started.
  if (server_.display().empty()) {
    unavailable_ = "no X server could be started (Xvfb missing?)";
    return;
  }
  if (!qh::testing::HaveTool("xdotool")) {
    unavailable_ = "xdotool is not installed";
    return;
  }
  desktopWidth_ = GetSystemMetrics(SM_CXSCREEN);
  desktopHeight_ = GetSystemMetrics(SM_CYSCREEN);
  SetEnv("DISPLAY", server_.display().c_str());
  SetEnv("WAYLAND_DISPLAY", nullptr);
  SetEnv("SDL_VIDEODRIVER", "x11");
  SetEnv("QH_DISPLAY", "sdl");
  qh::ui::testing::SetDisplayBackend(nullptr);  // chosen anew, for this server, by the next window shown
}

XDisplaySession::~XDisplaySession() {
  if (saved_.empty()) return;
  // The display connection goes before the X server does; later windows are headless again.
  qh::ui::testing::SetDisplayBackend(nullptr);
  // Walking saved_ backwards restores the oldest recorded value last, so a name set twice ends
  // with the value it had before the session.
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->second) setenv(it->first.c_str(), it->second->c_str(), 1);
    else unsetenv(it->first.c_str());
  }
  qh::ui::SetDesktopSize(desktopWidth_, desktopHeight_);
}

void XDisplaySession::SetEnv(const char* name, const char* value) {
  const char* old = std::getenv(name);
  saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
  if (value) setenv(name, value, 1);
  else unsetenv(name);
}

::testing::AssertionResult XDisplaySession::Xdotool(const std::string& commands) const {
  // The DISPLAY prefix sends xdotool to this server even when the process environment points
  // elsewhere.
  return qh::testing::ShellSucceeds("DISPLAY=" + display() + " xdotool " + commands);
}

std::optional<Surface> XDisplaySession::Grab(int x, int y, int width, int height) const {
  return GrabXScreen(display(), x, y, width, height);
}

std::optional<Surface> XDisplaySession::GrabWhen(int x, int y, int width, int height,
                                                 const std::function<bool(const Surface&)>& shown,
                                                 std::chrono::milliseconds limit) const {
  // Grabs at least once even with a zero limit; once the limit passes, the last grab is returned
  // as it is, possibly empty or failing `shown`, so callers check it again.
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    std::optional<Surface> screen = Grab(x, y, width, height);
    if ((screen && shown(*screen)) || std::chrono::steady_clock::now() >= end) return screen;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
    if (done()) return true;
    // After the deadline done() is asked once more, so a condition that came true during the last
    // pump still counts.
    if (std::chrono::steady_clock::now() >= end) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

bool PumpUntilShown(const XDisplaySession& session, HWND window, std::chrono::milliseconds limit) {
  // A look grabs the screen: one every 100 ms, the messages pumped in between.
  auto nextLook = std::chrono::steady_clock::now();
  return PumpUntil(
      [&] {
        // The lambda runs after every 2 ms pump but grabs the screen at most once per 100 ms; on
        // the other calls it reports not shown.
        if (std::chrono::steady_clock::now() < nextLook) return false;
        nextLook = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
        RECT place;
        if (!GetWindowRect(window, &place)) return false;
        const int width = place.right - place.left, height = place.bottom - place.top;
        const std::optional<Surface> headless = qh::gdi::SnapshotWindow(window);
        const std::optional<Surface> screen = session.Grab(place.left, place.top, width, height);
        // The whole window must match on more than 99 percent of its pixels: a 320x240 window has
        // 76800, so at most 767 may differ.
        return headless && screen && SameShare(*screen, *headless, 0, 0, width, height) > 0.99;
      },
      limit);
}

bool RunWhilePumping(const std::function<void()>& work, std::chrono::milliseconds limit) {
  std::atomic<bool> finished{false};
  std::thread runner([&] {
    work();
    finished = true;
  });
  const bool inTime = PumpUntil([&] { return finished.load(); }, limit);
  // The work may still wait on the screen: keep dispatching until it ends, however late.
  PumpUntil([&] { return finished.load(); }, std::chrono::hours(1));
  // The second pump ends once finished is set, so the join then only waits for the thread to exit;
  // after the hour, the join blocks instead.
  runner.join();
  return inTime;
}

RECT RectInWindow(HWND top, HWND child) {
  RECT window{}, rect{};
  GetWindowRect(top, &window);
  GetWindowRect(child, &rect);
  // Shifts the child's screen rectangle by the top window's origin: top at (100, 50) and child at
  // (110, 80)-(210, 100) give (10, 30)-(110, 50).
  OffsetRect(&rect, -window.left, -window.top);
  return rect;
}

double SameShare(const Surface& screen, const Surface& headless, int left, int top, int right, int bottom) {
  int same = 0, all = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) {
      // Points outside either picture count neither as same nor as different, and an area with no
      // common point yields 0.0, never a match.
      if (!screen.contains(x, y) || !headless.contains(x, y)) continue;
      ++all;
      same += screen.at(x, y) == headless.at(x, y);
    }
  return all == 0 ? 0.0 : static_cast<double>(same) / all;
}

int InkPixels(const Surface& picture, int left, int top, int right, int bottom, Pixel face) {
  auto channel = [](Pixel p, int shift) { return static_cast<int>((p >> shift) & 0xFF); };
  int ink = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) {
      if (!picture.contains(x, y)) continue;
      const Pixel p = picture.at(x, y);
      int distance = 0;
      // Sums the absolute differences of the three low bytes, ignoring the top byte; a sum over 96
      // is ink. Against face 0xFFFFFF, 0xE0E0E0 gives 93 (no ink) and 0xD0D0D0 gives 141 (ink).
      for (int shift : {0, 8, 16}) distance += std::abs(channel(p, shift) - channel(face, shift));
      ink += distance > 96;
    }
  return ink;
}

}  // namespace qh::gdi::testing
