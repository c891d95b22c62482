// Routing of a parsed request: POST "/CONTROL" with an XML body becomes a record of queued actions
// (answered when they are done), PUT is an upload that the connection thread has already written into
// the upload folder and answered, everything else is refused with 500. The request reader, run on the
// connection thread, is here too.
#include "jukebox/remote/ActionDocument.h"
#include "jukebox/remote/ActionResults.h"
#include "jukebox/remote/RemoteControl.h"
#include "jukebox/remote/ResponseDocument.h"
#include "jukebox/services/JukeboxMessages.h"
#include "jukebox/services/JukeboxWindow.h"
#include "netlib/HttpWriter.h"
#include "netlib/ServerThread.h"
#include "platform/core/Cp1252.h"

namespace {

// What the upload shows on the selected zone: the extension, or the last four characters.
CString UploadLabel(const CString& path) {
  if (path.GetLength() <= 4) return path;
  const int dot = path.ReverseFind('.');
  return dot >= 0 ? path.Mid(dot) : path.Right(4);
}

// What the connection thread read of a request, with the answer it gives, if it gives one.
class CAnswerableRequest : public CReadRequest {
 public:
  std::unique_ptr<CHttpResponse> TakeAnswer() override { return std::move(answer); }

  std::unique_ptr<CHttpResponse> answer;
};

// The actions of a control request.
class CReadActions : public CAnswerableRequest {
 public:
  LONG result = ACTION_DOC_OK;
  std::vector<std::unique_ptr<CRemoteAction>> actions;
};

// An upload the connection thread has stored: it answers it, and the window hears of it for its log
// line, its count and the zone's status.
class CStoredUpload : public CAnswerableRequest {
 public:
  bool OwnerHearsOfIt() const override { return true; }
};

std::unique_ptr<CHttpResponse> AnswerOf(const CHttpResponse& request, LONG status) {
  auto answer = std::make_unique<CHttpResponse>();
  SetReplyStatus(*answer, status);
  answer->m_close = ReplyClosesConnection(status, request.m_close);
  return answer;
}

// Every action of the request refused for the library run (-4), as the executor refuses it.
std::unique_ptr<CHttpResponse> RefusedForTheRun(const CHttpResponse& request,
                                                std::vector<std::unique_ptr<CRemoteAction>>& actions) {
  auto command = std::make_unique<CRemoteCommand>();
  for (auto& action : actions) {
    remote_results::SetLibraryBusy(*action);
    action->MarkDone();
    const LONG actionId = action->GetActionID();
    command->AddAction(actionId, std::move(action));
  }
  actions.clear();
  std::unique_ptr<CHttpResponse> answer = AnswerOf(request, 200);
  answer->m_contentType = "text/xml";
  answer->m_bodyMaker = std::make_unique<CResponseListMaker>(std::move(command));
  return answer;
}

}  // namespace

void CRemoteControl::RouteRequest(CHttpResponse* block) {
  std::unique_ptr<CHttpResponse> request(block);
  // After the shut-down began nothing new is taken; the connection is closed with the server.
  if (!request || m_shuttingDown) return;
  m_replyBody.Empty();
  m_replyContentType.Empty();
  m_replyFilePath.Empty();
  LONG status = 500;
  if (request->m_methodCode == HTTP_METHOD_POST) {
    status = HandleControlPost(*request);
  } else if (request->m_methodCode == HTTP_METHOD_PUT) {
    HandleUploadPut(*request);
    return;  // stored and answered on its connection thread (ReadControlRequest)
  }
  if (status == 0) return;  // answered when its actions are done
  ReplyNow(*request, status);
}

void CRemoteControl::ReplyNow(const CHttpResponse& request, LONG status) {
  auto* reply = new CHttpResponse;
  SetReplyStatus(*reply, status);
  reply->m_body = m_replyBody;
  reply->m_contentType = m_replyContentType;
  reply->m_url = m_replyFilePath;
  reply->m_close = ReplyClosesConnection(status, request.m_close);
  reply->m_session = request.m_session;
  reply->m_sessionIsNew = request.m_sessionIsNew;
  PostToHandler(request.m_threadId, reply);
}

bool CRemoteControl::PostToHandler(DWORD threadId, CHttpResponse* reply) {
  auto* command = new CHttpCommand(HTTP_CMD_WRITE_REPLY, reply);
  // The handler is looked up under the server's lock: one whose connection has ended meanwhile is no
  // longer there, and its reply is dropped instead of reaching a freed thread.
  if (m_server && m_server->PostToHandler(threadId, command)) return true;
  delete command;
  CString text;
  text.Format("Handler thread 0x%lx is gone or refused the reply; the reply is dropped.", static_cast<unsigned long>(threadId));
  Log("W", "MasterWindow", text);
  return false;
}

LONG CRemoteControl::HandleControlPost(const CHttpResponse& request) {
  if (!AsciiBeginsNoCase(request.m_url.view(), "/CONTROL")) return 500;
  return HandleXmlRequest(request);
}

std::unique_ptr<CReadRequest> CRemoteControl::ReadControlRequest(const CHttpResponse& request, bool libraryRunUnderWay) {
  if (request.m_methodCode == HTTP_METHOD_PUT) {
    auto upload = std::make_unique<CStoredUpload>();
    upload->answer = AnswerOf(request, 200);
    upload->answer->m_body = BuildUploadReply(request.m_url);
    upload->answer->m_contentType = "text/xml";
    return upload;
  }
  if (request.m_methodCode != HTTP_METHOD_POST || !AsciiBeginsNoCase(request.m_url.view(), "/CONTROL") ||
      !AsciiBeginsNoCase(request.m_contentType.view(), "TEXT/XML"))
    return nullptr;
  auto read = std::make_unique<CReadActions>();
  read->result = ReadActionElements(request.m_body.view(), read->actions);
  if (read->result < 0) {
    read->answer = AnswerOf(request, 400);
  } else if (read->actions.empty()) {
    read->answer = AnswerOf(request, 200);
    read->answer->m_body = EmptyActionResponseList();
    read->answer->m_contentType = "text/xml";
  } else if (libraryRunUnderWay) {
    read->answer = RefusedForTheRun(request, read->actions);
  }
  return read;
}

LONG CRemoteControl::HandleXmlRequest(const CHttpResponse& request) {
  if (!AsciiBeginsNoCase(request.m_contentType.view(), "TEXT/XML")) return 500;
  const LONG result = FileActionRequest(request.m_body.view(), request.m_url, request.m_threadId, request.m_thread,
                                        request.m_close, request.m_read.get());
  if (result == 0) return 0;
  if (result > 0) {
    // A document without any action has nothing that would ever answer it: it is answered now.
    m_replyBody = EmptyActionResponseList();
    m_replyContentType = "text/xml";
    return 200;
  }
  return 400;
}

LONG CRemoteControl::ParseActionRequest(const CString& text) {
  const LONG result = FileActionRequest(text.view(), CString(), 0, nullptr, false);
  return result > 0 ? 0 : result;
}

// 0 when the actions were queued, 1 when the document held none, negative when it could not be read.
LONG CRemoteControl::FileActionRequest(std::string_view text, const CString& path, DWORD threadId,
                                       CHttpConnectionThread* thread, bool closeAfterReply, CReadRequest* read) {
  auto command = std::make_unique<CRemoteCommand>();
  command->Stamp(m_requestCounter++);
  command->SetOrigin(path, threadId, thread);
  command->SetCloseAfterReply(closeAfterReply);
  std::vector<std::unique_ptr<CRemoteAction>> actions;
  auto* readAlready = dynamic_cast<CReadActions*>(read);
  const LONG result = readAlready ? readAlready->result : ReadActionElements(text, actions);
  if (readAlready) actions = std::move(readAlready->actions);
  if (result < 0) return result;
  if (actions.empty()) return 1;
  for (auto& action : actions) {
    action->SetRequestNumber(command->GetRequestNumber());
    m_actionQueue.push_back(action.get());
    const LONG actionId = action->GetActionID();
    command->AddAction(actionId, std::move(action));
  }
  const LONG number = command->GetRequestNumber();
  m_pendingRequests.emplace(number, std::move(command));
  // A request is started at once, as 0x46B would start it; the start-up file is read inside a timer
  // handler and runs only after it, from the message.
  if (threadId != 0)
    OnQueueCommand();
  else
    m_window.Window().PostMessage(jukebox::kMsgCommandQueued, 0, 0);
  return 0;
}

LONG CRemoteControl::HandleUploadPut(const CHttpResponse& request) {
  const CString& path = request.m_url;
  Log("I", "WebServer", "Remote Upload: File " + path + " uploaded.");
  const int received = m_window.NoteUploadReceived();
  CString status;
  status.Format("UPLOAD: %s Count: %d", UploadLabel(path).GetString(), received);
  m_window.ShowZoneStatus(m_window.GetCurrentZone(), status);
  return 200;
}
