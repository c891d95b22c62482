// tQHDb: the one way into the song database file. Every method reports by its result (1, a count or
// an id for success; 0 or a small negative code for failure), never lets an exception out, and keeps
// the reason of its last failure for GetLastError: the first DAO error's description and number, or
// one of the "QHDB: " texts with number 0.
#pragma once

#include <array>
#include <functional>
#include <memory>

#include "platform/core/CString.h"
#include "platform/core/DateTime.h"
#include "platform/core/WinTypes.h"

class CDaoDatabase;
class CDaoQueryDef;
class CDaoRecordset;
class CDaoException;
class tSong;
namespace qh::dblib {
class DaoRetry;
}

// Numbers of the "QHDB: " texts.
enum QHDbError {
  QHDB_ERR_UNKNOWN = 0,
  QHDB_ERR_VERSION = 1,
  QHDB_ERR_NO_GUID = 2,
  QHDB_ERR_NO_MEMORY = 3,
  QHDB_ERR_BAD_SONG_ID = 4,
  QHDB_ERR_NOT_INITIALIZED = 5,
  QHDB_ERR_BAD_PARAMETER = 6,
  QHDB_ERR_NOT_FOUND = 7,
  QHDB_ERR_IN_TRANSACTION = 8,
  QHDB_ERR_NO_TRANSACTION = 9,
  QHDB_ERR_NO_TRANSACTIONS = 10,
  // The file has no version row: a row the system makes itself was lost (Ledgerkeep's Repair makes it
  // again), not a library of another version (Shiftover upgrades those).
  QHDB_ERR_NO_VERSION_ROW = 11,
};
extern const char* const kQHDbErrorTexts[12];

class tQHDb {
 public:
  tQHDb();
  virtual ~tQHDb();
  tQHDb(const tQHDb&) = delete;
  tQHDb& operator=(const tQHDb&) = delete;

  // The database object and its life.
  int Open(LPCTSTR path, BOOL exclusive, BOOL readOnly);
  int Close();
  LONG GetLastError(CString& text) const;
  int BeginTrans();
  int CommitTrans();
  int Rollback();
  double GetDatabaseVersion();
  CString GetEngineVersion();
  void GetEngineVersion(CString& version) { version = GetEngineVersion(); }
  CDaoDatabase* GetDatabase() const { return m_pDatabase; }
  double GetExpectedVersion() const { return m_expectedVersion; }
  BOOL IsInTransaction() const { return m_inTransaction; }

  // Reads answer what the library holds or that it could not be read, never the one for the other:
  // GetSongDetail 1 read, 0 no such row, -1 unreadable; the Next members 1 a row, 0 past the last, -1
  // unreadable; OpenCategoryCounts and OpenUncompressedSongs the number of rows, kNoRows for none,
  // -1 closed, -2 unreadable; GetCursorCount the rows, -1 unreadable; FetchSong the SongID, 0 past the
  // last, negative unreadable. An unreadable answer keeps the library's reason for GetLastError.
  static constexpr LONG kNoRows = -3;
  // Whether an Open... that counts its rows could read them (none is an answer too).
  static bool Opened(LONG counted) { return counted >= 0 || counted == kNoRows; }

  // Song rows. Each add writes the record's artist by StripArtistThe (Song.h), and so does UpdateSong
  // when the record's artist is not the one the row holds (an edit gave it); an artist the row holds is
  // kept as stored. The record is told what was written.
  int GetSongDetail(LONG songId, tSong* song);
  LONG AddSong(tSong* song);
  // The SongID the next AddSong would give; -1 closed, -3..-5 as AddSong.
  LONG NextSongId();
  // Adds the row of a new song under the record's own SongID (its file has been stored under that
  // number already, see dblib/SongStore.h): a new GUID when the record has none. The SongID; 0 when a
  // row with it exists (another program took the number); -1 bad record or closed; -3..-6 as AddSong.
  LONG AddSongWithId(tSong* song);
  // Adds the row of a song whose row was lost under the record's own SongID (its file still carries the
  // id); a new GUID when the record has none; the record's genres only when no genre row of that SongID
  // is left. The SongID; 0 when a row with it exists; -1 bad record or closed; -3..-6 as AddSong.
  LONG RestoreSong(tSong* song);
  int UpdateSong(tSong* song);
  LONG DeleteSong(LONG songId);

  // Song lists and counts.
  int OpenSongList(LPCTSTR whereAndOrder);
  LONG NextSong(tSong* song);
  int CloseSongList();
  int OpenCategoryCounts(int mode, LPCTSTR letter);
  int NextCategoryCount(CString& name, LONG& count);
  int NextAlbumArtistCount(CString& album, CString& artist, LONG& count);
  int CloseCategoryCounts();
  // The grouped counts of a mode row by row (album mode 5: album, artist and count; the others: name,
  // an empty artist and count), then closed. False when the library could not read them: the rows
  // given so far are not the list.
  bool ReadCategoryCounts(int mode, LPCTSTR letter,
                          const std::function<void(const CString& name, const CString& artist, LONG count)>& row);
  LONG OpenUncompressedSongs();
  int NextUncompressedSong(tSong* song);
  int CloseUncompressedSongs();
  CDaoRecordset* OpenSongCursor(LPCTSTR whereAndOrder);
  LONG GetCursorCount(CDaoRecordset* cursor);
  LONG SetCursorPosition(CDaoRecordset* cursor, LONG position);
  LONG FetchSong(tSong* song, CDaoRecordset* cursor);
  int CloseSongCursor(CDaoRecordset* cursor);
  LONG CountSongs(LPCTSTR where);

  // Playlists.
  int OpenPlaylistNames();
  int NextPlaylistName(CString& name);
  int ClosePlaylistNames();
  int OpenPlaylistSongs(LPCTSTR playlistName);
  int NextPlaylistSong(LONG& songId, SHORT& sequence);
  int ClosePlaylistSongs();
  // 1 a member, 0 not (or closed), -1 unreadable.
  int IsSongInPlaylist(LPCTSTR playlistName, LONG songId);
  LONG DeletePlaylistDetail(LPCTSTR playlistName);
  int AppendPlaylistSong(LPCTSTR playlistName, LONG songId);
  int AddSongToPlaylist(LPCTSTR playlistName, LONG songId);

  // Genres and song types.
  int LoadSongGenres(tSong* song);
  int AddSongGenre(LONG songId, LPCTSTR genre, SHORT primary);
  LONG DeleteSongGenres(LONG songId);
  int OpenSongTypes(LPCTSTR code);
  int NextSongType(CString& code, CString& description, SHORT& minBpm, SHORT& maxBpm, LONG& reserved);
  int CloseSongTypes();

  // Volume rows.
  int OpenVolumes();
  int NextVolume(LONG& serial, CString& letter, CString& label, CString& path, LONG& totalHigh, LONG& totalLow);
  int CloseVolumes();
  int SaveVolume(LONG serial, LPCTSTR letter, LPCTSTR label, LPCTSTR path, LONG totalHigh, LONG totalLow);
  // The VolserList row of one serial (the administrator's lookup): 1 with the five columns copied out,
  // 0 with "not found" when there is no row. The serial is compared as the signed Long it is stored as.
  int GetVolume(DWORD serial, CString& letter, CString& label, CString& path, LONG& totalHigh, LONG& totalLow);

  // The recorder's additions (QHDbRecorder.cpp). Texts reach the statements quoted, never as they stand.
  int OpenPlaylistsOfSong(LONG songId);
  int NextPlaylistOfSong(CString& playlistName, SHORT& sequence);
  int ClosePlaylistsOfSong();
  int DeleteSongType(LPCTSTR code);
  int AddSongType(LPCTSTR code, LPCTSTR description, int minBpm, int maxBpm);
  int UpdateSongType(LPCTSTR code, LPCTSTR description, int minBpm, int maxBpm);
  int LoadCueList(LONG songId);
  int NextCuePoint(CString& description, SHORT& number, CString& offset);
  int CloseCueList();
  int AddCuePoint(LONG songId, LPCTSTR description, LPCTSTR offset);
  int GetCueOffset(LONG songId, LPCTSTR description, CString& offset);
  int GetCueNumber(LONG songId, LPCTSTR description, SHORT& number);
  int DeleteCuePoint(LONG songId, LPCTSTR description);
  int RenumberCuePoints(LONG songId);
  // The song list joined with each song's primary-genre row (B.SongGenre); read with NextSong.
  int OpenSongListByPrimaryGenre(LPCTSTR whereClause, LPCTSTR orderClause);
  LONG RemoveSongFromPlaylist(LPCTSTR playlistName, LONG songId);
  LONG DeletePlaylist(LPCTSTR playlistName);
  LONG CountSongsByCompression(char code);
  // 1 with the row read, 0 when there is no row for `key`, negative when it could not be read (the
  // reason in GetLastError).
  int LoadRemoteServer(SHORT key, CString& description, CString& address, SHORT& port, COleDateTime& lastSync,
                       COleDateTime& nextSync, CString& filter);
  int SaveRemoteServer(SHORT key, LPCTSTR description, LPCTSTR address, SHORT port, const COleDateTime& lastSync,
                       const COleDateTime& nextSync, LPCTSTR filter);

  // Playlist names are stored without apostrophes and surrounding blanks; every playlist method looks
  // names up in the same form.
  static CString CleanPlaylistName(const CString& name);

 private:
  // Cache slots (1-based numbers as the object keeps them).
  enum QuerySlot { kQueryGetSongDetail = 1, kQueryPlaylistSongs = 3, kQueryGenres = 5, kQuerySlots = 5 };
  enum RecordsetSlot {
    kSetPlaylistSongs = 1,
    kSetCategoryCounts = 4,
    kSetSongTypes = 5,
    kSetSongList = 6,
    kSetPlaylistNames = 7,
    kSetVolumes = 9,
    kSetPlaylistDetailWriter = 11,
    kSetPlaylistWriter = 13,
    kSetUncompressed = 14,
    kSetPlaylistsOfSong = 15,
    kSetCueList = 16,
    kRecordsetSlots = 16,
  };

  void SetError(int number);
  // Checks that record text 5 (no database) or text 4 (song id below 1) when they fail.
  bool IsClosed();
  bool IsClosedForTransactions();
  bool IsBadSongId(LONG songId);
  bool CheckPlaylistWrite(LPCTSTR playlistName, LONG songId, CString& cleanedName);
  void SetDaoError(CDaoException* e);
  // Runs a method body inside the guard; the three results are those of a DAO exception, an
  // out-of-memory exception and any other exception. onFailure runs after the handler (rollback).
  template <typename Body>
  LONG Guarded(LONG daoResult, LONG memoryResult, LONG otherResult, Body&& body, void (tQHDb::*onFailure)() = nullptr);
  void RollbackWorkspace();

  CDaoQueryDef* StoredQuery(QuerySlot slot, LPCTSTR name);
  CDaoRecordset* CachedRecordset(RecordsetSlot slot);
  CDaoRecordset* ExistingRecordset(RecordsetSlot slot) const;
  int CloseFamily(RecordsetSlot slot);
  // Opens a cached recordset on a statement, closing the previous cursor of its family first.
  void ReopenCached(RecordsetSlot slot, int type, const CString& sql, int options);
  // Opens (closing first) with the retry of error 3075; runs an action statement the same way and
  // gives the rows it changed.
  // A method with more than one retried step passes its own count, so the limit holds per call.
  void OpenRetried(CDaoRecordset& set, int type, const CString& sql, int options,
                   qh::dblib::DaoRetry* callRetry = nullptr);
  void OpenRetried(CDaoRecordset& set, CDaoQueryDef* query, int type, int options,
                   qh::dblib::DaoRetry* callRetry = nullptr);
  LONG ExecuteRetried(const CString& statement);
  LONG CountRows(CDaoRecordset* set);
  template <typename Read>
  int NextInFamily(RecordsetSlot slot, Read&& read);
  LONG ReadSong(tSong* song, CDaoRecordset* set);
  bool WriteGenres(LONG songId, const tSong& song);
  // A GUID for a record without one; false (error set) when none could be made.
  bool GiveSongGuid(tSong& song);
  // Appends the record's row under its SongID inside the caller's transaction; false (error set) when a
  // row with that SongID exists.
  bool InsertSongRow(tSong& song);
  // Inside a transaction: the largest SongID, 0 for none; a new song's row under its own SongID.
  LONG HighestSongId();
  bool InsertNewSong(tSong& song);
  // A record to be added under its own SongID: open database, a valid SongID, a GUID (error set if not).
  bool ReadyUnderOwnId(tSong* song);

  CDaoDatabase* m_pDatabase = nullptr;
  double m_expectedVersion = 4.0;
  std::array<CDaoQueryDef*, kQuerySlots> m_queries{};
  std::array<CDaoRecordset*, kRecordsetSlots> m_recordsets{};
  CString m_lastErrorText;
  LONG m_lastErrorCode = 0;
  BOOL m_inTransaction = FALSE;
};

// The song statement: the 23 Songs columns under the alias A.
extern const char* const kSongSelect;
