/*
 * The outbound role of an HTTP connection thread. On a connect command it opens a nonblocking IPv4
 * TCP socket to the given host and port and times the connect. On a write command it sends a
 * request built for that host, and each parsed response is posted to the owner. Socket events
 * arrive through the thread's event object, with a connect answer going to OnConnectAnswered.
 * Anything parsed that is not a response makes the thread drop the stream.
 */
#include "netlib/HttpClientThread.h"

#include "netlib/ClientSocketManager.h"
#include "netlib/HttpWriter.h"

namespace {

constexpr long kConnectionEvents = FD_READ | FD_WRITE | FD_CONNECT | FD_CLOSE;

}  // namespace

BOOL CHttpClientThread::SetClientManager(CClientSocketManager* manager) {
  // Allowed only before a socket exists; the registry is kept so the thread's end can be reported
  // to it.
  if (m_linkState != LINK_NO_SOCKET) return FALSE;
  if (manager) m_clients = manager->GetRegistry();
  Renew();
  return TRUE;
}

// The last touch of the registry: after this the map may go.
void CHttpClientThread::OnThreadEnding() {
  if (m_clients) m_clients->ClientEnded(m_nThreadID);
}

void CHttpClientThread::RunRoleCommand(CHttpCommand& command) {
  switch (command.Command()) {
    case HTTP_CMD_CONNECT:
      // ConnectStart deletes the connect target it is given.
      if (CHttpConnect* connect = command.TakeConnect()) ConnectStart(connect);
      Renew();
      return;
    case HTTP_CMD_WRITE_REQUEST:
      m_closeAfterWrite = false;
      if (CHttpRequest* request = command.TakeRequest()) HTTPWriteReq(request);
      Renew();
      return;
    default:
      return;
  }
}

// Of an outbound connection only the connect is timed.
DWORD CHttpClientThread::MillisecondsToDeadline() const {
  if (m_linkState != LINK_CONNECTING) return INFINITE;
  // E.g. a connect started at t has its deadline at t + kConnectTimeoutMs; other link states wait
  // without one.
  return MillisecondsUntil(m_connectStart + std::chrono::milliseconds(kConnectTimeoutMs));
}

void CHttpClientThread::OnDeadline() {
  // Checked again because the connect may have been answered, or the deadline not yet reached, by
  // the time this runs.
  if (m_linkState == LINK_CONNECTING && MillisecondsToDeadline() == 0)
    ConnectFailed("ConnectStart: The remote host did not answer the connect in time", WSAETIMEDOUT);
}

LONG CHttpClientThread::ConnectStart(CHttpConnect* target) {
  m_remoteHost = target->m_host;
  m_remotePort = target->m_port;
  delete target;
  // A connect command while connecting only records the new host and port.
  if (m_linkState == LINK_CONNECTING) return 0;
  if (m_socket != INVALID_SOCKET) {
    NotifyError("ConnectStart: Socket alredy connected", WSAEISCONN);
    return -1;
  }
  SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
  if (s == INVALID_SOCKET) {
    NotifyError("ConnectStart: Could not create socket handle", WSAGetLastError());
    return -2;
  }
  // WSAEventSelect also puts the socket in nonblocking mode, so connect below may return
  // WSAEWOULDBLOCK and report its outcome later through FD_CONNECT.
  if (WSAEventSelect(s, m_socketEvent, kConnectionEvents) == SOCKET_ERROR) {
    NotifyError("ConnectStart: WSAEventSelect failed", WSAGetLastError());
    closesocket(s);
    return -3;
  }
  m_remoteAddress = sockaddr_in{};
  m_remoteAddress.sin_family = AF_INET;
  m_remoteAddress.sin_port = htons(m_remotePort);
  in_addr_t dotted = inet_addr(m_remoteHost);
  // A dotted address is used as is; otherwise the first IPv4 result of the name lookup is taken.
  if (dotted != INADDR_NONE) {
    m_remoteAddress.sin_addr.s_addr = dotted;
  } else {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(m_remoteHost, nullptr, &hints, &found) != 0 || found == nullptr) {
      // The reported error is WSAHOST_NOT_FOUND whatever getaddrinfo returned.
      WSASetLastError(WSAHOST_NOT_FOUND);
      NotifyError("ConnectStart: Name resolution failed", WSAGetLastError());
      closesocket(s);  // a socket left here would make every later connect "already connected"
      return -4;
    }
    m_remoteAddress.sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
  }
  m_socket = s;
  m_linkState = LINK_CONNECTING;
  m_connectStart = std::chrono::steady_clock::now();
  char address[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &m_remoteAddress.sin_addr, address, sizeof(address));
  NotifyInfo(CString("Address: ") + address);
  if (connect(m_socket, reinterpret_cast<sockaddr*>(&m_remoteAddress), static_cast<int>(sizeof(m_remoteAddress))) == 0) {
    OnConnected();
    return 0;
  }
  int error = WSAGetLastError();
  if (error == WSAEWOULDBLOCK) {
    SetConnectionState(CONNECTION_CONNECTING);
    return 0;
  }
  NotifyError("ConnectStart: Error connecting to remote host", error);
  closesocket(m_socket);
  // Back to the no-socket state, so a later connect command can start afresh.
  m_socket = INVALID_SOCKET;
  m_linkState = LINK_NO_SOCKET;
  m_parseState = 0;
  return -5;
}

void CHttpClientThread::ConnectFailed(const char* text, int error) {
  closesocket(m_socket);
  m_socket = INVALID_SOCKET;
  m_linkState = LINK_NO_SOCKET;
  // The connection state goes to closed before the error notice is sent.
  SetConnectionState(CONNECTION_CLOSED);
  NotifyError(text, error);
}

bool CHttpClientThread::OnConnectAnswered(int error) {
  if (error != 0) {
    ConnectFailed("WaitOnEvent: FD_CONNECT failed", error);
    return false;
  }
  OnConnected();
  return true;
}

LONG CHttpClientThread::HTTPWriteReq(CHttpRequest* request) {
  // Owned from the start, so the request is freed even when StartWriting refuses.
  std::unique_ptr<CHttpRequest> owned(request);
  if (!StartWriting("HTTPWriteReq")) return -1;
  return WriteText(BuildRequestText(*owned, HeaderContext(m_remoteHost)));
}

void CHttpClientThread::OnMessage() {
  if (m_parser.MethodCode() != HTTP_METHOD_RESPONSE) {
    DropBrokenStream();
    return;
  }
  // Responses go to the owner as message blocks only when an owner is set.
  if (m_owner) PostBlock(NOTICE_RESPONSE, reinterpret_cast<LPARAM>(MakeMessageBlock()));
}

// A broken response, a request from the peer, or a peer that went away mid-message: nobody is left to
// answer.
void CHttpClientThread::OnInvalidMessage() { DropBrokenStream(); }

void CHttpClientThread::DropBrokenStream() {
  NotifyError("ParseHTTP: An invalid HTTP message was detected", -1);
  // The socket is not closed here: m_closePending asks for that, and no further read is awaited.
  m_linkState = LINK_IDLE;
  m_readPending = false;
  m_closePending = true;
}
