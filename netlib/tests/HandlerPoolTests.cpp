// The parked threads that run the listener's handlers: one thread per live job, threads reused
// after their job, ids of their own, and parked threads that end when they are not needed.
#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "netlib/HandlerPool.h"
#include "netlib/tests/TestOwner.h"
#include "platform/core/testing/WaitUntil.h"

namespace {

using namespace std::chrono_literals;

// What the jobs of one test share: where they ran, how many are running, and a gate that holds
// them until the test opens it.
struct JobLog {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<DWORD> hostThreads;
  std::vector<int> policies;  // the host scheduling policy each job ran under
  int running = 0;
  int deleted = 0;
  bool open = true;

  template <class Predicate>
  bool WaitUntil(Predicate ready, std::chrono::milliseconds limit = 10s) {
    std::unique_lock guard(lock);
    return changed.wait_for(guard, limit, ready);
  }
};

// A worker-thread object as the listener's handlers are: auto-deleting, never given a thread.
class Job : public CWinThread {
 public:
  explicit Job(JobLog& log) : CWinThread(&Job::Proc, this), m_log(log) {}
  ~Job() override {
    std::lock_guard guard(m_log.lock);
    ++m_log.deleted;
    m_log.changed.notify_all();
  }

 private:
  static UINT Proc(LPVOID param) {
    JobLog& log = static_cast<Job*>(param)->m_log;
    std::unique_lock guard(log.lock);
    log.hostThreads.push_back(GetCurrentThreadId());
    log.policies.push_back(sched_getscheduler(0));
    ++log.running;
    log.changed.notify_all();
    log.changed.wait(guard, [&] { return log.open; });
    --log.running;
    return 0;
  }
  JobLog& m_log;
};

// The pool's threads alive now, parked or running: the process's only threads that run as batch
// threads.
int PoolThreads() {
  int count = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::error_code error;
    if (task.is_directory(error) && sched_getscheduler(std::stoi(task.path().filename().string())) == SCHED_BATCH)
      ++count;
  }
  return count;
}

class HandlerPool : public ::testing::Test {
 protected:
  // The pool is the process's one: every test starts with no thread of the pool alive, or a thread an
  // earlier test parked would take this test's jobs. Parked threads are not enough to wait for: an
  // earlier test's thread whose job has just ended parks a moment later, and would then park beside
  // this test's own.
  void SetUp() override {
    pool.SetLimits(0, 0);
    ASSERT_TRUE(qh::testing::WaitUntil([&] { return pool.ParkedCount() == 0 && PoolThreads() == 0; }))
        << "the threads of an earlier test did not end: " << pool.ParkedCount() << " parked, " << PoolThreads()
        << " alive";
    pool.SetLimits(CHandlerPool::kDefaultMaxParked, CHandlerPool::kDefaultParkedIdleMs);
  }
  void TearDown() override {
    pool.SetLimits(CHandlerPool::kDefaultMaxParked, CHandlerPool::kDefaultParkedIdleMs);
  }
  CHandlerPool& pool = CHandlerPool::Instance();
};

TEST_F(HandlerPool, IdsNameOneObjectEachAndNeverAPlatformThread) {
  JobLog log;
  std::set<DWORD> ids;
  std::vector<Job*> jobs;
  for (int i = 0; i < 50; ++i) {
    jobs.push_back(new Job(log));
    ASSERT_TRUE(CHandlerPool::AssignId(*jobs.back()));
    DWORD id = jobs.back()->m_nThreadID;
    EXPECT_EQ(id % 4, 2u) << "the platform's thread ids are multiples of four";
    ids.insert(id);
    EXPECT_FALSE(CHandlerPool::AssignId(*jobs.back())) << "an id is given once";
    EXPECT_EQ(jobs.back()->m_nThreadID, id);
  }
  EXPECT_EQ(ids.size(), 50u);
  Job withThread(log);
  ASSERT_TRUE(withThread.CreateThread(CREATE_SUSPENDED));
  DWORD own = withThread.m_nThreadID;
  EXPECT_FALSE(CHandlerPool::AssignId(withThread)) << "an object with a thread keeps its thread's id";
  EXPECT_EQ(withThread.m_nThreadID, own);
  for (Job* job : jobs) delete job;
}

TEST_F(HandlerPool, AnEndedJobLeavesItsThreadParkedForTheNext) {
  pool.SetLimits(4, 10000);
  JobLog log;
  auto* first = new Job(log);
  CHandlerPool::AssignId(*first);
  ASSERT_TRUE(pool.Run(first, 256 * 1024));
  ASSERT_TRUE(log.WaitUntil([&] { return log.deleted == 1; })) << "the job deletes itself after its run";
  ASSERT_TRUE(qh::testing::WaitUntil([&] { return pool.ParkedCount() >= 1; })) << "the job's thread was not parked";
  const int threadsBefore = ProcessThreads();
  auto* second = new Job(log);
  CHandlerPool::AssignId(*second);
  ASSERT_TRUE(pool.Run(second, 256 * 1024));
  ASSERT_TRUE(log.WaitUntil([&] { return log.deleted == 2; }));
  ASSERT_EQ(log.hostThreads.size(), 2u);
  EXPECT_EQ(log.hostThreads[1], log.hostThreads[0]) << "the parked thread ran the next job";
  EXPECT_LE(ProcessThreads(), threadsBefore) << "no thread was made for it";
}

// Connection threads must not preempt the owner's window thread at every wake-up: a job runs as a
// batch thread, on a fresh thread and on a parked one alike, and the thread that hands it over
// keeps its own scheduling.
TEST_F(HandlerPool, JobsRunAsBatchThreadsOnFreshAndParkedThreads) {
  pool.SetLimits(4, 10000);
  JobLog log;
  for (int i = 0; i < 2; ++i) {
    auto* job = new Job(log);
    CHandlerPool::AssignId(*job);
    ASSERT_TRUE(pool.Run(job, 256 * 1024));
    ASSERT_TRUE(log.WaitUntil([&] { return log.deleted == i + 1; }));
    ASSERT_TRUE(qh::testing::WaitUntil([&] { return pool.ParkedCount() >= 1; })) << "job " << i << "'s thread was not parked";
  }
  ASSERT_EQ(log.policies.size(), 2u);
  EXPECT_EQ(log.policies[0], SCHED_BATCH);
  EXPECT_EQ(log.policies[1], SCHED_BATCH);
  EXPECT_EQ(log.hostThreads[1], log.hostThreads[0]) << "the second job ran on the parked thread";
  EXPECT_EQ(sched_getscheduler(0), SCHED_OTHER);
}

TEST_F(HandlerPool, EveryLiveJobHasAThreadOfItsOwn) {
  pool.SetLimits(2, 10000);
  JobLog log;
  log.open = false;  // every job waits until all of them run at once
  constexpr int kJobs = 8;
  for (int i = 0; i < kJobs; ++i) {
    auto* job = new Job(log);
    CHandlerPool::AssignId(*job);
    ASSERT_TRUE(pool.Run(job, 256 * 1024));
  }
  bool allRunning = log.WaitUntil([&] { return log.running == kJobs; });
  {
    std::lock_guard guard(log.lock);
    log.open = true;
    log.changed.notify_all();
  }
  ASSERT_TRUE(allRunning) << "jobs waited for a thread another job held";
  ASSERT_TRUE(log.WaitUntil([&] { return log.deleted == kJobs; }));
  EXPECT_EQ(std::set<DWORD>(log.hostThreads.begin(), log.hostThreads.end()).size(), static_cast<size_t>(kJobs));
  EXPECT_TRUE(qh::testing::WaitUntil([&] { return pool.ParkedCount() == 2; }))
      << pool.ParkedCount() << " parked: threads beyond the parked limit end with their job";
}

TEST_F(HandlerPool, ParkedThreadsEndAfterTheIdleTime) {
  pool.SetLimits(0, 10000);  // none parked to begin with
  // The parked threads leave, and their threads end, a moment after they are told to.
  ASSERT_TRUE(qh::testing::WaitUntil([&] { return pool.ParkedCount() == 0 && PoolThreads() == 0; }))
      << "the pool's threads of earlier tests did not end";
  const int threadsBefore = ProcessThreads();
  pool.SetLimits(8, 10000);
  JobLog log;
  log.open = false;
  for (int i = 0; i < 4; ++i) {
    auto* job = new Job(log);
    CHandlerPool::AssignId(*job);
    ASSERT_TRUE(pool.Run(job, 256 * 1024));
  }
  bool allRunning = log.WaitUntil([&] { return log.running == 4; });
  {
    std::lock_guard guard(log.lock);
    log.open = true;
    log.changed.notify_all();
  }
  ASSERT_TRUE(allRunning);
  ASSERT_TRUE(log.WaitUntil([&] { return log.deleted == 4; }));
  EXPECT_TRUE(qh::testing::WaitUntil([&] { return pool.ParkedCount() == 4; })) << pool.ParkedCount() << " parked of 4";
  EXPECT_GE(ProcessThreads(), threadsBefore + 4) << "their threads wait for the next jobs";
  pool.SetLimits(8, 300);
  qh::testing::WaitUntil([&] { return pool.ParkedCount() == 0 && PoolThreads() == 0; });
  EXPECT_EQ(pool.ParkedCount(), 0u);
  EXPECT_LE(ProcessThreads(), threadsBefore) << "the parked threads have ended";
}

}  // namespace
