// The daily log file of the jukebox: one file "QHLog%Y%m%d.log" per calendar day in a log folder,
// one line per entry, and a cap on the lines written per opening of the file (the file is then
// closed and opened again).
//
// The file itself is platform/core's qh::LogFile, the programs' one log writer, with its syncs grouped:
// a line reaches the file (one write, in the order of the calls) before its call returns, so it
// survives the end of the program, however abrupt; the log's own sync thread makes it durable, lines
// synced together at most kSyncIntervalMs apart, so a caller (the jukebox's window thread) never waits
// for the disk. A full disk, lost lines, the day limit, a file that cannot be opened and a file deleted
// or renamed aside while it is written are handled there (see its head).
#pragma once

#include <ctime>
#include <functional>
#include <mutex>
#include <string>

#include "platform/core/LogFile.h"
#include "platform/core/WinTypes.h"

class DailyLogFile {
 public:
  using Clock = std::function<std::time_t()>;

  static constexpr LONG kDefaultMaxRecords = 5000;
  static constexpr int kSyncIntervalMs = qh::LogFile::kSyncIntervalMs;

  explicit DailyLogFile(Clock clock = nullptr);
  ~DailyLogFile();
  DailyLogFile(const DailyLogFile&) = delete;
  DailyLogFile& operator=(const DailyLogFile&) = delete;

  // The folder is a path of the system (drive letter or host path); it is not created, only made again
  // when it is deleted or renamed aside while its file is written.
  void SetFolder(const std::string& folder);
  const std::string& Folder() const { return m_folder; }

  // Values of zero or below leave the maximum as it is.
  void SetMaxRecords(LONG maxRecords);
  LONG MaxRecords() const { return m_maxRecords; }

  // S_OK when the line was written; E_FAIL when the file cannot be opened or written. When the line
  // cap of the opening is reached, a limit line says so, the file is closed and opened again, and the
  // line goes into the new opening: the cap never costs a line.
  HRESULT Write(const std::string& level, const std::string& component, const std::string& text);

  // The most a day's lines may take of the disk (qh::LogLines::kDefaultDayLimit unless set).
  void SetDayLimit(std::uint64_t bytes) { m_file.SetDayLimit(bytes); }

  // Closes the file; its last lines are synced by the sync thread, which closes it after them. A
  // note of lines left out after the day's limit is written first.
  void Close();
  bool IsOpen() const { return m_file.IsOpen(); }
  LONG RecordCount() const { return m_file.LinesSinceOpen(); }

  // The name of the day's file for a time, in local time.
  static std::string FileNameFor(std::time_t when);

 private:
  static std::string timeStamp(const std::tm& local);

  Clock m_clock;
  std::string m_folder = "C:\\";
  LONG m_maxRecords = kDefaultMaxRecords;
  // One writer at a time, so that lines from several threads never interleave or get lost.
  std::mutex m_mutex;
  qh::LogFile m_file;
};
