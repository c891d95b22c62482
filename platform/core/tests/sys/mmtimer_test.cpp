#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/core/Handle.h"
#include "platform/core/MmTimer.h"
#include "platform/core/Sync.h"
#include "platform/core/testing/ThreadSleeps.h"
#include "platform/core/testing/WaitUntil.h"

namespace {

struct TickProbe {
  std::atomic<int> ticks{0};
  std::atomic<UINT> lastId{0};
  int killAt = 0;               // the callback kills its own timer at this tick
  CEvent* holdInCallback = nullptr;  // each callback waits inside until this is set
  std::atomic<bool> inside{false};
  CEvent firstTick{FALSE, TRUE};
};

void CountTick(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  auto* probe = reinterpret_cast<TickProbe*>(user);
  probe->inside = true;
  probe->lastId = id;
  const int tick = ++probe->ticks;
  probe->firstTick.SetEvent();
  if (probe->holdInCallback) probe->holdInCallback->Lock(60000);
  if (tick == probe->killAt) {
    EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
  }
  probe->inside = false;
}

UINT Start(TickProbe& probe, UINT delay, UINT flags) {
  return timeSetEvent(delay, 0, &CountTick, reinterpret_cast<DWORD_PTR>(&probe), flags);
}

// Whether a control timer of `period` ms, started now, ticked `ticks` times. All timers share one
// thread: once the control has ticked so often, a timer of that period which were still alive would
// have ticked too, whereas after a fixed pause a loaded machine may not have run the thread at all.
bool ControlTicked(UINT period, int ticks) {
  TickProbe control;
  const UINT id = Start(control, period, TIME_PERIODIC);
  if (id == 0) return false;
  const bool ticked = qh::testing::WaitUntil([&] { return control.ticks >= ticks; });
  timeKillEvent(id);
  return ticked;
}

TEST(MmTimer, PeriodicTimerTicksUntilKilledAndNotAfter) {
  TickProbe probe;
  // The clock starts before the timer does: a test thread that a loaded machine holds back after the
  // start would otherwise leave ticks out of the time they had.
  const DWORD start = timeGetTime();
  const UINT id = Start(probe, 20, TIME_PERIODIC);
  ASSERT_NE(id, 0u);
  // A quarter of a second of ticks at the least; a loaded machine may take longer for the first ones.
  EXPECT_TRUE(qh::testing::WaitUntil([&] { return probe.ticks >= 2 && timeGetTime() - start >= 250; }))
      << "ticks " << probe.ticks;
  EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
  const DWORD elapsed = timeGetTime() - start;
  const int ticksAtKill = probe.ticks;
  EXPECT_GE(ticksAtKill, 2);
  EXPECT_LE(ticksAtKill, static_cast<int>(elapsed / 20) + 2);  // a late timer never bursts
  EXPECT_EQ(probe.lastId, id);
  ASSERT_TRUE(ControlTicked(20, 3)) << "a control timer did not tick";
  EXPECT_EQ(probe.ticks, ticksAtKill);
  EXPECT_EQ(timeKillEvent(id), MMSYSERR_INVALPARAM);
}

TEST(MmTimer, OneShotTimerFiresOnceAndIsGoneAfterwards) {
  TickProbe probe;
  const UINT id = Start(probe, 30, TIME_ONESHOT | TIME_CALLBACK_FUNCTION);
  ASSERT_NE(id, 0u);
  EXPECT_EQ(probe.ticks, 0);
  ASSERT_TRUE(probe.firstTick.Lock(30000));
  ASSERT_TRUE(ControlTicked(30, 3)) << "a control timer did not tick";
  EXPECT_EQ(probe.ticks, 1);
  EXPECT_EQ(timeKillEvent(id), MMSYSERR_INVALPARAM);
}

TEST(MmTimer, CallbackCanKillItsOwnTimer) {
  TickProbe probe;
  probe.killAt = 3;
  const UINT id = Start(probe, 10, TIME_PERIODIC);
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(qh::testing::WaitUntil([&] { return probe.ticks >= 3; })) << "ticks " << probe.ticks;
  ASSERT_TRUE(ControlTicked(10, 5)) << "a control timer did not tick";
  EXPECT_EQ(probe.ticks, 3);
  EXPECT_EQ(timeKillEvent(id), MMSYSERR_INVALPARAM);
}

TEST(MmTimer, KillFromAnotherThreadWaitsForTheRunningCallback) {
  TickProbe probe;
  CEvent release(FALSE, TRUE);
  probe.holdInCallback = &release;
  const UINT id = Start(probe, 10, TIME_PERIODIC);
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(probe.firstTick.Lock(30000));
  EXPECT_TRUE(probe.inside);
  std::atomic<pid_t> killer{0};
  std::atomic<bool> killed{false}, insideAtKill{true};
  std::thread kill([&] {
    killer = qh::testing::KernelThreadId();
    EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
    insideAtKill = probe.inside.load();
    killed = true;
  });
  // The callback is held inside: the kill must wait for it, asleep.
  EXPECT_TRUE(qh::testing::WaitUntil([&] { return killed || (killer != 0 && qh::testing::ThreadSleeps(killer)); }));
  EXPECT_FALSE(killed) << "the kill returned while the callback was still running";
  release.SetEvent();
  kill.join();
  EXPECT_FALSE(insideAtKill) << "the callback that was running had not finished when the kill returned";
  const int ticks = probe.ticks;
  ASSERT_TRUE(ControlTicked(10, 3)) << "a control timer did not tick";
  EXPECT_EQ(probe.ticks, ticks);
}

TEST(MmTimer, RefusesBadArguments) {
  TickProbe probe;
  const auto user = reinterpret_cast<DWORD_PTR>(&probe);
  EXPECT_EQ(timeSetEvent(0, 0, &CountTick, user, TIME_PERIODIC), 0u);
  EXPECT_EQ(timeSetEvent(QH_TIMER_MAX_DELAY + 1, 0, &CountTick, user, TIME_ONESHOT), 0u);
  EXPECT_EQ(timeSetEvent(10, 0, nullptr, user, TIME_ONESHOT), 0u);
  EXPECT_EQ(timeKillEvent(0), MMSYSERR_INVALPARAM);
}

TEST(MmTimer, TimeGetTimeAdvancesInMilliseconds) {
  const DWORD start = timeGetTime();
  Sleep(50);  // the time that passes is what is measured
  const DWORD elapsed = timeGetTime() - start;
  EXPECT_GE(elapsed, 50u);
  EXPECT_LT(elapsed, 2000u);
}

}  // namespace
