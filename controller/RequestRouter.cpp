/*
 * Turns GET URLs into replies. The part before any query is uppercased and split at its last slash
 * into a folder and a file. /USER and the default case give a template page after the session is
 * turned to it. /IMAGES, /STYLES and /SCRIPTS give a checked file path under the start directory.
 * /DEBUG gives an XML dump of the session's variables. Each handler fills the CReplyState and
 * gives an HTTP status.
 */
#include "controller/RequestRouter.h"

#include <cctype>

#include "controller/LogText.h"
#include "controller/ReplyPage.h"
#include "controller/TemplateHandler.h"
#include "netlib/HttpParser.h"
#include "netlib/Sessions.h"
#include "platform/core/Paths.h"
#include "platform/xml/XmlText.h"

namespace {

bool EndsWith(const CString& text, const char* ending) {
  std::string_view view = text.view();
  std::string_view tail = ending;
  // A text shorter than the ending never matches.
  return view.size() >= tail.size() && view.substr(view.size() - tail.size()) == tail;
}

}  // namespace

// For example, "A+B%20C.JPG" is escaped to "A%2BB%20C.JPG" and decodes to "A+B C.JPG". "X%4" and
// "X%G1" are refused before decoding.
bool CRequestRouter::CleanStaticName(const CString& raw, CString& name) {
  // A path takes no half escapes, and its "+" is a plus (the form decoder would make it a blank).
  std::string escaped;
  std::string_view view = raw.view();
  for (size_t i = 0; i < view.size(); ++i) {
    if (view[i] == '%' && !(i + 2 < view.size() && std::isxdigit(static_cast<unsigned char>(view[i + 1])) &&
                            std::isxdigit(static_cast<unsigned char>(view[i + 2]))))
      return false;
    if (view[i] == '+')
      escaped += "%2B";
    else
      escaped += view[i];
  }
  const std::string decoded = PercentDecode(escaped).str();
  // Checked on the decoded text, so "%2E%2E" cannot get past as "..".
  if (decoded.empty() || decoded[0] == '.' || decoded.find("..") != std::string::npos) return false;
  for (char c : decoded) {
    auto byte = static_cast<unsigned char>(c);
    // Refuses control bytes, DEL and every path separator or drive colon, so the name stays one
    // file in one folder.
    if (byte < 0x20 || byte == 0x7F || c == '/' || c == '\\' || c == ':') return false;
  }
  name = CString(decoded.c_str(), static_cast<int>(decoded.size()));
  return true;
}

int CRequestRouter::DispatchGetRequest(const CString& url, CSession* session, CReplyState& reply) {
  CString path = url;
  int query = path.Find('?');
  if (query >= 0) path = path.Left(query);
  // "/user/Main.htm?x=1" becomes "/USER/MAIN.HTM", giving folder "/USER" and file "MAIN.HTM".
  path = UpperAscii(path);
  CString folder = path, file;
  int slash = path.ReverseFind('/');
  // A slash only at position 0 leaves the whole path as the folder and the file empty. "/DEBUG"
  // therefore still matches, and "/MAIN.HTM" falls through to DEFAULT.HTM.
  if (slash > 0) {
    folder = path.Left(slash);
    file = path.Mid(slash + 1);
  }
  if (folder == "/USER") {
    reply.m_contentType = "text/html";
    return SendTemplatePage(session, file, reply);
  }
  if (folder == "/IMAGES") return SendImage(file, reply);
  if (folder == "/STYLES") return SendStyleSheet(file, reply);
  if (folder == "/SCRIPTS") return SendScript(file, reply);
  if (folder == "/DEBUG") {
    reply.m_contentType = "text/xml";
    // 503 is the only status that means the variables could not be read in time; it is logged
    // before it is answered.
    if (int status = WriteVariableListXml(session, reply.m_body); status != 503) return status;
    return SessionNotReadable("The variable list", m_log);
  }
  reply.m_contentType = "text/html";
  return SendTemplatePage(session, "DEFAULT.HTM", reply);
}

int CRequestRouter::SendTemplatePage(CSession* session, const CString& page, CReplyState& reply) {
  // Without a session the page is rendered with nothing turned; a turn that fails answers 503
  // without rendering.
  if (session && !TurnSessionToPage(*session, page)) return SessionNotReadable("The page " + page, m_log);
  return RenderPageReply(m_templates, page, session, reply.m_body, m_log);
}

int CRequestRouter::SendNewSessionPage(CSession* session, CReplyState& reply) {
  reply.m_contentType = "text/html";
  return SendTemplatePage(session, "NEWSESSION.HTM", reply);
}

int CRequestRouter::SendStaticFile(const CString& raw, int minimumLength, const char* const* endings,
                                   const char* folder, CReplyState& reply) {
  // A name no longer than the minimum answers 200 with no file path and no content type set, which
  // the callers check.
  if (raw.GetLength() <= minimumLength) return 200;
  bool accepted = false;
  // The endings are compared against the uppercased name the dispatcher passes, so they are
  // written in upper case.
  for (const char* const* ending = endings; *ending; ++ending) accepted = accepted || EndsWith(raw, *ending);
  if (!accepted) return 400;
  CString name, path;
  if (!CleanStaticName(raw, name)) return 400;
  // A name the join refuses answers 400, and the reply's file path is left as it was.
  if (!qh::JoinUnderFolder(m_startDirectory + folder, UpperAscii(name), path)) return 400;
  reply.m_filePath = path;
  return 200;
}

int CRequestRouter::SendImage(const CString& name, CReplyState& reply) {
  static const char* const kEndings[] = {".JPG", ".GIF", "JPEG", nullptr};
  int status = SendStaticFile(name, 4, kEndings, "\\Images", reply);
  if (status == 200 && !reply.m_filePath.IsEmpty())
    reply.m_contentType = EndsWith(name, ".GIF") ? "image/gif" : "image/jpeg";
  return status;
}

int CRequestRouter::SendStyleSheet(const CString& name, CReplyState& reply) {
  static const char* const kEndings[] = {".CSS", nullptr};
  int status = SendStaticFile(name, 4, kEndings, "\\Styles", reply);
  if (status == 200 && !reply.m_filePath.IsEmpty()) reply.m_contentType = "text/css";
  return status;
}

int CRequestRouter::SendScript(const CString& name, CReplyState& reply) {
  static const char* const kEndings[] = {".JS", nullptr};
  int status = SendStaticFile(name, 3, kEndings, "\\Scripts", reply);
  if (status == 200 && !reply.m_filePath.IsEmpty()) reply.m_contentType = "text/JavaScript";
  return status;
}

int WriteVariableListXml(CSession* session, CString& body) {
  std::string out = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><variableList>";
  // A null session gives an empty list with status 200.
  if (session) {
    // One state of the variables, taken under one hold of their lock.
    CSession::Reader reader(*session);
    if (!reader.IsLocked()) return 503;
    reader.ForEach([&out](const CString& name, const CValueNode& value) {
      out += "<varItem><varName>";
      out += XmlEscapeText(name).view();
      out += "</varName>";
      // A value with items is written as one index/value pair per item instead of a single
      // varValue.
      if (value.GetItemCount() > 0) {
        for (int i = 0; i < value.GetItemCount(); ++i) {
          CValueNode element;
          value.GetItem(i, element);
          out += "<arrayIndex>" + std::to_string(i) + "</arrayIndex><arrayValue>";
          out += XmlEscapeText(element.ToText()).view();
          out += "</arrayValue>";
        }
      } else {
        out += "<varValue>";
        out += XmlEscapeText(value.ToText()).view();
        out += "</varValue>";
      }
      out += "</varItem>";
    });
  }
  out += "</variableList>";
  // The length is passed explicitly so the whole built text is copied.
  body = CString(out.c_str(), static_cast<int>(out.size()));
  return 200;
}
