// Search-result actions: a remote panel asks a zone's player for one page of a search and pages through
// it, or reads the artist and album index straight from the song database. Nothing here changes what a
// zone plays. A result argument only has to be present; its direction plays no part.
#include "dblib/QHDb.h"
#include "jukebox/player/PlayerBase.h"
#include "jukebox/remote/ActionArguments.h"
#include "jukebox/remote/ActionGroups.h"
#include "jukebox/remote/ActionResults.h"
#include "jukebox/remote/LibraryRefusal.h"
#include "jukebox/remote/RemoteActionIds.h"
#include "jukebox/remote/RemoteExecutor.h"

using namespace remote_results;

namespace {

constexpr const char* kCustomSearchFailed = "Error occurred when performing custom search";

// The request's own result arguments the player fills; null when the request did not send one.
struct SearchResults {
  explicit SearchResults(CRemoteAction& action)
      : texts(ResultArgument(action, "SearchResultsText", false)),
        ids(ResultArgument(action, "SearchResultsID", false)),
        count(ResultArgument(action, "SearchResultsCount", false)) {}
  CActionArgument* texts;
  CActionArgument* ids;
  CActionArgument* count;
};

// The player call of one search action, over `rows` rows from `first`, with its failure text.
int RunSearch(CPlayerBase& player, int id, CRemoteAction& action, int first, int rows, const SearchResults& results,
              const char*& failure) {
  switch (id) {
    case ACTION_SEARCH_RESULTS_SCROLL_TO_INDEX:
      failure = kScrollFailed;
      return player.ScrollSearchResults(first, rows, results.texts, results.ids);
    case ACTION_SEARCH_RESULTS_BY_GENRE:
      failure = kGenreSearchFailed;
      return player.SearchByGenre(ArgumentText(action, "Genre"), ArgumentFlag(action, "SortByAlbum"), rows,
                                  results.texts, results.ids, results.count);
    case ACTION_SEARCH_RESULTS_BY_ARTIST:
      failure = kArtistSearchFailed;
      return player.SearchByArtist(ArgumentText(action, "Artist"), true, rows, results.texts, results.ids,
                                   results.count);
    case ACTION_SEARCH_RESULTS_BY_ALBUM:
      failure = kAlbumSearchFailed;
      return player.SearchByAlbum(ArgumentText(action, "Album"), ArgumentText(action, "Artist"), rows, results.texts,
                                  results.ids, results.count);
    case ACTION_SEARCH_RESULTS_BY_PLAYLIST:
      failure = kPlaylistSearchFailed;
      return player.SearchByPlaylist(ArgumentText(action, "Playlist"), rows, results.texts, results.ids,
                                     results.count);
    default:
      failure = kCustomSearchFailed;
      return player.SearchByCustomCriteria(ArgumentText(action, "SongName"), ArgumentText(action, "Artist"),
                                           ArgumentText(action, "Album"), ArgumentText(action, "YearRange"),
                                           ArgumentText(action, "Genre"), rows, results.texts, results.ids,
                                           results.count);
  }
}

// A search runs when the request asks for any of its results, and answers each one it asks for: the
// count alone too. Paging fills no count, so it needs the texts or the ids.
bool AsksForResults(int id, const SearchResults& results) {
  if (results.texts != nullptr || results.ids != nullptr) return true;
  return id != ACTION_SEARCH_RESULTS_SCROLL_TO_INDEX && results.count != nullptr;
}

// The paging arguments are checked whether or not the search runs: a request is refused for what it sends.
void SearchOnPlayer(CRemoteExecutor& executor, int id, CRemoteAction& action) {
  int first = 0;
  int rows = kDefaultRowCount;
  if (id == ACTION_SEARCH_RESULTS_SCROLL_TO_INDEX && !ArgumentRowIndex(action, first)) return;
  if (!ArgumentRowCount(action, rows)) return;
  const SearchResults results(action);
  CPlayerBase* player = executor.TargetPlayer(action);
  if (player == nullptr) return;
  if (!AsksForResults(id, results)) {
    SetOk(action);
    return;
  }
  const char* failure = nullptr;
  const int result = RunSearch(*player, id, action, first, rows, results, failure);
  SetZoneOutcome(executor, action, result, failure, "the songs found could not be read");
}

// The artist index (flag set: artists with their song counts) or the album index (album and artist
// pairs with their counts), both selected by the leading text of SearchCriteria ("@" all, "9" the names
// before "A"). The database quotes the text into its pattern, so any character a peer sends is matched
// as itself. Each of the four results the request carries is answered, the number of rows alone too.
void ArtistAlbumIndex(CRemoteExecutor& executor, CRemoteAction& action) {
  const bool byArtist = ArgumentFlag(action, "SearchByArtistFlag");
  const CString criteria = HasArgument(action, "SearchCriteria") ? ArgumentText(action, "SearchCriteria") : "@";
  CActionArgument* texts = ResultArgument(action, "SearchResultsText", false);
  CActionArgument* artists = ResultArgument(action, "SearchArtistsText", false);
  CActionArgument* counts = ResultArgument(action, "SearchArtistCount", false);
  CActionArgument* total = ResultArgument(action, "SearchResultsCount", false);
  tQHDb* database = executor.SongDatabase();
  if ((texts == nullptr && artists == nullptr && counts == nullptr && total == nullptr) || database == nullptr) {
    SetOk(action);
    return;
  }
  LONG groups = 0;
  const bool read = database->ReadCategoryCounts(
      byArtist ? 3 : 5, criteria, [&](const CString& name, const CString& albumArtist, LONG count) {
        if (texts != nullptr) AppendResultString(*texts, name);
        if (artists != nullptr) AppendResultString(*artists, byArtist ? name : albumArtist);
        if (counts != nullptr) AppendResultI4(*counts, count);
        ++groups;
      });
  if (!read) {
    RefuseForLibrary(executor, action, kFailed, byArtist ? kArtistSearchFailed : kAlbumSearchFailed,
                     byArtist ? "the artist index could not be read" : "the album index could not be read");
    return;
  }
  if (total != nullptr) total->SetI4(groups);
  SetOk(action);
}

}  // namespace

ActionEnd ExecuteSearchAction(CRemoteExecutor& executor, int id, CRemoteAction& action) {
  if (id < ACTION_SEARCH_RESULTS_SCROLL_TO_INDEX || id > ACTION_SEARCH_RESULTS_BY_ARTIST_ALBUM)
    return ActionEnd::NotHandled;
  if (id == ACTION_SEARCH_RESULTS_BY_ARTIST_ALBUM)
    ArtistAlbumIndex(executor, action);
  else
    SearchOnPlayer(executor, id, action);
  return ActionEnd::Finished;
}
