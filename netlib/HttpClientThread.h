// An outbound connection, made by the outbound connection map (CClientSocketManager): it connects to
// a peer when told, writes the owner's requests and hands each response it reads to the owner window.
// It lives until it is told to end, also through closes and new connects.
//
// Other threads reach it through the map (PostCommand, GetState); it reaches the map only through
// the registry they share, which outlives it. A connect that is not answered in kConnectTimeoutMs
// fails; a connected link does not time out.
#pragma once

#include <chrono>
#include <memory>

#include "netlib/HttpConnectionThread.h"

class CClientSocketManager;
class CClientRegistry;

class CHttpClientThread : public CHttpConnectionThread {
 public:
  // An outbound connect that is not answered in this time (a peer whose packets are dropped) fails
  // as a refused one does, with WSAETIMEDOUT, instead of after the system's two minutes.
  static constexpr DWORD kConnectTimeoutMs = 5000;

  CHttpClientThread() = default;

  BOOL SetClientManager(CClientSocketManager* manager);

 protected:
  void OnThreadEnding() override;
  bool EndsWithItsConnection() const override { return false; }
  void RunRoleCommand(CHttpCommand& command) override;
  DWORD MillisecondsToDeadline() const override;
  void OnDeadline() override;
  bool OnConnectAnswered(int error) override;
  void OnMessage() override;
  void OnInvalidMessage() override;

 private:
  LONG ConnectStart(CHttpConnect* target);
  // A connect that failed or timed out: the socket is closed and the owner told.
  void ConnectFailed(const char* text, int error);
  LONG HTTPWriteReq(CHttpRequest* request);
  // A message the client cannot take: the stream is beyond repair and the connection closes.
  void DropBrokenStream();

  std::shared_ptr<CClientRegistry> m_clients;
  CString m_remoteHost;
  WORD m_remotePort = 0;
  sockaddr_in m_remoteAddress{};
  std::chrono::steady_clock::time_point m_connectStart{};
};
