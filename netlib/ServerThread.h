// The HTTP server's front door: a worker thread that owns the listening socket, accepts every
// connection and hands it to a new handler thread, keeps the map of live handlers and owns the
// session table they use. Driven by command blocks from its owner window, it reports to that window
// with server notices; its handlers report under the handler message.
//
// The owner deletes the object after the thread has ended. Destruction waits a bounded time for the
// handlers to end; the handler map, the session table and the notice target live in a registry that
// the handlers share, so one that outlives the wait never reaches freed memory.
//
// An open port meets hostile peers: connections beyond a cap are answered 503 and closed, a request
// that stalls is closed after a time-out and an idle kept connection after a longer one, and accept
// failures (descriptors run out) back off. Each limit that refuses connections is said once an
// episode, and the episode's end once (CLimitEpisode).
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>

#include "netlib/CommandQueue.h"
#include "netlib/HandlerRegistry.h"
#include "netlib/HttpHandlerThread.h"
#include "netlib/LimitEpisode.h"
#include "netlib/LiveThreadCount.h"
#include "netlib/Sessions.h"
#include "netlib/ThreadBlocks.h"
#include "platform/core/CString.h"
#include "platform/core/Sync.h"
#include "platform/core/Thread.h"
#include "platform/sock/WinSock2.h"

#define SERVER_DEFAULT_MESSAGE 0x81F4u
#define HANDLER_DEFAULT_MESSAGE 0x81F5u

// Listener states.
enum : LONG {
  LISTENER_NOT_INITIALISED = 0,
  LISTENER_NOT_LISTENING = 1,
  LISTENER_BOUND = 2,
  LISTENER_LISTENING = 3,
  LISTENER_ACCEPTING = 4,
};

class CServerThread : public CWinThread {
 public:
  static constexpr int kMaxQueuedCommands = CCommandQueue<CServerCommand>::kMaxQueued;
  // Connections waiting to be accepted: as many as the system allows (net.core.somaxconn, else
  // SOMAXCONN). A connection the queue cannot take is dropped and retried by its client only after a
  // second, so a shallow queue lets one peer that opens connections by the thousand crowd out everyone
  // else before the listener can refuse it (the per-peer share below needs the connection accepted).
  static int ListenBacklog();
  // Simultaneous connections; one more is answered 503 and closed.
  static constexpr int kDefaultMaxConnections = 512;
  // The share of the connections no single peer address may take: one peer that opens connections
  // without end is answered 503 while these places stay for everyone else (64 of 512).
  static constexpr int kPeerReserveDivisor = 8;
  // A request whose header or body makes no progress for this long is answered 408 and closed; so is
  // a reply the peer stops reading.
  static constexpr DWORD kDefaultRequestTimeoutMs = 30000;
  // A kept connection with no request under way is closed after this long; one that never sent a
  // byte is closed after the request time-out.
  static constexpr DWORD kDefaultIdleTimeoutMs = 120000;
  // How long a written notice may wait for the next request of its connection (SetWrittenNoticeHold):
  // far longer than a busy client takes to send it, and too short for a log reader to notice.
  static constexpr DWORD kWrittenNoticeHoldMs = 20;
  // The stack of a handler thread: parsing and writing need a few pages. The threads are kept
  // parked for later connections (CHandlerPool), so few are ever made.
  static constexpr UINT kHandlerStackSize = 256 * 1024;
  // Accept failures are retried after a pause that doubles up to this.
  static constexpr DWORD kMaxAcceptBackoffMs = 2000;
  // What a connection refused for a limit (no thread, no descriptor) is told to wait before it tries
  // again (Retry-After).
  static constexpr DWORD kRetryAfterSeconds = 5;

  CServerThread();
  // Waits for the thread without end: an owner that must stop in bounded time ends the object with
  // StopAndRelease instead.
  ~CServerThread() override;

  // A program's server: makes the thread, initialises it (Init), lets `configure` set what is settable
  // before the listen command, and asks it to listen. Every failure reaches the owner as the
  // listener's: a NOTICE_ERROR posted to `owner` (WSAENOBUFS when the system would not make the
  // thread), as a port that cannot be opened does. The object is the caller's either way, to be
  // ended with StopAndRelease.
  bool Start(HWND owner, UINT serverMessage, UINT handlerMessage, WORD port, BOOL sessionsEnabled,
             const CString& uploadFolder, const std::function<void(CServerThread&)>& configure);
  // Ends `server` within `limitMs`: asks its thread to stop, waits for it and deletes the object. A
  // thread still running after that keeps its object (deleting it under the thread would be worse
  // than leaving it to a program that is ending): false then. `server` is null afterwards.
  static bool StopAndRelease(CServerThread*& server, DWORD limitMs);
  // How long a program's stop waits for its server thread to end (the jukebox's and the controller's).
  static constexpr DWORD kStopWaitMs = 10000;

  BOOL Init(HWND owner, UINT serverMessage, UINT handlerMessage, WORD port, BOOL sessionsEnabled,
            const CString& uploadFolder);
  // Settable before the listen command (tests use short times); false after it.
  BOOL SetConnectionLimits(int maxConnections, DWORD requestTimeoutMs, DWORD idleTimeoutMs);
  // The reader every connection thread runs on its parsed requests (CHttpRequestReader); settable
  // before the listen command, false after it.
  BOOL SetRequestReader(CHttpRequestReader reader);
  // Lets every connection hold the NOTICE_WRITTEN notice of a kept connection's reply up to
  // `milliseconds`, so that it rides in the next request's block (CHttpResponse::m_written) instead
  // of a window message of its own: a kept-alive client's next request usually comes sooner. A notice
  // still held then, or when the connection posts anything else, is posted on its own first, so the
  // owner sees every notice, in the order it would have. Only for an owner that handles m_written;
  // settable before the listen command, false after it.
  BOOL SetWrittenNoticeHold(DWORD milliseconds);
  // The free space uploads must leave on the disk of the upload folder. Each upload is promised its
  // Content-Length before its body is read, against the free space less what the uploads under way
  // are still promised (CUploadRoom): one that would take the disk below the floor so is answered 507
  // at once, and one that finds the disk going below it while its body is written (every
  // kUploadRoomCheckBytes, the promises of all uploads counted) is stopped, its file removed, and
  // answered 507. 0 (the default) keeps no floor. Settable before the listen command, false after it.
  BOOL SetUploadFreeSpaceFloor(ULONGLONG bytes);
  // How long connections are served with none refused before the end of a limit's episode is said
  // (CLimitEpisode::kDefaultQuietMs; tests use less). Settable before the listen command, false after it.
  BOOL SetLimitEpisodeQuiet(DWORD milliseconds);
  // Queues a command. True: the block belongs to the thread. False (not initialised or stopped, lock
  // time-out, 11 queued and it is no stop): the block stays the caller's, who frees it.
  BOOL PostCommand(CServerCommand* command);
  virtual void WaitOnEvent();
  static UINT ThreadProc(LPVOID param);

  // 0 removed; -1 not in the map; -2 map lock time-out.
  LONG RemoveHandler(DWORD threadId);
  // 0; -1 on a map lock time-out.
  LONG CheckIdleHandlers(LONG seconds);
  // Hands a command to a live handler while holding the map lock. False when the handler has ended
  // (or refused it): the block then stays the caller's.
  BOOL PostToHandler(DWORD threadId, CHttpCommand* command);
  // The form and query variables a live handler parsed last, read while the map lock keeps the
  // handler from ending. False when it has ended or a lock times out.
  BOOL GetHandlerRequestParams(DWORD threadId, RequestParamMap& params);
  CSessionManager* GetSessionManager() { return &m_sessions; }
  // The table the handlers share with the listener (held by every handler).
  std::shared_ptr<CHandlerRegistry> GetRegistry() const { return m_registry; }
  int GetHandlerCount();
  LONG GetListenerState() const { return m_listenerState; }
  // The port the listening socket is bound to (the one the system chose when 0 was asked for).
  WORD GetBoundPort() const { return m_boundPort; }

  // A handler's last call on its server.
  void HandlerEnded(DWORD threadId);

 private:
  void Turn();
  bool DrainCommands();
  LONG TakeCommand();
  LONG InitAndListen();
  void WaitForConnection();
  void AcceptFailed(const CString& text, int error = 0);
  // A connection refused or left waiting for a limit: said on standard error and to the owner, once
  // an episode.
  void SayLimit(const CString& text, LONG code);
  void Served();
  // Says the end of the limits' episode when it has come.
  void SayServingAgainWhenDue();
  // Opens what is kept for one connection (two descriptors) where it is not held; false while the
  // system does not give both.
  bool HoldReserves();
  // Whether a connection waits to be accepted (accept at the open-file limit fails without looking).
  bool ConnectionWaits() const;
  // Gives up `descriptor` (a reserve) and accepts into its place; when no connection is taken after
  // all, the reserve is held again at once.
  SOCKET AcceptInPlaceOf(int& descriptor, sockaddr_in& from);
  void WaitOutAcceptBackoff();
  void AnswerBusy(SOCKET accepted, int* keepIn = nullptr);
  void RefuseOverCap(SOCKET accepted, bool peerShare);
  // `error` (errno) and `lacking` say why; the limit behind it is named once (SayRefusalOnce).
  void RefuseUnserved(SOCKET accepted, int error, const char* lacking, int* keepIn = nullptr);
  // "Port N: connections <connectionsDo>: <lacking> (<reason>). Raise <the limit>."
  CString LimitText(int error, const char* lacking, const char* connectionsDo) const;
  // Whether the peer already holds all the places one peer may have.
  bool PeerHoldsItsShare(ULONG address) const;
  void CloseAll();
  int PostEndToHandlers();
  void Cleanup();
  void Notify(WPARAM code, const CString& text, LONG value);
  bool WaitForHandlers(int milliseconds);

  // First: the references below are bound to it.
  std::shared_ptr<CHandlerRegistry> m_registry = std::make_shared<CHandlerRegistry>();
  CCriticalSection& m_mapLock = m_registry->mapLock;
  std::map<DWORD, CHttpHandlerThread*>& m_handlers = m_registry->handlers;
  LiveThreadCount& m_liveHandlers = m_registry->liveHandlers;
  std::atomic<LONG>& m_listenerState = m_registry->listenerState;
  CSessionManager& m_sessions = m_registry->sessions;
  std::atomic<bool>& m_noticesOn = m_registry->noticesOn;

  CCommandQueue<CServerCommand> m_queue;
  SOCKET m_listenSocket = INVALID_SOCKET;
  int m_maxConnections = kDefaultMaxConnections;
  DWORD m_requestTimeoutMs = kDefaultRequestTimeoutMs;
  DWORD m_idleTimeoutMs = kDefaultIdleTimeoutMs;
  DWORD m_acceptBackoffMs = 0;  // 0: accepting normally
  // The limits met (failed accepts, connections answered 503 for a limit, the cap, a peer's share)
  // and the end of their episode.
  CLimitEpisode m_limitEpisode;
  // Kept for one connection: the serving reserve is given up to accept a connection when the
  // open-file limit is reached, the refusal spare to accept one only to answer it 503 while the
  // reserve is in use; both come back as soon as descriptors are free, the spare first. A pool thread is kept ready
  // too (CHandlerPool::KeepOneReady) while listening.
  int m_servingReserve = -1;
  int m_refusalSpare = -1;
  bool m_threadKeptReady = false;
  // "Waiting for incoming connection" is said once a listen: after every accepted batch it told the
  // owner nothing new and cost a window message a connection.
  bool m_waitingReported = false;
  WORD m_port = 0;
  std::atomic<WORD> m_boundPort{0};
  CString m_uploadFolder;
  HWND m_owner = nullptr;
  UINT m_serverMessage = SERVER_DEFAULT_MESSAGE;
  UINT m_handlerMessage = HANDLER_DEFAULT_MESSAGE;
  bool m_sessionsEnabled = false;
  WSAEVENT m_socketEvent = nullptr;
  bool m_exitNoticeSent = false;
  bool m_cleanedUp = false;
  bool m_running = false;
};
