// What every TCP connection that speaks HTTP/1.x has, on a worker thread of its own: the socket, the
// wait on its socket event and its command event, the reading of messages, the writing of texts and
// files, the close, and the notices it posts to its owner window. The two roles build on it: an
// inbound handler made by the listener (CHttpHandlerThread) and an outbound client made by the
// outbound connection map (CHttpClientThread).
//
// Other threads touch it only through PostCommand, GetState and GetLinkState (and what a role adds).
// The object deletes itself when its thread ends. A peer that half-closes still gets the reply it is
// owed, and the thread sleeps meanwhile.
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
#include "platform/core/CString.h"
#include "platform/core/Sync.h"
#include "platform/core/Thread.h"
#include "platform/sock/WinSock2.h"

struct HttpHeaderContext;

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

class CHttpConnectionThread : public CWinThread {
 public:
  static constexpr int kMaxQueuedCommands = CCommandQueue<CHttpCommand>::kMaxQueued;

  ~CHttpConnectionThread() override;

  BOOL Init(HWND owner, UINT noticeMessage);
  // Queues a command. The block has exactly one owner at any time: on true it belongs to the thread
  // (which frees it, also when the connection ends first); on false (the thread is not initialised or
  // has ended, the queue lock times out, or 11 blocks are already queued and it is no end command) it
  // stays the caller's, who must free it or keep it: nobody else ever will.
  BOOL PostCommand(CHttpCommand* command);
  // CONNECTION_CLOSED / CONNECTING / CONNECTED, or -1 when the state lock times out.
  LONG GetState();
  virtual void WaitOnEvent();
  static UINT ThreadProc(LPVOID param);

  // Test views of the thread's state.
  LONG GetLinkState() const { return m_linkState.load(); }
  int GetQueuedCount();

 protected:
  CHttpConnectionThread();

  // What the role adds to the run. Started: the first thing its thread does. Ending: the last touch
  // of the registry the role shares with its listener or map, which may go after it.
  virtual void OnThreadStarted() {}
  virtual void OnThreadEnding() = 0;
  // Whether the thread ends once its connection has closed (or goes on taking commands).
  virtual bool EndsWithItsConnection() const = 0;
  // The role's commands (those beyond close, idle check and end); an unknown one is dropped.
  virtual void RunRoleCommand(CHttpCommand& command) = 0;
  // How long the thread may sleep before the role has something due, and what it does then.
  virtual DWORD MillisecondsToDeadline() const = 0;
  virtual void OnDeadline() = 0;
  // An outbound connect was answered; false when it failed and the events that came with it are
  // not to be looked at.
  virtual bool OnConnectAnswered(int /*error*/) { return true; }
  // A message was read whole (the link is idle, the method and URL noted), or could not be read.
  virtual void OnMessage() = 0;
  virtual void OnInvalidMessage() = 0;
  // The connection closes or the thread cleans up: a body being received is given up.
  virtual void DropIncomingBody() {}
  // The written notice of the reply just sent (the role may hold it back).
  virtual void ReportWritten(const CString& text, LONG bytes) { Notify(NOTICE_WRITTEN, text, bytes); }
  // Anything the role holds back goes out before each other notice.
  virtual void PostHeldNotices() {}

  // Connection.
  // The peer as the listener got it from accepting; any other socket is asked for it.
  void OnConnected(const sockaddr_in& knownPeer = sockaddr_in{});
  void CloseSocket();
  void Cleanup(bool orderly);
  void SetConnectionState(LONG state);
  void Renew() { m_lastActivity = std::time(nullptr); }
  void MarkProgress() { m_lastProgress = std::chrono::steady_clock::now(); }
  // Milliseconds from now until `deadline`, 0 once it has passed.
  static DWORD MillisecondsUntil(std::chrono::steady_clock::time_point deadline);

  // Reading.
  void ParseHTTP();
  // The parsed message as a block for the owner.
  CHttpResponse* MakeMessageBlock();

  // Writing. StartWriting is false (the owner told) when there is no socket.
  bool StartWriting(const char* who);
  HttpHeaderContext HeaderContext(const CString& host) const;
  // Sends a whole message's text.
  LONG WriteText(std::string text);
  // Sends a file reply: its header, then exactly `length` bytes of the open `file`, which it owns.
  LONG WriteFile(std::string header, std::FILE* file, ULONGLONG length);

  // Notices.
  void Notify(WPARAM code, const CString& text, LONG value);
  void NotifyError(const CString& text, LONG code) { Notify(NOTICE_ERROR, text, code); }
  void NotifyInfo(const CString& text) { Notify(NOTICE_INFO, text, 0); }
  bool PostBlock(WPARAM code, LPARAM block);
  // A notice as Notify would post it, without posting it.
  std::unique_ptr<CHttpNotice> MakeNotice(const CString& text, LONG value);

  CCommandQueue<CHttpCommand> m_queue;
  SOCKET m_socket = INVALID_SOCKET;
  WSAEVENT m_socketEvent = nullptr;
  std::atomic<LONG> m_linkState{LINK_NOT_INITIALISED};  // read by other threads through GetLinkState
  LONG m_parseState = 0;  // 0: the next read starts a message
  CHttpMessageParser m_parser;
  // The stream's progress: when the current message began to arrive, when bytes last moved either
  // way, whether the peer has sent a byte since the connection opened.
  std::chrono::steady_clock::time_point m_messageStart{};
  std::chrono::steady_clock::time_point m_lastProgress{};
  bool m_peerSpoke = false;
  bool m_closePending = false;
  bool m_readPending = false;
  bool m_closeAfterWrite = false;
  // What the written line names: the message answered and the status of the reply (0: a request).
  CString m_lastMethodText;
  CString m_lastUrl;
  LONG m_writtenStatus = 0;
  HWND m_owner = nullptr;
  UINT m_noticeMessage = HTTP_DEFAULT_NOTICE_MESSAGE;
  bool m_noticesOn = true;

 private:
  void Turn();
  bool DrainCommands();
  LONG TakeCommand();
  LONG RunCommand(CHttpCommand& command);
  void WaitForEvents();
  bool OwesReplyBeforeClosing() const;
  void BeginReading();
  void HandleNetworkEvents();
  int CheckIdle(LONG seconds);
  void PostThreadIdNotice(WPARAM code);

  void SendContinue();
  int ReadSocket(char* buffer, int size);
  void OnMessageComplete();

  LONG WriteHttpOutput();
  LONG WriteFileOutput();
  // A write that cannot go on: the connection closes once the turn is over.
  void AbandonWrite();
  // Sends `bytes` from `offset` on, moving it and the bytes written: true when all went; false when the
  // socket would block (the rest goes at the next write event) or the send failed (said, write abandoned).
  bool SendFrom(const std::string& bytes, size_t& offset, const char* where);
  void CloseOutgoingFile();
  void WriteFinished();

  CCriticalSection m_stateLock;
  LONG m_connectionState = CONNECTION_CLOSED;
  bool m_peerHalfClosed = false;
  std::time_t m_lastActivity = std::time(nullptr);
  bool m_exitNoticeSent = false;
  bool m_running = false;

  std::FILE* m_outgoingFile = nullptr;
  ULONGLONG m_fileBytesLeft = 0;  // of the length the file reply's header announced
  std::string m_chunk;            // file-reply header, then one chunk of the file at a time
  size_t m_chunkOffset = 0;
  std::string m_pendingOutput;
  size_t m_outputOffset = 0;
  LONG m_bytesWritten = 0;
};
