/*
 * Test scaffolding for the box engine: a services double that records log lines and song locks, a
 * simulated box run as a python3 child with its own folder, log and stats files, temporary folders
 * and generated MP3 songs, a GUI thread with a message loop that runs posted tasks, and a test
 * zone that hosts a CXSBoxEngine. The zone builds and destroys its window and engine through
 * GuiThread::Run, so both live on that thread, and its window procedure hands the engine's thread
 * notices back to the engine there. Simulator results are read from files that the child writes:
 * the command log and the stats.
 */
#include "jukebox/player/tests/BoxTestSupport.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/core/testing/WaitUntil.h"

// Passes this process's environment to each spawned child.
extern char** environ;

namespace {

// A private message whose LPARAM carries a heap-allocated task to the helper window.
constexpr UINT kRunWork = WM_USER + 0x200;

bool WaitUntil(const std::function<bool()>& condition, int milliseconds) {
  return qh::testing::WaitUntil(condition, std::chrono::milliseconds(milliseconds));
}

// The arguments are copied because argv points into the copies, which must outlive the spawn call.
int RunQuietly(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  std::vector<std::string> copy = args;
  for (auto& arg : copy) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard output and standard error go to /dev/null.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  // posix_spawnp looks argv[0] up on PATH.
  int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  // Returns the exit code, or -1 when the spawn failed or the child did not exit normally.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

// ---- Services double ------------------------------------------------------------------------------

RecordingServices::RecordingServices() { m_previous = SetJukeboxServices(this); }
// Puts back the services that were installed before this one, so doubles nest only if they are
// destroyed in reverse order of construction.
RecordingServices::~RecordingServices() { SetJukeboxServices(m_previous); }

int RecordingServices::LogEvent(const CString& severity, const CString& source, const CString& text) {
  std::lock_guard guard(m_lock);
  // The fourth field marks lines from LogEvent; WriteErrorLog stores false there.
  m_lines.push_back({severity.str(), source.str(), text.str(), true});
  return 1;
}

void RecordingServices::WriteErrorLog(const CString& severity, const CString& source, const CString& text) {
  std::lock_guard guard(m_lock);
  m_lines.push_back({severity.str(), source.str(), text.str(), false});
}

bool RecordingServices::LockSong(LONG songId) {
  std::lock_guard guard(m_lock);
  // insert().second is false for an id already locked, so a second lock of the same song fails
  // until UnlockSong.
  return m_locked.insert(songId).second;
}

void RecordingServices::UnlockSong(LONG songId) {
  std::lock_guard guard(m_lock);
  m_locked.erase(songId);
}

bool RecordingServices::IsSongLocked(LONG songId) const {
  std::lock_guard guard(m_lock);
  return m_locked.count(songId) != 0;
}

std::vector<LogLine> RecordingServices::Lines() {
  std::lock_guard guard(m_lock);
  // Hands out a copy taken under the lock, so callers can read it while other threads keep
  // logging.
  return m_lines;
}

bool RecordingServices::Logged(const std::string& part, bool forUserOnly) {
  std::lock_guard guard(m_lock);
  for (const LogLine& line : m_lines)
    if (line.text.find(part) != std::string::npos && (!forUserOnly || line.forUser)) return true;
  return false;
}

bool RecordingServices::WaitForLog(const std::string& part, int milliseconds) {
  // Each poll takes the lock again through Logged.
  return WaitUntil([&] { return Logged(part); }, milliseconds);
}

std::string RecordingServices::Describe() {
  std::lock_guard guard(m_lock);
  std::string text;
  for (const LogLine& line : m_lines) text += line.severity + " " + line.source + ": " + line.text + "\n";
  return text;
}

// ---- The simulated box ------------------------------------------------------------------------------

std::string NextBoxAddress() {
  static std::atomic<int> counter{0};
  int n = counter++;
  int pidPart = static_cast<int>(getpid() % 200) + 20;
  // The last octet runs from 2 to 251, and after 250 boxes the third octet moves on.
  return "127." + std::to_string(pidPart) + "." + std::to_string(n / 250) + "." + std::to_string(n % 250 + 2);
}

// A folder of its own in `folder` for each box: its log is appended to, so a second box of a test (run
// after the first or beside it) would otherwise read the first one's commands and counts as its own.
static std::string OwnBoxFolder(const std::string& folder) {
  static std::atomic<int> boxes{0};
  // Folders are numbered box-1, box-2 and so on within the process.
  const std::string own = folder + "/box-" + std::to_string(++boxes);
  std::error_code error;
  if (!std::filesystem::create_directory(own, error)) {
    // Said here and seen by the caller as a box that is not running (the benchmark links this too,
    // without the test framework).
    std::fprintf(stderr, "the box's folder %s could not be made: %s\n", own.c_str(), error.message().c_str());
    // An empty result makes the constructor return before spawning anything.
    return std::string();
  }
  return own;
}

BoxSimulator::BoxSimulator(const std::string& address, const std::string& folder, const BoxOptions& options,
                           int controlPort, int audioPort)
    : m_folder(OwnBoxFolder(folder)) {
  // Without a folder, m_pid stays unset, so Kill has nothing to stop.
  if (m_folder.empty()) return;
  // The script's path comes from BOX_TEST_SOURCE_DIR, a definition given at build time.
  std::vector<std::string> args = {"python3",
                                   std::string(BOX_TEST_SOURCE_DIR) + "/fake_box.py",
                                   "--address",
                                   address,
                                   "--control-port",
                                   std::to_string(controlPort),
                                   "--audio-port",
                                   std::to_string(audioPort),
                                   "--byte-rate",
                                   std::to_string(options.byteRate),
                                   "--buffer",
                                   std::to_string(options.buffer),
                                   "--report-ms",
                                   std::to_string(options.reportMs),
                                   "--capture",
                                   CapturePath(),
                                   "--log",
                                   CommandLogPath(),
                                   "--stats",
                                   StatsPath()};
  // The optional flags are added only when set, so unset options leave the script's own defaults.
  if (options.closeAudioAfter) args.insert(args.end(), {"--close-audio-after", std::to_string(options.closeAudioAfter)});
  if (options.stallAfter) args.insert(args.end(), {"--stall-after", std::to_string(options.stallAfter)});
  if (options.dieAfter) args.insert(args.end(), {"--die-after", std::to_string(options.dieAfter)});
  if (options.holdAudioMs) args.insert(args.end(), {"--hold-audio-ms", std::to_string(options.holdAudioMs)});
  if (options.split) args.push_back("--split");
  if (options.noReply) args.push_back("--no-reply");

  int input[2], output[2];
  // O_CLOEXEC keeps the parent's pipe ends out of the child; the dup2 onto 0 and 1 gives the child
  // its own ends without that flag.
  if (pipe2(input, O_CLOEXEC) != 0) return;
  if (pipe2(output, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], 0);
  posix_spawn_file_actions_adddup2(&actions, output[1], 1);
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) m_pid = pid;
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes the child's ends and keeps only the write end of the child's standard input,
  // for Tell.
  close(input[0]);
  close(output[1]);
  m_stdin = input[1];
  FILE* out = fdopen(output[0], "r");
  char line[128] = {};
  // The first line the child writes is read as "PORTS <control> <audio>"; fgets blocks until that
  // line comes or the child closes its output, so the ports are known once construction ends.
  if (out && std::fgets(line, sizeof(line), out)) std::sscanf(line, "PORTS %d %d", &m_controlPort, &m_audioPort);
  if (out) std::fclose(out);
}

BoxSimulator::~BoxSimulator() { Kill(); }

void BoxSimulator::Tell(const std::string& line) {
  // Does nothing after Kill or a failed start; each call sends one line ending in a newline.
  if (m_stdin < 0) return;
  std::string text = line + "\n";
  ssize_t written = write(m_stdin, text.data(), text.size());
  (void)written;
}

void BoxSimulator::Kill() {
  if (m_pid > 0) {
    kill(m_pid, SIGKILL);
    // Reaping the child after SIGKILL leaves no zombie; resetting m_pid makes a second Kill do
    // nothing.
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
  }
  if (m_stdin >= 0) close(m_stdin);
  m_stdin = -1;
}

std::vector<std::string> BoxSimulator::Commands() {
  std::vector<std::string> commands;
  std::ifstream in(CommandLogPath());
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("#", 0) != 0) commands.push_back(line.substr(0, line.find(" offset=")));
  return commands;
}

std::vector<long> BoxSimulator::AcceptOffsets() {
  std::vector<long> offsets;
  std::ifstream in(CommandLogPath());
  const std::string mark = "# accept offset=";
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(mark, 0) == 0) offsets.push_back(std::strtol(line.c_str() + mark.size(), nullptr, 10));
  return offsets;
}

std::vector<long> BoxSimulator::CountsAtCommand(const std::string& command) {
  std::vector<long> counts;
  std::ifstream in(CommandLogPath());
  const std::string start = command + " offset=";
  std::string line;
  while (std::getline(in, line)) {
    const size_t played = line.find(" played=");
    if (line.rfind(start, 0) == 0 && played != std::string::npos)
      counts.push_back(std::strtol(line.c_str() + played + 8, nullptr, 10));
  }
  return counts;
}

long BoxSimulator::Stat(const std::string& name) {
  std::ifstream in(StatsPath());
  std::stringstream text;
  // The whole stats file is read again on each call.
  text << in.rdbuf();
  std::string all = text.str();
  std::string key = "\"" + name + "\": ";
  size_t at = all.find(key);
  // A missing key gives -1; "true" and "false" give 1 and 0, and a value that is not a number
  // gives 0 from strtol.
  if (at == std::string::npos) return -1;
  std::string value = all.substr(at + key.size(), 24);
  if (value.rfind("true", 0) == 0) return 1;
  if (value.rfind("false", 0) == 0) return 0;
  return std::strtol(value.c_str(), nullptr, 10);
}

bool BoxSimulator::WaitForStat(const std::string& name, const std::function<bool(long)>& test, int milliseconds) {
  // Polls the stats file until test holds for the current value or the time runs out.
  return WaitUntil([&] { return test(Stat(name)); }, milliseconds);
}

bool BoxSimulator::WaitForCommand(const std::string& command, int milliseconds) {
  return WaitUntil(
      [&] {
        // Rereads the whole command log on each poll and needs an exact match after the offset
        // suffix is cut off.
        for (const std::string& seen : Commands())
          if (seen == command) return true;
        return false;
      },
      milliseconds);
}

// ---- Songs ------------------------------------------------------------------------------------------

TempFolder::TempFolder() {
  char pattern[] = "/tmp/qh-boxengine-XXXXXX";
  // If mkdtemp fails, m_path stays empty and the destructor removes nothing.
  if (char* made = mkdtemp(pattern)) m_path = made;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
}

std::string MakeMp3(const std::string& folder, const std::string& name, double seconds, int frequency) {
  std::string wav = folder + "/" + name + ".wav";
  std::string mp3 = folder + "/" + name + ".mp3";
  // Makes a 44100 Hz stereo 16-bit sine tone first.
  if (RunQuietly({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", std::to_string(seconds), "sine",
                  std::to_string(frequency)}) != 0)
    return std::string();
  // Encodes it at a constant 128 kbit/s with only an ID3v2 tag, padded by 512 bytes; an empty
  // result means that either tool failed.
  if (RunQuietly({"lame", "--quiet", "-b", "128", "--cbr", "--id3v2-only", "--pad-id3v2-size", "512", "--tt", name,
                  "--ta", "Quaverhouse Tests", wav, mp3}) != 0)
    return std::string();
  // The intermediate WAVE file is removed only when both steps succeeded.
  std::filesystem::remove(wav);
  return mp3;
}

std::unique_ptr<tSong> SongForFile(LONG songId, const std::string& path, char compression) {
  auto song = std::make_unique<tSong>();
  song->SetSongID(songId);
  song->SongCompression = compression;
  song->MediaPath = path.c_str();
  return song;
}

std::string ReadFileBytes(const std::string& path, long offset) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // An offset of 0 or less returns the whole file, and one at or past the end returns nothing: a
  // 1000-byte file at offset 400 gives its last 600 bytes.
  if (offset <= 0) return bytes;
  return offset < static_cast<long>(bytes.size()) ? bytes.substr(static_cast<size_t>(offset)) : std::string();
}

// ---- A GUI thread ------------------------------------------------------------------------------------

GuiThread::GuiThread() {
  // The class is registered once per process by this static initializer.
  static ATOM atom = [] {
    WNDCLASS windowClass;
    windowClass.lpfnWndProc = &GuiThread::WindowProc;
    windowClass.lpszClassName = "BoxEngineTestGui";
    return RegisterClass(&windowClass);
  }();
  (void)atom;
  std::mutex started;
  std::condition_variable ready;
  bool done = false;
  // The thread touches started, ready and done only before notify_all, and the constructor waits
  // for done, so these locals outlive their use there; m_helper is set before any Run can post to
  // it.
  m_thread = std::thread([&] {
    HWND helper = CreateWindow("BoxEngineTestGui", "gui", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    {
      std::lock_guard guard(started);
      m_helper = helper;
      done = true;
    }
    ready.notify_all();
    MSG msg;
    // GetMessage returns 0 on WM_QUIT, so the loop ends after the destructor's PostQuitMessage.
    while (GetMessage(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
  });
  std::unique_lock lock(started);
  ready.wait(lock, [&] { return done; });
}

GuiThread::~GuiThread() {
  // The helper window is destroyed on its own thread, and join then waits for the loop to end.
  Run([this] {
    DestroyWindow(m_helper);
    PostQuitMessage(0);
  });
  m_thread.join();
}

void GuiThread::Run(const std::function<void()>& work) {
  std::atomic<bool> finished{false};
  // work and finished are captured by reference, so Run must not return before the task has run.
  auto* task = new std::function<void()>([&] {
    work();
    finished = true;
  });
  // A posted task belongs to WindowProc from here on; if posting fails, it is freed here.
  if (!PostMessage(m_helper, kRunWork, 0, reinterpret_cast<LPARAM>(task))) {
    delete task;
    return;
  }
  // A task that never ends on the thread (a box, a blocked call) ends the test program in words instead
  // of leaving it to CTest's time-out: the task refers to this frame, so the wait cannot be given up.
  if (!qh::testing::WaitUntil([&] { return finished.load(); }, std::chrono::minutes(2), std::chrono::milliseconds(1))) {
    // Run waits in 1 ms polls for up to 2 minutes.
    std::fprintf(stderr, "FAIL: the GUI thread did not finish a task within 2 minutes\n");
    std::abort();
  }
}

bool GuiThread::WaitFor(const std::function<bool()>& condition, int milliseconds) {
  // Each poll goes through Get<bool>.
  return WaitUntil([&] { return Get<bool>(condition); }, milliseconds);
}

long GuiThread::AnswerMicroseconds() {
  auto start = std::chrono::steady_clock::now();
  // Times the round trip of an empty task through the GUI thread's message queue.
  Run([] {});
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count());
}

LRESULT GuiThread::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kRunWork) {
    // The unique_ptr takes ownership, so the task is freed after it runs.
    std::unique_ptr<std::function<void()>> task(reinterpret_cast<std::function<void()>*>(lParam));
    (*task)();
    return 0;
  }
  return DefWindowProc(window, message, wParam, lParam);
}

// ---- A box zone ------------------------------------------------------------------------------------

TestBoxZone::TestBoxZone(GuiThread& gui, const std::string& boxAddress, int controlPort, int audioPort, bool start)
    : m_gui(gui) {
  static ATOM atom = [] {
    WNDCLASS windowClass;
    windowClass.lpfnWndProc = &TestBoxZone::WindowProc;
    windowClass.lpszClassName = "BoxEngineTestZone";
    return RegisterClass(&windowClass);
  }();
  (void)atom;
  Run([&] {
    m_window = CreateWindow("BoxEngineTestZone", "zone", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    // GWLP_USERDATA lets WindowProc find the zone; it is set before the engine is made and before
    // any threads start.
    SetWindowLongPtr(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    m_engine = std::make_unique<CXSBoxEngine>(*this);
    m_engine->SetBoxAddress(boxAddress.c_str());
    m_engine->SetPorts(static_cast<WORD>(controlPort), static_cast<WORD>(audioPort));
    // The connection threads start only when the caller asks for them.
    if (start) m_engine->StartThreads();
  });
}

TestBoxZone::~TestBoxZone() {
  Run([this] {
    // With the engine gone first, notices that come before DestroyWindow reach the branch in
    // WindowProc that frees their payloads.
    m_engine.reset();  // ends the threads, boundedly
    DestroyWindow(m_window);
  });
}

bool TestBoxZone::WaitFor(const std::function<bool()>& condition, int milliseconds) {
  return m_gui.WaitFor(condition, milliseconds);
}

void TestBoxZone::AddSong(std::unique_ptr<tSong> song) { m_queue.push_back(std::move(song)); }

int TestBoxZone::PlayIndex(int index) {
  if (index < 0 || index >= QueueLength()) return -1;
  int result = m_engine->PlaySong(m_queue[static_cast<size_t>(index)].get());
  // The current index changes only when the engine accepts the song with 0; an index out of range
  // gives -1.
  if (result == 0) m_currentIndex = index;
  return result;
}

tSong* TestBoxZone::QueueSong(int index) const {
  if (index < 0 || index >= QueueLength()) return nullptr;
  return m_queue[static_cast<size_t>(index)].get();
}

int TestBoxZone::DrawRandomIndex(int n) {
  // A linear congruential step gives a fixed sequence, so shuffle tests repeat; from state 0, the
  // state becomes 12345, whose bits from 16 up are 0, so the first draw is 0 for any n.
  m_randomState = m_randomState * 1103515245u + 12345u;
  // Bits 16 to 30 give 0 to 32767 before the modulo; n of 0 or less gives 0.
  return n > 0 ? static_cast<int>((m_randomState >> 16) & 0x7FFF) % n : 0;
}

void TestBoxZone::SongStarted(tSong* song, const CString& fileType, const CString& lengthText) {
  m_current = song;
  m_state = "PLAYING";
  // Keeps every start in order, for the tests to compare.
  m_started.push_back(song->SongID);
  m_fileTypes.push_back(fileType.str());
}

void TestBoxZone::SongPromoted(const tSong& song, int index, const CString& fileType, const CString& lengthText) {
  tSong* queued = QueueSong(index);
  // As in the stream window: the queued song is used when that index still holds the same ID;
  // otherwise a copy kept in m_kept stands in.
  if (queued != nullptr && queued->SongID == song.SongID) {
    m_current = queued;
  } else {
    m_kept = song;
    m_current = &m_kept;
  }
  m_currentIndex = index;
  m_promoted.push_back(song.SongID);
  m_fileTypes.push_back(fileType.str());
}

void TestBoxZone::StreamStopped() {
  m_state = "STOPPED";
  m_current = nullptr;
}

LRESULT TestBoxZone::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* zone = reinterpret_cast<TestBoxZone*>(GetWindowLongPtr(window, GWLP_USERDATA));
  if (zone != nullptr && zone->m_engine) {
    if (message == WM_XS_AUDIO_NOTIFY) return zone->m_engine->OnAudioThreadNotify(wParam, lParam);
    if (message == WM_XS_CONTROL_NOTIFY) return zone->m_engine->OnControlThreadNotify(wParam, lParam);
    // Returns -1, as the stream window does for this notice.
    if (message == WM_XS_END_OF_DATA) {
      zone->m_engine->OnEndOfDataNotice(wParam);
      return -1;
    }
  } else if (message == WM_XS_AUDIO_NOTIFY || message == WM_XS_CONTROL_NOTIFY) {
    // The engine is gone: free what a late notice carried.
    if (wParam == TCP_NOTICE_DATA)
      delete reinterpret_cast<CTcpReceivedData*>(lParam);
    else if (wParam != TCP_NOTICE_EXIT)
      delete reinterpret_cast<CTcpNotice*>(lParam);
    return 0;
  }
  return DefWindowProc(window, message, wParam, lParam);
}
