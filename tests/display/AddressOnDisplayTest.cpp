// The recorder's upload set-up worked from the keyboard on a real display, with a window manager
// (openbox) and without one: an address typed over another, with Home and the dots, is the address the
// upload then asks, and the port typed after Tab is the port it asks there.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "platform/core/testing/WaitUntil.h"
#include "platform/ui/gdi/tests/XDisplaySession.h"
#include "platform/ui/gdi/tests/XWindowManager.h"
#include "recorder/tests/FakeJukebox.h"
#include "tests/display/Desktop.h"
#include "tests/display/ScreenSettle.h"
#include "tests/display/StartedProgram.h"
#include "tests/display/Venue.h"
#include "tests/display/XWindowLookup.h"

using namespace qh::programs::testing;
using qh::gdi::testing::XDisplaySession;
using qh::gdi::testing::XWindowManager;

namespace {

constexpr auto kStartLimit = std::chrono::seconds(120);

std::string FileText(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class AddressOnDisplay : public ::testing::TestWithParam<bool> {};

TEST_P(AddressOnDisplay, TheAddressTypedIsTheAddressTheUploadAsks) {
  XDisplaySession session;
  std::optional<XWindowManager> manager;
  if (const std::string why = DesktopUnusable(session, GetParam(), manager); !why.empty()) GTEST_SKIP() << why;
  Venue venue;
  if (const std::string why = venue.MakeLibrary(); !why.empty()) GTEST_SKIP() << why;
  venue.SetValue("Tip", "StartUp", "dword:00000001");
  const std::string served = venue.root() + "/jukebox";
  std::filesystem::create_directories(served);
  qh::recorder::testing::FakeJukebox jukebox(served, "ok");
  ASSERT_GT(jukebox.Port(), 0);
  const std::string& display = session.display();
  StartedProgram program(QH_TRACKWRIGHT, {}, venue.startFolder(), venue.root() + "/program.out");
  std::string failure;
  const std::optional<XWindowPlace> main = WaitForWindowReady(session, program.pid(), "Quaverhouse Recorder", kStartLimit,
                                                              KeyboardBy::kCaptionClick, failure);
  ASSERT_TRUE(main.has_value()) << failure << program.Output();

  ASSERT_TRUE(session.Xdotool("key alt+u"));
  const std::optional<XWindowPlace> setup =
      WaitForWindow(display, program.pid(), "Upload Files to Remote Server", std::chrono::seconds(30));
  ASSERT_TRUE(setup.has_value()) << "Upload opened no set-up:\n" << program.Output();
  ASSERT_TRUE(WaitForKeyboardFocus(display, setup->id, std::chrono::seconds(15))) << WindowTree(display);
  // The keyboard enters the address box first: one address typed, then another over it from Home,
  // where the parts entered by the dots are replaced and the digits typed into a full part refused.
  ASSERT_TRUE(session.Xdotool("type --delay 60 127.0.0.5"));
  ASSERT_TRUE(session.Xdotool("key --delay 60 Home"));
  ASSERT_TRUE(session.Xdotool("type --delay 60 127.0.0.2"));
  ASSERT_TRUE(session.Xdotool("key --delay 60 BackSpace"));
  ASSERT_TRUE(session.Xdotool("type --delay 60 1"));
  ASSERT_TRUE(session.Xdotool("key --delay 60 Tab"));
  ASSERT_TRUE(session.Xdotool("type --delay 60 " + std::to_string(jukebox.Port())));
  ASSERT_TRUE(session.Xdotool("key Return"));

  const std::optional<XWindowPlace> upload =
      WaitForWindow(display, program.pid(), "Perform Remote Server Upload", std::chrono::seconds(30));
  ASSERT_TRUE(upload.has_value()) << "the set-up took no address:\n" << WindowTree(display) << program.Output();
  EXPECT_TRUE(qh::testing::WaitUntil([&] { return FileText(served + "/requests.log").find("POST /control") != std::string::npos; },
                                     std::chrono::seconds(30), std::chrono::milliseconds(100)))
      << "the upload asked no jukebox at 127.0.0.1:" << jukebox.Port() << "\n" << program.Output();

  ASSERT_TRUE(WaitForKeyboardFocus(display, upload->id, std::chrono::seconds(15))) << WindowTree(display);
  ASSERT_TRUE(session.Xdotool("key Escape"));
  EXPECT_TRUE(WaitUntilGone(display, upload->id, std::chrono::seconds(30))) << "Escape left the upload open";
  EXPECT_TRUE(WaitForKeyboardFocus(display, main->id, std::chrono::seconds(15))) << WindowTree(display);
  ASSERT_TRUE(session.Xdotool("key alt+x"));
  EXPECT_EQ(program.WaitForExit(std::chrono::seconds(60)), 0) << program.Output();
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, AddressOnDisplay, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Openbox" : "NoWindowManager"; });

}  // namespace
