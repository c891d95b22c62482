// Whether another thread of the test program sleeps in the kernel, for tests that must act only once
// a thread waits (a wait that a signal is to wake, a writer that a lock holds back): a fixed pause is
// sometimes too short on a loaded machine, and the test then checks another path than it means to.
// Wait for it with qh::testing::WaitUntil.
#pragma once

#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace qh::testing {

// The kernel's id of the calling thread, for ThreadSleeps.
inline pid_t KernelThreadId() { return static_cast<pid_t>(syscall(SYS_gettid)); }

// Whether thread `tid` of this process is asleep in the kernel (state S: a wait, a lock, a blocking
// call), not running or ready to run; false once the thread has ended.
// Whether a thread's stat line (/proc/self/task/<tid>/stat) says it sleeps.
inline bool StatSaysSleeping(const std::string& line) {
  // The name in parentheses may hold spaces: the state follows its closing parenthesis.
  const auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S';
}

inline bool ThreadSleeps(pid_t tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string line;
  return std::getline(stat, line) && StatSaysSleeping(line);
}

// The voluntary context switches of every thread of this process but the calling one: each time one
// of them went to sleep (a wait, a time-out's sleep). It grows while another thread keeps waking up.
inline long OtherThreadsSwitches() {
  const std::string self = std::to_string(KernelThreadId());
  long total = 0;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    if (task.path().filename() == self) continue;
    std::ifstream status(task.path() / "status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) total += std::stol(line.substr(line.find(':') + 1));
  }
  return total;
}

}  // namespace qh::testing
