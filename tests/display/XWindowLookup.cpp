/*
 * Finds and waits on X11 windows for tests by two routes: the xdotool tool run through the shell,
 * with its output split into lines, and direct Xlib queries for the root's viewable children and
 * the input focus. Window ids are decimal strings on both routes, so the two can be compared. Each
 * Wait function polls until a steady-clock deadline, sleeping between looks, and gives nullopt or
 * false when time runs out. WaitForNewWindowAt tells new windows from old by a
 * ShownTopLevelWindows snapshot, so callers must take that snapshot before the window can appear.
 */
#include "tests/display/XWindowLookup.h"

// Before Xlib, whose None macro would break the GoogleTest header it brings.
#include "platform/core/testing/RunShell.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "platform/ui/gdi/tests/XQueryConnection.h"

namespace qh::programs::testing {
namespace {

// Reads the KEY=value lines of the --shell output and ignores any other key.
std::optional<XWindowPlace> PlaceOf(const std::string& display, const std::string& id) {
  XWindowPlace place;
  place.id = id;
  int found = 0;
  for (const std::string& line : XdotoolLines(display, "getwindowgeometry --shell " + id)) {
    const auto equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string name = line.substr(0, equals);
    const int value = std::atoi(line.c_str() + equals + 1);
    if (name == "X") place.x = value, ++found;
    else if (name == "Y") place.y = value, ++found;
    else if (name == "WIDTH") place.width = value, ++found;
    else if (name == "HEIGHT") place.height = value, ++found;
  }
  // A window that vanished after the search gives no lines, so it is skipped rather than placed at
  // 0,0.
  if (found != 4) return std::nullopt;
  return place;
}

// A failed run gives no lines, so it reads as not shown.
bool Shows(const std::string& display, const std::string& id) {
  for (const std::string& shown : XdotoolLines(display, "search --onlyvisible --name ''"))
    if (shown == id) return true;
  return false;
}

}  // namespace

// The commands are pasted unquoted into a shell line, and timeout bounds a hung xdotool to 5
// seconds.
std::vector<std::string> XdotoolLines(const std::string& display, const std::string& commands) {
  // Asked again and again while a window comes or goes: its complaints would only fill the log.
  const qh::testing::ShellRun run = qh::testing::RunShell("DISPLAY=" + display + " timeout 5 xdotool " + commands +
                                                              " 2>/dev/null");
  std::vector<std::string> lines;
  // Any nonzero exit, whether a failure, a timeout or a search that matched nothing, gives no
  // lines, so callers cannot tell failure from "none".
  if (run.exitCode != 0) return lines;
  std::istringstream text(run.output);
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

namespace {

// The windows of process `pid` with the title `title`, as one look finds them.
std::vector<std::string> WindowsTitled(const std::string& display, pid_t pid, const std::string& title, bool shownOnly) {
  const std::string search = std::string("search ") + (shownOnly ? "--onlyvisible " : "") + "--pid " + std::to_string(pid);
  std::vector<std::string> titled;
  for (const std::string& id : XdotoolLines(display, search)) {
    const std::vector<std::string> name = XdotoolLines(display, "getwindowname " + id);
    // The name must come back as exactly one line equal to the title, so a failed lookup never
    // matches.
    if (name.size() == 1 && name[0] == title) titled.push_back(id);
  }
  return titled;
}

}  // namespace

std::optional<XWindowPlace> WaitForWindow(const std::string& display, pid_t pid, const std::string& title,
                                          std::chrono::milliseconds limit, bool shownOnly) {
  const auto end = std::chrono::steady_clock::now() + limit;
  // Do-while, so even a zero limit gets one look.
  do {
    for (const std::string& id : WindowsTitled(display, pid, title, shownOnly))
      if (auto place = PlaceOf(display, id)) return place;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  } while (std::chrono::steady_clock::now() < end);
  return std::nullopt;
}

int ShownWindowsTitled(const std::string& display, pid_t pid, const std::string& title) {
  // Counts only shown windows, from a single look.
  return static_cast<int>(WindowsTitled(display, pid, title, true).size());
}

// Ids are decimal window numbers, e.g. 0x1a00003 becomes "27262979".
std::vector<XWindowPlace> ShownTopLevelWindows(const std::string& display) {
  std::vector<XWindowPlace> shown;
  qh::gdi::testing::XQueryConnection x(display);
  if (!x) return shown;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(x.get(), DefaultRootWindow(x.get()), &root, &parent, &children, &count)) return shown;
  // The tree lists the root's children lowest first.
  for (unsigned int i = count; i-- > 0;) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(x.get(), children[i], &attributes) || attributes.map_state != IsViewable) continue;
    shown.push_back(XWindowPlace{std::to_string(children[i]), attributes.x, attributes.y, attributes.width, attributes.height});
  }
  // The tree may give no list when there are no children.
  if (children) XFree(children);
  return shown;
}

// A match is an id absent from before, within slack on each axis: x=100 with slack=5 accepts 95
// through 105. The topmost match wins.
std::optional<XWindowPlace> WaitForNewWindowAt(const std::string& display, const std::vector<XWindowPlace>& before,
                                               int x, int y, int slack, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  const auto known = [&](const XWindowPlace& place) {
    return std::any_of(before.begin(), before.end(), [&](const XWindowPlace& old) { return old.id == place.id; });
  };
  do {
    for (const XWindowPlace& place : ShownTopLevelWindows(display))
      if (!known(place) && std::abs(place.x - x) <= slack && std::abs(place.y - y) <= slack) return place;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  } while (std::chrono::steady_clock::now() < end);
  return std::nullopt;
}

bool WaitForKeyboardFocus(const std::string& display, const std::string& id, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  do {
    {
      // A fresh connection is opened on each look and closed by the block's end before the sleep.
      qh::gdi::testing::XQueryConnection x(display);
      Window focus = 0;
      int revert = 0;
      // The focus is compared as a decimal string. Focus held by a child of the window, or by no
      // window, does not match.
      if (x && XGetInputFocus(x.get(), &focus, &revert) &&
          std::to_string(focus) == id)
        return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  } while (std::chrono::steady_clock::now() < end);
  return false;
}

std::string WindowTree(const std::string& display) {
  // The exit code is ignored. Whatever text came out is returned, for logs.
  return qh::testing::RunShell("DISPLAY=" + display + " timeout 5 xwininfo -root -tree").output;
}

bool WaitUntilGone(const std::string& display, const std::string& id, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  // Gone when two looks in a row miss it: one look may have failed on another window's going.
  for (int misses = 0; misses < 2;) {
    // A hit resets the count, so the two misses must be consecutive.
    misses = Shows(display, id) ? 0 : misses + 1;
    // The deadline is checked only while the window still counts as present, so a second miss that
    // comes at the deadline still returns true.
    if (misses < 2 && std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return true;
}

}  // namespace qh::programs::testing
