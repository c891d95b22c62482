#include "netlib/HttpHandlerThread.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "netlib/HandlerRegistry.h"
#include "netlib/HttpWriter.h"
#include "netlib/ServerThread.h"
#include "netlib/Sessions.h"
#include "netlib/UploadFiles.h"
#include "platform/core/DateTime.h"
#include "platform/core/FileApi.h"
#include "platform/core/Paths.h"

namespace {

constexpr long kConnectionEvents = FD_READ | FD_WRITE | FD_CONNECT | FD_CLOSE;
// What the written line of an answer names for a message whose request line was never read whole or
// was not one.
constexpr const char* kNoRequestLine = "(no valid request line)";

ULONGLONG FileTimeValue(const FILETIME& time) {
  return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

}  // namespace

CHttpHandlerThread::CHttpHandlerThread() { m_paramCursor = m_params.end(); }

// The upload under way and the held notice are the handler's: they are dealt with while it is one.
CHttpHandlerThread::~CHttpHandlerThread() { Cleanup(false); }

BOOL CHttpHandlerThread::Init(HWND owner, UINT noticeMessage, const CString& uploadFolder) {
  if (m_linkState != LINK_NOT_INITIALISED) return FALSE;
  m_uploadFolder = uploadFolder;
  if (!CHttpConnectionThread::Init(owner, noticeMessage)) return FALSE;
  InstallUploadSink();
  return TRUE;
}

void CHttpHandlerThread::TakeSocket(SOCKET s, CServerThread* server, BOOL sessionsEnabled) {
  m_socket = s;
  m_hadSocket = true;
  if (server) m_handlers = server->GetRegistry();
  m_sessionsEnabled = sessionsEnabled != FALSE;
}

BOOL CHttpHandlerThread::SetSocket(SOCKET s, CServerThread* server, BOOL sessionsEnabled) {
  if (m_linkState != LINK_NO_SOCKET) return FALSE;
  TakeSocket(s, server, sessionsEnabled);
  if (!SelectSocket("SetSocket")) return FALSE;
  Renew();
  return TRUE;
}

void CHttpHandlerThread::SetTimeouts(DWORD requestTimeoutMs, DWORD idleTimeoutMs) {
  m_requestTimeoutMs = requestTimeoutMs;
  m_idleTimeoutMs = idleTimeoutMs;
}

BOOL CHttpHandlerThread::TakeAcceptedSocket(SOCKET s, CServerThread* server, BOOL sessionsEnabled,
                                            const sockaddr_in* peer) {
  if (m_linkState != LINK_NO_SOCKET || s == INVALID_SOCKET) return FALSE;
  if (peer && peer->sin_family == AF_INET) m_acceptedPeer = *peer;
  TakeSocket(s, server, sessionsEnabled);
  m_selectPending = true;
  return TRUE;
}

SOCKET CHttpHandlerThread::GiveBackAcceptedSocket() {
  if (!m_selectPending) return INVALID_SOCKET;
  m_selectPending = false;
  return std::exchange(m_socket, INVALID_SOCKET);
}

bool CHttpHandlerThread::SelectSocket(const char* who) {
  if (WSAEventSelect(m_socket, m_socketEvent, kConnectionEvents) == SOCKET_ERROR) {
    NotifyError(CString(who) + ": WSAEventSelect failed", WSAGetLastError());
    return false;
  }
  Connected();
  return true;
}

void CHttpHandlerThread::Connected() {
  OnConnected(m_acceptedPeer);
  m_acceptedPeer = sockaddr_in{};
  InstallUploadSink();
}

void CHttpHandlerThread::OnThreadStarted() {
  if (!m_selectPending) return;
  m_selectPending = false;
  if (!SelectSocket("SetSocket")) {
    closesocket(m_socket);
    m_socket = INVALID_SOCKET;
    return;
  }
  // A client sends its request with the connection: it is usually here already.
  m_readPending = true;
  Renew();
}

// The last touch of the registry: after this the listener may go.
void CHttpHandlerThread::OnThreadEnding() {
  if (m_handlers) m_handlers->HandlerEnded(m_nThreadID);
}

void CHttpHandlerThread::RunRoleCommand(CHttpCommand& command) {
  if (command.Command() != HTTP_CMD_WRITE_REPLY) return;
  if (CHttpResponse* reply = command.TakeReply()) {
    m_closeAfterWrite = reply->m_close;
    if (!reply->m_url.IsEmpty())
      WriteHttpFile(reply);
    else
      HTTPWriteResp(reply);
  }
  Renew();
}

// ---- Time-outs -----------------------------------------------------------------------------------------

DWORD CHttpHandlerThread::MillisecondsToDeadline() const {
  return std::min(MillisecondsToTimeout(), MillisecondsToPostHeld());
}

void CHttpHandlerThread::OnDeadline() {
  if (MillisecondsToPostHeld() == 0) PostHeldWritten();
  if (MillisecondsToTimeout() == 0) OnTimeout();
}

// How long the thread may sleep before the current stage times out: the header must arrive whole
// within the request time-out, and a body or a reply must not stall for longer.
DWORD CHttpHandlerThread::MillisecondsToTimeout() const {
  using std::chrono::milliseconds;
  switch (m_linkState.load()) {
    case LINK_READING:
      if (m_requestTimeoutMs == 0) return INFINITE;
      return MillisecondsUntil((m_parser.InHeader() ? m_messageStart : m_lastProgress) + milliseconds(m_requestTimeoutMs));
    case LINK_WRITING:
      if (m_requestTimeoutMs == 0) return INFINITE;
      return MillisecondsUntil(m_lastProgress + milliseconds(m_requestTimeoutMs));
    case LINK_IDLE: {
      // A connection that never sent a byte is a request that has not begun: it may wait as long as
      // a request may take, not as long as a kept connection between requests, or silent peers hold
      // the server's places at no cost.
      const DWORD limit = m_peerSpoke || m_requestTimeoutMs == 0 ? m_idleTimeoutMs
                          : m_idleTimeoutMs == 0                 ? m_requestTimeoutMs
                                                                 : std::min(m_idleTimeoutMs, m_requestTimeoutMs);
      if (limit == 0) return INFINITE;
      return MillisecondsUntil(m_lastProgress + milliseconds(limit));
    }
    default:
      return INFINITE;  // a request with the owner: its reply is the owner's business
  }
}

void CHttpHandlerThread::OnTimeout() {
  const LONG state = m_linkState;
  if (state == LINK_READING) {
    NotifyInfo("ParseHTTP: Request timed out");
    m_parseState = 0;
    m_readPending = false;
    m_closeAfterWrite = true;
    CloseUpload(false);
    AnswerFault(408, "Request Timeout", "The request did not arrive whole in time.");
  } else if (state == LINK_WRITING) {
    NotifyInfo("WriteHttpOutput: Reply timed out");
    CloseSocket();
  } else if (state == LINK_IDLE) {
    NotifyInfo("Idle connection timed out");
    CloseSocket();
  }
}

// ---- Requests ------------------------------------------------------------------------------------------

void CHttpHandlerThread::FindOrCreateSession() {
  if (!m_handlers) return;
  CSessionManager* manager = &m_handlers->sessions;
  if (m_parser.HasCookieHeader()) {
    auto cookie = m_parser.Cookies().find("TLWSESSIONID");
    if (cookie != m_parser.Cookies().end() && cookie->second.GetLength() >= 21)
      m_session = manager->FindSessionByCookie(cookie->second);
  }
  DWORD method = m_parser.MethodCode();
  if ((method == HTTP_METHOD_GET || method == HTTP_METHOD_POST) && !m_session && m_sessionsEnabled) {
    m_session = manager->CreateSession();
    if (m_session) {
      m_sessionIsNew = true;
      LONG id = m_session->GetId();
      Notify(NOTICE_SESSION, CString("SessionID: ") + CString(std::to_string(id)), id);
    }
  }
}

CHttpResponse* CHttpHandlerThread::MakeRequestBlock() {
  CHttpResponse* block = MakeMessageBlock();
  block->m_session = m_session;
  block->m_sessionIsNew = m_sessionIsNew;
  return block;
}

void CHttpHandlerThread::DecodeParameters(std::string_view input) {
  CSingleLock lock(&m_paramLock);
  if (!lock.Lock(qh::kTableLockTimeout)) return;
  m_params.clear();
  DecodeFormPairs(input, m_params);
  m_paramCursor = m_params.end();
}

void CHttpHandlerThread::OnMessage() {
  m_sessionIsNew = false;
  m_lastIfModifiedSince = m_parser.IfModifiedSince();
  FindOrCreateSession();
  const DWORD method = m_parser.MethodCode();
  switch (method) {
    case HTTP_METHOD_GET:
    case HTTP_METHOD_POST:
    case HTTP_METHOD_PUT: {
      if (!m_owner) return;
      CHttpResponse* block = MakeRequestBlock();
      if (method == HTTP_METHOD_GET) {
        int query = m_lastUrl.Find('?');
        if (query >= 0) {
          DecodeParameters(m_lastUrl.view().substr(static_cast<size_t>(query) + 1));
          m_lastUrl = m_lastUrl.Left(query);
        }
      } else if (method == HTTP_METHOD_POST && m_parser.ContentType() == "APPLICATION/X-WWW-FORM-URLENCODED") {
        DecodeParameters(m_parser.Body());
      }
      if (m_handlers && m_handlers->requestReader) block->m_read = m_handlers->requestReader(*block);
      std::unique_ptr<CHttpResponse> answer = block->m_read ? block->m_read->TakeAnswer() : nullptr;
      if (answer && !block->m_read->OwnerHearsOfIt()) {
        delete block;
      } else {
        // An owner that hears of an answered request hears of it before the answer's written notice,
        // as of any other.
        block->m_written = std::move(m_heldWritten);
        const bool posted = PostBlock(NOTICE_REQUEST, reinterpret_cast<LPARAM>(block));
        if (!answer) {
          if (posted) m_linkState = LINK_AWAITING_REPLY;
          return;
        }
      }
      m_closeAfterWrite = answer->m_close;
      HTTPWriteResp(answer.release());
      return;
    }
    case HTTP_METHOD_RESPONSE:
      if (m_owner) PostBlock(NOTICE_RESPONSE, reinterpret_cast<LPARAM>(MakeRequestBlock()));
      return;
    default:
      // Methods nobody answers still get an answer, so the client is not left waiting.
      m_closeAfterWrite = m_parser.CloseFlag();
      AnswerFault(501, "Not Implemented", "The method " + m_parser.MethodText() + " is not answered here.");
      return;
  }
}

void CHttpHandlerThread::OnInvalidMessage() {
  NotifyError(InvalidMessageText(), UploadNotStored() ? m_uploadErrno : -1);
  m_linkState = LINK_IDLE;
  m_readPending = false;
  if (m_parser.GetFault() == CHttpMessageParser::Fault::Truncated) {
    // A peer that went away mid-message: nobody is left to answer.
    m_closePending = true;
    return;
  }
  // The rest of the message is never read, so the connection cannot carry another one.
  m_closeAfterWrite = true;
  const auto fault = m_parser.GetFault();
  // A refused name is the sender's to mend: the answer says which rule refused it.
  const CString why = fault == CHttpMessageParser::Fault::UploadName
                          ? "The upload was refused: " + m_uploadRefusal
                          : CString(CHttpMessageParser::FaultText(fault));
  AnswerFault(CHttpMessageParser::FaultStatus(fault), CHttpMessageParser::FaultReason(fault), why);
}

// ---- Uploads ---------------------------------------------------------------------------------------------

void CHttpHandlerThread::InstallUploadSink() {
  // Without an upload folder the parser refuses PUT requests.
  HttpUploadSink sink;
  if (!m_uploadFolder.IsEmpty()) {
    sink.open = [this](const CString& url, LONG length) { return OpenUpload(url, length); };
    sink.write = [this](const char* data, size_t size) { return WriteUpload(data, size); };
    sink.close = [this](bool complete) { return CloseUpload(complete); };
  }
  m_parser.SetUploadSink(sink);
}

UploadOpen CHttpHandlerThread::OpenUpload(const CString& url, LONG length) {
  CloseUpload(false);
  m_uploadErrno = 0;
  m_uploadBelowFloor = false;
  m_uploadRefusal.Empty();
  CString path;
  if (!netlib::UploadTargetPath(m_uploadFolder, url, path, &m_uploadRefusal)) return UploadOpen::NameRefused;
  std::string hostPath = qh::HostPathOf(path);
  if (hostPath.empty()) {
    m_uploadErrno = ENOENT;  // the upload folder's drive is not in the drive table
    return UploadOpen::Failed;
  }
  m_uploadBytesToCome = static_cast<ULONGLONG>(std::max<LONG>(length, 0));
  if (!PromiseUploadRoom(m_uploadBytesToCome)) {
    RemoveDocumentLeftAlone(path);
    return UploadOpen::NoRoom;
  }
  // The body goes to a file beside the target and replaces it only when it is complete, so an
  // aborted upload leaves the earlier file as it was. It is written unbuffered (each write is one
  // packet's bytes anyway): a byte the promise lets go of is one the file system has counted.
  std::string tempPath = hostPath + netlib::kUploadWorkSuffix + std::to_string(m_nThreadID);
  m_uploadFile = std::fopen(tempPath.c_str(), "wb");
  if (m_uploadFile && std::setvbuf(m_uploadFile, nullptr, _IONBF, 0) != 0) {
    std::fclose(m_uploadFile);
    std::remove(tempPath.c_str());
    m_uploadFile = nullptr;
    errno = EINVAL;
  }
  if (!m_uploadFile) {
    m_uploadErrno = errno;
    m_uploadPromise.Release();
    RemoveDocumentLeftAlone(path);
    return UploadOpen::Failed;
  }
  m_uploadPath = path;
  m_uploadLength = m_uploadBytesToCome;
  m_uploadHostPath = hostPath;
  m_uploadTempPath = tempPath;
  m_uploadBytesUnchecked = 0;
  return UploadOpen::Opened;
}

bool CHttpHandlerThread::ReadUploadFreeSpace(ULONGLONG& freeBytes) const {
  ULARGE_INTEGER available{};
  if (!GetDiskFreeSpaceEx(m_uploadFolder.GetString(), &available, nullptr, nullptr)) return false;
  freeBytes = available.QuadPart;
  return true;
}

bool CHttpHandlerThread::PromiseUploadRoom(ULONGLONG bytesToCome) {
  if (!m_handlers) return true;  // a handler without a listener keeps no floor
  const auto probe = [this](ULONGLONG& freeBytes) { return ReadUploadFreeSpace(freeBytes); };
  return UploadFits(m_handlers->uploadRoom.Promise(bytesToCome + kUploadBlockAllowanceBytes, probe, m_uploadPromise));
}

bool CHttpHandlerThread::UploadStillFits() {
  return UploadFits(m_uploadPromise.Recheck([this](ULONGLONG& freeBytes) { return ReadUploadFreeSpace(freeBytes); }));
}

bool CHttpHandlerThread::UploadFits(const CUploadRoom::Verdict& verdict) {
  if (verdict.fits) return true;
  m_uploadBelowFloor = true;
  m_uploadFloorBytes = verdict.floorBytes;
  m_uploadFreeBytes = verdict.freeBytes;
  m_uploadPromisedToOthers = verdict.promisedToOthers;
  m_uploadRefusedBytes = m_uploadBytesToCome;
  m_uploadErrno = ENOSPC;
  return false;
}

UploadWrite CHttpHandlerThread::UploadFailure(int error) {
  m_uploadErrno = error;
  return qh::ErrorFromErrno(error) == ERROR_DISK_FULL ? UploadWrite::DiskFull : UploadWrite::Failed;
}

UploadWrite CHttpHandlerThread::WriteUpload(const char* data, size_t size) {
  if (!m_uploadFile) return UploadFailure(EBADF);
  // Other writers (the merge, a copy by hand) may take the room while a body arrives: what is still to
  // come, with what the other uploads are promised, must fit above the floor all the way.
  m_uploadBytesUnchecked += size;
  if (m_uploadBytesUnchecked >= kUploadRoomCheckBytes) {
    m_uploadBytesUnchecked = 0;
    if (!UploadStillFits()) {
      CloseUpload(false);
      return UploadWrite::DiskFull;
    }
  }
  m_uploadBytesToCome -= std::min<ULONGLONG>(m_uploadBytesToCome, size);
  const size_t written = std::fwrite(data, 1, size, m_uploadFile);
  m_uploadPromise.Written(written);
  if (written == size) return UploadWrite::Stored;
  const UploadWrite failure = UploadFailure(errno);
  CloseUpload(false);
  return failure;
}

UploadWrite CHttpHandlerThread::CloseUpload(bool keep) {
  // Whatever became of the body, its room is given back once the file is kept or gone.
  struct GiveBackRoom {
    CUploadPromise& promise;
    ~GiveBackRoom() { promise.Release(); }
  } giveBack{m_uploadPromise};
  if (!m_uploadFile) return UploadWrite::Failed;
  // Written bytes may meet the disk's limits only now (delayed allocation, a quota on a network disk):
  // the file is synced before it takes its name, so an upload answered OK is on the disk.
  int error = 0;
  if (keep && (std::fflush(m_uploadFile) != 0 || fsync(fileno(m_uploadFile)) != 0)) error = errno;
  if (std::fclose(m_uploadFile) != 0 && error == 0) error = errno;
  m_uploadFile = nullptr;
  if (keep && error == 0 && std::rename(m_uploadTempPath.c_str(), m_uploadHostPath.c_str()) == 0)
    return UploadWrite::Stored;
  if (keep && error == 0) error = errno;
  std::remove(m_uploadTempPath.c_str());
  // Without a reason of its own the body stopped coming: the peer went away or fell silent.
  if (!keep && m_uploadErrno == 0) {
    CString cutOff;
    cutOff.Format("ParseHTTP: The upload %s was cut off after %llu of its %llu bytes; nothing of it was kept",
                  m_uploadPath.GetString(), m_uploadLength - m_uploadBytesToCome, m_uploadLength);
    NotifyError(cutOff, -1);
  }
  RemoveDocumentLeftAlone(m_uploadPath);
  return keep ? UploadFailure(error) : UploadWrite::Failed;
}

// A song file that never arrived takes its document with it: the sender sends the pair again. The log
// says so, since the sender may not know the document it sent is gone.
void CHttpHandlerThread::RemoveDocumentLeftAlone(const CString& songFilePath) {
  const CString document = netlib::RemoveDocumentLeftAlone(songFilePath);
  if (!document.IsEmpty())
    NotifyError("ParseHTTP: The song document " + document + " sent before " + songFilePath +
                    " was deleted: its song file was not stored",
                -1);
}

bool CHttpHandlerThread::UploadNotStored() const {
  using Fault = CHttpMessageParser::Fault;
  const Fault fault = m_parser.GetFault();
  return fault == Fault::DiskFull || fault == Fault::UploadNotStored || fault == Fault::UploadFailed;
}

// What the log says of a request that was refused; an upload that could not be stored says why.
CString CHttpHandlerThread::InvalidMessageText() const {
  using Fault = CHttpMessageParser::Fault;
  const Fault fault = m_parser.GetFault();
  if (fault == Fault::UploadName)
    return "ParseHTTP: The upload " + m_parser.Url() + " was refused: " + m_uploadRefusal;
  if (!UploadNotStored()) return "ParseHTTP: An invalid HTTP message was detected";
  CString text = "ParseHTTP: The upload " + m_parser.Url() + " could not be stored in " + m_uploadFolder + ": ";
  if (fault == Fault::DiskFull && m_uploadBelowFloor) {
    constexpr ULONGLONG kMegabyte = 1024 * 1024;
    CString floor;
    floor.Format("its %llu bytes still to come would leave less than the %llu MB the disk keeps free "
                 "(%llu MB free, %llu bytes of it promised to other uploads under way)",
                 m_uploadRefusedBytes, m_uploadFloorBytes / kMegabyte, m_uploadFreeBytes / kMegabyte,
                 m_uploadPromisedToOthers);
    return text + floor;
  }
  if (fault == Fault::DiskFull) return text + "the disk is full";
  const CString reason(std::strerror(m_uploadErrno));
  if (fault == Fault::UploadFailed) return text + "its file could not be made (" + reason + ")";
  return text + "the write failed (" + reason + ")";
}

// ---- Replies ---------------------------------------------------------------------------------------------

LONG CHttpHandlerThread::HTTPWriteResp(CHttpResponse* reply) {
  std::unique_ptr<CHttpResponse> owned(reply);
  if (!StartWriting("HTTPWriteResp")) return -1;
  m_writtenStatus = owned->m_status;
  if (owned->m_bodyMaker) owned->m_body = owned->m_bodyMaker->Make();
  SayWhatWasWrong(*owned);
  HttpHeaderContext context = HeaderContext("");
  if (m_session && m_sessionIsNew) context.setCookie = m_session->CookieValue();
  return WriteText(BuildReplyText(*owned, context));
}

LONG CHttpHandlerThread::WriteHttp304Resp(CHttpResponse* reply) {
  std::unique_ptr<CHttpResponse> owned(reply);
  if (!StartWriting("WriteHttp304Resp")) return -1;
  m_writtenStatus = owned->m_status;
  return WriteText(BuildNotModifiedText(*owned, HeaderContext("")));
}

LONG CHttpHandlerThread::WriteHttpFile(CHttpResponse* reply) {
  std::unique_ptr<CHttpResponse> owned(reply);
  if (!StartWriting("WriteHttpFile")) return -1;
  std::string hostPath = qh::HostPathOf(owned->m_url);
  if (hostPath.empty()) return AnswerFileNotSent(std::move(owned), ENOENT);
  // The size and time are read from the open file, so the length the header announces is the one of
  // the file being sent even when the name is replaced meanwhile. Opened without waiting: a named pipe
  // would otherwise hold the connection's thread until something writes to it.
  const int descriptor = open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return AnswerFileNotSent(std::move(owned), errno);
  struct stat info{};
  const int error = fstat(descriptor, &info) != 0 ? errno : S_ISDIR(info.st_mode) ? EISDIR : 0;
  if (error != 0 || !S_ISREG(info.st_mode)) {
    close(descriptor);
    return AnswerFileNotSent(std::move(owned), error);
  }
  std::FILE* file = fdopen(descriptor, "rb");
  if (!file) {
    const int fdopenError = errno;
    close(descriptor);
    return AnswerFileNotSent(std::move(owned), fdopenError);
  }
  FILETIME lastWrite = qh::FileTimeFromUnix(static_cast<long long>(info.st_mtim.tv_sec), 0);  // whole seconds
  // An owner that does not copy the request's If-Modified-Since into its reply still gets 304s.
  ULONGLONG since = FileTimeValue(owned->m_ifModifiedSince);
  if (since == 0) since = FileTimeValue(m_lastIfModifiedSince);
  if (since != 0 && FileTimeValue(lastWrite) <= since) {
    std::fclose(file);
    owned->m_status = 304;
    owned->m_reason = "Not Modified";
    owned->m_contentType.Empty();
    owned->m_body.Empty();
    owned->m_url.Empty();
    return WriteHttp304Resp(owned.release());
  }
  m_writtenStatus = owned->m_status;
  const auto length = static_cast<ULONGLONG>(info.st_size);
  return WriteFile(BuildFileHeaderText(*owned, lastWrite, length, HeaderContext("")), file, length);
}

// Only a file that is not there is the client's 404. Any other failure is the server's, said in the
// log: 503 with Retry-After while descriptors run out (it may work again soon), else 500. `error` 0:
// the name is neither a file nor a folder (a device, a pipe).
LONG CHttpHandlerThread::AnswerFileNotSent(std::unique_ptr<CHttpResponse> reply, int error) {
  const bool missing = error == ENOENT || error == ENOTDIR || error == ENAMETOOLONG;
  const bool noDescriptor = error == EMFILE || error == ENFILE;
  SetReplyStatus(*reply, missing ? 404 : noDescriptor ? 503 : 500);
  m_closeAfterWrite = reply->m_close = ReplyClosesConnection(reply->m_status, reply->m_close);
  if (!missing)
    NotifyError("WriteHttpFile: The file " + reply->m_url + " could not be sent (" +
                    (error != 0 ? std::strerror(error) : "not a plain file") + ")",
                error != 0 ? error : -1);
  reply->m_contentType.Empty();
  reply->m_body = missing ? "The file asked for is not there."
                  : noDescriptor ? "The file asked for cannot be sent now; ask again later."
                                 : "The file asked for could not be sent.";
  reply->m_url.Empty();
  return HTTPWriteResp(reply.release());
}

void CHttpHandlerThread::AnswerFault(int status, const char* reason, const CString& text) {
  // The answer is to the message being read, not to the one answered last: its written line names
  // that message, or says that it had no request line the parser could read.
  m_lastMethodText = m_parser.MethodText().IsEmpty() ? CString(kNoRequestLine) : m_parser.MethodText();
  m_lastUrl = m_parser.Url();
  auto* reply = new CHttpResponse;
  reply->m_status = status;
  reply->m_reason = reason;
  reply->m_close = m_closeAfterWrite;
  reply->m_body = text;
  HTTPWriteResp(reply);
}

// ---- Request parameters ------------------------------------------------------------------------------

BOOL CHttpHandlerThread::GetRequestParam(const CString& name, CString& value) {
  CSingleLock lock(&m_paramLock);
  if (!lock.Lock(qh::kTableLockTimeout)) return FALSE;
  auto it = m_params.find(name);
  if (it == m_params.end()) return FALSE;
  value = it->second;
  return TRUE;
}

BOOL CHttpHandlerThread::BeginRequestParams() {
  CSingleLock lock(&m_paramLock);
  if (!lock.Lock(qh::kTableLockTimeout)) return FALSE;
  m_paramCursor = m_params.begin();
  return TRUE;
}

BOOL CHttpHandlerThread::GetNextRequestParam(CString& name, CString& value) {
  CSingleLock lock(&m_paramLock);
  if (!lock.Lock(qh::kTableLockTimeout) || m_paramCursor == m_params.end()) return FALSE;
  name = m_paramCursor->first;
  value = m_paramCursor->second;
  ++m_paramCursor;
  return TRUE;
}

BOOL CHttpHandlerThread::CopyRequestParams(RequestParamMap& params) {
  CSingleLock lock(&m_paramLock);
  if (!lock.Lock(qh::kTableLockTimeout)) return FALSE;
  params = m_params;
  return TRUE;
}

// ---- Held notices ----------------------------------------------------------------------------------------

// A reply that closes the connection is followed by its close notice at once: nothing to wait for.
void CHttpHandlerThread::ReportWritten(const CString& text, LONG bytes) {
  if (HoldsWrittenNotices() && !m_closeAfterWrite)
    HoldWritten(text, bytes);
  else
    CHttpConnectionThread::ReportWritten(text, bytes);
}

bool CHttpHandlerThread::HoldsWrittenNotices() const {
  return m_handlers && m_handlers->writtenNoticeHoldMs > 0 && m_owner && m_noticesOn;
}

void CHttpHandlerThread::HoldWritten(const CString& text, LONG bytes) {
  PostHeldWritten();
  m_heldWritten = MakeNotice(text, bytes);
  m_heldUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_handlers->writtenNoticeHoldMs);
}

void CHttpHandlerThread::PostHeldWritten() {
  if (!m_heldWritten) return;
  PostBlock(NOTICE_WRITTEN, reinterpret_cast<LPARAM>(m_heldWritten.release()));
}

DWORD CHttpHandlerThread::MillisecondsToPostHeld() const {
  return m_heldWritten ? MillisecondsUntil(m_heldUntil) : INFINITE;
}
