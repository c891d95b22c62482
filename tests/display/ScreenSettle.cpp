/*
 * Tells when an area of the screen has stopped changing and waits until a program's window is
 * ready for keys. Settled grabs the area every 700 ms and uses Differing to compare each grab with
 * the one before. WaitForWindowReady chains the steps in order: it finds the window, waits for it
 * to settle unless it is `kRunsAtOnce`, then waits for it to hold the keyboard, pressing its
 * caption only for `kCaptionClick`.
 */
#include "tests/display/ScreenSettle.h"

#include <thread>

namespace qh::programs::testing {

// Only the overlap of the two surfaces is compared, so pixels outside the smaller one never count;
// the mask drops the top byte so only the colour decides.
int Differing(const qh::gdi::Surface& a, const qh::gdi::Surface& b) {
  int count = 0;
  for (int y = 0; y < a.height() && y < b.height(); ++y)
    for (int x = 0; x < a.width() && x < b.width(); ++x) count += (a.at(x, y) & 0xFFFFFF) != (b.at(x, y) & 0xFFFFFF);
  return count;
}

std::optional<qh::gdi::Surface> Settled(const qh::gdi::testing::XDisplaySession& session, const RECT& area,
                                        std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  const int width = area.right - area.left, height = area.bottom - area.top;
  // A failed grab is nullopt and never counts as settled; it becomes `last`, so two good grabs in
  // a row are needed after it.
  std::optional<qh::gdi::Surface> last = session.Grab(area.left, area.top, width, height);
  while (std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    std::optional<qh::gdi::Surface> now = session.Grab(area.left, area.top, width, height);
    // Under 200 differing pixels passes: a clock repainting 150 pixels counts as at rest, a panel
    // sliding in does not.
    if (last && now && Differing(*last, *now) < 200) return now;
    last = now;
  }
  return std::nullopt;
}

std::optional<XWindowPlace> WaitForWindowReady(const qh::gdi::testing::XDisplaySession& session, pid_t pid,
                                               const std::string& title, std::chrono::seconds limit, KeyboardBy by,
                                               std::string& failure, AtStart start) {
  const std::string& display = session.display();
  const std::optional<XWindowPlace> window = WaitForWindow(display, pid, title, limit);
  if (!window) {
    failure = "no window \"" + title + "\":\n" + WindowTree(display);
    return std::nullopt;
  }
  const RECT area{window->x, window->y, window->x + window->width, window->y + window->height};
  if (start == AtStart::kSettles && !Settled(session, area, std::chrono::seconds(60))) {
    failure = "the window \"" + title + "\" never came to rest\n";
    return std::nullopt;
  }
  bool focused = false;
  if (by == KeyboardBy::kItself) {
    focused = WaitForKeyboardFocus(display, window->id, std::chrono::seconds(30));
  } else if (!(focused = WaitForKeyboardFocus(display, window->id, std::chrono::seconds(5)))) {
    session.Xdotool("mousemove " + std::to_string(window->x + window->width / 2) + " " + std::to_string(window->y + 8) +
                    " click 1");
    focused = WaitForKeyboardFocus(display, window->id, std::chrono::seconds(10));
  }
  if (!focused) {
    failure = "the window \"" + title + "\" never got the keyboard:\n" + WindowTree(display);
    return std::nullopt;
  }
  return window;
}

}  // namespace qh::programs::testing
