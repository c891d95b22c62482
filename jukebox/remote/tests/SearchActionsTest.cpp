// Search-result actions: pages of a zone's search, paging through it, and the artist and album index read
// straight from the song database with the peer's text matched as itself.
#include <gtest/gtest.h>

#include "dblib/QHDb.h"
#include "jukebox/remote/tests/ActionTestSupport.h"

namespace remote_test {
namespace {

using Rows = std::vector<std::string>;

class SearchActions : public JukeboxActions {
 protected:
  // Appends the three result names as out arguments so that each search case asks for the page's
  // texts, its IDs and the total count. The vector is taken by value, so the case table itself is
  // left unchanged.
  static std::vector<Arg> WithResults(std::vector<Arg> args) {
    for (const char* name : {"SearchResultsText", "SearchResultsID", "SearchResultsCount"}) args.push_back(Out(name));
    return args;
  }
};

// One row of the search table. The texts and ids are the expected page in the order it is
// answered, and count is the total number of matching songs as text, which can exceed the page.
struct SearchCase {
  const char* action;
  std::vector<Arg> args;
  Rows texts;
  Rows ids;
  const char* count;
};

TEST_F(SearchActions, SearchesAnswerOnePageAndTheirCount) {
  // Ada Brook has two songs, so with RowCount 1 only ID 1 is answered while the count still says
  // 2. With SortByAlbum the Rock pair swaps: song 4 is on "Dust" and song 3 on "O'Brien Sessions",
  // so album order puts 4 first, while name order puts "Bright Morning" (3) first. An unknown
  // genre still answers "OK", with empty lists and "0".
  const SearchCase cases[] = {
      {"SearchResultsByArtist", {In("Artist", "Ada Brook"), In("RowCount", "1")}, {"Blue Harbour (Ada Brook)"}, {"1"}, "2"},
      {"SearchResultsByGenre", {In("Genre", "Rock")}, {"Bright Morning (Bela Quint)", "Dust Road (Bela Quint)"},
       {"3", "4"}, "2"},
      {"SearchResultsByGenre", {In("Genre", "Rock"), In("SortByAlbum", "1")},
       {"Dust Road (Bela Quint)", "Bright Morning (Bela Quint)"}, {"4", "3"}, "2"},
      {"SearchResultsByAlbum", {In("Album", "O'Brien Sessions"), In("Artist", "Bela Quint")},
       {"Bright Morning (Bela Quint)"}, {"3"}, "1"},
      {"SearchResultsByCustomCriteria", {In("Artist", "Cora Vale"), In("RowCount", "5")},
       {"Echo Hill (Cora Vale)", "Fern Light (Cora Vale)"}, {"5", "6"}, "2"},
      {"SearchResultsByGenre", {In("Genre", "Polka")}, {}, {}, "0"},
  };
  // Every case runs on zone 1 and is expected to succeed, and each failure is labelled with its
  // action.
  for (const SearchCase& c : cases) {
    const Outcome outcome = Run(c.action, 1, WithResults(c.args));
    EXPECT_EQ(outcome.code, 0) << c.action;
    EXPECT_EQ(outcome.message, "OK") << c.action;
    EXPECT_EQ(outcome.List("SearchResultsText"), c.texts) << c.action;
    EXPECT_EQ(outcome.List("SearchResultsID"), c.ids) << c.action;
    EXPECT_EQ(outcome.Value("SearchResultsCount"), c.count) << c.action;
  }
  // A search only shows rows: the zone plays and queues nothing.
  EXPECT_EQ(Zone(1).GetSongCount(), 0);
  EXPECT_EQ(Zone(1).GetState(), PLAYER_STOPPED);
}

// Paging needs a search held by zone 0, so two searches are run first. The page that follows holds
// six songs, although the custom search asked for only two rows.
TEST_F(SearchActions, PagingWalksTheHeldSearch) {
  ASSERT_EQ(Run("SearchResultsByPlaylist", 0, WithResults({In("Playlist", "None")})).code, 0);
  ASSERT_EQ(Run("SearchResultsByCustomCriteria", 0,
                {Out("SearchResultsText"), Out("SearchResultsID"), In("RowCount", "2")}).code, 0);
  // Without RowIndex and RowCount: rows 0 to 4 of the six songs.
  Outcome outcome = Run("SearchResultsScrollToIndex", 0, {Out("SearchResultsText"), Out("SearchResultsID")});
  EXPECT_EQ(outcome.code, 0);
  // With neither argument the page starts at row 0 and holds five rows.
  EXPECT_EQ(outcome.List("SearchResultsID"), (Rows{"1", "3", "2", "4", "5"}));
  outcome = Run("SearchResultsScrollToIndex", 0,
                {In("RowIndex", "4"), In("RowCount", "9"), Out("SearchResultsText"), Out("SearchResultsID")});
  // RowIndex 4 with RowCount 9 runs past the end of the six rows, so only rows 4 and 5 (IDs 5 and
  // 6) come back, and there is no error.
  EXPECT_EQ(outcome.List("SearchResultsText"), (Rows{"Echo Hill (Cora Vale)", "Fern Light (Cora Vale)"}));
  // Another zone holds no search to page through.
  outcome = Run("SearchResultsScrollToIndex", 2, {Out("SearchResultsText"), Out("SearchResultsID")});
  // Zone 2 is a valid zone, so the refusal is -2, a failed scroll, rather than the -1 used for a
  // bad zone.
  EXPECT_EQ(outcome.code, -2);
  EXPECT_EQ(outcome.message, "Error occurred when scrolling resultset");
}

TEST_F(SearchActions, ASearchRunsForAnyResultItAsksForButABadZoneIsStillAnError) {
  // Without any result to answer in, the genre search is not run: the zone holds no search afterwards.
  Outcome outcome = Run("SearchResultsByGenre", 0, {In("Genre", "Jazz")});
  EXPECT_EQ(outcome.code, 0);
  EXPECT_EQ(outcome.message, "OK");
  EXPECT_FALSE(Zone(0).HasPendingResult());
  EXPECT_EQ(Zone(0).GetSelectionName(), "");
  // Without a count it runs and answers the rows.
  outcome = Run("SearchResultsByGenre", 0, {In("Genre", "Jazz"), Out("SearchResultsText"), Out("SearchResultsID")});
  EXPECT_EQ(outcome.List("SearchResultsID"), (Rows{"1", "2"}));
  // The count was not asked for, so the outcome holds no value for it.
  EXPECT_EQ(outcome.Value("SearchResultsCount"), "<absent>");
  // The search held afterwards is named after its kind and its criterion.
  EXPECT_EQ(Zone(0).GetSelectionName(), "GENRE: Jazz");
  outcome = Run("SearchResultsByCustomCriteria", 0, {In("Genre", "Jazz"), Out("SearchResultsText"), Out("SearchResultsID")});
  // A custom search on Genre alone finds the same two Jazz songs as the genre search.
  EXPECT_EQ(outcome.List("SearchResultsID"), (Rows{"1", "2"}));
  // Present as in arguments is enough: their direction plays no part.
  outcome = Run("SearchResultsByArtist", 0,
                {In("Artist", "Bela Quint"), In("SearchResultsText", ""), In("SearchResultsID", ""), In("SearchResultsCount", "")});
  EXPECT_EQ(outcome.code, 0);
  EXPECT_EQ(Zone(0).GetSelectionName(), "ARTIST: Bela Quint");
  // Zone 3 equals the zone count of three. All three actions answer -1 here, even with no results
  // asked for, so the zone is checked before the action decides whether there is anything to
  // answer.
  for (const char* action : {"SearchResultsByGenre", "SearchResultsScrollToIndex", "SearchResultsByPlaylist"}) {
    outcome = Run(action, 3, {});
    EXPECT_EQ(outcome.code, -1) << action;
    EXPECT_EQ(outcome.message, "Invalid SubDevice") << action;
  }
}

// One row of the index table. The texts are album or artist names, artists gives each row's
// artist, counts gives each row's number of songs, and total is the number of rows as text.
struct IndexCase {
  const char* label;
  std::vector<Arg> args;
  Rows texts;
  Rows artists;
  Rows counts;
  const char* total;
};

// The flag "Y" or "1" lists artists and no flag lists albums. "B" finds Bela Quint but not Ada
// Brook, and "@" lists every artist. Per-row counts are songs: each artist has two, and "Harbour
// Lights" has two. The wildcard, pattern and quote cases show that the criterion is compared as
// plain text, so they find nothing or only the literal name.
TEST_F(SearchActions, ArtistAndAlbumIndexMatchesThePeersTextAsItself) {
  const IndexCase cases[] = {
      {"artists beginning with B", {In("SearchByArtistFlag", "Y"), In("SearchCriteria", "B")}, {"Bela Quint"},
       {"Bela Quint"}, {"2"}, "1"},
      {"all artists", {In("SearchByArtistFlag", "1"), In("SearchCriteria", "@")},
       {"Ada Brook", "Bela Quint", "Cora Vale"}, {"Ada Brook", "Bela Quint", "Cora Vale"}, {"2", "2", "2"}, "3"},
      {"all albums (no criteria)", {},
       {"100% Pure", "Dust", "Harbour Lights", "O'Brien Sessions"}, {"Cora Vale", "Bela Quint", "Ada Brook", "Bela Quint"},
       {"1", "1", "2", "1"}, "4"},
      {"albums before A", {In("SearchCriteria", "9")}, {"100% Pure"}, {"Cora Vale"}, {"1"}, "1"},
      {"apostrophe", {In("SearchCriteria", "O'B")}, {"O'Brien Sessions"}, {"Bela Quint"}, {"1"}, "1"},
      {"percent is no wildcard", {In("SearchCriteria", "100%")}, {"100% Pure"}, {"Cora Vale"}, {"1"}, "1"},
      {"star is no wildcard", {In("SearchCriteria", "*")}, {}, {}, {}, "0"},
      {"question mark is no wildcard", {In("SearchCriteria", "?ust")}, {}, {}, {}, "0"},
      {"bracket is no pattern", {In("SearchCriteria", "[DH]")}, {}, {}, {}, "0"},
      {"statement text", {In("SearchByArtistFlag", "Y"), In("SearchCriteria", "x' Or 'a'='a")}, {}, {}, {}, "0"},
      {"statement end", {In("SearchCriteria", "'; Delete From Songs; --")}, {}, {}, {}, "0"},
  };
  for (const IndexCase& c : cases) {
    std::vector<Arg> args = c.args;
    for (const char* name : {"SearchResultsText", "SearchArtistsText", "SearchArtistCount", "SearchResultsCount"})
      args.push_back(Out(name));
    // Zone 7 is out of range, yet the answer is "OK".
    const Outcome outcome = Run("SearchResultsByArtistAlbum", 7, args);  // no zone is needed
    EXPECT_EQ(outcome.code, 0) << c.label;
    EXPECT_EQ(outcome.message, "OK") << c.label;
    EXPECT_EQ(outcome.List("SearchResultsText"), c.texts) << c.label;
    EXPECT_EQ(outcome.List("SearchArtistsText"), c.artists) << c.label;
    EXPECT_EQ(outcome.List("SearchArtistCount"), c.counts) << c.label;
    EXPECT_EQ(outcome.Value("SearchResultsCount"), c.total) << c.label;
  }
  // All six songs are still stored after the statement-like criteria.
  EXPECT_EQ(Db().CountSongs(""), 6);
  // Each result asked for is answered on its own; without any, nothing is read.
  Outcome partial = Run("SearchResultsByArtistAlbum", 0, {Out("SearchResultsText"), Out("SearchResultsCount")});
  EXPECT_EQ(partial.code, 0);
  EXPECT_EQ(partial.message, "OK");
  EXPECT_EQ(partial.List("SearchResultsText"), (Rows{"100% Pure", "Dust", "Harbour Lights", "O'Brien Sessions"}));
  EXPECT_EQ(partial.Value("SearchResultsCount"), "4");
  // With only the artist counts asked for, the three counts are still answered in artist order.
  partial = Run("SearchResultsByArtistAlbum", 0, {In("SearchByArtistFlag", "Y"), Out("SearchArtistCount")});
  EXPECT_EQ(partial.List("SearchArtistCount"), (Rows{"2", "2", "2"}));
  // With no result asked for, the action still answers "OK".
  partial = Run("SearchResultsByArtistAlbum", 0, {});
  EXPECT_EQ(partial.code, 0);
  EXPECT_EQ(partial.message, "OK");
}

}  // namespace
}  // namespace remote_test
