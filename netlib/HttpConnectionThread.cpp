#include "netlib/HttpConnectionThread.h"

#include <algorithm>
#include <mutex>

#include "netlib/HttpWriter.h"
#include "platform/sock/GentleClose.h"
#include "platform/ui/WinUser.h"

namespace {

constexpr int kBufferSize = 4096;
// A file reply goes out in chunks of this size: each is one read of the file and one send, so large
// chunks keep a long reply from costing a system call pair per page.
constexpr size_t kFileChunkSize = 64 * 1024;

CString PeerText(const sockaddr_in& peer) {
  char address[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &peer.sin_addr, address, sizeof(address));
  return CString("Address: ") + address + ", Port: " + CString(std::to_string(ntohs(peer.sin_port)));
}

}  // namespace

CHttpConnectionThread::CHttpConnectionThread() : CWinThread(&CHttpConnectionThread::ThreadProc, this) {
  m_bAutoDelete = TRUE;
}

CHttpConnectionThread::~CHttpConnectionThread() {
  Cleanup(false);
}

UINT CHttpConnectionThread::ThreadProc(LPVOID param) {
  static_cast<CHttpConnectionThread*>(param)->WaitOnEvent();
  return 0;
}

BOOL CHttpConnectionThread::Init(HWND owner, UINT noticeMessage) {
  if (m_linkState != LINK_NOT_INITIALISED) return FALSE;
  m_owner = owner;
  m_noticeMessage = noticeMessage;
  m_socketEvent = WSACreateEvent();
  if (m_socketEvent == nullptr) return FALSE;
  if (!m_queue.Open()) return FALSE;
  // The listener resets the time-zone information whenever it starts; doing it again for every
  // connection would read the zone file once per request.
  static std::once_flag zoneRead;
  std::call_once(zoneRead, [] { tzset(); });
  Renew();
  m_linkState = LINK_NO_SOCKET;
  return TRUE;
}

BOOL CHttpConnectionThread::PostCommand(CHttpCommand* command) {
  if (command == nullptr || m_linkState == LINK_NOT_INITIALISED) return FALSE;
  return m_queue.Post(command, command->Command() == HTTP_CMD_END) ? TRUE : FALSE;
}

LONG CHttpConnectionThread::GetState() {
  CSingleLock lock(&m_stateLock);
  if (!lock.Lock(qh::kTableLockTimeout)) return -1;
  return m_connectionState;
}

int CHttpConnectionThread::GetQueuedCount() { return m_queue.Count(); }

void CHttpConnectionThread::SetConnectionState(LONG state) {
  CSingleLock lock(&m_stateLock);
  if (lock.Lock(qh::kTableLockTimeout)) m_connectionState = state;
}

DWORD CHttpConnectionThread::MillisecondsUntil(std::chrono::steady_clock::time_point deadline) {
  using namespace std::chrono;
  const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
  return left <= 0 ? 0 : static_cast<DWORD>(std::min<long long>(left, INFINITE - 1));
}

// ---- Run loop ----------------------------------------------------------------------------------------

void CHttpConnectionThread::WaitOnEvent() {
  if (m_linkState == LINK_NOT_INITIALISED) return;
  OnThreadStarted();
  m_running = true;
  while (m_running) {
    try {
      Turn();
    } catch (...) {
      // One failed turn must not end the connection; the next turn starts afresh.
    }
  }
  OnThreadEnding();
}

bool CHttpConnectionThread::DrainCommands() {
  for (;;) {
    LONG result = TakeCommand();
    if (result < 0) return false;
    if (result == 0) return true;
  }
}

void CHttpConnectionThread::Turn() {
  if (m_linkState == LINK_NO_SOCKET) {
    if (EndsWithItsConnection()) {
      Cleanup(true);
      m_running = false;
      return;
    }
    if (!DrainCommands()) {
      m_running = false;
      return;
    }
    if (m_linkState != LINK_NO_SOCKET) return;
    if (WaitForSingleObject(m_queue.WakeEvent(), INFINITE) == WAIT_OBJECT_0 && !DrainCommands()) m_running = false;
    return;
  }
  if (m_closePending && !OwesReplyBeforeClosing()) {
    CloseSocket();
    Renew();
    return;
  }
  if (!DrainCommands()) {
    m_running = false;
    return;
  }
  if (m_linkState == LINK_NO_SOCKET) return;
  if (m_closePending && !OwesReplyBeforeClosing()) return;  // closed at the next turn
  if (m_linkState == LINK_IDLE && (m_readPending || (m_parseState == 0 && m_parser.HasLeftover()))) {
    m_readPending = false;
    BeginReading();
    ParseHTTP();
    return;
  }
  // Also a half-closed peer that is owed a reply sleeps here: its ended socket reports nothing more,
  // so only the reply command (or the write it starts) wakes the thread.
  WaitForEvents();
}

// A peer that ended only its sending side still reads: what it asked for before goes out first.
bool CHttpConnectionThread::OwesReplyBeforeClosing() const {
  if (!m_peerHalfClosed) return false;
  const LONG state = m_linkState;
  if (state == LINK_AWAITING_REPLY || state == LINK_WRITING) return true;
  return state == LINK_IDLE && (m_readPending || (m_parseState == 0 && m_parser.HasLeftover()));
}

void CHttpConnectionThread::BeginReading() {
  m_linkState = LINK_READING;
  m_parseState = 0;
  m_messageStart = std::chrono::steady_clock::now();
  MarkProgress();
}

void CHttpConnectionThread::WaitForEvents() {
  WSAEVENT events[2] = {m_socketEvent, m_queue.WakeEvent()};
  DWORD result = WSAWaitForMultipleEvents(2, events, FALSE, MillisecondsToDeadline(), FALSE);
  if (result == WSA_WAIT_TIMEOUT) {
    OnDeadline();
  } else if (result == WSA_WAIT_FAILED) {
    NotifyError("WSAWaitForMultipleEvents failed (Internal Error)", 0);
    CloseSocket();
    Renew();
  } else if (result == WSA_WAIT_EVENT_0 + 1) {
    if (TakeCommand() < 0) m_running = false;
  } else if (result != WSA_WAIT_EVENT_0) {
    NotifyError("Internal Error - WSAWaitForMultipleEvents returned an invalid value", static_cast<LONG>(result));
    CloseSocket();
    Renew();
    m_running = false;
  } else {
    HandleNetworkEvents();
  }
}

void CHttpConnectionThread::HandleNetworkEvents() {
  WSANETWORKEVENTS events;
  if (m_socket == INVALID_SOCKET || WSAEnumNetworkEvents(m_socket, m_socketEvent, &events) == SOCKET_ERROR) {
    if (m_socket != INVALID_SOCKET) NotifyError("WSAEnumNetworkEvents failed", WSAGetLastError());
    WSAResetEvent(m_socketEvent);  // a stale signal must not wake the thread again and again
    return;
  }
  const long happened = events.lNetworkEvents;
  if (happened & FD_CLOSE) {
    m_closePending = true;
    // A peer that only ended its sending side still reads: the reply to its last request goes out
    // before the connection closes. A reset closes at once.
    m_peerHalfClosed = events.iErrorCode[FD_CLOSE_BIT] == 0;
  }
  if ((happened & FD_CONNECT) && !OnConnectAnswered(events.iErrorCode[FD_CONNECT_BIT])) return;
  if (happened & FD_WRITE) {
    int error = events.iErrorCode[FD_WRITE_BIT];
    if (error != 0) {
      NotifyError("WaitOnEvent: FD_WRITE failed", error);
      CloseOutgoingFile();
      m_linkState = LINK_IDLE;
    } else if (m_linkState == LINK_WRITING) {
      if (m_outgoingFile)
        WriteFileOutput();
      else
        WriteHttpOutput();
    }
  }
  if (happened & FD_READ) {
    int error = events.iErrorCode[FD_READ_BIT];
    if (error != 0) {
      NotifyError("WaitOnEvent: FD_READ failed", error);
      m_linkState = LINK_IDLE;
    } else if (m_linkState == LINK_IDLE) {
      BeginReading();
      ParseHTTP();
    } else if (m_linkState == LINK_READING) {
      ParseHTTP();
    } else {
      m_readPending = true;
    }
  }
  Renew();
}

LONG CHttpConnectionThread::TakeCommand() {
  // While a message is being read or written, other commands wait for it; a close or an end goes
  // ahead of them, wherever it stands in the queue.
  const bool midMessage = m_linkState == LINK_READING || m_linkState == LINK_WRITING;
  std::unique_ptr<CHttpCommand> command;
  const LONG remaining = m_queue.Take(command, [midMessage](const CHttpCommand& queued) {
    return !midMessage || queued.Command() == HTTP_CMD_CLOSE || queued.Command() == HTTP_CMD_END;
  });
  if (!command) return remaining;
  LONG result = RunCommand(*command);
  return result == -999 ? -999 : remaining;
}

LONG CHttpConnectionThread::RunCommand(CHttpCommand& command) {
  switch (command.Command()) {
    case HTTP_CMD_CLOSE:
      CloseSocket();
      Renew();
      return 0;
    case HTTP_CMD_IDLE_CHECK: {
      std::unique_ptr<LONG> seconds(command.TakeSeconds());
      return (seconds && CheckIdle(*seconds) == 1) ? -999 : 0;
    }
    case HTTP_CMD_END:
      Cleanup(true);
      return -999;
    default:
      RunRoleCommand(command);
      return 0;
  }
}

// ---- Connection ----------------------------------------------------------------------------------------

void CHttpConnectionThread::OnConnected(const sockaddr_in& knownPeer) {
  m_parseState = 0;
  m_closePending = false;
  m_readPending = false;
  m_linkState = LINK_IDLE;
  m_peerSpoke = false;
  MarkProgress();
  m_parser = CHttpMessageParser();  // a new connection starts a new stream
  sockaddr_in peer = knownPeer;
  socklen_t length = sizeof(peer);
  bool known = peer.sin_family == AF_INET ||
               getpeername(m_socket, reinterpret_cast<sockaddr*>(&peer), &length) == 0;
  CString text = known ? PeerText(peer) : CString("NO PEER CONNECTION INFO AVAILABLE");
  CSingleLock lock(&m_stateLock);
  if (!lock.Lock(qh::kTableLockTimeout)) return;
  m_connectionState = CONNECTION_CONNECTED;
  lock.Unlock();
  NotifyInfo(text);
}

void CHttpConnectionThread::CloseSocket() {
  SetConnectionState(CONNECTION_CLOSED);
  if (m_socket == INVALID_SOCKET) return;
  char discard[kBufferSize];
  ShutdownSendAndDrop(m_socket, discard, kBufferSize);
  closesocket(m_socket);
  m_socket = INVALID_SOCKET;
  m_linkState = LINK_NO_SOCKET;
  m_closePending = false;
  m_peerHalfClosed = false;
  m_readPending = false;
  m_pendingOutput.clear();
  m_outputOffset = 0;
  CloseOutgoingFile();
  DropIncomingBody();
  NotifyInfo("Socket closed");
}

int CHttpConnectionThread::CheckIdle(LONG seconds) {
  if (std::difftime(std::time(nullptr), m_lastActivity) <= seconds) return 0;
  PostThreadIdNotice(NOTICE_IDLE_CLOSED);
  Cleanup(true);
  return 1;
}

void CHttpConnectionThread::Cleanup(bool orderly) {
  // A body under way ends here, while its owner still hears what became of it (an upload cut off, a
  // song document deleted with it).
  DropIncomingBody();
  if (m_noticesOn) PostHeldNotices();
  m_noticesOn = false;
  if (orderly) {
    CloseSocket();
  } else if (m_socket != INVALID_SOCKET) {
    closesocket(m_socket);
    m_socket = INVALID_SOCKET;
    if (m_linkState != LINK_NOT_INITIALISED) m_linkState = LINK_NO_SOCKET;
  }
  CloseOutgoingFile();
  DropIncomingBody();
  if (m_socketEvent) WSACloseEvent(m_socketEvent);
  m_socketEvent = nullptr;
  m_queue.Close();
  if (!m_exitNoticeSent && m_linkState != LINK_NOT_INITIALISED) {
    m_exitNoticeSent = true;
    PostThreadIdNotice(NOTICE_THREAD_ENDING);
  }
}

// ---- Reading ----------------------------------------------------------------------------------------------

int CHttpConnectionThread::ReadSocket(char* buffer, int size) {
  int got = recv(m_socket, buffer, size, 0);
  if (got >= 0) return got;
  int error = WSAGetLastError();
  if (error == WSAEWOULDBLOCK) return -1;
  NotifyError("ReadSocket: Error on recv() function", error);
  return -2;
}

void CHttpConnectionThread::ParseHTTP() {
  using Status = CHttpMessageParser::Status;
  Status status = Status::NeedMore;
  if (m_parseState == 0) {
    m_parseState = 1;
    status = m_parser.NextMessage();
  }
  char buffer[kBufferSize];
  while (status == Status::NeedMore) {
    if (m_parser.TakeContinueDue()) SendContinue();
    int got = ReadSocket(buffer, kBufferSize);
    if (got == -1) {
      // Resumed at the next read event. Nothing of a new message yet: the connection is idle, not
      // reading (commands are taken, and the idle time-out applies rather than the request's).
      if (m_parser.AtMessageStart()) {
        m_linkState = LINK_IDLE;
        m_parseState = 0;
      }
      return;
    }
    if (got > 0) {
      MarkProgress();
      m_peerSpoke = true;
    }
    if (got == -2) {
      // The connection is broken; nothing more will come.
      m_linkState = LINK_IDLE;
      m_parseState = 0;
      m_closePending = true;
      return;
    }
    status = got == 0 ? m_parser.EndOfStream() : m_parser.Feed(buffer, static_cast<size_t>(got));
  }
  m_parseState = 0;
  if (status == Status::Complete) {
    OnMessageComplete();
  } else if (status == Status::Invalid) {
    OnInvalidMessage();
  } else {  // the peer ended between messages
    m_linkState = LINK_IDLE;
    m_closePending = true;
  }
}

// The interim answer is sent straight away: the reply before it has gone out whole (the connection
// reads only once it has), so nothing else is queued on the socket and the few bytes fit.
void CHttpConnectionThread::SendContinue() {
  static constexpr char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
  constexpr int size = static_cast<int>(sizeof(kContinue) - 1);
  int sent = send(m_socket, kContinue, size, 0);
  if (sent != size) NotifyError("SendContinue: Error on send() function", sent < 0 ? WSAGetLastError() : 0);
}

CHttpResponse* CHttpConnectionThread::MakeMessageBlock() {
  auto* block = new CHttpResponse;
  block->m_status = m_parser.StatusCode();
  block->m_methodText = m_parser.MethodText();
  block->m_methodCode = m_parser.MethodCode();
  block->m_url = m_parser.Url();
  block->m_body = m_parser.IsUpload() ? CString() : CString(m_parser.Body());
  block->m_contentType = m_parser.ContentType();
  block->m_ifModifiedSince = m_parser.IfModifiedSince();
  block->m_close = m_parser.CloseFlag();
  block->m_threadId = m_nThreadID;
  block->m_thread = this;
  return block;
}

void CHttpConnectionThread::OnMessageComplete() {
  m_linkState = LINK_IDLE;
  m_lastMethodText = m_parser.MethodText();
  m_lastUrl = m_parser.Url();
  // Bytes of a following message wait until this one is answered.
  if (m_parser.HasLeftover()) m_readPending = true;
  OnMessage();
}

// ---- Writing ---------------------------------------------------------------------------------------------

bool CHttpConnectionThread::StartWriting(const char* who) {
  if (m_socket == INVALID_SOCKET) {
    m_linkState = LINK_NO_SOCKET;
    NotifyError(CString(who) + ": Socket not connected", WSAENOTCONN);
    return false;
  }
  m_linkState = LINK_WRITING;
  MarkProgress();
  CloseOutgoingFile();
  return true;
}

HttpHeaderContext CHttpConnectionThread::HeaderContext(const CString& host) const {
  return HttpHeaderContext{HTTP_SERVER_TOKEN, host, "", std::time(nullptr)};
}

LONG CHttpConnectionThread::WriteText(std::string text) {
  m_pendingOutput = std::move(text);
  m_outputOffset = 0;
  m_bytesWritten = 0;
  return WriteHttpOutput();
}

LONG CHttpConnectionThread::WriteFile(std::string header, std::FILE* file, ULONGLONG length) {
  m_outgoingFile = file;
  m_fileBytesLeft = length;
  // The header goes out from its own buffer, whatever its length; file chunks follow through it.
  m_chunk = std::move(header);
  m_chunkOffset = 0;
  m_bytesWritten = 0;
  return WriteFileOutput();
}

void CHttpConnectionThread::CloseOutgoingFile() {
  if (m_outgoingFile) std::fclose(m_outgoingFile);
  m_outgoingFile = nullptr;
}

void CHttpConnectionThread::AbandonWrite() {
  CloseOutgoingFile();
  m_closePending = true;  // the connection cannot deliver this message any more
  m_peerHalfClosed = false;
  m_linkState = LINK_IDLE;
}

bool CHttpConnectionThread::SendFrom(const std::string& bytes, size_t& offset, const char* where) {
  while (offset < bytes.size()) {
    size_t left = bytes.size() - offset;
    int sent = send(m_socket, bytes.data() + offset, static_cast<int>(std::min<size_t>(left, 1 << 30)), 0);
    if (sent == SOCKET_ERROR) {
      int error = WSAGetLastError();
      if (error == WSAEWOULDBLOCK) return false;
      NotifyError(CString(where) + ": Error on send() function", error);
      AbandonWrite();
      return false;
    }
    offset += static_cast<size_t>(sent);
    m_bytesWritten += sent;
    MarkProgress();
  }
  return true;
}

LONG CHttpConnectionThread::WriteHttpOutput() {
  if (!SendFrom(m_pendingOutput, m_outputOffset, "WriteHttpOutput")) return m_bytesWritten;
  m_pendingOutput.clear();
  m_outputOffset = 0;
  WriteFinished();
  return m_bytesWritten;
}

LONG CHttpConnectionThread::WriteFileOutput() {
  for (;;) {
    if (!SendFrom(m_chunk, m_chunkOffset, "WriteFileOutput")) return m_bytesWritten;
    if (!m_outgoingFile || m_fileBytesLeft == 0) break;
    // Exactly the announced length goes out: bytes appended to the file meanwhile are not sent, and a
    // file cut short ends the connection, since the peer would take the next reply for the rest.
    size_t want = static_cast<size_t>(std::min<ULONGLONG>(kFileChunkSize, m_fileBytesLeft));
    m_chunk.resize(want);
    size_t got = std::fread(m_chunk.data(), 1, want, m_outgoingFile);
    m_chunk.resize(got);
    m_chunkOffset = 0;
    m_fileBytesLeft -= got;
    if (got == 0) {
      NotifyError("WriteFileOutput: The file is shorter than its announced length", static_cast<LONG>(m_bytesWritten));
      m_chunk.clear();
      AbandonWrite();
      return m_bytesWritten;
    }
  }
  m_chunk.clear();
  m_chunkOffset = 0;
  CloseOutgoingFile();
  WriteFinished();
  return m_bytesWritten;
}

void CHttpConnectionThread::WriteFinished() {
  m_linkState = LINK_IDLE;
  m_parseState = 0;
  MarkProgress();  // an idle kept connection is timed from here
  CString text = m_lastMethodText;
  if (!m_lastUrl.IsEmpty()) text += " " + m_lastUrl;
  text += " Code: " + CString(std::to_string(m_writtenStatus)) + " Bytes Written: " + CString(std::to_string(m_bytesWritten));
  ReportWritten(text, m_bytesWritten);
  if (m_closeAfterWrite) {
    CloseSocket();
    m_closeAfterWrite = false;
  }
}

// ---- Notices --------------------------------------------------------------------------------------------

bool CHttpConnectionThread::PostBlock(WPARAM code, LPARAM block) {
  PostHeldNotices();
  if (m_owner && PostMessage(m_owner, m_noticeMessage, code, block)) return true;
  // Nobody took the block: it is still ours.
  if (code == NOTICE_REQUEST || code == NOTICE_RESPONSE)
    delete reinterpret_cast<CHttpResponse*>(block);
  else
    delete reinterpret_cast<CHttpNotice*>(block);
  return false;
}

std::unique_ptr<CHttpNotice> CHttpConnectionThread::MakeNotice(const CString& text, LONG value) {
  auto notice = std::make_unique<CHttpNotice>();
  notice->m_code = value;
  notice->m_text = text;
  notice->m_linkState = static_cast<DWORD>(m_linkState);
  notice->m_thread = this;
  notice->m_threadId = m_nThreadID;
  return notice;
}

void CHttpConnectionThread::Notify(WPARAM code, const CString& text, LONG value) {
  if (!m_owner || !m_noticesOn) return;
  PostBlock(code, reinterpret_cast<LPARAM>(MakeNotice(text, value).release()));
}

void CHttpConnectionThread::PostThreadIdNotice(WPARAM code) {
  PostHeldNotices();
  if (m_owner) PostMessage(m_owner, m_noticeMessage, code, static_cast<LPARAM>(m_nThreadID));
}
