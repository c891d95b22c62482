// The room uploads share on the disk of the upload folder: promises against the free space and the
// floor, what they count while bodies are written, and what many uploads at once are given.
#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>
#include <vector>

#include "netlib/UploadRoom.h"

namespace {

constexpr ULONGLONG kMiB = 1024 * 1024;
constexpr ULONGLONG kUnreadable = std::numeric_limits<ULONGLONG>::max();  // the disk's free space cannot be read

CUploadRoom::FreeSpaceProbe FreeSpace(ULONGLONG bytes) {
  return [bytes](ULONGLONG& freeBytes) {
    if (bytes == kUnreadable) return false;
    freeBytes = bytes;
    return true;
  };
}

struct PromiseCase {
  const char* what;
  ULONGLONG floor;
  ULONGLONG free;
  std::vector<ULONGLONG> underWay;  // promises of other uploads, taken first against a disk with room
  ULONGLONG bytes;
  bool fits;
};

TEST(UploadRoom, ANewUploadIsPromisedRoomOnlyAboveTheFloorAndWhatOthersArePromised) {
  const PromiseCase cases[] = {
      {"no floor keeps nothing back", 0, 1 * kMiB, {}, 100 * kMiB, true},
      {"the body leaves the disk exactly at the floor", 40 * kMiB, 48 * kMiB, {}, 8 * kMiB, true},
      {"one byte more takes it below", 40 * kMiB, 48 * kMiB, {}, 8 * kMiB + 1, false},
      {"others under way took the room", 40 * kMiB, 48 * kMiB, {3 * kMiB, 3 * kMiB}, 3 * kMiB, false},
      {"what others left is enough", 40 * kMiB, 48 * kMiB, {3 * kMiB, 3 * kMiB}, 2 * kMiB, true},
      {"a disk already below the floor", 40 * kMiB, 39 * kMiB, {}, 1, false},
      {"a free space that cannot be read refuses nothing", 40 * kMiB, kUnreadable, {}, 100 * kMiB, true},
      {"a floor beyond any count wraps nothing", std::numeric_limits<ULONGLONG>::max() - 1, 48 * kMiB, {}, 1, false},
      {"a body beyond any count wraps nothing", 40 * kMiB, 48 * kMiB, {}, std::numeric_limits<ULONGLONG>::max(), false},
  };
  for (const PromiseCase& c : cases) {
    SCOPED_TRACE(c.what);
    CUploadRoom room;
    room.SetFloor(c.floor);
    std::vector<CUploadPromise> others(c.underWay.size());
    ULONGLONG promisedToOthers = 0;
    for (size_t i = 0; i < c.underWay.size(); ++i) {
      ASSERT_TRUE(room.Promise(c.underWay[i], FreeSpace(c.floor + 100 * kMiB), others[i]).fits);
      promisedToOthers += c.underWay[i];
    }
    CUploadPromise mine;
    const CUploadRoom::Verdict verdict = room.Promise(c.bytes, FreeSpace(c.free), mine);
    EXPECT_EQ(verdict.fits, c.fits);
    EXPECT_EQ(verdict.floorBytes, c.floor);
    EXPECT_EQ(verdict.bytes, c.bytes);
    EXPECT_EQ(verdict.promisedToOthers, promisedToOthers);
    if (c.free != kUnreadable && c.floor != 0) {
      EXPECT_EQ(verdict.freeBytes, c.free);
    }
    // A refused upload holds nothing; without a floor nothing is counted at all.
    const bool counted = c.fits && c.floor != 0;
    EXPECT_EQ(mine.Bytes(), counted ? c.bytes : 0);
    EXPECT_EQ(room.Promised(), promisedToOthers + (counted ? c.bytes : 0));
  }
}

struct WriteCase {
  const char* what;
  ULONGLONG written;      // of the body, handed to the file; the free space is down by as much
  ULONGLONG othersWrite;  // meanwhile on the same disk, by writers that hold no promise
  bool stillFits;
};

// A body of 8 MiB on a disk of 48 MiB free with a floor of 40 MiB, looked at again while it is written.
TEST(UploadRoom, WhileABodyIsWrittenItsOwnBytesCountOnceAndOtherWritersAreFound) {
  const WriteCase cases[] = {
      {"nothing written yet", 0, 0, true},
      {"half written", 4 * kMiB, 0, true},
      {"all written", 8 * kMiB, 0, true},
      {"another writer took a byte of the room", 4 * kMiB, 1, false},
      {"another writer took the room", 2 * kMiB, 16 * kMiB, false},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.what);
    CUploadRoom room;
    room.SetFloor(40 * kMiB);
    CUploadPromise promise;
    ASSERT_TRUE(room.Promise(8 * kMiB, FreeSpace(48 * kMiB), promise).fits);
    promise.Written(c.written);
    EXPECT_EQ(promise.Bytes(), 8 * kMiB - c.written);
    EXPECT_EQ(room.Promised(), 8 * kMiB - c.written);
    const CUploadRoom::Verdict verdict = promise.Recheck(FreeSpace(48 * kMiB - c.written - c.othersWrite));
    EXPECT_EQ(verdict.fits, c.stillFits);
    EXPECT_EQ(verdict.promisedToOthers, 0u);
    EXPECT_EQ(verdict.bytes, 8 * kMiB - c.written);
  }
}

TEST(UploadRoom, APromiseGivesItsRoomBackWhenReleasedMovedOrGone) {
  CUploadRoom room;
  room.SetFloor(40 * kMiB);
  const auto disk = FreeSpace(48 * kMiB);
  CUploadPromise first;
  ASSERT_TRUE(room.Promise(6 * kMiB, disk, first).fits);
  {
    CUploadPromise second;
    EXPECT_FALSE(room.Promise(6 * kMiB, disk, second).fits) << "the first holds the room";
    CUploadPromise moved(std::move(first));
    EXPECT_EQ(first.Bytes(), 0u);
    EXPECT_EQ(room.Promised(), 6 * kMiB) << "a move counts the promise once";
    first = std::move(moved);
  }
  EXPECT_EQ(room.Promised(), 6 * kMiB);
  first.Written(5 * kMiB);
  first.Written(5 * kMiB);  // more than is left gives back no more than there was
  EXPECT_EQ(room.Promised(), 0u);
  ASSERT_TRUE(room.Promise(2 * kMiB, disk, first).fits) << "a new promise replaces the old one";
  EXPECT_EQ(room.Promised(), 2 * kMiB);
  first.Release();
  first.Release();
  EXPECT_EQ(room.Promised(), 0u);
  {
    CUploadPromise dropped;
    ASSERT_TRUE(room.Promise(8 * kMiB, disk, dropped).fits);
  }
  EXPECT_EQ(room.Promised(), 0u) << "a promise that goes gives its room back";
  CUploadPromise none;
  EXPECT_TRUE(none.Recheck(FreeSpace(0)).fits) << "nothing promised keeps no floor";
}

// Uploads that start together on a disk with room for a few: the promises given never exceed the room,
// and as many are given as fit, whichever thread comes first.
TEST(UploadRoom, UploadsStartingTogetherAreNeverPromisedMoreThanTheRoom) {
  CUploadRoom room;
  room.SetFloor(40 * kMiB);
  constexpr int kUploads = 32;
  constexpr ULONGLONG kBody = 1000000;
  std::vector<CUploadPromise> promises(kUploads);
  std::atomic<int> given{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> uploads;
  for (int i = 0; i < kUploads; ++i) {
    uploads.emplace_back([&, i] {
      while (!go) std::this_thread::yield();
      if (room.Promise(kBody, FreeSpace(48 * kMiB), promises[static_cast<size_t>(i)]).fits) ++given;
    });
  }
  go = true;
  for (std::thread& upload : uploads) upload.join();
  EXPECT_EQ(given.load(), static_cast<int>(8 * kMiB / kBody));
  EXPECT_LE(room.Promised(), 8 * kMiB);
  EXPECT_EQ(room.Promised(), static_cast<ULONGLONG>(given.load()) * kBody);
}

}  // namespace
