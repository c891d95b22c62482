// What the listener shares with its handler threads: the map of live handlers, the count of threads
// that may still call back, the session table, the room their uploads share and where the listener's
// notices go.
//
// The listener and every handler hold it through a shared pointer, so a handler that outlives a
// listener whose shutdown wait ran out still finds its map, its sessions and a notice target that
// knows notices are off: no handler ever reaches freed memory.
#pragma once

#include <atomic>
#include <map>

#include "netlib/LiveThreadCount.h"
#include "netlib/Sessions.h"
#include "netlib/ThreadBlocks.h"
#include "netlib/UploadRoom.h"
#include "platform/core/CString.h"
#include "platform/core/Sync.h"
#include "platform/core/WinTypes.h"

class CHttpHandlerThread;

class CHandlerRegistry {
 public:
  // 0 removed; -1 not in the map; -2 map lock time-out. Reports the new count to the owner.
  LONG Remove(DWORD threadId);
  // Takes the handler out of the map and its peer's count; false when it was not in the map. The map
  // lock is held.
  bool EraseLocked(DWORD threadId);
  // A handler's last call: out of the map, and no longer counted as a thread that may call back.
  void HandlerEnded(DWORD threadId);
  // Posts a listener notice to the owner while notices are on.
  void Notify(WPARAM code, const CString& text, LONG value);
  // The connections each peer address holds, counted from the handler's entry in the map to its
  // removal; the map lock is held.
  int PeerConnections(ULONG address) const;
  // Counts the handler's connection to its peer until Remove.
  void AddPeerConnection(DWORD threadId, ULONG address);

  CCriticalSection mapLock;
  std::map<DWORD, CHttpHandlerThread*> handlers;
  std::map<DWORD, ULONG> peerOfHandler;  // under mapLock
  std::map<ULONG, int> peerConnections;  // under mapLock
  LiveThreadCount liveHandlers;
  CSessionManager sessions;
  std::atomic<LONG> listenerState{0};
  std::atomic<bool> noticesOn{true};
  std::atomic<DWORD> listenerThreadId{0};
  CHttpRequestReader requestReader;  // set before the first handler starts; may be empty
  DWORD writtenNoticeHoldMs = 0;     // set before the first handler starts; 0: notices go at once
  CUploadRoom uploadRoom;            // its floor set before the first handler starts; 0: uploads may fill the disk
  HWND owner = nullptr;     // set before the first handler starts
  UINT serverMessage = 0;   // set before the first handler starts
};
