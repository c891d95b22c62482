// A shell command run for a test, as RunProgram.h runs it, with the assertion that it succeeded: the
// command, its exit code and what it said in the test's failure message. A program the test watches
// while it runs is a StartedProgram; the sqlite3 tool on a library file is Sqlite3Tool's.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/core/testing/RunProgram.h"

namespace qh::testing {

// Whether `command` exited 0; as a failed assertion, the command, its exit code and what it said.
inline ::testing::AssertionResult ShellSucceeds(const std::string& command) {
  const ShellRun run = RunShell(command);
  if (run.exitCode == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "`" << command << "` exited " << run.exitCode << ":\n" << run.output;
}

}  // namespace qh::testing
