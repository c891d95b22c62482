/*
 * Keeps a room's floor and the running sum of its live promises under one mutex, which each room
 * method takes once. Promise, Recheck and Written all go through Look, which sets the disk's free
 * space against the floor and what the other uploads were promised. Written and Release hand bytes
 * back through Shrink. A promise is given back when it is released, moved over or destroyed.
 */
#include "netlib/UploadRoom.h"

#include <algorithm>
#include <utility>

void CUploadRoom::SetFloor(ULONGLONG bytes) {
  std::lock_guard guard(m_lock);
  m_floorBytes = bytes;
}

ULONGLONG CUploadRoom::Floor() {
  std::lock_guard guard(m_lock);
  return m_floorBytes;
}

ULONGLONG CUploadRoom::Promised() {
  std::lock_guard guard(m_lock);
  return m_promisedBytes;
}

// Called with the room locked. Written as subtractions, so no floor or promise, however large, wraps.
CUploadRoom::Verdict CUploadRoom::Look(ULONGLONG bytes, ULONGLONG promisedToOthers, const FreeSpaceProbe& probe) const {
  Verdict verdict;
  verdict.floorBytes = m_floorBytes;
  verdict.promisedToOthers = promisedToOthers;
  verdict.bytes = bytes;
  // Any of these leaves fits at true: no floor, no probe, or a probe that fails.
  if (m_floorBytes == 0 || !probe || !probe(verdict.freeBytes)) return verdict;
  const ULONGLONG free = verdict.freeBytes;
  // For example, 10 GB free, a 2 GB floor and 5 GB promised to others leave 3 GB, so an upload of
  // 4 GB is refused.
  verdict.fits = free >= m_floorBytes && free - m_floorBytes >= promisedToOthers &&
                 free - m_floorBytes - promisedToOthers >= bytes;
  return verdict;
}

CUploadRoom::Verdict CUploadRoom::Promise(ULONGLONG bytes, const FreeSpaceProbe& probe, CUploadPromise& promise) {
  // The old promise is released before the guard is taken because Release reaches Shrink, which
  // locks m_lock itself; doing it under the guard would lock the same mutex twice when the old
  // promise belongs to this room.
  promise.Release();
  std::lock_guard guard(m_lock);
  const Verdict verdict = Look(bytes, m_promisedBytes, probe);
  // With no floor nothing is recorded. A fit found while the disk could not be read is still
  // recorded.
  if (!verdict.fits || m_floorBytes == 0) return verdict;
  m_promisedBytes += bytes;
  promise.m_room = this;
  promise.m_bytes = bytes;
  return verdict;
}

CUploadRoom::Verdict CUploadRoom::Recheck(const CUploadPromise& promise, const FreeSpaceProbe& probe) {
  std::lock_guard guard(m_lock);
  // The others' share is the sum minus this promise; the sum includes this promise while it is
  // live, so the subtraction cannot go below zero.
  return Look(promise.m_bytes, m_promisedBytes - promise.m_bytes, probe);
}

void CUploadRoom::Shrink(CUploadPromise& promise, ULONGLONG bytes) {
  std::lock_guard guard(m_lock);
  // Clamped, so that writing more than was promised cannot take either counter below zero: a
  // promise of 100 followed by Written(150) takes 100 from each.
  const ULONGLONG taken = std::min(bytes, promise.m_bytes);
  promise.m_bytes -= taken;
  m_promisedBytes -= taken;
}

// The source is left holding nothing, so its destructor gives nothing back a second time.
CUploadPromise::CUploadPromise(CUploadPromise&& other) noexcept
    : m_room(std::exchange(other.m_room, nullptr)), m_bytes(std::exchange(other.m_bytes, 0)) {}

CUploadPromise& CUploadPromise::operator=(CUploadPromise&& other) noexcept {
  if (this != &other) {
    Release();
    m_room = std::exchange(other.m_room, nullptr);
    m_bytes = std::exchange(other.m_bytes, 0);
  }
  return *this;
}

void CUploadPromise::Written(ULONGLONG bytes) {
  if (m_room) m_room->Shrink(*this, bytes);
}

CUploadRoom::Verdict CUploadPromise::Recheck(const CUploadRoom::FreeSpaceProbe& probe) {
  if (!m_room) return CUploadRoom::Verdict{};  // nothing promised: no floor to keep
  return m_room->Recheck(*this, probe);
}

void CUploadPromise::Release() {
  if (!m_room) return;
  m_room->Shrink(*this, m_bytes);
  // Clearing the room makes a later Release or the destructor do nothing.
  m_room = nullptr;
}
