/*
 * Keeps each device's outbound connection in two maps, device to thread and thread to device, kept
 * one-to-one, and turns sends into commands on the client socket manager. Send opens a connection
 * when the device has none or its thread has ended, and asks a closed one to connect. It queues
 * the document only once connected, so an early call returns kConnecting and the caller must send
 * again. Resend uses only an existing connection, and GiveUpAfterError closes one that will not
 * answer.
 */
#include "netlib/DeviceConnections.h"

#include <utility>

#include "netlib/ThreadBlocks.h"
#include "platform/core/CrtNumbers.h"
#include "platform/sock/WinSock2.h"

namespace {

CString ThreadNotFound(DWORD threadId) {
  CString text;
  text.Format("Could not find outbound socket with ThreadID %lX", static_cast<unsigned long>(threadId));
  return text;
}

}  // namespace

CDeviceConnections::CDeviceConnections(CClientSocketManager& clients, const char* path, Names names, Logger log)
    : m_clients(clients), m_path(path), m_names(names), m_log(std::move(log)) {}

// Nothing is logged without a logger; the text is prefixed with the operation name.
void CDeviceConnections::Log(const char* operation, const CString& text) const {
  if (m_log) m_log(CString(operation) + ": " + text);
}

// Builds a POST of the document as text/xml to the configured path; when the manager refuses the
// command, it is still ours and is freed here.
bool CDeviceConnections::Post(DWORD threadId, const CString& document) {
  auto* request = new CHttpRequest;
  request->m_method = HTTP_METHOD_POST;
  request->m_path = m_path;
  request->m_body = document;
  request->m_contentType = "text/xml";
  auto* command = new CHttpCommand(HTTP_CMD_WRITE_REQUEST, request);
  if (m_clients.PostCommand(threadId, command)) return true;
  delete command;
  return false;
}

LONG CDeviceConnections::Send(DWORD device, const CString& address, WORD port, const CString& document,
                              DWORD* sentOn) {
  DWORD threadId = 0;
  if (Find(device, threadId) && m_clients.Find(threadId) == nullptr) {
    // The connection's thread has ended: the device gets a new one rather than staying unreachable.
    Log(m_names.send, ThreadNotFound(threadId));
    Forget(threadId);
  }
  // Also reached right after Forget, so a stale mapping is replaced by a new thread in the same
  // call.
  if (!Find(device, threadId)) {
    CHttpClientThread* thread = m_clients.OpenClientSocket();
    if (thread == nullptr) {
      Log(m_names.send, "Could not open outbound socket for device " + Decimal(device));
      return kNotOpened;
    }
    threadId = thread->m_nThreadID;
    if (!Add(device, threadId)) {
      Log(m_names.send, "Could not add to map. DeviceID " + Decimal(device));
      // Nobody could reach the new connection again: it ends at once.
      auto* end = new CHttpCommand(HTTP_CMD_END);
      if (!m_clients.PostCommand(threadId, end)) delete end;
      return kNotMapped;
    }
  }
  // Only a connected thread gets the document. A closed one is asked to connect and a connecting
  // one is left alone; both answer kConnecting without queueing the document.
  const LONG state = m_clients.GetState(threadId);
  switch (state) {
    case CONNECTION_CLOSED: {
      auto* connect = new CHttpConnect;
      connect->m_host = address;
      connect->m_port = port;
      auto* command = new CHttpCommand(HTTP_CMD_CONNECT, connect);
      if (m_clients.PostCommand(threadId, command)) return kConnecting;
      delete command;
      break;
    }
    case CONNECTION_CONNECTING: return kConnecting;
    case CONNECTION_CONNECTED:
      if (!Post(threadId, document)) break;
      if (sentOn != nullptr) *sentOn = threadId;
      return kQueued;
    default:
      // -1: the state lock timed out; -2: the thread ended since.
      if (state >= 0) return kUnknownState;
      break;
  }
  // Reached when the connect or write command was refused, or when the state was negative.
  Log(m_names.send, "Socket no longer connected for DeviceID " + Decimal(device));
  return kNotConnected;
}

LONG CDeviceConnections::Resend(DWORD device, const CString& document, DWORD* sentOn) {
  DWORD threadId = 0;
  if (!Find(device, threadId)) {
    Log(m_names.resend, "Could not find outbound socket for DeviceID " + Decimal(device));
    return kNotOpened;
  }
  const LONG state = m_clients.GetState(threadId);
  if (state == -2) {
    Log(m_names.resend, ThreadNotFound(threadId));
    return kThreadGone;
  }
  // Any state not above CONNECTION_CONNECTING's value counts as not connected, including the -1
  // lock time-out, and so does a refused write.
  if (state <= CONNECTION_CONNECTING || !Post(threadId, document)) {
    CString text;
    text.Format("Socket no longer connected for DeviceID %lu, code %ld", static_cast<unsigned long>(device),
                static_cast<long>(state));
    Log(m_names.resend, text);
    return kNotConnected;
  }
  if (sentOn != nullptr) *sentOn = threadId;
  return kQueued;
}

bool CDeviceConnections::GiveUpAfterError(DWORD threadId, LONG error) {
  const LONG state = m_clients.GetState(threadId);
  // -1 is a state lock that timed out: the connection may well be up.
  const bool up = state == CONNECTION_CONNECTING || state == CONNECTION_CONNECTED || state == -1;
  // A connect or name lookup that failed, or a write to a closed socket: whatever the code, a
  // connection that is not up will never answer what waits on it.
  if (up && !IsPeerUnreachableError(static_cast<int>(error))) return false;
  // Answers true once a close is attempted, even when the command is refused and freed.
  auto* close = new CHttpCommand(HTTP_CMD_CLOSE);
  if (!m_clients.PostCommand(threadId, close)) delete close;
  return true;
}

bool CDeviceConnections::Add(DWORD device, DWORD threadId) {
  // A device or thread that is already mapped is refused, which keeps the two maps one-to-one.
  if (m_deviceToThread.count(device) != 0 || m_threadToDevice.count(threadId) != 0) return false;
  m_deviceToThread[device] = threadId;
  m_threadToDevice[threadId] = device;
  return true;
}

bool CDeviceConnections::Find(DWORD device, DWORD& threadId) const {
  const auto found = m_deviceToThread.find(device);
  if (found == m_deviceToThread.end()) return false;
  threadId = found->second;
  return true;
}

// Returns 0 when the thread belongs to no device.
DWORD CDeviceConnections::DeviceOf(DWORD threadId) const {
  const auto found = m_threadToDevice.find(threadId);
  return found == m_threadToDevice.end() ? 0 : found->second;
}

void CDeviceConnections::Forget(DWORD threadId) {
  const auto found = m_threadToDevice.find(threadId);
  if (found == m_threadToDevice.end()) return;
  const auto device = m_deviceToThread.find(found->second);
  // The device entry is removed only if it still names this thread, so a device already moved to a
  // newer thread keeps it.
  if (device != m_deviceToThread.end() && device->second == threadId) m_deviceToThread.erase(device);
  m_threadToDevice.erase(found);
}

BOOL CDeviceConnections::CloseAll() {
  const BOOL closed = m_clients.CloseAll();
  // The maps are cleared whatever CloseAll answers.
  m_deviceToThread.clear();
  m_threadToDevice.clear();
  return closed;
}
