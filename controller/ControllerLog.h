// The controller's text log: one line per event, the 24 characters of ctime's form, ":: " and the
// text. Before Open (and after Close) nothing is written and nothing fails.
//
// Lines go through platform/core's qh::LogFile, the programs' one log writer, as the jukebox's do: each
// reaches the file with one write on a descriptor opened for appending, before its call returns, so
// lines keep the order of their calls, never interleave, and a line whose call returned is in the file
// whatever becomes of the program (kill -9 included). Nothing waits for the disk on the way: the system
// writes the file back in its own time. A full disk never leaves a torn line, lost lines are said on
// standard error and noted in the file once it can be written again, a day's lines may take at most the
// day limit of the disk, a file that cannot be opened is said on standard error and tried again at every
// line, and a file deleted or renamed aside while it is written (alone or with its folder) is opened anew
// at its path at the next line and said.
#pragma once

#include <atomic>
#include <ctime>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/core/CString.h"
#include "platform/core/LogFile.h"

class CControllerLog {
 public:
  CControllerLog();
  CControllerLog(const CControllerLog&) = delete;
  CControllerLog& operator=(const CControllerLog&) = delete;
  ~CControllerLog() { Close(); }

  // Lines go to `path` (a path of the system) from now on; it is opened for appending at once. False
  // when it cannot be opened now: the next line tries again, and says why on standard error.
  bool Open(const CString& path);
  void Close();
  bool IsOpen() const;
  // Line breaks and other control characters of the text become blanks, so a text that came from a
  // browser or a device can never start a line of its own. A line that cannot be written is lost
  // (as the stream's bad state left it); HasFailed tells.
  void WriteLog(const CString& text);
  // True once a line could not be written whole since the file was opened.
  bool HasFailed() const { return m_failed.load(); }
  // The most a day's lines may take of the disk (qh::LogLines::kDefaultDayLimit unless set).
  void SetDayLimit(std::uint64_t bytes);

  // "Thu Dec 10 17:29:37 2026:: text" without the line end.
  static CString FormatLine(std::time_t when, const CString& text);

 private:
  // Appends the line (without its end) to `out`.
  static void AppendLine(std::string& out, std::time_t when, std::string_view text);

  // One line at a time through the file's steps (threads other than the dialog's log too).
  mutable std::mutex m_mutex;
  bool m_logging = false;  // between Open and Close
  std::atomic<bool> m_failed{false};
  qh::LogFile m_file;
};
