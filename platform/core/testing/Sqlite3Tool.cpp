#include "platform/core/testing/Sqlite3Tool.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace qh::testing {
namespace {

struct ToolRun {
  bool succeeded = false;
  std::string output;
};

ToolRun RunSqlite3(const std::string& hostFile, const std::string& sql) {
  ToolRun run;
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) {
    run.output = "(no pipe for sqlite3)";
    return run;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  const char* arguments[] = {"sqlite3", "-batch", "-noheader", "-list", "-separator", "|", hostFile.c_str(), sql.c_str(),
                             nullptr};
  pid_t child = -1;
  const int spawned = posix_spawnp(&child, "sqlite3", &actions, nullptr, const_cast<char* const*>(arguments), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeEnds[1]);
  if (spawned == 0) {
    char buffer[4096];
    for (;;) {
      const ssize_t n = read(pipeEnds[0], buffer, sizeof buffer);
      if (n > 0) run.output.append(buffer, static_cast<size_t>(n));
      else if (n == 0 || errno != EINTR) break;
    }
  } else {
    run.output = "(sqlite3 could not be started)";
  }
  close(pipeEnds[0]);
  int status = 0;
  while (spawned == 0 && waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  run.succeeded = spawned == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

}  // namespace

std::string Sqlite3(const std::string& hostFile, const std::string& sql) { return RunSqlite3(hostFile, sql).output; }

bool Sqlite3Succeeds(const std::string& hostFile, const std::string& sql) { return RunSqlite3(hostFile, sql).succeeded; }

}  // namespace qh::testing
