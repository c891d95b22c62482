/*
 * Gives each player test a fresh song database in the sandbox. SetUp opens it, passes it and its
 * storage to `app`, then creates a zone for a scripted engine on a message recorder. Songs come in
 * one at a time through the database or in bulk by SQL.
 */
#include "jukebox/player/tests/PlayerDbFixture.h"

#include <filesystem>

#include "dblib/Song.h"
#include "dblib/SongDbSchema.h"
#include "platform/dao/Dao.h"

namespace jukebox::player_testing {

void PlayerDbTest::SetUp() {
  std::filesystem::create_directories(sandbox.HostPath("C/Quaverhouse"));
  CreateSongDatabase("C:\\Quaverhouse\\Quaverhouse.qhd");
  ASSERT_EQ(1, db.Open("C:\\Quaverhouse\\Quaverhouse.qhd", TRUE, FALSE));
  storage = std::make_unique<tStorage>(db.GetDatabase());
  app.songDatabase = &db;
  app.storage = storage.get();
  mainWindow = std::make_unique<MessageRecorder>();
  player = std::make_unique<ScriptedEngine>();
  ASSERT_TRUE(player->CreateZone(mainWindow.get()));
}

void PlayerDbTest::TearDown() {
  // The zone was created with a raw pointer to `mainWindow`, so the engine is dropped before the
  // window.
  player.reset();
  mainWindow.reset();
}

LONG PlayerDbTest::AddSong(const std::string& name, const std::string& artist, const std::string& album,
                           const std::string& genre, int track) {
  tSong song;
  song.SetSongName(name.c_str());
  song.SetSongArtist(artist.c_str());
  song.SetSongAlbumName(album.c_str());
  song.SetSongCdTrack(track);
  song.SetSongCompression(' ');
  if (!genre.empty()) song.AddGenre(genre.c_str(), TRUE);
  return db.AddSong(&song);
}

void PlayerDbTest::AddManySongs(int count, const std::string& artist) {
  // All bulk inserts run in one transaction.
  db.BeginTrans();
  for (int i = 0; i < count; ++i) {
    // `nextBulkId_` keeps advancing across calls, so repeated batches never reuse an ID.
    const LONG id = nextBulkId_++;
    CString sql;
    // ID 42 gives name 'Song 000042' and GUID ending -000000000042.
    sql.Format(
        "Insert Into Songs (SongID, SongName, SongArtist, SongGUID, SongCompression) Values (%ld, 'Song %06ld', "
        "'%s', '{00000000-0000-0000-0000-%012ld}', ' ')",
        static_cast<long>(id), static_cast<long>(id), artist.c_str(), static_cast<long>(id));
    db.GetDatabase()->Execute(sql, dbFailOnError);
  }
  db.CommitTrans();
}

void PlayerDbTest::AddToPlaylist(const std::string& playlist, LONG songId) {
  ASSERT_EQ(1, db.AddSongToPlaylist(playlist.c_str(), songId));
}

std::vector<LONG> PlayerDbTest::QueueIds() const {
  std::vector<LONG> ids;
  // IDs follow queue order, index 0 first.
  for (int i = 0; i < player->GetSongCount(); ++i) ids.push_back(player->GetQueuedSong(i)->SongID);
  return ids;
}

}  // namespace jukebox::player_testing
