/*
 * Creates outbound client threads, records them by thread id in the shared registry's map, and
 * forwards commands and state queries to them under the map lock, giving up after the table lock
 * time-out. The live-thread count is raised before a thread runs, so CloseAll can wait for every
 * started thread, including one that never entered the map.
 */
#include "netlib/ClientSocketManager.h"

#include <new>

CClientSocketManager::~CClientSocketManager() {
  // CloseAll waits a while (LiveThreadCount::kEndWaitMs); a client still busy after that keeps the
  // registry alive by itself.
  CloseAll();
}

BOOL CClientSocketManager::SetOwner(HWND owner, UINT message) {
  m_owner = owner;
  m_message = message;
  return TRUE;
}

CHttpClientThread* CClientSocketManager::OpenClientSocket() {
  auto* client = new (std::nothrow) CHttpClientThread;
  if (client == nullptr) return nullptr;
  // No upload folder: a PUT arriving on an outbound connection is refused, never written anywhere.
  if (!client->CreateThread(CREATE_SUSPENDED) || !client->Init(m_owner, m_message) ||
      !client->SetClientManager(this)) {
    delete client;
    return nullptr;
  }
  DWORD threadId = client->m_nThreadID;
  // Counted before the thread runs, so the count already includes the thread by the time it ends
  // and lowers it.
  m_liveClients.Add();
  DWORD previous = client->ResumeThread();
  // ResumeThread returns the prior suspend count, which is 1 after CREATE_SUSPENDED or 0 if the
  // thread was already running; any other value is treated as failure, and the count is lowered
  // again.
  if (previous != 0 && previous != 1) {
    m_liveClients.Done();
    delete client;
    return nullptr;
  }
  CSingleLock lock(&m_mapLock);
  if (lock.Lock(qh::kTableLockTimeout) && m_connections.emplace(threadId, client).second) return client;
  // A running thread that nobody could reach again is ended at once; it removes itself.
  auto* end = new CHttpCommand(HTTP_CMD_END);
  if (!client->PostCommand(end)) delete end;
  return nullptr;
}

CHttpClientThread* CClientSocketManager::Find(DWORD threadId) {
  CSingleLock lock(&m_mapLock);
  if (!lock.Lock(qh::kTableLockTimeout)) return nullptr;
  auto it = m_connections.find(threadId);
  return it == m_connections.end() ? nullptr : it->second;
}

LONG CClientSocketManager::Remove(DWORD threadId) { return m_registry->Remove(threadId); }

void CClientSocketManager::ClientEnded(DWORD threadId) { m_registry->ClientEnded(threadId); }

BOOL CClientSocketManager::PostCommand(DWORD threadId, CHttpCommand* command) {
  CSingleLock lock(&m_mapLock);
  if (!lock.Lock(qh::kTableLockTimeout)) return FALSE;
  auto it = m_connections.find(threadId);
  if (it == m_connections.end()) return FALSE;
  return it->second->PostCommand(command);
}

LONG CClientSocketManager::GetState(DWORD threadId) {
  CSingleLock lock(&m_mapLock);
  if (!lock.Lock(qh::kTableLockTimeout)) return -1;
  auto it = m_connections.find(threadId);
  if (it == m_connections.end()) return -2;
  return it->second->GetState();
}

int CClientSocketManager::GetCount() {
  CSingleLock lock(&m_mapLock);
  if (!lock.Lock(qh::kTableLockTimeout)) return -1;
  return static_cast<int>(m_connections.size());
}

// Returns how many clients were asked to end, or -1 on a lock time-out; a command that a client
// refuses is freed here.
int CClientSocketManager::PostEndToAll() {
  CSingleLock lock(&m_mapLock);
  if (!lock.Lock(qh::kTableLockTimeout)) return -1;
  for (auto& [id, client] : m_connections) {
    auto* end = new CHttpCommand(HTTP_CMD_END);
    if (!client->PostCommand(end)) delete end;
  }
  return static_cast<int>(m_connections.size());
}

BOOL CClientSocketManager::CloseAll() {
  int count = PostEndToAll();
  if (count < 0) return FALSE;
  if (count == 0) return TRUE;
  // While it waits, the count is given a callback that posts the ending command again; if the wait
  // still fails, the result is true only when the map has emptied anyway.
  if (m_liveClients.WaitForZeroAsking([this] { PostEndToAll(); })) return TRUE;
  return GetCount() == 0;
}
