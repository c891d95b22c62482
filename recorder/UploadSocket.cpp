/*
 * Runs one upload request at a time over a TCP socket. ConnectTo opens the socket non-blocking so
 * the connect is bounded, then restores blocking mode. Each Send method builds its head with
 * HeadOf and pushes it through SendAll, then ReadReply parses the answer in m_reader and queues it
 * in m_replies for GetReply. WaitFor is the single waiting loop behind connect, send and reply: it
 * polls in 50 ms slices and gives the owner's turn, or painting, the time between them. A lost
 * connection ends in Disconnect and Notify(1), a queued reply in Notify(0), and m_lastError keeps
 * the socket error of the last failure.
 */
#include "recorder/UploadSocket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>

#include <ctime>
#include <new>
#include <vector>

#include "platform/core/Exception.h"
#include "platform/core/File.h"
#include "platform/core/Rfc1123Date.h"
#include "platform/ui/BusyRun.h"

CUploadSocket::~CUploadSocket() { Disconnect(); }

int CUploadSocket::ConnectTo(const CString& serverToken, const CString& address, UINT port, HWND owner,
                             UINT notifyMessage, BOOL closeAfterReply) {
  Disconnect();
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(static_cast<uint16_t>(port));
  // Only dotted IPv4 text is accepted, with no name lookup; anything else reports WSAEINVAL, which
  // ConnectFailureText words as an invalid address.
  if (inet_pton(AF_INET, address.GetString(), &peer.sin_addr) != 1) {
    m_lastError = WSAEINVAL;
    return kNotConnected;
  }
  m_socket = socket(AF_INET, SOCK_STREAM, 0);
  if (m_socket == INVALID_SOCKET) {
    m_lastError = WSAGetLastError();
    return kNotConnected;
  }
  // A connect that waits for a host that does not answer is bounded by the connect time limit.
  const int flags = fcntl(m_socket, F_GETFL, 0);
  fcntl(m_socket, F_SETFL, flags | O_NONBLOCK);
  int error = 0;
  if (connect(m_socket, reinterpret_cast<const sockaddr*>(&peer), static_cast<int>(sizeof peer)) == SOCKET_ERROR) {
    // EINPROGRESS or EAGAIN mean the connect is still going on; any other errno fails it at once.
    error = errno == EINPROGRESS || errno == EAGAIN ? 0 : WsaErrorFromErrno(errno);
    if (error == 0) {
      // The socket becomes writable once the connect has finished, whether or not it succeeded;
      // SO_ERROR below tells which.
      const Wait waited = WaitFor(POLLOUT, m_connectTimeLimit);
      if (waited == Wait::kCancelled) {
        closesocket(m_socket);
        m_socket = INVALID_SOCKET;
        m_lastError = WSAEINTR;
        return kCancelled;
      }
      if (waited == Wait::kTimedOut) error = WSAETIMEDOUT;
    }
    if (error == 0) {
      int pending = 0;
      socklen_t length = sizeof pending;
      if (getsockopt(m_socket, SOL_SOCKET, SO_ERROR, &pending, &length) != 0) pending = errno;
      error = WsaErrorFromErrno(pending);
    }
  }
  if (error != 0) {
    m_lastError = error;
    closesocket(m_socket);
    m_socket = INVALID_SOCKET;
    return kNotConnected;
  }
  // Back to the original blocking mode; later sends and receives pass MSG_DONTWAIT on each call
  // instead.
  fcntl(m_socket, F_SETFL, flags);
  m_serverToken = serverToken;
  m_owner = owner;
  m_notifyMessage = notifyMessage;
  m_closeAfterReply = closeAfterReply;
  m_connected = true;
  return kOk;
}

void CUploadSocket::Disconnect() {
  if (m_socket != INVALID_SOCKET) closesocket(m_socket);
  m_socket = INVALID_SOCKET;
  m_connected = false;
}

bool CUploadSocket::GetReply(Reply& reply) {
  if (m_replies.empty()) return false;
  reply = m_replies.front();
  m_replies.pop_front();
  return true;
}

bool CUploadSocket::GetResponse(CString& body) {
  Reply reply;
  if (!GetReply(reply)) return false;
  body = reply.body;
  return true;
}

// Both styles end in a blank line. With close after reply, HeadOf("PUT", "/a.mp3", "audio/mpeg",
// 1234, false) gives the request line, then Content-Type: audio/mpeg, Content-Length: 1234,
// Cache-Control: no-cache and Connection: close; the other style upper-cases the names and adds
// DATE.
CString CUploadSocket::HeadOf(const CString& method, const CString& path, const CString& contentType,
                              ULONGLONG length, bool withDate) const {
  CString head = method + " " + path + " HTTP/1.1\r\n";
  CString line;
  if (withDate) {
    head += "DATE: " + CString(FormatRfc1123Date(std::time(nullptr))) + "\r\n";
    head += "CONTENT-TYPE: " + contentType + "\r\nCACHE-CONTROL: no-cache\r\n";
    head += m_closeAfterReply ? "CONNECTION: close\r\n" : "CONNECTION: Keep-Alive\r\n";
    line.Format("CONTENT-LENGTH: %llu\r\n\r\n", static_cast<unsigned long long>(length));
  } else {
    head += "Content-Type: " + contentType + "\r\n";
    line.Format("Content-Length: %llu\r\nCache-Control: no-cache\r\n", static_cast<unsigned long long>(length));
    head += line;
    line = m_closeAfterReply ? "Connection: close\r\n\r\n" : "Connection: Keep-Alive\r\n\r\n";
  }
  return head + line;
}

CUploadSocket::Wait CUploadSocket::WaitFor(short events, DWORD limit) {
  // The deadline is fixed once. Each poll waits at most 50 ms, so a limit of 10000 gives about 200
  // slices, plus the time the owner's turns take.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit);
  for (;;) {
    pollfd ready{m_socket, events, 0};
    const int result = poll(&ready, 1, 50);
    if (result > 0) return Wait::kReady;
    if (result < 0 && errno != EINTR) return Wait::kReady;  // the call that follows reports the error
    // The deadline is checked only after a poll found nothing, so a socket that becomes ready is
    // never reported as timed out.
    if (std::chrono::steady_clock::now() >= end) return Wait::kTimedOut;
    if (m_waitTurn) {
      // A false turn abandons the wait; every caller then drops the connection.
      if (!m_waitTurn()) return Wait::kCancelled;
      continue;
    }
    // Only painting: no command of the owner runs while its request is half sent.
    qh::ui::PaintWaitingWindows();
  }
}

int CUploadSocket::Cancelled() {
  m_lastError = WSAEINTR;
  Disconnect();
  return kCancelled;
}

int CUploadSocket::GiveUp(int socketError) {
  m_lastError = socketError;
  Disconnect();
  Notify(1);
  return kFileError;
}

bool CUploadSocket::AnsweredEarly() const {
  char byte = 0;
  // Peeks at one byte without consuming it or blocking, so ReadReply still reads it; a closed peer
  // (0) does not count as an answer.
  return recv(m_socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
}

int CUploadSocket::ReadEarlyReply() {
  const int read = ReadReply();
  // kOk becomes kAnsweredEarly so the caller knows the rest of the request was never sent;
  // kCancelled passes through.
  return read == kOk ? kAnsweredEarly : read;
}

int CUploadSocket::SendAll(const char* data, size_t length) {
  while (length > 0) {
    // At most kBlockBytes go per send. MSG_DONTWAIT turns a full send buffer into EAGAIN, so the
    // wait can give the owner its turns. 10000 bytes taken in full go out as 4096, 4096 and 1808;
    // a partial send just advances data by what was taken.
    int chunk = static_cast<int>(length < kBlockBytes ? length : kBlockBytes);
    int sent = send(m_socket, data, chunk, MSG_DONTWAIT);
    if (sent == SOCKET_ERROR && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // POLLIN is included so an early answer wakes the wait as well as room to send.
      const Wait waited = WaitFor(POLLOUT | POLLIN, m_sendTimeLimit);
      // A jukebox that refuses a request (no room for it, a bad name) answers before its body has
      // arrived and reads no more of it.
      if (waited == Wait::kReady && AnsweredEarly()) return ReadEarlyReply();
      if (waited == Wait::kReady) continue;
      if (waited == Wait::kCancelled) return Cancelled();
      // The peer has stopped reading: the request can never complete on this connection.
      return GiveUp(WSAETIMEDOUT);
    }
    // A reset or closed connection can never complete the request either, nor carry the next one; a
    // refusal that came before it is the request's answer.
    if (sent <= 0) {
      // Read before AnsweredEarly, whose recv could replace it.
      const int error = WSAGetLastError();
      return AnsweredEarly() ? ReadEarlyReply() : GiveUp(error);
    }
    data += sent;
    length -= static_cast<size_t>(sent);
  }
  return kOk;
}

CString CUploadSocket::ConnectFailureText(int code, int socketError) {
  // Only kNotConnected falls through to the socket error; every other code, kCancelled included,
  // has its own text or the default one.
  switch (code) {
    case kOutOfMemory: return "INTERNAL ERROR - Memory Exception when initializing communications";
    case kFileError: return "INTERNAL ERROR - File Exception when initializing communications";
    case -4: return "INTERNAL ERROR - Archive Exception when initializing communications";
    case kNotConnected: break;
    default: return "INTERNAL ERROR - unexpected error code";
  }
  switch (socketError) {
    case WSAEFAULT: return "INTERNAL ERROR - incorrect argument";
    case WSAEINVAL: return "An invalid address was specified";
    case WSAEMFILE:
    case WSAENFILE: return "INTERNAL ERROR - No more file descriptors available";
    case WSAEWOULDBLOCK: return "INTERNAL ERROR - connection attempt would block";
    case WSAEINPROGRESS: return "INTERNAL ERROR - Operation currently in progress";
    case WSAENOTSOCK: return "INTERNAL ERROR - The descriptor is not a socket";
    case WSAEDESTADDRREQ: return "INTERNAL ERROR - Destination address required";
    case WSAEAFNOSUPPORT: return "The specified protocol cannot be used with this socket - check TCP/IP setup";
    case WSAEADDRINUSE: return "INTERNAL ERROR - Address already in use";
    case WSAEADDRNOTAVAIL: return "The specified address is not available from the local machine";
    case WSAENETDOWN: return "Network failure detected";
    case WSAENETUNREACH: return "Destination address is unreachable - check TCP/IP setup";
    case WSAENOBUFS: return "INTERNAL ERROR - No buffer space is available";
    case WSAEISCONN: return "INTERNAL ERROR - The socket is already connected";
    case WSAETIMEDOUT: return "Connection attempt timed out - check server availability";
    case WSAECONNREFUSED: return "The connection attempt was rejected by the server";
    case WSANOTINITIALISED: return "INTERNAL ERROR - Windows Sockets not initialized";
    default: return "INTERNAL ERROR - unexpected error code";
  }
}

int CUploadSocket::SendPost(const CString& body, const CString& path, const CString& method) {
  if (!m_connected) return kNotConnected;
  try {
    // Head and body go out as one string, with the length taken from the body's CString length.
    CString request = HeadOf(method, path, m_contentType, static_cast<ULONGLONG>(body.GetLength()), true) + body;
    if (const int sent = SendAll(request.GetString(), static_cast<size_t>(request.GetLength())); sent != kOk) return sent;
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  return ReadReply();
}

int CUploadSocket::SendPutText(const CString& body, const CString& path, const CString& contentType) {
  if (!m_connected) return kNotConnected;
  try {
    CString request = HeadOf("PUT", path, contentType, static_cast<ULONGLONG>(body.GetLength()), false) + body;
    if (const int sent = SendAll(request.GetString(), static_cast<size_t>(request.GetLength())); sent != kOk) return sent;
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  // ReadReply gives only kOk or kCancelled, so any queued reply, a refusal included, returns the
  // body length.
  return ReadReply() == kOk ? body.GetLength() : kCancelled;
}

int CUploadSocket::SendPutFile(const CString& fileName, const CString& path, const CString& contentType) {
  if (!m_connected) return kNotConnected;
  CFile file;
  CFileException error;
  if (!file.Open(fileName, CFile::modeRead | CFile::shareDenyWrite, &error)) {
    m_lastError = static_cast<int>(error.m_lOsError);
    return kFileNotOpened;
  }
  ULONGLONG size = 0;
  try {
    size = file.GetLength();
  } catch (CFileException* e) {
    m_lastError = static_cast<int>(e->m_lOsError);
    e->Delete();
    return kFileStatusUnread;
  }
  // An empty file is refused before anything is sent, and the connection stays open.
  if (size == 0) return kFileEmpty;
  ULONGLONG sent = 0;
  try {
    CString head = HeadOf("PUT", path, contentType, size, false);
    if (const int headSent = SendAll(head.GetString(), static_cast<size_t>(head.GetLength())); headSent != kOk)
      return headSent;
    std::vector<char> block(kBlockBytes);
    // The head promised `size` bytes: exactly that many go out, however the file changes meanwhile.
    while (sent < size) {
      // Reads at most one block, so 10000 bytes go as 4096, 4096 and 1808.
      UINT want = static_cast<UINT>(size - sent < kBlockBytes ? size - sent : kBlockBytes);
      UINT got = file.Read(block.data(), want);
      // A read of 0 means the file ended early; the check after the loop handles it.
      if (got == 0) break;
      if (const int blockSent = SendAll(block.data(), got); blockSent != kOk) return blockSent;
      sent += got;
    }
  } catch (CFileException* e) {
    m_lastError = static_cast<int>(e->m_lOsError);
    e->Delete();
    return kFileError;
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  // A file that shrank under us cannot complete its request: the connection is given up.
  if (sent < size) return GiveUp(m_lastError);
  return ReadReply() == kOk ? static_cast<int>(sent) : kCancelled;
}

int CUploadSocket::ReadSome(char* buffer, int capacity) {
  // Each call waits afresh, so the reply time limit bounds each gap between pieces of the reply,
  // not the whole reply.
  const Wait waited = WaitFor(POLLIN, m_replyTimeLimit);
  // The reader sees only a count, so a cancel is recorded here for ReadReply.
  if (waited == Wait::kCancelled) m_cancelled = true;
  if (waited != Wait::kReady) return 0;
  const int got = recv(m_socket, buffer, capacity, MSG_DONTWAIT);
  // A reset ends the reply like a close does; its reason stays readable.
  if (got < 0) m_lastError = WSAGetLastError();
  return got;
}

int CUploadSocket::ReadReply() {
  m_cancelled = false;
  CString body = m_reader.ReadMessage([&](char* buffer, int capacity) { return ReadSome(buffer, capacity); });
  // Half a reply to a request the owner gave up on is nobody's answer.
  if (m_cancelled) return Cancelled();
  // A reply counts as given when it completed or when at least some body arrived.
  bool answered = m_reader.IsComplete() || !body.IsEmpty();
  if (answered) {
    // An empty reply is queued as well: its reader then says that it cannot understand it instead of
    // waiting for a reply that is not coming.
    m_replies.push_back({body, m_reader.GetStatusCode(), m_reader.GetStatusReason()});
    Notify(0);
  }
  // The connection is dropped when the reply stopped short, when every reply closes it, or when
  // the peer sent Connection: close, compared upper-cased as ParseHeaders stores it.
  if (!m_reader.IsComplete() || m_closeAfterReply || m_reader.GetConnection() == "CLOSE") {
    Disconnect();
    // Notify(1) follows only a lost reply: a complete reply followed by a close posts 0 alone,
    // part of a body posts 0 then 1, and nothing at all posts 1.
    if (!answered || !m_reader.IsComplete()) Notify(1);
  }
  return kOk;
}

void CUploadSocket::Notify(WPARAM what) {
  // Posted rather than sent, with this socket in lParam; without an owner window nothing is told.
  if (m_owner != nullptr) PostMessage(m_owner, m_notifyMessage, what, reinterpret_cast<LPARAM>(this));
}
