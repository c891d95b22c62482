#include "netlib/ServerThread.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include "netlib/HandlerPool.h"
#include "netlib/HttpWriter.h"
#include "platform/core/Cp1252.h"
#include "platform/core/CrtNumbers.h"
#include "platform/core/FailedStart.h"
#include "platform/ui/WinUser.h"

namespace {

constexpr DWORD kFirstAcceptBackoffMs = 50;

// A descriptor held only so that it can be given up when the open-file limit is reached.
int HoldDescriptor() { return open("/dev/null", O_RDONLY | O_CLOEXEC); }

// A reserve may be a connection the spare answered (AnswerBusy): closing it tells the socket layer too.
void GiveUpDescriptor(int& descriptor) {
  if (descriptor >= 0) closesocket(descriptor);
  descriptor = -1;
}

// The host's limit behind a refusal for want of descriptors: the program's (EMFILE) or the system's
// (ENFILE); 0 for any other error (a platform number).
int DescriptorLimitOf(int error) {
  if (error == WSAEMFILE) return EMFILE;
  if (error == WSAENFILE) return ENFILE;
  return 0;
}

// What a connection lacks when the limit `limit` (EMFILE or ENFILE) is reached.
const char* NoDescriptorText(int limit) {
  return limit == ENFILE ? "the system may open no more files" : "the program may open no more files";
}

}  // namespace

int CServerThread::ListenBacklog() {
  int most = 0;
  if (FILE* file = std::fopen("/proc/sys/net/core/somaxconn", "re")) {
    if (std::fscanf(file, "%d", &most) != 1) most = 0;
    std::fclose(file);
  }
  return most > 0 ? most : SOMAXCONN;
}

CServerThread::CServerThread() : CWinThread(&CServerThread::ThreadProc, this) { m_bAutoDelete = FALSE; }

CServerThread::~CServerThread() {
  if (m_hThread && GetCurrentThreadId() != m_nThreadID) {
    // A thread that is still running (or was never resumed) is stopped and waited for: the object
    // must not go while its thread can still use it.
    if (m_listenerState != LISTENER_NOT_INITIALISED && !m_cleanedUp) {
      auto* stop = new CServerCommand(SERVER_CMD_STOP, 0);
      if (!PostCommand(stop)) delete stop;
    }
    ResumeThread();
    WaitForSingleObject(m_hThread, INFINITE);
  }
  if (m_listenerState != LISTENER_NOT_INITIALISED && !m_cleanedUp) Cleanup();
  // Handlers that outlived the stop are asked again to end and waited for a while; one still busy
  // after that keeps the registry (map, sessions) alive by itself and finds notices off.
  m_noticesOn = false;
  m_liveHandlers.WaitForZeroAsking([this] { PostEndToHandlers(); });
  if (m_socketEvent) WSACloseEvent(m_socketEvent);
}

bool CServerThread::Start(HWND owner, UINT serverMessage, UINT handlerMessage, WORD port, BOOL sessionsEnabled,
                          const CString& uploadFolder, const std::function<void(CServerThread&)>& configure) {
  if (!CreateThread(CREATE_SUSPENDED)) {
    const int error = errno;
    m_registry->owner = owner;
    m_registry->serverMessage = serverMessage;
    Notify(NOTICE_ERROR, CString("Start: the system would not make the server thread (") + std::strerror(error) + ")",
           WSAENOBUFS);
    return false;
  }
  if (!Init(owner, serverMessage, handlerMessage, port, sessionsEnabled, uploadFolder)) {
    Notify(NOTICE_ERROR, "Start: the server's event or command queue could not be made", WSAENOBUFS);
    return false;
  }
  if (configure) configure(*this);
  ResumeThread();
  auto* listen = new CServerCommand(SERVER_CMD_LISTEN, 0);
  if (PostCommand(listen)) return true;
  delete listen;
  Notify(NOTICE_ERROR, "Start: the server thread refused the listen command", WSAENOBUFS);
  return false;
}

bool CServerThread::StopAndRelease(CServerThread*& server, DWORD limitMs) {
  CServerThread* ending = std::exchange(server, nullptr);
  if (ending == nullptr) return true;
  if (ending->m_hThread) {
    auto* stop = new CServerCommand(SERVER_CMD_STOP, 0);
    if (!ending->PostCommand(stop)) delete stop;  // stopped already, or never initialised
    ending->ResumeThread();                       // a thread never resumed ends at once
    if (WaitForSingleObject(ending->m_hThread, limitMs) != WAIT_OBJECT_0) return false;
  }
  delete ending;
  return true;
}

UINT CServerThread::ThreadProc(LPVOID param) {
  static_cast<CServerThread*>(param)->WaitOnEvent();
  return 0;
}

BOOL CServerThread::Init(HWND owner, UINT serverMessage, UINT handlerMessage, WORD port, BOOL sessionsEnabled,
                         const CString& uploadFolder) {
  if (m_listenerState != LISTENER_NOT_INITIALISED) return FALSE;
  m_owner = owner;
  m_serverMessage = serverMessage;
  m_handlerMessage = handlerMessage;
  m_port = port;
  m_sessionsEnabled = sessionsEnabled != FALSE;
  m_uploadFolder = uploadFolder;
  m_registry->owner = owner;
  m_registry->serverMessage = serverMessage;
  m_registry->listenerThreadId = m_nThreadID;
  m_socketEvent = WSACreateEvent();
  if (m_socketEvent == nullptr) return FALSE;
  if (!m_queue.Open()) return FALSE;
  tzset();
  m_listenerState = LISTENER_NOT_LISTENING;
  return TRUE;
}

BOOL CServerThread::SetConnectionLimits(int maxConnections, DWORD requestTimeoutMs, DWORD idleTimeoutMs) {
  if (m_listenerState > LISTENER_NOT_LISTENING || maxConnections < 1) return FALSE;
  m_maxConnections = maxConnections;
  m_requestTimeoutMs = requestTimeoutMs;
  m_idleTimeoutMs = idleTimeoutMs;
  return TRUE;
}

BOOL CServerThread::SetRequestReader(CHttpRequestReader reader) {
  if (m_listenerState > LISTENER_NOT_LISTENING) return FALSE;
  m_registry->requestReader = std::move(reader);
  return TRUE;
}

BOOL CServerThread::SetWrittenNoticeHold(DWORD milliseconds) {
  if (m_listenerState > LISTENER_NOT_LISTENING) return FALSE;
  m_registry->writtenNoticeHoldMs = milliseconds;
  return TRUE;
}

BOOL CServerThread::SetUploadFreeSpaceFloor(ULONGLONG bytes) {
  if (m_listenerState > LISTENER_NOT_LISTENING) return FALSE;
  m_registry->uploadRoom.SetFloor(bytes);
  return TRUE;
}

BOOL CServerThread::SetLimitEpisodeQuiet(DWORD milliseconds) {
  if (m_listenerState > LISTENER_NOT_LISTENING) return FALSE;
  m_limitEpisode = CLimitEpisode(milliseconds);
  return TRUE;
}

BOOL CServerThread::PostCommand(CServerCommand* command) {
  if (command == nullptr || m_listenerState == LISTENER_NOT_INITIALISED) return FALSE;
  return m_queue.Post(command, command->m_command == SERVER_CMD_STOP) ? TRUE : FALSE;
}

// ---- Run loop ----------------------------------------------------------------------------------------

void CServerThread::WaitOnEvent() {
  if (m_listenerState != LISTENER_NOT_LISTENING) return;
  m_registry->listenerThreadId = m_nThreadID;
  m_running = true;
  while (m_running) {
    try {
      Turn();
    } catch (...) {
      // A failed turn must not stop the server.
    }
  }
}

bool CServerThread::DrainCommands() {
  // Every queued command is taken, not one per wake-up: a second command posted before the thread
  // woke would otherwise wait for a third.
  for (;;) {
    LONG result = TakeCommand();
    if (result < 0) return false;
    if (result == 0) return true;
  }
}

void CServerThread::Turn() {
  if (m_listenerState == LISTENER_NOT_LISTENING) {
    if (!DrainCommands()) {
      m_running = false;
      return;
    }
    if (m_listenerState != LISTENER_NOT_LISTENING) return;
    if (WaitForSingleObject(m_queue.WakeEvent(), INFINITE) == WAIT_OBJECT_0 && !DrainCommands()) m_running = false;
    return;
  }
  if (m_acceptBackoffMs > 0) {
    WaitOutAcceptBackoff();
    return;
  }
  // The reserves first: a wait makes the descriptors it polls its events by the first time it can
  // (they last as long as the events), and at the open-file limit it must not take the numbers a
  // connection that ended has just left to the reserves.
  HoldReserves();
  WSAEVENT events[2] = {m_socketEvent, m_queue.WakeEvent()};
  // Woken for the end of a limit's episode too: no connection may come to bring it.
  const DWORD limitMs = m_limitEpisode.MillisecondsUntilEnd(CLimitEpisode::Clock::now());
  DWORD result = WSAWaitForMultipleEvents(2, events, FALSE, limitMs, FALSE);
  if (result == WSA_WAIT_TIMEOUT) {
    SayServingAgainWhenDue();
  } else if (result == WSA_WAIT_FAILED) {
    Notify(NOTICE_ERROR, "WSAWaitForMultipleEvents failed", WSAGetLastError());
    m_running = false;
  } else if (result == WSA_WAIT_EVENT_0 + 1) {
    if (!DrainCommands()) m_running = false;
  } else if (result != WSA_WAIT_EVENT_0) {
    m_running = false;
  } else {
    WSANETWORKEVENTS events;
    if (WSAEnumNetworkEvents(m_listenSocket, m_socketEvent, &events) == SOCKET_ERROR) {
      Notify(NOTICE_ERROR, "WSAEnumNetworkEvents failed", WSAGetLastError());
      WSAResetEvent(m_socketEvent);
      return;
    }
    if (events.lNetworkEvents & FD_ACCEPT) {
      if (events.iErrorCode[FD_ACCEPT_BIT] != 0)
        Notify(NOTICE_ERROR, "WaitOnEvent: FD_ACCEPT failed", events.iErrorCode[FD_ACCEPT_BIT]);
      else
        WaitForConnection();
    }
  }
}

LONG CServerThread::TakeCommand() {
  std::unique_ptr<CServerCommand> command;
  const LONG remaining = m_queue.Take(command, [](const CServerCommand&) { return true; });
  if (!command) return remaining;
  switch (command->m_command) {
    case SERVER_CMD_LISTEN: InitAndListen(); break;
    case SERVER_CMD_IDLE_CHECK: CheckIdleHandlers(static_cast<LONG>(command->m_parameter)); break;
    case SERVER_CMD_STOP:
      m_running = false;  // the loop ends even when the clean-up throws
      Cleanup();
      return -999;
    default: break;
  }
  return remaining;
}

// ---- Listening and accepting -------------------------------------------------------------------------

LONG CServerThread::InitAndListen() {
  if (m_listenerState != LISTENER_NOT_LISTENING) return -1;
  if (m_listenSocket != INVALID_SOCKET) {
    Notify(NOTICE_ERROR, "InitAndListen: Socket alredy connected", WSAEISCONN);
    return -2;
  }
  // What one connection needs is taken before the port opens, so a server that listens can serve
  // (and refuse in words) whatever its limits leave the rest of the program.
  if (!HoldReserves()) {
    const int error = errno;
    Notify(NOTICE_ERROR, CString("InitAndListen: no descriptor could be kept for connections (") + std::strerror(error) + ")",
           error == ENFILE ? WSAENFILE : WSAEMFILE);
    return -7;
  }
  if (!m_threadKeptReady) {
    if (!CHandlerPool::Instance().KeepOneReady(kHandlerStackSize)) {
      Notify(NOTICE_ERROR, CString("InitAndListen: the system would not make a connection thread (") + std::strerror(errno) + ")",
             WSAENOBUFS);
      return -8;
    }
    m_threadKeptReady = true;
  }
  m_listenSocket = socket(AF_INET, SOCK_STREAM, 0);
  if (m_listenSocket == INVALID_SOCKET) {
    Notify(NOTICE_ERROR, "InitAndListen: Could not create socket handle", WSAGetLastError());
    return -3;
  }
  if (WSAEventSelect(m_listenSocket, m_socketEvent, FD_ACCEPT) == SOCKET_ERROR) {
    Notify(NOTICE_ERROR, "ConnectStart: WSAEventSelect failed", WSAGetLastError());
    return -4;
  }
  // The platform lets a restarted server bind its port again while old connections linger in
  // TIME_WAIT; here that takes SO_REUSEADDR (which still refuses a port another socket listens on).
  int reuse = 1;
  setsockopt(m_listenSocket, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse));
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  local.sin_port = htons(m_port);
  if (bind(m_listenSocket, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0) {
    Notify(NOTICE_ERROR, "InitAndListen: Could not bind socket to local address", WSAGetLastError());
    return -5;
  }
  sockaddr_in bound{};
  socklen_t boundLength = sizeof(bound);
  if (getsockname(m_listenSocket, reinterpret_cast<sockaddr*>(&bound), &boundLength) == 0)
    m_boundPort = ntohs(bound.sin_port);
  m_listenerState = LISTENER_BOUND;
  Notify(NOTICE_INFO, "InitAndListen: Socket is bound to local address", 0);
  if (listen(m_listenSocket, ListenBacklog()) != 0) {
    Notify(NOTICE_ERROR, "InitAndListen: Socket would not listen", WSAGetLastError());
    return -6;
  }
  m_listenerState = LISTENER_LISTENING;
  m_waitingReported = false;
  Notify(NOTICE_INFO, "InitAndListen: Socket ready to accept incoming connections", 0);
  return 0;
}

// A failed accept (memory runs out) would fail again at once while the connection waits in the
// backlog: the listener pauses, retries, and says so once, not at every attempt.
void CServerThread::AcceptFailed(const CString& text, int error) {
  m_listenerState = LISTENER_LISTENING;
  m_acceptBackoffMs = m_acceptBackoffMs == 0 ? kFirstAcceptBackoffMs : std::min(m_acceptBackoffMs * 2, kMaxAcceptBackoffMs);
  SayLimit(text, error);
}

// Where an operator looks whatever the owner logs (standard error, the journal under a service
// manager), and in the owner's log; once an episode.
void CServerThread::SayLimit(const CString& text, LONG code) {
  if (!m_limitEpisode.Refused(text.str(), CLimitEpisode::Clock::now())) return;
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, Cp1252ToUtf8(text.str()).c_str());
  std::fflush(stderr);
  Notify(NOTICE_ERROR, text, code);
}

void CServerThread::Served() {
  m_acceptBackoffMs = 0;
  m_limitEpisode.Served();
  SayServingAgainWhenDue();
}

void CServerThread::SayServingAgainWhenDue() {
  if (!m_limitEpisode.EndsNow(CLimitEpisode::Clock::now())) return;
  CString text;
  text.Format("Port %u: Accepting incoming connections again", static_cast<unsigned>(m_boundPort.load()));
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, text.GetString());
  std::fflush(stderr);
  Notify(NOTICE_SERVING_AGAIN, text, 0);
}

// The spare first: a number a refused connection left free goes back to it, so while a connection
// holds the serving reserve every further one is answered at once instead of being served in its place.
bool CServerThread::HoldReserves() {
  bool held = true;
  for (int* descriptor : {&m_refusalSpare, &m_servingReserve})
    if (*descriptor < 0 && (*descriptor = HoldDescriptor()) < 0) held = false;
  return held;
}

bool CServerThread::ConnectionWaits() const {
  pollfd listener{m_listenSocket, POLLIN, 0};
  return poll(&listener, 1, 0) == 1 && (listener.revents & POLLIN) != 0;
}

SOCKET CServerThread::AcceptInPlaceOf(int& descriptor, sockaddr_in& from) {
  GiveUpDescriptor(descriptor);
  int fromLength = sizeof(from);
  const SOCKET accepted = accept(m_listenSocket, reinterpret_cast<sockaddr*>(&from), &fromLength);
  if (accepted != INVALID_SOCKET) return accepted;
  // The connection went before it was taken: the number is held again before anything else has it.
  const int error = errno;
  descriptor = HoldDescriptor();
  errno = error;
  return INVALID_SOCKET;
}

void CServerThread::WaitOutAcceptBackoff() {
  // Only commands wake the listener meanwhile: the pending connection keeps its accept event set.
  DWORD result = WaitForSingleObject(m_queue.WakeEvent(), m_acceptBackoffMs);
  if (result == WAIT_OBJECT_0) {
    if (!DrainCommands()) m_running = false;
  } else if (result == WAIT_TIMEOUT) {
    WaitForConnection();
  } else {
    Notify(NOTICE_ERROR, "WaitForSingleObject failed", static_cast<LONG>(GetLastError()));
    m_running = false;
  }
}

// A connection the server will not serve is told it is busy and closed by the listener itself.
// `keepIn`: the connection came in place of that reserve; its number is kept there, its connection
// shut, instead of being closed: a closed number would be free for anyone (a connection thread's
// first poll) before the reserve could be held again.
void CServerThread::AnswerBusy(SOCKET accepted, int* keepIn) {
  CHttpResponse reply;
  SetReplyStatus(reply, 503);
  reply.m_close = true;
  reply.m_body.Format("The server cannot take the connection now; ask again in %lu s.",
                      static_cast<unsigned long>(kRetryAfterSeconds));
  SayWhatWasWrong(reply);
  HttpHeaderContext context{HTTP_SERVER_TOKEN, "", "", std::time(nullptr)};
  std::string text = BuildReplyText(reply, context);
  // A fresh socket's send buffer is empty: the short reply goes out whole or not at all.
  send(accepted, text.data(), static_cast<int>(text.size()), 0);
  shutdown(accepted, SD_SEND);
  char discard[4096];
  while (recv(accepted, discard, static_cast<int>(sizeof(discard)), 0) > 0) {
  }
  if (keepIn != nullptr && *keepIn < 0) {
    shutdown(accepted, SD_BOTH);
    *keepIn = static_cast<int>(accepted);
    return;
  }
  closesocket(accepted);
}

// Beyond the cap, or beyond its peer's share, a connection is refused without a thread of its own.
void CServerThread::RefuseOverCap(SOCKET accepted, bool peerShare) {
  AnswerBusy(accepted);
  if (peerShare)
    SayLimit("WaitForConnection: One peer holds its share of the connections, refusing its next ones",
             m_maxConnections - m_maxConnections / kPeerReserveDivisor);
  else
    SayLimit("WaitForConnection: Connection limit reached, refusing connections", m_maxConnections);
}

// A connection the system gives no thread or descriptor is refused in words, and the limit is said.
void CServerThread::RefuseUnserved(SOCKET accepted, int error, const char* lacking, int* keepIn) {
  AnswerBusy(accepted, keepIn);
  SayLimit(LimitText(error, lacking, "are answered 503 (Service Unavailable)"), error);
}

CString CServerThread::LimitText(int error, const char* lacking, const char* connectionsDo) const {
  CString text;
  text.Format("Port %u: connections %s: %s (%s).", static_cast<unsigned>(m_boundPort.load()), connectionsDo, lacking,
              std::strerror(error));
  if (const CString limit = qh::LimitToRaise(error); !limit.IsEmpty()) text += " Raise " + limit + ".";
  return text;
}

bool CServerThread::PeerHoldsItsShare(ULONG address) const {
  CSingleLock lock(&m_mapLock);
  if (!lock.Lock(qh::kTableLockTimeout)) return false;
  return m_registry->PeerConnections(address) >= m_maxConnections - m_maxConnections / kPeerReserveDivisor;
}

void CServerThread::WaitForConnection() {
  for (;;) {
    // A descriptor given up comes back once one is free.
    HoldReserves();
    sockaddr_in from{};
    int fromLength = sizeof(from);
    SOCKET accepted = accept(m_listenSocket, reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (accepted == INVALID_SOCKET) {
      int error = WSAGetLastError();
      const int limit = DescriptorLimitOf(error);
      m_listenerState = LISTENER_LISTENING;
      if (limit != 0) {
        // Out of descriptors: the system says so before it looks for a connection, so a reserve is
        // given up only for one that waits. The one kept for serving takes it; while a connection has
        // that one, the spare takes the next only to refuse it.
        int* reserve = m_servingReserve >= 0 ? &m_servingReserve : m_refusalSpare >= 0 ? &m_refusalSpare : nullptr;
        if (!ConnectionWaits()) {
          error = WSAEWOULDBLOCK;
        } else if (reserve != nullptr) {
          accepted = AcceptInPlaceOf(*reserve, from);
          if (accepted != INVALID_SOCKET && reserve == &m_refusalSpare) {
            RefuseUnserved(accepted, limit, NoDescriptorText(limit), &m_refusalSpare);
            continue;
          }
          if (accepted == INVALID_SOCKET) error = WSAGetLastError();
        }
      }
      if (accepted == INVALID_SOCKET) {
        if (error == WSAEWOULDBLOCK) {
          m_acceptBackoffMs = 0;
          if (!m_waitingReported) Notify(NOTICE_INFO, "Waiting for incoming connection", 0);
          m_waitingReported = true;
        } else if (error == WSAECONNABORTED || error == WSAECONNRESET) {
          continue;  // the peer gave up while waiting in the backlog: take the next one
        } else if (const int stillLimit = DescriptorLimitOf(error); stillLimit != 0) {
          AcceptFailed(LimitText(stillLimit, NoDescriptorText(stillLimit), "wait to be accepted"), stillLimit);
        } else {
          AcceptFailed("WaitForConnection: Error accept-ing incoming connection", error);
        }
        return;
      }
    }
    if (m_liveHandlers.Count() >= m_maxConnections) {
      RefuseOverCap(accepted, false);
      continue;
    }
    // Only this thread adds connections: a peer below its share here is still below it when its
    // handler is added.
    const ULONG peerAddress = from.sin_addr.s_addr;
    if (PeerHoldsItsShare(peerAddress)) {
      RefuseOverCap(accepted, true);
      continue;
    }
    m_listenerState = LISTENER_ACCEPTING;
    auto* handler = new (std::nothrow) CHttpHandlerThread;
    if (handler == nullptr) {
      RefuseUnserved(accepted, ENOMEM, "no handler could be made for one");
      continue;
    }
    // Its thread comes from the pool when it starts below; here it gets the id that names it.
    CHandlerPool::AssignId(*handler);
    if (!handler->Init(m_owner, m_handlerMessage, m_uploadFolder)) {
      delete handler;
      RefuseUnserved(accepted, ENOMEM, "no handler could be made for one");
      continue;
    }
    handler->SetTimeouts(m_requestTimeoutMs, m_idleTimeoutMs);
    if (!handler->TakeAcceptedSocket(accepted, this, m_sessionsEnabled, &from)) {
      delete handler;  // closes the socket
      return AcceptFailed("Could not initialize handler thread object");
    }
    // The handler is in the map before its thread runs, so its end always finds it there; its
    // thread is started outside the map's lock, which the owner's replies and every ending handler
    // take meanwhile.
    CSingleLock lock(&m_mapLock);
    if (!lock.Lock(qh::kTableLockTimeout)) {
      // A handler outside the map could never be reached to stop it: it is not started at all.
      delete handler;
      return AcceptFailed("Timeout locking connection map");
    }
    DWORD threadId = handler->m_nThreadID;
    if (!m_handlers.emplace(threadId, handler).second) Notify(NOTICE_ERROR, "Error adding entry to connection map", 0);
    m_registry->AddPeerConnection(threadId, peerAddress);
    LONG count = static_cast<LONG>(m_handlers.size());
    m_liveHandlers.Add();
    lock.Unlock();
    if (!CHandlerPool::Instance().Run(handler, kHandlerStackSize)) {
      const int error = errno;
      lock.Lock(INFINITE);  // the entry must go before the handler does
      m_registry->EraseLocked(threadId);
      lock.Unlock();
      m_liveHandlers.Done();
      const SOCKET unserved = handler->GiveBackAcceptedSocket();
      delete handler;
      if (unserved != INVALID_SOCKET) RefuseUnserved(unserved, error, "the system would not make a thread for one");
      continue;
    }
    Served();
    char text[64];
    std::snprintf(text, sizeof(text), "Handler thread 0x%x", static_cast<unsigned>(threadId));
    Notify(NOTICE_INFO, text, count);
  }
}

// ---- Handlers ------------------------------------------------------------------------------------------

LONG CServerThread::RemoveHandler(DWORD threadId) { return m_registry->Remove(threadId); }

void CServerThread::HandlerEnded(DWORD threadId) { m_registry->HandlerEnded(threadId); }

LONG CServerThread::CheckIdleHandlers(LONG seconds) {
  CSingleLock lock(&m_mapLock);
  if (!lock.Lock(qh::kTableLockTimeout)) return -1;
  for (auto& [id, handler] : m_handlers) {
    CHttpCommand* check = CHttpCommand::IdleCheck(seconds);
    if (!handler->PostCommand(check)) delete check;
  }
  return 0;
}

BOOL CServerThread::PostToHandler(DWORD threadId, CHttpCommand* command) {
  CSingleLock lock(&m_mapLock);
  if (!lock.Lock(qh::kTableLockTimeout)) return FALSE;
  auto it = m_handlers.find(threadId);
  if (it == m_handlers.end()) return FALSE;
  return it->second->PostCommand(command);
}

BOOL CServerThread::GetHandlerRequestParams(DWORD threadId, RequestParamMap& params) {
  CSingleLock lock(&m_mapLock);
  if (!lock.Lock(qh::kTableLockTimeout)) return FALSE;
  auto it = m_handlers.find(threadId);
  if (it == m_handlers.end()) return FALSE;
  return it->second->CopyRequestParams(params);
}

int CServerThread::GetHandlerCount() {
  CSingleLock lock(&m_mapLock);
  if (!lock.Lock(qh::kTableLockTimeout)) return -1;
  return static_cast<int>(m_handlers.size());
}

int CServerThread::PostEndToHandlers() {
  CSingleLock lock(&m_mapLock);
  if (!lock.Lock(qh::kTableLockTimeout)) return -1;
  for (auto& [id, handler] : m_handlers) {
    auto* end = new CHttpCommand(HTTP_CMD_END);
    if (!handler->PostCommand(end)) delete end;
  }
  return static_cast<int>(m_handlers.size());
}

bool CServerThread::WaitForHandlers(int milliseconds) { return m_liveHandlers.WaitForZero(milliseconds); }

void CServerThread::CloseAll() {
  int count = PostEndToHandlers();
  if (count <= 0) return;
  // Returns as soon as the last handler has gone.
  m_liveHandlers.WaitForZeroAsking([this] { PostEndToHandlers(); });
}

void CServerThread::Cleanup() {
  m_noticesOn = false;
  m_listenerState = LISTENER_NOT_LISTENING;
  if (m_listenSocket != INVALID_SOCKET) closesocket(m_listenSocket);
  m_listenSocket = INVALID_SOCKET;
  GiveUpDescriptor(m_servingReserve);
  GiveUpDescriptor(m_refusalSpare);
  if (std::exchange(m_threadKeptReady, false)) CHandlerPool::Instance().ReleaseReady();
  if (m_socketEvent) WSACloseEvent(m_socketEvent);
  m_socketEvent = nullptr;
  CloseAll();
  m_queue.Close();
  m_cleanedUp = true;
  if (!m_exitNoticeSent) {
    m_exitNoticeSent = true;
    if (m_owner) PostMessage(m_owner, m_serverMessage, NOTICE_THREAD_ENDING, static_cast<LPARAM>(m_nThreadID));
  }
}

void CServerThread::Notify(WPARAM code, const CString& text, LONG value) { m_registry->Notify(code, text, value); }
