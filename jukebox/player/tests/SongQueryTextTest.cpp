// The query texts of the loaders, searches and the custom criteria.
#include <gtest/gtest.h>

#include "jukebox/player/SongQueryText.h"
#include "jukebox/player/ShuffleRandom.h"

using namespace qh::player;

namespace {

// Pairs a query builder's output with its exact expected text and a label that is printed on
// failure.
struct QueryCase {
  const char* name;
  CString text;
  const char* expected;
};

// Quotes are doubled, as in 'O''Brien''s'. The album flag switches the ordering. A leading "The",
// in any case and followed by any number of blanks, is stripped, and both forms are then compared.
// "The" alone keeps its name. The double spaces in the expected texts are part of what the
// builders produce.
TEST(SongQueryText, LoaderAndSearchTexts) {
  const QueryCase cases[] = {
      {"genre by name", GenreQuery("O'Brien's", false),
       "Where Exists (Select * From SongGenre B Where B.SongID = A.SongID And B.SongGenre = 'O''Brien''s')  "
       "Order by A.SongName "},
      {"genre by album", GenreQuery("Rock", true),
       "Where Exists (Select * From SongGenre B Where B.SongID = A.SongID And B.SongGenre = 'Rock')  "
       "Order by A.SongAlbumName, A.SongCdTrack "},
      {"playlist", PlaylistQuery("Party"),
       ", PlaylistDetail B Where A.SongID = B.SongID And B.PlaylistName = 'Party' Order by B.PlaylistSequenceNum "},
      // An equality keeps the pattern characters: the stored "Why?" is found.
      {"artist keeps ? and *", ArtistQuery("Why? *|", false),
       "Where (A.SongArtist = 'Why? *|' Or A.SongArtist = 'The Why? *|')  Order by A.SongName "},
      // An artist is named as the import stores it, without a leading "The ", in either form.
      {"artist with The", ArtistQuery("THE Quavers", true),
       "Where (A.SongArtist = 'Quavers' Or A.SongArtist = 'The Quavers')  Order by A.SongAlbumName, A.SongCdTrack "},
      {"The alone is a name", ArtistQuery("The ", false),
       "Where (A.SongArtist = 'The' Or A.SongArtist = 'The The')  Order by A.SongName "},
      {"blanks after The", ArtistQuery("The  Quavers", false),
       "Where (A.SongArtist = 'Quavers' Or A.SongArtist = 'The Quavers')  Order by A.SongName "},
      {"album name", AlbumNameQuery("Blue"), "Where A.SongAlbumName = 'Blue' Order by A.SongCdTrack, A.SongName "},
      {"album and artist", AlbumQuery("Blue", "The Jo's"),
       "Where A.SongAlbumName = 'Blue' And (A.SongArtist = 'Jo''s' Or A.SongArtist = 'The Jo''s') "
       "Order by A.SongCdTrack, A.SongName "},
      {"album search", AlbumSearchQuery("Blue", "Jo"),
       "Where A.SongAlbumName = 'Blue' And (A.SongArtist = 'Jo' Or A.SongArtist = 'The Jo')  Order by A.SongCdTrack "},
  };
  // An exact string comparison: any change of spacing in a builder fails here.
  for (const QueryCase& c : cases) EXPECT_EQ(std::string(c.expected), c.text.str()) << c.name;
}

// Text fields become Like patterns with * on both sides, and "the" is stripped from the artist
// here too. A range "1990-1995" becomes dates from 1/1/1990 to 12/31/1995, and a single year uses
// that year at both ends. Texts with no year, a leading dash, or 0 add no clause.
TEST(SongQueryText, CustomCriteria) {
  const QueryCase cases[] = {
      {"nothing: every song", CustomCriteriaQuery("", "", "", "", ""), " Order By A.SongName "},
      {"name and artist", CustomCriteriaQuery("Love", "Ann", "", "", ""),
       " Where A.SongName Like '*Love*'  And A.SongArtist Like '*Ann*'  Order By A.SongName "},
      {"artist with The", CustomCriteriaQuery("", "the Quav", "", "", ""),
       " Where A.SongArtist Like '*Quav*'  Order By A.SongName "},
      // Pattern characters of a Like are bracketed, so they match themselves.
      {"like escapes", CustomCriteriaQuery("[a]#1?*", "", "", "", ""),
       " Where A.SongName Like '*[[]a][#]1[?][*]*'  Order By A.SongName "},
      {"year range", CustomCriteriaQuery("", "", "", "1990-1995", ""),
       " Where  (SongDate  between #1/1/1990# And #12/31/1995#)  Order By A.SongName "},
      {"one year", CustomCriteriaQuery("", "", "", "1990", ""),
       " Where  (SongDate  between #1/1/1990# And #12/31/1990#)  Order By A.SongName "},
      // A years text without a year adds nothing (no broken clause).
      {"bad years", CustomCriteriaQuery("", "", "", "abc", ""), " Order By A.SongName "},
      {"dash first", CustomCriteriaQuery("", "", "", "-1995", ""), " Order By A.SongName "},
      {"zero", CustomCriteriaQuery("", "", "", "0", ""), " Order By A.SongName "},
      {"album and genre", CustomCriteriaQuery("", "", "Hits", "", "Pop"),
       " Where A.SongAlbumName Like '*Hits*'  And Exists (Select * From SongGenre B Where B.SongID = A.SongID "
       "And B.SongGenre = 'Pop')  Order By A.SongName "},
  };
  // Exact comparison, as in the loader cases.
  for (const QueryCase& c : cases) EXPECT_EQ(std::string(c.expected), c.text.str()) << c.name;
}

// Two generators given the same seed produce the same sequence, and every value lies in 0..32767.
TEST(ShuffleRandom, FifteenBitValuesAndClampedIndexes) {
  CShuffleRandom a, b;
  a.Seed(42);
  b.Seed(42);
  for (int i = 0; i < 1000; ++i) {
    const int value = a.Next();
    EXPECT_EQ(value, b.Next());
    ASSERT_GE(value, 0);
    ASSERT_LE(value, 32767);
  }
  // The largest draw would give the count itself.
  EXPECT_EQ(258, CShuffleRandom::IndexOf(259, 32767));
  EXPECT_EQ(0, CShuffleRandom::IndexOf(1, 32767));
  EXPECT_EQ(0, CShuffleRandom::IndexOf(259, 0));
  // 16400, about half of the largest draw, gives 129, about half of 259.
  EXPECT_EQ(129, CShuffleRandom::IndexOf(259, 16400));
  // A count of 0 gives index 0 rather than a negative index.
  EXPECT_EQ(0, CShuffleRandom::IndexOf(0, 100));
}

}  // namespace
