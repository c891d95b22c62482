/*
 * Checks that the test's X display works and, when a window manager is wanted, starts one; returns
 * empty, or the reason to skip.
 */
#include "tests/display/Desktop.h"

namespace qh::programs::testing {

std::string DesktopUnusable(const qh::gdi::testing::XDisplaySession& session, bool withWindowManager,
                            std::optional<qh::gdi::testing::XWindowManager>& manager) {
  if (!session.Unavailable().empty()) return session.Unavailable();
  // Constructs the manager in the caller's optional, so it lasts as long as the caller keeps it.
  if (withWindowManager && !manager.emplace(session.display()).running()) return "openbox could not be started";
  return {};
}

}  // namespace qh::programs::testing
