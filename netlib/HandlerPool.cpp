#include "netlib/HandlerPool.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>

namespace {

// Thread ids of the platform are multiples of four from 0x1000; these sit between them.
DWORD NextHandlerId() {
  static std::atomic<DWORD> next{0x1002};
  return next.fetch_add(4);
}

}  // namespace

CHandlerPool& CHandlerPool::Instance() {
  static CHandlerPool* pool = new CHandlerPool;  // lives as long as the process, like its threads
  return *pool;
}

bool CHandlerPool::AssignId(CWinThread& job) {
  if (job.m_hThread != nullptr || job.m_nThreadID != 0) return false;
  job.m_nThreadID = NextHandlerId();
  return true;
}

bool CHandlerPool::Run(CWinThread* job, UINT stackSize) {
  if (job == nullptr || job->m_pfnThreadProc == nullptr) return false;
  Worker* parked = nullptr;
  {
    std::lock_guard guard(m_lock);
    if (!m_parked.empty()) {
      parked = m_parked.back();
      m_parked.pop_back();
    }
  }
  if (parked) {
    {
      std::lock_guard guard(parked->lock);
      parked->job = job;
    }
    parked->wake.notify_one();
    return true;
  }
  // Nobody parked: a new thread, which parks after its first connection.
  Worker* fresh = SpareWorker();
  fresh->job = job;
  if (AfxBeginThread(&CHandlerPool::WorkerProc, fresh, THREAD_PRIORITY_NORMAL, stackSize) != nullptr) return true;
  fresh->job = nullptr;
  std::lock_guard guard(m_lock);
  m_spare.push_back(fresh);
  return false;
}

CHandlerPool::Worker* CHandlerPool::SpareWorker() {
  std::lock_guard guard(m_lock);
  if (m_spare.empty()) return new Worker;
  Worker* worker = m_spare.back();
  m_spare.pop_back();
  return worker;
}

bool CHandlerPool::KeepOneReady(UINT stackSize) {
  constexpr auto kParkWait = std::chrono::seconds(10);
  {
    std::lock_guard guard(m_lock);
    ++m_readyReservations;  // before the thread parks, so it may stay whatever the parked limit
    if (!m_parked.empty()) return true;
  }
  Worker* fresh = SpareWorker();
  fresh->job = nullptr;
  const bool made = AfxBeginThread(&CHandlerPool::WorkerProc, fresh, THREAD_PRIORITY_NORMAL, stackSize) != nullptr;
  const int error = errno;
  std::unique_lock lock(m_lock);
  if (!made) m_spare.push_back(fresh);
  // The first connection must find it parked, not on its way there.
  if (made && m_parkedChanged.wait_for(lock, kParkWait, [&] { return !m_parked.empty(); })) return true;
  --m_readyReservations;
  LookAgainLocked();
  errno = made ? ETIMEDOUT : error;
  return false;
}

void CHandlerPool::ReleaseReady() {
  std::lock_guard guard(m_lock);
  if (m_readyReservations > 0) --m_readyReservations;
  LookAgainLocked();
}

void CHandlerPool::LookAgainLocked() {
  for (Worker* worker : m_parked) {
    {
      std::lock_guard workerGuard(worker->lock);
      worker->lookAgain = true;
    }
    worker->wake.notify_one();
  }
}

size_t CHandlerPool::ParkedCount() {
  std::lock_guard guard(m_lock);
  return m_parked.size();
}

UINT CHandlerPool::WorkerProc(LPVOID param) {
  Worker& worker = *static_cast<Worker*>(param);
  CHandlerPool& pool = Instance();
  // A connection thread wakes twice a request (the request arrives, the owner's reply is ready) and
  // runs a few microseconds each time. Were it to preempt the owner's window thread at each wake-up,
  // that thread would be switched out in the middle of its messages hundreds of thousands of times a
  // minute under load; as a batch thread it waits for the window thread to sleep or end its slice.
  static std::atomic<bool> refusalTold{false};
  if (!qh::ScheduleCallingThreadAsBatch() && !refusalTold.exchange(true))
    std::fprintf(stderr, "connection threads keep the normal scheduling: %s\n", std::strerror(errno));
  do {
    CWinThread* job;
    {
      std::lock_guard guard(worker.lock);
      job = worker.job;
      worker.job = nullptr;
    }
    if (job) RunJob(job);  // none for a thread made only to be kept ready
  } while (pool.Park(worker));
  return 0;  // the worker is the pool's again: nothing here touches it any more
}

void CHandlerPool::RunJob(CWinThread* job) {
  try {
    job->m_pfnThreadProc(job->m_pThreadParams);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "handler 0x%x ended by an exception: %s\n", static_cast<unsigned>(job->m_nThreadID),
                 error.what());
  } catch (...) {
    std::fprintf(stderr, "handler 0x%x ended by an exception\n", static_cast<unsigned>(job->m_nThreadID));
  }
  job->Delete();
}

void CHandlerPool::SetLimits(size_t maxParked, DWORD parkedIdleMs) {
  std::lock_guard guard(m_lock);
  m_maxParked = maxParked;
  m_parkedIdleMs = parkedIdleMs;
  LookAgainLocked();
}

bool CHandlerPool::LeaveWhenNotNeededLocked(Worker& worker, std::chrono::steady_clock::time_point since) {
  auto it = std::find(m_parked.begin(), m_parked.end(), &worker);
  if (it == m_parked.end()) return false;  // taken out for a job that is on its way
  const bool expired = std::chrono::steady_clock::now() >= since + std::chrono::milliseconds(m_parkedIdleMs);
  if (!expired && m_parked.size() <= ParkedLimitLocked()) return false;
  if (m_readyReservations > 0 && m_parked.size() == 1) return false;  // the one kept ready
  m_parked.erase(it);
  m_spare.push_back(&worker);
  return true;
}

bool CHandlerPool::Park(Worker& worker) {
  const auto since = std::chrono::steady_clock::now();
  auto until = since;
  {
    std::lock_guard guard(m_lock);
    if (m_parked.size() >= ParkedLimitLocked()) {
      m_spare.push_back(&worker);
      return false;
    }
    m_parked.push_back(&worker);
    m_parkedChanged.notify_all();
    until = since + std::chrono::milliseconds(m_parkedIdleMs);
  }
  std::unique_lock lock(worker.lock);
  for (;;) {
    worker.wake.wait_until(lock, until, [&] { return worker.job != nullptr || worker.lookAgain; });
    if (worker.job) return true;
    // The idle time is up or the limits changed: still wanted? (The pool's lock is taken first.)
    worker.lookAgain = false;
    lock.unlock();
    {
      std::lock_guard guard(m_lock);
      if (LeaveWhenNotNeededLocked(worker, since)) return false;
      bool listed = std::find(m_parked.begin(), m_parked.end(), &worker) != m_parked.end();
      // Out of the list already, its job is on the way, and only that wakes it; so does a thread kept
      // ready past its idle time, until its reservation is given back.
      const auto idleEnd = since + std::chrono::milliseconds(m_parkedIdleMs);
      const auto now = std::chrono::steady_clock::now();
      until = listed && idleEnd > now ? idleEnd : now + std::chrono::hours(1);
    }
    lock.lock();
  }
}
