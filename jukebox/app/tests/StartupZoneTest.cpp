// The zone on the screen while start-up settles: the control port already answers then, and what it
// reads as the zone on the screen (QryStreamSelection, the remote keys) is the zone start-up showed or
// the one chosen since, never a zone start-up passes through on its own.
// The first-zone timer runs once per process, so this program holds the one test that lets it run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "jukebox/app/JukeboxIds.h"
#include "jukebox/app/MasterWindow.h"
#include "jukebox/app/program/DemoDriver.h"
#include "jukebox/app/tests/JukeboxTestSupport.h"
#include "platform/core/testing/ScopedEnv.h"

using namespace jukebox;
using namespace jukebox::test;

namespace {

// Stands for a port request waiting in the main thread's queue: when it runs, it notes the zone on
// the screen as the request would read it.
class WaitingRequest : public CWnd {
 public:
  static constexpr UINT kRun = WM_USER + 0x300;

  explicit WaitingRequest(CMasterWindow& master) : master_(master) {
    EXPECT_TRUE(CreateEx(0, AfxRegisterWndClass(0), "waiting request", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr));
  }
  ~WaitingRequest() override {
    if (GetSafeHwnd()) DestroyWindow();
  }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == kRun) {
      zonesSeen.push_back(master_.GetCurrentZone());
      return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }
  std::vector<int> zonesSeen;

 private:
  CMasterWindow& master_;
};

class StartupZone : public ::testing::Test {
 protected:
  void SetUp() override {
    env.MakeDatabase();
    EXPECT_TRUE(env.Profile().WriteProfileString("Jukebox", "Zone1", "Card A"));
    EXPECT_TRUE(env.Profile().WriteProfileString("Jukebox", "Zone2", "Card B"));
    ASSERT_TRUE(env.Start()) << BoxTexts(env.boxes);
    master = env.App()->GetMainWindow();
    ASSERT_NE(master, nullptr);
    ASSERT_EQ(env.App()->GetZoneCount(), 2);
  }
  void TearDown() override { env.Stop(); }

  JukeboxEnvironment env;
  CMasterWindow* master = nullptr;
};

TEST_F(StartupZone, AZoneChosenBeforeTheFirstZoneTimerStaysOnTheScreen) {
  ASSERT_EQ(master->GetCurrentZone(), 0) << "start-up shows the first zone";
  master->SelectZone(1);  // as the port's IRStream2 does
  master->SendMessage(WM_TIMER, kTimerFirstZone, 0);
  EXPECT_EQ(master->GetCurrentZone(), 1);
  EXPECT_TRUE(env.kit.zones[1]->IsWindowVisible());
  EXPECT_FALSE(env.kit.zones[0]->IsWindowVisible());
  EXPECT_EQ(master->GetZoneButton(1).GetState(), 1);
  EXPECT_EQ(master->GetZoneButton(0).GetState(), 0);
}

// The pictures of the demo show each zone in turn; a request that waits meanwhile runs once the zone
// on the screen is back, never in between.
TEST_F(StartupZone, ARequestWaitingWhileTheZonesArePicturedSeesTheZoneOnTheScreen) {
  const std::string folder = env.Sandbox().HostPath("snapshots");
  std::filesystem::create_directories(folder);
  qh::testing::ScopedEnv snapshots("QH_SNAPSHOT_DIR", folder);
  qh::testing::ScopedEnv noStop("QH_STOP_AFTER_STARTUP", nullptr);
  CDemoDriver driver;
  driver.Start(master);
  ASSERT_NE(driver.GetSafeHwnd(), nullptr);
  WaitingRequest request(*master);
  ASSERT_TRUE(request.PostMessage(WaitingRequest::kRun, 0, 0));
  driver.SendMessage(WM_TIMER, CDemoDriver::kSettleTimer, 0);  // start-up has settled: the pictures
  for (const char* picture : {"tonebarn-main.png", "tonebarn-zone1.png", "tonebarn-zone2.png"})
    EXPECT_TRUE(std::filesystem::exists(folder + "/" + picture)) << picture;
  EXPECT_TRUE(request.zonesSeen.empty()) << "the waiting request ran while the zones were pictured";
  Pump(30000, [&] { return !request.zonesSeen.empty(); });
  EXPECT_EQ(request.zonesSeen, std::vector<int>{0});
  EXPECT_EQ(master->GetCurrentZone(), 0);
  EXPECT_TRUE(env.kit.zones[0]->IsWindowVisible());
  driver.Stop();
}

}  // namespace
