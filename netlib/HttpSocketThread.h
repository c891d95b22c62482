// One TCP connection that speaks HTTP/1.x, on a worker thread of its own: an inbound handler made by
// the listener, or an outbound client made by the outbound connection map. The thread sleeps on its
// socket event and its command event and reports to its owner window with posted notices.
//
// Other threads touch it only through PostCommand, GetState, GetLinkState and the request-parameter
// accessors. The object deletes itself when its thread ends; a handler ends when its connection
// closes. It reaches its listener or its outbound map only through their shared registries, which
// outlive it.
//
// An outbound connect times out after kConnectTimeoutMs. An inbound connection times out: a request
// whose header or body stalls, or a reply the peer stops reading, is closed after the request time-out
// (a stalled request is answered 408 first); a kept connection with nothing under way after the idle
// time-out. A peer that half-closes still gets the
// reply it is owed, and the thread sleeps meanwhile.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

#include "netlib/CommandQueue.h"
#include "netlib/HttpParser.h"
#include "netlib/ThreadBlocks.h"
#include "netlib/UploadRoom.h"
#include "platform/core/CString.h"
#include "platform/core/Sync.h"
#include "platform/core/Thread.h"
#include "platform/sock/WinSock2.h"

class CServerThread;
class CClientSocketManager;
class CHandlerRegistry;
class CClientRegistry;
class CSession;

#define HTTP_DEFAULT_NOTICE_MESSAGE 0x81F4u
#define HTTP_SERVER_TOKEN "QuaverhouseControl/1.0"

// Link states.
enum : LONG {
  LINK_NOT_INITIALISED = 0,
  LINK_NO_SOCKET = 1,
  LINK_CONNECTING = 2,
  LINK_IDLE = 3,
  LINK_READING = 4,
  LINK_WRITING = 5,
  LINK_AWAITING_REPLY = 6,
};

// Connection states read through GetState.
enum : LONG { CONNECTION_CLOSED = 0, CONNECTION_CONNECTING = 1, CONNECTION_CONNECTED = 2 };

class CHttpSocketThread : public CWinThread {
 public:
  static constexpr int kMaxQueuedCommands = CCommandQueue<CHttpCommand>::kMaxQueued;
  // An outbound connect that is not answered in this time (a peer whose packets are dropped) fails
  // as a refused one does, with WSAETIMEDOUT, instead of after the system's two minutes.
  static constexpr DWORD kConnectTimeoutMs = 5000;
  // While an upload's body is written, the free space of its disk is looked at again after this many
  // bytes: often enough that the floor holds within a megabyte of what others write meanwhile, seldom
  // enough to cost nothing. What the uploads write themselves is held by their promises all the way.
  static constexpr ULONGLONG kUploadRoomCheckBytes = 1024 * 1024;
  // Promised to an upload beyond its body: its file's last block, partly filled, takes a whole block
  // of the disk (blocks of up to 64 KiB).
  static constexpr ULONGLONG kUploadBlockAllowanceBytes = 64 * 1024;

  CHttpSocketThread();
  ~CHttpSocketThread() override;

  BOOL Init(HWND owner, UINT noticeMessage, const CString& uploadFolder);
  BOOL SetSocket(SOCKET s, CServerThread* server, BOOL sessionsEnabled);
  // As SetSocket, for a handler whose thread has not run yet: the socket is only taken here; its
  // event selection and the connected notice happen on the handler's own thread when it starts, so
  // the listener goes back to accepting sooner. A selection that fails then ends the handler. The
  // peer's address as accept gave it spares asking the socket for it again.
  BOOL TakeAcceptedSocket(SOCKET s, CServerThread* server, BOOL sessionsEnabled, const sockaddr_in* peer = nullptr);
  // The socket TakeAcceptedSocket took, given back while the handler's thread has not run (no thread
  // could be had for it), so the listener can still answer the connection; INVALID_SOCKET otherwise.
  SOCKET GiveBackAcceptedSocket();
  BOOL SetClientManager(CClientSocketManager* manager);
  // Time-outs of an inbound connection (0: none); set before SetSocket.
  void SetTimeouts(DWORD requestTimeoutMs, DWORD idleTimeoutMs);
  // Queues a command. The block has exactly one owner at any time: on true it belongs to the thread
  // (which frees it, also when the connection ends first); on false (the thread is not initialised or
  // has ended, the queue lock times out, or 11 blocks are already queued and it is no end command) it
  // stays the caller's, who must free it or keep it: nobody else ever will.
  BOOL PostCommand(CHttpCommand* command);
  // CONNECTION_CLOSED / CONNECTING / CONNECTED, or -1 when the state lock times out.
  LONG GetState();
  virtual void WaitOnEvent();
  static UINT ThreadProc(LPVOID param);

  // The form and query variables of the request parsed last (names without case).
  BOOL GetRequestParam(const CString& name, CString& value);
  BOOL BeginRequestParams();
  BOOL GetNextRequestParam(CString& name, CString& value);
  // A copy of the whole map; false on a lock time-out.
  BOOL CopyRequestParams(RequestParamMap& params);

  // Test views of the thread's state.
  LONG GetLinkState() const { return m_linkState.load(); }
  int GetQueuedCount();

 private:
  // The run loop.
  void Turn();
  bool SelectTakenSocket();
  bool DrainCommands();
  LONG TakeCommand();
  LONG RunCommand(CHttpCommand& command);
  void WaitForEvents();
  bool OwesReplyBeforeClosing() const;
  DWORD MillisecondsToTimeout() const;
  void OnTimeout();
  void BeginReading();
  void MarkProgress() { m_lastProgress = std::chrono::steady_clock::now(); }
  void HandleNetworkEvents();

  // Connection.
  LONG ConnectStart(CHttpConnect* target);
  void OnConnected();
  // A connect that failed or timed out: the socket is closed and the owner told.
  void ConnectFailed(const char* text, int error);
  void CloseSocket();
  int CheckIdle(LONG seconds);
  void Cleanup(bool orderly);
  void SetConnectionState(LONG state);
  void Renew() { m_lastActivity = std::time(nullptr); }

  // Reading.
  void ParseHTTP();
  void SendContinue();
  int ReadSocket(char* buffer, int size);
  void OnMessageComplete();
  void OnInvalidMessage();
  void FindOrCreateSession();
  void DecodeParameters(std::string_view input);
  CHttpResponse* MakeMessageBlock();
  void InstallUploadSink();
  UploadOpen OpenUpload(const CString& url, LONG length);
  // Takes the upload's promise of room for `bytesToCome` (CUploadRoom); false, and the reason kept for
  // the log, when they would take the disk of the upload folder below the server's free-space floor.
  bool PromiseUploadRoom(ULONGLONG bytesToCome);
  // False, and the reason kept for the log, when the disk, less every upload's promise, no longer
  // keeps the floor.
  bool UploadStillFits();
  bool UploadFits(const CUploadRoom::Verdict& verdict);
  bool ReadUploadFreeSpace(ULONGLONG& freeBytes) const;
  UploadWrite WriteUpload(const char* data, size_t size);
  UploadWrite CloseUpload(bool keep);
  void RemoveDocumentLeftAlone(const CString& songFilePath);
  UploadWrite UploadFailure(int error);
  // The message was an upload the server could not store (its fault, not the client's).
  bool UploadNotStored() const;
  CString InvalidMessageText() const;

  // Writing.
  bool StartWriting(const char* who);
  LONG HTTPWriteReq(CHttpRequest* request);
  LONG HTTPWriteResp(CHttpResponse* reply);
  LONG WriteHttpFile(CHttpResponse* reply);
  LONG WriteHttp304Resp(CHttpResponse* reply);
  LONG WriteHttpOutput();
  LONG WriteFileOutput();
  void WriteFinished();
  // A fault answered with no body, or with `text` as plain text.
  void AnswerFault(int status, const char* reason, const CString& text = {});

  // Notices.
  void Notify(WPARAM code, const CString& text, LONG value);
  void NotifyError(const CString& text, LONG code) { Notify(NOTICE_ERROR, text, code); }
  void NotifyInfo(const CString& text) { Notify(NOTICE_INFO, text, 0); }
  bool PostBlock(WPARAM code, LPARAM block);
  void PostThreadIdNotice(WPARAM code);
  // The written notice of a kept connection's reply may wait for the next request (see
  // CServerThread::SetWrittenNoticeHold); anything else posted sends it first.
  bool HoldsWrittenNotices() const;
  void HoldWritten(const CString& text, LONG bytes);
  void PostHeldWritten();
  DWORD MillisecondsToPostHeld() const;

  CCommandQueue<CHttpCommand> m_queue;
  CCriticalSection m_paramLock;
  RequestParamMap m_params;
  RequestParamMap::const_iterator m_paramCursor;
  CCriticalSection m_stateLock;
  LONG m_connectionState = CONNECTION_CLOSED;

  SOCKET m_socket = INVALID_SOCKET;
  bool m_hadSocket = false;
  bool m_selectPending = false;  // a socket taken by TakeAcceptedSocket, not selected yet
  std::atomic<LONG> m_linkState{LINK_NOT_INITIALISED};  // read by other threads through GetLinkState
  LONG m_parseState = 0;  // 0: the next read starts a message
  std::shared_ptr<CHandlerRegistry> m_handlers;  // set on an inbound connection
  std::shared_ptr<CClientRegistry> m_clients;    // set on an outbound connection
  CUploadPromise m_uploadPromise;  // of m_handlers' room, so declared after it: it goes first
  DWORD m_requestTimeoutMs = 0;
  DWORD m_idleTimeoutMs = 0;
  bool m_peerSpoke = false;  // a byte came from the peer on this connection
  std::chrono::steady_clock::time_point m_messageStart{};
  std::chrono::steady_clock::time_point m_connectStart{};
  std::chrono::steady_clock::time_point m_lastProgress{};
  std::FILE* m_outgoingFile = nullptr;
  ULONGLONG m_fileBytesLeft = 0;  // of the length the file reply's header announced
  std::FILE* m_uploadFile = nullptr;
  std::string m_uploadHostPath;
  CString m_uploadPath;  // the target as the system names it
  std::string m_uploadTempPath;
  int m_uploadErrno = 0;  // why the current upload could not be stored
  CString m_uploadRefusal;  // which rule refused the current upload's name
  ULONGLONG m_uploadLength = 0;  // the current upload's Content-Length
  ULONGLONG m_uploadBytesToCome = 0;     // of the current upload's body, not written yet
  ULONGLONG m_uploadBytesUnchecked = 0;  // written since the free space was last looked at
  // An upload refused for the free-space floor: the floor, the free space, what the other uploads under
  // way were promised of it and the bytes of the body still to come.
  bool m_uploadBelowFloor = false;
  ULONGLONG m_uploadFloorBytes = 0;
  ULONGLONG m_uploadFreeBytes = 0;
  ULONGLONG m_uploadPromisedToOthers = 0;
  ULONGLONG m_uploadRefusedBytes = 0;
  CString m_uploadFolder;
  CString m_remoteHost;
  WORD m_remotePort = 0;
  sockaddr_in m_remoteAddress{};
  sockaddr_in m_acceptedPeer{};  // from TakeAcceptedSocket, for the connected notice; else zero
  CString m_serverToken = HTTP_SERVER_TOKEN;
  HWND m_owner = nullptr;
  UINT m_noticeMessage = HTTP_DEFAULT_NOTICE_MESSAGE;
  bool m_noticesOn = true;
  std::unique_ptr<CHttpNotice> m_heldWritten;
  std::chrono::steady_clock::time_point m_heldUntil{};

  std::string m_chunk;  // file-reply header, then one chunk of the file at a time
  size_t m_chunkOffset = 0;
  LONG m_bytesWritten = 0;
  std::string m_pendingOutput;
  size_t m_outputOffset = 0;
  bool m_closePending = false;
  bool m_peerHalfClosed = false;
  bool m_readPending = false;
  bool m_closeAfterWrite = false;
  std::time_t m_lastActivity = std::time(nullptr);
  WSAEVENT m_socketEvent = nullptr;
  bool m_exitNoticeSent = false;
  bool m_sessionsEnabled = false;
  bool m_running = false;

  CHttpMessageParser m_parser;
  std::shared_ptr<CSession> m_session;
  bool m_sessionIsNew = false;
  CString m_lastMethodText;
  CString m_lastUrl;
  FILETIME m_lastIfModifiedSince;
  LONG m_status = 0;
};
