// The one place the system makes a host thread. The host may refuse one (a process or task limit, as a
// service manager sets; no memory for its stack): the refusal is returned, never thrown, and the caller
// decides what its work does without the thread. Nothing else calls std::thread or pthread_create.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <functional>

namespace qh {

// Starts `body` on a thread of its own that nobody joins. False, with errno set (EAGAIN under a
// process limit), when the host refuses the thread; `body` then never runs. stackSize 0 is the host's
// default stack, else at least the host's minimum.
[[nodiscard]] bool StartDetachedThread(std::function<void()> body, std::size_t stackSize = 0);

// A thread its owner joins: started once, joined before the object goes (the destructor joins a
// thread still there).
class JoinableThread {
 public:
  JoinableThread() = default;
  JoinableThread(const JoinableThread&) = delete;
  JoinableThread& operator=(const JoinableThread&) = delete;
  ~JoinableThread() { Join(); }

  // Starts `body`; false, with errno set, when the host refuses (or a thread is still there to join).
  [[nodiscard]] bool Start(std::function<void()> body);
  bool Joinable() const { return started_; }
  // Waits for the thread to end; nothing when there is none.
  void Join();
  // Whether the caller is this object's thread.
  bool IsCallingThread() const;

 private:
  pthread_t thread_{};
  bool started_ = false;
};

}  // namespace qh
