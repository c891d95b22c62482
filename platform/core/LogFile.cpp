#include "platform/core/LogFile.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "platform/core/Paths.h"

namespace qh {

LogFile::LogFile(LogLines::NoteLine noteLine, Options options)
    : m_noteLine(noteLine), m_options(options), m_lines(std::move(noteLine)) {
  // Without the thread (the system would not make it) each line is synced as it is written: slower,
  // but nothing of the log is lost to a power cut.
  if (m_options.groupedSync) static_cast<void>(m_syncThread.Start([this] { syncLoop(); }));
}

// The last lines are synced before the object goes: an orderly end loses nothing to a power cut.
LogFile::~LogFile() {
  Close();
  if (!syncsGrouped()) return;
  {
    std::lock_guard<std::mutex> lock(m_syncMutex);
    m_stopping = true;
  }
  m_syncWake.notify_one();
  m_syncThread.Join();
}

void LogFile::syncLoop() {
  using namespace std::chrono;
  std::unique_lock<std::mutex> lock(m_syncMutex);
  for (;;) {
    m_syncIdle = true;
    m_syncWake.wait(lock, [this] { return m_stopping || m_unsynced || !m_toClose.empty(); });
    m_syncIdle = false;
    if (!m_unsynced && m_toClose.empty()) return;  // stopping with nothing left
    const auto started = steady_clock::now();
    std::vector<int> closing;
    closing.swap(m_toClose);
    const int fd = m_unsynced ? m_syncFd : -1;
    m_unsynced = false;
    lock.unlock();
    // The open file stays open meanwhile: a file is closed only here, after its last sync.
    if (fd >= 0) ::fdatasync(fd);
    for (int closed : closing) {
      ::fdatasync(closed);
      ::close(closed);
    }
    lock.lock();
    // Lines written meanwhile wait for the next sync, which comes one interval after this one
    // started at the earliest: under a stream of lines the disk sees a sync per interval, not per line.
    if (!m_stopping)
      m_syncWake.wait_until(lock, started + milliseconds(kSyncIntervalMs), [this] { return m_stopping; });
  }
}

void LogFile::SetPath(const std::string& path) {
  if (path == m_path) return;
  Close();
  m_path = path;
}

bool LogFile::openFile(std::time_t now, std::string& host, int& error) {
  host = HostPathOf(m_path.c_str());
  if (host.empty()) {
    host = m_path;
    error = ENOENT;
    return false;
  }
  m_fd = ::open(host.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (m_fd < 0) {
    error = errno;
    return false;
  }
  m_openHost = host;
  std::uint64_t alreadyToday = 0;
  struct stat info {};
  if (::fstat(m_fd, &info) == 0) {
    m_openIdentity = {true, info.st_dev, info.st_ino};
    if (m_options.dayFile) alreadyToday = static_cast<std::uint64_t>(info.st_size);
  } else {
    m_openIdentity = {};  // nothing to compare with: the file at the path is taken for the open one
  }
  m_lines.Attach(m_fd, host, now, alreadyToday);
  m_linesSinceOpen = 0;
  if (syncsGrouped()) {
    std::lock_guard<std::mutex> lock(m_syncMutex);
    m_syncFd = m_fd;
    m_unsynced = false;
  }
  return true;
}

bool LogFile::Open(std::time_t now) {
  std::string host;
  int error = 0;
  return IsOpen() || openFile(now, host, error);
}

// One stat of the path per line: the file there is the open one, or the open one has left the path
// (deleted, alone or with its folder; or moved away, as a log rotation renames it). A path this program
// cannot look at is no place its lines can be shown to reach: the open that follows says why.
LogFile::Departure LogFile::openFileDeparture() const {
  struct stat atPath {};
  if (::stat(m_openHost.c_str(), &atPath) == 0 &&
      (!m_openIdentity.known || (atPath.st_dev == m_openIdentity.device && atPath.st_ino == m_openIdentity.inode)))
    return Departure::None;
  struct stat held {};
  return ::fstat(m_fd, &held) == 0 && held.st_nlink == 0 ? Departure::Deleted : Departure::MovedAway;
}

// The open file left its path: its lines would reach no one who looks there. The file at the path is
// opened (made when there is none, in its folder made again when that went too), and its first line
// says what happened.
bool LogFile::reopenDepartedFile(Departure departure, std::time_t now) {
  const std::string departed = m_openHost;
  Close();
  ::mkdir(HostFolderOf(departed).c_str(), 0755);  // a failure is said by the open that follows
  std::string host;
  int error = 0;
  if (!openFile(now, host, error)) {
    m_lines.OpenFailed(host, now, error);
    return false;
  }
  const char* what = departure == Departure::Deleted ? "deleted" : "moved away";
  const std::string text =
      "The log file " + departed + " was " + what + " while it was written; the log goes on in this file.";
  writeLine(m_noteLine(now, text), now);
  std::fprintf(stderr, "%s: the log file %s was %s while it was written; the log goes on in a new file there.\n",
               program_invocation_short_name, departed.c_str(), what);
  return true;
}

bool LogFile::Ready(std::time_t now) {
  if (IsOpen()) {
    const Departure departure = openFileDeparture();
    return departure == Departure::None || reopenDepartedFile(departure, now);
  }
  std::string host;
  int error = 0;
  if (openFile(now, host, error)) return true;
  m_lines.OpenFailed(host, now, error);
  return false;
}

// One write call per line (qh::LogLines): with O_APPEND the line lands whole at the end, and it is in
// the file (the system's, if not yet the disk's) when the call returns.
LogLines::Outcome LogFile::Write(std::string_view line, std::time_t now) {
  const LogLines::Outcome outcome = writeLine(line, now);
  if (outcome == LogLines::Outcome::Written) ++m_linesSinceOpen;
  return outcome;
}

LogLines::Outcome LogFile::writeLine(std::string_view line, std::time_t now) {
  const LogLines::Outcome outcome = m_lines.Append(line, now);
  if (outcome != LogLines::Outcome::Written) return outcome;
  if (!m_options.groupedSync) return outcome;
  if (!syncsGrouped()) {
    ::fdatasync(m_fd);
    return outcome;
  }
  bool wake;
  {
    std::lock_guard<std::mutex> lock(m_syncMutex);
    m_unsynced = true;
    wake = m_syncIdle;
  }
  // During its pause between two syncs the thread looks at m_unsynced when the pause ends: a wake
  // there would only cost the caller a context switch per line.
  if (wake) m_syncWake.notify_one();
  return outcome;
}

LogLines::Outcome LogFile::Append(std::string_view line, std::time_t now) {
  if (!Ready(now)) return LogLines::Outcome::Lost;
  return Write(line, now);
}

void LogFile::Close() {
  if (m_fd < 0) return;
  m_lines.Detach();
  const int fd = m_fd;
  m_fd = -1;
  if (!syncsGrouped()) {
    if (m_options.groupedSync) ::fdatasync(fd);
    ::close(fd);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(m_syncMutex);
    m_toClose.push_back(fd);
    m_syncFd = -1;
    m_unsynced = false;  // the closing file's own sync covers its lines
  }
  m_syncWake.notify_one();
}

void LogFile::CloseForGood(std::time_t now) {
  m_lines.WriteClosingNotes(now);
  Close();
}

}  // namespace qh
