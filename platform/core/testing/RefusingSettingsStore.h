// The settings store on a path that refuses every write, for root as for any other user: the store in
// use copied to "<hostFolder>/registry", QH_REGISTRY pointed at the copy, and a folder where the store's
// lock file "<store>.lock" belongs (platform/core/Registry.h). Every change of a setting then fails with
// access denied, while every read still works. Everything is put back when the object goes.
#pragma once

#include <memory>
#include <string>

#include "platform/core/testing/ScopedEnv.h"

namespace qh::testing {

class RefusingSettingsStore {
 public:
  explicit RefusingSettingsStore(const std::string& hostFolder);
  // The copy is in place and its writes are refused.
  bool Ready() const { return registry_ != nullptr; }
  // The store's bytes now, to show a refused write left it as it was.
  std::string StoreText() const;
  const std::string& StorePath() const { return store_; }

 private:
  std::string store_;
  std::unique_ptr<ScopedEnv> registry_;
};

}  // namespace qh::testing
