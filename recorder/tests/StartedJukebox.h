// The build's own jukebox (Tonebarn), started for one test as a venue runs it: a folder of its own with
// a settings store, a drive table (D: is "<folder>/D"), a lock folder, a copy of the build's start
// directory and a library of one song (sox, lame, the library builder), its control port on a free
// port, no sound. The upload folder is D:\Uploads ("<folder>/D/Uploads"), made before the start so a
// test can mount a small disk over it.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/core/testing/ChildOfTest.h"
#include "platform/core/testing/FreePort.h"
#include "platform/core/testing/RunShell.h"
#include "platform/core/testing/WaitUntil.h"

namespace qh::recorder::testing {

class StartedJukebox {
 public:
  StartedJukebox() {
    char pattern[] = "/tmp/qh-started-jukebox-XXXXXX";
    if (mkdtemp(pattern)) root_ = pattern;
  }
  ~StartedJukebox() {
    Stop();
    std::error_code ignored;
    if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
  }
  StartedJukebox(const StartedJukebox&) = delete;
  StartedJukebox& operator=(const StartedJukebox&) = delete;

  const std::string& Root() const { return root_; }
  std::string UploadFolder() const { return root_ + "/D/Uploads"; }
  int Port() const { return port_; }

  // The folder, the library and the settings, with uploads keeping `floorMegabytes` free. Empty when
  // it worked, else why not.
  std::string Prepare(int floorMegabytes) {
    if (root_.empty()) return "no folder for the jukebox";
    if (!qh::testing::HaveTool("sox") || !qh::testing::HaveTool("lame")) return "sox and lame make the library's song";
    port_ = qh::testing::FreePort();
    const std::string bin = QH_TEST_BINARY_DIR "/bin";
    const ::testing::AssertionResult made = qh::testing::ShellSucceeds(
        "set -e; cd '" + root_ + "'; mkdir -p D/Music D/Uploads locks; cp -r '" + bin +
        "/../startdir' startdir; rm -rf startdir/Logs startdir/registry.txt*; mkdir startdir/Logs; "
        "printf 'D\\t%s\\t1A2B3C4D\\tMUSIC\\tfixed\\n' \"$PWD/D\" > drives.txt; "
        "sox -q -n -r 44100 -c 2 s.wav synth 1 pluck 440 vol 0.5; lame --quiet -b 128 s.wav D/Music/s.mp3; " +
        Environment() + " sh -c \"cd startdir && '" + bin + "/qh_make_demo_library' 'D:\\\\Quaverhouse' 'D:\\\\Music'\"; " +
        Environment() + " '" + bin + "/qhregsvr' /s '" + bin + "/Quillmark.so'");
    if (!made) return made.message();
    char lines[200];
    std::snprintf(lines, sizeof lines, "\"UploadPath\"=\"D:\\\\Uploads\"\n\"UploadMinFreeMB\"=dword:%08x\n", floorMegabytes);
    char port[64];
    std::snprintf(port, sizeof port, "\"SocketNumber\"=dword:%08x", port_);
    std::string store = ReadAll(root_ + "/registry.txt");
    const std::string jukebox = "[HKEY_CURRENT_USER\\Software\\Tallowmere\\Quaverhouse\\Jukebox]\n";
    const size_t section = store.find(jukebox), socket = store.find("\"SocketNumber\"=");
    if (section == std::string::npos || socket == std::string::npos) return "the library builder wrote no settings";
    store.replace(socket, store.find('\n', socket) - socket, port);
    store.insert(section + jukebox.size(), lines);
    std::ofstream(root_ + "/registry.txt", std::ios::trunc) << store;
    return {};
  }

  // Starts the jukebox; true once its control port answers (two minutes at most).
  bool Start() {
    const std::string command = "cd '" + root_ + "/startdir' && exec " + Environment() + " QH_SOUND=none '" +
                                QH_TEST_BINARY_DIR "/bin/Tonebarn'";
    const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
    const int output = open((root_ + "/jukebox.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_ = qh::testing::StartHelperOfTest(argv, output, -1, SIGKILL, output);
    close(output);
    const std::string probe = "curl -s -m 2 -o /dev/null -H 'Content-Type: text/xml' --data-binary '<actionList/>' "
                              "http://127.0.0.1:" + std::to_string(port_) + "/control";
    bool ended = false;
    const bool answered = qh::testing::WaitUntil(
        [&] {
          ended = waitpid(pid_, nullptr, WNOHANG) == pid_;
          return ended || qh::testing::RunShell(probe).exitCode == 0;
        },
        std::chrono::minutes(2), std::chrono::milliseconds(200));
    if (ended) pid_ = -1;
    return answered && !ended;
  }

  // What the jukebox said on its standard output and error, and its log.
  std::string Output() const {
    return ReadAll(root_ + "/jukebox.out") + qh::testing::RunShell("cat '" + root_ + "'/startdir/Logs/* 2>/dev/null").output;
  }

 private:
  std::string Environment() const {
    return "env QH_REGISTRY='" + root_ + "/registry.txt' QH_DRIVES='" + root_ + "/drives.txt' QH_LOCK_DIR='" + root_ +
           "/locks'";
  }
  static std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // An orderly stop (SIGTERM), kill -9 after a minute.
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    if (!qh::testing::WaitUntil([&] { return waitpid(pid_, nullptr, WNOHANG) == pid_; }, std::chrono::minutes(1))) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }

  std::string root_;
  int port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace qh::recorder::testing
