// Song and play-list actions: load and play songs on a zone, move through or fill its current play list,
// rewrite a stored song's fields and add songs to saved play lists.
#include "dblib/QHDb.h"
#include "dblib/Song.h"
#include "dblib/SongEdit.h"
#include "jukebox/player/PlayerBase.h"
#include "jukebox/player/SongQueryText.h"
#include "jukebox/remote/ActionArguments.h"
#include "jukebox/remote/ActionGroups.h"
#include "jukebox/remote/ActionResults.h"
#include "jukebox/remote/LibraryRefusal.h"
#include "jukebox/remote/RemoteActionIds.h"
#include "jukebox/remote/RemoteExecutor.h"
#include "jukebox/remote/SongYear.h"
#include "jukebox/services/ControlPortServices.h"
#include "jukebox/services/JukeboxServices.h"

using namespace remote_results;

namespace {

constexpr const char* kInvalidSongId = "Invalid SongID";
constexpr const char* kInvalidSongIndex = "Invalid Song Index";
constexpr const char* kUpdateFailed = "Error when updating song";
constexpr const char* kIllegalSongForUpdate = "Illegal SongID for update";
constexpr const char* kInvalidPlaylistName = "Invalid PlaylistName";
constexpr const char* kPlaylistWriteFailed = "Error occurred when adding song to playlist";
constexpr const char* kNoSongMatches = "No song matches the selection";

// The song number an action names by `name`: a whole number above 0. 0 after answering -1 with
// `refusal`: a number read by its leading digits would act on another song.
LONG RequiredSongNumber(CRemoteAction& action, const char* name, const char* refusal) {
  LONG number = 0;
  if (ArgumentNumber(action, name, 0, number) && number > 0) return number;
  action.SetResult(kBadTarget, refusal);
  return 0;
}

// The required SongID of the two actions that take one; 0 after answering "Invalid SongID".
LONG RequiredSongId(CRemoteAction& action) { return RequiredSongNumber(action, "SongID", kInvalidSongId); }

CString SongUnreadable(LONG songId) {
  CString what;
  what.Format("song %ld could not be read", static_cast<long>(songId));
  return what;
}

constexpr const char* kPlaylistsUnreadable = "the saved play lists could not be read";

void LoadPlay(CRemoteExecutor& executor, CRemoteAction& action) {
  const LONG songId = RequiredSongId(action);
  if (songId == 0) return;
  if (CPlayerBase* player = executor.TargetPlayer(action))
    SetZoneOutcome(executor, action, player->LoadAndPlaySong(songId), kLoadFailed, SongUnreadable(songId));
}

void LoadByIndex(CRemoteExecutor& executor, CRemoteAction& action) {
  LONG index = 0;
  if (!ArgumentNumber(action, "SongIndex", 0, index) || index < 0) {
    action.SetResult(kBadTarget, kInvalidSongIndex);
    return;
  }
  if (CPlayerBase* player = executor.TargetPlayer(action))
    SetPlayerOutcome(action, player->PlayIndex(static_cast<int>(index)), kLoadFailed);
}

// The song query of a load action.
CString SelectionQuery(int id, CRemoteAction& action) {
  switch (id) {
    case ACTION_SONG_LOAD_BY_GENRE:
      return qh::player::GenreQuery(ArgumentText(action, "Genre"), ArgumentFlag(action, "SortByAlbum"));
    case ACTION_SONG_LOAD_BY_ARTIST:
      return qh::player::ArtistQuery(ArgumentText(action, "Artist"), ArgumentFlag(action, "SortByAlbum"));
    case ACTION_SONG_LOAD_BY_ALBUM:
      return qh::player::AlbumQuery(ArgumentText(action, "Album"), ArgumentText(action, "Artist"));
    default: return qh::player::PlaylistQuery(ArgumentText(action, "Playlist"));
  }
}

// The songs the load's query finds: a load that finds none would empty the zone's list and name a
// selection that does not exist. -1 when the library could not be read.
LONG SelectionSongCount(tQHDb& database, int id, CRemoteAction& action) {
  CDaoRecordset* cursor = database.OpenSongCursor(SelectionQuery(id, action));
  if (cursor == nullptr) return -1;
  const LONG count = database.GetCursorCount(cursor);
  database.CloseSongCursor(cursor);
  return count;
}

// The load's failure text.
const char* LoadFailure(int id) {
  switch (id) {
    case ACTION_SONG_LOAD_BY_GENRE: return kGenreSearchFailed;
    case ACTION_SONG_LOAD_BY_ARTIST: return kArtistSearchFailed;
    case ACTION_SONG_LOAD_BY_ALBUM: return kAlbumSearchFailed;
    default: return kPlaylistSearchFailed;
  }
}

int RunLoad(CPlayerBase& player, int id, CRemoteAction& action) {
  switch (id) {
    case ACTION_SONG_LOAD_BY_GENRE:
      return player.LoadByGenre(ArgumentText(action, "Genre"), ArgumentFlag(action, "SortByAlbum"));
    case ACTION_SONG_LOAD_BY_ARTIST:
      return player.LoadByArtist(ArgumentText(action, "Artist"), ArgumentFlag(action, "SortByAlbum"));
    case ACTION_SONG_LOAD_BY_ALBUM: return player.LoadByAlbum(ArgumentText(action, "Album"), ArgumentText(action, "Artist"));
    default: return player.LoadByPlaylist(ArgumentText(action, "Playlist"));
  }
}

constexpr const char* kSelectionUnreadable = "the songs of the selection could not be read";

void LoadSelection(CRemoteExecutor& executor, int id, CRemoteAction& action) {
  CPlayerBase* player = executor.TargetPlayer(action);
  if (player == nullptr) return;
  if (tQHDb* database = executor.SongDatabase()) {
    const LONG found = SelectionSongCount(*database, id, action);
    if (found < 0) {
      RefuseForLibrary(executor, action, kFailed, LoadFailure(id), kSelectionUnreadable);
      return;
    }
    if (found == 0) {
      action.SetResult(kFailed, kNoSongMatches);
      return;
    }
  }
  SetZoneOutcome(executor, action, RunLoad(*player, id, action), LoadFailure(id), kSelectionUnreadable);
}

void LoadAdjacent(CRemoteExecutor& executor, CRemoteAction& action, int step) {
  if (CPlayerBase* player = executor.TargetPlayer(action))
    SetPlayerOutcome(action, player->StepToAdjacentSong(step), kLoadFailed);
}

void AddToCurrentPlaylist(CRemoteExecutor& executor, CRemoteAction& action) {
  const LONG songId = RequiredSongId(action);
  if (songId == 0) return;
  CPlayerBase* player = executor.TargetPlayer(action);
  if (player == nullptr) return;
  // A refused song leaves the list as it was, and the count says so.
  int songCount = player->GetSongCount();
  const int result = player->AddSongToCurrentPlaylist(songId, songCount);
  // The count goes back whatever the outcome: the panel shows the list as it now stands.
  SetResultI4(action, "CurrentSongCount", songCount);
  SetZoneOutcome(executor, action, result, kLoadFailed, SongUnreadable(songId));
}

// The stored song's fields are replaced, not merged: a field the request leaves out becomes empty. The
// comments have no argument and keep what is stored.
void UpdateSong(CRemoteExecutor& executor, CRemoteAction& action) {
  const LONG songNumber = RequiredSongNumber(action, "SongNumber", kUpdateFailed);
  if (songNumber == 0) return;
  COleDateTime songDate;
  if (!SongDateFromYear(ArgumentText(action, "SongYear"), songDate)) {
    action.SetResult(kBadTarget, kUpdateFailed);
    return;
  }
  CControlPortServices* app = executor.App();
  tSong song;
  const int loaded = app != nullptr ? song.Load(app->GetSongDatabase(), app->GetStorageManager(), songNumber) : -1;
  if (loaded == tSong::kLibraryUnreadable) {
    RefuseForLibrary(executor, action, kBadTarget, kUpdateFailed, SongUnreadable(songNumber));
    return;
  }
  if (loaded != 0) {
    action.SetResult(kBadTarget, kUpdateFailed);
    return;
  }
  song.SetSongName(ArgumentText(action, "SongName"));
  song.SetSongArtist(ArgumentText(action, "SongArtist"));
  song.SetSongAlbumName(ArgumentText(action, "SongAlbum"));
  song.AddGenre(ArgumentText(action, "SongGenre"), TRUE);
  song.SetSongDate(songDate);
  if (song.SongCompression == ' ') song.SetSongUncompressed(FALSE);
  // The same save as the edit dialogs'; a refusal is answered and logged, never shown in a box.
  if (SaveEditedSong(song).saved) {
    SetOk(action);
    // The zones show what the library now holds, not the song as it was loaded.
    if (CJukeboxServices* zones = JukeboxServices()) zones->ShowStoredSong(songNumber);
    return;
  }
  CString change;
  change.Format("the edit of song %ld was not stored", static_cast<long>(songNumber));
  RefuseForLibrary(executor, action, kBadTarget, kUpdateFailed, change);
}

// Whether a saved play list of that name exists (names compare as the database compares them): 1 it
// does, 0 it does not, -1 the library could not be read.
int PlaylistExists(tQHDb& database, const CString& name) {
  const CString wanted = tQHDb::CleanPlaylistName(name);
  bool found = false;
  const bool whole =
      database.ReadPlaylistNames([&](const CString& stored) { found = found || stored.CompareNoCase(wanted) == 0; });
  return found ? 1 : whole ? 0 : -1;
}

// A song goes only into a play list that exists, or one the request asks to create, and only when the
// song itself exists: the play list's rows must name a real song and a real list.
void AddToSavedPlaylist(CRemoteExecutor& executor, CRemoteAction& action) {
  const LONG songNumber = RequiredSongNumber(action, "SongNumber", kIllegalSongForUpdate);
  if (songNumber == 0) return;
  const CString playlistName = ArgumentText(action, "PlaylistName");
  const bool newPlaylist = ArgumentFlag(action, "NewPlaylistFlag");
  tQHDb* database = executor.SongDatabase();
  tSong song;
  const int stored = database != nullptr ? database->GetSongDetail(songNumber, &song) : 0;
  if (stored < 0) {
    RefuseForLibrary(executor, action, kFailed, kPlaylistWriteFailed, SongUnreadable(songNumber));
    return;
  }
  if (stored != 1) {
    action.SetResult(kBadTarget, kIllegalSongForUpdate);
    return;
  }
  if (tQHDb::CleanPlaylistName(playlistName).IsEmpty()) {
    action.SetResult(kBadTarget, kInvalidPlaylistName);
    return;
  }
  const int exists = newPlaylist ? 1 : PlaylistExists(*database, playlistName);
  if (exists < 0) {
    RefuseForLibrary(executor, action, kFailed, kPlaylistWriteFailed, kPlaylistsUnreadable);
    return;
  }
  if (exists == 0) {
    action.SetResult(kBadTarget, kInvalidPlaylistName);
    return;
  }
  const int written = newPlaylist ? database->AddSongToPlaylist(playlistName, songNumber)
                                  : database->AppendPlaylistSong(playlistName, songNumber);
  if (written > 0) {
    SetOk(action);
    return;
  }
  CString change;
  change.Format("song %ld in the play list \"%s\" was not stored", static_cast<long>(songNumber),
                playlistName.GetString());
  RefuseForLibrary(executor, action, kFailed, kPlaylistWriteFailed, change);
}

void ClearCurrentPlaylist(CRemoteExecutor& executor, CRemoteAction& action) {
  if (CPlayerBase* player = executor.TargetPlayer(action)) {
    player->ClearCurrentPlaylist(false);
    SetOk(action);
  }
}

void LoadAllPending(CRemoteExecutor& executor, CRemoteAction& action) {
  if (CPlayerBase* player = executor.TargetPlayer(action)) {
    player->LoadAllPending();
    SetOk(action);
  }
}

}  // namespace

ActionEnd ExecuteSongAction(CRemoteExecutor& executor, int id, CRemoteAction& action) {
  switch (id) {
    case ACTION_SONG_LOAD_PLAY: LoadPlay(executor, action); break;
    case ACTION_SONG_LOAD_BY_INDEX: LoadByIndex(executor, action); break;
    case ACTION_SONG_LOAD_BY_GENRE:
    case ACTION_SONG_LOAD_BY_ARTIST:
    case ACTION_SONG_LOAD_BY_ALBUM:
    case ACTION_SONG_LOAD_BY_PLAYLIST: LoadSelection(executor, id, action); break;
    case ACTION_SONG_LOAD_PREV_FROM_CURRENT_PLAYLIST: LoadAdjacent(executor, action, -1); break;
    case ACTION_SONG_LOAD_NEXT_FROM_CURRENT_PLAYLIST: LoadAdjacent(executor, action, +1); break;
    case ACTION_SONG_ADD_TO_CURRENT_PLAYLIST: AddToCurrentPlaylist(executor, action); break;
    case ACTION_SONG_UPDATE: UpdateSong(executor, action); break;
    case ACTION_SONG_ADD_TO_SAVED_PLAYLIST: AddToSavedPlaylist(executor, action); break;
    case ACTION_CURRENT_PLAYLIST_CLEAR: ClearCurrentPlaylist(executor, action); break;
    case ACTION_CURRENT_PLAYLIST_LOAD_ALL_PENDING: LoadAllPending(executor, action); break;
    default: return ActionEnd::NotHandled;
  }
  return ActionEnd::Finished;
}
