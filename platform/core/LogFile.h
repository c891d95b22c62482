// The one writer of the programs' log files: the jukebox's log writer (its day files) and the
// controller's log append their lines through it, each in its own line form, so what keeps a log going
// holds for both.
//
// - A line reaches the file with one write on a descriptor opened for appending, before its call
//   returns (qh::LogLines: no torn line on a full disk, lost lines said and noted, the day limit).
// - A file that cannot be opened loses its line: standard error says so once, with the reason, and
//   every later line tries the file again; the first line it takes is preceded by a note of what was
//   lost. A folder that was never there is not made.
// - The open file that left its path is noticed at the next line (one stat of the path: no file there,
//   or another one than the open file, by device and inode): deleted (alone, or with its folder), or
//   moved away (renamed aside, as a log rotation does, alone or with its folder, whether or not another
//   file was put at the path). The file at the path is opened (made when there is none, in its folder
//   made again when that went too), its first line says "The log file <path> was deleted while it was
//   written; the log goes on in this file." (or "was moved away"), and standard error says it too. No
//   line goes to the file that left.
// - Durability is the owner's choice: left to the system (it writes the file back in its own time), or
//   grouped: the log's own sync thread syncs the lines written since its last sync, at most
//   kSyncIntervalMs apart, and syncs and closes each file closed, so a caller never waits for the disk.
//   When the system will not make that thread, each line is synced as it is written.
//
// Calls are the owner's to serialise (one lock around a line's steps).
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/HostThread.h"
#include "platform/core/LogLines.h"

namespace qh {

class LogFile {
 public:
  struct Options {
    // The log's own thread syncs the lines, at most kSyncIntervalMs apart; else the system does.
    bool groupedSync = false;
    // The file holds one day's lines: what it holds at its opening counts against the day limit.
    bool dayFile = false;
  };
  static constexpr int kSyncIntervalMs = 50;

  LogFile(LogLines::NoteLine noteLine, Options options);
  ~LogFile();
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  // The file the lines go to, a path of the system (drive letter or host path). An open file of
  // another path is closed (the next line opens the new one).
  void SetPath(const std::string& path);

  // Opens the file now, before any line, when it is not open; false when it cannot be (nothing is said:
  // the next line tries again and says why).
  bool Open(std::time_t now);
  // Makes the file ready for a line: opens it, or opens the file at its path anew when the open one
  // left it. False when it cannot be: the line counts as lost and is said (see the head of this file).
  bool Ready(std::time_t now);
  // Appends a whole line (with its line end) to the file Ready opened.
  LogLines::Outcome Write(std::string_view line, std::time_t now);
  // Ready, then Write.
  LogLines::Outcome Append(std::string_view line, std::time_t now);

  // Closes the file; the next line opens it again. Counts of lost and left-out lines stay.
  void Close();
  // The log closes for good: a note of lines left out is written first.
  void CloseForGood(std::time_t now);

  bool IsOpen() const { return m_fd >= 0; }
  // Lines written since the file was last opened (notes of the log itself not counted).
  long LinesSinceOpen() const { return m_linesSinceOpen; }
  void SetDayLimit(std::uint64_t bytes) { m_lines.SetDayLimit(bytes); }

 private:
  // Opens the file at m_path; else false with the host path (m_path when it has none) and the reason.
  bool openFile(std::time_t now, std::string& host, int& error);
  // Write, without counting the line (the log's own notes).
  LogLines::Outcome writeLine(std::string_view line, std::time_t now);
  // How the open file left its path, if it did.
  enum class Departure { None, Deleted, MovedAway };
  Departure openFileDeparture() const;
  bool reopenDepartedFile(Departure departure, std::time_t now);
  bool syncsGrouped() const { return m_syncThread.Joinable(); }
  // The sync thread: syncs the open file when lines were written since its last sync, and syncs and
  // closes the files handed over by Close.
  void syncLoop();

  LogLines::NoteLine m_noteLine;
  Options m_options;
  LogLines m_lines;
  std::string m_path;      // the path of the system lines go to
  int m_fd = -1;
  std::string m_openHost;  // the open file's host path
  // The open file, told apart from another one put at its path.
  struct Identity {
    bool known = false;
    dev_t device = 0;
    ino_t inode = 0;
  } m_openIdentity;
  long m_linesSinceOpen = 0;

  // Shared with the sync thread (under m_syncMutex, never held across a system call).
  std::mutex m_syncMutex;
  std::condition_variable m_syncWake;
  int m_syncFd = -1;           // the open file, as the sync thread knows it
  bool m_unsynced = false;     // lines written to m_syncFd since its last sync
  bool m_syncIdle = false;     // the sync thread sleeps until lines come (not pausing between syncs)
  std::vector<int> m_toClose;  // closed files whose last lines still need their sync
  bool m_stopping = false;
  JoinableThread m_syncThread;
};

}  // namespace qh
