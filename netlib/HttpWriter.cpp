/*
 * Builds the texts of outgoing HTTP/1.1 messages and prepares a reply's status, reason and error
 * body before its text is built. Each Build function appends CRLF-ended header lines through Line,
 * then an empty line, then the body where the message has one. Dates are taken from context.now,
 * or from the file's last write time for Last-Modified.
 */
#include "netlib/HttpWriter.h"

#include "netlib/ServerThread.h"
#include "platform/core/Rfc1123Date.h"

namespace {

// Not-modified and file replies say they expire this many seconds (one day) after context.now.
constexpr std::time_t kExpiresAfter = 86400;

void Line(std::string& text, std::string_view line) {
  text += line;
  text += "\r\n";
}

std::string ConnectionLine(bool close) { return close ? "Connection: close" : "Connection: Keep-Alive"; }

std::string StatusLine(const CHttpResponse& reply) {
  return "HTTP/1.1 " + std::to_string(reply.m_status) + " " + reply.m_reason.str();
}

}  // namespace

// Example: a 404 closes even a kept connection, and a 200 closes only when the request asked for
// it.
bool ReplyClosesConnection(LONG status, bool requestAskedClose) { return status >= 400 || requestAskedClose; }

CString GetHttpStatusText(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Unknown Error";
  }
}

void SetReplyStatus(CHttpResponse& reply, int status) {
  reply.m_status = status;
  reply.m_reason = GetHttpStatusText(status);
  // Any status but 503 resets the seconds to 0, and BuildReplyText writes Retry-After only when
  // they are not 0.
  reply.m_retryAfterSeconds = status == 503 ? CServerThread::kRetryAfterSeconds : 0;
}

void SayWhatWasWrong(CHttpResponse& reply) {
  if (reply.m_status < 400 || !reply.m_url.IsEmpty()) return;  // a file reply's body is the file
  // A 404 with no body gets "404 Not Found". Its content type is cleared so that the next line
  // makes it text/plain, since a type given for no body would not describe this text.
  if (reply.m_body.IsEmpty()) {
    reply.m_body.Format("%ld %s", static_cast<long>(reply.m_status), reply.m_reason.GetString());
    reply.m_contentType.Empty();
  }
  if (reply.m_contentType.IsEmpty()) reply.m_contentType = "text/plain";
  // The line end is added only to plain text; bodies of other types are left as they are.
  if (reply.m_contentType == "text/plain" && reply.m_body.Right(2) != "\r\n") reply.m_body += "\r\n";
}

CString FormatHttpDate(const FILETIME& fileTime) { return CString(FormatRfc1123Date(fileTime)); }

std::string BuildRequestText(const CHttpRequest& request, const HttpHeaderContext& context) {
  std::string text;
  // An empty path is sent as the root, "/".
  std::string path = request.m_path.IsEmpty() ? "/" : request.m_path.str();
  // Method 1 is sent as POST; every other value is sent as GET.
  Line(text, (request.m_method == 1 ? "POST " : "GET ") + path + " HTTP/1.1");
  Line(text, "Host: " + context.host.str());
  Line(text, "Date: " + FormatRfc1123Date(context.now));
  if (!request.m_contentType.IsEmpty()) Line(text, "Content-Type: " + request.m_contentType.str());
  Line(text, "Cache-Control: no-cache");
  Line(text, "Server: " + context.serverToken.str());
  Line(text, ConnectionLine(request.m_close));
  // The length is the body's length as a CString, and the body follows the empty line that ends
  // the header.
  Line(text, "Content-Length: " + std::to_string(request.m_body.GetLength()));
  Line(text, "");
  text += request.m_body.str();
  return text;
}

std::string BuildReplyText(const CHttpResponse& reply, const HttpHeaderContext& context) {
  std::string text;
  Line(text, StatusLine(reply));
  Line(text, "Date: " + FormatRfc1123Date(context.now));
  if (!reply.m_contentType.IsEmpty()) Line(text, "Content-Type: " + reply.m_contentType.str());
  Line(text, "Cache-Control: no-cache");
  // The session cookie line appears only when the context carries a value.
  if (!context.setCookie.IsEmpty()) Line(text, "Set-Cookie: TLWSESSIONID=" + context.setCookie.str() + "; path=/");
  Line(text, "Server: " + context.serverToken.str());
  if (reply.m_retryAfterSeconds != 0) Line(text, "Retry-After: " + std::to_string(reply.m_retryAfterSeconds));
  Line(text, ConnectionLine(reply.m_close));
  Line(text, "Content-Length: " + std::to_string(reply.m_body.GetLength()));
  Line(text, "");
  text += reply.m_body.str();
  return text;
}

// A not-modified reply carries no content type and no body, so its length is always 0.
std::string BuildNotModifiedText(const CHttpResponse& reply, const HttpHeaderContext& context) {
  std::string text;
  Line(text, StatusLine(reply));
  Line(text, "Date: " + FormatRfc1123Date(context.now));
  Line(text, "Server: " + context.serverToken.str());
  Line(text, "Expires: " + FormatRfc1123Date(context.now + kExpiresAfter));
  Line(text, ConnectionLine(reply.m_close));
  Line(text, "Content-Length: 0");
  Line(text, "");
  return text;
}

// Only the header is built here: Content-Length announces fileSize, and the file's bytes are
// written after this text.
std::string BuildFileHeaderText(const CHttpResponse& reply, const FILETIME& lastWrite, ULONGLONG fileSize,
                                const HttpHeaderContext& context) {
  std::string text;
  Line(text, StatusLine(reply));
  Line(text, "Date: " + FormatRfc1123Date(context.now));
  if (!reply.m_contentType.IsEmpty()) Line(text, "Content-Type: " + reply.m_contentType.str());
  Line(text, "Last-Modified: " + FormatRfc1123Date(lastWrite));
  Line(text, "Expires: " + FormatRfc1123Date(context.now + kExpiresAfter));
  Line(text, "Server: " + context.serverToken.str());
  Line(text, ConnectionLine(reply.m_close));
  Line(text, "Content-Length: " + std::to_string(fileSize));
  Line(text, "");
  return text;
}
