/*
 * Supplies the fixtures the jukebox application tests share. RecordingZone windows record the
 * command ids and private messages they receive. RecordingZoneKit installs itself as the zone
 * window kit for its lifetime, so the zones the application builds are RecordingZones whose state
 * tests can read and set. JukeboxEnvironment sets up the sandbox drive, logs folder, environment
 * variables, COM and profile settings, and records every message box. It then runs one
 * TestJukeboxApp through NewApp, Start and Stop; MakeDatabase must come before Start when a song
 * library is wanted. MakeSong, Pump and BoxTexts make sound files, dispatch messages and format
 * box texts.
 */
#include "jukebox/app/tests/JukeboxTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <thread>

#include "dblib/SongDbSchema.h"
#include "jukebox/app/JukeboxIds.h"
#include "logwriter/DailyLogFile.h"
#include "platform/com/ComRuntime.h"
#include "platform/core/FileApi.h"
#include "platform/ui/AfxWin.h"
#include "platform/core/testing/RunShell.h"

namespace jukebox::test {

BOOL RecordingZone::OnCommand(WPARAM wParam, LPARAM) {
  // Only the command id in the low word is kept, not the notification code; returning TRUE marks
  // the command handled.
  commands.push_back(LOWORD(wParam));
  return TRUE;
}

LRESULT RecordingZone::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // WM_COMMAND is left out because OnCommand already records it; the message is still passed on so
  // normal dispatch continues.
  if (message >= WM_USER && message != WM_COMMAND) privateMessages.push_back(message);
  return CWnd::WindowProc(message, wParam, lParam);
}

// While this kit lives, zone windows are built through it; the destructor clears the registration
// so no later code reaches a destroyed kit.
RecordingZoneKit::RecordingZoneKit() { SetZoneWindowKit(this); }
RecordingZoneKit::~RecordingZoneKit() { SetZoneWindowKit(nullptr); }

CWnd* RecordingZoneKit::Construct(bool tvLayout, bool exstreamer) {
  auto* zone = new RecordingZone();
  zone->tv = tvLayout;
  zone->exstreamer = exstreamer;
  zones.push_back(zone);
  return zone;
}

void RecordingZoneKit::Configure(CWnd* zone, int streamNumber, const CString& description, const CString& device) {
  // The cast holds only for windows this kit's Construct returned.
  auto* z = static_cast<RecordingZone*>(zone);
  z->streamNumber = streamNumber;
  z->description = description;
  z->device = device;
}

void RecordingZoneKit::Delete(CWnd* zone) {
  // The pointer leaves the list before it is freed, so zones never holds a freed window.
  std::erase(zones, static_cast<RecordingZone*>(zone));
  delete zone;
}

LONG RecordingZoneKit::GetCurrentSongId(CWnd* zone) { return static_cast<RecordingZone*>(zone)->currentSong; }
bool RecordingZoneKit::IsExstreamer(CWnd* zone) { return static_cast<RecordingZone*>(zone)->exstreamer; }
void RecordingZoneKit::GetStateMap(CWnd* zone, std::set<LONG>& sources) {
  sources = static_cast<RecordingZone*>(zone)->stateMap;
}
void RecordingZoneKit::SetStateMap(CWnd* zone, const std::set<LONG>& sources) {
  static_cast<RecordingZone*>(zone)->stateMap = sources;
}
BOOL RecordingZoneKit::Shutdown(CWnd* zone, CWnd* notify) {
  // Every call is counted; with answerShutdown false or no notify window, the shut-down message is
  // never posted and the application keeps waiting for it.
  ++shutdowns;
  if (answerShutdown && notify) notify->PostMessage(jukebox::kMsgPlayerShutDown, 0, 0);
  (void)zone;
  return TRUE;
}
void RecordingZoneKit::SetStatusText(CWnd* zone, const CString& text) {
  static_cast<RecordingZone*>(zone)->status = text;
  if (statusShown) statusShown(text);
}
void RecordingZoneKit::RefreshTotals(CWnd* zone) { ++static_cast<RecordingZone*>(zone)->totalsRefreshed; }
void RecordingZoneKit::ShowStoredSong(CWnd* zone, LONG songId) {
  static_cast<RecordingZone*>(zone)->storedSongsShown.push_back(songId);
}

JukeboxEnvironment::JukeboxEnvironment() {
  // The log writer carries its own copy of the drive table, read when it is loaded: drives first.
  sandbox_.AddDrive('D', kMusicSerial, "MUSIC");
  // The result is ignored because the folder may already exist.
  CreateDirectory("C:\\Logs", nullptr);
  setenv("QH_LIBRARY_PATH", QH_TEST_BIN_DIR, 1);
  setenv("QH_TRACE", "0", 1);
  // COM is initialised first because the module registration on the next line needs it.
  EXPECT_EQ(CoInitialize(nullptr), S_OK);
  EXPECT_EQ(ComRegisterServerModule(QUILLMARK_MODULE, false), S_OK);
  profile_.SetProfileName("Quaverhouse");
  profile_.SetRegistryKey("Tallowmere");
  EXPECT_TRUE(profile_.WriteProfileInt("Jukebox", "ErrorLog", 1));
  // A control port the system chooses: the default one may be held by another test's jukebox running
  // beside this one, and a port taken ends the start. A test that needs a port of its own writes it.
  EXPECT_TRUE(profile_.WriteProfileInt("Remote", "SocketNumber", 0));
  // Each box is recorded before it is answered; without an answer function the box's default
  // button is returned.
  qh::ui::SetMessageBoxAnswerer([this](const qh::ui::MessageBoxRequest& request) {
    boxes.push_back(request);
    return answer ? answer(request) : request.defaultButton;
  });
}

JukeboxEnvironment::~JukeboxEnvironment() {
  // ExitInstance runs on the live application before it is destroyed; the answerer is cleared
  // because its lambda captures this environment.
  Stop();
  app_.reset();
  qh::ui::SetMessageBoxAnswerer(nullptr);
  CoFreeUnusedLibraries();
  CoUninitialize();
  unsetenv("QH_LIBRARY_PATH");
}

void JukeboxEnvironment::MakeDatabase() {
  // Only the database folder is asserted, so a second MakeDatabase in one environment fails here.
  ASSERT_TRUE(CreateDirectory("D:\\Quaverhouse", nullptr));
  CreateDirectory("D:\\Quaverhouse\\Songs", nullptr);
  CreateDirectory("D:\\Quaverhouse\\Covers", nullptr);
  CreateDirectory("D:\\Quaverhouse\\Uploads", nullptr);
  CreateSongDatabase("D:\\Quaverhouse\\Quaverhouse.qhd");
  EXPECT_TRUE(profile_.WriteProfileString("", "SongDbPath", "D:\\Quaverhouse"));
}

TestJukeboxApp& JukeboxEnvironment::NewApp(const char* commandLine) {
  // The previous application is stopped first, so its ExitInstance runs once before it is
  // replaced.
  Stop();
  app_.reset();
  app_ = std::make_unique<TestJukeboxApp>();
  std::vector<std::string> words{"tonebarn"};
  // The whole command line is one argument after the program name: "12abc" gives argc 2, while
  // null or "" gives argc 1.
  if (commandLine && *commandLine) words.emplace_back(commandLine);
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  app_->SetCommandLine(static_cast<int>(argv.size()), argv.data());
  app_->m_nThreadID = GetCurrentThreadId();
  return *app_;
}

BOOL JukeboxEnvironment::Start() {
  // Start without NewApp uses the default command line "12abc".
  if (!app_) NewApp();
  exited_ = false;
  // The quit message an earlier jukebox of this thread left at its end is not this one's stop request:
  // it would end this one's first import or index run after one file.
  MSG leftOver;
  while (PeekMessage(&leftOver, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }
  const BOOL started = app_->InitInstance();
  if (!started) Stop();
  return started;
}

int JukeboxEnvironment::Stop() {
  // exited_ starts true, so Stop before any Start, or a second Stop, returns 0 without calling
  // ExitInstance.
  if (!app_ || exited_) return 0;
  exited_ = true;
  return app_->ExitInstance();
}

std::string JukeboxEnvironment::LogText() const {
  const std::string path = sandbox_.HostPath("C/Logs/" + DailyLogFile::FileNameFor(std::time(nullptr)));
  // Returns an empty string when today's log file has not been written yet.
  return std::filesystem::exists(path) ? qh::testing::ReadHostFile(path) : std::string();
}

void MakeSong(const std::string& hostPath, const std::string& title, const std::string& artist, double seconds) {
  // The suffix match is case-sensitive and needs at least one character before it: "a.mp3"
  // synthesises "a.mp3.wav", encodes it with its tags to "a.mp3", then removes the wav.
  const bool mp3 = hostPath.size() > 4 && hostPath.compare(hostPath.size() - 4, 4, ".mp3") == 0;
  const std::string wav = mp3 ? hostPath + ".wav" : hostPath;
  // A 440 Hz sine tone, 44.1 kHz stereo 16-bit; 1.0 seconds is passed as "1.000000".
  std::string command = "sox -q -n -r 44100 -c 2 -b 16 '" + wav + "' synth " + std::to_string(seconds) + " sine 440";
  ASSERT_TRUE(qh::testing::ShellSucceeds(command));
  if (!mp3) return;
  command = "lame --quiet -b 128 --tt '" + title + "' --ta '" + artist + "' '" + wav + "' '" + hostPath + "'";
  ASSERT_TRUE(qh::testing::ShellSucceeds(command));
  std::remove(wav.c_str());
}

void Pump(int milliseconds, const std::function<bool()>& done) {
  // The last look comes after the time is up, however late a loaded machine wakes the thread.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    MSG msg;
    // The whole queue is drained before done is asked, so done sees the state after every pending
    // message.
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (!qh::ui::PreTranslateThroughFramework(&msg)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
      }
    }
    if (done && done()) return;
    // With zero milliseconds there is one drain and one check.
    if (std::chrono::steady_clock::now() >= end) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

std::string BoxTexts(const std::vector<qh::ui::MessageBoxRequest>& boxes) {
  std::string text;
  // Boxes "A" and "B" give "[A]\n[B]\n"; no boxes give "".
  for (const auto& box : boxes) text += "[" + box.text + "]\n";
  return text;
}

}  // namespace jukebox::test
