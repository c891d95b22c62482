#include "controller/ControllerLog.h"

#include <cstring>
#include <ctime>

#include "platform/core/DateTime.h"

namespace {

constexpr size_t kStampLength = 24;

// The ctime form of `when` in local time: "Thu Dec 10 17:29:37 2026" (the day padded with a blank).
// A thread keeps the stamp of the last second it wrote, since most lines share their second.
std::string_view Stamp(std::time_t when) {
  thread_local std::time_t second = -1;
  thread_local char stamp[32] = {};
  if (when != second) {
    const std::string text = qh::CtimeText(when);
    if (text.size() < kStampLength)
      std::memset(stamp, ' ', kStampLength);
    else
      std::memcpy(stamp, text.data(), kStampLength);
    second = when;
  }
  return std::string_view(stamp, kStampLength);
}

}  // namespace

CControllerLog::CControllerLog()
    : m_file(
          [](std::time_t when, std::string_view text) {
            std::string line;
            AppendLine(line, when, text);
            return line + '\n';
          },
          {}) {}

bool CControllerLog::Open(const CString& path) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_file.SetPath(path.str());
  m_logging = true;
  m_failed = false;
  return m_file.Open(std::time(nullptr));
}

void CControllerLog::Close() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_logging) m_file.CloseForGood(std::time(nullptr));
  m_logging = false;
}

bool CControllerLog::IsOpen() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_file.IsOpen();
}

void CControllerLog::SetDayLimit(std::uint64_t bytes) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_file.SetDayLimit(bytes);
}

void CControllerLog::AppendLine(std::string& out, std::time_t when, std::string_view text) {
  out += Stamp(when);
  out += ":: ";
  const size_t start = out.size();
  out += text;
  for (size_t i = start; i < out.size(); ++i) {
    const auto c = static_cast<unsigned char>(out[i]);
    if (c < 0x20 || c == 0x7F) out[i] = ' ';
  }
}

CString CControllerLog::FormatLine(std::time_t when, const CString& text) {
  std::string line;
  AppendLine(line, when, text.view());
  return CString(std::move(line));
}

void CControllerLog::WriteLog(const CString& text) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_logging) return;
  // Built in a buffer the thread keeps, so a line costs no allocation once the buffer has grown.
  thread_local std::string line;
  line.clear();
  const std::time_t now = std::time(nullptr);
  AppendLine(line, now, text.view());
  line += '\n';
  if (m_file.Append(line, now) == qh::LogLines::Outcome::Lost) m_failed = true;
}
