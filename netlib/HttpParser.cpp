/*
 * Reads HTTP/1.x messages piece by piece from bytes appended to m_pending, with m_pos marking how
 * far they are consumed. Feed appends bytes and Run drives the phase machine. Header moves to Body
 * or Upload, then to Done, and Fail moves to the terminal Broken phase. ReadHeader collects lines
 * until an empty one, and InterpretHeader then reads the start line and fields and chooses the
 * framing: finish at once, buffer the body, or stream it to the upload sink. Bytes after a
 * finished message stay pending until NextMessage resets the per-message state and parses them.
 */
#include "netlib/HttpParser.h"

#include <algorithm>

#include "netlib/ThreadBlocks.h"
#include "platform/core/Cp1252.h"
#include "platform/core/Rfc1123Date.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Only spaces and tabs are stripped; an all-blank input gives an empty string because `last` stops
// at `first`.
std::string Trim(std::string_view text) {
  size_t first = 0;
  while (first < text.size() && IsBlank(text[first])) ++first;
  size_t last = text.size();
  while (last > first && IsBlank(text[last - 1])) --last;
  return std::string(text.substr(first, last - first));
}

// A request line as HTTP/1.x writes it: method, target and version, split by one space each; the
// method a token, the target without blanks or control bytes, the version "HTTP/" digit "." digit.
// Anything else (a tab inside a name, a second space) would be read as some other request.
bool WellFormedRequestLine(const std::string& line) {
  const size_t first = line.find(' ');
  const size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
  // Refuses a leading space, fewer than two spaces, and two adjacent spaces (an empty target); for
  // "GET / HTTP/1.1" first is 3 and second is 5. A third space falls inside the version and fails
  // its length check.
  if (first == 0 || second == std::string::npos || second == first + 1) return false;
  static constexpr std::string_view kTokenMarks = "!#$%&'*+-.^_`|~";
  for (size_t i = 0; i < first; ++i) {
    const char c = line[i];
    const bool letterOrDigit = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!letterOrDigit && kTokenMarks.find(c) == std::string_view::npos) return false;
  }
  for (size_t i = first + 1; i < second; ++i) {
    // Unsigned, so bytes of 0x80 and above pass instead of comparing as negative.
    const auto c = static_cast<unsigned char>(line[i]);
    if (c <= 0x20 || c == 0x7F) return false;
  }
  const std::string_view version = std::string_view(line).substr(second + 1);
  // ReadHeader has already dropped the CR, so the version must be exactly eight characters such as
  // "HTTP/1.1"; a trailing blank fails.
  return version.size() == 8 && version.substr(0, 5) == "HTTP/" && version[5] >= '0' && version[5] <= '9' &&
         version[6] == '.' && version[7] >= '0' && version[7] <= '9';
}

// Whether a header's list of comma-separated tokens (upper case) holds `token`.
bool HasToken(std::string_view list, std::string_view token) {
  size_t pos = 0;
  // `<=` also checks the empty element after a trailing comma, and the loop ends when pos reaches
  // size + 1. Comparison is case-sensitive, so callers pass upper-cased values; "KEEP-ALIVE,
  // CLOSE" yields "KEEP-ALIVE" and then "CLOSE".
  while (pos <= list.size()) {
    size_t comma = list.find(',', pos);
    if (comma == std::string_view::npos) comma = list.size();
    if (Trim(list.substr(pos, comma - pos)) == token) return true;
    pos = comma + 1;
  }
  return false;
}

// Up to three words split at runs of blanks; missing words are empty.
void SplitStartLine(const std::string& line, std::string words[3]) {
  size_t pos = 0;
  for (int word = 0; word < 3; ++word) {
    while (pos < line.size() && IsBlank(line[pos])) ++pos;
    size_t start = pos;
    while (pos < line.size() && !IsBlank(line[pos])) ++pos;
    // Past the end of the line, start equals the size and the word is empty.
    words[word] = line.substr(start, pos - start);
  }
}

// A Content-Length value: decimal digits only, no larger than `ceiling` + 1 (enough to refuse it).
bool ReadLength(const std::string& value, LONG& length) {
  if (value.empty()) return false;
  long long total = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return false;
    total = total * 10 + (c - '0');
    // Saturates on each digit so a long digit string cannot overflow: "99999999999" reads
    // 2147483647, which the default limits then refuse.
    if (total > 0x7FFFFFFF) total = 0x7FFFFFFF;
  }
  length = static_cast<LONG>(total);
  return true;
}

}  // namespace

CString PercentDecode(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      decoded += ' ';
    } else if (c == '%' && i + 2 < text.size() && HexDigitValue(text[i + 1]) >= 0 && HexDigitValue(text[i + 2]) >= 0) {
      decoded += static_cast<char>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2]));
      i += 2;
    } else {
      decoded += c;
    }
  }
  return CString(std::move(decoded));
}

void DecodeFormPairs(std::string_view text, RequestParamMap& pairs) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('&', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view pair = text.substr(pos, end - pos);
    size_t equals = pair.find('=');
    // Without '=', substr(0, npos) takes the whole pair as the name and the value stays empty.
    std::string_view name = pair.substr(0, equals);
    std::string_view value = equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1);
    // Names such as those from "&&" or "=x" are empty and skipped; emplace never overwrites, so a
    // repeated name keeps its first value.
    if (!name.empty()) pairs.emplace(CString(name), PercentDecode(value));
    pos = end + 1;
  }
}

int CHttpMessageParser::FaultStatus(Fault fault) {
  switch (fault) {
    case Fault::BodyTooLarge: return 413;
    case Fault::UnsupportedEncoding: return 501;
    case Fault::DiskFull: return 507;
    case Fault::UploadFailed:
    case Fault::UploadNotStored: return 500;
    // None and Truncated also land here.
    default: return 400;
  }
}

const char* CHttpMessageParser::FaultReason(Fault fault) {
  switch (fault) {
    case Fault::BodyTooLarge: return "Payload Too Large";
    case Fault::UnsupportedEncoding: return "Not Implemented";
    case Fault::DiskFull: return "Insufficient Storage";
    case Fault::UploadFailed:
    case Fault::UploadNotStored: return "Internal Server Error";
    default: return "Bad Request";
  }
}

const char* CHttpMessageParser::FaultText(Fault fault) {
  switch (fault) {
    case Fault::None:
    case Fault::Truncated: return "";
    case Fault::HeaderTooLarge: return "The request's header is longer than the server reads.";
    case Fault::BadContentLength: return "The request's Content-Length is no number, or its Content-Length lines differ.";
    case Fault::UnsupportedEncoding:
      return "A body sent with a Transfer-Encoding (in chunks) is not read here: send it with a Content-Length.";
    case Fault::BodyTooLarge: return "The request's body is larger than the server takes.";
    case Fault::Multipart: return "A multipart body is not read here.";
    case Fault::EmptyUpload: return "An upload needs a body and a Content-Length.";
    case Fault::NoUploadFolder: return "This server takes no uploads.";
    case Fault::UploadName: return "The upload's name was refused.";
    case Fault::UploadFailed: return "The upload could not be stored: its file could not be made.";
    case Fault::DiskFull: return "The upload could not be stored: the disk has no room for it.";
    case Fault::UploadNotStored: return "The upload could not be stored: the write failed.";
    case Fault::BadRequestLine:
      return "The request line must be a method, a target and the version (HTTP/d.d) split by single spaces, "
             "the target without blanks or control bytes.";
  }
  // Reached only for a value outside the enumerators.
  return "";
}

// Clears per-message fields only: m_pending, m_pos, the limits and the upload sink survive, so
// bytes that followed the last message are kept.
void CHttpMessageParser::StartMessage() {
  m_phase = Phase::Header;
  m_fault = Fault::None;
  m_line.clear();
  m_lines.clear();
  m_lastLineEmpty = false;
  m_headerBytes = 0;
  m_methodText.Empty();
  m_url.Empty();
  m_methodCode = HTTP_METHOD_UNKNOWN;
  m_status = 0;
  m_close = false;
  m_closeAsked = false;
  m_connection.Empty();
  m_contentType.Empty();
  m_contentLength = 0;
  m_sawContentLength = false;
  m_sawTransferEncoding = false;
  m_http10 = false;
  m_expectContinue = false;
  m_continueDue = false;
  m_received = 0;
  m_body.clear();
  m_ifModifiedSince = FILETIME{};
  m_sawCookie = false;
  m_cookies.clear();
  m_wasUpload = false;
}

CHttpMessageParser::Status CHttpMessageParser::Feed(const char* data, size_t size) {
  if (m_phase == Phase::Broken) return Status::Invalid;
  // Once every pending byte is consumed the buffer is dropped before appending, so it does not
  // grow across messages; a partly consumed buffer is kept whole.
  if (m_pos > 0 && m_pos == m_pending.size()) {
    m_pending.clear();
    m_pos = 0;
  }
  m_pending.append(data, size);
  // After Complete, new bytes are only stored until NextMessage.
  if (m_phase == Phase::Done) return Status::Complete;
  return Run();
}

CHttpMessageParser::Status CHttpMessageParser::NextMessage() {
  if (m_phase == Phase::Broken) return Status::Invalid;
  StartMessage();
  if (m_pos > 0) {
    // Drops the consumed prefix so m_pos is 0 again. Run then parses the leftover bytes at once,
    // so a pipelined request can complete without another Feed.
    m_pending.erase(0, m_pos);
    m_pos = 0;
  }
  return Run();
}

CHttpMessageParser::Status CHttpMessageParser::EndOfStream() {
  if (m_phase == Phase::Broken) return Status::Invalid;
  if (m_phase == Phase::Done) return Status::Complete;
  // Ended only if no byte of a new message was seen; anything partial is Truncated.
  if (AtMessageStart() && m_line.empty() && m_lines.empty()) return Status::Ended;
  // The partial upload is closed without being kept.
  if (m_phase == Phase::Upload && m_upload.close) m_upload.close(false);
  return Fail(Fault::Truncated);
}

CHttpMessageParser::Status CHttpMessageParser::Run() {
  for (;;) {
    Phase before = m_phase;
    Status status = Status::NeedMore;
    switch (m_phase) {
      case Phase::Header: status = ReadHeader(); break;
      case Phase::Body: status = ReadBody(); break;
      case Phase::Upload: status = ReadUpload(); break;
      case Phase::Done: return Status::Complete;
      case Phase::Broken: return Status::Invalid;
    }
    // A phase that moved on runs its successor at once; one that stayed waits for more bytes.
    if (status != Status::NeedMore || m_phase == before) return status;
  }
}

CHttpMessageParser::Status CHttpMessageParser::ReadHeader() {
  while (m_pos < m_pending.size()) {
    char c = m_pending[m_pos++];
    // Every byte counts toward the limit, CR and LF included.
    if (++m_headerBytes > m_limits.maxHeaderBytes) return Fail(Fault::HeaderTooLarge);
    if (c == '\n') {
      // A second LF right after an empty line ends the header. A single leading CRLF is skipped,
      // but "\r\n\r\n" alone ends a header with no lines.
      if (m_lastLineEmpty) return InterpretHeader();
      if (!m_line.empty()) {
        if (m_lines.size() >= m_limits.maxHeaderLines) return Fail(Fault::HeaderTooLarge);
        m_lines.push_back(std::move(m_line));
        m_line.clear();
      }
      m_lastLineEmpty = true;
    } else if (c != '\r') {
      m_line += c;
      m_lastLineEmpty = false;
    }
  }
  return Status::NeedMore;
}

bool CHttpMessageParser::ReadStartLine() {
  std::string words[3];
  SplitStartLine(m_lines.front(), words);
  // A first word starting with "HTTP" marks a response, whose line is not validated.
  if (words[0].compare(0, 4, "HTTP") == 0 && words[0].size() >= 4) {
    m_close = words[0] == "HTTP/1.0";
    m_methodCode = HTTP_METHOD_RESPONSE;
    LONG status = 0;
    for (char c : words[1]) {
      // Stops at the first non-digit or once past 99999: "200" gives 200, and "2OO" gives 2.
      if (c < '0' || c > '9' || status > 99999) break;
      status = status * 10 + (c - '0');
    }
    m_status = status;
  } else {
    // Checked on the raw line, because SplitStartLine itself tolerates runs of blanks.
    if (!WellFormedRequestLine(m_lines.front())) return false;
    m_methodCode = HttpMethodCode(CString(words[0]));
    m_http10 = words[2] == "HTTP/1.0";
    m_close = m_http10;
    m_methodText = CString(words[0]);
    m_url = CString(words[1]);
  }
  return true;
}

bool CHttpMessageParser::ReadHeaderFields() {
  for (size_t i = 1; i < m_lines.size(); ++i) {
    // The whole line is upper-cased, so values are stored upper-case as well: content type, cookie
    // names and cookie values.
    std::string line = AsciiUpper(m_lines[i]);
    size_t colon = line.find(':');
    // Lines without a colon or with an empty name are ignored; folded continuation lines are not
    // joined.
    if (colon == std::string::npos || colon == 0) continue;
    std::string name = Trim(std::string_view(line).substr(0, colon));
    std::string value = Trim(std::string_view(line).substr(colon + 1));
    if (name == "CONNECTION") {
      // A list of options: "close" among them ends the connection after the reply, whatever else the
      // list holds; "keep-alive" keeps an HTTP/1.0 one open.
      m_connection = CString(value);
      if (HasToken(value, "CLOSE"))
        m_closeAsked = true;
      else if (HasToken(value, "KEEP-ALIVE"))
        m_close = false;
    } else if (name == "CONTENT-TYPE") {
      m_contentType = CString(value);
    } else if (name == "CONTENT-LENGTH") {
      LONG length = 0;
      if (!ReadLength(value, length)) return false;
      // Repeated Content-Length lines are allowed only when they agree.
      if (m_sawContentLength && length != m_contentLength) return false;
      m_contentLength = length;
      m_sawContentLength = true;
    } else if (name == "TRANSFER-ENCODING") {
      m_sawTransferEncoding = true;
    } else if (name == "COOKIE") {
      m_sawCookie = true;
      ParseCookies(value);
    } else if (name == "EXPECT") {
      m_expectContinue = value == "100-CONTINUE";
    } else if (name == "IF-MODIFIED-SINCE") {
      // A date that cannot be parsed leaves zero, which the file reply treats as no condition.
      if (!ParseRfc1123Date(value, &m_ifModifiedSince)) m_ifModifiedSince = FILETIME{};
    }
  }
  return true;
}

void CHttpMessageParser::ParseCookies(const std::string& value) {
  // A later Cookie header replaces the cookies of an earlier one.
  m_cookies.clear();
  size_t pos = 0;
  while (pos < value.size()) {
    size_t equals = value.find('=', pos);
    // Parsing stops at a pair without '=' or ending in '=', dropping the rest: "A=1; B" keeps only
    // A.
    if (equals == std::string::npos || equals + 1 >= value.size()) return;
    std::string name = Trim(std::string_view(value).substr(pos, equals - pos));
    size_t semicolon = value.find(';', equals + 1);
    std::string text = value.substr(equals + 1, semicolon == std::string::npos ? std::string::npos
                                                                               : semicolon - equals - 1);
    // A repeated cookie name keeps its first value.
    m_cookies.emplace(CString(name), PercentDecode(text));
    if (semicolon == std::string::npos) return;
    pos = semicolon + 1;
    while (pos < value.size() && value[pos] == ' ') ++pos;
  }
}

CHttpMessageParser::Status CHttpMessageParser::InterpretHeader() {
  // With no lines (a header of blank lines only) the start line is skipped, and the method stays
  // unknown.
  if (!m_lines.empty() && !ReadStartLine()) return Fail(Fault::BadRequestLine);
  if (!ReadHeaderFields()) return Fail(Fault::BadContentLength);
  // Applied after all fields, so "close" wins over "keep-alive" sent on another Connection line.
  if (m_closeAsked) m_close = true;
  // Any Transfer-Encoding is refused, whatever its value and even alongside a Content-Length.
  if (m_sawTransferEncoding) return Fail(Fault::UnsupportedEncoding);
  m_received = 0;
  if (m_methodCode == HTTP_METHOD_PUT) {
    // The size limit is checked before emptiness and before the opener is tried.
    if (m_contentLength > m_limits.maxUpload) return Fail(Fault::BodyTooLarge);
    if (m_contentLength < 1) return Fail(Fault::EmptyUpload);
    if (!m_upload.open) return Fail(Fault::NoUploadFolder);
    // Refused before any byte of the body is read: a client that waits for "100 Continue" sends none.
    switch (m_upload.open(m_url, m_contentLength)) {
      case UploadOpen::Opened: break;
      case UploadOpen::NameRefused: return Fail(Fault::UploadName);
      case UploadOpen::NoRoom: return Fail(Fault::DiskFull);
      case UploadOpen::Failed: return Fail(Fault::UploadFailed);
    }
    m_wasUpload = true;
    m_phase = Phase::Upload;
    NoteContinueDue();
    // The phase has changed, so Run goes on straight into ReadUpload.
    return Status::NeedMore;
  }
  // The upper-cased type is compared by prefix, so any multipart subtype is refused.
  if (m_contentType.GetLength() >= 9 && m_contentType.Left(9) == "MULTIPART") return Fail(Fault::Multipart);
  if (m_contentLength > m_limits.maxBody) return Fail(Fault::BodyTooLarge);
  // ReadLength never yields a negative value, so this is a zero length: the message ends with its
  // header.
  if (m_contentLength < 1) return Finish();
  m_body.reserve(static_cast<size_t>(m_contentLength));
  m_phase = Phase::Body;
  NoteContinueDue();
  return Status::NeedMore;
}

// A client that asked to be told to go on holds its body back until it hears the interim answer (or
// gives up waiting); HTTP/1.0 knows no interim answers.
void CHttpMessageParser::NoteContinueDue() {
  m_continueDue = m_expectContinue && !m_http10 && m_methodCode != HTTP_METHOD_RESPONSE;
}

bool CHttpMessageParser::TakeContinueDue() {
  // Cleared whether or not it is due, so it is reported at most once, and only before any body
  // byte is received.
  const bool due = m_continueDue && m_received == 0 && (m_phase == Phase::Body || m_phase == Phase::Upload);
  m_continueDue = false;
  return due;
}

CHttpMessageParser::Status CHttpMessageParser::ReadBody() {
  size_t wanted = static_cast<size_t>(m_contentLength - m_received);
  // With Content-Length 10, 4 received and 100 pending, this takes 6; the remaining 94 wait for
  // the next message. It takes 0 when nothing is pending.
  size_t take = std::min(wanted, m_pending.size() - m_pos);
  m_body.append(m_pending, m_pos, take);
  m_pos += take;
  m_received += static_cast<LONG>(take);
  if (m_received >= m_contentLength) return Finish();
  return Status::NeedMore;
}

CHttpMessageParser::Status CHttpMessageParser::ReadUpload() {
  size_t wanted = static_cast<size_t>(m_contentLength - m_received);
  size_t take = std::min(wanted, m_pending.size() - m_pos);
  if (take > 0) {
    const UploadWrite written = m_upload.write(m_pending.data() + m_pos, take);
    // A failed write closes the sink without keeping anything before the fault is recorded.
    if (written != UploadWrite::Stored) {
      if (m_upload.close) m_upload.close(false);
      return FailStoring(written);
    }
    m_pos += take;
    m_received += static_cast<LONG>(take);
  }
  if (m_received >= m_contentLength) {
    // Keeping the file can still fail, since the sink may only meet the disk's limits on close;
    // without a close function the body counts as stored.
    const UploadWrite kept = m_upload.close ? m_upload.close(true) : UploadWrite::Stored;
    return kept == UploadWrite::Stored ? Finish() : FailStoring(kept);
  }
  return Status::NeedMore;
}

CHttpMessageParser::Status CHttpMessageParser::FailStoring(UploadWrite result) {
  // UploadWrite::Failed, and anything else that is not DiskFull, becomes UploadNotStored.
  return Fail(result == UploadWrite::DiskFull ? Fault::DiskFull : Fault::UploadNotStored);
}

CHttpMessageParser::Status CHttpMessageParser::Fail(Fault fault) {
  m_fault = fault;
  // Broken is terminal: Feed, NextMessage and EndOfStream all return Invalid from now on.
  m_phase = Phase::Broken;
  return Status::Invalid;
}

CHttpMessageParser::Status CHttpMessageParser::Finish() {
  m_phase = Phase::Done;
  return Status::Complete;
}
