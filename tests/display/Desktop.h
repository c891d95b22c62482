// The desktop a display test's programs run on: the test's private X display, with openbox on it when
// the case asks for a window manager (each case runs once with one and once without, as a kiosk runs).
#pragma once

#include <optional>
#include <string>

#include "platform/ui/gdi/tests/XDisplaySession.h"
#include "platform/ui/gdi/tests/XWindowManager.h"

namespace qh::programs::testing {

// Starts the window manager into `manager` when `withWindowManager`; empty when the desktop can be
// used, else why not (the test skips with it).
std::string DesktopUnusable(const qh::gdi::testing::XDisplaySession& session, bool withWindowManager,
                            std::optional<qh::gdi::testing::XWindowManager>& manager);

}  // namespace qh::programs::testing
