/*
 * Test helpers that put fixture files on the host file system, creating parent folders as needed.
 * MakePicture runs an external command that renders one frame of a solid colour at the given size.
 * It reports success only if that command exits with 0 and the file now exists. WriteText stores
 * text bytes unchanged.
 */
#include "platform/browser/tests/BrowserTestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/core/testing/RunProgram.h"

namespace qh::browser::test {

bool MakePicture(const std::string& hostPath, const char* colour, int width, int height) {
  std::filesystem::create_directories(std::filesystem::path(hostPath).parent_path());
  const std::string command = "ffmpeg -v error -y -f lavfi -i 'color=c=" + std::string(colour) + ":s=" +
                              std::to_string(width) + "x" + std::to_string(height) + "' -frames:v 1 '" + hostPath +
                              "' </dev/null";
  return qh::testing::RunShell(command).exitCode == 0 && std::filesystem::exists(hostPath);
}

void WriteText(const std::string& hostPath, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(hostPath).parent_path());
  std::ofstream(hostPath, std::ios::binary) << text;
}

}  // namespace qh::browser::test
