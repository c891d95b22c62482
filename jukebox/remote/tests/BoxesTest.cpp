// A box on the jukebox's screen, with message boxes on, while nobody presses its button: the answer of
// the action that raised it still goes out, and other clients are answered while the box is up. Each
// row is an action that raises a box of its own on a player path; one more box is raised by a zone's
// own command. The box is kept open by the test's person at the screen until the replies have arrived
// (or a minute has passed, which fails).
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>

#include "jukebox/app/JukeboxApp.h"
#include "jukebox/remote/tests/ActionTestSupport.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/WinUser.h"

namespace remote_test {
namespace {

using Clock = std::chrono::steady_clock;

class BoxesOnScreen : public JukeboxActions {
 protected:
  void SetUp() override {
    overHttp = true;
    JukeboxActions::SetUp();
    // The box's loop turns on messages; a thread timer keeps it turning while the peers run.
    turner_ = ::SetTimer(nullptr, 0, 20, [](HWND, UINT, UINT_PTR, DWORD) {});
  }
  void TearDown() override {
    if (turner_ != 0) ::KillTimer(nullptr, turner_);
    env.answer = nullptr;
    JukeboxActions::TearDown();
  }

  static bool Ready(const std::future<std::string>& reply) {
    return reply.valid() && reply.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  }

 private:
  UINT_PTR turner_ = 0;
};

struct BoxCase {
  const char* label;
  std::function<void()> prepare;
  std::string action;
  int zone;
  std::vector<Arg> args;
  long code;
  const char* boxText;  // a part of the box's text
};

TEST_F(BoxesOnScreen, AnActionsBoxHoldsNeitherItsAnswerNorThePort) {
  ASSERT_NE(env.App()->GetProfileInt("Jukebox", "ErrorMessageBox", 1), 0u) << "message boxes must be on";
  const BoxCase cases[] = {
      {"next over a list whose songs all fail",
       [this] {
         QueueSongs(0, {1, 2});
         ASSERT_TRUE(env.App()->LockSong(1));
         ASSERT_TRUE(env.App()->LockSong(2));
       },
       "XportNext", 0, {}, -2, "All songs in the current playlist have received errors"},
      {"paging search results before any search", [] {}, "SearchResultsScrollToIndex", 1,
       {In("RowIndex", "0"), In("RowCount", "5"), Out("SearchResultsText"), Out("SearchResultsID")}, -2,
       "Cursor not open when scrolling search results"},
      {"playing on a zone without a sound device", [this] { Zone(2).SetStateMap({}); }, "SongLoadPlay", 2,
       {In("SongID", "3")}, -2, "There is no playback device for this stream"},
  };
  for (const BoxCase& c : cases) {
    c.prepare();
    std::future<std::string> first, second;
    bool boxSeen = false, answeredWhileUp = false, boxClosed = false;
    Clock::time_point giveUp;
    env.answer = [&](const qh::ui::MessageBoxRequest& box) -> int {
      if (box.text.find(c.boxText) == std::string::npos) return box.defaultButton;
      if (box.turn == 0) {
        boxSeen = true;
        giveUp = Clock::now() + std::chrono::seconds(60);
        second = PostActionDocument(Port(), ActionDocument("QryStreamList", 0, {Out("StreamList")}), false);
      }
      if (Ready(first) && Ready(second)) answeredWhileUp = true;
      if (!answeredWhileUp && Clock::now() < giveUp) return 0;  // nobody at the screen yet
      boxClosed = true;
      return IDOK;
    };
    first = PostActionDocument(Port(), ActionDocument(c.action, c.zone, c.args), false);
    EXPECT_TRUE(PumpUntil([&] { return Ready(first) && boxClosed; }, 150000)) << c.label;
    EXPECT_TRUE(boxSeen) << c.label << "\n" << jukebox::test::BoxTexts(env.boxes);
    EXPECT_TRUE(answeredWhileUp) << c.label << ": the replies did not both arrive while the box was up";
    env.answer = nullptr;
    if (!first.valid() || !second.valid() || !Ready(first) || !Ready(second)) continue;
    Outcome outcome;
    const std::string firstReply = first.get();
    ASSERT_TRUE(ReadResponse(firstReply, outcome)) << c.label << ": " << firstReply;
    EXPECT_EQ(outcome.code, c.code) << c.label << ": " << outcome.message;
    Outcome other;
    const std::string secondReply = second.get();
    ASSERT_TRUE(ReadResponse(secondReply, other)) << c.label << ": " << secondReply;
    EXPECT_EQ(other.code, 0) << c.label;
  }
  EXPECT_EQ(qh::ui::BoxesWaitingToBeShown(), 0u);
}

// A box that the jukebox's own zone command raises (the plug-ins button of a zone that never played),
// outside any remote action: requests that arrive while it is up are answered.
TEST_F(BoxesOnScreen, ABoxOfAZoneCommandHoldsNoRequest) {
  std::future<std::string> first, second;
  bool boxSeen = false, answeredWhileUp = false, boxClosed = false;
  Clock::time_point giveUp;
  env.answer = [&](const qh::ui::MessageBoxRequest& box) -> int {
    if (box.text.find("You must load a song before performing this function") == std::string::npos)
      return box.defaultButton;
    if (box.turn == 0) {
      boxSeen = true;
      giveUp = Clock::now() + std::chrono::seconds(60);
      first = PostActionDocument(Port(), ActionDocument("SongLoadPlay", 1, {In("SongID", "2")}), false);
      second = PostActionDocument(Port(), ActionDocument("QryStreamList", 0, {Out("StreamList")}), false);
    }
    if (Ready(first) && Ready(second)) answeredWhileUp = true;
    if (!answeredWhileUp && Clock::now() < giveUp) return 0;
    boxClosed = true;
    return IDOK;
  };
  constexpr UINT kZonePluginsCommand = 602;  // the zone window's plug-ins button
  Zone(2).PostMessage(WM_COMMAND, kZonePluginsCommand, 0);
  EXPECT_TRUE(PumpUntil([&] { return boxClosed; }, 150000));
  EXPECT_TRUE(boxSeen) << jukebox::test::BoxTexts(env.boxes);
  EXPECT_TRUE(answeredWhileUp) << "the requests were not answered while the zone's box was up";
  env.answer = nullptr;
  ASSERT_TRUE(first.valid() && Ready(first));
  Outcome outcome;
  const std::string reply = first.get();
  ASSERT_TRUE(ReadResponse(reply, outcome)) << reply;
  EXPECT_EQ(outcome.code, 0);
  EXPECT_EQ(Zone(1).GetCurrentSongId(), 2);
}

}  // namespace
}  // namespace remote_test
