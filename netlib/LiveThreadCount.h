// The number of worker threads that still hold a pointer to their creator. The creator waits for it
// to reach zero before it lets itself be destroyed, so no thread ever reaches a freed creator.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

class LiveThreadCount {
 public:
  // How long a closing waits for the threads it asked to end. A thread still busy after that keeps what
  // it uses alive by itself (its registry), so the creator may go.
  static constexpr int kEndWaitMs = 10000;
  // How often the threads are asked again meanwhile: one whose queue was full gets another chance.
  static constexpr int kAskAgainMs = 500;

  void Add() {
    std::lock_guard guard(m_lock);
    ++m_count;
  }
  void Done() {
    std::lock_guard guard(m_lock);
    --m_count;
    m_zero.notify_all();
  }
  int Count() {
    std::lock_guard guard(m_lock);
    return m_count;
  }
  // True when the count is zero within `milliseconds`.
  bool WaitForZero(int milliseconds) {
    std::unique_lock lock(m_lock);
    return m_zero.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_count == 0; });
  }
  // True when the count is zero within kEndWaitMs; `askAgain` is called every kAskAgainMs meanwhile.
  bool WaitForZeroAsking(const std::function<void()>& askAgain) {
    for (int waited = 0; waited < kEndWaitMs; waited += kAskAgainMs) {
      if (WaitForZero(kAskAgainMs)) return true;
      askAgain();
    }
    return false;
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_zero;
  int m_count = 0;
};
