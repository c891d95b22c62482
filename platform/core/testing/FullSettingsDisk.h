// The settings store on a disk with no room left: a small tmpfs mounted over `hostFolder` (made when
// missing), the store in use copied onto it, QH_REGISTRY pointed at the copy and the rest of the disk
// filled, so the next write of the store fails as it does on a full disk while every read still works.
// Everything is put back when the object goes. Mounting needs root: Mounted() says whether it worked.
#pragma once

#include <memory>
#include <string>

#include "platform/core/testing/ScopedEnv.h"
#include "platform/core/testing/SmallDisk.h"

namespace qh::testing {

class FullSettingsDisk {
 public:
  explicit FullSettingsDisk(const std::string& hostFolder);
  bool Mounted() const { return disk_ && disk_->Mounted(); }
  // The store's bytes now, to show a failed write left it as it was.
  std::string StoreText() const;
  const std::string& StorePath() const { return store_; }

 private:
  std::string store_;
  std::unique_ptr<SmallDisk> disk_;
  std::unique_ptr<ScopedEnv> registry_;
};

}  // namespace qh::testing
