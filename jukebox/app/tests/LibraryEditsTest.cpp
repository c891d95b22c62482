// The play-list rewrite and the storage-volume registration happen whole or not at all.
#include <gtest/gtest.h>

#include "dblib/QHDb.h"
#include "dblib/Song.h"
#include "dblib/SongDbSchema.h"
#include "dblib/Storage.h"
#include "jukebox/app/LibraryEdits.h"
#include "platform/core/FileApi.h"
#include "platform/core/testing/TestSandbox.h"

namespace {

// Each test gets drive D: with a new song database that is open for writing and holds four rock
// songs.
class LibraryEdits : public ::testing::Test {
 protected:
  void SetUp() override {
    sandbox.AddDrive('D', 0xD15C0001, "MUSIC");
    CreateDirectory("D:\\Quaverhouse", nullptr);
    CreateSongDatabase("D:\\Quaverhouse\\Quaverhouse.qhd");
    ASSERT_TRUE(db.Open("D:\\Quaverhouse\\Quaverhouse.qhd", TRUE, FALSE));
    for (int i = 1; i <= 4; ++i) {
      tSong song;
      CString name;
      name.Format("Song %d", i);
      song.SetSongName(name);
      song.SetSongArtist("Artist");
      song.SetSongCompression('R');
      song.AddGenre("Rock", TRUE);
      // AddSong answers the new song's id, so a result that is not positive ends the set-up.
      ASSERT_GT(db.AddSong(&song), 0);
    }
  }
  // Returns the playlist's song ids in the order the library reads them; a playlist that cannot be
  // opened gives an empty list.
  std::vector<LONG> Entries(const char* playlist) {
    std::vector<LONG> ids;
    if (db.OpenPlaylistSongs(playlist) >= 0) {
      LONG id = 0;
      SHORT sequence = 0;
      while (db.NextPlaylistSong(id, sequence)) ids.push_back(id);
      db.ClosePlaylistSongs();
    }
    return ids;
  }
  qh::testing::TestSandbox sandbox;
  tQHDb db;
};

TEST_F(LibraryEdits, APlaylistWithAnApostropheIsRewrittenOnce) {
  // The apostrophes in the name must survive the rewrite, which must leave exactly the new two
  // entries.
  for (LONG id : {1, 2, 3}) ASSERT_EQ(db.AddSongToPlaylist("Rock 'n' Roll", id), 1);
  ASSERT_TRUE(RewritePlaylist(db, "Rock 'n' Roll", {3, 1}));
  EXPECT_EQ(Entries("Rock 'n' Roll"), (std::vector<LONG>{3, 1}));
}

TEST_F(LibraryEdits, AFailingStepLeavesThePlaylistAsItWas) {
  for (LONG id : {1, 2}) ASSERT_EQ(db.AddSongToPlaylist("Evening", id), 1);
  EXPECT_FALSE(RewritePlaylist(db, "Evening", {4, -7, 3}));  // -7 is no song id
  EXPECT_EQ(Entries("Evening"), (std::vector<LONG>{1, 2}));
  // The failed step must not leave a transaction open, or the next rewrite would run inside it.
  EXPECT_FALSE(db.IsInTransaction());
  EXPECT_TRUE(RewritePlaylist(db, "Evening", {4}));  // and the next rewrite works
  EXPECT_EQ(Entries("Evening"), (std::vector<LONG>{4}));
}

// The Storage page registers through RegisterStorageVolume; start-up reads the list back with
// AddLibraryVolumes. A refused volume is offered nowhere; an accepted one has the same root after a
// restart.
TEST_F(LibraryEdits, AVolumeTheDatabaseRefusesIsNotOfferedForSongs) {
  constexpr DWORD kSecond = 0x5EC0DD15;
  // A second drive with its own serial, which the database does not yet know.
  sandbox.AddDrive('E', kSecond, "SECOND");
  tStorage storage(db.GetDatabase());
  ASSERT_EQ(storage.Init(db.GetExpectedVersion(), "D:\\Quaverhouse"), 0);
  storage.ScanDrives();
  const int before = storage.GetVolumeCount();
  EXPECT_LT(RegisterStorageVolume(db, storage, kSecond, "E", "SECOND", "", 0, 0), 0);  // no folder: refused
  EXPECT_EQ(storage.GetVolumeCount(), before);
  // A refused volume has no root path in storage either.
  EXPECT_TRUE(storage.GetRootPath(kSecond).IsEmpty());
  ASSERT_TRUE(db.OpenVolumes());
  LONG serial = 0, high = 0, low = 0;
  CString letter, label, folder;
  while (db.NextVolume(serial, letter, label, folder, high, low)) EXPECT_NE(static_cast<DWORD>(serial), kSecond);
  db.CloseVolumes();

  // With a folder present, the same registration is accepted.
  ASSERT_TRUE(CreateDirectory("E:\\QHVolume", nullptr));
  EXPECT_EQ(RegisterStorageVolume(db, storage, kSecond, "E", "SECOND", "QHVolume", 0, 0), 0);
  EXPECT_EQ(storage.GetVolumeCount(), before + 1);
  EXPECT_EQ(storage.GetRootPath(kSecond).str(), "E:\\QHVolume");
  // A fresh storage over the same database reads the volume back, which shows the registration was
  // stored and not only held in memory.
  tStorage restarted(db.GetDatabase());
  ASSERT_EQ(restarted.Init(db.GetExpectedVersion(), "D:\\Quaverhouse"), 0);
  ASSERT_TRUE(AddLibraryVolumes(db, restarted));
  EXPECT_EQ(restarted.GetRootPath(kSecond).str(), "E:\\QHVolume");
  // A library whose volume was stored with its whole root keeps working.
  ASSERT_EQ(db.SaveVolume(static_cast<LONG>(kSecond), "E", "SECOND", "E:\\QHVolume", 0, 0), 0);
  // A third storage reads the row stored with its whole root and must resolve to the same path.
  tStorage again(db.GetDatabase());
  ASSERT_EQ(again.Init(db.GetExpectedVersion(), "D:\\Quaverhouse"), 0);
  ASSERT_TRUE(AddLibraryVolumes(db, again));
  EXPECT_EQ(again.GetRootPath(kSecond).str(), "E:\\QHVolume");
}

}  // namespace
