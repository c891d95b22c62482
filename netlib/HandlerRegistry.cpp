/*
 * Keeps the live-handler map and its per-peer connection counts in step, and posts listener
 * notices to the owner window. Remove updates both under the map lock, then reports the new
 * handler count.
 */
#include "netlib/HandlerRegistry.h"

#include <string>

#include "netlib/ThreadBlocks.h"
#include "platform/ui/WinUser.h"

LONG CHandlerRegistry::Remove(DWORD threadId) {
  CSingleLock lock(&mapLock);
  if (!lock.Lock(qh::kTableLockTimeout)) return -2;
  if (!EraseLocked(threadId)) return -1;
  LONG count = static_cast<LONG>(handlers.size());
  // The map lock is given up before the notice is posted.
  lock.Unlock();
  Notify(NOTICE_HANDLER_ENDED, CString("Connection Count: ") + CString(std::to_string(count)), count);
  return 0;
}

bool CHandlerRegistry::EraseLocked(DWORD threadId) {
  if (handlers.erase(threadId) == 0) return false;
  if (auto peer = peerOfHandler.find(threadId); peer != peerOfHandler.end()) {
    // A peer's entry goes when its count reaches zero; e.g. two handlers from one address count 2,
    // then 1, then the entry is erased.
    if (--peerConnections[peer->second] <= 0) peerConnections.erase(peer->second);
    peerOfHandler.erase(peer);
  }
  return true;
}

int CHandlerRegistry::PeerConnections(ULONG address) const {
  auto it = peerConnections.find(address);
  return it == peerConnections.end() ? 0 : it->second;
}

void CHandlerRegistry::AddPeerConnection(DWORD threadId, ULONG address) {
  // A second call for the same handler counts nothing.
  if (peerOfHandler.emplace(threadId, address).second) ++peerConnections[address];
}

void CHandlerRegistry::HandlerEnded(DWORD threadId) {
  Remove(threadId);
  liveHandlers.Done();
}

void CHandlerRegistry::Notify(WPARAM code, const CString& text, LONG value) {
  if (!owner || !noticesOn) return;
  auto* notice = new CServerNotice;
  notice->m_code = value;
  notice->m_text = text;
  notice->m_listenerState = static_cast<DWORD>(listenerState.load());
  notice->m_threadId = listenerThreadId;
  // When the post fails the notice is deleted here; otherwise it travels with the message.
  if (!PostMessage(owner, serverMessage, code, reinterpret_cast<LPARAM>(notice))) delete notice;
}
