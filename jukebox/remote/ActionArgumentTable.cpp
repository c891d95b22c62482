/*
 * Holds every control-port action's arguments as one fixed array of rows, and checks argument
 * reads against it for tests. ActionArgumentTable hands out the whole array, and IsActionArgument
 * searches it for an action and argument pair. The check shares two pieces of state: an atomic
 * on/off flag and a log of undeclared reads guarded by a mutex. CheckArgumentReads sets the flag
 * and empties the log, and NoteArgumentRead is called for each argument lookup and adds
 * "Action.Argument" for each pair the table lacks while the flag is on. UndeclaredArgumentReads
 * returns what was logged, so a test switches the check on, runs the actions, then reads the log.
 */
#include "jukebox/remote/ActionArgumentTable.h"

#include <atomic>
#include <mutex>

namespace {

// Short aliases for the two directions let each row name its direction as In or Out, which keeps
// every row on one line as the rows' reader expects.
constexpr ArgumentWay In = ArgumentWay::In;
constexpr ArgumentWay Out = ArgumentWay::Out;

// Keep one row to a line: scripts/control_port_doc.py reads them as they stand here.
// clang-format off
constexpr ActionArgumentRow kRows[] = {
    {"SongLoadPlay", "SongID", In, "i4", "The song's number in the library"},
    {"SongLoadByIndex", "SongIndex", In, "i4", "Position in the current play list, from 0"},
    {"SongLoadByGenre", "Genre", In, "string", "The genre's name"},
    {"SongLoadByGenre", "SortByAlbum", In, "string", "Y to sort by album"},
    {"SongLoadByArtist", "Artist", In, "string", "The artist's name"},
    {"SongLoadByArtist", "SortByAlbum", In, "string", "Y to sort by album"},
    {"SongLoadByAlbum", "Album", In, "string", "The album's name"},
    {"SongLoadByAlbum", "Artist", In, "string", "The album's artist"},
    {"SongLoadByPlaylist", "Playlist", In, "string", "The play list's name"},
    {"SongAddToCurrentPlaylist", "SongID", In, "i4", "The song's number in the library"},
    {"SongAddToCurrentPlaylist", "CurrentSongCount", Out, "i4", "The play list's length after the call"},
    {"SongUpdate", "SongNumber", In, "i4", "The song's number in the library"},
    {"SongUpdate", "SongName", In, "string", "The new title"},
    {"SongUpdate", "SongArtist", In, "string", "The new artist"},
    {"SongUpdate", "SongAlbum", In, "string", "The new album"},
    {"SongUpdate", "SongGenre", In, "string", "The new genre"},
    {"SongUpdate", "SongYear", In, "string", "The year, four digits (anything else: today)"},
    {"SongAddToSavedPlaylist", "SongNumber", In, "i4", "The song's number in the library"},
    {"SongAddToSavedPlaylist", "PlaylistName", In, "string", "The saved play list's name"},
    {"SongAddToSavedPlaylist", "NewPlaylistFlag", In, "string", "Y to make the play list; without it the list must exist"},
    {"SearchResultsScrollToIndex", "RowIndex", In, "i4", "The first row, from 0"},
    {"SearchResultsScrollToIndex", "RowCount", In, "i4", "The number of rows (5 when not given)"},
    {"SearchResultsScrollToIndex", "SearchResultsText", Out, "string", "The rows' song texts"},
    {"SearchResultsScrollToIndex", "SearchResultsID", Out, "string", "The rows' song numbers"},
    {"SearchResultsScrollToIndex", "SearchResultsCount", Out, "i4", "Not filled when paging"},
    {"SearchResultsByGenre", "Genre", In, "string", "The genre's name"},
    {"SearchResultsByGenre", "SortByAlbum", In, "string", "Y to sort by album"},
    {"SearchResultsByGenre", "RowCount", In, "i4", "The number of rows (5 when not given)"},
    {"SearchResultsByGenre", "SearchResultsText", Out, "string", "The rows' song texts"},
    {"SearchResultsByGenre", "SearchResultsID", Out, "string", "The rows' song numbers"},
    {"SearchResultsByGenre", "SearchResultsCount", Out, "i4", "The number of songs found"},
    {"SearchResultsByArtist", "Artist", In, "string", "The artist's name"},
    {"SearchResultsByArtist", "RowCount", In, "i4", "The number of rows (5 when not given)"},
    {"SearchResultsByArtist", "SearchResultsText", Out, "string", "The rows' song texts"},
    {"SearchResultsByArtist", "SearchResultsID", Out, "string", "The rows' song numbers"},
    {"SearchResultsByArtist", "SearchResultsCount", Out, "i4", "The number of songs found"},
    {"SearchResultsByAlbum", "Album", In, "string", "The album's name"},
    {"SearchResultsByAlbum", "Artist", In, "string", "The album's artist"},
    {"SearchResultsByAlbum", "RowCount", In, "i4", "The number of rows (5 when not given)"},
    {"SearchResultsByAlbum", "SearchResultsText", Out, "string", "The rows' song texts"},
    {"SearchResultsByAlbum", "SearchResultsID", Out, "string", "The rows' song numbers"},
    {"SearchResultsByAlbum", "SearchResultsCount", Out, "i4", "The number of songs found"},
    {"SearchResultsByPlaylist", "Playlist", In, "string", "The play list's name"},
    {"SearchResultsByPlaylist", "RowCount", In, "i4", "The number of rows (5 when not given)"},
    {"SearchResultsByPlaylist", "SearchResultsText", Out, "string", "The rows' song texts"},
    {"SearchResultsByPlaylist", "SearchResultsID", Out, "string", "The rows' song numbers"},
    {"SearchResultsByPlaylist", "SearchResultsCount", Out, "i4", "The number of songs found"},
    {"SearchResultsByCustomCriteria", "SongName", In, "string", "A part of the title"},
    {"SearchResultsByCustomCriteria", "Artist", In, "string", "A part of the artist"},
    {"SearchResultsByCustomCriteria", "Album", In, "string", "A part of the album"},
    {"SearchResultsByCustomCriteria", "YearRange", In, "string", "A year or years, as 1990-1995"},
    {"SearchResultsByCustomCriteria", "Genre", In, "string", "The genre's name"},
    {"SearchResultsByCustomCriteria", "RowCount", In, "i4", "The number of rows (5 when not given)"},
    {"SearchResultsByCustomCriteria", "SearchResultsText", Out, "string", "The rows' song texts"},
    {"SearchResultsByCustomCriteria", "SearchResultsID", Out, "string", "The rows' song numbers"},
    {"SearchResultsByCustomCriteria", "SearchResultsCount", Out, "i4", "The number of songs found"},
    {"SearchResultsByArtistAlbum", "SearchCriteria", In, "string", "The names' first letter (@ all, 9 before A)"},
    {"SearchResultsByArtistAlbum", "SearchByArtistFlag", In, "string", "Y for artists, else albums"},
    {"SearchResultsByArtistAlbum", "SearchResultsText", Out, "string", "The artists, or the albums"},
    {"SearchResultsByArtistAlbum", "SearchArtistsText", Out, "string", "Each row's artist"},
    {"SearchResultsByArtistAlbum", "SearchArtistCount", Out, "i4", "Each row's number of songs"},
    {"SearchResultsByArtistAlbum", "SearchResultsCount", Out, "i4", "The number of rows"},
    {"SetVolumeAbsolute", "Volume", In, "i4", "Volume in percent, 0 to 100"},
    {"SetVolumeRelative", "Volume", In, "i4", "Change in percent, may be negative"},
    {"SetVolumeRelative", "NewVolume", Out, "int", "The volume after the change"},
    {"SetVolumeRampTime", "RampMS", In, "i4", "Milliseconds, 100 to 30000"},
    {"SetMuteToggle", "NewVolume", Out, "int", "The volume after the toggle (0 when muted)"},
    {"SetInitialDXPlugin", "PluginName", In, "string", "The plug-in's name"},
    {"SvcSubscribe", "NotificationDevice", In, "i4", "The device's number in the project file"},
    {"SvcSubscribe", "NotificationEvent", In, "string", "VolumeChanged, SongChanged, SongPosChanged or PlayerStateChanged"},
    {"SvcSubscribe", "SubscriptionID", Out, "i4", "The new subscription's number"},
    {"SvcUnsubscribe", "SubscriptionID", In, "i4", "The subscription's number"},
    {"SvcQryVersion", "SvcPgmName", Out, "string", "Program name"},
    {"SvcQryVersion", "SvcPgmVersion", Out, "string", "Program version"},
    {"SvcQryAuthor", "SvcAuthor", Out, "string", "Author"},
    {"QryStreamList", "StreamList", Out, "string", "One element per zone"},
    {"QryStreamState", "SongNumber", Out, "i4", "The current song's number (0: none)"},
    {"QryStreamState", "SongName", Out, "string", "The current song's title"},
    {"QryStreamState", "SongArtist", Out, "string", "The current song's artist"},
    {"QryStreamState", "SongAlbum", Out, "string", "The current song's album"},
    {"QryStreamState", "SongGenre", Out, "string", "The current song's genre"},
    {"QryStreamState", "SongTRT", Out, "i4", "The song's length in ms"},
    {"QryStreamState", "CurTRT", Out, "i4", "The position in the song in ms"},
    {"QryStreamState", "CurVolume", Out, "i4", "The zone's volume"},
    {"QryStreamState", "StreamName", Out, "string", "The zone's description"},
    {"QryStreamState", "StreamState", Out, "string", "Playing, paused or stopped"},
    {"QryStreamState", "StreamShuffle", Out, "string", "SHUF when shuffle is on"},
    {"QryStreamState", "StreamRepeat", Out, "string", "RPT when repeat is on"},
    {"QryStreamSelection", "CurrentSelection", Out, "string", "The selection's name"},
    {"QrySongInfo", "SongNumber", Out, "i4", "The current song's number (0: none)"},
    {"QrySongInfo", "SongName", Out, "string", "The current song's title"},
    {"QrySongInfo", "SongArtist", Out, "string", "The current song's artist"},
    {"QrySongInfo", "SongAlbum", Out, "string", "The current song's album"},
    {"QrySongInfo", "SongGenre", Out, "string", "The current song's genre"},
    {"QrySongInfo", "SongYear", Out, "string", "The song's year"},
    {"QryGenreList", "FullList", In, "string", "Y for every song type instead of the genres in use"},
    {"QryGenreList", "GenreList", Out, "string", "One element per genre"},
    {"QryGenreListCount", "FullList", In, "string", "Y for every song type instead of the genres in use; song types are not counted, so each count is -1"},
    {"QryGenreListCount", "GenreList", Out, "string", "One element per genre"},
    {"QryGenreListCount", "GenreCount", Out, "i4", "The genre's number of songs"},
    {"QryPlaylist", "PlayList", Out, "string", "One element per play list"},
    {"QryPlaylistCount", "PlayList", Out, "string", "One element per play list"},
    {"QryPlaylistCount", "PlayCount", Out, "i4", "The play list's number of songs"},
    {"QryCurrentPlaylist", "RowIndex", In, "i4", "The first row, from 0"},
    {"QryCurrentPlaylist", "RowCount", In, "i4", "The number of rows (5 when not given)"},
    {"QryCurrentPlaylist", "CurrentSearchResultsText", Out, "string", "The rows' song texts"},
    {"QryCurrentPlaylist", "CurrentSearchResultsID", Out, "string", "The rows' song numbers"},
    {"QryCurrentPlaylist", "CurrentSearchResultsTotal", Out, "i4", "The play list's length"},
    {"QryCurrentPlaylistCount", "SearchListCount", Out, "i4", "The number of songs"},
};
// clang-format on

std::atomic<bool> g_checkReads{false};
// Guards only g_undeclaredReads; the flag is atomic, so NoteArgumentRead can test it without
// taking the lock.
std::mutex g_readsLock;
// Entries are in the order they were noted, and nothing removes duplicates: the same undeclared
// read made twice is logged twice.
std::vector<std::string> g_undeclaredReads;

}  // namespace

// The span covers the whole static array, which lives as long as the program, so callers may keep
// the span.
std::span<const ActionArgumentRow> ActionArgumentTable() { return kRows; }

// Scans the rows in order and needs the action and the name to match in the same row, both without
// case. For example, "songloadplay" with "SONGID" matches the first row, but "SongUpdate" with
// "SongID" does not, because SongUpdate's rows name SongNumber. Rows that repeat a name across
// actions, such as SortByAlbum, are told apart this way.
bool IsActionArgument(const CString& action, const char* name) {
  for (const ActionArgumentRow& row : kRows)
    if (action.CompareNoCase(row.action) == 0 && CString(name).CompareNoCase(row.name) == 0) return true;
  // Reached when no row matches, which includes every call for an action that has no arguments and
  // so no rows.
  return false;
}

// Switching either way empties the log, so a test that switches the check on starts from nothing,
// and switching it off throws away what was noted.
void CheckArgumentReads(bool on) {
  g_checkReads = on;
  std::lock_guard<std::mutex> guard(g_readsLock);
  // The log is cleared under the lock so that it cannot happen in the middle of a NoteArgumentRead
  // append or an UndeclaredArgumentReads copy.
  g_undeclaredReads.clear();
}

// When the check is off, this returns before scanning the table, so lookups made outside tests pay
// only the flag test.
void NoteArgumentRead(const CString& action, const char* name) {
  // The table is searched before the lock is taken, because the rows never change; only the append
  // needs the lock.
  if (!g_checkReads || IsActionArgument(action, name)) return;
  std::lock_guard<std::mutex> guard(g_readsLock);
  // The action is recorded as the request spelled it, with its case kept. For example, action
  // "SongUpdate" with name "SongID" is logged as "SongUpdate.SongID".
  g_undeclaredReads.push_back(std::string(action.GetString()) + "." + name);
}

// Returns a copy taken under the lock, so the caller can go through it while further reads are
// still being noted.
std::vector<std::string> UndeclaredArgumentReads() {
  std::lock_guard<std::mutex> guard(g_readsLock);
  return g_undeclaredReads;
}
