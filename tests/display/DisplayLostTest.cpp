// A jukebox shown on an X display that goes away under it (the X server ended, the connection to it
// broke): it ends at once and says so on standard error, instead of running on at full load with its
// control port dead and stop signals unheard.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "platform/ui/gdi/tests/XDisplaySession.h"
#include "tests/display/StartedProgram.h"
#include "tests/display/Venue.h"
#include "tests/display/XWindowLookup.h"

using namespace qh::programs::testing;
using qh::gdi::testing::XDisplaySession;

namespace {

TEST(DisplayLost, AJukeboxWhoseDisplayGoesAwayEndsAtOnceAndSaysSo) {
  std::optional<XDisplaySession> session(std::in_place);
  if (!session->Unavailable().empty()) GTEST_SKIP() << session->Unavailable();
  Venue venue;
  const std::string why = venue.MakeLibrary();
  if (!why.empty()) GTEST_SKIP() << why;
  const std::string display = session->display();
  StartedProgram jukebox(QH_TONEBARN, {"1"}, venue.startFolder(), venue.root() + "/jukebox.out");
  ASSERT_TRUE(WaitForWindow(display, jukebox.pid(), "Quaverhouse Jukebox", std::chrono::seconds(120)).has_value())
      << "no jukebox window (the jukebox " << (jukebox.Running() ? "runs" : "ended") << "):\n" << jukebox.Output();

  session.reset();  // the X server ends
  const std::optional<int> code = jukebox.WaitForExit(std::chrono::seconds(60));
  ASSERT_TRUE(code.has_value()) << "the jukebox runs on without its display:\n" << jukebox.Output();
  EXPECT_NE(*code, 0) << jukebox.Output();
  EXPECT_NE(jukebox.Output().find("Tonebarn: the display " + display + " went away (its X connection broke); the "
                                  "program ends."),
            std::string::npos)
      << jukebox.Output();
}

}  // namespace
