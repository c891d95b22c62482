// Posting, sending and retrieving messages, timers and modal loops.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <thread>
#include <vector>

#include "platform/core/Thread.h"
#include "platform/core/testing/WaitUntil.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/BusyRun.h"
#include "platform/ui/Input.h"
#include "platform/ui/UiTesting.h"
#include "platform/ui/tests/UiTestSupport.h"

using namespace qh::ui::test;
using namespace std::chrono_literals;

namespace {

constexpr UINT kPing = WM_APP + 1;

TEST(MessageQueue, PostToDestroyedWindowFailsAndLeavesItsBlockAlone) {
  HWND gone;
  {
    RecordingWindow window;
    gone = window.hwnd();
  }
  ASSERT_FALSE(IsWindow(gone));
  auto* block = new std::string("owned by the poster");
  SetLastError(0);
  EXPECT_FALSE(PostMessage(gone, kPing, 0, reinterpret_cast<LPARAM>(block)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_EQ(*block, "owned by the poster");  // still ours, untouched; the sanitizer sees any free
  delete block;
}

TEST(MessageQueue, MessagesPendingForAWindowThatGoesAwayAreDropped) {
  auto window = std::make_unique<RecordingWindow>();
  HWND hwnd = window->hwnd();
  ASSERT_TRUE(PostMessage(hwnd, kPing, 1, 0));
  window.reset();
  MSG msg;
  bool sawPing = false;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) sawPing |= msg.message == kPing;
  EXPECT_FALSE(sawPing);
}

TEST(MessageQueue, PostedMessagesKeepTheirOrder) {
  RecordingWindow window;
  for (WPARAM i = 0; i < 200; ++i) ASSERT_TRUE(PostMessage(window.hwnd(), kPing, i, 0));
  PumpPending();
  std::vector<WPARAM> order;
  for (const Received& r : window.received)
    if (r.message == kPing) order.push_back(r.wParam);
  ASSERT_EQ(order.size(), 200u);
  for (WPARAM i = 0; i < 200; ++i) EXPECT_EQ(order[i], i);
}

TEST(MessageQueue, PostsFromManyThreadsAllArriveInEachThreadsOrder) {
  RecordingWindow window;
  constexpr int kThreads = 8, kEach = 250;
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t) {
    posters.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) PostMessage(window.hwnd(), kPing, static_cast<WPARAM>(t), i);
    });
  }
  for (auto& poster : posters) poster.join();
  PumpUntil([&] { return window.Count(kPing) == kThreads * kEach; });
  std::vector<LPARAM> last(kThreads, -1);
  int arrived = 0;
  for (const Received& r : window.received) {
    if (r.message != kPing) continue;
    ++arrived;
    EXPECT_EQ(r.lParam, last[r.wParam] + 1) << "thread " << r.wParam;
    last[r.wParam] = r.lParam;
  }
  EXPECT_EQ(arrived, kThreads * kEach);
}

TEST(MessageQueue, PeekWithoutRemoveLeavesTheMessage) {
  RecordingWindow window;
  PostMessage(window.hwnd(), kPing, 7, 0);
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, window.hwnd(), kPing, kPing, PM_NOREMOVE));
  EXPECT_EQ(msg.wParam, 7u);
  ASSERT_TRUE(PeekMessage(&msg, window.hwnd(), kPing, kPing, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 7u);
  EXPECT_FALSE(PeekMessage(&msg, window.hwnd(), kPing, kPing, PM_REMOVE));
}

// ---- Filtered retrieval ----

// A retrieval's window filter: none, thread messages alone (-1), or a window with the windows in it.
enum class WindowFilter { kNone, kThreadOnly, kParent, kChild, kOther };

struct FilterCase {
  const char* name;
  WindowFilter window;
  UINT first, last;
};

const FilterCase kFilterCases[] = {
    {"Everything", WindowFilter::kNone, 0, 0},
    {"OneMessageOfEveryWindow", WindowFilter::kNone, WM_APP + 3, WM_APP + 3},
    {"ARangeOfEveryWindow", WindowFilter::kNone, WM_APP + 2, WM_APP + 3},
    {"ThreadMessages", WindowFilter::kThreadOnly, 0, 0},
    {"ThreadMessagesOfARange", WindowFilter::kThreadOnly, WM_APP + 1, WM_APP + 2},
    {"AWindowAndItsChild", WindowFilter::kParent, 0, 0},
    {"AWindowAndItsChildInARange", WindowFilter::kParent, WM_APP + 2, WM_APP + 4},
    {"TheChildAlone", WindowFilter::kChild, WM_APP + 1, WM_APP + 4},
    {"AnotherWindowsMessage", WindowFilter::kOther, WM_APP + 4, WM_APP + 4},
};

class FilteredRetrieval : public ::testing::TestWithParam<FilterCase> {};

// Messages of four numbers to a window, its child, another window and the thread, some of them put
// first, in a fixed mixed order; the case's filter takes exactly the ones it asks for, in the order the
// queue holds them, and what stays comes out after in its own order.
TEST_P(FilteredRetrieval, TakesItsMessagesInOrderAndLeavesTheRestInOrder) {
  const FilterCase& c = GetParam();
  RecordingWindow parent, other;
  RecordingWindow child(parent.hwnd(), WS_CHILD);
  const HWND targets[] = {parent.hwnd(), child.hwnd(), other.hwnd(), nullptr};
  PumpPending();

  struct Posted {
    HWND hwnd;
    UINT message;
    WPARAM number;
  };
  std::deque<Posted> expected;  // the queue as it must hold them
  unsigned seed = 12345;
  for (WPARAM number = 0; number < 600; ++number) {
    seed = seed * 1103515245u + 12345u;
    const Posted post{targets[(seed >> 8) % 4], WM_APP + 1 + static_cast<UINT>((seed >> 12) % 4), number};
    const bool first = post.hwnd && (seed >> 16) % 17 == 0;
    if (first) {
      ASSERT_TRUE(qh::ui::PostMessageFirst(post.hwnd, post.message, post.number, 0));
      expected.push_front(post);
    } else {
      ASSERT_TRUE(post.hwnd ? PostMessage(post.hwnd, post.message, post.number, 0)
                            : PostThreadMessage(GetCurrentThreadId(), post.message, post.number, 0));
      expected.push_back(post);
    }
  }

  HWND filter = nullptr;
  switch (c.window) {
    case WindowFilter::kNone: break;
    case WindowFilter::kThreadOnly: filter = reinterpret_cast<HWND>(-1); break;
    case WindowFilter::kParent: filter = parent.hwnd(); break;
    case WindowFilter::kChild: filter = child.hwnd(); break;
    case WindowFilter::kOther: filter = other.hwnd(); break;
  }
  const auto taken = [&](const Posted& post) {
    const bool window = c.window == WindowFilter::kNone ||
                        (c.window == WindowFilter::kThreadOnly && !post.hwnd) ||
                        (c.window == WindowFilter::kParent && (post.hwnd == parent.hwnd() || post.hwnd == child.hwnd())) ||
                        (c.window == WindowFilter::kChild && post.hwnd == child.hwnd()) ||
                        (c.window == WindowFilter::kOther && post.hwnd == other.hwnd());
    return window && ((c.first == 0 && c.last == 0) || (post.message >= c.first && post.message <= c.last));
  };
  std::vector<WPARAM> want, rest;
  for (const Posted& post : expected) (taken(post) ? want : rest).push_back(post.number);
  ASSERT_FALSE(want.empty()) << "the case takes nothing of what was posted";

  // A look without removing shows the message the next removal takes.
  std::vector<WPARAM> got;
  MSG msg, peeked;
  while (PeekMessage(&peeked, filter, c.first, c.last, PM_NOREMOVE) && peeked.message > WM_APP &&
         peeked.message <= WM_APP + 4) {
    ASSERT_TRUE(PeekMessage(&msg, filter, c.first, c.last, PM_REMOVE));
    ASSERT_EQ(msg.wParam, peeked.wParam);
    ASSERT_EQ(msg.hwnd, peeked.hwnd);
    got.push_back(msg.wParam);
  }
  EXPECT_EQ(got, want);

  std::vector<WPARAM> after;
  while (PeekMessage(&msg, nullptr, WM_APP + 1, WM_APP + 4, PM_REMOVE)) after.push_back(msg.wParam);
  EXPECT_EQ(after, rest);
}

INSTANTIATE_TEST_SUITE_P(Filters, FilteredRetrieval, ::testing::ValuesIn(kFilterCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MessageQueue, AFilteredLookDropsTheMessagesOfAWindowThatWentAway) {
  RecordingWindow stays;
  auto goes = std::make_unique<RecordingWindow>();
  const HWND gone = goes->hwnd();
  ASSERT_TRUE(PostMessage(gone, kPing, 1, 0));
  ASSERT_TRUE(PostMessage(stays.hwnd(), kPing, 2, 0));
  ASSERT_TRUE(PostMessage(gone, kPing, 3, 0));
  goes.reset();
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, nullptr, kPing, kPing, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, stays.hwnd());
  EXPECT_EQ(msg.wParam, 2u);
  EXPECT_FALSE(PeekMessage(&msg, nullptr, kPing, kPing, PM_REMOVE));
}

// The median time of a look for a message that is not there, with what waits now.
std::chrono::nanoseconds MedianLook(HWND window) {
  std::vector<std::chrono::nanoseconds> times;
  MSG msg;
  for (int i = 0; i < 301; ++i) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(PeekMessage(&msg, window, kPing, kPing, PM_NOREMOVE));
    times.push_back(std::chrono::steady_clock::now() - start);
  }
  std::nth_element(times.begin(), times.begin() + 150, times.end());
  return times[150];
}

// A run serves a few messages between its steps while notices it does not serve keep arriving: a look
// for its own messages costs what it costs with none of them waiting. (A walk over the 100,000 waiting
// costs thousands of times more.)
TEST(MessageQueue, ALookCostsTheSameWhateverElseWaits) {
  RecordingWindow window;
  PumpPending();
  for (WPARAM i = 0; i < 10; ++i) ASSERT_TRUE(PostMessage(window.hwnd(), kPing + 1, i, 0));
  const auto few = MedianLook(window.hwnd());
  for (WPARAM i = 10; i < 100000; ++i) ASSERT_TRUE(PostMessage(window.hwnd(), kPing + 1, i, 0));
  const auto many = MedianLook(window.hwnd());
  EXPECT_LT(many, 20 * few + std::chrono::microseconds(20))
      << "with 10 waiting " << few.count() << " ns, with 100,000 " << many.count() << " ns";
  MSG msg;
  WPARAM next = 0;
  while (PeekMessage(&msg, window.hwnd(), kPing + 1, kPing + 1, PM_REMOVE)) ASSERT_EQ(msg.wParam, next++);
  EXPECT_EQ(next, 100000u);
}

// Between two steps a run serves what waits in its ranges for a while, not a count of messages: cheap
// notices that come by the thousand (the listener's word on each connection) are all served, where a
// few dozen a step fell behind them. A range that never runs dry still lets the work go on.
TEST(BusyRunServing, AThousandCheapMessagesAreServedInAFewTurnsAndAFloodStillEnds) {
  RecordingWindow window;
  PumpPending();
  {
    qh::ui::BusyRun run(window.hwnd(), {{kPing, kPing}});
    for (WPARAM i = 0; i < 1000; ++i) ASSERT_TRUE(PostMessage(window.hwnd(), kPing, i, 0));
    // One turn serves them all unless the machine takes the thread away for long; 64 a turn took 16.
    int turns = 0;
    while (window.Count(kPing) < 1000 && turns < 16) {
      EXPECT_TRUE(run.KeepAnswering());
      ++turns;
    }
    EXPECT_EQ(window.Count(kPing), 1000);
    EXPECT_LE(turns, 4);
  }
  // Each message served brings the next one: the turn ends all the same.
  window.react = [&](UINT m, WPARAM, LPARAM, LRESULT&) {
    if (m == kPing) PostMessage(window.hwnd(), kPing, 0, 0);
    return m == kPing;
  };
  qh::ui::BusyRun run(window.hwnd(), {{kPing, kPing}});
  ASSERT_TRUE(PostMessage(window.hwnd(), kPing, 0, 0));
  const int before = window.Count(kPing);
  EXPECT_TRUE(run.KeepAnswering());
  EXPECT_GT(window.Count(kPing), before);
  window.react = nullptr;
  MSG msg;
  while (PeekMessage(&msg, window.hwnd(), kPing, kPing, PM_REMOVE)) {
  }
}

// A step slower than the least serving time (a disk that takes a second to sync a song's row) gives the
// ranges as long as it took: with a fixed time the port's share of the thread shrank as the steps slowed,
// and notices that come at a steady pace piled up behind the work until no request was answered.
TEST(BusyRunServing, ASlowStepGivesTheRangesAsLongAsItTook) {
  RecordingWindow window;
  PumpPending();
  // Each message takes a millisecond or more to serve, and more wait than one turn serves.
  window.react = [](UINT m, WPARAM, LPARAM, LRESULT&) {
    if (m == kPing) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return m == kPing;
  };
  constexpr int kWaiting = 3000;
  {
    qh::ui::BusyRun run(window.hwnd(), {{kPing, kPing}});
    for (WPARAM i = 0; i < kWaiting; ++i) ASSERT_TRUE(PostMessage(window.hwnd(), kPing, i, 0));
    ASSERT_TRUE(run.KeepAnswering());  // the turn before the step
    const auto stepStarted = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    const auto servingStarted = std::chrono::steady_clock::now();
    EXPECT_TRUE(run.KeepAnswering());
    const auto serving = std::chrono::steady_clock::now() - servingStarted;
    EXPECT_GE(serving, servingStarted - stepStarted)
        << "served " << std::chrono::duration_cast<std::chrono::milliseconds>(serving).count() << " ms after a step of "
        << std::chrono::duration_cast<std::chrono::milliseconds>(servingStarted - stepStarted).count() << " ms";
    EXPECT_LT(window.Count(kPing), kWaiting) << "the turn did not end while its range still had messages";
  }
  window.react = nullptr;
  MSG msg;
  while (PeekMessage(&msg, window.hwnd(), kPing, kPing, PM_REMOVE)) {
  }
}

// A stop request that comes while the ranges are served ends the serving there, not after as long as
// the step took: a disk that takes seconds a song must not hold the stop for as long again.
TEST(BusyRunServing, AStopRequestEndsTheServingAtOnce) {
  RecordingWindow window;
  PumpPending();
  constexpr int kStopAfter = 20;
  window.react = [&](UINT m, WPARAM, LPARAM, LRESULT&) {
    if (m != kPing) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (window.Count(kPing) == kStopAfter) PostQuitMessage(0);
    return true;
  };
  {
    qh::ui::BusyRun run(window.hwnd(), {{kPing, kPing}, {kPing, kPing}});
    ASSERT_TRUE(run.KeepAnswering());  // the turn before the step
    const auto stepStarted = std::chrono::steady_clock::now();
    for (WPARAM i = 0; i < 3000; ++i) ASSERT_TRUE(PostMessage(window.hwnd(), kPing, i, 0));
    std::this_thread::sleep_until(stepStarted + std::chrono::milliseconds(400));
    EXPECT_FALSE(run.KeepAnswering());
    EXPECT_EQ(run.StoppedBy(), qh::ui::BusyRun::Stop::kStopRequest);
    EXPECT_EQ(window.Count(kPing), kStopAfter) << "the serving went on after the stop request came";
  }
  window.react = nullptr;
  MSG msg;
  EXPECT_TRUE(PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the stop request was taken out";
  while (PeekMessage(&msg, window.hwnd(), kPing, kPing, PM_REMOVE)) {
  }
}

TEST(MessageQueue, QuitComesAfterThePostedMessages) {
  RecordingWindow window;
  PostMessage(window.hwnd(), kPing, 1, 0);
  PostQuitMessage(3);
  PostMessage(window.hwnd(), kPing, 2, 0);
  MSG msg;
  std::vector<UINT> order;
  while (GetMessage(&msg, nullptr, 0, 0)) {
    order.push_back(msg.message);
    DispatchMessage(&msg);
  }
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 3u);
  EXPECT_EQ(std::count(order.begin(), order.end(), kPing), 2);
}

TEST(MessageQueue, SendFromAnotherThreadRunsOnTheOwnerAndReturnsTheResult) {
  RecordingWindow window;
  DWORD ownerThread = GetCurrentThreadId();
  DWORD handledOn = 0;
  window.react = [&](UINT m, WPARAM w, LPARAM, LRESULT& result) {
    if (m != kPing) return false;
    handledOn = GetCurrentThreadId();
    result = static_cast<LRESULT>(w * 2);
    return true;
  };
  std::atomic<LRESULT> answer{0};
  std::thread sender([&] { answer = SendMessage(window.hwnd(), kPing, 21, 0); });
  PumpUntil([&] { return answer.load() != 0; });
  sender.join();
  EXPECT_EQ(answer.load(), 42);
  EXPECT_EQ(handledOn, ownerThread);
}

TEST(MessageQueue, ThreadMessagesReachTheThreadQueue) {
  // The worker's state is its own too: a worker that never made its queue is left behind.
  struct Worker {
    std::atomic<DWORD> id{0};
    std::atomic<int> got{0};
  };
  auto state = std::make_shared<Worker>();
  std::atomic<DWORD>& workerId = state->id;
  std::atomic<int>& got = state->got;
  std::thread worker([state] {
    MSG msg;
    PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);  // makes the queue
    state->id = GetCurrentThreadId();
    while (GetMessage(&msg, nullptr, 0, 0))
      if (msg.message == kPing && msg.hwnd == nullptr) state->got = static_cast<int>(msg.wParam);
  });
  if (!qh::testing::WaitUntil([&] { return workerId != 0; })) {
    worker.detach();
    FAIL() << "the worker thread made no queue within 30 s";
  }
  EXPECT_TRUE(PostThreadMessage(workerId, kPing, 5, 0));
  EXPECT_TRUE(PostThreadMessage(workerId, WM_QUIT, 0, 0));
  worker.join();
  EXPECT_EQ(got.load(), 5);
  SetLastError(0);
  EXPECT_FALSE(PostThreadMessage(workerId, kPing, 0, 0));  // its queue ended with it
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_THREAD_ID));
}

// ---- Timers ----

// The WM_TIMER messages of timer `id` that `window` got.
int TimerTicks(const RecordingWindow& window, UINT_PTR id) {
  int ticks = 0;
  for (const Received& r : window.received) ticks += r.message == WM_TIMER && r.wParam == id ? 1 : 0;
  return ticks;
}

// Pumps until a control timer of `period` ms on `window` (id kControlTimer) ticked `ticks` times: a
// timer of that period that were still alive would have ticked by then, whereas a fixed pause may end
// before a loaded machine has pumped at all.
constexpr UINT_PTR kControlTimer = 99;
bool ControlTicked(RecordingWindow& window, UINT period, int ticks) {
  if (SetTimer(window.hwnd(), kControlTimer, period, nullptr) != kControlTimer) return false;
  const bool ticked = PumpUntil([&] { return TimerTicks(window, kControlTimer) >= ticks; }, 30s);
  KillTimer(window.hwnd(), kControlTimer);
  return ticked;
}

TEST(Timers, TimerRepeatsAndStopsWhenKilled) {
  RecordingWindow window;
  ASSERT_EQ(SetTimer(window.hwnd(), 4, 20, nullptr), 4u);
  EXPECT_TRUE(PumpUntil([&] { return window.Count(WM_TIMER) >= 3; }));
  EXPECT_TRUE(KillTimer(window.hwnd(), 4));
  const int before = TimerTicks(window, 4);
  ASSERT_TRUE(ControlTicked(window, 20, 3)) << "a control timer did not tick";
  EXPECT_EQ(TimerTicks(window, 4), before);
  EXPECT_FALSE(KillTimer(window.hwnd(), 4));
}

TEST(Timers, SettingATimerAgainReplacesIt) {
  struct Case {
    UINT first, second;
    bool firesSoon;  // within a few of the short period, long before the long one
  };
  for (Case c : {Case{5000, 20, true}, Case{20, 5000, false}}) {
    RecordingWindow window;
    ASSERT_NE(SetTimer(window.hwnd(), 1, c.first, nullptr), 0u);
    ASSERT_NE(SetTimer(window.hwnd(), 1, c.second, nullptr), 0u);
    if (c.firesSoon) {
      // A loaded machine may pump late, but never five seconds late.
      EXPECT_TRUE(PumpUntil([&] { return TimerTicks(window, 1) > 0; }, 4000ms)) << c.first << " then " << c.second;
    } else {
      ASSERT_TRUE(ControlTicked(window, c.first, 3)) << "a control timer did not tick";
      EXPECT_EQ(TimerTicks(window, 1), 0) << c.first << " then " << c.second;
    }
    EXPECT_EQ(TimerTicks(window, 1) + TimerTicks(window, kControlTimer), window.Count(WM_TIMER)) << "ticks of no timer set";
  }
}

TEST(Timers, OneTimerNeverQueuesUpBehindABusyHandler) {
  RecordingWindow window;
  int ticks = 0;
  std::chrono::steady_clock::time_point slowEnded;
  // The busy handler is the case: its first tick takes twenty periods.
  window.react = [&](UINT m, WPARAM, LPARAM, LRESULT&) {
    if (m == WM_TIMER && ++ticks == 1) {
      std::this_thread::sleep_for(200ms);
      slowEnded = std::chrono::steady_clock::now();
    }
    return false;
  };
  SetTimer(window.hwnd(), 1, 10, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return ticks >= 9; }, 30s)) << ticks << " ticks";
  // After the slow tick the next ones come one period apart, not as a burst of the missed ones: the
  // tick due at once, one more whose period had begun, then one per period. A loaded machine that pumps
  // late lengthens the time as much as it spreads the ticks, so the bound holds there too.
  const auto since = std::chrono::steady_clock::now() - slowEnded;
  EXPECT_LE(ticks - 1, 2 + static_cast<int>(since / 10ms))
      << ticks - 1 << " ticks in " << std::chrono::duration_cast<std::chrono::milliseconds>(since).count() << " ms";
}

TEST(Timers, SetTimerFailsForOtherThreadsWindowsAndWhenTimersRunOut) {
  RecordingWindow window;
  std::atomic<UINT_PTR> fromOther{99};
  std::thread other([&] { fromOther = SetTimer(window.hwnd(), 1, 100, nullptr); });
  other.join();
  EXPECT_EQ(fromOther.load(), 0u);

  qh::ui::testing::SetTimerLimit(2);
  EXPECT_NE(SetTimer(window.hwnd(), 1, 100, nullptr), 0u);
  EXPECT_NE(SetTimer(window.hwnd(), 2, 100, nullptr), 0u);
  EXPECT_NE(SetTimer(window.hwnd(), 2, 200, nullptr), 0u);  // resetting needs no new timer
  SetLastError(0);
  EXPECT_EQ(SetTimer(window.hwnd(), 3, 100, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_SYSTEM_RESOURCES));
  qh::ui::testing::ResetTimerLimit();
  EXPECT_NE(SetTimer(window.hwnd(), 3, 100, nullptr), 0u);
}

TEST(Timers, TimersOfADestroyedWindowStop) {
  auto window = std::make_unique<RecordingWindow>();
  SetTimer(window->hwnd(), 1, 10, nullptr);
  HWND hwnd = window->hwnd();
  window.reset();
  EXPECT_FALSE(KillTimer(hwnd, 1));
}

// ---- Modal loops ----

class ModalHost : public CWnd {
 public:
  int timerTicks = 0;
  int pings = 0;
  afx_msg void OnTimer(UINT_PTR id) {
    ++timerTicks;
    if (timerTicks == 3) EndModalLoop(77);
  }
  afx_msg LRESULT OnPing(WPARAM, LPARAM) {
    ++pings;
    return 0;
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(ModalHost, CWnd)
ON_WM_TIMER()
ON_MESSAGE(kPing, OnPing)
END_MESSAGE_MAP()

TEST(ModalLoop, TimersAndPostsFlowInsideANestedModalLoop) {
  ModalHost host;
  ASSERT_TRUE(host.CreateEx(0, AfxRegisterWndClass(0), "host", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr));
  RecordingWindow other;
  int nestedResult = 0;
  // The outer loop's handler opens the modal loop, as a dialog or a message box does.
  other.react = [&](UINT m, WPARAM, LPARAM, LRESULT&) {
    if (m != kPing) return false;
    host.SetTimer(1, 15);
    host.PostMessage(kPing);
    nestedResult = host.RunModalLoop();
    return true;
  };
  PostMessage(other.hwnd(), kPing, 0, 0);
  PumpUntil([&] { return nestedResult != 0; });
  EXPECT_EQ(nestedResult, 77);
  EXPECT_EQ(host.timerTicks, 3);
  EXPECT_EQ(host.pings, 1);
  host.KillTimer(1);
}

TEST(ModalLoop, QuitEndsTheModalLoopAndReachesTheOuterLoop) {
  ModalHost host;
  ASSERT_TRUE(host.CreateEx(0, AfxRegisterWndClass(0), "host", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr));
  PostQuitMessage(9);
  EXPECT_EQ(host.RunModalLoop(), -1);
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 9u);
}

}  // namespace
