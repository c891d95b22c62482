// A helper program run beside a test: its output is read line by line (a port first), it is told
// lines on its standard input when it is to go on (the test saw the server reach a state), and it
// is ended with the test.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

class PeerProcess {
 public:
  explicit PeerProcess(std::vector<std::string> args) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return;
    // The input is a socket: a line told to a peer that has ended is lost, it does not end the test
    // with SIGPIPE.
    int input[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, input) != 0) {
      close(pipeFds[0]);
      close(pipeFds[1]);
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_adddup2(&actions, input[1], 0);
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    close(input[1]);
    m_input = input[0];
    m_output = fdopen(pipeFds[0], "r");
  }
  ~PeerProcess() {
    if (m_input >= 0) close(m_input);
    if (m_pid > 0) {
      kill(m_pid, SIGTERM);
      waitpid(m_pid, nullptr, 0);
    }
    if (m_output) fclose(m_output);
  }
  std::string ReadLine() {
    std::string line;
    if (!m_output) return line;
    int c;
    while ((c = fgetc(m_output)) != EOF && c != '\n') line += static_cast<char>(c);
    return line;
  }
  // Tells the peer a line on its standard input; false when it could not be told.
  bool WriteLine(const std::string& text) {
    const std::string line = text + "\n";
    return m_input >= 0 && ::send(m_input, static_cast<const void*>(line.data()), line.size(), int{MSG_NOSIGNAL}) ==
                               static_cast<ssize_t>(line.size());
  }

 private:
  pid_t m_pid = -1;
  int m_input = -1;
  FILE* m_output = nullptr;
};
