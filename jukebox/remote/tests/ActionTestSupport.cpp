/*
 * Supports tests that run remote actions against a started jukebox, either straight through a
 * CRemoteExecutor or as XML posted to its control port. SetUp builds the sandbox database, three
 * zone profiles and a music folder filled from a song cache shared across test processes, then
 * indexes the songs and shows the first zone. TearDown drops the executor and host before stopping
 * the environment, then checks argument reads against the action table. Run chooses the path by
 * overHttp, and both paths fill an Outcome with a code, a message, single values and lists.
 * PumpUntil runs the window thread's messages during every wait.
 */
#include "jukebox/remote/tests/ActionTestSupport.h"

#include <atomic>
#include <gtest/gtest.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "dblib/QHDb.h"
#include "jukebox/app/JukeboxApp.h"
#include "jukebox/app/JukeboxIds.h"
#include "jukebox/app/ZoneWindowKit.h"
#include "jukebox/player/tests/PlayerTestSupport.h"
#include "jukebox/remote/ActionArgumentTable.h"
#include "jukebox/remote/RemoteControl.h"
#include "jukebox/services/RemotePort.h"
#include "platform/core/testing/RunShell.h"
#include "platform/core/testing/TestSandbox.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/Dialog.h"
#include "platform/xml/XmlDom.h"
#include "platform/xml/XmlText.h"

namespace fs = std::filesystem;

namespace remote_test {

CMasterWindow* AppHost::MainWindow() { return JukeboxApp() ? JukeboxApp()->GetMainWindow() : nullptr; }
int AppHost::ZoneCount() { return JukeboxApp() ? JukeboxApp()->GetZoneCount() : 0; }
// -1 when there is no main window, as well as when there is no application.
int AppHost::CurrentZone() { return MainWindow() ? MainWindow()->GetCurrentZone() : -1; }
CPlayerBase* AppHost::ZonePlayer(int index) {
  // dynamic_cast gives null for a zone window that is not a CPlayerBase.
  return JukeboxApp() ? dynamic_cast<CPlayerBase*>(JukeboxApp()->GetZoneWindow(index)) : nullptr;
}
CWnd* AppHost::ChooserDialog() { return JukeboxApp() ? JukeboxApp()->GetModalDialog() : nullptr; }

namespace {

// The text as one word of a shell command.
std::string Quote(const std::string& text) {
  // Wraps the text in single quotes and writes each inner quote as '\'', so O'Brien Sessions
  // becomes 'O'\''Brien Sessions'.
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The commands that make the library's sound files in `folder`: sox's tone, then lame's MP3 with the
// ID3 tags that carry the fields. Ten minutes each, far longer than any test runs on a loaded machine, so
// that no song ends by itself while a test still counts on it playing. Mono at 22,050 Hz keeps making
// them a matter of seconds; 64 kbit/s is above the 56 the jukebox asks of a song.
std::vector<std::string> SongCommands(const fs::path& folder) {
  // Two commands per song, in Library order. The year option is left out when the year is empty,
  // as for the last song.
  std::vector<std::string> commands;
  for (const SongSpec& song : JukeboxActions::Library()) {
    const std::string wav = (folder / (song.file + ".wav")).string();
    const std::string mp3 = (folder / song.file).string();
    commands.push_back("sox -q -n -r 22050 -c 1 -b 16 " + Quote(wav) + " synth " +
                       std::to_string(JukeboxActions::kSongSeconds) + " sine 440");
    commands.push_back("lame --quiet -b 64 --tt " + Quote(song.name) + " --ta " + Quote(song.artist) + " --tl " +
                       Quote(song.album) + " --tg " + Quote(song.genre) + (song.year.empty() ? "" : " --ty " + song.year) +
                       " " + Quote(wav) + " " + Quote(mp3) + " && rm " + Quote(wav));
  }
  return commands;
}

// Makes the sound files in a folder of this process's own; false (with the failing command reported)
// when a tool failed.
bool MakeSongs(const fs::path& folder) {
  // Stops at the first failing command, which is reported through ADD_FAILURE.
  fs::create_directories(folder);
  for (const std::string& command : SongCommands(folder)) {
    if (const ::testing::AssertionResult made = qh::testing::ShellSucceeds(command); !made) {
      ADD_FAILURE() << made.message();
      return false;
    }
  }
  return true;
}

// The library's sound files, made once per build folder and shared by every test program of it: each
// test runs in a process of its own, and making the songs cost more than the rest of a test. The folder
// is named after the commands that make its files, so a changed library is made anew; a process moves its
// complete folder into place with one rename, so no test ever reads a half-made one, and a process that
// loses the race to another drops its own copy.
const std::string& SongCache() {
  // The lambda runs once per process; later calls return the same path.
  static const std::string folder = [] {
    // The key hashes the commands built with an empty folder, so it depends on the library and the
    // tool options but not on where the files go.
    const std::string key = std::to_string(std::hash<std::string>{}([] {
      std::string all;
      for (const std::string& command : SongCommands("")) all += command + "\n";
      return all;
    }()));
    const fs::path cache = fs::path(QH_REMOTE_SONG_CACHE) / key;
    if (fs::is_directory(cache)) return cache.string();
    // The process id keeps folders being made at the same time by different processes apart.
    const fs::path made = cache.string() + ".making-" + std::to_string(::getpid());
    std::error_code ignored;
    // A leftover folder with this name is removed first, so making starts empty.
    fs::remove_all(made, ignored);
    if (!MakeSongs(made)) {
      fs::remove_all(made, ignored);
      // The cache path is returned even on failure; the failure has already been reported through
      // ADD_FAILURE.
      return cache.string();
    }
    std::error_code moved;
    // The rename fails when another process put its folder in place first. This process then drops
    // its own copy and uses the one already there.
    fs::rename(made, cache, moved);
    if (moved) fs::remove_all(made, ignored);
    EXPECT_TRUE(fs::is_directory(cache)) << "the songs could not be put in " << cache << ": " << moved.message();
    return cache.string();
  }();
  return folder;
}

// Any text other than "out" and "inout", including "in" and empty text, gives IN.
BYTE DirectionCode(const std::string& direction) {
  if (direction == "out") return ARG_DIRECTION_OUT;
  if (direction == "inout") return ARG_DIRECTION_INOUT;
  return ARG_DIRECTION_IN;
}

}  // namespace

const std::vector<SongSpec>& JukeboxActions::Library() {
  // Six songs. Two share an album, and the last has no album and no year, so empty fields are
  // covered.
  static const std::vector<SongSpec> songs = {
      {"blue.mp3", "Blue Harbour", "Ada Brook", "Harbour Lights", "Jazz", "1999"},
      {"cold.mp3", "Cold Rain", "Ada Brook", "Harbour Lights", "Jazz", "1999"},
      {"bright.mp3", "Bright Morning", "Bela Quint", "O'Brien Sessions", "Rock", "2004"},
      {"dust.mp3", "Dust Road", "Bela Quint", "Dust", "Rock", "2004"},
      {"echo.mp3", "Echo Hill", "Cora Vale", "100% Pure", "Pop", "2010"},
      {"fern.mp3", "Fern Light", "Cora Vale", "", "Pop", ""},
  };
  return songs;
}

void JukeboxActions::SetUp() {
  setenv("QH_SOUND", "none", 1);
  // Every argument a body reads must be one the action table gives its action.
  CheckArgumentReads(true);
  if (overHttp) {
    // Installed before the environment starts so the started jukebox gets a control port; TearDown
    // removes it again.
    InstallRemoteControl();
  }
  // The zone windows of the build, not the recording ones the application tests use.
  SetZoneWindowKit(nullptr);
  env.MakeDatabase();
  // Zone1 to Zone3 each get the null device and a description; Start is then expected to yield
  // exactly three zones.
  const char* descriptions[] = {"Bar", "Lounge", "Patio & Deck"};
  for (int n = 1; n <= 3; ++n) {
    CString key;
    key.Format("Zone%d", n);
    EXPECT_TRUE(env.Profile().WriteProfileString("Jukebox", key.GetString(), "Null Audio Device"));
    key.Format("ZoneDesc%d", n);
    EXPECT_TRUE(env.Profile().WriteProfileString("Jukebox", key.GetString(), descriptions[n - 1]));
  }
  fs::create_directories(env.Sandbox().HostPath("D/Music"));
  for (const SongSpec& song : Library())
    fs::copy_file(fs::path(SongCache()) / song.file, env.Sandbox().HostPath("D/Music/" + song.file));
  ASSERT_TRUE(env.Start()) << jukebox::test::BoxTexts(env.boxes);
  ASSERT_EQ(env.App()->GetZoneCount(), 3);
  for (const SongSpec& song : Library())
    ASSERT_TRUE(Master().IndexMp3File(CString(("D:\\Music\\" + song.file).c_str()))) << song.file;
  if (overHttp) {
    auto* control = static_cast<CRemoteControl*>(Master().GetRemotePort());
    ASSERT_NE(control, nullptr);
    // Waits up to 10 s for a running server, then reads the port it actually bound.
    ASSERT_TRUE(PumpUntil([&] { return control->IsServerRunning() && control->GetBoundPort() != 0; }, 10000));
    port_ = control->GetBoundPort();
  }
  host = std::make_unique<AppHost>();
  // The executor needs the host, so the host is made first.
  executor = std::make_unique<CRemoteExecutor>(*host);
  // The first zone is shown by a timer two seconds after start; its tick now saves every test the wait.
  Master().SendMessage(WM_TIMER, jukebox::kTimerFirstZone, 0);
  ASSERT_TRUE(PumpUntil([this] { return Master().GetCurrentZone() == 0 && Zone(0).IsWindowVisible(); }, 10000));
  // Drops completions from start-up so each test counts only its own.
  TakePlayerCompletions();
}

void JukeboxActions::TearDown() {
  // The executor goes before the host it refers to, and both go before the application they reach
  // is stopped.
  executor.reset();
  host.reset();
  env.Stop();
  // The next test's jukebox has no control port unless it asks for one (it would open the standard port,
  // which another program may hold).
  if (overHttp) SetRemotePortFactory(nullptr);
  // Checked before the tracking is switched off.
  EXPECT_EQ(UndeclaredArgumentReads(), std::vector<std::string>{}) << "arguments read that the action table lacks";
  CheckArgumentReads(false);
}

Outcome JukeboxActions::Run(const std::string& name, int subDevice, const std::vector<Arg>& args) {
  return overHttp ? RunOverHttp(name, subDevice, args) : RunDirect(name, subDevice, args);
}

// Sends transID and actionID 1. An out argument gets no value. completedAtOnce holds only when the
// host's completion count rose by exactly one during ExecuteAction.
Outcome JukeboxActions::RunDirect(const std::string& name, int subDevice, const std::vector<Arg>& args) {
  CRemoteAction action;
  action.SetName(name.c_str());
  action.SetTransID(1);
  action.SetActionID(1);
  action.SetSubDevice(subDevice);
  for (const Arg& arg : args) {
    auto argument = std::make_unique<CActionArgument>();
    argument->SetName(arg.name.c_str());
    argument->SetDirection(DirectionCode(arg.direction));
    if (arg.direction != "out") argument->SetString(arg.value.c_str());
    action.AddArgument(arg.name.c_str(), argument.release());
  }
  const int before = host->completions;
  executor->ExecuteAction(action);
  Outcome outcome;
  outcome.completedAtOnce = host->completions == before + 1;
  outcome.code = action.GetReturnCode();
  outcome.message = action.GetReturnMessage().GetString();
  // Only arguments with the OUT bit are reported. One without items goes to values; otherwise each
  // item goes to lists, with "<missing>" for an item that cannot be read.
  if (action.BeginArguments()) {
    while (CActionArgument* argument = action.NextArgument()) {
      if ((argument->GetDirection() & ARG_DIRECTION_OUT) == 0) continue;
      const std::string key = argument->GetName().GetString();
      if (argument->GetItemCount() == 0) {
        outcome.values[key] = argument->ToText().GetString();
        continue;
      }
      std::vector<std::string>& items = outcome.lists[key];
      for (int i = 0; i < argument->GetItemCount(); ++i) {
        CValueNode item;
        items.push_back(argument->GetItem(i, item) ? item.ToText().GetString() : "<missing>");
      }
    }
    action.EndArguments();
  }
  return outcome;
}

// Each body gets its own temporary file, named by process id and a counter, so concurrent posts
// never share one. The request runs on another thread so the caller can keep pumping messages
// while it waits, and the file is removed when the request ends.
std::future<std::string> PostActionDocument(WORD port, const std::string& document, bool withHeaders) {
  static std::atomic<int> posted{0};
  const fs::path body = fs::temp_directory_path() /
                        ("qh-remote-action-" + std::to_string(::getpid()) + "-" + std::to_string(++posted) + ".xml");
  std::ofstream(body, std::ios::binary) << document;
  const std::string command = std::string("curl -s -S -m 120 ") + (withHeaders ? "-i " : "") +
                              "-X POST -H 'Content-Type: text/xml' --data-binary @" + Quote(body.string()) +
                              " http://127.0.0.1:" + std::to_string(port) + "/control";
  return std::async(std::launch::async, [command, body] {
    std::string output = qh::testing::RunShell(command, qh::testing::ShellOutput::kStandardOutputOnly).output;
    fs::remove(body);
    return output;
  });
}

Outcome JukeboxActions::RunOverHttp(const std::string& name, int subDevice, const std::vector<Arg>& args) {
  Outcome outcome;
  auto reply = PostActionDocument(port_, ActionDocument(name, subDevice, args), true);
  // The 130 s limit exceeds the request's own 120 s, so the future is ready before the pump gives
  // up.
  PumpUntil([&] { return reply.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 130000);
  lastReply_ = reply.get();
  const size_t headerEnd = lastReply_.find("\r\n\r\n");
  // rfind from position 0 tests only whether the reply starts with the status line.
  EXPECT_EQ(lastReply_.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << name << ": " << lastReply_;
  EXPECT_NE(lastReply_.find("Content-Type: text/xml\r\n"), std::string::npos) << name;
  // The body follows the first blank line; with no blank line it is empty and the checks below
  // fail.
  const std::string document = headerEnd == std::string::npos ? std::string() : lastReply_.substr(headerEnd + 4);
  const fs::path saved = fs::temp_directory_path() / ("qh-remote-reply-" + std::to_string(::getpid()) + ".xml");
  std::ofstream(saved, std::ios::binary) << document;
  EXPECT_TRUE(qh::testing::ShellSucceeds("xmllint --noout " + Quote(saved.string())))
      << name << ": not well-formed: " << document;
  fs::remove(saved);
  EXPECT_TRUE(ReadResponse(document, outcome)) << name << ": " << document;
  // Over HTTP a reply means the action was answered, so this is always true here.
  outcome.completedAtOnce = true;
  return outcome;
}

// Names and values are escaped; the direction is inserted as given. An out argument gets no value
// element, as in RunDirect.
std::string ActionDocument(const std::string& name, int subDevice, const std::vector<Arg>& args) {
  const auto Escaped = [](const std::string& text) {
    std::string escaped;
    AppendXmlEscaped(escaped, text);
    return escaped;
  };
  std::string document = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><actionList><action><actionName>" +
                         Escaped(name) + "</actionName><transID>7</transID><actionID>1</actionID><subDevice>" +
                         std::to_string(subDevice) + "</subDevice>";
  for (const Arg& arg : args) {
    document += "<argument><name>" + Escaped(arg.name) + "</name><direction>" + arg.direction + "</direction>";
    if (arg.direction != "out") document += "<value>" + Escaped(arg.value) + "</value>";
    document += "</argument>";
  }
  return document + "</action></actionList>";
}

// Needs at least one document, each holding the actionList tags and "<actionID>1</actionID>".
// Three documents come out as one list with actionIDs 1, 2 and 3, under the first document's
// prolog.
std::string ActionListDocument(const std::vector<std::string>& documents) {
  const std::string open = "<actionList>", close = "</actionList>";
  std::string actions;
  int actionId = 0;
  for (const std::string& document : documents) {
    const size_t start = document.find(open) + open.size();
    std::string action = document.substr(start, document.rfind(close) - start);
    // Each action its own id: of two with one id only the first is answered.
    const std::string id = "<actionID>1</actionID>";
    action.replace(action.find(id), id.size(), "<actionID>" + std::to_string(++actionId) + "</actionID>");
    actions += action;
  }
  const std::string& first = documents.front();
  return first.substr(0, first.find(open) + open.size()) + actions + close;
}

namespace {

// Looks at direct children only and takes the first match. "<absent>" tells a missing element from
// an empty one.
std::string ChildText(const IXMLDOMNode& node, const char* name) {
  IXMLDOMNodeList children = node.childNodes();
  for (long i = 0; i < children.length(); ++i)
    if (children.item(i).nodeName() == name) return children.item(i).text().GetString();
  return "<absent>";
}

}  // namespace

// which selects among the actionResponse elements by position. A missing return code reads
// "<absent>", which strtol turns into 0.
bool ReadResponse(const std::string& document, Outcome& outcome, long which) {
  DOMDocument dom;
  if (!dom.loadXML(document)) return false;
  IXMLDOMNodeList responses = dom.getElementsByTagName("actionResponse");
  if (responses.length() <= which) return false;
  const IXMLDOMNode response = responses.item(which);
  outcome.code = std::strtol(ChildText(response, "actionReturnCode").c_str(), nullptr, 10);
  outcome.message = ChildText(response, "actionReturnMsg");
  IXMLDOMNodeList children = response.childNodes();
  for (long i = 0; i < children.length(); ++i) {
    const IXMLDOMNode argument = children.item(i);
    if (argument.nodeName() != "argument") continue;
    const std::string name = ChildText(argument, "name");
    // A response argument with no arrayCount is a single value; otherwise each arrayItem's
    // arrayValue becomes one list item.
    if (ChildText(argument, "arrayCount") == "<absent>") {
      outcome.values[name] = ChildText(argument, "value");
      continue;
    }
    std::vector<std::string>& items = outcome.lists[name];
    IXMLDOMNodeList parts = argument.childNodes();
    for (long j = 0; j < parts.length(); ++j)
      if (parts.item(j).nodeName() == "arrayItem") items.push_back(ChildText(parts.item(j), "arrayValue"));
  }
  return true;
}

// Searches ids 1 to 6 by stored name and gives 0, with a failure, when none matches.
LONG JukeboxActions::SongId(const std::string& name) {
  for (LONG id = 1; id <= static_cast<LONG>(Library().size()); ++id)
    if (StoredSong(id).SongName == name.c_str()) return id;
  ADD_FAILURE() << "no song " << name;
  return 0;
}

// Assumes the host has a player for index; a missing one is dereferenced as null.
CPlayerBase& JukeboxActions::Zone(int index) { return *host->ZonePlayer(index); }

tSong JukeboxActions::StoredSong(LONG songId) {
  tSong song;
  EXPECT_EQ(Db().GetSongDetail(songId, &song), 1) << "song " << songId;
  return song;
}

// Runs at least once and drains the whole queue each round. It sleeps 2 ms between rounds and
// checks once more after the deadline. With no condition it returns true after waiting the full
// time.
bool JukeboxActions::PumpUntil(const std::function<bool()>& done, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  const HWND master = Master().GetSafeHwnd();
  do {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // Without a control port nothing would take the players' completions; they are counted instead.
      if (!overHttp && msg.hwnd == master && msg.message == jukebox::kMsgActionFinished) {
        ++playerCompletions_;
        continue;
      }
      if (!qh::ui::PreTranslateThroughFramework(&msg)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
      }
    }
    if (done && done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  } while (std::chrono::steady_clock::now() < end);
  return done ? done() : true;
}

// Lends PumpUntil as the wait, so settling keeps pumping this thread's messages.
bool JukeboxActions::SettleQueue() {
  return jukebox::player_testing::SettlePostedMessages([this](const std::function<bool()>& done, std::chrono::milliseconds limit) {
    return PumpUntil(done, static_cast<int>(limit.count()));
  });
}

// Settles first so that completions posted late are counted, then resets the count for the next
// call.
int JukeboxActions::TakePlayerCompletions() {
  EXPECT_TRUE(SettleQueue()) << "the window thread's queue did not settle";
  const int taken = playerCompletions_;
  playerCompletions_ = 0;
  return taken;
}

void JukeboxActions::QueueSongs(int zone, const std::vector<LONG>& ids) {
  for (LONG id : ids) {
    int count = 0;
    // The count reported through the second argument is not used; only a return of 0 passes.
    ASSERT_EQ(Zone(zone).AddSongToCurrentPlaylist(id, count), 0) << "song " << id;
  }
}

std::vector<LONG> JukeboxActions::PlaylistSongs(const std::string& playlist) {
  std::vector<LONG> ids;
  // A zero result means the playlist was not opened and gives an empty list. ClosePlaylistSongs is
  // called either way, and each song's sequence is ignored.
  if (Db().OpenPlaylistSongs(playlist.c_str()) != 0) {
    LONG id = 0;
    SHORT sequence = 0;
    while (Db().NextPlaylistSong(id, sequence) > 0) ids.push_back(id);
  }
  Db().ClosePlaylistSongs();
  return ids;
}

}  // namespace remote_test
