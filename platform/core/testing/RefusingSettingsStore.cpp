#include "platform/core/testing/RefusingSettingsStore.h"

#include <filesystem>

#include "platform/core/Registry.h"
#include "platform/core/testing/TestSandbox.h"

namespace qh::testing {

RefusingSettingsStore::RefusingSettingsStore(const std::string& hostFolder) : store_(hostFolder + "/registry") {
  std::error_code failed;
  std::filesystem::create_directories(hostFolder, failed);
  if (failed) return;
  const std::string current = qh::RegistryStorePath();
  if (std::filesystem::exists(current)) std::filesystem::copy_file(current, store_, failed);
  // A folder cannot be opened for writing, whoever asks: no change ever gets the store's lock.
  if (!failed) std::filesystem::create_directory(store_ + ".lock", failed);
  if (!failed) registry_ = std::make_unique<ScopedEnv>("QH_REGISTRY", store_);
}

std::string RefusingSettingsStore::StoreText() const { return ReadHostFile(store_); }

}  // namespace qh::testing
