// Tonebarn indexing, and importing, a folder of many songs on a real display (without a window manager,
// and with openbox for its close), driven by the X server's own keyboard as a person drives it, and
// stopped in the middle of the run: a stop signal (SIGTERM, a service manager's stop) ends the program
// within seconds, after the file under way; Escape ends the run alone, and the quit key Q or the window
// manager's close end it and ask the quit question, which answered No leaves the jukebox running, its
// control port answering again. Each stop leaves the rest of the folder and only whole songs, and the
// log says how far the run came: as many files as it added. (JukeboxRunOnDisplayTest.cpp holds the
// requests refused during a run.)
#include <gtest/gtest.h>
#include <signal.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/core/testing/FreePort.h"
#include "platform/core/testing/RunShell.h"
#include "platform/core/testing/Sqlite3Tool.h"
#include "platform/core/testing/WaitUntil.h"
#include "platform/ui/gdi/tests/XDisplaySession.h"
#include "platform/ui/gdi/tests/XWindowManager.h"
#include "tests/display/Desktop.h"
#include "tests/display/ScreenSettle.h"
#include "tests/display/StartedProgram.h"
#include "tests/display/Venue.h"
#include "tests/display/XWindowLookup.h"

using namespace qh::programs::testing;
using qh::gdi::testing::XDisplaySession;
using qh::gdi::testing::XWindowManager;
namespace fs = std::filesystem;

namespace {

// The bounds are generous for a loaded machine; a run that ignored the request or the signal would
// take far longer: it holds thousands of files, and it must still be under way once each is met.
constexpr auto kAnswerBound = std::chrono::seconds(5);
constexpr auto kStopBound = std::chrono::seconds(10);

// What stops the run in its middle.
enum class StopBy {
  kSignal,    // SIGTERM: the program ends, no question asked
  kEscape,    // the run ends, its summary is shown
  kQuitKey,   // Shift+Q: the run ends, the quit question is answered No, the summary is shown
  kClose,     // the window manager's close (openbox's Alt+F4): as the quit key
};

struct RunCase {
  const char* name;
  bool index;     // Index (the files stay where they are), else Import (each copied into the library)
  int songs;      // an index takes each file faster than an import copies it
  StopBy stop;
  bool windowManager;
};

const RunCase kCases[] = {
    // The file chooser hands over at most 20,480 characters of names.
    {"ImportStopSignal", false, 1500, StopBy::kSignal, false},
    {"IndexEscape", true, 4000, StopBy::kEscape, false},
    {"ImportShiftQAnsweredNo", false, 1500, StopBy::kQuitKey, false},
    {"IndexClosedByTheWindowManagerAnsweredNo", true, 4000, StopBy::kClose, true},
};

// The number the log gives in "The <run> stopped after <n> of <total> files: ...", -1 while none is.
int StoppedAfter(const std::string& output, const std::string& run, int total) {
  const std::string head = "The " + run + " stopped after ";
  const size_t at = output.find(head);
  if (at == std::string::npos) return -1;
  const std::string rest = output.substr(at + head.size());
  const std::string ofTotal = " of " + std::to_string(total) + " files: ";
  const size_t of = rest.find(ofTotal);
  return of == std::string::npos ? -1 : std::atoi(rest.substr(0, of).c_str());
}

// Answers the box the program shows next (a new window of that title) with the keys, and waits for it to go.
void AnswerBox(XDisplaySession& session, pid_t pid, const std::string& keys, const StartedProgram& program) {
  const std::string& display = session.display();
  const auto box = WaitForWindow(display, pid, "Quaverhouse", std::chrono::seconds(60));
  ASSERT_TRUE(box.has_value()) << "no box:\n" << WindowTree(display) << program.Output();
  ASSERT_TRUE(WaitForKeyboardFocus(display, box->id, std::chrono::seconds(15))) << WindowTree(display);
  ASSERT_TRUE(session.Xdotool("key " + keys));
  ASSERT_TRUE(WaitUntilGone(display, box->id, std::chrono::seconds(30))) << "the box stayed:\n" << WindowTree(display);
}

class JukeboxRunStopsOnDisplay : public ::testing::TestWithParam<RunCase> {};

// QryStreamList on the control port: curl's own measure of the time to the answer, and the answer.
struct Answer {
  double seconds = -1;
  std::string body;
};

Answer AskStreamList(int port) {
  const std::string document =
      "<actionList><action><actionName>QryStreamList</actionName><transID>7</transID><actionID>1</actionID>"
      "<subDevice>0</subDevice><argument><name>StreamList</name><direction>out</direction></argument></action>"
      "</actionList>";
  const qh::testing::ShellRun run = qh::testing::RunProgram(
      {"curl", "-s", "--max-time", "30", "-H", "Content-Type: text/xml", "--data-binary", document, "-w",
       "\n%{time_total}", "http://127.0.0.1:" + std::to_string(port) + "/control"},
      qh::testing::ShellOutput::kStandardOutputOnly);
  Answer answer;
  const size_t end = run.output.rfind('\n');
  if (run.exitCode != 0 || end == std::string::npos) return answer;
  answer.body = run.output.substr(0, end);
  answer.seconds = std::atof(run.output.c_str() + end + 1);
  return answer;
}

TEST_P(JukeboxRunStopsOnDisplay, AStopEndsTheRunAfterTheFileUnderWayAndTheLogSaysHowFarItCame) {
  const RunCase& c = GetParam();
  XDisplaySession session;
  std::optional<XWindowManager> manager;
  if (const std::string why = DesktopUnusable(session, c.windowManager, manager); !why.empty()) GTEST_SKIP() << why;
  if (!qh::testing::HaveTool("curl")) GTEST_SKIP() << "curl is missing";
  // Every log line is traced to the program's standard error, which the test reads.
  setenv("QH_TRACE", "1", 1);
  struct TraceOff {
    ~TraceOff() { unsetenv("QH_TRACE"); }
  } traceOff;
  Venue venue;
  if (const std::string why = venue.MakeLibrary(); !why.empty()) GTEST_SKIP() << why;
  venue.SetValue("Tip", "StartUp", "dword:00000001");
  const int port = qh::testing::FreePort();
  char portValue[16];
  std::snprintf(portValue, sizeof portValue, "dword:%08x", port);
  venue.SetValue("Remote", "SocketNumber", portValue);

  // Many names of one small song (hard links: the folder costs one file's room).
  const std::string folder = venue.root() + "/D/Many", library = venue.root() + "/D/Quaverhouse/Quaverhouse.qhd";
  const std::string songsFolder = venue.root() + "/D/Quaverhouse/Songs";
  fs::create_directories(folder);
  for (int i = 1; i <= c.songs; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/s%05d.mp3", i);
    fs::create_hard_link(venue.root() + "/D/Music/song.mp3", folder + name);
  }
  const std::string lastBefore = qh::testing::Sqlite3(library, "select max(SongID) from Songs;");
  ASSERT_GT(std::atoi(lastBefore.c_str()), 0) << lastBefore;
  const std::string ofTheRun = " from Songs where SongID > " + std::to_string(std::atoi(lastBefore.c_str()));
  // The program's writes hold the file a moment now and then: a read that found it locked is made again.
  const auto added = [&] {
    std::string count;
    qh::testing::WaitUntil([&] {
      count = qh::testing::Sqlite3(library, "select count(*)" + ofTheRun + ";");
      return !count.empty() && std::isdigit(static_cast<unsigned char>(count[0]));
    });
    return std::atoi(count.c_str());
  };
  const auto songFiles = [&] {
    int files = 0;
    for (const auto& entry : fs::directory_iterator(songsFolder)) files += entry.is_regular_file() ? 1 : 0;
    return files;
  };
  const int filesBefore = songFiles();

  const std::string& display = session.display();
  StartedProgram jukebox(QH_TONEBARN, {"1"}, venue.startFolder(), venue.root() + "/jukebox.out");
  const std::optional<XWindowPlace> main = WaitForWindow(display, jukebox.pid(), "Quaverhouse Jukebox", std::chrono::seconds(120));
  ASSERT_TRUE(main.has_value()) << "no jukebox window:\n" << WindowTree(display) << jukebox.Output();
  ASSERT_TRUE(Settled(session, RECT{main->x, main->y, main->x + main->width, main->y + main->height},
                      std::chrono::seconds(60)).has_value()) << jukebox.Output();
  ASSERT_TRUE(WaitForKeyboardFocus(display, main->id, std::chrono::seconds(30)))
      << "the jukebox's window never got the keyboard:\n" << WindowTree(display);

  // I, then Index (its folder typed into the browser) or Import (the folder typed as the file name opens
  // it; every file chosen, Open).
  ASSERT_TRUE(session.Xdotool("key i"));
  const auto choice = WaitForWindow(display, jukebox.pid(), "Import or Index existing sound files", std::chrono::seconds(30));
  ASSERT_TRUE(choice.has_value()) << "the key I asked nothing:\n" << jukebox.Output();
  ASSERT_TRUE(WaitForKeyboardFocus(display, choice->id, std::chrono::seconds(10))) << WindowTree(display);
  if (c.index) {
    ASSERT_TRUE(session.Xdotool("key alt+n"));
    const auto browser = WaitForWindow(display, jukebox.pid(), "Choose the Music Folder", std::chrono::seconds(30));
    ASSERT_TRUE(browser.has_value()) << jukebox.Output();
    ASSERT_TRUE(WaitForKeyboardFocus(display, browser->id, std::chrono::seconds(10))) << WindowTree(display);
    ASSERT_TRUE(session.Xdotool("key ctrl+a"));
    ASSERT_TRUE(session.Xdotool("type --delay 20 'D:\\Many'"));
    ASSERT_TRUE(session.Xdotool("key Return"));
    ASSERT_TRUE(session.Xdotool("key Return"));
  } else {
    ASSERT_TRUE(session.Xdotool("key Return"));
    const auto chooser = WaitForWindow(display, jukebox.pid(), "Import Song", std::chrono::seconds(30));
    ASSERT_TRUE(chooser.has_value()) << "Import opened no chooser:\n" << jukebox.Output();
    ASSERT_TRUE(WaitForKeyboardFocus(display, chooser->id, std::chrono::seconds(10))) << WindowTree(display);
    ASSERT_TRUE(session.Xdotool("key Tab Tab"));
    ASSERT_TRUE(session.Xdotool("type --delay 20 'D:\\Many'"));
    ASSERT_TRUE(session.Xdotool("key Return"));
    ASSERT_TRUE(session.Xdotool("key shift+Tab Home shift+End Return"));
  }
  ASSERT_TRUE(qh::testing::WaitUntil([&] { return added() > 0; }, std::chrono::seconds(120)))
      << "the run did not start:\n" << WindowTree(display) << jukebox.Output();

  // A request in the middle of the run: answered at once, refused, while the run goes on.
  const Answer answer = AskStreamList(port);
  const int afterAnswer = added();
  ASSERT_GE(answer.seconds, 0) << "no answer:\n" << jukebox.Output();
  EXPECT_LT(answer.seconds, std::chrono::duration<double>(kAnswerBound).count()) << answer.body;
  EXPECT_NE(answer.body.find("<actionReturnCode>-4</actionReturnCode><actionReturnMsg>The jukebox is indexing or "
                             "importing songs; try again when it is done</actionReturnMsg>"),
            std::string::npos)
      << answer.body;
  ASSERT_LT(afterAnswer, c.songs - 20) << "the run ended before it could be asked and stopped in its middle";

  const std::string run = c.index ? "index" : "import";
  const auto stopAsked = std::chrono::steady_clock::now();
  int taken = -1;
  if (c.stop == StopBy::kSignal) {
    ASSERT_EQ(kill(jukebox.pid(), SIGTERM), 0);
    EXPECT_EQ(jukebox.WaitForExit(std::chrono::seconds(120)), 0) << "SIGTERM did not end the program:\n" << jukebox.Output();
    EXPECT_LT(std::chrono::steady_clock::now() - stopAsked, kStopBound) << "the stop waited on the run";
    taken = added();
    EXPECT_EQ(StoppedAfter(jukebox.Output(), run, c.songs), taken) << jukebox.Output();
  } else {
    const char* keys = c.stop == StopBy::kEscape ? "key Escape" : c.stop == StopBy::kQuitKey ? "key shift+q" : "key alt+F4";
    ASSERT_TRUE(session.Xdotool(keys));
    ASSERT_TRUE(qh::testing::WaitUntil([&] { return StoppedAfter(jukebox.Output(), run, c.songs) >= 0; },
                                       std::chrono::seconds(120)))
        << "the run did not say it stopped:\n" << WindowTree(display) << jukebox.Output();
    EXPECT_LT(std::chrono::steady_clock::now() - stopAsked, kStopBound) << "the stop waited on the run";
    // A close or the quit key asks the quit question first; No keeps the jukebox, and the summary follows.
    if (c.stop != StopBy::kEscape) AnswerBox(session, jukebox.pid(), "n", jukebox);
    AnswerBox(session, jukebox.pid(), "Return", jukebox);
    taken = added();
    EXPECT_EQ(StoppedAfter(jukebox.Output(), run, c.songs), taken) << jukebox.Output();
    EXPECT_TRUE(jukebox.Running()) << "the jukebox ended:\n" << jukebox.Output();
    // The run ended for good: the control port takes requests again, and the folder's rest stays.
    const Answer after = AskStreamList(port);
    EXPECT_EQ(after.body.find("<actionReturnCode>-4</actionReturnCode>"), std::string::npos) << after.body;
    EXPECT_EQ(added(), taken) << "the run went on after it said it stopped";
    ASSERT_EQ(kill(jukebox.pid(), SIGTERM), 0);
    EXPECT_EQ(jukebox.WaitForExit(std::chrono::seconds(120)), 0) << jukebox.Output();
  }
  EXPECT_LT(taken, c.songs) << "the run went on to the end after it was stopped";

  // Only whole songs: every row the run added is the one song with all it says of itself, its file where
  // the row says (in the folder for an index, a copy of its own in the library's for an import).
  EXPECT_EQ(qh::testing::Sqlite3(library, "pragma integrity_check;"), "ok\n");
  EXPECT_EQ(qh::testing::Sqlite3(library, "select count(distinct SongName || '|' || SongArtist || '|' || SongLength)" +
                                              ofTheRun + " and SongName <> '' and SongLength <> '';"),
            "1\n");
  if (c.index) {
    EXPECT_EQ(qh::testing::Sqlite3(library, "select count(*)" + ofTheRun + " and SongPath like 'Many\\%';"),
              std::to_string(taken) + "\n");
  } else {
    EXPECT_EQ(songFiles(), filesBefore + taken) << "a song file without its row, or a row without its file";
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, JukeboxRunStopsOnDisplay, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
