/*
 * Starts a program with posix_spawnp, its standard output, and in merged mode its standard error
 * too, on a pipe that the caller reads to the end before waiting for the child. Each failure is
 * written into the output in parentheses and leaves exitCode at -1.
 */
#include "platform/core/testing/RunProgram.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace qh::testing {

ShellRun RunProgram(const std::vector<std::string>& arguments, ShellOutput what) {
  ShellRun run;
  if (arguments.empty()) {
    run.output = "(no program to run)";
    return run;
  }
  int pipeEnds[2];
  // Close-on-exec keeps the child from holding the original ends; the dup2 copies onto 1 and 2
  // drop that flag and survive the exec.
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
    run.output = "(no pipe for " + arguments[0] + ": " + std::strerror(errno) + ")";
    return run;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  if (what == ShellOutput::kMerged) posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t child = -1;
  // posix_spawnp returns the error number itself rather than setting errno.
  const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end must close now, or the read below would never see the end of the
  // output.
  close(pipeEnds[1]);
  if (spawned != 0) {
    close(pipeEnds[0]);
    run.output = "(" + arguments[0] + " could not be started: " + std::strerror(spawned) + ")";
    return run;
  }
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(pipeEnds[0], buffer, sizeof buffer);
    if (n > 0) {
      run.output.append(buffer, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      if (n < 0) run.output += std::string("\n(reading the output failed: ") + std::strerror(errno) + ")";
      break;
    }
  }
  close(pipeEnds[0]);
  int status = 0;
  pid_t waited = -1;
  while ((waited = waitpid(child, &status, 0)) < 0 && errno == EINTR) {
  }
  if (waited < 0) {
    run.output += "\n(waiting for " + arguments[0] + " failed: " + std::strerror(errno) + ")";
    return run;
  }
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  else if (WIFSIGNALED(status)) run.exitCode = 128 + WTERMSIG(status);
  return run;
}

}  // namespace qh::testing
