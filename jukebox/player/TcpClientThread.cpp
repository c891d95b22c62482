/*
 * Runs one outbound TCP connection on a worker thread: owners post requests into a locked queue,
 * and the loop alternates between draining that queue and waiting on the socket event and the
 * queue's wake event. Requests move the thread state among idle, connecting, connected, writing
 * and discarding. Network events reported by WSAEnumNetworkEvents finish connects, resume partial
 * sends and read incoming blocks. Results go back to the owner window as posted messages whose
 * heap blocks pass to the owner when the post succeeds. The connection state read through GetState
 * is kept under m_stateLock, and an end request cleans up and stops the loop.
 */
#include "jukebox/player/TcpClientThread.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <netinet/in.h>
#include <netinet/tcp.h>

#include "platform/sock/GentleClose.h"
#include "platform/ui/WinUser.h"

namespace {

// The socket is registered for these in ConnectStart, and HandleNetworkEvents handles each of
// them.
constexpr long kSocketEvents = FD_READ | FD_WRITE | FD_CONNECT | FD_CLOSE;
// ProcessRequest returns this after an end request; any negative result makes DrainRequests and
// both round functions stop the loop.
constexpr LONG kExitResult = -999;

// Decides whether a queued request stays queued for now. Connects and sends wait while a write is
// in progress, and sends also wait while a connect is pending. Other request types never wait.
// Example: in CONNECTING, a SEND_TEXT waits, but a second CONNECT is taken, and ConnectStart only
// records its target.
bool MustWaitForWrite(LONG threadState, DWORD type) {
  if (type != TCP_REQUEST_CONNECT && type != TCP_REQUEST_SEND_BYTES && type != TCP_REQUEST_SEND_TEXT) return false;
  if (threadState == TCP_THREAD_WRITING) return true;
  // Sends queued behind a connect wait until the connection is up (or has failed).
  return threadState == TCP_THREAD_CONNECTING && type != TCP_REQUEST_CONNECT;
}

// The buffer starts zeroed, so a failed inet_ntop gives an empty string rather than garbage.
CString DottedAddress(const in_addr& address) {
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &address, text, sizeof(text));
  return CString(text);
}

}  // namespace

// The object passes itself as the thread parameter so the static ThreadProc can reach it;
// auto-delete is on unless the owner clears it before starting the thread.
CTcpClientThread::CTcpClientThread() : CWinThread(&CTcpClientThread::ThreadProc, this) { m_bAutoDelete = TRUE; }

// Closes any open socket without the draining shutdown; Cleanup posts the exit notice only if none
// was posted before.
CTcpClientThread::~CTcpClientThread() {
  Cleanup(false);
}

// Returns 0 however the loop ended.
UINT CTcpClientThread::ThreadProc(LPVOID param) {
  static_cast<CTcpClientThread*>(param)->WaitOnEvent();
  return 0;
}

// Must run before the thread starts, because WaitOnEvent returns at once while the state is
// NOT_INITIALISED. On any failure the state stays NOT_INITIALISED.
BOOL CTcpClientThread::Init(HWND owner, UINT notifyMessage) {
  if (m_threadState != TCP_THREAD_NOT_INITIALISED) return FALSE;
  m_owner = owner;
  m_notifyMessage = notifyMessage;
  if (!m_drainBuffer) m_drainBuffer = std::make_unique<char[]>(kReadSize);
  m_socketEvent = WSACreateEvent();
  if (m_socketEvent == WSA_INVALID_EVENT) return FALSE;
  if (!m_requests.Open()) return FALSE;
  Renew();
  m_threadState = TCP_THREAD_IDLE;
  return TRUE;
}

// Called from other threads; the end flag lets the queue accept an end request even when it is
// full. On FALSE the caller still owns the request.
BOOL CTcpClientThread::PostRequest(CTcpRequest* request) {
  if (request == nullptr || m_threadState == TCP_THREAD_NOT_INITIALISED) return FALSE;
  return m_requests.Post(request, request->Type() == TCP_REQUEST_END) ? TRUE : FALSE;
}

// -1 tells a lock timeout apart from the three connection states.
LONG CTcpClientThread::GetState() {
  CSingleLock lock(&m_stateLock);
  if (!lock.Lock(qh::kTableLockTimeout)) return -1;
  return m_connectionState;
}

int CTcpClientThread::GetQueuedCount() { return m_requests.Count(); }

// When the lock times out, the state is left unchanged without any report.
void CTcpClientThread::SetConnectionState(LONG state) {
  CSingleLock lock(&m_stateLock);
  if (lock.Lock(qh::kTableLockTimeout)) m_connectionState = state;
}

// ---- Run loop ----------------------------------------------------------------------------------------

void CTcpClientThread::WaitOnEvent() {
  if (m_threadState == TCP_THREAD_NOT_INITIALISED) return;
  m_running = true;
  // Idle rounds wait only on requests, a pending close is carried out here, and otherwise the
  // round waits on both the socket and the requests.
  while (m_running) {
    if (m_threadState == TCP_THREAD_IDLE) {
      m_running = RunIdleRound();
    } else if (m_closing) {
      CloseSocket();
      Renew();
    } else {
      m_running = RunConnectedRound();
    }
  }
}

// Keeps taking requests while ProcessRequest reports a positive count, stopping at zero; a
// negative result (end) is passed straight up.
LONG CTcpClientThread::DrainRequests() {
  for (;;) {
    LONG result = ProcessRequest();
    if (result <= 0) return result;
  }
}

bool CTcpClientThread::RunIdleRound() {
  if (DrainRequests() < 0) return false;
  // A connect taken in the first drain leaves the idle state, so the loop must switch to waiting
  // on the socket as well.
  if (m_threadState != TCP_THREAD_IDLE) return true;
  WaitForSingleObject(m_requests.WakeEvent(), INFINITE);
  return DrainRequests() >= 0;
}

bool CTcpClientThread::RunConnectedRound() {
  if (DrainRequests() < 0) return false;
  // The state went back to idle or a close is pending, so WaitOnEvent must choose the next branch.
  if (m_threadState == TCP_THREAD_IDLE || m_closing) return true;
  WSAEVENT events[2] = {m_socketEvent, m_requests.WakeEvent()};
  // Wakes on either event: index 0 is the socket, index 1 the request queue.
  DWORD result = WSAWaitForMultipleEvents(2, events, FALSE, WSA_INFINITE, FALSE);
  if (result == WSA_WAIT_FAILED) {
    NotifyError("WSAWaitForMultipleEvents failed (Internal Error)", 0);
    CloseSocket();
    Renew();
    return true;
  }
  if (result == WSA_WAIT_EVENT_0 + 1) return DrainRequests() >= 0;
  // Any other result ends the thread's loop after closing the socket, unlike a plain wait failure,
  // which keeps running.
  if (result != WSA_WAIT_EVENT_0) {
    NotifyError("Internal Error - WSAWaitForMultipleEvents returned an invalid value", static_cast<LONG>(result));
    CloseSocket();
    Renew();
    return false;
  }
  HandleNetworkEvents();
  return true;
}

void CTcpClientThread::HandleNetworkEvents() {
  WSANETWORKEVENTS events;
  if (m_socket == INVALID_SOCKET || WSAEnumNetworkEvents(m_socket, m_socketEvent, &events) == SOCKET_ERROR) {
    if (m_socket != INVALID_SOCKET) NotifyError("WSAEnumNetworkEvents failed", WSAGetLastError());
    WSAResetEvent(m_socketEvent);  // a stale signal must not wake the thread round after round
    Renew();
    return;
  }
  const long happened = events.lNetworkEvents;
  // The close itself happens on the next loop pass through CloseSocket, after the write and read
  // events of this round are still handled.
  if (happened & FD_CLOSE) {
    if (events.iErrorCode[FD_CLOSE_BIT] != 0) NotifyError("WaitOnEvent: FD_CLOSE failed", events.iErrorCode[FD_CLOSE_BIT]);
    m_closing = true;
  }
  if (happened & FD_CONNECT) {
    int error = events.iErrorCode[FD_CONNECT_BIT];
    // A failed connect drops the socket without CloseSocket, so the owner gets only the error and
    // no closed notice, and write and read handling is skipped.
    if (error != 0) {
      closesocket(m_socket);
      m_socket = INVALID_SOCKET;
      m_threadState = TCP_THREAD_IDLE;
      m_closing = false;
      SetConnectionState(TCP_NOT_CONNECTED);
      NotifyError("WaitOnEvent: FD_CONNECT failed", error);
      Renew();
      return;
    }
    OnConnected();
  }
  // FD_WRITE arrives after a connect and whenever send space frees up, so WriteSocket resumes any
  // bytes a WSAEWOULDBLOCK left pending.
  if (happened & FD_WRITE) {
    if (events.iErrorCode[FD_WRITE_BIT] != 0) {
      NotifyError("WaitOnEvent: FD_WRITE failed", events.iErrorCode[FD_WRITE_BIT]);
      m_threadState = TCP_THREAD_CONNECTED;
    } else {
      WriteSocket();
    }
  }
  if (happened & FD_READ) {
    if (events.iErrorCode[FD_READ_BIT] != 0) {
      NotifyError("WaitOnEvent: FD_READ failed", events.iErrorCode[FD_READ_BIT]);
      m_threadState = TCP_THREAD_CONNECTED;
    } else {
      // Each FD_READ leads to one recv of at most one block.
      ReadSocket();
    }
  }
  Renew();
}

LONG CTcpClientThread::ProcessRequest() {
  // A request that must wait keeps its place; a close, drop or end goes ahead of it.
  std::unique_ptr<CTcpRequest> request;
  // Take returns the count of requests still queued, which DrainRequests uses to decide whether to
  // continue.
  const LONG remaining = m_requests.Take(
      request, [this](const CTcpRequest& queued) { return !MustWaitForWrite(m_threadState, queued.Type()); });
  if (!request) return remaining;

  const DWORD type = request->Type();
  // While discarding, everything but a close or an end is dropped unread; the rest of the queue is
  // still taken, so a close behind the dropped sends is not left waiting for a network event.
  if (m_threadState == TCP_THREAD_DISCARDING && type != TCP_REQUEST_CLOSE && type != TCP_REQUEST_END) return remaining;
  switch (type) {
    case TCP_REQUEST_CONNECT:
      // ConnectStart takes ownership of the target and deletes it.
      if (CTcpConnect* target = request->TakeConnect()) ConnectStart(target);
      break;
    case TCP_REQUEST_SEND_BYTES:
      WriteStart(request->TakeRecord(), false);
      break;
    case TCP_REQUEST_SEND_TEXT:
      WriteStart(request->TakeRecord(), true);
      break;
    case TCP_REQUEST_CLOSE:
      if (m_socket == INVALID_SOCKET) {
        // The owner asked for a close and waits for the closed report: give it even without a socket
        // (a connect that failed), or a zone would wait for it for ever.
        SetConnectionState(TCP_NOT_CONNECTED);
        NotifyInfo("Socket closed");
      } else {
        CloseSocket();
      }
      break;
    case TCP_REQUEST_DROP:
      DropPendingWrite();
      break;
    case TCP_REQUEST_END:
      // Closes with the draining shutdown, frees everything, and returns without Renew so the loop
      // ends.
      Cleanup(true);
      return kExitResult;
    default:
      // Unknown request types are freed with the envelope and otherwise ignored.
      return remaining;
  }
  Renew();
  return remaining;
}

// ---- Connection ----------------------------------------------------------------------------------------

void CTcpClientThread::ConnectStart(CTcpConnect* target) {
  // Host and port are copied before the target is deleted, so even a connect ignored below
  // replaces the stored peer.
  m_peerHost = target->m_host;
  m_peerPort = target->m_port;
  delete target;
  if (m_threadState == TCP_THREAD_CONNECTING) return;
  if (m_socket != INVALID_SOCKET) {
    NotifyError("ConnectStart: Socket alredy connected", WSAEISCONN);
    return;
  }
  SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
  if (s == INVALID_SOCKET) {
    NotifyError("ConnectStart: Could not create socket handle", WsaErrorFromErrno(errno));
    return;
  }
  // Registering the event makes the socket non-blocking, so connect normally returns
  // WSAEWOULDBLOCK and completes through FD_CONNECT.
  if (WSAEventSelect(s, m_socketEvent, kSocketEvents) == SOCKET_ERROR) {
    NotifyError("ConnectStart: WSAEventSelect failed", WSAGetLastError());
    closesocket(s);
    return;
  }
  // Every write leaves at once. Left to the host, a short command written while the one before is not
  // yet acknowledged waits for that acknowledgement, which the peer may hold back for 40 ms: a stop would
  // then reach the box after the next stream's audio connection, which the box would take as stopped.
  const int noDelay = 1;
  if (setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof(noDelay)) != 0)
    NotifyError("ConnectStart: setsockopt TCP_NODELAY failed", WsaErrorFromErrno(errno));
  m_peerAddress = sockaddr_in{};
  m_peerAddress.sin_family = AF_INET;
  m_peerAddress.sin_port = htons(m_peerPort);
  // Dotted text is parsed directly; anything else goes through getaddrinfo, IPv4 only, using the
  // first result.
  in_addr_t dotted = inet_addr(m_peerHost);
  if (dotted != INADDR_NONE) {
    m_peerAddress.sin_addr.s_addr = dotted;
  } else {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (m_peerHost.IsEmpty() || getaddrinfo(m_peerHost, nullptr, &hints, &found) != 0 || found == nullptr) {
      WSASetLastError(WSAHOST_NOT_FOUND);
      NotifyError("ConnectStart: Name resolution failed", WSAGetLastError());
      closesocket(s);  // a socket kept here would make every later connect "already connected"
      return;
    }
    m_peerAddress.sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
  }
  // The socket is stored only once the address is known, so earlier failures leave m_socket
  // invalid.
  m_socket = s;
  m_closing = false;
  m_threadState = TCP_THREAD_CONNECTING;
  NotifyInfo("Address: " + DottedAddress(m_peerAddress.sin_addr));
  if (connect(m_socket, reinterpret_cast<sockaddr*>(&m_peerAddress), static_cast<int>(sizeof(m_peerAddress))) == 0) {
    OnConnected();
    return;
  }
  int error = WSAGetLastError();
  if (error == WSAEWOULDBLOCK) {
    SetConnectionState(TCP_CONNECTING);
    return;
  }
  // The connection state is not changed here; only the thread state returns to idle.
  NotifyError("ConnectStart: Error connecting to remote host", error);
  closesocket(m_socket);
  m_socket = INVALID_SOCKET;
  m_threadState = TCP_THREAD_IDLE;
}

// Reached from an immediate connect or a successful FD_CONNECT. If the state lock times out, the
// connection state and the info notice are both skipped.
void CTcpClientThread::OnConnected() {
  m_closing = false;
  m_threadState = TCP_THREAD_CONNECTED;
  sockaddr_in peer{};
  socklen_t length = sizeof(peer);
  CString text = "NO PEER CONNECTION INFO AVAILABLE";
  if (getpeername(m_socket, reinterpret_cast<sockaddr*>(&peer), &length) == 0)
    text = "Address: " + DottedAddress(peer.sin_addr) + ", Port: " + CString(std::to_string(ntohs(peer.sin_port)));
  CSingleLock lock(&m_stateLock);
  if (!lock.Lock(qh::kTableLockTimeout)) return;
  m_connectionState = TCP_CONNECTED;
  lock.Unlock();
  NotifyInfo(text);
}

// The connection state drops first, even when there is no socket.
void CTcpClientThread::CloseSocket() {
  SetConnectionState(TCP_NOT_CONNECTED);
  if (m_socket == INVALID_SOCKET) return;
  // The drain buffer serves as kReadSize bytes of scratch space while the send side is shut down.
  if (m_drainBuffer) ShutdownSendAndDrop(m_socket, m_drainBuffer.get(), kReadSize);
  closesocket(m_socket);
  m_socket = INVALID_SOCKET;
  m_threadState = TCP_THREAD_IDLE;
  m_closing = false;
  // Bytes meant for this connection must never open the next one.
  DropPendingData();
  NotifyInfo("Socket closed");
}

// Notices are switched off first, so the closing below reports nothing; the exit notice still goes
// out because PostToOwner does not check that flag.
void CTcpClientThread::Cleanup(bool drain) {
  m_notificationsOn = false;
  if (drain) {
    CloseSocket();
  } else if (m_socket != INVALID_SOCKET) {
    closesocket(m_socket);
    m_socket = INVALID_SOCKET;
    m_threadState = TCP_THREAD_IDLE;
  }
  m_drainBuffer.reset();
  DropPendingData();
  if (m_socketEvent) WSACloseEvent(m_socketEvent);
  // Nulling the event lets a second Cleanup, such as the destructor after an end request, skip
  // closing it again.
  m_socketEvent = nullptr;
  // A thread that has cleaned up takes nothing more: nobody would ever free it.
  m_requests.Close();
  PostExitNotice();
}

// ---- Sending and receiving -------------------------------------------------------------------------

void CTcpClientThread::WriteStart(CTcpSendRecord* record, bool text) {
  // The record is freed on every return path; only its byte buffer can be moved out.
  std::unique_ptr<CTcpSendRecord> owned(record);
  const char* who = text ? "WriteStringStart" : "WriteStart";
  if (!owned) return;
  const DWORD length = text ? static_cast<DWORD>(owned->m_text.GetLength()) : owned->m_length;
  if (length > kMaxWriteBytes) {
    // Dropping a write unreported would leave the owner waiting for its written notice.
    NotifyError(CString(who) + ": More than 524288 bytes, nothing sent", WSAEMSGSIZE);
    return;
  }
  // Empty writes and byte records without data are ignored without a notice.
  if (length == 0 || (!text && !owned->m_data)) return;
  if (m_socket == INVALID_SOCKET) {
    m_threadState = TCP_THREAD_IDLE;
    NotifyError(CString(who) + ": Socket not connected", WSAENOTCONN);
    return;
  }
  // WRITING makes MustWaitForWrite hold back later sends and connects until this buffer is fully
  // sent.
  m_threadState = TCP_THREAD_WRITING;
  if (m_pendingRemaining == 0) {
    if (text) {
      // Text is copied without a terminator; only its GetLength bytes are sent.
      m_pendingData = std::make_unique<char[]>(length);
      std::memcpy(m_pendingData.get(), owned->m_text.GetString(), length);
    } else {
      m_pendingData = std::move(owned->m_data);
    }
    m_pendingRemaining = length;
    m_pendingSent = 0;
  } else {
    // Only one buffer can be pending; the new data is dropped, but sending of the earlier buffer
    // continues below.
    NotifyError(CString(who) + ": Earlier data still unsent, new data dropped", WSAENOBUFS);
  }
  // The count runs across resumed sends. Example: 10000 bytes, 6000 sent, then WSAEWOULDBLOCK; the
  // next FD_WRITE sends 4000, and the notice reports 10000.
  m_bytesWritten = 0;
  WriteSocket();
}

void CTcpClientThread::WriteSocket() {
  bool lastMoved = false;
  while (m_pendingRemaining > 0) {
    int sent = send(m_socket, m_pendingData.get() + m_pendingSent, static_cast<int>(m_pendingRemaining), 0);
    if (sent == SOCKET_ERROR) {
      int error = WSAGetLastError();
      // On WSAEWOULDBLOCK the data and the WRITING state stay as they are until the next FD_WRITE.
      if (error != WSAEWOULDBLOCK) NotifyError("WriteSocket: Error on send() function", error);
      return;
    }
    if (sent <= 0) return;
    m_pendingRemaining -= static_cast<DWORD>(sent);
    m_pendingSent += static_cast<DWORD>(sent);
    m_bytesWritten += static_cast<DWORD>(sent);
    lastMoved = true;
  }
  // With nothing pending this still resets the state to CONNECTED, which also ends a DISCARDING
  // state, but the written notice is posted only when this call moved bytes.
  DropPendingData();
  m_threadState = TCP_THREAD_CONNECTED;
  if (lastMoved) Notify(TCP_NOTICE_WRITTEN, "Bytes Written: " + CString(std::to_string(m_bytesWritten)), static_cast<LONG>(m_bytesWritten));
}

void CTcpClientThread::ReadSocket() {
  // Without an owner or with notices off, the bytes are not read and stay in the socket.
  if (m_owner == nullptr || !m_notificationsOn) return;
  auto block = std::make_unique<CTcpReceivedData>();
  block->m_buffer = std::make_unique<char[]>(CTcpReceivedData::kBufferSize);
  int got = recv(m_socket, block->m_buffer.get(), CTcpReceivedData::kBufferSize, 0);
  if (got == SOCKET_ERROR) {
    int error = WSAGetLastError();
    if (error != WSAEWOULDBLOCK) NotifyError("ReadSocket: Error on recv() function", error);
    return;
  }
  // A count of 0 (the peer closed its side) is still posted as a block.
  block->m_count = got;
  block->m_threadId = m_nThreadID;
  // On a successful post the owner takes over the block; otherwise it is freed here.
  if (PostToOwner(TCP_NOTICE_DATA, reinterpret_cast<LPARAM>(block.get()))) block.release();
}

void CTcpClientThread::DropPendingWrite() {
  // Any unsent remainder of the current write is discarded.
  DropPendingData();
  // Without a socket there is no connection to discard for: entering the discarding state here would
  // swallow every later connect, and nothing would ever end it.
  if (m_socket != INVALID_SOCKET) m_threadState = TCP_THREAD_DISCARDING;
}

void CTcpClientThread::DropPendingData() {
  m_pendingData.reset();
  m_pendingRemaining = 0;
  m_pendingSent = 0;
}

// ---- Notices -------------------------------------------------------------------------------------------

void CTcpClientThread::Notify(WPARAM code, const CString& text, LONG value) {
  // Info and error texts and codes are kept as the status even when nothing can be posted.
  if (code == TCP_NOTICE_INFO || code == TCP_NOTICE_ERROR) {
    m_statusText = text;
    m_statusCode = value;
  }
  if (m_owner == nullptr || !m_notificationsOn) return;
  auto notice = std::make_unique<CTcpNotice>();
  notice->m_code = value;
  notice->m_text = text;
  // The notice carries the thread state at the moment it was made.
  notice->m_threadState = m_threadState;
  notice->m_thread = this;
  notice->m_threadId = m_nThreadID;
  if (PostToOwner(code, reinterpret_cast<LPARAM>(notice.get()))) notice.release();
}

// When this returns false, the caller keeps and frees the block.
bool CTcpClientThread::PostToOwner(WPARAM code, LPARAM block) {
  return m_owner != nullptr && PostMessage(m_owner, m_notifyMessage, code, block);
}

void CTcpClientThread::PostExitNotice() {
  // Posted once at most, and never for a thread that was never initialised.
  if (m_exitPosted || m_threadState == TCP_THREAD_NOT_INITIALISED) return;
  m_exitPosted = true;
  // The lParam is the thread id itself, not a heap block, so the owner has nothing to free.
  PostToOwner(TCP_NOTICE_EXIT, static_cast<LPARAM>(m_nThreadID));
}
