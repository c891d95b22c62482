// Playlists: names, the songs of one playlist, membership, appending and emptying.
#include "dblib/QHDbInternal.h"
#include "dblib/TextUtil.h"

using namespace qh::dblib;

// Apostrophes become spaces and the ends are trimmed, so "'Hits'" becomes "Hits", and a name of
// only apostrophes and spaces becomes empty. The playlist readers and writers clean names this
// same way, so a name is looked up in the form it was stored.
CString tQHDb::CleanPlaylistName(const CString& name) {
  CString cleaned = name;
  cleaned.Replace('\'', ' ');
  cleaned.Trim(' ');
  return cleaned;
}

namespace {
// A null name becomes empty before cleaning; the result is quoted for use between apostrophes in a
// statement.
CString QuotedPlaylistName(LPCTSTR name) {
  return SqlQuoteText(tQHDb::CleanPlaylistName(name != nullptr ? name : ""));
}
}  // namespace

// Opens every playlist name in name order for NextPlaylistName: 1 once opened, 0 when the database
// is closed or the open failed.
int tQHDb::OpenPlaylistNames() {
  if (IsClosed()) return 0;
  return Guarded(0, 0, 0, [&]() -> LONG {
    ReopenCached(kSetPlaylistNames, dbOpenSnapshot, "Select PlaylistName From Playlist Order By PlaylistName; ",
                 dbForwardOnly);
    return 1;
  });
}

int tQHDb::NextPlaylistName(CString& name) {
  return NextInFamily(kSetPlaylistNames, [&](CDaoRecordset& set) -> LONG {
    ReadText(set.GetFieldValue(0), name);
    return 1;
  });
}

int tQHDb::ClosePlaylistNames() { return CloseFamily(kSetPlaylistNames); }

bool tQHDb::ReadPlaylistNames(const std::function<void(const CString&)>& row) {
  CString name;
  const bool whole = ReadToEnd(OpenPlaylistNames() != 0, [&] {
    const int read = NextPlaylistName(name);
    if (read > 0) row(name);
    return read;
  });
  // Closed on every path, including a failed open.
  ClosePlaylistNames();
  return whole;
}

int tQHDb::OpenPlaylistSongs(LPCTSTR playlistName) {
  if (IsClosed()) return 0;
  return Guarded(0, 0, 0, [&]() -> LONG {
    CDaoQueryDef* query = StoredQuery(kQueryPlaylistSongs, "qryPlaylistSongIDByName");
    // The name goes in as a parameter of the stored query rather than into statement text, so it
    // is cleaned but not quoted.
    query->SetParamValue(0, COleVariant(CleanPlaylistName(playlistName != nullptr ? playlistName : "")));
    CDaoRecordset* set = CachedRecordset(kSetPlaylistSongs);
    OpenRetried(*set, query, dbOpenSnapshot, dbForwardOnly);
    return 1;
  });
}

int tQHDb::NextPlaylistSong(LONG& songId, SHORT& sequence) {
  return NextInFamily(kSetPlaylistSongs, [&](CDaoRecordset& set) -> LONG {
    ReadLong(set.GetFieldValue(0), songId);
    ReadShort(set.GetFieldValue(1), sequence);
    return 1;
  });
}

int tQHDb::ClosePlaylistSongs() { return CloseFamily(kSetPlaylistSongs); }

// 1 when the song is in the playlist, 0 when it is not or the database is closed, -1 on failure.
int tQHDb::IsSongInPlaylist(LPCTSTR playlistName, LONG songId) {
  if (IsClosed()) return 0;
  return Guarded(-1, -1, -1, [&]() -> LONG {
    CString statement = FormatSql("Select 1 From PlaylistDetail Where PlaylistName = '%s' And SongID = %d ",
                                  QuotedPlaylistName(playlistName).GetString(), songId);
    CDaoRecordset member(m_pDatabase);
    OpenRetried(member, dbOpenSnapshot, statement, dbReadOnly);
    return member.IsEOF() ? 0 : 1;
  });
}

// Answers ExecuteRetried's value for the delete: -1 when closed, -3 on a DAO failure, -4 when out
// of memory, -5 otherwise. The playlist's Playlist row stays.
LONG tQHDb::DeletePlaylistDetail(LPCTSTR playlistName) {
  if (IsClosed()) return -1;
  return Guarded(-3, -4, -5, [&]() -> LONG {
    CString statement = FormatSql("Delete From PlaylistDetail Where PlaylistName = '%s' ;",
                                  QuotedPlaylistName(playlistName).GetString());
    return ExecuteRetried(statement);
  });
}

// The writers' checks, in order: an open database, a valid song id, a name that is not empty once
// cleaned (the column requires one).
bool tQHDb::CheckPlaylistWrite(LPCTSTR playlistName, LONG songId, CString& cleanedName) {
  if (IsClosed() || IsBadSongId(songId)) return false;
  cleanedName = CleanPlaylistName(playlistName != nullptr ? playlistName : "");
  if (!cleanedName.IsEmpty()) return true;
  SetError(QHDB_ERR_BAD_PARAMETER);
  return false;
}

int tQHDb::AppendPlaylistSong(LPCTSTR playlistName, LONG songId) {
  CString name;
  if (!CheckPlaylistWrite(playlistName, songId, name)) return 0;
  return Guarded(0, 0, 0, [&]() -> LONG {
    CString statement = FormatSql(
        "Select PlaylistName, PlaylistSequenceNum, SongID, PlaylistOffset From PlaylistDetail Where PlaylistName = "
        "'%s' Order By PlaylistSequenceNum Desc ",
        SqlQuoteText(name).GetString());
    // The descending order puts the highest sequence number in the first row.
    CDaoRecordset* detail = CachedRecordset(kSetPlaylistDetailWriter);
    DaoRetry retry;
    retry.Run([&] {
      // Reopening inside the retried step means each attempt reads the highest sequence afresh. A
      // playlist whose highest is 7 gets 8, and an empty one gets 1.
      if (detail->IsOpen()) detail->Close();
      detail->Open(dbOpenDynaset, statement, dbConsistent);
      // Computed in 32 bits so that a playlist past the 16-bit column fails on the write instead of
      // wrapping round to a negative number.
      LONG next = 1;
      if (!detail->IsEOF()) next = detail->GetFieldValue(1).ToLong() + 1;
      detail->AddNew();
      detail->SetFieldValue("PlaylistName", COleVariant(name));
      detail->SetFieldValue("PlaylistSequenceNum", COleVariant(next, VT_I4));
      detail->SetFieldValue("SongID", COleVariant(songId, VT_I4));
      detail->Update();
    });
    detail->Close();
    return 1;
  });
}

// Adds the song, first creating the Playlist header row when the name is new.
int tQHDb::AddSongToPlaylist(LPCTSTR playlistName, LONG songId) {
  CString name;
  if (!CheckPlaylistWrite(playlistName, songId, name)) return 0;
  return Guarded(0, 0, 0, [&]() -> LONG {
    CString statement = FormatSql(
        "Select PlaylistName, PlaylistDate, CurrentSeqNum, PlaylistComment From Playlist Where PlaylistName = '%s' ",
        SqlQuoteText(name).GetString());
    CDaoRecordset* header = CachedRecordset(kSetPlaylistWriter);
    DaoRetry retry;
    OpenRetried(*header, dbOpenDynaset, statement, dbConsistent, &retry);
    // An existing playlist only needs a new detail row.
    if (!header->IsEOF()) {
      header->Close();
      return AppendPlaylistSong(name, songId);
    }
    WorkspaceTransaction transaction(m_pDatabase);
    retry.Run([&] {
      // An AddNew left pending by a failed attempt is cancelled before trying again.
      if (header->GetEditMode() != dbEditNone) header->CancelUpdate();
      header->AddNew();
      header->SetFieldValue("PlaylistName", COleVariant(name));
      header->SetFieldValue("PlaylistDate", COleVariant(COleDateTime::GetCurrentTime()));
      header->SetFieldValue("CurrentSeqNum", COleVariant(static_cast<SHORT>(1), VT_I2));
      header->Update();
    });
    int appended = AppendPlaylistSong(name, songId);
    // The new header is kept only when the song was appended; otherwise it is rolled back, so no
    // header without songs is left behind.
    if (appended != 0)
      transaction.Commit();
    else
      transaction.Rollback();
    header->Close();
    return appended;
  });
}
