// Locks held by a thread of their own while the object lives, so that the thread under test finds them
// taken (a critical section lets its own holder in again): `hold` takes them and calls its argument,
// which returns once the object is destroyed. The constructor returns once they are held.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>

#include <gtest/gtest.h>

#include "platform/core/HostThread.h"

class HeldByAnotherThread {
 public:
  explicit HeldByAnotherThread(std::function<void(const std::function<void()>& untilReleased)> hold) {
    const bool started = m_holder.Start([this, hold = std::move(hold)] {
      hold([this] {
        std::unique_lock<std::mutex> guard(m_mutex);
        m_held = true;
        m_changed.notify_all();
        m_changed.wait(guard, [this] { return m_release; });
      });
    });
    EXPECT_TRUE(started) << "no thread to hold the locks";
    std::unique_lock<std::mutex> guard(m_mutex);
    m_changed.wait(guard, [this, started] { return m_held || !started; });
  }
  HeldByAnotherThread(const HeldByAnotherThread&) = delete;
  HeldByAnotherThread& operator=(const HeldByAnotherThread&) = delete;
  ~HeldByAnotherThread() {
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      m_release = true;
    }
    m_changed.notify_all();
    m_holder.Join();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_held = false;
  bool m_release = false;
  qh::JoinableThread m_holder;
};
