#include "platform/core/testing/FullSettingsDisk.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/core/Registry.h"

namespace qh::testing {

FullSettingsDisk::FullSettingsDisk(const std::string& hostFolder) : store_(hostFolder + "/registry") {
  std::filesystem::create_directories(hostFolder);
  const std::string current = qh::RegistryStorePath();
  disk_ = std::make_unique<SmallDisk>(hostFolder, 256 * 1024);
  if (!disk_->Mounted()) return;
  std::error_code ignored;
  std::filesystem::copy_file(current, store_, ignored);
  registry_ = std::make_unique<ScopedEnv>("QH_REGISTRY", store_);
  // The lock file is there before the disk fills, as after any earlier write: only the write fails.
  std::ofstream(store_ + ".lock").close();
  // Filled to the last byte: no new copy of the store fits any more.
  const int fd = open((hostFolder + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const std::string block(4096, 'x');
  for (size_t size = block.size(); fd >= 0 && size > 0;)
    if (write(fd, block.data(), size) <= 0) size /= 2;
  if (fd >= 0) close(fd);
}

std::string FullSettingsDisk::StoreText() const {
  std::ifstream in(store_, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace qh::testing
