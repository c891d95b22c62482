// Files and folders nobody may change while the object lives, as on a disk that refuses every write:
// the immutable attribute (chattr +i) on each path, taken off again (in reverse order) by Lift or at the
// end. Setting it needs root and a file system that keeps it; Active() says whether every path took it,
// so a test without them can skip. A song library made so (its database file and its folder) refuses
// every write, its journal included.
#pragma once

#include <string>
#include <vector>

namespace qh::testing {

class ImmutablePaths {
 public:
  explicit ImmutablePaths(std::vector<std::string> hostPaths);
  ~ImmutablePaths();
  ImmutablePaths(const ImmutablePaths&) = delete;
  ImmutablePaths& operator=(const ImmutablePaths&) = delete;
  bool Active() const { return active_; }
  // The paths may be changed again from now on.
  void Lift();

 private:
  std::vector<std::string> paths_;
  std::vector<std::string> set_;
  bool active_ = false;
};

}  // namespace qh::testing
