#include "platform/ui/gdi/tests/PrivateXServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <SDL.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>

#include "platform/core/testing/ChildOfTest.h"

namespace qh::gdi::testing {
namespace {

// The server writes its display number once it takes connections; on a loaded machine that can take
// many seconds (it compiles its keymap first). Waits as long as the server lives, within a minute; a
// server found ended is reaped and `server` set to -1.
std::string ReadDisplayNumber(int fd, pid_t& server) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::string number;
  pollfd p{fd, POLLIN, 0};
  char ch = 0;
  while (std::chrono::steady_clock::now() < end) {
    const int ready = poll(&p, 1, 500);
    if (ready < 0 && errno != EINTR) break;
    if (ready > 0) {
      if (read(fd, &ch, 1) != 1) break;
      if (ch == '\n') return number;
      number += ch;
    } else if (waitpid(server, nullptr, WNOHANG) == server) {
      server = -1;
      break;
    }
  }
  return "";
}

// Where a program's servers start looking in the range: test programs run side by side take
// different numbers first, and one program's servers follow each other.
int FirstTry() {
  static std::atomic<int> started{0};
  return static_cast<int>((static_cast<long>(getpid()) * 37 + started++) % kTestDisplays);
}

// SDL's video start connected to the server the environment named then, and its connection outlives the
// display back end (the subsystem stays up for the next one): with the server gone, Xlib would end the
// whole test program on the lost connection, and a later server's windows would go to the old one. The
// back end is gone by now (the test ended it first); SDL's video goes with the server.
void EndSdlVideo() {
  for (int i = 0; i < 64 && SDL_WasInit(SDL_INIT_VIDEO) != 0; ++i) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace

PrivateXServer::PrivateXServer(const char* screen) {
  const int first = FirstTry();
  // A number another server holds fails at once; a busy machine may hold several.
  for (int tried = 0; tried < 40 && display_.empty(); ++tried)
    if (!StartOn(kFirstTestDisplay + (first + tried) % kTestDisplays, screen)) Stop();
}

bool PrivateXServer::StartOn(int number, const char* screen) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
  // The child's copy of the write end must survive its exec: a descriptor of its own, without CLOEXEC.
  const int displayFd = fcntl(fds[1], F_DUPFD, 3);
  const std::string name = ":" + std::to_string(number), fd = std::to_string(displayFd);
  // -noreset: an X server starts over when its last client leaves and refuses connections meanwhile; a
  // test's short-lived clients (xdotool, the screen grab) would make a program started then find no display.
  const char* argv[] = {"Xvfb", name.c_str(), "-displayfd", fd.c_str(), "-screen", "0", screen,
                        "-nolisten", "tcp", "-noreset", nullptr};
  // Its output on /dev/null: nothing of the test runner's is held open by it. SIGTERM when the test
  // program ends, even without its destructors: the server then removes its lock file itself.
  if (quiet >= 0 && displayFd >= 0) pid_ = qh::testing::StartHelperOfTest(argv, quiet, fds[0], SIGTERM, quiet);
  for (int descriptor : {quiet, displayFd, fds[1]})
    if (descriptor >= 0) close(descriptor);
  const std::string written = pid_ > 0 ? ReadDisplayNumber(fds[0], pid_) : "";
  close(fds[0]);
  if (written != std::to_string(number)) return false;
  display_ = name;
  return true;
}

void PrivateXServer::Stop() {
  if (pid_ <= 0) return;
  if (!display_.empty()) EndSdlVideo();
  kill(pid_, SIGTERM);
  // A server that does not end within seconds is killed: a test's end never waits for ever.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (waitpid(pid_, nullptr, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= end) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      break;
    }
    poll(nullptr, 0, 20);
  }
  pid_ = -1;
}

PrivateXServer::~PrivateXServer() { Stop(); }

}  // namespace qh::gdi::testing
