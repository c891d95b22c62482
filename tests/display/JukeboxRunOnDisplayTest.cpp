// Tonebarn indexing, and importing, a folder of many songs on a real display (without a window manager,
// and with openbox for its close), driven by the X server's own keyboard as a person drives it: while the
// run goes, a request on the control port is answered within a second or so, refused with the code and
// text that say the jukebox indexes or imports (nothing of it run). A stop in the middle of the run ends
// it after the file under way: a stop signal (SIGTERM, a service manager's stop) ends the program within
// seconds; Escape ends the run alone, and the quit key Q or the window manager's close end it and ask the
// quit question, which answered No leaves the jukebox running, its control port answering again. Each
// stop leaves the rest of the folder and only whole songs, and the log says how far the run came: as
// many files as it added. The request and the stop signal are also taken in time while hostile clients
// pour requests in during an index.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/testing/FreePort.h"
#include "platform/core/testing/RunShell.h"
#include "platform/core/testing/ScopedEnv.h"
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
    {"IndexStopSignal", true, 4000, StopBy::kSignal, false},
    // The file chooser hands over at most 20,480 characters of names.
    {"ImportStopSignal", false, 1500, StopBy::kSignal, false},
    {"IndexEscape", true, 4000, StopBy::kEscape, false},
    {"ImportShiftQAnsweredNo", false, 1500, StopBy::kQuitKey, false},
    {"IndexClosedByTheWindowManagerAnsweredNo", true, 4000, StopBy::kClose, true},
};

constexpr const char* kRefusal =
    "<actionReturnCode>-4</actionReturnCode><actionReturnMsg>The jukebox is indexing or importing songs; try again "
    "when it is done</actionReturnMsg>";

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

// Hostile clients of the control port, each on a thread of its own sending its requests one after the
// other, each on a new connection once the one before was answered (or given up after 5 s), until the
// object goes.
class Pour {
 public:
  Pour(int port, std::vector<std::string> requests, int clients, std::chrono::microseconds pace = {})
      : port_(port), requests_(std::move(requests)), pace_(pace) {
    for (int client = 0; client < clients; ++client) threads_.emplace_back([this, client] { Client(client); });
  }
  ~Pour() {
    stop_ = true;
    for (std::thread& thread : threads_) thread.join();
  }
  Pour(const Pour&) = delete;
  Pour& operator=(const Pour&) = delete;

  int Answered() const { return answered_; }
  int Connections() const { return connections_; }

 private:
  void Client(int number) {
    for (size_t next = static_cast<size_t>(number); !stop_; ++next) {
      bool answered = false;
      if (!Exchange(requests_[next % requests_.size()], answered)) {
        // The port is gone (the program stopped): a peer tries again at its own pace.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      if (answered) ++answered_;
      // A client with a pace of its own waits between its requests.
      if (pace_.count() > 0) std::this_thread::sleep_for(pace_);
    }
  }

  // Connects, sends the request and reads until the server ends the connection (an empty request: goes
  // at once); false when no connection was made.
  bool Exchange(const std::string& request, bool& answered) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    timeval limit{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port_));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    std::string reply;
    if (connected && !request.empty()) {
      size_t sent = 0;
      while (sent < request.size()) {
        const ssize_t wrote = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (wrote <= 0) break;
        sent += static_cast<size_t>(wrote);
      }
      char buffer[4096];
      for (ssize_t got; (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) reply.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    connections_ += connected ? 1 : 0;
    answered = reply.rfind("HTTP/1.1 ", 0) == 0;
    return connected;
  }

  const int port_;
  const std::vector<std::string> requests_;
  const std::chrono::microseconds pace_;
  std::atomic<bool> stop_{false};
  std::atomic<int> answered_{0};
  std::atomic<int> connections_{0};
  std::vector<std::thread> threads_;
};

std::string ControlRequest(const std::string& document) {
  return "POST /control HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml\r\nConnection: close\r\n"
         "Content-Length: " + std::to_string(document.size()) + "\r\n\r\n" + document;
}

// Action documents no panel sends: a hundred actions, names that are none, a document cut short, one
// that is no XML, a value of 60,000 characters, elements 500 deep.
std::vector<std::string> HostileDocuments() {
  const std::string action =
      "<action><actionName>QryStreamList</actionName><transID>9</transID><actionID>1</actionID><subDevice>0"
      "</subDevice></action>";
  std::string many = "<actionList>", deep;
  for (int i = 0; i < 100; ++i) many += action;
  many += "</actionList>";
  for (int i = 0; i < 500; ++i) deep += "<a>";
  for (int i = 0; i < 500; ++i) deep += "</a>";
  return {ControlRequest(many),
          ControlRequest("<actionList><action><actionName>NoSuchAction</actionName><actionID>2</actionID></action>"
                         "<action><actionName></actionName></action></actionList>"),
          ControlRequest("<actionList><action><actionName>PlaySong</actionName><argument><name>SongID"),
          ControlRequest("\x01\x02 not a document \xff\xfe"),
          ControlRequest("<actionList><action><actionName>SetVolume</actionName><argument><name>Volume</name>"
                         "<value>" + std::string(60000, '9') + "</value></argument></action></actionList>"),
          ControlRequest("<actionList><action><actionName>" + deep + "</actionName></action></actionList>")};
}

// Uploads of 64 KB, each client its own name (an upload of a name sent before takes its place).
std::vector<std::string> Uploads(int clients) {
  std::vector<std::string> uploads;
  for (int client = 0; client < clients; ++client) {
    uploads.push_back("PUT /Poured" + std::to_string(client) + ".mp3 HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                      "Content-Length: 65536\r\n\r\n" + std::string(65536, static_cast<char>('a' + client)));
  }
  return uploads;
}

// The jukebox on the test's own display, a run over many names of one song (hard links: the folder
// costs one file's room) started from its keyboard as a person starts it.
class JukeboxRun : public ::testing::Test {
 protected:
  // Returns once the run has added its first song (or with the test failed or skipped); with
  // `windowManager`, openbox manages the display.
  void StartRun(bool index, int songs, bool windowManager = false);
  // The songs the run has added so far.
  int Added();
  int SongFiles();
  // The jukebox's day files of its log, one after the other.
  std::string LogText() const;

  // Every log line is traced to the program's standard error too, where a test reads how far a run came.
  qh::testing::ScopedEnv trace_{"QH_TRACE", "1"};
  XDisplaySession session_;
  std::optional<XWindowManager> manager_;
  Venue venue_;
  int port_ = 0;
  std::string library_, songsFolder_, ofTheRun_;
  int filesBefore_ = 0;  // the library's song files before the run
  std::optional<StartedProgram> jukebox_;
};

void JukeboxRun::StartRun(bool index, int songs, bool windowManager) {
  if (const std::string why = DesktopUnusable(session_, windowManager, manager_); !why.empty()) GTEST_SKIP() << why;
  if (!qh::testing::HaveTool("curl")) GTEST_SKIP() << "curl is missing";
  if (const std::string why = venue_.MakeLibrary(); !why.empty()) GTEST_SKIP() << why;
  // The log says when the jukebox takes a stop.
  const std::string logWriter = venue_.RegisterLogWriter();
  ASSERT_TRUE(logWriter.empty()) << logWriter;
  venue_.SetValue("Tip", "StartUp", "dword:00000001");
  port_ = qh::testing::FreePort();
  char portValue[16];
  std::snprintf(portValue, sizeof portValue, "dword:%08x", port_);
  venue_.SetValue("Remote", "SocketNumber", portValue);

  const std::string folder = venue_.root() + "/D/Many";
  library_ = venue_.root() + "/D/Quaverhouse/Quaverhouse.qhd";
  songsFolder_ = venue_.root() + "/D/Quaverhouse/Songs";
  fs::create_directories(folder);
  for (int i = 1; i <= songs; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/s%05d.mp3", i);
    fs::create_hard_link(venue_.root() + "/D/Music/song.mp3", folder + name);
  }
  const std::string lastBefore = qh::testing::Sqlite3(library_, "select max(SongID) from Songs;");
  ASSERT_GT(std::atoi(lastBefore.c_str()), 0) << lastBefore;
  ofTheRun_ = " from Songs where SongID > " + std::to_string(std::atoi(lastBefore.c_str()));
  filesBefore_ = SongFiles();

  const std::string& display = session_.display();
  jukebox_.emplace(QH_TONEBARN, std::vector<std::string>{"1"}, venue_.startFolder(), venue_.root() + "/jukebox.out");
  std::string failure;
  ASSERT_TRUE(WaitForWindowReady(session_, jukebox_->pid(), "Quaverhouse Jukebox", std::chrono::seconds(120),
                                 KeyboardBy::kItself, failure))
      << failure << jukebox_->Output();

  // I, then Index (its folder typed into the browser) or Import (the folder typed as the file name opens
  // it; every file chosen, Open).
  ASSERT_TRUE(session_.Xdotool("key i"));
  const auto choice = WaitForWindow(display, jukebox_->pid(), "Import or Index existing sound files", std::chrono::seconds(30));
  ASSERT_TRUE(choice.has_value()) << "the key I asked nothing:\n" << jukebox_->Output();
  ASSERT_TRUE(WaitForKeyboardFocus(display, choice->id, std::chrono::seconds(10))) << WindowTree(display);
  if (index) {
    ASSERT_TRUE(session_.Xdotool("key alt+n"));
    const auto browser = WaitForWindow(display, jukebox_->pid(), "Choose the Music Folder", std::chrono::seconds(30));
    ASSERT_TRUE(browser.has_value()) << jukebox_->Output();
    ASSERT_TRUE(WaitForKeyboardFocus(display, browser->id, std::chrono::seconds(10))) << WindowTree(display);
    ASSERT_TRUE(session_.Xdotool("key ctrl+a"));
    ASSERT_TRUE(session_.Xdotool("type --delay 20 'D:\\Many'"));
    ASSERT_TRUE(session_.Xdotool("key Return"));
    ASSERT_TRUE(session_.Xdotool("key Return"));
  } else {
    ASSERT_TRUE(session_.Xdotool("key Return"));
    const auto chooser = WaitForWindow(display, jukebox_->pid(), "Import Song", std::chrono::seconds(30));
    ASSERT_TRUE(chooser.has_value()) << "Import opened no chooser:\n" << jukebox_->Output();
    ASSERT_TRUE(WaitForKeyboardFocus(display, chooser->id, std::chrono::seconds(10))) << WindowTree(display);
    ASSERT_TRUE(session_.Xdotool("key Tab Tab"));
    ASSERT_TRUE(session_.Xdotool("type --delay 20 'D:\\Many'"));
    ASSERT_TRUE(session_.Xdotool("key Return"));
    ASSERT_TRUE(session_.Xdotool("key shift+Tab Home shift+End Return"));
  }
  ASSERT_TRUE(qh::testing::WaitUntil([&] { return Added() > 0; }, std::chrono::seconds(120)))
      << "the run did not start:\n" << WindowTree(display) << jukebox_->Output();
}

// The program's writes hold the file a moment now and then: a read that found it locked is made again.
int JukeboxRun::Added() {
  std::string count;
  qh::testing::WaitUntil([&] {
    count = qh::testing::Sqlite3(library_, "select count(*)" + ofTheRun_ + ";");
    return !count.empty() && std::isdigit(static_cast<unsigned char>(count[0]));
  });
  return std::atoi(count.c_str());
}

int JukeboxRun::SongFiles() {
  int files = 0;
  for (const auto& entry : fs::directory_iterator(songsFolder_)) files += entry.is_regular_file() ? 1 : 0;
  return files;
}

std::string JukeboxRun::LogText() const {
  std::string text;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(venue_.startFolder() + "/Logs", ignored)) {
    if (entry.path().filename().string().rfind("QHLog", 0) != 0) continue;
    std::ifstream in(entry.path());
    std::ostringstream file;
    file << in.rdbuf();
    text += file.str();
  }
  return text;
}

class JukeboxRunStopsOnDisplay : public JukeboxRun, public ::testing::WithParamInterface<RunCase> {};

TEST_P(JukeboxRunStopsOnDisplay, ARequestIsRefusedAtOnceAndAStopEndsTheRunAfterTheFileUnderWaySayingHowFarItCame) {
  const RunCase& c = GetParam();
  StartRun(c.index, c.songs, c.windowManager);
  if (HasFatalFailure() || IsSkipped()) return;

  // A request in the middle of the run: answered at once, refused, while the run goes on.
  const Answer answer = AskStreamList(port_);
  const int afterAnswer = Added();
  ASSERT_GE(answer.seconds, 0) << "no answer:\n" << jukebox_->Output();
  EXPECT_LT(answer.seconds, std::chrono::duration<double>(kAnswerBound).count()) << answer.body;
  EXPECT_NE(answer.body.find(kRefusal), std::string::npos) << answer.body;
  ASSERT_LT(afterAnswer, c.songs - 20) << "the run ended before it could be asked and stopped in its middle";

  const std::string run = c.index ? "index" : "import";
  const auto stopAsked = std::chrono::steady_clock::now();
  int taken = -1;
  if (c.stop == StopBy::kSignal) {
    ASSERT_EQ(kill(jukebox_->pid(), SIGTERM), 0);
    EXPECT_EQ(jukebox_->WaitForExit(std::chrono::seconds(120)), 0) << "SIGTERM did not end the program:\n" << jukebox_->Output();
    EXPECT_LT(std::chrono::steady_clock::now() - stopAsked, kStopBound) << "the stop waited on the run";
    taken = Added();
    EXPECT_EQ(StoppedAfter(jukebox_->Output(), run, c.songs), taken) << jukebox_->Output();
  } else {
    const std::string& display = session_.display();
    const char* keys = c.stop == StopBy::kEscape ? "key Escape" : c.stop == StopBy::kQuitKey ? "key shift+q" : "key alt+F4";
    ASSERT_TRUE(session_.Xdotool(keys));
    ASSERT_TRUE(qh::testing::WaitUntil([&] { return StoppedAfter(jukebox_->Output(), run, c.songs) >= 0; },
                                       std::chrono::seconds(120)))
        << "the run did not say it stopped:\n" << WindowTree(display) << jukebox_->Output();
    EXPECT_LT(std::chrono::steady_clock::now() - stopAsked, kStopBound) << "the stop waited on the run";
    // A close or the quit key asks the quit question first; No keeps the jukebox, and the summary follows.
    if (c.stop != StopBy::kEscape) AnswerBox(session_, jukebox_->pid(), "n", *jukebox_);
    AnswerBox(session_, jukebox_->pid(), "Return", *jukebox_);
    taken = Added();
    EXPECT_EQ(StoppedAfter(jukebox_->Output(), run, c.songs), taken) << jukebox_->Output();
    EXPECT_TRUE(jukebox_->Running()) << "the jukebox ended:\n" << jukebox_->Output();
    // The run ended for good: the control port takes requests again, and the folder's rest stays.
    const Answer after = AskStreamList(port_);
    EXPECT_EQ(after.body.find("<actionReturnCode>-4</actionReturnCode>"), std::string::npos) << after.body;
    EXPECT_EQ(Added(), taken) << "the run went on after it said it stopped";
    ASSERT_EQ(kill(jukebox_->pid(), SIGTERM), 0);
    EXPECT_EQ(jukebox_->WaitForExit(std::chrono::seconds(120)), 0) << jukebox_->Output();
  }
  EXPECT_LT(taken, c.songs) << "the run went on to the end after it was stopped";

  // Only whole songs: every row the run added is the one song with all it says of itself, its file where
  // the row says (in the folder for an index, a copy of its own in the library's for an import).
  EXPECT_EQ(qh::testing::Sqlite3(library_, "pragma integrity_check;"), "ok\n");
  EXPECT_EQ(qh::testing::Sqlite3(library_, "select count(distinct SongName || '|' || SongArtist || '|' || SongLength)" +
                                               ofTheRun_ + " and SongName <> '' and SongLength <> '';"),
            "1\n");
  if (c.index) {
    EXPECT_EQ(qh::testing::Sqlite3(library_, "select count(*)" + ofTheRun_ + " and SongPath like 'Many\\%';"),
              std::to_string(taken) + "\n");
  } else {
    EXPECT_EQ(SongFiles(), filesBefore_ + taken) << "a song file without its row, or a row without its file";
  }
}

// A panel's request is answered at once during a run and a stop signal taken at once while hostile
// clients pour requests in: the run serves the port between its files, the listener's word on each
// connection included, so nothing of theirs piles up in the window's queue for the requests, the stop and
// the shut-down to wait behind. Unloaded the answers come within half a second and the stop within one;
// the bounds are the run tests' own, for a loaded machine. What tells a run that lets the notices pile
// up, at any load, is the listener's lines missing from the log while the run goes.
TEST_F(JukeboxRun, RequestsPouredInDuringAnIndexAreAnsweredAndAStopTakenWhileTheyCome) {
  constexpr int kSongs = 20000;
  constexpr auto kPourTime = std::chrono::seconds(20);
  StartRun(true, kSongs);
  if (HasFatalFailure() || IsSkipped()) return;

  constexpr int kDocumentClients = 2, kUploadClients = 2, kSilentClients = 1;
  Pour documents(port_, HostileDocuments(), kDocumentClients);
  Pour uploads(port_, Uploads(kUploadClients), kUploadClients);
  // Connections that send nothing and go, a hundred a second: notices, and no request.
  Pour silent(port_, {""}, kSilentClients, std::chrono::milliseconds(10));
  double slowest = 0;
  int asked = 0;
  for (const auto end = std::chrono::steady_clock::now() + kPourTime; std::chrono::steady_clock::now() < end; ++asked) {
    const Answer answer = AskStreamList(port_);
    ASSERT_GE(answer.seconds, 0) << "no answer within 30 s after " << asked << " requests:\n" << jukebox_->Output();
    ASSERT_NE(answer.body.find(kRefusal), std::string::npos) << answer.body;
    slowest = std::max(slowest, answer.seconds);
  }
  EXPECT_LT(slowest, std::chrono::duration<double>(kAnswerBound).count()) << "the slowest of " << asked << " answers";
  // A loaded machine's sanitizer build takes fewer of them; these are still hundreds of notices.
  EXPECT_GT(documents.Answered() + uploads.Answered(), 20) << "the clients poured little in";
  EXPECT_GT(silent.Connections(), 200) << "the clients poured little in";
  std::cerr << asked << " requests asked, the slowest answered in " << slowest << " s; the clients' "
            << documents.Answered() << " documents and " << uploads.Answered() << " uploads answered, "
            << silent.Connections() << " silent connections; " << Added() << " songs added\n";
  ASSERT_LT(Added(), kSongs) << "the run ended before the requests did";
  // The listener's word on each connection is logged while the run goes, none left to pile up behind it.
  const auto countIn = [](const std::string& text, const std::string& line) {
    size_t count = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + line.size())) ++count;
    return count;
  };
  EXPECT_GT(countIn(LogText(), "Server thread passed incoming connection to handler"),
            static_cast<size_t>(silent.Connections() / 2))
      << "of " << silent.Connections() << " connections";

  // The stop is taken (said in the log) once the file under way is done, while the clients go on.
  ASSERT_EQ(kill(jukebox_->pid(), SIGTERM), 0);
  const auto signalled = std::chrono::steady_clock::now();
  const bool taken = qh::testing::WaitUntil(
      [&] { return LogText().find("Stopping on signal 15") != std::string::npos; }, std::chrono::seconds(120),
      std::chrono::milliseconds(20));
  const auto takenAfter = std::chrono::steady_clock::now() - signalled;
  ASSERT_TRUE(taken) << "SIGTERM was never taken:\n" << jukebox_->Output();
  EXPECT_LT(takenAfter, kAnswerBound) << "the stop waited "
                                    << std::chrono::duration_cast<std::chrono::milliseconds>(takenAfter).count() << " ms";
  EXPECT_EQ(jukebox_->WaitForExit(std::chrono::seconds(120)), 0) << "SIGTERM did not end the program:\n" << jukebox_->Output();
  EXPECT_LT(std::chrono::steady_clock::now() - signalled, kStopBound) << "the program's end waited";
  EXPECT_LT(Added(), kSongs) << "the run went on to the end after the stop signal";
}

INSTANTIATE_TEST_SUITE_P(Runs, JukeboxRunStopsOnDisplay, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
