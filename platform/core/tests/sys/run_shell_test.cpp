// A shell command run for a test: the shell's exit code, what the command said on both streams or on
// standard output alone, all of it however long, and a shell that was killed.
#include "platform/core/testing/RunShell.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qh::testing::RunShell;
using qh::testing::ShellOutput;
using qh::testing::ShellRun;

struct ShellCase {
  const char* command;
  ShellOutput what;
  int exitCode;
  const char* output;
};

const ShellCase kCases[] = {
    {"echo out; echo err >&2; exit 3", ShellOutput::kMerged, 3, "out\nerr\n"},
    {"echo out; echo err >&2; exit 3", ShellOutput::kStandardOutputOnly, 3, "out\n"},
    {"printf 'a b'", ShellOutput::kStandardOutputOnly, 0, "a b"},
    {"cat", ShellOutput::kMerged, 0, ""},  // standard input is empty: nothing waits on a person
    {"no-such-command-anywhere-qh", ShellOutput::kMerged, 127, nullptr},
    {"kill -9 $$", ShellOutput::kMerged, 128 + 9, ""},
    {"kill -TERM $$", ShellOutput::kMerged, 128 + 15, ""},
};

TEST(RunShell, GivesTheShellsExitCodeAndWhatTheCommandSaid) {
  for (const ShellCase& c : kCases) {
    const ShellRun run = RunShell(c.command, c.what);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.command << "\n" << run.output;
    if (c.output != nullptr) {
      EXPECT_EQ(run.output, c.output) << c.command;
    }
  }
  EXPECT_NE(RunShell("no-such-command-anywhere-qh").output.find("no-such-command-anywhere-qh"), std::string::npos);
}

TEST(RunShell, ReadsALargeOutputWhole) {
  const std::size_t size = 1024 * 1024 + 17;
  const ShellRun run = RunShell("head -c " + std::to_string(size) + " /dev/zero | tr '\\0' x; echo done >&2");
  ASSERT_EQ(run.exitCode, 0) << run.output.substr(0, 200);
  ASSERT_EQ(run.output.size(), size + 5);
  EXPECT_EQ(run.output.find_first_not_of('x'), size);
  EXPECT_EQ(run.output.substr(size), "done\n");
}

TEST(RunShell, ShellSucceedsNamesTheCommandAndWhatItSaid) {
  EXPECT_TRUE(qh::testing::ShellSucceeds("true"));
  const ::testing::AssertionResult failed = qh::testing::ShellSucceeds("echo why not >&2; exit 4");
  EXPECT_FALSE(failed);
  EXPECT_EQ(std::string(failed.message()), "`echo why not >&2; exit 4` exited 4:\nwhy not\n");
}

}  // namespace
