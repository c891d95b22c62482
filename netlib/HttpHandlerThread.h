// An inbound connection, made by the listener for one accepted socket: it reads requests, hands them
// to the owner window, writes the owner's replies (text, a file or 304) and answers faults itself. It
// keeps the connection's session, the form and query variables of its last request, the upload being
// received and the written notice it holds back; the connection times out. The thread ends when its
// connection closes.
//
// Other threads reach it only under the listener's map lock (CServerThread::PostToHandler,
// GetHandlerRequestParams); it reaches the listener only through the registry they share, which
// outlives it.
//
// Time-outs: a request whose header or body stalls, or a reply the peer stops reading, is closed after
// the request time-out (a stalled request is answered 408 first); a kept connection with nothing under
// way after the idle time-out.
#pragma once

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "netlib/HttpConnectionThread.h"
#include "netlib/UploadRoom.h"

class CServerThread;
class CHandlerRegistry;
class CSession;

class CHttpHandlerThread : public CHttpConnectionThread {
 public:
  // While an upload's body is written, the free space of its disk is looked at again after this many
  // bytes: often enough that the floor holds within a megabyte of what others write meanwhile, seldom
  // enough to cost nothing. What the uploads write themselves is held by their promises all the way.
  static constexpr ULONGLONG kUploadRoomCheckBytes = 1024 * 1024;
  // Promised to an upload beyond its body: its file's last block, partly filled, takes a whole block
  // of the disk (blocks of up to 64 KiB).
  static constexpr ULONGLONG kUploadBlockAllowanceBytes = 64 * 1024;

  CHttpHandlerThread();
  ~CHttpHandlerThread() override;

  // Uploads go under `uploadFolder`; without one the connection refuses PUT requests.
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
  // Time-outs of the connection (0: none); set before SetSocket.
  void SetTimeouts(DWORD requestTimeoutMs, DWORD idleTimeoutMs);

  // The form and query variables of the request parsed last (names without case).
  BOOL GetRequestParam(const CString& name, CString& value);
  BOOL BeginRequestParams();
  BOOL GetNextRequestParam(CString& name, CString& value);
  // A copy of the whole map; false on a lock time-out.
  BOOL CopyRequestParams(RequestParamMap& params);

 protected:
  void OnThreadStarted() override;
  void OnThreadEnding() override;
  bool EndsWithItsConnection() const override { return m_hadSocket; }
  void RunRoleCommand(CHttpCommand& command) override;
  DWORD MillisecondsToDeadline() const override;
  void OnDeadline() override;
  void OnMessage() override;
  void OnInvalidMessage() override;
  void DropIncomingBody() override { CloseUpload(false); }
  void ReportWritten(const CString& text, LONG bytes) override;
  void PostHeldNotices() override { PostHeldWritten(); }

 private:
  // Connection.
  void TakeSocket(SOCKET s, CServerThread* server, BOOL sessionsEnabled);
  bool SelectSocket(const char* who);
  void Connected();
  DWORD MillisecondsToTimeout() const;
  void OnTimeout();

  // Requests.
  void FindOrCreateSession();
  void DecodeParameters(std::string_view input);
  CHttpResponse* MakeRequestBlock();

  // Uploads.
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

  // Replies.
  LONG HTTPWriteResp(CHttpResponse* reply);
  LONG WriteHttpFile(CHttpResponse* reply);
  LONG WriteHttp304Resp(CHttpResponse* reply);
  // A file reply whose file cannot be sent (`error`: errno) is answered with the status that says why.
  LONG AnswerFileNotSent(std::unique_ptr<CHttpResponse> reply, int error);
  // A fault answered with no body, or with `text` as plain text.
  void AnswerFault(int status, const char* reason, const CString& text = {});

  // The written notice of a kept connection's reply may wait for the next request (see
  // CServerThread::SetWrittenNoticeHold); anything else posted sends it first.
  bool HoldsWrittenNotices() const;
  void HoldWritten(const CString& text, LONG bytes);
  void PostHeldWritten();
  DWORD MillisecondsToPostHeld() const;

  std::shared_ptr<CHandlerRegistry> m_handlers;
  bool m_hadSocket = false;
  bool m_selectPending = false;  // a socket taken by TakeAcceptedSocket, not selected yet
  sockaddr_in m_acceptedPeer{};  // from TakeAcceptedSocket, for the connected notice; else zero
  DWORD m_requestTimeoutMs = 0;
  DWORD m_idleTimeoutMs = 0;

  bool m_sessionsEnabled = false;
  std::shared_ptr<CSession> m_session;
  bool m_sessionIsNew = false;
  FILETIME m_lastIfModifiedSince;

  CCriticalSection m_paramLock;
  RequestParamMap m_params;
  RequestParamMap::const_iterator m_paramCursor;

  CString m_uploadFolder;
  CUploadPromise m_uploadPromise;  // of m_handlers' room, so declared after it: it goes first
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

  std::unique_ptr<CHttpNotice> m_heldWritten;
  std::chrono::steady_clock::time_point m_heldUntil{};
};
