#include "platform/core/testing/SmallDisk.h"

#include <sys/mount.h>

namespace qh::testing {

SmallDisk::SmallDisk(std::string hostFolder, long bytes) : folder_(std::move(hostFolder)) {
  const std::string options = "size=" + std::to_string(bytes);
  mounted_ = mount("tmpfs", folder_.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

SmallDisk::~SmallDisk() {
  // Lazily: a file the test still holds open must not keep the disk over the sandbox.
  if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
}

}  // namespace qh::testing
