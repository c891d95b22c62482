// A small disk for tests that need one to fill up: a tmpfs of `bytes` mounted over an existing, empty
// folder while the object lives (lazily unmounted after). Mounting needs root; Mounted() says whether it
// worked, so a test without it can skip.
#pragma once

#include <string>

namespace qh::testing {

class SmallDisk {
 public:
  SmallDisk(std::string hostFolder, long bytes);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool Mounted() const { return mounted_; }

 private:
  std::string folder_;
  bool mounted_ = false;
};

}  // namespace qh::testing
