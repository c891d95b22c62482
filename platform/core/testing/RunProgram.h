// A program or shell command run for a test or a fixture (sox, lame, ffmpeg, xdotool, curl, the system's
// own programs): its exit code and what it said, so that a step that fails can show why. Free of
// GoogleTest, so the fixture makers the benchmarks share (WavFixtures) run their tools through it too;
// the tests' assertion on a command is RunShell.h's ShellSucceeds.
#pragma once

#include <string>
#include <vector>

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

// Runs a program with `arguments` (its name first, looked up on PATH unless it names a path) and no
// shell between, its standard input /dev/null, and waits for it and for the end of its output (a program
// it leaves running in the background keeps the output open).
ShellRun RunProgram(const std::vector<std::string>& arguments, ShellOutput what = ShellOutput::kMerged);

// Runs `command` with /bin/sh -c, as RunProgram runs a program: a program the command leaves running in
// the background must send its output elsewhere in the command.
inline ShellRun RunShell(const std::string& command, ShellOutput what = ShellOutput::kMerged) {
  return RunProgram({"/bin/sh", "-c", command}, what);
}

// Whether a program of that name is on PATH (for a test that skips without an optional tool).
inline bool HaveTool(const std::string& name) { return RunShell("command -v '" + name + "'").exitCode == 0; }

}  // namespace qh::testing
