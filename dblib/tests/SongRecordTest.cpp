/*
 * Checks tSong as a record on its own: its new and cleared state, binding to a database and
 * storage, how setters cut, trim or refuse text, numbers, GUIDs and genres, the primary-genre
 * index, removal of a leading "The" from artists, and assignment. The database and storage objects
 * are never opened here. The last test mounts sandbox drives and registers them as volumes in
 * storage, because media, cover and work file names are built from a volume's drive and path.
 */
#include <gtest/gtest.h>

#include <string>

#include "dblib/QHDb.h"
#include "dblib/Song.h"
#include "dblib/Storage.h"
#include "platform/core/testing/TestSandbox.h"

namespace {

TEST(SongRecordTest, NewRecordAndClearedRecord) {
  tSong song;
  // A new record starts with SongID -1 and compression '?', whereas Clear below sets the ID to 0.
  EXPECT_EQ(-1, song.SongID);
  EXPECT_EQ('?', song.SongCompression);
  // No dates yet: the zero date would be stored, and shown, as 1899-12-30.
  EXPECT_EQ(COleDateTime::invalid, song.SongDate.GetStatus());
  EXPECT_EQ(COleDateTime::invalid, song.SongRecordDate.GetStatus());

  // Clear empties the fields, genres, MediaPath and user data, but keeps the database and storage
  // that Attach bound.
  tQHDb db;
  tStorage storage(nullptr);
  ASSERT_EQ(0, song.Attach(&db, &storage));
  song.SetSongName("Name");
  song.AddGenre("Rock", TRUE);
  song.AddGenre("Pop", FALSE);
  song.SetUserData(7);
  song.MediaPath = "C:\\x.wav";
  song.Clear();
  EXPECT_EQ(0, song.SongID);
  EXPECT_EQ(COleDateTime::invalid, song.SongDate.GetStatus());
  EXPECT_EQ(COleDateTime::invalid, song.SongRecordDate.GetStatus());
  EXPECT_TRUE(song.SongName.IsEmpty());
  EXPECT_TRUE(song.SongGenres.empty());
  EXPECT_TRUE(song.SongPrimaryGenre.IsEmpty());
  EXPECT_TRUE(song.MediaPath.IsEmpty());
  EXPECT_EQ(0u, song.GetUserData());
  EXPECT_EQ(&db, song.GetDatabase());
  EXPECT_EQ(&storage, song.GetStorage());
}

TEST(SongRecordTest, AttachChecksInOrderAndBindsOnce) {
  tQHDb db, other;
  tStorage storage(nullptr);
  tSong song;
  // The database is checked before the storage: a null database gives -1, a null storage -3, and
  // neither failed call binds anything.
  EXPECT_EQ(-1, song.Attach(nullptr, &storage));
  EXPECT_EQ(-3, song.Attach(&db, nullptr));
  EXPECT_EQ(nullptr, song.GetDatabase());
  EXPECT_EQ(0, song.Attach(&db, &storage));
  // Once bound, attaching to another database gives -2 and the first binding stays.
  EXPECT_EQ(-2, song.Attach(&other, &storage));
  EXPECT_EQ(&db, song.GetDatabase());
}

TEST(SongRecordTest, TextSettersCutAndTrimAsTheirColumns) {
  tSong song;
  // 79 letters, a blank, then 20 more. Cutting at the column width ends on or just before the
  // blank, and trimming then leaves 79.
  std::string name(79, 'n');
  name += ' ';
  name += std::string(20, 'x');
  song.SetSongName(name.c_str());
  EXPECT_EQ(79, song.SongName.GetLength());
  song.SetSongArtist("  The Band  ");
  EXPECT_EQ("The Band", song.SongArtist.str());
  // The album keeps its leading blank, while the artist above is trimmed at both ends.
  song.SetSongAlbumName(" Album");
  EXPECT_EQ(" Album", song.SongAlbumName.str());

  // Each setter with the field it fills and the width it cuts to; 300 characters exceed every
  // width.
  struct WidthCase {
    void (tSong::*setter)(const CString&);
    CString tSong::*field;
    int width;
  };
  const WidthCase widths[] = {
      {&tSong::SetSongAlbumName, &tSong::SongAlbumName, 80}, {&tSong::SetSongLabel, &tSong::SongLabel, 40},
      {&tSong::SetSongAttributes, &tSong::SongAttributes, 50}, {&tSong::SetSongLength, &tSong::SongLength, 10},
      {&tSong::SetSongComments, &tSong::SongComments, 255}, {&tSong::SetSongInventoryCode, &tSong::SongInventoryCode, 30},
      {&tSong::SetSongSource, &tSong::SongSource, 50}, {&tSong::SetSongRotationCode, &tSong::SongRotationCode, 20},
  };
  for (const WidthCase& c : widths) {
    (song.*c.setter)(CString(std::string(300, 'w')));
    EXPECT_EQ(c.width, (song.*c.field).GetLength());
  }
}

TEST(SongRecordTest, PathSetterAcceptsNoMoreThanTheColumnHolds) {
  tSong song;
  // A path longer than 255 characters is not cut but ignored, so the previous path stays.
  song.SetSongPath(CString(std::string(255, 'p')));
  EXPECT_EQ(255, song.SongPath.GetLength());
  song.SetSongPath("Tunes\\a.wav");
  EXPECT_EQ("Tunes\\a.wav", song.SongPath.str());
  song.SetSongPath(CString(std::string(256, 'q')));
  EXPECT_EQ("Tunes\\a.wav", song.SongPath.str());
  song.SetSongPath(CString(std::string(260, 'q')));
  EXPECT_EQ("Tunes\\a.wav", song.SongPath.str());
}

// Values outside a setter's range are ignored, not clamped. BPM keeps 200 after 49.9 and 200.1,
// accuracy keeps 100 after -0.1, the CD track keeps 12 after 0 and 100, and the SongID keeps 5
// after 0. The compression code takes only the six shown, so 'X' leaves 'V'.
TEST(SongRecordTest, NumberSettersKeepTheOldValueOutsideTheirRange) {
  tSong song;
  song.SetSongBPM(200.0);
  EXPECT_EQ(200.0, song.SongBPM);
  song.SetSongBPM(49.9);
  song.SetSongBPM(200.1);
  EXPECT_EQ(200.0, song.SongBPM);
  song.SetSongBPMAccuracy(100.0);
  song.SetSongBPMAccuracy(-0.1);
  EXPECT_EQ(100.0, song.SongBPMAccuracy);
  song.SetSongCdTrack(12);
  song.SetSongCdTrack(0);
  song.SetSongCdTrack(100);
  EXPECT_EQ(12, song.SongCdTrack);
  song.SetSongID(5);
  song.SetSongID(0);
  EXPECT_EQ(5, song.SongID);
  for (char code : std::string(" AMR3V")) {
    song.SetSongCompression(code);
    EXPECT_EQ(code, song.SongCompression);
  }
  song.SetSongCompression('X');
  EXPECT_EQ('V', song.SongCompression);
}

TEST(SongRecordTest, GuidSetterTakesExactly38Characters) {
  tSong song;
  // Without braces the 36-character form is refused and the field stays empty; the braced
  // 38-character form is taken.
  song.SetSongGUID("0123ABCD-00EF-A1B2-0123-456789ABCDEF");
  EXPECT_TRUE(song.SongGUID.IsEmpty());
  song.SetSongGUID("{0123ABCD-00EF-A1B2-0123-456789ABCDEF}");
  EXPECT_EQ(38, song.SongGUID.GetLength());
  EXPECT_EQ(song.SongGUID, song.GetGuid());
}

TEST(SongRecordTest, GenresCutTrimAndSortIntoPrimaryAndFurther) {
  tSong song;
  // The primary genre is trimmed, while further genres may repeat, so 'Pop' twice gives two of the
  // three entries. A later primary replaces the earlier one.
  song.AddGenre("  Rock  ", TRUE);
  song.AddGenre("Contemporary Christian", FALSE);
  song.AddGenre("Pop", FALSE);
  song.AddGenre("Pop", FALSE);
  EXPECT_EQ("Rock", song.SongPrimaryGenre.str());
  ASSERT_EQ(3u, song.SongGenres.size());
  EXPECT_EQ("Contemporary Christian", song.SongGenres[0].str()) << "every default genre fits whole";
  song.AddGenre("Jazz", TRUE);
  EXPECT_EQ("Jazz", song.SongPrimaryGenre.str());
}

TEST(SongRecordTest, PrimaryGenreIndexIgnoresCaseAndDefaultsToOther) {
  tSong song;
  // The primary genre is looked up in the ID3v1 list without regard to case. No primary genre, or
  // one not on the list, gives 12.
  EXPECT_EQ(12, song.GetPrimaryGenreIndex());
  song.AddGenre("blues", TRUE);
  EXPECT_EQ(0, song.GetPrimaryGenreIndex());
  song.AddGenre("SYNTH POP", TRUE);
  EXPECT_EQ(147, song.GetPrimaryGenreIndex());
  song.AddGenre("Polka Metal", TRUE);
  EXPECT_EQ(12, song.GetPrimaryGenreIndex());
}

TEST(SongRecordTest, StripArtistTheWithItsBlanksOnlyWhenSomethingFollows) {
  struct Case {
    const char* artist;
    const char* expected;
  };
  // "The" and the blanks after it are removed only when something non-blank follows; a tab counts
  // as a blank. A lone "The" with blanks is only trimmed, and words that merely begin with "The"
  // are kept.
  for (Case c : {Case{"The Band", "Band"}, Case{"THE ", "THE"}, Case{"Theatre", "Theatre"}, Case{"the  Who", "Who"},
                 Case{" The\tBand ", "Band"}, Case{"The   ", "The"}, Case{"The  Quavers  Trio", "Quavers  Trio"},
                 Case{"  Band", "Band"}, Case{"Then Again", "Then Again"}}) {
    tSong song;
    song.SongArtist = c.artist;
    song.StripArtistThe();
    EXPECT_EQ(c.expected, song.SongArtist.str()) << c.artist;
    EXPECT_EQ(c.expected, StripArtistThe(CString(c.artist)).str()) << "the rule a request's artist is read by";
  }
}

TEST(SongRecordTest, AssignmentCopiesFieldsGenresAndBindings) {
  tQHDb db;
  tStorage storage(nullptr);
  tSong source;
  source.Attach(&db, &storage);
  source.SetSongName("A");
  source.AddGenre("Rock", TRUE);
  source.AddGenre("Pop", FALSE);
  source.SongLengthMS = 1234;
  source.SetUserData(9);
  tSong copy;
  // Assignment replaces the target's genres, so 'Old' disappears. Bindings and user data are
  // copied, and assigning an empty record empties the genres.
  copy.AddGenre("Old", FALSE);
  copy = source;
  EXPECT_EQ("A", copy.SongName.str());
  ASSERT_EQ(1u, copy.SongGenres.size());
  EXPECT_EQ(1234, copy.SongLengthMS);
  EXPECT_EQ(9u, copy.GetUserData());
  EXPECT_EQ(&db, copy.GetDatabase());
  tSong empty;
  copy = empty;
  EXPECT_TRUE(copy.SongGenres.empty());
}

TEST(SongRecordTest, FileNamesFollowTheCompressionCodeAndVolume) {
  qh::testing::TestSandbox sandbox;
  sandbox.AddDrive('D', 0x1111, "MUSIC");
  sandbox.AddDrive('E', 0x2222, "EXT");
  tQHDb db;
  tStorage storage(nullptr);
  // Storage reads the sandbox drives before the volumes are registered: D with the path Music, E
  // with no path.
  storage.ScanDrives();
  EXPECT_EQ(1, storage.AddVolume(0x1111, "D", "MUSIC", "Music", 0, 0));
  EXPECT_EQ(2, storage.AddVolume(0x2222, "e", "EXT", "", 0, 0));
  tSong song;
  song.Attach(&db, &storage);
  song.SongID = 7;
  // Compression 'R' is managed: the names come from the SongID padded to ten digits, placed under
  // Songs and Covers on the volume's path, with .mp3 for the media and work files.
  song.SongCompression = 'R';
  song.SongVolser = 0x1111;
  EXPECT_EQ("D:\\Music\\Songs\\Song0000000007.mp3", song.GetMediaFileName().str());
  EXPECT_EQ("D:\\Music\\Covers\\Cover0000000007.jpg", song.GetCoverFileName().str());
  EXPECT_EQ("D:\\Music\\Songs\\Temp0000000007.mp3", song.GetTempFileName().str());

  song.Clear();
  song.SongID = 7;
  // With ' ' the media and work files are WAV, while the MP3 name and MediaPath point at the .mp3.
  song.SongCompression = ' ';
  song.SongVolser = 0x1111;
  EXPECT_EQ("D:\\Music\\Songs\\Song0000000007.wav", song.GetMediaFileName().str());
  EXPECT_EQ("D:\\Music\\Songs\\Temp0000000007.wav", song.GetTempFileName().str());
  EXPECT_EQ("D:\\Music\\Songs\\Song0000000007.mp3", song.GetMp3FileName().str());
  EXPECT_EQ("D:\\Music\\Songs\\Song0000000007.mp3", song.MediaPath.str());

  song.Clear();
  // With 'V' the name is SongPath on the volume's drive; E has no path, so the result is
  // E:\\Tunes\\a.wav, and no cover or work file is named.
  song.SongCompression = 'V';
  song.SongVolser = 0x2222;
  song.SongPath = "Tunes\\a.wav";
  EXPECT_EQ("E:\\Tunes\\a.wav", song.GetMediaFileName().str());
  EXPECT_TRUE(song.GetCoverFileName().IsEmpty());
  EXPECT_TRUE(song.GetTempFileName().IsEmpty());

  // A volume that is not mounted names no files, managed or not.
  for (char code : {' ', 'R', '3', 'V'}) {
    song.Clear();
    song.SongID = 7;
    song.SongCompression = code;
    // 0x9999 was never registered as a volume.
    song.SongVolser = 0x9999;
    song.SongPath = "Tunes\\a.wav";
    EXPECT_TRUE(song.GetMediaFileName().IsEmpty()) << code;
    EXPECT_TRUE(song.GetCoverFileName().IsEmpty()) << code;
  }
}

}  // namespace
