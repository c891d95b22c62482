/*
 * Builds a throwaway place for the programs under test: a temporary root with a drive folder, a
 * lock folder, a copy of the start folder and a drives file. Environment variables point the
 * programs at these, and the destructor undoes them and removes the root. The settings store is a
 * text file of bracketed sections and "name"=value lines, read whole by StoreLines and rewritten
 * whole by WriteStore. SetValue and RemoveValue edit it one line at a time, and MakeLibrary fills
 * it through the library builder.
 */
#include "tests/display/Venue.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/core/testing/FreePort.h"
#include "platform/core/testing/RunShell.h"
#include "tests/display/StartedProgram.h"

namespace qh::programs::testing {
namespace {

namespace fs = std::filesystem;
using qh::testing::FreePort;

const char kSystemKey[] = "[HKEY_CURRENT_USER\\Software\\Tallowmere\\Quaverhouse";

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

}  // namespace

Venue::Venue() {
  char pattern[] = "/tmp/qh-venue-XXXXXX";
  // mkdtemp fills in the pattern in place; when it fails `root_` stays empty and the destructor
  // removes nothing.
  root_ = mkdtemp(pattern) ? pattern : "";
  startFolder_ = root_ + "/startdir";
  fs::create_directories(root_ + "/D/Music");
  fs::create_directories(root_ + "/locks");
  // Links stay links; the logs of other runs stay behind.
  fs::copy(QH_START_DIR, startFolder_, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  std::error_code ignored;
  // Nothing of another run's logs or settings store comes along with the copy, so every venue
  // starts with an empty store.
  fs::remove_all(startFolder_ + "/Logs", ignored);
  fs::remove(startFolder_ + "/registry.txt", ignored);
  fs::remove(startFolder_ + "/registry.txt.lock", ignored);
  fs::create_directories(startFolder_ + "/Logs");
  // Maps drive letter D to the venue's own D folder, where MakeLibrary puts the song.
  std::ofstream(root_ + "/drives.txt") << "D\t" << root_ << "/D\t1A2B3C4D\tMUSIC\tfixed\n";
  SetEnv("QH_REGISTRY", root_ + "/registry.txt");
  SetEnv("QH_DRIVES", root_ + "/drives.txt");
  SetEnv("QH_LOCK_DIR", root_ + "/locks");
  SetEnv("QH_SOUND", "none");
}

Venue::~Venue() {
  // Undone in reverse, so a name set twice ends up with the value it had before the first SetEnv.
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->second) setenv(it->first.c_str(), it->second->c_str(), 1);
    else unsetenv(it->first.c_str());
  }
  std::error_code ignored;
  if (!root_.empty() && !std::getenv("KEEP")) fs::remove_all(root_, ignored);
}

void Venue::SetEnv(const char* name, const std::string& value) {
  const char* old = std::getenv(name);
  // The old value is recorded before it is overwritten; nullopt means it was unset, and the
  // destructor then unsets it.
  saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
  setenv(name, value.c_str(), 1);
}

std::string Venue::MakeLibrary() {
  // Returns a reason, which the tests pass to GTEST_SKIP, or an empty string once the library is
  // made.
  if (qh::testing::RunShell("command -v sox lame").exitCode != 0) return "sox and lame are needed to make a song";
  const std::string wav = root_ + "/song.wav", mp3 = root_ + "/D/Music/song.mp3";
  if (const ::testing::AssertionResult made = qh::testing::ShellSucceeds(
          "sox -q -n -r 44100 -c 2 " + Quoted(wav) + " synth 2 pluck 440 vol 0.5 && lame --quiet -b 128 --tt 'Harbour "
          "Lights' --ta 'The Testers' --tl 'Opening' --tg Rock " + Quoted(wav) + " " + Quoted(mp3));
      !made)
    return std::string("the song could not be made: ") + made.message();
  const std::string builder = std::string(QH_BIN_DIR) + "/qh_make_demo_library";
  if (const ::testing::AssertionResult built = qh::testing::ShellSucceeds(
          "cd " + Quoted(startFolder_) + " && " + Quoted(builder) + " 'D:\\Quaverhouse' 'D:\\Music'");
      !built)
    return std::string("the library builder failed: ") + built.message();
  // The builder turns the jukebox's message boxes off for its demo; a venue's store has them on.
  RemoveValue("Jukebox", "ErrorMessageBox");
  char port[16];
  // Each free port is written as eight hex digits, e.g. port 40000 gives "dword:00009c40"; the 15
  // characters fit in `port`.
  std::snprintf(port, sizeof port, "dword:%08x", FreePort());
  SetValue("Remote", "SocketNumber", port);
  std::snprintf(port, sizeof port, "dword:%08x", FreePort());
  SetValue("FrameWork", "WebSocketNumber", port);
  return {};
}

std::string Venue::RegisterLogWriter(const std::string& module) {
  const std::string path = module.empty() ? std::string(QH_BIN_DIR) + "/Quillmark.so" : module;
  // Runs the registration tool silently in the root and gives it a minute; an empty string means
  // it ended with 0.
  StartedProgram tool(std::string(QH_BIN_DIR) + "/qhregsvr", {"/s", path}, root_, root_ + "/qhregsvr.out");
  const std::optional<int> code = tool.WaitForExit(std::chrono::minutes(1));
  if (code == 0) return {};
  return "qhregsvr /s " + path + (code ? " ended with " + std::to_string(*code) : " did not end") + ":\n" +
         tool.Output();
}

std::vector<std::string> Venue::StoreLines() const {
  std::vector<std::string> lines;
  std::ifstream in(root_ + "/registry.txt");
  // A missing store file gives no lines, so SetValue then appends a new section.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void Venue::WriteStore(const std::vector<std::string>& lines) const {
  std::ofstream out(root_ + "/registry.txt", std::ios::trunc);
  for (const std::string& line : lines) out << line << "\n";
}

void Venue::SetValue(const std::string& key, const std::string& name, const std::string& value) {
  const std::string section = std::string(kSystemKey) + "\\" + key + "]", entry = "\"" + name + "\"=" + value;
  std::vector<std::string> lines = StoreLines();
  auto it = lines.begin();
  while (it != lines.end() && *it != section) ++it;
  // An absent section is appended after a blank line, holding just this entry.
  if (it == lines.end()) {
    lines.push_back("");
    lines.push_back(section);
    lines.push_back(entry);
    WriteStore(lines);
    return;
  }
  // The scan stays inside the section, up to a blank line or the next header, and replaces the
  // first entry of that name.
  for (auto value = it + 1; value != lines.end() && !value->empty() && value->front() != '['; ++value)
    if (value->rfind("\"" + name + "\"=", 0) == 0) {
      *value = entry;
      WriteStore(lines);
      return;
    }
  // A name that is not yet present goes in as the first line of its section.
  lines.insert(it + 1, entry);
  WriteStore(lines);
}

void Venue::RemoveValue(const std::string& key, const std::string& name) {
  const std::string section = std::string(kSystemKey) + "\\" + key + "]";
  std::vector<std::string> lines = StoreLines();
  bool inside = false;
  for (auto it = lines.begin(); it != lines.end(); ++it) {
    // Each header line switches `inside` on or off, so only entries under the wanted section
    // match. Only the first of them is erased, and the file is rewritten even when nothing was
    // found.
    if (!it->empty() && it->front() == '[') inside = *it == section;
    if (inside && it->rfind("\"" + name + "\"=", 0) == 0) {
      lines.erase(it);
      break;
    }
  }
  WriteStore(lines);
}

}  // namespace qh::programs::testing
