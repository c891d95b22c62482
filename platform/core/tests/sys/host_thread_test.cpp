// The one maker of host threads: a thread the system makes runs its work; one it refuses (a task limit
// on the user, as a service manager sets) is a false answer with the system's reason, never an
// exception, and every kind of thread the system's code makes answers so.
#include <gtest/gtest.h>

#include <errno.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>

#include "platform/core/HostThread.h"
#include "platform/core/Thread.h"
#include "platform/core/testing/WaitUntil.h"

namespace {

TEST(HostThread, AThreadTheSystemMakesRunsItsWork) {
  std::atomic<int> ran{0};
  ASSERT_TRUE(qh::StartDetachedThread([&] { ++ran; }));
  EXPECT_TRUE(qh::testing::WaitUntil([&] { return ran.load() == 1; }));
  qh::JoinableThread joinable;
  bool onItsThread = false;
  ASSERT_TRUE(joinable.Start([&] { onItsThread = joinable.IsCallingThread(); }));
  EXPECT_TRUE(joinable.Joinable());
  EXPECT_FALSE(joinable.Start([] {})) << "one object, one thread";
  joinable.Join();
  EXPECT_FALSE(joinable.Joinable());
  EXPECT_TRUE(onItsThread);
}

UINT Nothing(LPVOID) { return 0; }

// In a child that runs as a user of its own under a limit of one task (itself): every way to make a
// thread is refused with EAGAIN and none throws. The child's exit code has a bit for each failed check.
int RefusedUnderATaskLimit() {
  const uid_t user = 40000 + static_cast<uid_t>(getpid() % 20000);
  if (setgid(user) != 0 || setuid(user) != 0) return 64;
  const rlimit one{1, 1};
  if (setrlimit(RLIMIT_NPROC, &one) != 0) return 64;
  int failed = 0;
  errno = 0;
  if (qh::StartDetachedThread([] {}) || errno != EAGAIN) failed |= 1;
  qh::JoinableThread joinable;
  errno = 0;
  if (joinable.Start([] {}) || errno != EAGAIN || joinable.Joinable()) failed |= 2;
  CWinThread worker(&Nothing, nullptr);
  worker.m_bAutoDelete = FALSE;
  if (worker.CreateThread() || worker.m_hThread != nullptr) failed |= 4;
  if (AfxBeginThread(&Nothing, nullptr) != nullptr) failed |= 8;
  return failed;
}

TEST(HostThread, AThreadTheSystemRefusesIsAFalseAnswerWithItsReason) {
  if (geteuid() != 0) GTEST_SKIP() << "skipped: a task limit binds only a user without privileges, which needs root to become";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int code = 65;  // an exception: the refusal was thrown
    try {
      code = RefusedUnderATaskLimit();
    } catch (...) {
    }
    _exit(code);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "bits of the checks that failed (64: the child could not set itself up, "
                                       "65: a refusal was thrown)";
}

}  // namespace
