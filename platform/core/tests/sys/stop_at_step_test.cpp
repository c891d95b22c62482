// The stop at a named step for a test: a build with the test hooks stops where the variable says, a build
// without them runs through and holds neither the variable's name nor the step's, and
// scripts/check-release-programs.sh tells the two apart. Both builds are made unoptimised, where nothing
// would drop a call that is only empty.
#include <gtest/gtest.h>

#include "platform/core/testing/RunProgram.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/tests/sys/SysTestSupport.h"

namespace {

using qh::testing::ReadText;
using qh::testing::TempFolder;

struct ProbeBuild {
  const char* name;
  const char* program;
  bool hooks;
};

void PrintTo(const ProbeBuild& build, std::ostream* out) { *out << build.name; }

class StopAtStep : public ::testing::TestWithParam<ProbeBuild> {
 protected:
  // Runs the probe with QH_PROBE_STOP_AT=`step` in its own environment; its wait status (a stopped probe is
  // killed after the look).
  static int RunProbe(const std::string& step) {
    std::vector<std::string> entries = {"QH_PROBE_STOP_AT=" + step};
    for (char** entry = environ; *entry != nullptr; ++entry) {
      if (std::string(*entry).rfind("QH_PROBE_STOP_AT=", 0) != 0) entries.emplace_back(*entry);
    }
    std::vector<char*> environment;
    for (std::string& entry : entries) environment.push_back(entry.data());
    environment.push_back(nullptr);
    const char* const program = GetParam().program;
    const pid_t child = fork();
    if (child == 0) {
      execle(program, program, static_cast<char*>(nullptr), environment.data());
      _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, WUNTRACED) != child) return -1;
    if (WIFSTOPPED(status)) {
      kill(child, SIGKILL);
      int ended = 0;
      waitpid(child, &ended, 0);
    }
    return status;
  }

  TempFolder folder_;
};

TEST_P(StopAtStep, StopsAtTheNamedStepOnlyWithTheHooks) {
  const int named = RunProbe("probed");
  if (GetParam().hooks) {
    EXPECT_TRUE(WIFSTOPPED(named) && WSTOPSIG(named) == SIGSTOP) << "status " << named;
  } else {
    EXPECT_TRUE(WIFEXITED(named) && WEXITSTATUS(named) == 0) << "status " << named;
  }
  const int other = RunProbe("another-step");
  EXPECT_TRUE(WIFEXITED(other) && WEXITSTATUS(other) == 0) << "status " << other;
}

TEST_P(StopAtStep, TheReleaseCheckFailsNamingTheHookOnlyWithTheHooks) {
  const std::filesystem::path bin = std::filesystem::path(folder_.Path()) / "bin";
  std::filesystem::create_directories(bin);
  std::filesystem::copy_file(GetParam().program, bin / "Probe");
  const qh::testing::ShellRun check =
      qh::testing::RunProgram({"bash", QH_TEST_SOURCE_DIR "/scripts/check-release-programs.sh", folder_.Path()});
  const std::string& said = check.output;
  if (GetParam().hooks) {
    EXPECT_EQ(1, check.exitCode) << said;
    EXPECT_NE(std::string::npos, said.find("Probe carries the test hooks QH_PROBE_STOP_AT\n")) << said;
  } else {
    EXPECT_EQ(0, check.exitCode) << said;
    EXPECT_NE(std::string::npos, said.find("no test hook in " + bin.string() + " (programs checked: 1)")) << said;
  }
}

TEST(ReleaseCheck, AFolderWithoutProgramsIsNoPass) {
  TempFolder folder;
  std::filesystem::create_directories(std::filesystem::path(folder.Path()) / "bin");
  const qh::testing::ShellRun check =
      qh::testing::RunProgram({"bash", QH_TEST_SOURCE_DIR "/scripts/check-release-programs.sh", folder.Path()});
  EXPECT_EQ(2, check.exitCode) << check.output;
}

INSTANTIATE_TEST_SUITE_P(Builds, StopAtStep,
                         ::testing::Values(ProbeBuild{"WithTheHooks", QH_STOP_PROBE_HOOKS, true},
                                           ProbeBuild{"WithoutTheHooks", QH_STOP_PROBE_RELEASE, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
