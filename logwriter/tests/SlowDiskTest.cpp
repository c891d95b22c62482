// The log against a slow disk and an abrupt end. The test program brings its own fdatasync, which
// the log's calls reach instead of the system's: a test can hold every sync as a disk that does not
// answer would, and count them.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "logwriter/DailyLogFile.h"
#include "platform/core/testing/ThreadSleeps.h"

namespace fs = std::filesystem;

namespace {

std::mutex gDisk;
std::condition_variable gDiskChanged;
bool gHeld = false;
int gSyncs = 0;

// Every test starts on a disk that answers and has synced nothing: the logs of earlier tests in the
// same program synced through it too.
void ResetTheDisk() {
  std::lock_guard<std::mutex> lock(gDisk);
  gHeld = false;
  gSyncs = 0;
}

void HoldTheDisk(bool held) {
  {
    std::lock_guard<std::mutex> lock(gDisk);
    gHeld = held;
  }
  gDiskChanged.notify_all();
}

int Syncs() {
  std::lock_guard<std::mutex> lock(gDisk);
  return gSyncs;
}

// Waits (bounded) until at least `count` syncs have begun.
bool WaitForSyncs(int count) {
  std::unique_lock<std::mutex> lock(gDisk);
  return gDiskChanged.wait_for(lock, std::chrono::seconds(10), [count] { return gSyncs >= count; });
}

}  // namespace

extern "C" int fdatasync(int fd) {
  {
    std::unique_lock<std::mutex> lock(gDisk);
    ++gSyncs;
    gDiskChanged.notify_all();
    gDiskChanged.wait(lock, [] { return !gHeld; });
  }
  return static_cast<int>(syscall(SYS_fdatasync, fd));
}

namespace {

class LogOnASlowDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetTheDisk();
    char pattern[] = "/tmp/qh-slowdisk-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_folder = pattern;
  }
  void TearDown() override {
    HoldTheDisk(false);
    fs::remove_all(m_folder);
  }
  std::string DaysFile() const { return m_folder + "/" + DailyLogFile::FileNameFor(std::time(nullptr)); }
  std::string ReadDaysFile() const {
    std::ifstream in(DaysFile(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static int CountOf(const std::string& text, const std::string& what) {
    int count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    return count;
  }

  std::string m_folder;
};

TEST_F(LogOnASlowDisk, AWriteNeverWaitsForTheDiskAndTheLinesAreSyncedTogether) {
  HoldTheDisk(true);
  DailyLogFile log;
  log.SetFolder(m_folder);
  ASSERT_EQ(log.Write("I", "Test", "first"), S_OK);
  ASSERT_TRUE(WaitForSyncs(1)) << "a written line is synced without a further call";
  // The disk now holds the sync: a caller that waited for it would never come back.
  auto burst = std::async(std::launch::async, [&log] {
    for (int i = 0; i < 200; ++i)
      if (log.Write("I", "Test", "line " + std::to_string(i)) != S_OK) return false;
    return true;
  });
  ASSERT_EQ(burst.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "a write waited for the disk";
  EXPECT_TRUE(burst.get());
  EXPECT_EQ(CountOf(ReadDaysFile(), "[I][Test] line "), 200) << "the lines are in the file before they are synced";
  EXPECT_EQ(Syncs(), 1) << "no caller synced";
  HoldTheDisk(false);
  ASSERT_TRUE(WaitForSyncs(2)) << "the lines written while the disk was busy are synced after it";
  EXPECT_LE(Syncs(), 3) << "two hundred lines are synced together, not one by one";
}

TEST_F(LogOnASlowDisk, EveryLineWhoseCallReturnedSurvivesAKillOfTheProgram) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The disk never syncs in this program: what survives it is what the writes put in the file.
    HoldTheDisk(true);
    DailyLogFile log;
    log.SetFolder(m_folder);
    log.SetMaxRecords(100000);
    for (int i = 0; i < 3000; ++i)
      if (log.Write("I", "Burst", "entry " + std::to_string(i)) != S_OK) _exit(2);
    if (write(ready[1], "k", 1) != 1) _exit(3);
    for (;;) pause();
  }
  close(ready[1]);
  char signal = 0;
  ssize_t got = read(ready[0], &signal, 1);
  close(ready[0]);
  kill(child, SIGKILL);  // at once, while nothing was synced
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_EQ(got, 1) << "the writer ended early, status " << status;
  ASSERT_TRUE(WIFSIGNALED(status));
  const std::string text = ReadDaysFile();
  EXPECT_EQ(CountOf(text, "[I][Burst] entry "), 3000);
  EXPECT_NE(text.find("[I][Burst] entry 2999\r\n"), std::string::npos);
}

}  // namespace

// The jukebox writes a line or two per request: a line must not wake the sync thread each time, only
// the first line after the thread fell idle does; the rest wait for the end of its pause.
TEST_F(LogOnASlowDisk, ASteadyStreamOfLinesWakesTheSyncThreadAboutOncePerInterval) {
  DailyLogFile log;
  log.SetFolder(m_folder);
  log.SetMaxRecords(100000);
  ASSERT_EQ(log.Write("I", "Test", "first"), S_OK);
  ASSERT_TRUE(WaitForSyncs(1));
  const long before = qh::testing::OtherThreadsSwitches();
  const auto started = std::chrono::steady_clock::now();
  const auto intervalsSoFar = [&] {
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    return static_cast<long>(elapsed.count()) / DailyLogFile::kSyncIntervalMs;
  };
  // A sync and its pause are two sleeps an interval; a loaded machine adds a few more.
  const auto wakeUpsAllowed = [](long intervals) { return 4 * intervals + 20; };
  // The pacing is the case: a line every 200 us, far more often than the syncs. The stream lasts 400 ms
  // at the least, and until it holds twice as many lines as wake-ups are allowed, so that a sync thread
  // woken by every line could not pass however much a loaded machine stretches the stream.
  int lines = 0;
  while (intervalsSoFar() < 400 / DailyLogFile::kSyncIntervalMs || lines <= 2 * wakeUpsAllowed(intervalsSoFar())) {
    ASSERT_LT(intervalsSoFar(), 60000 / DailyLogFile::kSyncIntervalMs) << "only " << lines << " lines in a minute";
    ASSERT_EQ(log.Write("I", "Test", "line " + std::to_string(lines++)), S_OK);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  const long switches = qh::testing::OtherThreadsSwitches() - before;
  EXPECT_LE(switches, wakeUpsAllowed(intervalsSoFar())) << lines << " lines";
  EXPECT_GE(Syncs(), 2) << "the stream is synced as it goes";
}
