/*
 * Tests the thread object built on host threads: suspended creation, stack sizes, self-deleting
 * objects, ids, priorities, batch scheduling and the Init/Run/Exit order of user-interface
 * threads. Most tests follow one order: CreateThread (often suspended), then ResumeThread, then
 * WaitForSingleObject on m_hThread, then reads of the exit code or of a ThreadProbe that the
 * thread function filled in. Objects on the stack set m_bAutoDelete to FALSE so the object and its
 * handle outlive the thread. HostThreads lists the kernel's threads so a test can see that a host
 * thread really ended.
 */
#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "platform/core/Handle.h"
#include "platform/core/Sync.h"
#include "platform/core/Thread.h"
#include "platform/core/testing/WaitUntil.h"

namespace {

// The kernel's ids of this process's threads now.
std::set<std::string> HostThreads() {
  std::set<std::string> ids;
  std::error_code error;
  // The error_code overload turns a missing or unreadable task folder into an empty set instead of
  // an exception; each entry's name is one thread id.
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error))
    ids.insert(task.path().filename().string());
  return ids;
}

// Written by the started thread and read by the test after its wait, so each field is atomic.
struct ThreadProbe {
  std::atomic<bool> ran{false};
  std::atomic<DWORD> seenThreadId{0};
  std::atomic<CWinThread*> seenThreadObject{nullptr};
};

// Sets ran last, after the id and object are stored; 7 is an exit code the tests read back through
// GetExitCodeThread.
UINT RecordAndReturn7(LPVOID param) {
  auto* probe = static_cast<ThreadProbe*>(param);
  probe->seenThreadId = GetCurrentThreadId();
  probe->seenThreadObject = AfxGetThread();
  probe->ran = true;
  return 7;
}

TEST(Thread, CreatedSuspendedRunsOnlyAfterResumeAndKnowsItsIdBefore) {
  ThreadProbe probe;
  CWinThread thread(&RecordAndReturn7, &probe);
  // The object lives on the stack, so it must not delete itself when the thread ends.
  thread.m_bAutoDelete = FALSE;
  ASSERT_TRUE(thread.CreateThread(CREATE_SUSPENDED));
  ASSERT_NE(thread.m_nThreadID, 0u);
  ASSERT_NE(thread.m_hThread, nullptr);

  // A 50 ms timeout is expected: a suspended thread has neither run nor ended.
  EXPECT_EQ(WaitForSingleObject(thread.m_hThread, 50), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_FALSE(probe.ran);
  DWORD exitCode = 0;
  ASSERT_TRUE(GetExitCodeThread(thread.m_hThread, &exitCode));
  EXPECT_EQ(exitCode, STILL_ACTIVE);

  EXPECT_EQ(thread.ResumeThread(), 1u);  // the previous suspend count
  ASSERT_EQ(WaitForSingleObject(thread.m_hThread, 5000), WAIT_OBJECT_0);
  EXPECT_TRUE(probe.ran);
  EXPECT_EQ(probe.seenThreadId, thread.m_nThreadID);
  EXPECT_EQ(probe.seenThreadObject, &thread);
  ASSERT_TRUE(GetExitCodeThread(thread.m_hThread, &exitCode));
  EXPECT_EQ(exitCode, 7u);
  EXPECT_EQ(thread.ResumeThread(), 0u);  // resuming a thread that is not suspended changes nothing
}

// Signals the event from its destructor, so a test can wait for an object it no longer owns to be
// deleted; the event handle stays the caller's to close.
class DeletionSignal : public CWinThread {
 public:
  DeletionSignal(AFX_THREADPROC proc, LPVOID param, HANDLE deleted) : CWinThread(proc, param), deleted_(deleted) {}
  ~DeletionSignal() override { SetEvent(deleted_); }

 private:
  HANDLE deleted_;
};

// Reads the stack the host actually gave the calling thread; if the attributes cannot be read it
// stores 0, which fails every lower bound below.
UINT RecordStackSize(LPVOID param) {
  pthread_attr_t attributes;
  size_t size = 0;
  if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
    pthread_attr_getstacksize(&attributes, &size);
    pthread_attr_destroy(&attributes);
  }
  *static_cast<std::atomic<size_t>*>(param) = size;
  return 0;
}

TEST(Thread, AStackSizeGivesTheThreadThatStackAndNoneTheDefault) {
  struct Case {
    UINT asked;
    size_t atLeast;
    size_t atMost;
  };
  // Each case bounds the stack that results: asking 256 KiB must give 256 to 320 KiB, the 64 KiB
  // slack leaving room for the host's rounding.
  const Case cases[] = {
      {256 * 1024, 256 * 1024, 256 * 1024 + 64 * 1024},
      {1, static_cast<size_t>(PTHREAD_STACK_MIN), static_cast<size_t>(PTHREAD_STACK_MIN) + 64 * 1024},  // never below the host's minimum
      {0, 1024 * 1024, SIZE_MAX},                              // the host's default
  };
  for (const Case& c : cases) {
    std::atomic<size_t> size{0};
    CWinThread thread(&RecordStackSize, &size);
    thread.m_bAutoDelete = FALSE;
    ASSERT_TRUE(thread.CreateThread(0, c.asked));
    ASSERT_EQ(WaitForSingleObject(thread.m_hThread, 5000), WAIT_OBJECT_0);
    EXPECT_GE(size.load(), c.atLeast) << c.asked;
    EXPECT_LE(size.load(), c.atMost) << c.asked;
  }
}

TEST(Thread, AutoDeleteObjectDeletesItselfWhenTheThreadEnds) {
  ThreadProbe probe;
  HANDLE deleted = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  // Made with new and never deleted here: the auto-delete path must delete it, and the event it
  // sets proves that.
  auto* thread = new DeletionSignal(&RecordAndReturn7, &probe, deleted);
  ASSERT_TRUE(thread->CreateThread(CREATE_SUSPENDED));
  EXPECT_EQ(thread->ResumeThread(), 1u);
  EXPECT_EQ(WaitForSingleObject(deleted, 5000), WAIT_OBJECT_0);
  EXPECT_TRUE(probe.ran);
  CloseHandle(deleted);
}

TEST(Thread, AutoDeleteThreadsThatEndAtOnceLeaveNothingBehind) {
  // Static because the thread function is a lambda without captures; reset so a repeated run of
  // the test starts from zero.
  static std::atomic<int> ended{0};
  ended = 0;
  constexpr int kThreads = 50;
  for (int i = 0; i < kThreads; ++i) {
    // Not suspended: each thread may end and delete its object before AfxBeginThread returns.
    ASSERT_NE(AfxBeginThread([](LPVOID) -> UINT { return ++ended, 0u; }, nullptr), nullptr);
  }
  // WaitUntil polls; on failure the message shows how many of the 50 ended.
  EXPECT_TRUE(qh::testing::WaitUntil([] { return ended == kThreads; })) << ended << " of " << kThreads << " threads ended";
}

TEST(Thread, ObjectDestroyedBeforeResumeNeverRunsItsCode) {
  ThreadProbe probe;
  // Snapshot of host threads before the object exists, so any thread id not in it belongs to the
  // object's host thread.
  const std::set<std::string> before = HostThreads();
  {
    CWinThread thread(&RecordAndReturn7, &probe);
    // The object is destroyed at the end of this block while its thread is still suspended.
    ASSERT_TRUE(thread.CreateThread(CREATE_SUSPENDED));
  }
  // Its host thread has ended: had it run the code, the probe would show it by now.
  EXPECT_TRUE(qh::testing::WaitUntil([&] {
    for (const std::string& id : HostThreads())
      if (!before.count(id)) return false;
    return true;
  })) << "the host thread of the destroyed object did not end";
  EXPECT_FALSE(probe.ran);
}

TEST(Thread, AfxBeginThreadStartsAtOnceAndIdsAreUnique) {
  constexpr int kThreads = 8;
  ThreadProbe probes[kThreads];
  std::vector<CWinThread*> threads;
  // Seeded with the caller's id, so a size of kThreads + 1 means every new id differs from the
  // others and from the caller's.
  std::set<DWORD> ids{GetCurrentThreadId()};
  for (auto& probe : probes) {
    CWinThread* thread = AfxBeginThread(&RecordAndReturn7, &probe, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    ASSERT_NE(thread, nullptr);
    // Turning auto-delete off is possible here only because the thread is still suspended; the
    // loop below deletes each object itself.
    thread->m_bAutoDelete = FALSE;
    ids.insert(thread->m_nThreadID);
    threads.push_back(thread);
  }
  EXPECT_EQ(ids.size(), static_cast<size_t>(kThreads + 1));
  // All ids are collected before any thread runs.
  for (CWinThread* thread : threads) thread->ResumeThread();
  for (CWinThread* thread : threads) {
    EXPECT_EQ(WaitForSingleObject(thread->m_hThread, 5000), WAIT_OBJECT_0);
    delete thread;
  }
  for (auto& probe : probes) EXPECT_TRUE(probe.ran);
}

TEST(Thread, PriorityIsRecordedAndInvalidHandleIsAnError) {
  ThreadProbe probe;
  CWinThread thread(&RecordAndReturn7, &probe);
  thread.m_bAutoDelete = FALSE;
  ASSERT_TRUE(thread.CreateThread(CREATE_SUSPENDED));
  EXPECT_EQ(thread.GetThreadPriority(), THREAD_PRIORITY_NORMAL);
  EXPECT_TRUE(thread.SetThreadPriority(THREAD_PRIORITY_BELOW_NORMAL));
  EXPECT_EQ(GetThreadPriority(thread.m_hThread), THREAD_PRIORITY_BELOW_NORMAL);
  thread.ResumeThread();
  EXPECT_EQ(WaitForSingleObject(thread.m_hThread, 5000), WAIT_OBJECT_0);

  HANDLE bogus = reinterpret_cast<HANDLE>(0x7FFF0000);
  EXPECT_EQ(GetThreadPriority(bogus), THREAD_PRIORITY_ERROR_RETURN);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  // ResumeThread reports failure as (DWORD)-1.
  EXPECT_EQ(ResumeThread(bogus), 0xFFFFFFFFu);
}

TEST(Thread, BatchSchedulingAppliesToTheCallingThreadOnly) {
  std::atomic<int> policyAfter{-1};
  std::atomic<int> otherThreadsPolicy{-1};
  std::atomic<bool> accepted{false};
  std::thread batch([&] {
    accepted = qh::ScheduleCallingThreadAsBatch();
    policyAfter = sched_getscheduler(0);
    std::thread child([&] { otherThreadsPolicy = sched_getscheduler(0); });
    child.join();
  });
  batch.join();
  ASSERT_TRUE(accepted.load()) << "an unprivileged thread may always move to the batch policy";
  EXPECT_EQ(policyAfter.load(), SCHED_BATCH);
  EXPECT_EQ(sched_getscheduler(0), SCHED_OTHER) << "the test's own thread is untouched";
  // A thread started by a batch thread inherits the policy (the host's rule): a thread that a
  // connection thread starts is a batch thread too.
  EXPECT_EQ(otherThreadsPolicy.load(), SCHED_BATCH);
}

// A user-interface thread: the layer above supplies Run; here it records the calls.
class SequenceThread : public CWinThread {
 public:
  // No thread function is given, so the thread runs the virtual InitInstance, Run and
  // ExitInstance; each appends one letter to sequence.
  explicit SequenceThread(bool initSucceeds) : initSucceeds_(initSucceeds) { m_bAutoDelete = FALSE; }
  BOOL InitInstance() override {
    sequence += "I";
    return initSucceeds_;
  }
  int Run() override {
    sequence += "R";
    // The base Run decides when the thread loop ends.
    return CWinThread::Run();
  }
  int ExitInstance() override {
    sequence += "X";
    // 42 becomes the thread's exit code whether or not Run was reached.
    return 42;
  }
  std::string sequence;

 private:
  bool initSucceeds_;
};

TEST(Thread, UserInterfaceThreadRunsInitRunExitAndExitAlsoAfterFailedInit) {
  struct Case {
    bool initSucceeds;
    const char* sequence;
  };
  // When InitInstance fails, Run is skipped but ExitInstance still runs, so the expected sequence
  // is "IX" and the exit code is still 42.
  for (const Case& c : {Case{true, "IRX"}, Case{false, "IX"}}) {
    SequenceThread thread(c.initSucceeds);
    ASSERT_TRUE(thread.CreateThread());
    // The object is passed where a handle is expected, so it converts to its thread handle.
    ASSERT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(thread.sequence, c.sequence);
    DWORD exitCode = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &exitCode));
    EXPECT_EQ(exitCode, 42u);
  }
}

TEST(Thread, CurrentThreadPseudoHandleNamesTheCallingThread) {
  EXPECT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL));
  EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_NORMAL);
  DWORD exitCode = 0;
  EXPECT_TRUE(GetExitCodeThread(GetCurrentThread(), &exitCode));
  EXPECT_EQ(exitCode, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(GetCurrentThread(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
}

}  // namespace
