// The daily log file of the jukebox: one file "QHLog%Y%m%d.log" per calendar day in a log folder,
// one line per entry, and a cap on the lines written per opening of the file (the file is then
// closed and opened again).
//
// A line reaches the file (one write, in the order of the calls) before its call returns, so it
// survives the end of the program, however abrupt. Making it durable on the disk is the business of
// the log's own sync thread: lines are synced together, at most kSyncIntervalMs apart, so a caller
// (the jukebox's window thread) never waits for the disk. A power cut can lose the lines of the last
// interval, no more.
//
// Lines are appended through qh::LogLines: a full disk never leaves a torn line, lost lines are said on
// standard error and noted in the file once it can be written again, and a day's lines may take at
// most the day limit of the disk (lines beyond it are left out, counted and noted).
#pragma once

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/HostThread.h"
#include "platform/core/LogLines.h"
#include "platform/core/WinTypes.h"

class DailyLogFile {
 public:
  using Clock = std::function<std::time_t()>;

  static constexpr LONG kDefaultMaxRecords = 5000;
  static constexpr int kSyncIntervalMs = 50;

  explicit DailyLogFile(Clock clock = nullptr);
  ~DailyLogFile();
  DailyLogFile(const DailyLogFile&) = delete;
  DailyLogFile& operator=(const DailyLogFile&) = delete;

  // The folder is a path of the system (drive letter or host path); it is neither tested nor created.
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
  void SetDayLimit(std::uint64_t bytes) { m_lines.SetDayLimit(bytes); }

  // Closes the file; its last lines are synced by the sync thread, which closes it after them. A
  // note of lines left out after the day's limit is written first.
  void Close();
  bool IsOpen() const { return m_fd >= 0; }
  LONG RecordCount() const { return m_recordCount; }

  // The name of the day's file for a time, in local time.
  static std::string FileNameFor(std::time_t when);

 private:
  static std::string timeStamp(const std::tm& local);
  bool sameDay(const std::tm& a, const std::tm& b) const;
  bool openForDay(std::time_t now);
  bool appendLine(const std::string& line, std::time_t now);
  // Whether the open file has been deleted (no name in any folder is left to it).
  bool openFileRemoved() const;
  bool reopenRemovedFile(std::time_t now, const std::string& stamp);
  void closeLocked();
  // The sync thread: syncs the open file when lines were written since its last sync, and syncs and
  // closes the files handed over by closeLocked.
  void syncLoop();

  Clock m_clock;
  std::string m_folder = "C:\\";
  int m_fd = -1;
  std::string m_openPath;    // the open file's host path
  std::string m_openFolder;  // the log folder it was opened in
  std::time_t m_lastWrite;
  LONG m_maxRecords = kDefaultMaxRecords;
  LONG m_recordCount = 0;
  qh::LogLines m_lines;
  // One writer at a time, so that lines from several threads never interleave or get lost.
  std::mutex m_mutex;

  // Shared with the sync thread (under m_syncMutex, never held across a system call).
  std::mutex m_syncMutex;
  std::condition_variable m_syncWake;
  int m_syncFd = -1;            // the open file, as the sync thread knows it
  bool m_unsynced = false;      // lines written to m_syncFd since its last sync
  bool m_syncIdle = false;      // the sync thread sleeps until lines come (not pausing between syncs)
  std::vector<int> m_toClose;   // closed files whose last lines still need their sync
  bool m_stopping = false;
  // Without it (the system would not make it) each line is synced as it is written, and a file closed
  // at once: slower, but nothing of the log is lost to a power cut.
  qh::JoinableThread m_syncThread;
};
