// An Xvfb server of a test's own, on a display of the suite's own range (kFirstTestDisplay on, never a
// display a person or another program uses); display() is empty when no server could be started (the
// test then skips). The server ends with the object, and with the test program however it ends.
#pragma once

#include <sys/types.h>

#include <string>

namespace qh::gdi::testing {

// The displays the tests' X servers take (jukebox/app/tests/first_run_support.sh takes the same).
inline constexpr int kFirstTestDisplay = 600;
inline constexpr int kTestDisplays = 300;

class PrivateXServer {
 public:
  explicit PrivateXServer(const char* screen = "320x240x24");
  ~PrivateXServer();
  PrivateXServer(const PrivateXServer&) = delete;
  PrivateXServer& operator=(const PrivateXServer&) = delete;
  const std::string& display() const { return display_; }

 private:
  // Starts a server on display `number`; false (and no server) when the number is taken.
  bool StartOn(int number, const char* screen);
  void Stop();

  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace qh::gdi::testing
