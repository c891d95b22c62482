#include "controller/ReplyPage.h"

#include "controller/ControllerLog.h"
#include "controller/LogText.h"
#include "controller/TemplateHandler.h"
#include "netlib/Sessions.h"

namespace {

// The text of a string variable; empty for none or one of another type.
CString StringOf(const CSession::Reader& reader, const char* name) {
  const CValueNode* value = reader.Find(CSession::VariableKey(name));
  return value && value->GetType() == ARGTYPE_STRING ? value->GetString() : CString();
}

}  // namespace

int RenderPageReply(CTemplateHandler& templates, const CString& page, CSession* session, CString& body,
                    CControllerLog& log) {
  body.Empty();
  const int rendered = templates.RenderPage(page, body, session);
  if (rendered == 0) return 200;
  body.Empty();
  if (rendered == -1) return 404;
  if (rendered == -2) {
    log.WriteLog("The page " + page + " could not be rendered: a lock it needs (the template store's or the session's) "
                 "was not had within " + LockWaitText() + ". Answered 503, to be asked again.");
    return 503;
  }
  log.WriteLog("The page " + page + " could not be rendered: the template store holds no template under its name. "
               "Answered 500.");
  return 500;
}

int SessionNotReadable(const CString& what, CControllerLog& log) {
  log.WriteLog(what + " could not be made: the session's variables were not readable within " + LockWaitText() +
               ". Answered 503, to be asked again.");
  return 503;
}

bool TurnSessionToPage(CSession& session, const CString& page) {
  // Both writes under one hold of the session's lock (it is recursive for its holder): a lock not had
  // costs one wait, and the session turns whole or not at all.
  CSession::Reader hold(session);
  if (!hold.IsLocked()) return false;
  session.SetVariable("SYSPREVPAGE", "SYSCURPAGE");
  return session.SetStringVariable("SYSCURPAGE", page) != FALSE;
}

int RenderReplyPage(CTemplateHandler& templates, CSession* session, CString& body, CControllerLog& log) {
  body.Empty();
  CString next, page;
  {
    CSession::Reader reader(*session);
    if (!reader.IsLocked()) return SessionNotReadable("The reply page", log);
    next = StringOf(reader, "SYSNEXTPAGE");
    page = StringOf(reader, "SYSCURPAGE");
  }
  if (!next.IsEmpty()) {
    if (!TurnSessionToPage(*session, next)) return SessionNotReadable("The reply page", log);
    page = next;
  }
  if (page.IsEmpty()) return 204;
  return RenderPageReply(templates, UpperAscii(page), session, body, log);
}
