// The action table and the executor's frame: lookup, chooser forwarding, unknown names and completion.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "jukebox/remote/RemoteAction.h"
#include "jukebox/remote/RemoteActionIds.h"
#include "jukebox/remote/RemoteExecutor.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/WinUser.h"

namespace {

// A host with no window, no players and no subscriptions that records each zone asked for and
// counts completions, inline finishes and shutdowns, so the tests see what the executor asked of
// it.
class FakeHost : public CRemoteExecutorHost {
 public:
  CJukeboxWindow* MainWindow() override { return nullptr; }
  // With the default of 2, only zones 0 and 1 exist.
  int ZoneCount() override { return zoneCount; }
  int CurrentZone() override { return currentZone; }
  CPlayerBase* ZonePlayer(int zone) override {
    askedZones.push_back(zone);
    return nullptr;
  }
  CWnd* ChooserDialog() override { return chooser; }
  void ActionCompleted() override { ++completions; }
  void FinishNow() override { ++inlineFinishes; }
  void ShutdownServer() override { ++shutdowns; }
  CEventSubscriptions* Subscriptions() override { return nullptr; }
  bool IsEventDevice(LONG) override { return false; }

  int zoneCount = 2;
  int currentZone = 0;
  CWnd* chooser = nullptr;
  int completions = 0;
  int inlineFinishes = 0;
  int shutdowns = 0;
  std::vector<int> askedZones;
};

struct LookupCase {
  const char* name;
  int id;
};

TEST(ActionTableTest, NamesAreFoundWithoutCase) {
  FakeHost host;
  CRemoteExecutor executor(host);
  // The same name in any letter case gives the same index. 88 is the answer for every name not
  // found: an empty name, a name with extra letters such as SongLoadPlayX, and near names.
  const LookupCase cases[] = {
      {"SongLoadPlay", 0}, {"songloadplay", 0}, {"SONGLOADPLAY", 0}, {"xPORTpLAY", 22}, {"XportRewind", 20},
      {"IRStream1", 59}, {"irstream8", 66}, {"QrySongInfo", 84}, {"SvcSubscribe", 39}, {"SvcShutdown", 87},
      {"SongLoad", 88}, {"SongLoadPlayX", 88}, {"", 88}, {"IRCursorUp", 88}, {"QryStreamStat", 88},
  };
  for (const LookupCase& c : cases) EXPECT_EQ(executor.FindActionIndex(c.name), c.id) << c.name;
}

// Ids 0 to 87 make 88 values; without 41 and 83 that leaves the 86 expected. Each id must appear
// once, map back to its name and belong to a group.
TEST(ActionTableTest, EveryIdButTwoHasOneName) {
  FakeHost host;
  CRemoteExecutor executor(host);
  std::set<int> ids;
  for (const auto& [name, id] : executor.RemoteActionMap()) {
    EXPECT_TRUE(ids.insert(id).second) << "id " << id << " twice";
    EXPECT_EQ(RemoteActionName(id), name);
    EXPECT_NE(GroupOfAction(id), RemoteActionGroup::None) << name;
  }
  EXPECT_EQ(ids.size(), 86u);
  EXPECT_FALSE(ids.contains(41));
  EXPECT_FALSE(ids.contains(83));
  EXPECT_EQ(*ids.rbegin(), 87);
}

TEST(ActionTableTest, GroupsFollowTheTable) {
  EXPECT_EQ(GroupOfAction(ACTION_CURRENT_PLAYLIST_CLEAR), RemoteActionGroup::Song);
  EXPECT_EQ(GroupOfAction(ACTION_SEARCH_RESULTS_BY_ARTIST_ALBUM), RemoteActionGroup::Search);
  EXPECT_EQ(GroupOfAction(ACTION_SET_INITIAL_DX_PLUGIN), RemoteActionGroup::Transport);
  EXPECT_EQ(GroupOfAction(ACTION_SVC_UNSUBSCRIBE), RemoteActionGroup::Query);
  EXPECT_EQ(GroupOfAction(ACTION_IR_REPEAT), RemoteActionGroup::Key);
  EXPECT_EQ(GroupOfAction(41), RemoteActionGroup::None);
  EXPECT_EQ(GroupOfAction(83), RemoteActionGroup::None);
  EXPECT_EQ(GroupOfAction(ACTION_UNKNOWN), RemoteActionGroup::None);
}

TEST(ExecutorFrameTest, UnknownNameIsAnsweredAndCompleted) {
  FakeHost host;
  CRemoteExecutor executor(host);
  // Each unknown name is answered -3 and completed once, so five names give five completions and
  // no inline finish.
  for (const char* name : {"NoSuchAction", "", "IRCursorLeft", "IRCursorRight", "IRCursorExit"}) {
    CRemoteAction action;
    action.SetName(name);
    EXPECT_TRUE(executor.ExecuteAction(action));
    EXPECT_EQ(action.GetReturnCode(), -3) << name;
    EXPECT_EQ(action.GetReturnMessage(), "Illegal actionName entered") << name;
  }
  EXPECT_EQ(host.completions, 5);
  EXPECT_EQ(host.inlineFinishes, 0);
}

struct TargetCase {
  LONG subDevice;
  int askedZone;  // the zone the host is asked for; -1: none
};

// A SubDevice that is no zone never reaches the host; a zone without its player is no target either.
// Either way the action that needs a target is answered -1 "Invalid SubDevice".
TEST(ExecutorFrameTest, SubDeviceMustBeAnExistingZone) {
  // With two zones, only 0 and 1 reach the host. 2, -1 and both LONG limits are refused before any
  // call to the host.
  const TargetCase cases[] = {{0, 0}, {1, 1}, {2, -1}, {-1, -1}, {-2147483647 - 1, -1}, {2147483647, -1}};
  for (const TargetCase& c : cases) {
    FakeHost host;
    CRemoteExecutor executor(host);
    CRemoteAction action;
    action.SetSubDevice(c.subDevice);
    // SubDevicePlayer leaves the return code at 0; only TargetPlayer answers -1 "Invalid
    // SubDevice".
    EXPECT_EQ(executor.SubDevicePlayer(action), nullptr) << c.subDevice;
    EXPECT_EQ(action.GetReturnCode(), 0) << c.subDevice;
    EXPECT_EQ(executor.TargetPlayer(action), nullptr) << c.subDevice;
    EXPECT_EQ(action.GetReturnCode(), -1) << c.subDevice;
    EXPECT_EQ(action.GetReturnMessage(), "Invalid SubDevice") << c.subDevice;
    // A valid zone is asked for twice, once by SubDevicePlayer and once by TargetPlayer.
    const std::vector<int> asked = c.askedZone < 0 ? std::vector<int>{} : std::vector<int>{c.askedZone, c.askedZone};
    EXPECT_EQ(host.askedZones, asked) << c.subDevice;
  }
  FakeHost host;
  CRemoteExecutor executor(host);
  // A current zone past ZoneCount gives no player without asking the host.
  host.currentZone = 5;
  EXPECT_EQ(executor.CurrentZonePlayer(), nullptr);
  EXPECT_TRUE(host.askedZones.empty());
}

// A window of the test's own thread that stands for an open chooser dialog.
class ChooserWindow : public CWnd {
 public:
  // A 10 by 10 popup made on the test thread, so the keys posted to it wait in this thread's queue
  // for TakeKeys.
  ChooserWindow() { CreateEx(0, AfxRegisterWndClass(0), "Chooser", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr); }
  ~ChooserWindow() override { DestroyWindow(); }
  // The WPARAMs of the remote keys that reached the window.
  std::vector<WPARAM> TakeKeys() {
    std::vector<WPARAM> keys;
    MSG msg;
    // Removes only the chooser key message for this window, leaving every other message queued.
    while (::PeekMessage(&msg, GetSafeHwnd(), jukebox::kMsgChooserRemoteKey, jukebox::kMsgChooserRemoteKey, PM_REMOVE))
      keys.push_back(msg.wParam);
    return keys;
  }
};

// While a chooser is open, every action, even an unknown name or SvcShutdown, is answered 0 "OK"
// and posted as a key. The WPARAMs are 24, 88, 87 and 43 for the four names in order, and no
// shutdown happens.
TEST(ExecutorFrameTest, OpenChooserTakesEveryActionAsAKey) {
  FakeHost host;
  ChooserWindow chooser;
  ASSERT_NE(chooser.GetSafeHwnd(), nullptr);
  host.chooser = &chooser;
  CRemoteExecutor executor(host);
  for (const char* name : {"XportStop", "NoSuchAction", "SvcShutdown", "IRCursorLeft"}) {
    CRemoteAction action;
    action.SetName(name);
    executor.ExecuteAction(action);
    EXPECT_EQ(action.GetReturnCode(), 0) << name;
    EXPECT_EQ(action.GetReturnMessage(), "OK") << name;
  }
  EXPECT_EQ(chooser.TakeKeys(), (std::vector<WPARAM>{24, 88, 87, 43}));
  EXPECT_EQ(host.completions, 4);
  EXPECT_EQ(host.shutdowns, 0);
}

}  // namespace
