// A shell command run for a test (sox, lame, ffmpeg, xdotool, curl, the system's own programs): its exit
// code and what it said, so that a set-up step that fails shows why in the test's failure message.
// Programs started without a shell, and the sqlite3 tool, have their own helpers (StartedProgram,
// Sqlite3Tool).
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace qh::testing {

// What the output of a run holds: both of the command's streams as they came (the default, for failure
// messages), or its standard output alone, for a caller that parses the answer; the command's standard
// error then goes to the test's own, where the test log shows it.
enum class ShellOutput { kMerged, kStandardOutputOnly };

struct ShellRun {
  // The shell's exit code; 128 + the signal when the shell was killed; -1 when no shell could be started.
  int exitCode = -1;
  std::string output;
};

// Runs `command` with /bin/sh -c, its standard input /dev/null, and waits for it and for the end of its
// output (a program the command leaves running in the background keeps the output open: send its output
// elsewhere in the command).
ShellRun RunShell(const std::string& command, ShellOutput what = ShellOutput::kMerged);

// Whether `command` exited 0; as a failed assertion, the command, its exit code and what it said.
inline ::testing::AssertionResult ShellSucceeds(const std::string& command) {
  const ShellRun run = RunShell(command);
  if (run.exitCode == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "`" << command << "` exited " << run.exitCode << ":\n" << run.output;
}

}  // namespace qh::testing
