// The command queue of a socket worker thread (an HTTP connection, the listener, the audio box's TCP
// client): blocks that other threads post and the worker takes, in order, at every turn.
//
// Each block belongs to exactly one party at a time. A block Post accepted is the queue's, and the
// worker's once it is taken; a refused block stays the caller's, who must free it. At most kMaxQueued
// blocks wait, except the worker's ending command, which is taken even then: commands stuck behind a
// peer that stopped reading must not keep the worker from ending. Once the worker has cleaned up
// (Close) the queue frees what it holds and refuses every later block, since nobody would free it.
#pragma once

#include <algorithm>
#include <deque>
#include <memory>

#include "platform/core/Handle.h"
#include "platform/core/Sync.h"
#include "platform/core/WinTypes.h"

template <class Block>
class CCommandQueue {
 public:
  static constexpr int kMaxQueued = 11;

  CCommandQueue() = default;
  CCommandQueue(const CCommandQueue&) = delete;
  CCommandQueue& operator=(const CCommandQueue&) = delete;
  ~CCommandQueue() {
    for (Block* block : m_blocks) delete block;
    if (m_wake != nullptr) CloseHandle(m_wake);
  }

  // Makes the event that wakes the worker when a block arrives (auto-reset); false when it cannot be
  // made. Until then every block is refused.
  bool Open() {
    if (m_wake == nullptr) m_wake = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    return m_wake != nullptr;
  }
  // What the worker waits on beside its socket.
  HANDLE WakeEvent() const { return m_wake; }

  // Queues `block` and wakes the worker. False, and the block stays the caller's: before Open, after
  // Close, when the lock times out, or when kMaxQueued blocks wait and `ending` is false.
  bool Post(Block* block, bool ending) {
    if (block == nullptr || m_wake == nullptr) return false;
    CSingleLock lock(&m_lock);
    if (!lock.Lock(qh::kTableLockTimeout) || m_closed) return false;
    if (static_cast<int>(m_blocks.size()) >= kMaxQueued && !ending) return false;
    m_blocks.push_back(block);
    // Once queued the block is the worker's whatever the wake-up does (the worker drains its queue at
    // every turn): answering false here would leave it owned twice.
    SetEvent(m_wake);
    return true;
  }

  // Takes the first block that `canRunNow` accepts; the blocks before it keep their places (a command
  // that must wait for a write lets a close or an end go ahead of it). The number of blocks left
  // queued, with `taken` set, or 0 and `taken` empty when no block can run now; -1 when the lock
  // times out.
  template <class CanRunNow>
  LONG Take(std::unique_ptr<Block>& taken, CanRunNow canRunNow) {
    taken.reset();
    CSingleLock lock(&m_lock);
    if (!lock.Lock(qh::kTableLockTimeout)) return -1;
    const auto next =
        std::find_if(m_blocks.begin(), m_blocks.end(), [&](const Block* queued) { return canRunNow(*queued); });
    if (next == m_blocks.end()) return 0;
    taken.reset(*next);
    m_blocks.erase(next);
    return static_cast<LONG>(m_blocks.size());
  }

  // The blocks waiting; -1 when the lock times out.
  int Count() {
    CSingleLock lock(&m_lock);
    if (!lock.Lock(qh::kTableLockTimeout)) return -1;
    return static_cast<int>(m_blocks.size());
  }

  // The worker has cleaned up: the waiting blocks are freed and every later one is refused.
  void Close() {
    CSingleLock lock(&m_lock);
    if (!lock.Lock(qh::kTableLockTimeout)) return;
    m_closed = true;
    for (Block* block : m_blocks) delete block;
    m_blocks.clear();
  }

 private:
  CCriticalSection m_lock;
  std::deque<Block*> m_blocks;
  bool m_closed = false;
  HANDLE m_wake = nullptr;
};
