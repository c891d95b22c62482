// The open-file limit reached in the test process, for tests of what a program does when no descriptor
// can be had: the soft limit is lowered to just above the highest descriptor open and the free numbers
// below it are taken, so every open, socket, pipe or eventfd of any thread fails with EMFILE until
// GiveBack (or the end of the object). A sanitizer build needs a descriptor at times (the first check of
// a type, a thread's end): a test lets such steps happen before, or after GiveBack.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

namespace qh::testing {

class DescriptorsRunOut {
 public:
  DescriptorsRunOut() {
    if (getrlimit(RLIMIT_NOFILE, &saved_) != 0) return;
    rlimit lowered = saved_;
    lowered.rlim_cur = static_cast<rlim_t>(HighestOpenDescriptor() + 1);
    if (setrlimit(RLIMIT_NOFILE, &lowered) != 0) return;
    lowered_ = true;
    for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) fillers_.push_back(fd);
  }
  ~DescriptorsRunOut() { GiveBack(); }
  DescriptorsRunOut(const DescriptorsRunOut&) = delete;
  DescriptorsRunOut& operator=(const DescriptorsRunOut&) = delete;

  // Whether the limit was lowered (false: the test cannot run its case).
  bool Reached() const { return lowered_; }
  void GiveBack() {
    for (int fd : fillers_) close(fd);
    fillers_.clear();
    if (std::exchange(lowered_, false)) setrlimit(RLIMIT_NOFILE, &saved_);
  }

 private:
  static int HighestOpenDescriptor() {
    int highest = 2;
    if (DIR* dir = opendir("/proc/self/fd")) {
      while (dirent* entry = readdir(dir)) highest = std::max(highest, std::atoi(entry->d_name));
      closedir(dir);
    }
    return highest;
  }

  rlimit saved_{};
  bool lowered_ = false;
  std::vector<int> fillers_;
};

}  // namespace qh::testing
