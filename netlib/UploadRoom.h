// The room the uploads of one server share on the disk of its upload folder: the free space they must
// leave (the floor) and the bytes each upload under way has been promised and not yet handed to its
// file. Every upload takes a promise for its whole body before any byte of it is read, and its look at
// the disk counts what the others were promised as gone: uploads that start together cannot each find
// the same room and take it several times over.
//
// The free space is read while the room is locked, and a promise shrinks only by bytes already written
// to its file (unbuffered, so the file system has counted them): the bytes of an upload count in the
// free space or in its promise, never in neither, so a look at the room never finds more than there is.
#pragma once

#include <functional>
#include <mutex>

#include "platform/core/WinTypes.h"

class CUploadPromise;

class CUploadRoom {
 public:
  // Reads the free bytes of the disk; false when they cannot be read.
  using FreeSpaceProbe = std::function<bool(ULONGLONG& freeBytes)>;

  // What a look at the room found: whether the upload fits, and what stood against it for the log.
  struct Verdict {
    bool fits = true;
    ULONGLONG floorBytes = 0;
    ULONGLONG freeBytes = 0;
    ULONGLONG promisedToOthers = 0;  // to the other uploads under way, not yet on the disk
    ULONGLONG bytes = 0;             // the upload's own, still to come
  };

  CUploadRoom() = default;
  CUploadRoom(const CUploadRoom&) = delete;
  CUploadRoom& operator=(const CUploadRoom&) = delete;

  // 0 keeps no floor: every upload fits and none is promised anything.
  void SetFloor(ULONGLONG bytes);
  ULONGLONG Floor();
  // Promises `bytes` to a new upload in `promise` (which gives up what it held first) when the free
  // space, less what the uploads under way are still promised, keeps the floor after them too. A free
  // space that cannot be read refuses nothing (a write that meets a full disk still fails), and the
  // promise is taken all the same, so the others keep counting it.
  Verdict Promise(ULONGLONG bytes, const FreeSpaceProbe& probe, CUploadPromise& promise);
  // The bytes promised to all uploads under way.
  ULONGLONG Promised();

 private:
  friend class CUploadPromise;
  Verdict Look(ULONGLONG bytes, ULONGLONG promisedToOthers, const FreeSpaceProbe& probe) const;
  Verdict Recheck(const CUploadPromise& promise, const FreeSpaceProbe& probe);
  void Shrink(CUploadPromise& promise, ULONGLONG bytes);

  std::mutex m_lock;
  ULONGLONG m_floorBytes = 0;
  ULONGLONG m_promisedBytes = 0;  // under m_lock: the sum of every live promise
};

// One upload's share of its room, given back when the upload ends (or the object goes). Move-only; the
// room must outlive it (the server's registry, which every connection holds, owns the room).
class CUploadPromise {
 public:
  CUploadPromise() = default;
  ~CUploadPromise() { Release(); }
  CUploadPromise(CUploadPromise&& other) noexcept;
  CUploadPromise& operator=(CUploadPromise&& other) noexcept;
  CUploadPromise(const CUploadPromise&) = delete;
  CUploadPromise& operator=(const CUploadPromise&) = delete;

  // The bytes still promised.
  ULONGLONG Bytes() const { return m_bytes; }
  // `bytes` of the body went to the file: they now count in the disk's free space, not here.
  void Written(ULONGLONG bytes);
  // Whether the disk, less every promise of the room (this one with them), still keeps the floor:
  // other writers (the merge, a copy by hand) may take the room while a body arrives.
  CUploadRoom::Verdict Recheck(const CUploadRoom::FreeSpaceProbe& probe);
  // Gives the rest of the promise back.
  void Release();

 private:
  friend class CUploadRoom;
  CUploadRoom* m_room = nullptr;
  ULONGLONG m_bytes = 0;
};
