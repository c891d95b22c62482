// Searches for the remote control: a count and one page of rows from a song query that stays open as
// the pending result, paging through it, and the current queue as rows.
#include "dblib/QHDb.h"
#include "jukebox/player/PlayerBase.h"
#include "jukebox/player/SongQueryText.h"
#include "netlib/ValueNode.h"

using namespace qh::player;

namespace {

// False when the row is beyond what a list may hold (the row count comes from the remote request).
bool WriteRow(int row, const tSong& song, CValueNode* texts, CValueNode* ids) {
  // A list that was not given (null) is skipped, but a given list without a child at this row
  // stops the page, so a row is written to both lists or to neither.
  CValueNode* textItem = texts != nullptr ? texts->GetChild(row) : nullptr;
  CValueNode* idItem = ids != nullptr ? ids->GetChild(row) : nullptr;
  if ((texts != nullptr && textItem == nullptr) || (ids != nullptr && idItem == nullptr)) return false;
  CString text;
  text.Format("%s (%s)", song.SongName.GetString(), song.SongArtist.GetString());
  if (textItem != nullptr) textItem->SetString(text);
  if (idItem != nullptr) idItem->SetI4(song.SongID);
  return true;
}

}  // namespace

// Reads up to rowCount songs from wherever the cursor stands, so each call continues where the
// last one stopped; it ends early at the cursor's end (a fetch of 0) or at a row the lists cannot
// hold. A rowCount of 0 writes nothing.
int CPlayerBase::FillSearchPage(int rowCount, CValueNode* texts, CValueNode* ids) {
  int row = 0;
  for (; row < rowCount && m_songCursor != nullptr; ++row) {
    // A fresh record for each row, dropped once written; unlike a load, a search keeps nothing in
    // the queue.
    tSong song;
    const LONG fetched = m_pSongDb->FetchSong(&song, m_songCursor);
    // Rows already written stay in the lists.
    if (fetched < 0) {
      LogLibraryText(IDS_PLAYER_FETCH_ERROR, static_cast<long>(fetched), LibraryReason().GetString());
      return -1;
    }
    if (fetched == 0 || !WriteRow(row, song, texts, ids)) break;
  }
  return row;
}

int CPlayerBase::RunSearch(const CString& whereAndOrder, const CString& selectionName, int rowCount,
                           CValueNode* texts, CValueNode* ids, CValueNode* count) {
  // A search replaces any open cursor, a running load's too: the load's batch timer dies and the
  // queue keeps the songs fetched so far. The new cursor stays open as the pending result that
  // ScrollSearchResults pages through.
  CloseSongCursor();
  if (!OpenSongCursor(whereAndOrder)) return kLibraryUnreadable;
  if (count != nullptr) {
    const LONG found = m_pSongDb->GetCursorCount(m_songCursor);
    if (found < 0) {
      LogLibraryText(IDS_PLAYER_FETCH_ERROR, static_cast<long>(found), LibraryReason().GetString());
      return kLibraryUnreadable;
    }
    count->SetI4(found);
  }
  if (FillSearchPage(rowCount, texts, ids) < 0) return kLibraryUnreadable;
  // The label changes only when the search succeeded.
  m_selectionName = selectionName;
  return 0;
}

int CPlayerBase::SearchByGenre(const CString& genre, bool byAlbum, int rowCount, CValueNode* texts, CValueNode* ids,
                               CValueNode* count) {
  return RunSearch(GenreQuery(genre, byAlbum), "GENRE: " + genre, rowCount, texts, ids, count);
}

int CPlayerBase::SearchByPlaylist(const CString& playlistName, int rowCount, CValueNode* texts, CValueNode* ids,
                                  CValueNode* count) {
  return RunSearch(PlaylistQuery(playlistName), "PLAYLIST: " + playlistName, rowCount, texts, ids, count);
}

int CPlayerBase::SearchByArtist(const CString& artist, bool byAlbum, int rowCount, CValueNode* texts,
                                CValueNode* ids, CValueNode* count) {
  return RunSearch(ArtistQuery(artist, byAlbum), "ARTIST: " + artist, rowCount, texts, ids, count);
}

int CPlayerBase::SearchByAlbum(const CString& album, const CString& artist, int rowCount, CValueNode* texts,
                               CValueNode* ids, CValueNode* count) {
  return RunSearch(AlbumSearchQuery(album, artist), "ALBUM: " + album, rowCount, texts, ids, count);
}

int CPlayerBase::SearchByCustomCriteria(const CString& name, const CString& artist, const CString& album,
                                        const CString& years, const CString& genre, int rowCount,
                                        CValueNode* texts, CValueNode* ids, CValueNode* count) {
  return RunSearch(CustomCriteriaQuery(name, artist, album, years, genre), "CUSTOM SEARCH", rowCount, texts, ids,
                   count);
}

int CPlayerBase::ScrollSearchResults(int firstRow, int rowCount, CValueNode* texts, CValueNode* ids) {
  // Only a search's cursor may be scrolled: a load's cursor is still read by the batch timer, and
  // moving it would change where the next batch reads. These failures answer 1, not
  // kLibraryUnreadable.
  if (m_songCursor == nullptr || m_loadRunning) {
    m_messageText = "Error: Cursor not open when scrolling search results";
    LogMessageText("E");
    return 1;
  }
  // The position is absolute: firstRow 20 with rowCount 10 writes results 20 to 29 into rows 0 to
  // 9 of the lists.
  if (m_pSongDb->SetCursorPosition(m_songCursor, firstRow) < 0) {
    m_messageText = "Error: Positioning error scrolling search results";
    LogMessageText("E");
    return 1;
  }
  return FillSearchPage(rowCount, texts, ids) < 0 ? kLibraryUnreadable : 0;
}

void CPlayerBase::GetCurrentPlaylist(int firstIndex, int rowCount, CValueNode* texts, CValueNode* ids,
                                     CValueNode* count) {
  // Rows come from the queue, not the cursor; list rows start at 0 whatever firstIndex is, and the
  // page stops at the first index without a song.
  for (int row = 0; row < rowCount; ++row) {
    const tSong* song = GetQueuedSong(firstIndex + row);
    if (song == nullptr || !WriteRow(row, *song, texts, ids)) break;
  }
  // The count is the whole queue's length, not the rows written.
  if (count != nullptr) count->SetI4(GetSongCount());
}
