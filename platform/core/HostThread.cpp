/*
 * Makes host threads through pthread: the body is moved into a heap-held std::function whose
 * ownership passes to the new thread's entry, which runs it and frees it. A refused create frees
 * it here instead and leaves the error in errno. Detached and joinable threads share this path,
 * and JoinableThread's started_ records whether a thread awaits joining.
 */
#include "platform/core/HostThread.h"

#include <errno.h>
#include <limits.h>

#include <algorithm>
#include <memory>
#include <utility>

namespace qh {
namespace {

void* RunBody(void* param) {
  std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(param));
  (*body)();
  return nullptr;
}

// The host's answer is errno's, as for every other call the host refuses.
bool Create(pthread_t* thread, std::function<void()> body, std::size_t stackSize, bool detached) {
  pthread_attr_t attributes;
  if (const int error = pthread_attr_init(&attributes); error != 0) {
    errno = error;
    return false;
  }
  // Clamped to PTHREAD_STACK_MIN so a small request is raised to the host's minimum rather than
  // refused; the setters' results are not checked.
  if (stackSize != 0) pthread_attr_setstacksize(&attributes, std::max<std::size_t>(stackSize, PTHREAD_STACK_MIN));
  if (detached) pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  auto* owned = new std::function<void()>(std::move(body));
  const int error = pthread_create(thread, &attributes, &RunBody, owned);
  pthread_attr_destroy(&attributes);
  if (error == 0) return true;
  // No thread took the body, so it is freed here.
  delete owned;
  errno = error;
  return false;
}

}  // namespace

bool StartDetachedThread(std::function<void()> body, std::size_t stackSize) {
  pthread_t thread;
  return Create(&thread, std::move(body), stackSize, true);
}

bool JoinableThread::Start(std::function<void()> body) {
  if (started_) {
    errno = EBUSY;
    return false;
  }
  started_ = Create(&thread_, std::move(body), 0, false);
  return started_;
}

void JoinableThread::Join() {
  if (!started_) return;
  pthread_join(thread_, nullptr);
  // Cleared so Start may run a new thread and the destructor's Join does nothing.
  started_ = false;
}

bool JoinableThread::IsCallingThread() const { return started_ && pthread_equal(thread_, pthread_self()) != 0; }

}  // namespace qh
