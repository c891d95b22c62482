#include "logwriter/DailyLogFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/core/Paths.h"

namespace {

std::tm localTime(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  return local;
}

std::string formatTime(const std::tm& local, const char* format) {
  char buffer[64];
  size_t n = std::strftime(buffer, sizeof buffer, format, &local);
  return std::string(buffer, n);
}

}  // namespace

DailyLogFile::DailyLogFile(Clock clock)
    : m_clock(clock ? std::move(clock) : [] { return std::time(nullptr); }),
      m_lines([](std::time_t when, std::string_view text) {
        return timeStamp(localTime(when)) + "[W][Quillmark] " + std::string(text) + "\r\n";
      }) {
  m_lastWrite = m_clock();
  static_cast<void>(m_syncThread.Start([this] { syncLoop(); }));  // without it lines are synced as written
}

// The last lines are synced before the object goes: an orderly end loses nothing to a power cut.
DailyLogFile::~DailyLogFile() {
  Close();
  {
    std::lock_guard<std::mutex> lock(m_syncMutex);
    m_stopping = true;
  }
  m_syncWake.notify_one();
  m_syncThread.Join();
}

void DailyLogFile::syncLoop() {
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

void DailyLogFile::SetFolder(const std::string& folder) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_folder = folder;
}

void DailyLogFile::SetMaxRecords(LONG maxRecords) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (maxRecords > 0) m_maxRecords = maxRecords;
}

std::string DailyLogFile::FileNameFor(std::time_t when) { return formatTime(localTime(when), "QHLog%Y%m%d.log"); }

std::string DailyLogFile::timeStamp(const std::tm& local) { return formatTime(local, "%H%M%S: "); }

// The whole calendar date decides, so that a write a year (or any number of years) after the last one
// never lands in an old file of the same day of the year.
bool DailyLogFile::sameDay(const std::tm& a, const std::tm& b) const {
  return a.tm_year == b.tm_year && a.tm_yday == b.tm_yday;
}

bool DailyLogFile::openForDay(std::time_t now) {
  const std::string path = qh::JoinName(m_folder, FileNameFor(now));
  const std::string host = qh::HostPathOf(path.c_str());
  if (host.empty()) {
    m_lines.OpenFailed(path, now, ENOENT);
    return false;
  }
  m_fd = ::open(host.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (m_fd < 0) {
    m_lines.OpenFailed(host, now, errno);
    return false;
  }
  m_openPath = host;
  m_openFolder = m_folder;
  struct stat info {};
  m_lines.Attach(m_fd, host, now, ::fstat(m_fd, &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0);
  m_recordCount = 0;
  std::lock_guard<std::mutex> lock(m_syncMutex);
  m_syncFd = m_fd;
  m_unsynced = false;
  return true;
}

// One write call per line (qh::LogLines): with O_APPEND the line lands whole at the end, and it is in
// the file (the system's, if not yet the disk's) when the call returns.
bool DailyLogFile::appendLine(const std::string& line, std::time_t now) {
  if (m_lines.Append(line, now) != qh::LogLines::Outcome::Written) return false;
  if (!m_syncThread.Joinable()) {
    ::fdatasync(m_fd);
    return true;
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
  return true;
}

bool DailyLogFile::openFileRemoved() const {
  struct stat info {};
  return ::fstat(m_fd, &info) == 0 && info.st_nlink == 0;
}

// The open file was deleted (by hand, or with its folder): its lines would reach no one. A new file
// is opened at once, in the folder made again when that was deleted too (it is the log folder the
// file was opened in; a folder set since then is not made), and its first line says what happened.
bool DailyLogFile::reopenRemovedFile(std::time_t now, const std::string& stamp) {
  const std::string removed = m_openPath;
  closeLocked();
  if (m_folder == m_openFolder) {
    const std::string folder = qh::HostPathOf(m_folder.c_str());
    if (!folder.empty()) ::mkdir(folder.c_str(), 0755);  // a failure is said by the open that follows
  }
  if (!openForDay(now)) return false;
  appendLine(stamp + "[W][Quillmark] The log file " + removed +
                 " was deleted while it was written; the log goes on in this file.\r\n",
             now);
  return true;
}

HRESULT DailyLogFile::Write(const std::string& level, const std::string& component, const std::string& text) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const std::time_t now = m_clock();
  const std::tm local = localTime(now);
  const std::string stamp = timeStamp(local);

  if (IsOpen() && !sameDay(local, localTime(m_lastWrite))) closeLocked();
  if (IsOpen() && openFileRemoved() && !reopenRemovedFile(now, stamp)) return E_FAIL;
  if (!IsOpen() && !openForDay(now)) return E_FAIL;

  // The cap ends one opening of the file, not the logging: the limit line says the file is closed and
  // opened again, and the entry of this call goes into the new opening.
  if (m_recordCount >= m_maxRecords) {
    appendLine(stamp + "[S][Quillmark] Output limit exceeded. Closing and reopening log file.\r\n", now);
    closeLocked();
    if (!openForDay(now)) return E_FAIL;
  }
  if (!appendLine(stamp + "[" + level + "][" + component + "] " + text + "\r\n", now)) return E_FAIL;
  ++m_recordCount;
  m_lastWrite = now;
  return S_OK;
}

void DailyLogFile::Close() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_lines.WriteClosingNotes(m_clock());
  closeLocked();
}

void DailyLogFile::closeLocked() {
  if (m_fd < 0) return;
  m_lines.Detach();
  if (!m_syncThread.Joinable()) {
    ::fdatasync(m_fd);
    ::close(m_fd);
    m_fd = -1;
    return;
  }
  {
    std::lock_guard<std::mutex> lock(m_syncMutex);
    m_toClose.push_back(m_fd);
    m_syncFd = -1;
    m_unsynced = false;  // the closing file's own sync covers its lines
  }
  m_syncWake.notify_one();
  m_fd = -1;
}
