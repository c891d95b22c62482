// The jukebox quit on a real display, once with a window manager (openbox) and once without one, with a
// WAV song in its library and "Compress On Exit" as a fresh store has it: the key Q and Yes bring up the
// offer to compress, which the user answers from the keyboard. Esc and "Don't compress" (Alt+D) end the
// jukebox with the song still a WAV song; "Compress" (Alt+O) turns it into an MP3 song, and Esc on
// "Close" then ends the jukebox.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>

#include "platform/core/testing/Sqlite3Tool.h"
#include "platform/core/testing/WaitUntil.h"
#include "platform/ui/gdi/tests/XDisplaySession.h"
#include "platform/ui/gdi/tests/XWindowManager.h"
#include "tests/display/Desktop.h"
#include "tests/display/ScreenSettle.h"
#include "tests/display/StartedProgram.h"
#include "tests/display/Venue.h"
#include "tests/display/XWindowLookup.h"
#include "platform/core/testing/RunShell.h"

using namespace qh::programs::testing;
using qh::gdi::testing::XDisplaySession;
using qh::gdi::testing::XWindowManager;

namespace {

namespace fs = std::filesystem;

constexpr char kOffer[] = "Compressing Audio Files";

struct QuitAnswer {
  const char* name;
  const char* keys;  // xdotool keys typed on the offer
  bool compresses;
};

const QuitAnswer kAnswers[] = {
    {"Escape", "Escape", false},
    {"DontCompress", "alt+d", false},
    {"Compress", "alt+o", true},
};

void PrintTo(const QuitAnswer& c, std::ostream* out) { *out << c.name; }

// The first line of what the sqlite3 tool answered, without its line end.
std::string FirstLine(const std::string& answer) { return answer.substr(0, answer.find_first_of("\r\n")); }

class QuitCompressOnDisplay : public ::testing::TestWithParam<std::tuple<QuitAnswer, bool>> {};

TEST_P(QuitCompressOnDisplay, TheOfferToCompressAtQuitIsAnsweredFromTheKeyboard) {
  const auto& [c, withWindowManager] = GetParam();
  XDisplaySession session;
  std::optional<XWindowManager> manager;
  if (const std::string why = DesktopUnusable(session, withWindowManager, manager); !why.empty()) GTEST_SKIP() << why;
  Venue venue;
  const std::string why = venue.MakeLibrary();
  if (!why.empty()) GTEST_SKIP() << why;
  // The library's one song becomes a WAV song, as an imported WAV file is kept; the store says nothing of
  // compressing on exit, as a fresh one.
  const std::string database = venue.root() + "/D/Quaverhouse/Quaverhouse.qhd";
  const std::string songs = venue.root() + "/D/Quaverhouse/Songs/";
  const std::string id = FirstLine(qh::testing::Sqlite3(database, "select SongID from Songs;"));
  ASSERT_FALSE(id.empty()) << "the library holds no song";
  char base[32];
  std::snprintf(base, sizeof base, "Song%010ld", std::atol(id.c_str()));
  const std::string wav = songs + base + ".wav", mp3 = songs + base + ".mp3";
  ASSERT_TRUE(qh::testing::ShellSucceeds("sox -q -n -r 44100 -c 2 -b 16 '" + wav + "' synth 2 sine 440 vol 0.5"));
  ASSERT_TRUE(fs::remove(mp3));
  ASSERT_TRUE(qh::testing::Sqlite3Succeeds(database, "update Songs set SongCompression = ' ', SongUncompressed = 0;"));
  venue.RemoveValue("Jukebox", "CompressOnExit");
  const auto code = [&] { return FirstLine(qh::testing::Sqlite3(database, "select SongCompression from Songs;")); };
  const std::uintmax_t wavSize = fs::file_size(wav);

  const std::string& display = session.display();
  StartedProgram jukebox(QH_TONEBARN, {"1"}, venue.startFolder(), venue.root() + "/jukebox.out");
  std::string failure;
  ASSERT_TRUE(WaitForWindowReady(session, jukebox.pid(), "Quaverhouse Jukebox", std::chrono::seconds(120),
                                 KeyboardBy::kItself, failure))
      << failure << jukebox.Output();

  // Q asks the quit question; Y answers Yes.
  ASSERT_TRUE(session.Xdotool("key q"));
  const std::optional<XWindowPlace> question = WaitForWindow(display, jukebox.pid(), "Quaverhouse", std::chrono::seconds(30));
  ASSERT_TRUE(question.has_value()) << "Q asked no question:\n" << WindowTree(display) << jukebox.Output();
  ASSERT_TRUE(WaitForKeyboardFocus(display, question->id, std::chrono::seconds(15))) << WindowTree(display);
  ASSERT_TRUE(session.Xdotool("key y"));

  const std::optional<XWindowPlace> offer = WaitForWindow(display, jukebox.pid(), kOffer, std::chrono::seconds(60));
  ASSERT_TRUE(offer.has_value()) << "quitting offered no compressing:\n" << WindowTree(display) << jukebox.Output();
  ASSERT_TRUE(WaitForKeyboardFocus(display, offer->id, std::chrono::seconds(15)))
      << "the offer never got the keyboard:\n" << WindowTree(display);
  EXPECT_TRUE(jukebox.Running()) << "the jukebox ended before the answer:\n" << jukebox.Output();
  ASSERT_TRUE(session.Xdotool("key " + std::string(c.keys)));

  if (c.compresses) {
    // The run ends with the MP3 in the WAV's place and the song's code 'R'; the offer stays open on
    // "Close" until the user closes it.
    EXPECT_TRUE(qh::testing::WaitUntil([&] { return code() == "R"; }, std::chrono::seconds(120), std::chrono::milliseconds(200)))
        << "the song was not compressed:\n" << jukebox.Output();
    EXPECT_TRUE(jukebox.Running()) << jukebox.Output();
    EXPECT_EQ(ShownWindowsTitled(display, jukebox.pid(), kOffer), 1) << WindowTree(display);
    ASSERT_TRUE(session.Xdotool("key Escape"));
  }
  EXPECT_EQ(jukebox.WaitForExit(std::chrono::seconds(90)), 0) << c.keys << " did not end the jukebox:\n" << jukebox.Output();
  EXPECT_EQ(code(), c.compresses ? "R" : " ");
  if (c.compresses) {
    EXPECT_FALSE(fs::exists(wav));
    EXPECT_TRUE(fs::exists(mp3));
  } else {
    EXPECT_TRUE(fs::exists(wav) && fs::file_size(wav) == wavSize) << "the WAV song was touched";
    EXPECT_FALSE(fs::exists(mp3));
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, QuitCompressOnDisplay, ::testing::Combine(::testing::ValuesIn(kAnswers), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "_Openbox" : "_NoWindowManager");
                         });

}  // namespace
