/*
 * Sets the immutable attribute on each path through chattr, in order; set_ holds the paths that
 * took it, so Lift clears only those, newest first, and a failed clear is an expectation failure.
 */
#include "platform/core/testing/ImmutablePaths.h"

#include <gtest/gtest.h>

#include <utility>

#include "platform/core/testing/RunShell.h"

namespace qh::testing {
namespace {

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

}  // namespace

ImmutablePaths::ImmutablePaths(std::vector<std::string> hostPaths) : paths_(std::move(hostPaths)) {
  active_ = !paths_.empty();
  for (const std::string& path : paths_) {
    // The first refusal ends the loop: later paths stay untouched and Active() is false, while
    // those already set wait for Lift.
    if (RunShell("chattr +i " + Quoted(path)).exitCode != 0) {
      active_ = false;
      break;
    }
    set_.push_back(path);
  }
}

ImmutablePaths::~ImmutablePaths() { Lift(); }

void ImmutablePaths::Lift() {
  while (!set_.empty()) {
    EXPECT_TRUE(ShellSucceeds("chattr -i " + Quoted(set_.back())));
    set_.pop_back();
  }
}

}  // namespace qh::testing
