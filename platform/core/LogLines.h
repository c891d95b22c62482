// Whole lines appended to a log file, and what an operator must hear when the file cannot take them.
// The programs' one log writer (qh::LogFile, for the jukebox's log writer and the controller's log)
// appends through it, so a mend lands in both.
//
// - A line is one write on a descriptor opened for appending. A write the disk cut short (a full disk
//   takes part of a line, then refuses the rest) is cut back off the file, so the file never holds a
//   torn line; the line is counted as lost.
// - While lines are lost, standard error says so once, with the reason; the first line written after
//   that is preceded by a note of how many were lost, when, and why, and standard error says the log
//   goes on.
// - A day's lines may take at most the day limit of the disk (by default kDefaultDayLimit bytes: one
//   client sending requests without end cannot fill the disk through the log). The line that would
//   pass it is replaced by a note that the limit was reached; the rest of the day's lines are left out
//   and counted, and the next day's first line (or the closing of the log) is preceded by a note of how
//   many were left out.
// Notes are written in the owner's line form (its `NoteLine`) and are not counted against the limit.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace qh {

class LogLines {
 public:
  // The owner's whole line (with its line end) for a note of the log itself.
  using NoteLine = std::function<std::string(std::time_t when, std::string_view text)>;

  static constexpr std::uint64_t kDefaultDayLimit = 128ull << 20;

  explicit LogLines(NoteLine noteLine);
  LogLines(const LogLines&) = delete;
  LogLines& operator=(const LogLines&) = delete;

  // The descriptor (opened with O_APPEND; the owner keeps and closes it) and its host path, for the
  // messages. `alreadyToday` counts bytes the day wrote before (a day's file that a run appends to).
  void Attach(int fd, const std::string& hostPath, std::time_t now, std::uint64_t alreadyToday);
  // The descriptor is no longer written (the owner closes it). Counts of lost and left-out lines stay
  // for the next descriptor.
  void Detach();
  // The log closes for good (the program ends, the log is switched off): a pending left-out note is
  // written to the attached file first.
  void WriteClosingNotes(std::time_t now);

  // The owner could not open the file at `hostPath` for a line: the line counts as lost, said on
  // standard error once, and noted in the file once one is attached and written again.
  void OpenFailed(const std::string& hostPath, std::time_t now, int error);

  enum class Outcome { Written, Lost, LeftOut };
  // `line` is whole, with its line end.
  Outcome Append(std::string_view line, std::time_t now);

  void SetDayLimit(std::uint64_t bytes);
  std::uint64_t LostLines() const;
  std::uint64_t LeftOutLines() const;

 private:
  static long DayOf(std::time_t when);
  // One write of the whole text; a part the disk took of a failed write is cut off again.
  bool WriteWhole(std::string_view text);
  bool WriteNote(std::time_t now, std::string_view text);
  void NewDay(std::time_t now);
  void NoteLoss(std::time_t now, int error);
  bool WriteLossNote(std::time_t now);
  bool WriteLeftOutNote(std::time_t now);

  NoteLine m_noteLine;
  mutable std::mutex m_mutex;
  int m_fd = -1;
  std::string m_path;
  std::uint64_t m_dayLimit = kDefaultDayLimit;
  long m_day = -1;
  std::uint64_t m_dayBytes = 0;
  // Lines lost to failed writes since the last written line.
  std::uint64_t m_lost = 0;
  std::time_t m_firstLost = 0, m_lastLost = 0;
  int m_lostError = 0;
  // A torn line that could not be cut off: the next text starts on a line of its own.
  bool m_tornTail = false;
  // Lines left out after the day's limit was reached; the day they belong to.
  std::uint64_t m_leftOut = 0;
  long m_leftOutDay = -1;
  std::time_t m_lastLeftOut = 0;
};

}  // namespace qh
