// Song rows: reading, adding, changing and deleting one song with its genre rows.
#include <functional>

#include "dblib/tests/SongDbFixture.h"

namespace qh::dblib::testing {
namespace {

// Adds a row counter to the fixture, to check what a call wrote beyond the record it returns.
class SongRowsTest : public SongDbTest {
 protected:
  LONG CountRows(const char* table, const char* where = "") {
    CDaoRecordset set(db.GetDatabase());
    // Counts the rows of the table, with an optional Where clause appended after a blank; a
    // forward-only snapshot is enough for the single value.
    set.Open(dbOpenSnapshot, CString("Select Count(*) From ") + table + " " + where, dbForwardOnly);
    return set.GetFieldValue(0).ToLong();
  }
};

TEST_F(SongRowsTest, FirstSongGetsIdOneAndTheNextTheHighestPlusOne) {
  // A new ID comes from the highest stored SongID. After song 1 and its genre row are renumbered
  // to 41, the next add gets 42.
  EXPECT_EQ(1, AddSong("One", "Artist"));
  Execute("Update Songs Set SongID = 41 Where SongID = 1;");
  Execute("Update SongGenre Set SongID = 41 Where SongID = 1;");
  EXPECT_EQ(42, AddSong("Two", "Artist"));
}

TEST_F(SongRowsTest, AddKeepsAGivenGuidAndMakesOneWhenMissing) {
  tSong given = NewSong("Given", "Artist");
  // A braced GUID given by the caller is kept as it is.
  given.SetSongGUID("{11111111-2222-3333-4444-555555555555}");
  ASSERT_GT(db.AddSong(&given), 0);
  EXPECT_EQ("{11111111-2222-3333-4444-555555555555}", given.SongGUID.str());

  tSong fresh = NewSong("Fresh", "Artist");
  // A record without a GUID gets a new braced 38-character one, its new SongID and a valid record
  // date, and the stored GUID matches.
  LONG id = db.AddSong(&fresh);
  ASSERT_GT(id, 0);
  EXPECT_EQ(38, fresh.SongGUID.GetLength());
  EXPECT_EQ('{', fresh.SongGUID[0]);
  EXPECT_EQ(id, fresh.SongID);
  EXPECT_EQ(COleDateTime::valid, fresh.SongRecordDate.GetStatus());
  tSong loaded;
  ASSERT_EQ(1, db.GetSongDetail(id, &loaded));
  EXPECT_EQ(fresh.SongGUID, loaded.SongGUID);
}

TEST_F(SongRowsTest, RecordRoundTripsThroughTheRow) {
  // Every settable field goes through AddSong and GetSongDetail. The apostrophes check quoting,
  // and 0xFEDCBA98 and 0x80000001 check unsigned values with the top bit set.
  tSong song = NewSong("Name", "Artist", "Album");
  song.SetSongLabel("Label");
  COleDateTime date;
  date.SetDate(2004, 2, 29);
  song.SetSongDate(date);
  song.SetSongBPM(120.5);
  song.SetSongBPMAccuracy(99.0);
  song.SetSongAttributes("attr");
  song.SetSongLength("03:25.123");
  song.SetSongCdTrack(7);
  song.SetSongCDDB(0xFEDCBA98u);
  song.SetSongCompression('3');
  song.SetSongUncompressed(TRUE);
  song.SetSongComments("It's fine");
  song.SetSongInventoryCode("INV");
  song.SetSongSource("CD");
  song.SetSongRotationCode("A");
  song.SetSongPath("Music\\it's.mp3");
  song.SetSongVolser(0x80000001u);
  LONG id = db.AddSong(&song);
  ASSERT_GT(id, 0) << LastErrorText();

  tSong loaded;
  ASSERT_EQ(1, db.GetSongDetail(id, &loaded));
  EXPECT_EQ("Name", loaded.SongName.str());
  EXPECT_EQ("Album", loaded.SongAlbumName.str());
  EXPECT_EQ("Label", loaded.SongLabel.str());
  EXPECT_EQ(date, loaded.SongDate);
  EXPECT_EQ(120.5, loaded.SongBPM);
  EXPECT_EQ(99.0, loaded.SongBPMAccuracy);
  EXPECT_EQ("03:25.123", loaded.SongLength.str());
  EXPECT_EQ(7, loaded.SongCdTrack);
  EXPECT_EQ(0xFEDCBA98u, loaded.SongCDDB);
  EXPECT_EQ('3', loaded.SongCompression);
  // TRUE is read back as -1, the stored Boolean true.
  EXPECT_EQ(-1, loaded.SongUncompressed);
  EXPECT_EQ("It's fine", loaded.SongComments.str());
  EXPECT_EQ("Music\\it's.mp3", loaded.SongPath.str());
  EXPECT_EQ(0x80000001u, loaded.SongVolser);
  // A new row starts with a play count of 0.
  EXPECT_EQ(0, loaded.SongPlayCount);
  EXPECT_EQ("Rock", loaded.SongPrimaryGenre.str());
}

// Every add stores the artist as the import does, whatever filled the record, and tells the record.
TEST_F(SongRowsTest, EveryNewRowStoresItsArtistByTheImportRule) {
  struct Adder {
    const char* how;
    std::function<LONG(tSong&)> add;
  };
  // The three ways of adding a row, the last two with a fixed SongID. Each must store "The
  // Quavers" and "The  Quavers" as "Quavers", keep "Theatre", and write the stored artist back
  // into the record.
  const Adder adders[] = {
      {"AddSong", [&](tSong& song) { return db.AddSong(&song); }},
      {"AddSongWithId", [&](tSong& song) { song.SongID = 21; return db.AddSongWithId(&song); }},
      {"RestoreSong", [&](tSong& song) { song.SongID = 22; return db.RestoreSong(&song); }},
  };
  for (const Adder& adder : adders) {
    for (const char* artist : {"The Quavers", "The  Quavers", "Theatre"}) {
      tSong song = NewSong(adder.how, artist);
      const LONG id = adder.add(song);
      ASSERT_GT(id, 0) << adder.how << ": " << LastErrorText();
      const std::string stored = std::string(artist) == "Theatre" ? "Theatre" : "Quavers";
      EXPECT_EQ(stored, song.SongArtist.str()) << adder.how << " told the record";
      tSong loaded;
      ASSERT_EQ(1, db.GetSongDetail(id, &loaded));
      EXPECT_EQ(stored, loaded.SongArtist.str()) << adder.how << " stored " << artist;
      // Deleting after each artist frees IDs 21 and 22 for the next one.
      EXPECT_GT(db.DeleteSong(id), 0);
    }
  }
}

// A row already stored with "The " (a library older than the rule, a converted one) keeps its artist
// through an update that leaves the artist as it is (a relocation, an edit of another field); an update
// that changes the artist stores it as the import does, and the record shows what the row holds.
TEST_F(SongRowsTest, AnUpdateStoresAChangedArtistByTheImportRuleAndKeepsAStoredOne) {
  const LONG id = AddSong("Kept", "Larks");
  // Written straight to the row so that it holds the prefix an add would have removed.
  Execute(("Update Songs Set SongArtist = 'The Larks' Where SongID = " + std::to_string(id) + ";").c_str());
  auto stored = [&] {
    tSong loaded;
    EXPECT_EQ(1, db.GetSongDetail(id, &loaded));
    return loaded.SongArtist.str();
  };
  struct Edit {
    const char* what;
    std::function<void(tSong&)> change;
    const char* artist;
  };
  // Each edit starts from a fresh load. An artist equal to the stored text is kept as it is, any
  // other is stored by the rule, so "the Larks", which differs only in case, becomes "Larks", and
  // a lone "The" stays.
  const Edit edits[] = {
      {"another field", [](tSong& song) { song.SetSongVolser(0x1234u); }, "The Larks"},
      {"the artist given as stored", [](tSong& song) { song.SetSongArtist("The Larks"); }, "The Larks"},
      {"another artist", [](tSong& song) { song.SetSongArtist("The Wrens"); }, "Wrens"},
      {"blanks after The", [](tSong& song) { song.SongArtist = "The   Wrens"; }, "Wrens"},
      {"the artist by the field", [](tSong& song) { song.SongArtist = "the Larks"; }, "Larks"},
      {"an artist that is only The", [](tSong& song) { song.SetSongArtist("The"); }, "The"},
  };
  for (const Edit& edit : edits) {
    tSong song;
    ASSERT_EQ(1, db.GetSongDetail(id, &song));
    edit.change(song);
    ASSERT_EQ(1, db.UpdateSong(&song)) << edit.what << ": " << LastErrorText();
    EXPECT_EQ(edit.artist, song.SongArtist.str()) << edit.what << ": the record shows what the row holds";
    EXPECT_EQ(edit.artist, stored()) << edit.what;
  }
}

// A song that was given no date (an indexed WAV without one) is stored without one, and a row that
// holds the zero date (1899-12-30, what such songs were once stored with) reads back without one: no
// display shows the year 1899.
TEST_F(SongRowsTest, ASongWithoutADateHasNone) {
  const LONG id = AddSong("Undated", "Artist");
  // AddSong leaves SongDate Null for a record that was given no date.
  EXPECT_EQ(1, CountRows("Songs", "Where SongDate Is Null"));
  tSong loaded;
  ASSERT_EQ(1, db.GetSongDetail(id, &loaded));
  EXPECT_NE(COleDateTime::valid, loaded.SongDate.GetStatus());
  // The id is 1 here, the first song of a new file; the zero date is written straight to the row.
  Execute("Update Songs Set SongDate = #12/30/1899# Where SongID = 1;");
  tSong zero;
  ASSERT_EQ(1, db.GetSongDetail(id, &zero));
  EXPECT_NE(COleDateTime::valid, zero.SongDate.GetStatus());
  // The same day and month in another year reads back normally, so only the zero date itself is
  // dropped.
  Execute("Update Songs Set SongDate = #12/30/1999# Where SongID = 1;");
  tSong dated;
  ASSERT_EQ(1, db.GetSongDetail(id, &dated));
  EXPECT_EQ("1999-12-30", dated.SongDate.Format("%Y-%m-%d").str());
}

TEST_F(SongRowsTest, EmptyPrimaryGenreWritesNoGenreRows) {
  // With no primary genre, not even the further genre gets a row.
  tSong song = NewSong("Name", "Artist", "", "");
  song.AddGenre("Pop", FALSE);
  LONG id = db.AddSong(&song);
  ASSERT_GT(id, 0);
  EXPECT_EQ(0, CountRows("SongGenre"));
}

TEST_F(SongRowsTest, FurtherGenreRepeatingThePrimaryKeepsThePrimaryFlag) {
  tSong song = NewSong("Name", "Artist", "", "Rock");
  song.AddGenre("Pop", FALSE);
  // A further genre equal to the primary except for case is not stored, so Pop is the only further
  // genre after reload.
  song.AddGenre("ROCK", FALSE);
  LONG id = db.AddSong(&song);
  ASSERT_GT(id, 0);
  tSong loaded;
  ASSERT_EQ(1, db.GetSongDetail(id, &loaded));
  EXPECT_EQ("Rock", loaded.SongPrimaryGenre.str());
  ASSERT_EQ(1u, loaded.SongGenres.size());
  EXPECT_EQ("Pop", loaded.SongGenres[0].str());

  // The song-information dialog's case: an existing further genre becomes the primary one.
  loaded.AddGenre("Pop", TRUE);
  ASSERT_EQ(1, db.UpdateSong(&loaded));
  tSong again;
  ASSERT_EQ(1, db.GetSongDetail(id, &again));
  EXPECT_EQ("Pop", again.SongPrimaryGenre.str());
  // After the swap exactly one row is flagged as primary.
  EXPECT_EQ(1, CountRows("SongGenre", "Where PrimaryGenre = True"));
}

TEST_F(SongRowsTest, GenreWithApostropheIsStoredAsIs) {
  tSong song = NewSong("Name", "Artist", "", "Rock'n'Roll");
  song.AddGenre("Drum'n'Bass", FALSE);
  LONG id = db.AddSong(&song);
  ASSERT_GT(id, 0) << LastErrorText();
  tSong loaded;
  ASSERT_EQ(1, db.GetSongDetail(id, &loaded));
  EXPECT_EQ("Rock'n'Roll", loaded.SongPrimaryGenre.str());
  EXPECT_EQ("Drum'n'Bass", loaded.SongGenres.at(0).str());
}

TEST_F(SongRowsTest, DetailLoadsTheGenresOnceAndOnlyForAnExistingRow) {
  LONG id = AddSong("Name", "Artist");
  tSong song = NewSong("x", "y", "", "Blues");
  song.AddGenre("Jazz", FALSE);
  // GetSongDetail clears the record first, so the Blues and Jazz set beforehand are gone and the
  // row's genres appear once.
  ASSERT_EQ(1, db.GetSongDetail(id, &song));
  EXPECT_EQ("Rock", song.SongPrimaryGenre.str());
  EXPECT_TRUE(song.SongGenres.empty()) << "the record was cleared and the genres read once";

  song.SongID = 99;
  // A missing ID returns 0 with the not-found text and leaves the record as it was.
  EXPECT_EQ(0, db.GetSongDetail(99, &song));
  EXPECT_EQ(QhdbText(QHDB_ERR_NOT_FOUND), LastErrorText());
  EXPECT_TRUE(song.SongGenres.empty());
  EXPECT_EQ("Rock", song.SongPrimaryGenre.str());
}

TEST_F(SongRowsTest, DetailChecksItsArguments) {
  tSong song;
  // ID 0 is refused before the record pointer is checked, each case with its own text.
  EXPECT_EQ(0, db.GetSongDetail(0, &song));
  EXPECT_EQ(QhdbText(QHDB_ERR_BAD_SONG_ID), LastErrorText());
  EXPECT_EQ(0, db.GetSongDetail(1, nullptr));
  EXPECT_EQ(QhdbText(QHDB_ERR_BAD_PARAMETER), LastErrorText());
}

TEST_F(SongRowsTest, UpdateWithoutRowGivesText5AndKeepsGenres) {
  LONG id = AddSong("Name", "Artist");
  tSong ghost = NewSong("Ghost", "Artist", "", "Jazz");
  ghost.SongID = id + 1;
  // No row has this ID, so the update returns 0 and writes no genre rows for it; only the real
  // song's single genre row remains.
  EXPECT_EQ(0, db.UpdateSong(&ghost));
  EXPECT_EQ(QhdbText(QHDB_ERR_NOT_INITIALIZED), LastErrorText());
  EXPECT_EQ(1, CountRows("SongGenre"));
}

TEST_F(SongRowsTest, UpdateRewritesTheRowAndItsGenres) {
  LONG id = AddSong("Name", "Artist");
  tSong song;
  ASSERT_EQ(1, db.GetSongDetail(id, &song));
  song.SetSongName("New name");
  song.AddGenre("Jazz", TRUE);
  song.AddGenre("Blues", FALSE);
  // Update replaces the genre rows, so Jazz as primary and Blues as further genre make two rows,
  // and Rock is not kept.
  ASSERT_EQ(1, db.UpdateSong(&song));
  tSong loaded;
  ASSERT_EQ(1, db.GetSongDetail(id, &loaded));
  EXPECT_EQ("New name", loaded.SongName.str());
  EXPECT_EQ("Jazz", loaded.SongPrimaryGenre.str());
  EXPECT_EQ(2, CountRows("SongGenre"));
}

TEST_F(SongRowsTest, FailedWriteRollsTheWholeSongBack) {
  tSong song = NewSong("", "Artist");  // SongName is required and may not be empty
  // The failing insert returns -3 with the DAO code left as the last error, and neither the song
  // nor its genre row remains.
  EXPECT_EQ(-3, db.AddSong(&song));
  EXPECT_EQ(3315, LastErrorCode());
  EXPECT_EQ(0, CountRows("Songs"));
  EXPECT_EQ(0, CountRows("SongGenre"));

  LONG id = AddSong("Name", "Artist");
  tSong loaded;
  ASSERT_EQ(1, db.GetSongDetail(id, &loaded));
  // The required artist is emptied, so the update fails, and the unchanged Rock primary shows that
  // the genre rewrite was undone with the row.
  loaded.SongArtist.Empty();
  loaded.AddGenre("Jazz", TRUE);
  EXPECT_EQ(0, db.UpdateSong(&loaded));
  tSong unchanged;
  ASSERT_EQ(1, db.GetSongDetail(id, &unchanged));
  EXPECT_EQ("Artist", unchanged.SongArtist.str());
  EXPECT_EQ("Rock", unchanged.SongPrimaryGenre.str());
}

TEST_F(SongRowsTest, DeleteRemovesTheSongFromEveryTable) {
  LONG id = AddSong("Name", "Artist");
  LONG other = AddSong("Other", "Artist");
  // In a new file id is 1 and other is 2, so these literal rows refer to them.
  Execute("Insert Into CueList Values (1, 'Intro', 1, '00:01.000');");
  Execute("Insert Into DJSequence Values (1, 2, 3);");
  Execute("Insert Into DJSequence Values (2, 1, 1);");
  ASSERT_EQ(1, db.AppendPlaylistSong("Party", id));
  ASSERT_EQ(1, db.AppendPlaylistSong("Party", other));
  EXPECT_EQ(6, db.DeleteSong(id));  // genre, cue, two sequences, playlist entry, song
  EXPECT_EQ(1, CountRows("Songs"));
  // A second delete finds nothing and returns 0, and ID 0 is refused with -2 and the bad-ID text.
  EXPECT_EQ(0, db.DeleteSong(id));
  EXPECT_EQ(-2, db.DeleteSong(0));
  EXPECT_EQ(QhdbText(QHDB_ERR_BAD_SONG_ID), LastErrorText());
}

}  // namespace
}  // namespace qh::dblib::testing
