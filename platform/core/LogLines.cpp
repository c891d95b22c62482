/*
 * Writes each log line with whole writes to a descriptor attached from outside, keeping a byte
 * count per local day and counts of lines lost (failed writes or opens) and left out (over the day
 * limit). Append checks in order: day change, descriptor, pending loss note, left-out note of an
 * earlier day, today's left-out state, the limit, then the line. Notes go through the same
 * whole-write path before the line they precede. One mutex guards the state and is taken by every
 * public method.
 */
#include "platform/core/LogLines.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace qh {
namespace {

// The local time of `when` in the strftime `format`: the notes name times and days as the log does.
std::string LocalText(std::time_t when, const char* format) {
  std::tm local{};
  localtime_r(&when, &local);
  char text[32];
  std::strftime(text, sizeof text, format, &local);
  return text;
}

std::string Clock(std::time_t when) { return LocalText(when, "%H:%M:%S"); }
std::string Date(std::time_t when) { return LocalText(when, "%Y-%m-%d"); }

std::string Size(std::uint64_t bytes) {
  // Exact below 1 MiB, else whole MiB: 1048575 gives "1048575 bytes", 1048576 gives "1 MiB".
  if (bytes < (1u << 20)) return std::to_string(bytes) + " bytes";
  char text[32];
  std::snprintf(text, sizeof text, "%.0f MiB", static_cast<double>(bytes) / (1 << 20));
  return text;
}

}  // namespace

LogLines::LogLines(NoteLine noteLine) : m_noteLine(std::move(noteLine)) {}

long LogLines::DayOf(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  // tm_yday stays below 1000, so each local day gets its own key.
  return (local.tm_year + 1900L) * 1000L + local.tm_yday;
}

void LogLines::Attach(int fd, const std::string& hostPath, std::time_t now, std::uint64_t alreadyToday) {
  std::lock_guard lock(m_mutex);
  m_fd = fd;
  m_path = hostPath;
  m_tornTail = false;
  const long day = DayOf(now);
  if (day != m_day) {
    m_day = day;
    m_dayBytes = 0;
  }
  // A reattach on the same day keeps the bytes counted so far. A larger size already in the file
  // raises the count, so reopening a day file does not restart its limit.
  m_dayBytes = std::max(m_dayBytes, alreadyToday);
}

void LogLines::Detach() {
  std::lock_guard lock(m_mutex);
  m_fd = -1;
}

void LogLines::SetDayLimit(std::uint64_t bytes) {
  std::lock_guard lock(m_mutex);
  m_dayLimit = bytes;
}

std::uint64_t LogLines::LostLines() const {
  std::lock_guard lock(m_mutex);
  return m_lost;
}

std::uint64_t LogLines::LeftOutLines() const {
  std::lock_guard lock(m_mutex);
  return m_leftOut;
}

bool LogLines::WriteWhole(std::string_view text) {
  std::string joined;
  if (m_tornTail) {
    // The line end of the note form, so the text after a torn line starts a line of its own.
    const std::string sample = m_noteLine(0, "");
    // The note form's line end is found by rendering an empty note and looking for CRLF.
    joined = sample.size() >= 2 && sample.compare(sample.size() - 2, 2, "\r\n") == 0 ? "\r\n" : "\n";
    joined += text;
    text = joined;
  }
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(m_fd, text.data() + done, text.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // A write that takes nothing of a non-empty text counts as a full disk.
    const int error = n < 0 ? errno : ENOSPC;
    // The part of the line the disk took is cut off again. The file is appended to by this log
    // alone, so its end is that part's end.
    struct stat info {};
    if (done > 0) {
      // When the size cannot be read or cut back by the written part, the tail stays torn and the
      // next text is put on a line of its own.
      if (::fstat(m_fd, &info) != 0 || static_cast<std::uint64_t>(info.st_size) < done ||
          ::ftruncate(m_fd, info.st_size - static_cast<off_t>(done)) != 0)
        m_tornTail = true;
    }
    // Restored because fstat or ftruncate may have changed it; callers pass errno to NoteLoss.
    errno = error;
    return false;
  }
  m_tornTail = false;
  return true;
}

bool LogLines::WriteNote(std::time_t now, std::string_view text) { return WriteWhole(m_noteLine(now, text)); }

void LogLines::NoteLoss(std::time_t now, int error) {
  // Only the first loss of a run records its start and reason and tells standard error; later
  // losses are only counted.
  if (m_lost == 0) {
    m_firstLost = now;
    m_lostError = error;
    std::fprintf(stderr, "%s: the log %s cannot be written (%s): its lines are lost, and counted, until it can.\n",
                 program_invocation_short_name, m_path.c_str(), std::strerror(error));
  }
  ++m_lost;
  m_lastLost = now;
}

bool LogLines::WriteLossNote(std::time_t now) {
  const std::string text = std::to_string(m_lost) + (m_lost == 1 ? " line was" : " lines were") +
                           " lost between " + Clock(m_firstLost) + " and " + Clock(m_lastLost) +
                           ": the log could not be written (" + std::strerror(m_lostError) + ").";
  if (!WriteNote(now, text)) return false;
  std::fprintf(stderr, "%s: the log %s is written again; %llu %s lost.\n", program_invocation_short_name,
               m_path.c_str(), static_cast<unsigned long long>(m_lost), m_lost == 1 ? "line was" : "lines were");
  // Reset only once the note is in the file, so the next loss starts a new run.
  m_lost = 0;
  return true;
}

bool LogLines::WriteLeftOutNote(std::time_t now) {
  const std::string text = std::to_string(m_leftOut) + (m_leftOut == 1 ? " line of " : " lines of ") +
                           Date(m_lastLeftOut) + " " + (m_leftOut == 1 ? "was" : "were") +
                           " left out after the log reached its limit of " + Size(m_dayLimit) +
                           " for the day (the last at " + Clock(m_lastLeftOut) + ").";
  if (!WriteNote(now, text)) return false;
  m_leftOut = 0;
  // -1 matches no day key.
  m_leftOutDay = -1;
  return true;
}

void LogLines::NewDay(std::time_t now) {
  const long day = DayOf(now);
  if (day == m_day) return;
  m_day = day;
  m_dayBytes = 0;
}

LogLines::Outcome LogLines::Append(std::string_view line, std::time_t now) {
  std::lock_guard lock(m_mutex);
  NewDay(now);
  if (m_fd < 0) return Outcome::Lost;
  // What was lost or left out is said before anything else is written.
  if (m_lost > 0 && !WriteLossNote(now)) {
    NoteLoss(now, errno);
    return Outcome::Lost;
  }
  // The left-out note waits until the day has changed; on the limit's own day further lines are
  // only counted below.
  if (m_leftOut > 0 && m_leftOutDay != m_day && !WriteLeftOutNote(now)) {
    NoteLoss(now, errno);
    return Outcome::Lost;
  }
  if (m_leftOutDay == m_day) {
    ++m_leftOut;
    m_lastLeftOut = now;
    return Outcome::LeftOut;
  }
  // With a limit of 1000 and 990 bytes written, a 20-byte line gives 1010, which is over, so it is
  // left out. The limit note is not counted in the day's bytes.
  if (m_dayBytes + line.size() > m_dayLimit) {
    const std::string text = "The log reached its limit of " + Size(m_dayLimit) +
                             " for the day: the day's further lines are left out and counted.";
    m_leftOutDay = m_day;
    m_leftOut = 1;
    m_lastLeftOut = now;
    if (!WriteNote(now, text)) NoteLoss(now, errno);
    return Outcome::LeftOut;
  }
  if (!WriteWhole(line)) {
    NoteLoss(now, errno);
    return Outcome::Lost;
  }
  // Only lines count against the limit; notes do not.
  m_dayBytes += line.size();
  return Outcome::Written;
}

void LogLines::OpenFailed(const std::string& hostPath, std::time_t now, int error) {
  std::lock_guard lock(m_mutex);
  NewDay(now);
  m_path = hostPath;
  NoteLoss(now, error);
}

void LogLines::WriteClosingNotes(std::time_t now) {
  std::lock_guard lock(m_mutex);
  if (m_fd < 0) return;
  // The left-out note is attempted only when no loss note is pending or it was written.
  if (m_lost > 0 && !WriteLossNote(now)) return;
  if (m_leftOut > 0) WriteLeftOutNote(now);
}

}  // namespace qh
