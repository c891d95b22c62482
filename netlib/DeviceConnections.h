// The outbound connection of each device, for the documents a program sends its devices (the
// controller's action lists to "/control", the jukebox's event notifications to "/events"): opened
// through the client-socket manager the first time a device is sent to and kept for later sends, each
// document POSTed as text/xml. A document sent while the connection is being made is not queued: the
// caller keeps it and sends it again (Resend) once the connection reports itself up. A device whose
// connection thread has ended gets a new connection with its next document.
//
// The owner window's thread only. The connections' notices go to the client-socket manager's owner,
// which hands their errors to GiveUpAfterError.
#pragma once

#include <functional>
#include <map>

#include "netlib/ClientSocketManager.h"
#include "platform/core/CString.h"
#include "platform/core/WinTypes.h"

class CDeviceConnections {
 public:
  // What Send and Resend give.
  enum : LONG {
    kQueued = 1,         // the request is queued on a connection that is up
    kConnecting = 0,     // the connection is being made: nothing was queued
    kNotOpened = -1,     // Send: no connection could be opened; Resend: the device has none
    kNotConnected = -2,  // the connection's state could not be read, it is not up, or it refused the request
    kThreadGone = -3,    // Resend: the device's connection thread has ended
    kNotMapped = -4,     // Send: the new connection could not be recorded for the device (it is ended)
    kUnknownState = -5,  // the connection reported a state it has no meaning for
  };
  // The names the log lines give the two operations ("SendXMLCommand", "ReSendXMLCommand").
  struct Names {
    const char* send;
    const char* resend;
  };
  using Logger = std::function<void(const CString& text)>;

  CDeviceConnections(CClientSocketManager& clients, const char* path, Names names, Logger log);
  CDeviceConnections(const CDeviceConnections&) = delete;
  CDeviceConnections& operator=(const CDeviceConnections&) = delete;

  // POSTs `document` to the device at address:port over its connection, opening one when it has
  // none. `threadId`, when given, receives the connection's thread id on kQueued.
  LONG Send(DWORD device, const CString& address, WORD port, const CString& document, DWORD* threadId = nullptr);
  // POSTs `document` over the device's connection only when it is up (the connected notice came).
  LONG Resend(DWORD device, const CString& document, DWORD* threadId = nullptr);
  // An error notice of a connection. True when the connection is given up: the error says it is lost
  // or the device cannot be reached at all, or the connection is not up, so nothing waiting on it will
  // be answered. A close is then queued to it; the caller gives up what waited.
  bool GiveUpAfterError(DWORD threadId, LONG error);

  // Records `threadId` as the device's connection; false, and nothing changed, when the device or the
  // thread already has an entry.
  bool Add(DWORD device, DWORD threadId);
  bool Find(DWORD device, DWORD& threadId) const;
  // The device of a connection thread; 0 when it is none of them.
  DWORD DeviceOf(DWORD threadId) const;
  // Forgets a connection whose thread has ended, so the device's next document opens a new one.
  void Forget(DWORD threadId);
  // Ends every connection (waits about 10 s at most) and forgets them all; true when all ended.
  BOOL CloseAll();

 private:
  bool Post(DWORD threadId, const CString& document);
  void Log(const char* operation, const CString& text) const;

  CClientSocketManager& m_clients;
  CString m_path;
  Names m_names;
  Logger m_log;
  std::map<DWORD, DWORD> m_deviceToThread;
  std::map<DWORD, DWORD> m_threadToDevice;
};
