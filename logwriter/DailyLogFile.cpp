#include "logwriter/DailyLogFile.h"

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
      m_file([](std::time_t when, std::string_view text) {
        return timeStamp(localTime(when)) + "[W][Quillmark] " + std::string(text) + "\r\n";
      },
             {.groupedSync = true, .dayFile = true}) {}

DailyLogFile::~DailyLogFile() { Close(); }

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

HRESULT DailyLogFile::Write(const std::string& level, const std::string& component, const std::string& text) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const std::time_t now = m_clock();
  const std::string stamp = timeStamp(localTime(now));

  // The file's name holds the whole calendar date: a new day (or a write a year later on the same day
  // of the year) goes to a file of its own.
  m_file.SetPath(qh::JoinName(m_folder, FileNameFor(now)));
  if (!m_file.Ready(now)) return E_FAIL;

  // The cap ends one opening of the file, not the logging: the limit line says the file is closed and
  // opened again, and the entry of this call goes into the new opening.
  if (m_file.LinesSinceOpen() >= m_maxRecords) {
    m_file.Write(stamp + "[S][Quillmark] Output limit exceeded. Closing and reopening log file.\r\n", now);
    m_file.Close();
    if (!m_file.Ready(now)) return E_FAIL;
  }
  if (m_file.Write(stamp + "[" + level + "][" + component + "] " + text + "\r\n", now) !=
      qh::LogLines::Outcome::Written)
    return E_FAIL;
  return S_OK;
}

void DailyLogFile::Close() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_file.CloseForGood(m_clock());
}
