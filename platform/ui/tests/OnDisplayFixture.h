// The fixture of the controls' tests on a real display: a private X server, and openbox on it where the
// case's parameter asks for a window manager.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/ui/gdi/tests/XDisplaySession.h"
#include "platform/ui/gdi/tests/XWindowManager.h"

namespace qh::ui::test {

class OnDisplayFixture : public ::testing::TestWithParam<bool> {
 protected:
  // Starts openbox when the case asks for it; empty when the display can be used, else why not. A test's
  // windows go before the fixture's session closes the display.
  std::string Unusable() {
    if (!session.Unavailable().empty()) return session.Unavailable();
    if (GetParam() && !manager.emplace(session.display()).running()) return "openbox could not be started";
    return {};
  }
  qh::gdi::testing::XDisplaySession session;
  std::optional<qh::gdi::testing::XWindowManager> manager;
};

}  // namespace qh::ui::test
