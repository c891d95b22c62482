// A busy run between a thread's messages: its windows take no input, yet Escape, the program's stop
// key, a window's close (the window manager's through the display too) and a stop request end it after
// the step under way, and a close is left for the work's owner to carry out once it has said how far
// it came.
#include <gtest/gtest.h>

#include <memory>

#include "platform/ui/BusyRun.h"
#include "platform/ui/DisplayLink.h"
#include "platform/ui/Input.h"
#include "platform/ui/tests/UiTestSupport.h"

using namespace qh::ui::test;
using qh::ui::BusyRun;

namespace {

class BusyRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    top = std::make_unique<RecordingWindow>(nullptr, WS_OVERLAPPED | WS_VISIBLE);
    field = std::make_unique<RecordingWindow>(top->hwnd(), WS_CHILD | WS_VISIBLE);
    SetFocus(field->hwnd());
  }
  void TearDown() override {
    // What a test left for the loop that owns it (a quit message, a close) is not the next test's.
    MSG quit;
    while (PeekMessage(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    PumpPending();
  }
  void Press(UINT key) {
    qh::ui::InjectKey(key, true);
    qh::ui::InjectKey(key, false);
  }
  std::unique_ptr<RecordingWindow> top, field;
};

TEST_F(BusyRunTest, TheRunGoesOnWhileNothingAsksItToStop) {
  BusyRun run;
  Press('A');
  for (int step = 0; step < 3; ++step) EXPECT_TRUE(run.KeepAnswering());
  EXPECT_EQ(run.StoppedBy(), BusyRun::Stop::kNone);
  EXPECT_EQ(run.StopCause(), "");
  // The key went nowhere: the windows wait for the run.
  EXPECT_TRUE(field->MessagesOf(WM_KEYFIRST, WM_KEYLAST).empty());
}

struct KeyCase {
  const char* name;
  UINT key;
  bool quitKeyNamed;
  bool stops;
  const char* cause;
};

void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }

class BusyRunKeys : public BusyRunTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(BusyRunKeys, EscapeAndTheNamedQuitKeyStopTheRunAndNoOtherKeyDoes) {
  const KeyCase& c = GetParam();
  BusyRun run;
  if (c.quitKeyNamed) run.StopAlsoOnKeys({'Q'});
  EXPECT_TRUE(run.KeepAnswering());
  Press(c.key);
  EXPECT_EQ(run.KeepAnswering(), !c.stops);
  EXPECT_EQ(run.StoppedBy(), c.stops ? BusyRun::Stop::kStopKey : BusyRun::Stop::kNone);
  EXPECT_EQ(run.StopCause(), c.cause);
  EXPECT_TRUE(field->MessagesOf(WM_KEYFIRST, WM_KEYLAST).empty());
  if (c.stops) {
    EXPECT_FALSE(run.KeepAnswering()) << "a stopped run stays stopped";
  }
}

INSTANTIATE_TEST_SUITE_P(Keys, BusyRunKeys,
                         ::testing::Values(KeyCase{"Escape", VK_ESCAPE, false, true, "Escape was pressed"},
                                           KeyCase{"EscapeBesideAQuitKey", VK_ESCAPE, true, true, "Escape was pressed"},
                                           KeyCase{"QuitKeyNamed", 'Q', true, true, "Q was pressed"},
                                           KeyCase{"QuitKeyNotNamed", 'Q', false, false, ""},
                                           KeyCase{"OtherKey", 'A', true, false, ""},
                                           KeyCase{"Enter", VK_RETURN, true, false, ""}),
                         [](const ::testing::TestParamInfo<KeyCase>& info) { return info.param.name; });

TEST_F(BusyRunTest, AKeyPressedBeforeTheRunDoesNotStopIt) {
  Press(VK_ESCAPE);
  PumpPending();  // the field takes it: no run watches
  BusyRun run;
  EXPECT_TRUE(run.KeepAnswering());
}

TEST_F(BusyRunTest, AnEscapeTypedAsTextStopsTheRun) {
  BusyRun run;
  qh::ui::InjectText("\x1b");
  EXPECT_FALSE(run.KeepAnswering());
  EXPECT_EQ(run.StoppedBy(), BusyRun::Stop::kStopKey);
}

TEST_F(BusyRunTest, ACloseStopsTheRunAndWaitsForItsOwnerToCarryItOut) {
  {
    BusyRun run;
    ASSERT_TRUE(PostMessage(top->hwnd(), WM_CLOSE, 0, 0));
    EXPECT_FALSE(run.KeepAnswering());
    EXPECT_EQ(run.StoppedBy(), BusyRun::Stop::kClose);
    EXPECT_EQ(run.ClosedWindow(), top->hwnd());
    EXPECT_EQ(run.StopCause(), "the window was closed");
    // A loop run before the owner has said how far the work came (its summary's box) finds no close.
    PumpPending();
    EXPECT_EQ(top->Count(WM_CLOSE), 0);
    run.CarryOutClose();
  }
  EXPECT_TRUE(PumpUntil([&] { return top->Count(WM_CLOSE) == 1; }));
}

TEST_F(BusyRunTest, TheWindowManagersCloseThroughTheDisplayStopsTheRun) {
  auto made = std::make_unique<RecordingDisplay>();
  RecordingDisplay* display = made.get();
  qh::ui::testing::SetDisplayBackend(std::move(made));
  {
    BusyRun run;
    qh::display::InputMessage close;
    close.window = top->hwnd();
    close.message = WM_CLOSE;
    display->pending.push_back(close);
    EXPECT_FALSE(run.KeepAnswering());
    EXPECT_EQ(run.StoppedBy(), BusyRun::Stop::kClose);
    EXPECT_EQ(top->Count(WM_CLOSE), 0);
  }
  qh::ui::testing::SetDisplayBackend(nullptr);
}

TEST_F(BusyRunTest, AStopRequestGoesBeforeACloseAndStaysForItsLoop) {
  BusyRun run;
  ASSERT_TRUE(PostMessage(top->hwnd(), WM_CLOSE, 0, 0));
  PostQuitMessage(0);
  EXPECT_FALSE(run.KeepAnswering());
  EXPECT_EQ(run.StoppedBy(), BusyRun::Stop::kStopRequest);
  EXPECT_EQ(run.StopCause(), "the program was asked to stop");
  MSG quit;
  EXPECT_TRUE(PeekMessage(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));
}

TEST_F(BusyRunTest, TheServedMessagesAreDispatchedAndAServedCloseIsTheOwnersOwn) {
  constexpr UINT kRequest = WM_APP + 7;
  BusyRun run(top->hwnd(), {{kRequest, kRequest}, {WM_CLOSE, WM_CLOSE}});
  ASSERT_TRUE(PostMessage(top->hwnd(), kRequest, 0, 0));
  ASSERT_TRUE(PostMessage(top->hwnd(), WM_CLOSE, 0, 0));
  EXPECT_TRUE(run.KeepAnswering());
  EXPECT_EQ(top->Count(kRequest), 1);
  EXPECT_EQ(top->Count(WM_CLOSE), 1);
}

TEST(ProgressLine, SaysWhichItemOfHowManyAndTheItem) {
  EXPECT_EQ(qh::ui::ProgressLine("Importing", 3, 120, "C:\\Music\\a.mp3"), "Importing 3 of 120: C:\\Music\\a.mp3");
  EXPECT_EQ(qh::ui::ProgressLine("Checking", 1, 1, ""), "Checking 1 of 1");
}

}  // namespace
