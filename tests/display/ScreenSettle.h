// Waiting for an area of the screen to stop changing: the programs bring up their zones and panels by
// start-up timers after the main window is shown, and a test acts only on a screen a user would see at rest.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>

#include "platform/core/WinTypes.h"
#include "platform/ui/gdi/Surface.h"
#include "platform/ui/gdi/tests/XDisplaySession.h"
#include "tests/display/XWindowLookup.h"

namespace qh::programs::testing {

// How many pixels of `a` and `b` differ (the colour only).
int Differing(const qh::gdi::Surface& a, const qh::gdi::Surface& b);
// The area once two grabs 700 ms apart differ by less than a clock's tick, within `limit`.
std::optional<qh::gdi::Surface> Settled(const qh::gdi::testing::XDisplaySession& session, const RECT& area,
                                        std::chrono::seconds limit);

// How a program's window comes to hold the keyboard before a test types into it.
enum class KeyboardBy {
  kItself,        // the program (or the window manager) gives it: a window without it is a failure
  kCaptionClick,  // a press on its caption gives it where nobody else does, as a person would press
};
// Whether a program's window comes to rest after it is shown.
enum class AtStart {
  kSettles,    // its start-up timers bring up zones and panels, then it waits: a test acts once it is at rest
  kRunsAtOnce, // it starts its work by itself (a conversion) and shows it running: a test acts at once
};
// The shown window of process `pid` titled `title` (looked for until `limit` passed) once it is at rest
// (unless it `kRunsAtOnce`) and holds the keyboard, ready for a person's keys; nullopt with what it never
// did in `failure`.
std::optional<XWindowPlace> WaitForWindowReady(const qh::gdi::testing::XDisplaySession& session, pid_t pid,
                                               const std::string& title, std::chrono::seconds limit, KeyboardBy by,
                                               std::string& failure, AtStart start = AtStart::kSettles);

}  // namespace qh::programs::testing
