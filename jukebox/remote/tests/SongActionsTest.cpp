// Song and play-list actions on the running jukebox: arguments, answers, and what they do to the zones
// and the song database.
#include <gtest/gtest.h>

#include "dblib/QHDb.h"
#include "jukebox/remote/SongYear.h"
#include "jukebox/remote/tests/ActionTestSupport.h"
#include "platform/core/testing/WavFixtures.h"
#include "platform/dao/Dao.h"

namespace remote_test {
namespace {

// Helpers over the shared jukebox fixture for reading a zone's list and waiting for loaders.
class SongActions : public JukeboxActions {
 protected:
  // Builds the zone's current list as song IDs, in order, by reading each queued entry below
  // GetSongCount.
  std::vector<LONG> Queue(int zone) {
    std::vector<LONG> ids;
    for (int i = 0; i < Zone(zone).GetSongCount(); ++i) ids.push_back(Zone(zone).GetQueuedSong(i)->SongID);
    return ids;
  }
  // Runs a loader and waits for its batches.
  Outcome Load(const std::string& name, int zone, const std::vector<Arg>& args) {
    // Run can return while the loader is still adding batches. Pumping until IsLoading turns false
    // makes Queue afterwards see the whole list instead of a partial one.
    Outcome outcome = Run(name, zone, args);
    PumpUntil([&] { return !Zone(zone).IsLoading(); });
    return outcome;
  }
  LONG PlayingId(int zone) { return Zone(zone).GetCurrentSongId(); }
};

// Each case is refused at once with -1. The check after the loop shows that none of them queued or
// played anything on any of the three zones. "SongID checked before zone" uses zone 7 with SongID
// 0 and still gets "Invalid SongID", so the SongID is checked before the zone.
TEST_F(SongActions, RefusedArgumentsAndTargetsTouchNoZone) {
  const RefusedCase cases[] = {
      {"no SongID", "SongLoadPlay", 0, {}, -1, "Invalid SongID"},
      {"SongID 0", "SongLoadPlay", 0, {In("SongID", "0")}, -1, "Invalid SongID"},
      {"SongID -5", "SongLoadPlay", 0, {In("SongID", "-5")}, -1, "Invalid SongID"},
      {"SongID abc", "SongLoadPlay", 0, {In("SongID", "abc")}, -1, "Invalid SongID"},
      {"SongID checked before zone", "SongLoadPlay", 7, {In("SongID", "0")}, -1, "Invalid SongID"},
      {"zone = zone count", "SongLoadPlay", 3, {In("SongID", "1")}, -1, "Invalid SubDevice"},
      {"negative zone", "SongLoadPlay", -1, {In("SongID", "1")}, -1, "Invalid SubDevice"},
      {"index -1", "SongLoadByIndex", 0, {In("SongIndex", "-1")}, -1, "Invalid Song Index"},
      {"index abc", "SongLoadByIndex", 0, {In("SongIndex", "abc")}, -1, "Invalid Song Index"},
      {"add without SongID", "SongAddToCurrentPlaylist", 0, {Out("CurrentSongCount")}, -1, "Invalid SongID"},
      {"add to no zone", "SongAddToCurrentPlaylist", 9, {In("SongID", "2")}, -1, "Invalid SubDevice"},
      {"genre on no zone", "SongLoadByGenre", 3, {In("Genre", "Jazz")}, -1, "Invalid SubDevice"},
      {"clear on no zone", "CurrentPlaylistClear", 3, {}, -1, "Invalid SubDevice"},
      {"pending on no zone", "CurrentPlaylistLoadAllPending", -2, {}, -1, "Invalid SubDevice"},
      {"next on no zone", "SongLoadNextFromCurrentPlaylist", 5, {}, -1, "Invalid SubDevice"},
  };
  for (const RefusedCase& c : cases) {
    const Outcome outcome = Run(c.action, c.subDevice, c.args);
    EXPECT_EQ(outcome.code, c.code) << c.label;
    EXPECT_EQ(outcome.message, c.message) << c.label;
    // A refusal is answered within the call itself rather than later.
    EXPECT_TRUE(outcome.completedAtOnce) << c.label;
  }
  // Zones 0, 1 and 2 are the three valid zones; zone 3 and above, and negative zones, are refused
  // above.
  for (int zone = 0; zone < 3; ++zone) {
    EXPECT_EQ(Zone(zone).GetSongCount(), 0) << zone;
    EXPECT_EQ(Zone(zone).GetState(), PLAYER_STOPPED) << zone;
  }
}

TEST_F(SongActions, LoadPlayPlaysTheSongOnItsZoneInAnyCase) {
  // The action name is matched regardless of case: "songloadplay" here and "SONGLOADPLAY" below
  // both reach the same action.
  const Outcome outcome = Run("songloadplay", 1, {In("SongID", "3")});
  EXPECT_EQ(outcome.code, 0);
  EXPECT_EQ(outcome.message, "OK");
  EXPECT_EQ(PlayingId(1), 3);
  EXPECT_EQ(Zone(1).GetState(), PLAYER_PLAYING);
  // Playing on zone 1 leaves zone 0 alone.
  EXPECT_EQ(Zone(0).GetState(), PLAYER_STOPPED);
  // A song that is not stored cannot be loaded.
  const Outcome missing = Run("SONGLOADPLAY", 2, {In("SongID", "999")});
  // Song 999 is not stored, so loading it fails with -2 and zone 2 does not start playing.
  EXPECT_EQ(missing.code, -2);
  EXPECT_EQ(missing.message, "Error occurred when loading song");
  EXPECT_NE(Zone(2).GetState(), PLAYER_PLAYING);
}

// A library row whose WAV holds no sound: its RIFF size of 40 ends 4 bytes into the audio, as a file the
// import of an earlier version took (it is indexed here while whole, then the file becomes the cut one,
// the same sox tone). Played alone, the zone says it cannot (the player's line for a song that cannot
// start) and stays stopped, never "PLAYING" a song of no length for good; XportNext, with no other song
// to move to, changes nothing and is refused. Beside a song that plays, the zone steps over it.
TEST_F(SongActions, ASongWithoutSoundNeverHoldsTheZone) {
  // Two WAV fixtures are picked by name: a whole one to index, and a cut one that replaces the
  // file afterwards.
  const qh::testing::WavFixture* whole = nullptr;
  const qh::testing::WavFixture* cut = nullptr;
  for (const qh::testing::WavFixture& fixture : qh::testing::WavFixtures()) {
    if (std::string(fixture.name) == "pcm16") whole = &fixture;
    if (std::string(fixture.name) == "riff_size_40") cut = &fixture;
  }
  ASSERT_TRUE(whole != nullptr && cut != nullptr);
  // The sandbox maps the drive path "D:\Music" to a host folder, so the file written here is the
  // one the index sees.
  const std::string file = env.Sandbox().HostPath("D/Music/silent.wav");
  ASSERT_TRUE(qh::testing::MakeWavFixture(*whole, file));
  ASSERT_TRUE(Master().IndexWavFile("D:\\Music\\silent.wav"));
  // The newly indexed song takes the ID one past the library's size, and the next line confirms
  // that this row is the new one, named after the file.
  const LONG silent = static_cast<LONG>(Library().size()) + 1;
  ASSERT_EQ(StoredSong(silent).SongName, "silent");
  // Only the file changes; the stored row stays, so the song ID now points at audio with no sound.
  ASSERT_TRUE(qh::testing::MakeWavFixture(*cut, file));

  const Outcome played = Run("SongLoadPlay", 1, {In("SongID", std::to_string(silent))});
  EXPECT_EQ(played.code, -2);
  EXPECT_EQ(played.message, "Error occurred when loading song");
  EXPECT_EQ(Zone(1).GetState(), PLAYER_STOPPED);
  // SettleQueue lets late events through; the zone must still be stopped once they are handled.
  EXPECT_TRUE(SettleQueue());
  EXPECT_EQ(Zone(1).GetState(), PLAYER_STOPPED) << "the zone took the song up later";
  // The log line names both the song and its ID.
  EXPECT_NE(env.LogText().find("when opening the source file for song silent (" + std::to_string(silent) + ")"),
            std::string::npos)
      << env.LogText();

  const Outcome next = Run("XportNext", 1);
  EXPECT_EQ(next.code, -2);
  EXPECT_EQ(next.message, "Error occurred when advancing the stream");
  EXPECT_TRUE(SettleQueue());
  EXPECT_NE(Zone(1).GetState(), PLAYER_PLAYING);

  // A song that plays after it: it starts, and XportNext steps over the silent one to it again.
  EXPECT_EQ(Run("SongAddToCurrentPlaylist", 1, {In("SongID", "2")}).code, 0);
  EXPECT_EQ(PlayingId(1), 2);
  EXPECT_EQ(Zone(1).GetState(), PLAYER_PLAYING);
  const Outcome stepped = Run("XportNext", 1);
  EXPECT_EQ(stepped.code, 0);
  EXPECT_EQ(PlayingId(1), 2);
  EXPECT_EQ(Zone(1).GetState(), PLAYER_PLAYING);
}

TEST_F(SongActions, AddToCurrentPlaylistReturnsTheCountOnlyWhenAskedForIt) {
  // The count is answered for an out argument, and for an inout argument the sent value 7 is
  // replaced by the list's count of 2.
  Outcome outcome = Run("SongAddToCurrentPlaylist", 0, {In("SongID", "2"), Out("CurrentSongCount")});
  EXPECT_EQ(outcome.code, 0);
  EXPECT_EQ(outcome.Value("CurrentSongCount"), "1");
  outcome = Run("SongAddToCurrentPlaylist", 0, {In("SongID", "4"), {"CurrentSongCount", "inout", "7"}});
  EXPECT_EQ(outcome.Value("CurrentSongCount"), "2");
  // Sent as an in argument it is not an answer.
  outcome = Run("SongAddToCurrentPlaylist", 0, {In("SongID", "5"), In("CurrentSongCount", "7")});
  EXPECT_EQ(outcome.code, 0);
  EXPECT_FALSE(outcome.Has("CurrentSongCount"));
  EXPECT_EQ(Queue(0), (std::vector<LONG>{2, 4, 5}));
  // A song the library does not hold is refused by the zone; the count still comes back.
  outcome = Run("SongAddToCurrentPlaylist", 0, {In("SongID", "999"), Out("CurrentSongCount")});
  EXPECT_EQ(outcome.code, -2);
  EXPECT_EQ(outcome.message, "Error occurred when loading song");
  EXPECT_EQ(outcome.Value("CurrentSongCount"), "3");
  EXPECT_EQ(Queue(0), (std::vector<LONG>{2, 4, 5}));
}

TEST_F(SongActions, IndexAndNeighboursPlayEntriesOfTheCurrentPlaylist) {
  // The queueing is not finished when the call returns, so the test pumps until all three entries
  // are listed.
  QueueSongs(0, {1, 3, 5});
  PumpUntil([&] { return Zone(0).GetSongCount() == 3; });
  // Without SongIndex, index 0 is played (song 1). Index 2 plays song 5, and index 3, equal to the
  // list's length, is refused with -2.
  Outcome outcome = Run("SongLoadByIndex", 0, {});
  EXPECT_EQ(outcome.code, 0);
  EXPECT_EQ(PlayingId(0), 1);
  outcome = Run("SongLoadByIndex", 0, {In("SongIndex", "2")});
  EXPECT_EQ(outcome.code, 0);
  EXPECT_EQ(PlayingId(0), 5);
  outcome = Run("SongLoadByIndex", 0, {In("SongIndex", "3")});
  EXPECT_EQ(outcome.code, -2);
  EXPECT_EQ(outcome.message, "Error occurred when loading song");
  // Previous from song 5 at index 2 plays song 3, and next from there plays song 5 again.
  outcome = Run("SongLoadPrevFromCurrentPlaylist", 0, {});
  EXPECT_EQ(outcome.code, 0);
  EXPECT_EQ(PlayingId(0), 3);
  outcome = Run("SongLoadNextFromCurrentPlaylist", 0, {});
  EXPECT_EQ(outcome.code, 0);
  EXPECT_EQ(PlayingId(0), 5);
  // An empty list has no neighbour.
  outcome = Run("SongLoadNextFromCurrentPlaylist", 1, {});
  EXPECT_EQ(outcome.code, -2);
  EXPECT_EQ(outcome.message, "Error occurred when loading song");
}

// One loader run on zone 2 and the list of IDs it must leave there.
struct LoaderCase {
  const char* action;
  std::vector<Arg> args;
  std::vector<LONG> queue;
};

TEST_F(SongActions, LoadersReplaceTheCurrentPlaylist) {
  // Saved list "Late" is created holding song 6, then song 2 is appended without the flag, so it
  // loads as {6, 2}.
  ASSERT_EQ(Run("SongAddToSavedPlaylist", 0, {In("SongNumber", "6"), In("PlaylistName", "Late"), In("NewPlaylistFlag", "1")}).code, 0);
  ASSERT_EQ(Run("SongAddToSavedPlaylist", 0, {In("SongNumber", "2"), In("PlaylistName", "Late")}).code, 0);
  // Each case replaces zone 2's whole list. SortByAlbum "Y" orders Rock by album (4 before 3),
  // while "yes" is not taken as the flag and leaves name order.
  const LoaderCase cases[] = {
      {"SongLoadByGenre", {In("Genre", "Rock")}, {3, 4}},                                // by name
      {"SongLoadByGenre", {In("Genre", "Rock"), In("SortByAlbum", "Y")}, {4, 3}},       // by album
      {"SongLoadByGenre", {In("Genre", "Rock"), In("SortByAlbum", "yes")}, {3, 4}},     // "yes" is no flag
      {"SongLoadByArtist", {In("Artist", "Cora Vale")}, {5, 6}},
      {"SongLoadByAlbum", {In("Album", "Harbour Lights"), In("Artist", "Ada Brook")}, {1, 2}},
      {"SongLoadByPlaylist", {In("Playlist", "Late")}, {6, 2}},
  };
  for (const LoaderCase& c : cases) {
    const Outcome outcome = Load(c.action, 2, c.args);
    EXPECT_EQ(outcome.code, 0) << c.action;
    EXPECT_EQ(outcome.message, "OK") << c.action;
    EXPECT_EQ(Queue(2), c.queue) << c.action;
  }
  EXPECT_EQ(Zone(0).GetSongCount(), 0);
  // Clearing empties the list; loading what is pending is always "OK".
  EXPECT_EQ(Run("CurrentPlaylistLoadAllPending", 2).message, "OK");
  EXPECT_EQ(Queue(2), (std::vector<LONG>{6, 2}));
  const Outcome cleared = Run("CurrentPlaylistClear", 2);
  EXPECT_EQ(cleared.code, 0);
  EXPECT_EQ(cleared.message, "OK");
  EXPECT_EQ(Zone(2).GetSongCount(), 0);
}

// A load that finds no song is refused: the zone keeps its list and its selection's name (it used to
// empty the list, answer "OK" and name a selection that does not exist).
TEST_F(SongActions, LoadsThatFindNoSongAreRefusedAndKeepTheList) {
  // The list {3, 4} and the selection "GENRE: Rock" set up here are what every refused load below
  // must leave in place.
  ASSERT_EQ(Load("SongLoadByGenre", 2, {In("Genre", "Rock")}).code, 0);
  ASSERT_EQ(Queue(2), (std::vector<LONG>{3, 4}));
  const RefusedCase cases[] = {
      {"no such genre", "SongLoadByGenre", 2, {In("Genre", "Polka")}, -2, "No song matches the selection"},
      {"no genre", "SongLoadByGenre", 2, {}, -2, "No song matches the selection"},
      {"no such artist", "SongLoadByArtist", 2, {In("Artist", "Nobody")}, -2, "No song matches the selection"},
      {"album of another artist", "SongLoadByAlbum", 2, {In("Album", "Harbour Lights"), In("Artist", "Cora Vale")}, -2,
       "No song matches the selection"},
      {"no such playlist", "SongLoadByPlaylist", 2, {In("Playlist", "Jazz")}, -2, "No song matches the selection"},
  };
  for (const RefusedCase& c : cases) {
    const Outcome outcome = Load(c.action, c.subDevice, c.args);
    EXPECT_EQ(outcome.code, c.code) << c.label;
    EXPECT_EQ(outcome.message, c.message) << c.label;
    EXPECT_EQ(Queue(2), (std::vector<LONG>{3, 4})) << c.label;
    EXPECT_EQ(Zone(2).GetSelectionName(), "GENRE: Rock") << c.label;
  }
}

// One SongYear value and the year expected to be stored afterwards.
struct YearCase {
  const char* year;  // nullptr: no SongYear argument
  int storedYear;    // 0: the present date
};

// Zone 9 is out of range, yet the update succeeds. The name is stored trimmed and the album, left
// out, becomes empty. Only a four-digit year sets January 1 of that year. "99", "12345", an empty
// text and no argument are all accepted but store the present date.
TEST_F(SongActions, UpdateReplacesTheStoredFieldsAndTakesOnlyFourDigitYears) {
  const YearCase cases[] = {{"1999", 1999}, {"2031", 2031}, {"99", 0}, {nullptr, 0}, {"", 0}, {"12345", 0}};
  for (const YearCase& c : cases) {
    std::vector<Arg> args = {In("SongNumber", "4"), In("SongName", "  New Name  "), In("SongArtist", "New Artist"),
                             In("SongGenre", "Blues")};
    if (c.year) args.push_back(In("SongYear", c.year));
    const COleDateTime before = COleDateTime::GetCurrentTime();
    const Outcome outcome = Run("SongUpdate", 9, args);  // no zone is needed
    EXPECT_EQ(outcome.code, 0) << (c.year ? c.year : "none");
    EXPECT_EQ(outcome.message, "OK");
    const tSong stored = StoredSong(4);
    EXPECT_EQ(stored.SongName, "New Name");
    EXPECT_EQ(stored.SongArtist, "New Artist");
    EXPECT_EQ(stored.SongAlbumName, "");  // left out: replaced by empty text
    EXPECT_EQ(stored.SongPrimaryGenre, "Blues");
    if (c.storedYear != 0) {
      EXPECT_EQ(stored.SongDate, COleDateTime(c.storedYear, 1, 1, 0, 0, 0)) << c.year;
    } else {
      // m_dt counts days, so 1.0 / 86400 is one second. The stored date must lie between the times
      // taken before and after the run, give or take a second.
      EXPECT_GE(stored.SongDate.m_dt + 1.0 / 86400, before.m_dt) << (c.year ? c.year : "none");
      EXPECT_LE(stored.SongDate.m_dt, COleDateTime::GetCurrentTime().m_dt + 1.0 / 86400);
    }
  }
}

// Each update below is refused with -1, and song 2 keeps its name and its 1999 date.
TEST_F(SongActions, UpdateRefusesNonsenseYearsAndMissingSongsAndStoresNothing) {
  const tSong original = StoredSong(2);
  // Four-character years that are not four digits ("abcd", "19x9", " 199") are refused, unlike the
  // other lengths accepted above. "0050" is also refused. A song number that is 999, 0 or missing
  // is refused too.
  const std::vector<std::vector<Arg>> refused = {
      {In("SongNumber", "2"), In("SongName", "X"), In("SongYear", "abcd")},
      {In("SongNumber", "2"), In("SongName", "X"), In("SongYear", "19x9")},
      {In("SongNumber", "2"), In("SongName", "X"), In("SongYear", "0050")},  // before the date type's range
      {In("SongNumber", "2"), In("SongName", "X"), In("SongYear", " 199")},
      {In("SongNumber", "999"), In("SongName", "X")},
      {In("SongNumber", "0"), In("SongName", "X")},
      {In("SongName", "X")},
  };
  for (const std::vector<Arg>& args : refused) {
    const Outcome outcome = Run("SongUpdate", 0, args);
    EXPECT_EQ(outcome.code, -1);
    EXPECT_EQ(outcome.message, "Error when updating song");
  }
  const tSong stored = StoredSong(2);
  EXPECT_EQ(stored.SongName, original.SongName);
  EXPECT_EQ(stored.SongDate, original.SongDate);
  EXPECT_EQ(stored.SongDate.GetYear(), 1999);
}

// A refused text leaves the date untouched. Signs and "0000" are refused, and the accepted range
// runs from "0100" to "9999", each set to January 1.
TEST(SongYear, FourDigitsInRangeOnly) {
  COleDateTime date(2000, 6, 1, 0, 0, 0);
  EXPECT_FALSE(SongDateFromYear("-999", date));
  EXPECT_FALSE(SongDateFromYear("+999", date));
  EXPECT_FALSE(SongDateFromYear("0000", date));
  EXPECT_EQ(date, COleDateTime(2000, 6, 1, 0, 0, 0));
  EXPECT_TRUE(SongDateFromYear("0100", date));
  EXPECT_EQ(date, COleDateTime(100, 1, 1, 0, 0, 0));
  EXPECT_TRUE(SongDateFromYear("9999", date));
  EXPECT_EQ(date, COleDateTime(9999, 1, 1, 0, 0, 0));
}

// One SongAddToSavedPlaylist call, its expected code and message, and the rows that the named list
// must hold afterwards.
struct SavedPlaylistCase {
  const char* label;
  std::vector<Arg> args;
  long code;
  const char* message;
  const char* playlist;        // the play list whose rows are checked afterwards
  std::vector<LONG> rows;
};

// The cases run in order and build on each other. "Gold" does not exist until "new list" creates
// it with song 3. "GOLD" then appends song 1 to it, and the flag "y" on the existing list appends
// song 5 rather than starting over. A missing or unstored song number is refused before the name
// is looked at. An apostrophe in a new name is stored as a blank, so "Rock'n" becomes "Rock n".
TEST_F(SongActions, SavedPlaylistsGetOnlyRealSongsAndRealOrNewLists) {
  const SavedPlaylistCase cases[] = {
      {"no song number", {In("PlaylistName", "Gold"), In("NewPlaylistFlag", "1")}, -1, "Illegal SongID for update",
       "Gold", {}},
      {"song not stored", {In("SongNumber", "999"), In("PlaylistName", "Gold"), In("NewPlaylistFlag", "1")}, -1,
       "Illegal SongID for update", "Gold", {}},
      {"empty name", {In("SongNumber", "1"), In("PlaylistName", ""), In("NewPlaylistFlag", "1")}, -1,
       "Invalid PlaylistName", "", {}},
      {"name of blanks and quotes", {In("SongNumber", "1"), In("PlaylistName", " ' "), In("NewPlaylistFlag", "Y")},
       -1, "Invalid PlaylistName", "", {}},
      {"list missing, no flag", {In("SongNumber", "1"), In("PlaylistName", "Gold")}, -1, "Invalid PlaylistName",
       "Gold", {}},
      {"new list", {In("SongNumber", "3"), In("PlaylistName", "Gold"), In("NewPlaylistFlag", "1")}, 0, "OK", "Gold",
       {3}},
      {"existing list, any case", {In("SongNumber", "1"), In("PlaylistName", "GOLD")}, 0, "OK", "Gold", {3, 1}},
      {"flag on an existing list appends", {In("SongNumber", "5"), In("PlaylistName", "Gold"),
       In("NewPlaylistFlag", "y")}, 0, "OK", "Gold", {3, 1, 5}},
      {"apostrophe in a new name", {In("SongNumber", "2"), In("PlaylistName", "Rock'n"), In("NewPlaylistFlag", "1")},
       0, "OK", "Rock n", {2}},
  };
  for (const SavedPlaylistCase& c : cases) {
    const Outcome outcome = Run("SongAddToSavedPlaylist", 0, c.args);
    EXPECT_EQ(outcome.code, c.code) << c.label;
    EXPECT_EQ(outcome.message, c.message) << c.label;
    EXPECT_EQ(PlaylistSongs(c.playlist), c.rows) << c.label;
  }
}

TEST_F(SongActions, AFailedDatabaseWriteIsReportedNotAnsweredOk) {
  ASSERT_EQ(Run("SongAddToSavedPlaylist", 0, {In("SongNumber", "1"), In("PlaylistName", "Gold"), In("NewPlaylistFlag", "1")}).code, 0);
  // Deleting the PlaylistDetail table makes every later write of a list row fail, whether or not
  // the list is new.
  Db().GetDatabase()->DeleteTableDef("PlaylistDetail");
  for (const char* flag : {"0", "1"}) {
    const Outcome outcome =
        Run("SongAddToSavedPlaylist", 0, {In("SongNumber", "2"), In("PlaylistName", "Gold"), In("NewPlaylistFlag", flag)});
    EXPECT_EQ(outcome.code, -2) << flag;
    // The answer carries the library's reason.
    EXPECT_EQ(outcome.message.rfind("Error occurred when adding song to playlist: ", 0), 0u) << outcome.message;
    EXPECT_NE(outcome.message.find("PlaylistDetail"), std::string::npos) << outcome.message;
  }
}

}  // namespace
}  // namespace remote_test
