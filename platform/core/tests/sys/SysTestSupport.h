// Temporary folders and second processes for the inter-process tests.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/testing/ScopedEnv.h"

namespace qh::testing {

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A fresh folder for one test, removed with everything in it afterwards.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qh-sys-XXXXXX").string();
    // mkdtemp makes the folder with owner-only access and writes its unique name over the six X's
    // in the pattern's own buffer.
    path_ = mkdtemp(pattern.data());
  }
  ~TempFolder() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// The helper program started with arguments; its standard output is readable line by line.
class HelperProcess {
 public:
  explicit HelperProcess(std::vector<std::string> args) {
    // The helper's path is both the program spawned and its argv[0].
    args.insert(args.begin(), QH_SYS_TEST_HELPER);
    std::vector<char*> argv;
    // argv points into the strings of args, so args must stay unchanged until posix_spawn returns.
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    // A pid of -1 marks no child, so Kill and Reap then do nothing.
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent must close its write end, or fgets would never see end of file after the child
    // exits.
    close(pipeFds[1]);
    output_ = fdopen(pipeFds[0], "r");
  }
  ~HelperProcess() {
    Kill();
    if (output_) fclose(output_);
  }
  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;

  std::string ReadLine() {
    char line[256] = {};
    // A line longer than 255 characters comes back in pieces, and end of output gives an empty
    // string.
    if (!output_ || !fgets(line, sizeof line, output_)) return {};
    std::string text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
  }
  // Kills the process and reaps it; returns its wait status.
  int Kill() {
    if (pid_ <= 0) return -1;
    kill(pid_, SIGKILL);
    return Reap();
  }
  int Reap() {
    int status = -1;
    if (pid_ > 0) waitpid(pid_, &status, 0);
    // Clearing the pid makes a second Reap, or the destructor's Kill, do nothing.
    pid_ = -1;
    return status;
  }

 private:
  pid_t pid_ = -1;
  FILE* output_ = nullptr;
};

}  // namespace qh::testing
