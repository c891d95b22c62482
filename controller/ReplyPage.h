// The pages the controller answers with: a template page by its name, and the reply page of a run, for
// a /COMMAND request answered at once and for a transaction answered when its devices are done.
#pragma once

#include "platform/core/CString.h"

class CControllerLog;
class CSession;
class CTemplateHandler;

// Renders `page` for `session` into `body` (emptied first) and gives the reply's status: 200; 404 only
// for a page the store does not hold. A page that could not be made now (a lock it needs not had in
// time) is the server's fault, 503; an entry without a template 500; both said in `log` with the
// page's name and why, and `body` left empty.
int RenderPageReply(CTemplateHandler& templates, const CString& page, CSession* session, CString& body,
                    CControllerLog& log);

// Says in `log` that `what` ("The reply page") could not be made because the session's variables were
// not readable in time, and gives its status, 503.
int SessionNotReadable(const CString& what, CControllerLog& log);

// Turns `session` to `page`: SYSCURPAGE is copied into SYSPREVPAGE (a session's first page has none to
// copy) and becomes `page`. False, and nothing changed, when the session's variables were not had in
// time: the page is not to be served as if the session had turned to it.
bool TurnSessionToPage(CSession& session, const CString& page);

// The page after a run: SYSNEXTPAGE when set (it becomes SYSCURPAGE, the old one SYSPREVPAGE), else
// SYSCURPAGE again; rendered into `body` by RenderPageReply. 204 when no page is set; 503 (said in
// `log`) when the session's variables could not be read or turned in time.
int RenderReplyPage(CTemplateHandler& templates, CSession* session, CString& body, CControllerLog& log);
