// Song lists and counts: the cached song list, caller-owned song cursors, grouped counts, the songs
// still to be compressed and a plain count.
#include "dblib/QHDbInternal.h"
#include "dblib/Song.h"
#include "dblib/TextUtil.h"

using namespace qh::dblib;

const char* const kSongSelect =
    "Select A.SongID, A.SongName, A.SongArtist, A.SongAlbumName, A.SongLabel, A.SongDate, A.SongRecordDate, "
    "A.SongBPM, A.SongBPMAccuracy, A.SongAttributes, A.SongLength, A.SongCdTrack, A.SongCDDB, A.SongCompression, "
    "A.SongUncompressed, A.SongComments, A.SongInventoryCode, A.SongSource, A.SongRotationCode, A.SongPath, "
    "A.SongVolser, A.SongGUID, A.SongPlayCount From Songs A ";

namespace {

// Builds a song statement from kSongSelect. A null or empty clause lists every song by name. Any
// other text is appended as it stands, so the caller writes its own "Where ..." and/or "Order by
// ..."; for example "Order by A.SongDate" gives the select, that clause, then " ;".
CString SongStatement(LPCTSTR whereAndOrder) {
  CString clause = whereAndOrder != nullptr ? whereAndOrder : "";
  if (clause.IsEmpty()) return FormatSql("%s Order by A.SongName; ", kSongSelect);
  return FormatSql("%s %s ;", kSongSelect, clause.GetString());
}

// The grouped-count statement of a mode; letter "@" means all, "9" the names before "A", any other
// text the names that begin with it. Empty for a mode that does not exist.
CString CategoryStatement(int mode, const CString& letter) {
  const bool all = letter == "@";
  const bool beforeA = letter == "9";
  // The letter goes between quotes ahead of the Like wildcard, so it passes through SqlLikeText
  // first; letter "B" in mode 3 asks for SongArtist Like 'B*'.
  const CString prefix = SqlLikeText(letter);
  switch (mode) {
    // Modes 0 and 1 count the SongGenre rows per genre, the first ordered by genre name, the
    // second by largest count first.
    case 0: return "Select SongGenre, Count(*) from SongGenre Group by SongGenre Order by SongGenre; ";
    case 1: return "Select SongGenre, Count(*) from SongGenre Group by SongGenre Order by Count(*) Desc; ";
    case 2: return "Select SongArtist, Count(*) from Songs Group by SongArtist Order by SongArtist; ";
    case 3:
      // Mode 3 with "@" is the same statement as mode 2, every artist.
      if (all) return CategoryStatement(2, letter);
      // "9" takes every artist whose name sorts before 'A'.
      if (beforeA)
        return "Select SongArtist, Count(*) from Songs Where SongArtist < 'A' Group by SongArtist Order by "
               "SongArtist; ";
      return FormatSql("Select SongArtist, Count(*) from Songs Where SongArtist Like '%s*' Group by SongArtist "
                       "Order by SongArtist; ",
                       prefix.GetString());
    case 4: return "Select SongAlbumName, Count(*) from Songs Group by SongAlbumName Order by SongAlbumName; ";
    // Mode 5 groups by album and artist together, so one album by two artists gives two rows;
    // empty and Null album names are left out in all three forms.
    case 5:
      if (all)
        return "Select SongAlbumName, SongArtist, Count(*) from Songs Where SongAlbumName <> '' And SongAlbumName Is "
               "Not Null Group by SongAlbumName, SongArtist Order by SongAlbumName, SongArtist; ";
      if (beforeA)
        return "Select SongAlbumName, SongArtist, Count(*) from Songs Where SongAlbumName < 'A' And SongAlbumName "
               "<> '' And SongAlbumName Is Not Null Group by SongAlbumName, SongArtist Order by SongAlbumName, "
               "SongArtist; ";
      return FormatSql("Select SongAlbumName, SongArtist, Count(*) from Songs Where SongAlbumName Like '%s*' Group "
                       "by SongAlbumName, SongArtist Order by SongAlbumName, SongArtist; ",
                       prefix.GetString());
    case 6:
      return "Select PlaylistName, Count(*) From PlaylistDetail Group by PlaylistName Order by PlaylistName; ";
    // An unknown mode gives an empty statement, which OpenCategoryCounts turns into
    // QHDB_ERR_BAD_PARAMETER and -2.
    default: return CString();
  }
}

}  // namespace

// Opens the cached song list that NextSong reads: 1 once opened, 0 when the database is closed or
// the open failed (the reason kept).
int tQHDb::OpenSongList(LPCTSTR whereAndOrder) {
  if (IsClosed()) return 0;
  return Guarded(0, 0, 0, [&]() -> LONG {
    ReopenCached(kSetSongList, dbOpenSnapshot, SongStatement(whereAndOrder), dbForwardOnly);
    return 1;
  });
}

// Copies the cursor's current row into song and steps forward. Answers the song id for a row, 0
// past the last, -1 for a closed database, -2 with no cursor, -3 with no song, and -4 when the row
// could not be read or DAO failed; when ReadSong fails the cursor stays on that row.
LONG tQHDb::FetchSong(tSong* song, CDaoRecordset* cursor) {
  if (IsClosed()) return -1;
  if (cursor == nullptr) {
    SetError(QHDB_ERR_NOT_INITIALIZED);
    return -2;
  }
  if (song == nullptr) {
    SetError(QHDB_ERR_BAD_PARAMETER);
    return -3;
  }
  return Guarded(-4, -4, -4, [&]() -> LONG {
    if (!cursor->IsOpen() || cursor->IsEOF()) {
      SetError(QHDB_ERR_NOT_FOUND);
      return 0;
    }
    LONG songId = ReadSong(song, cursor);
    if (songId < 0) return -4;
    cursor->MoveNext();
    return songId;
  });
}

// Answers as FetchSong does: no song list at all ends as -2, and one that is not open ends as 0.
LONG tQHDb::NextSong(tSong* song) {
  if (IsClosed()) return -1;
  return FetchSong(song, ExistingRecordset(kSetSongList));
}

int tQHDb::CloseSongList() { return CloseFamily(kSetSongList); }

bool tQHDb::ReadSongList(LPCTSTR whereAndOrder, tSong& record, const std::function<void(tSong&)>& row) {
  const bool whole = ReadToEnd(OpenSongList(whereAndOrder) != 0, [&] {
    // The readers leave a Null column untouched, so without this the previous song's value would
    // show in the next row.
    record.Clear();
    const LONG read = NextSong(&record);
    if (read > 0) row(record);
    // Maps FetchSong's answers onto ReadToEnd's three: a song id becomes 1, 0 stays 0, and every
    // negative code becomes -1, so a failed read also makes the result false.
    return read > 0 ? 1 : read == 0 ? 0 : -1;
  });
  // Closed on every path, including a failed open and a read that stopped early.
  CloseSongList();
  return whole;
}

// Answers the row count of the grouped counts from CountRows, -1 when closed, and -2 for an
// unknown mode or a failure.
int tQHDb::OpenCategoryCounts(int mode, LPCTSTR letter) {
  if (IsClosed()) return -1;
  CString statement = CategoryStatement(mode, letter != nullptr ? letter : "");
  if (statement.IsEmpty()) {
    SetError(QHDB_ERR_BAD_PARAMETER);
    return -2;
  }
  return Guarded(-2, -2, -2, [&]() -> LONG {
    ReopenCached(kSetCategoryCounts, dbOpenSnapshot, statement, dbReadOnly);
    return CountRows(ExistingRecordset(kSetCategoryCounts));
  });
}

int tQHDb::NextCategoryCount(CString& name, LONG& count) {
  return NextInFamily(kSetCategoryCounts, [&](CDaoRecordset& set) -> LONG {
    ReadText(set.GetFieldValue(0), name);
    ReadLong(set.GetFieldValue(1), count);
    return 1;
  });
}

// Only for mode 5, whose rows carry album, artist and count in that order.
int tQHDb::NextAlbumArtistCount(CString& album, CString& artist, LONG& count) {
  return NextInFamily(kSetCategoryCounts, [&](CDaoRecordset& set) -> LONG {
    ReadText(set.GetFieldValue(0), album);
    ReadText(set.GetFieldValue(1), artist);
    ReadLong(set.GetFieldValue(2), count);
    return 1;
  });
}

int tQHDb::CloseCategoryCounts() { return CloseFamily(kSetCategoryCounts); }

bool tQHDb::ReadCategoryCounts(int mode, LPCTSTR letter,
                               const std::function<void(const CString&, const CString&, LONG)>& row) {
  CString name, artist;
  LONG count = 0;
  const bool whole = ReadToEnd(Opened(OpenCategoryCounts(mode, letter)), [&] {
    // Mode 5 rows have three columns and the others two; for those, artist is never written, so
    // row always receives an empty artist.
    const int read = mode == 5 ? NextAlbumArtistCount(name, artist, count) : NextCategoryCount(name, count);
    if (read > 0) row(name, artist, count);
    return read;
  });
  CloseCategoryCounts();
  return whole;
}

// Opens, in id order, the songs whose compression code is a single space and whose
// SongUncompressed is False, and answers their count: -1 when closed, -2 on failure.
LONG tQHDb::OpenUncompressedSongs() {
  if (IsClosed()) return -1;
  return Guarded(-2, -2, -2, [&]() -> LONG {
    ReopenCached(kSetUncompressed, dbOpenSnapshot,
                 "Select SongID from Songs Where SongCompression = ' ' And SongUncompressed = False Order By SongID; ", dbReadOnly);
    return CountRows(ExistingRecordset(kSetUncompressed));
  });
}

int tQHDb::NextUncompressedSong(tSong* song) {
  // Loops until one song's detail is read, the list ends or a step fails, so a single call can
  // pass over several deleted ids.
  for (;;) {
    LONG songId = 0;
    const int read = NextInFamily(kSetUncompressed, [&](CDaoRecordset& set) -> LONG {
      ReadLong(set.GetFieldValue(0), songId);
      return 1;
    });
    // A failed step keeps its reason: no song detail is asked for then, which would answer over it.
    if (read <= 0) return read;
    const int detail = GetSongDetail(songId, song);
    if (detail != 0) return detail;  // a song deleted since the list was made is passed over
  }
}

int tQHDb::CloseUncompressedSongs() { return CloseFamily(kSetUncompressed); }

// The caller owns the returned cursor and hands it back through CloseSongCursor. The answer is
// nullptr when the database is closed or the open failed.
CDaoRecordset* tQHDb::OpenSongCursor(LPCTSTR whereAndOrder) {
  if (IsClosed()) return nullptr;
  CDaoRecordset* cursor = nullptr;
  Guarded(0, 0, 0, [&]() -> LONG {
    auto made = std::make_unique<CDaoRecordset>(m_pDatabase);
    CString statement = SongStatement(whereAndOrder);
    OpenRetried(*made, dbOpenSnapshot, statement, dbReadOnly);
    // Released only after the open succeeded, so when OpenRetried throws, the unique_ptr deletes
    // the recordset.
    cursor = made.release();
    return 1;
  });
  return cursor;
}

// The number of rows of a song cursor; -1 when it is not open or could not be read (the reason kept).
LONG tQHDb::GetCursorCount(CDaoRecordset* cursor) {
  if (cursor == nullptr || !cursor->IsOpen()) {
    SetError(QHDB_ERR_NOT_INITIALIZED);
    return -1;
  }
  return Guarded(-1, -1, -1, [&]() -> LONG {
    const LONG count = CountRows(cursor);
    // A negative answer from CountRows is reported as 0 rows; -1 comes only from the checks above
    // or from a failure.
    return count < 0 ? 0 : count;
  });
}

// Positioning runs without the guard (it keeps no error text) but still lets nothing out.
LONG tQHDb::SetCursorPosition(CDaoRecordset* cursor, LONG position) {
  try {
    if (cursor == nullptr || !cursor->IsOpen()) return -2;
    // Also -1 for a cursor that cannot scroll or has no rows (BOF and EOF both set); otherwise the
    // position asked for is echoed back.
    if (!cursor->CanScroll() || (cursor->IsBOF() && cursor->IsEOF())) return -1;
    cursor->SetAbsolutePosition(position);
    return position;
  } catch (CDaoException* e) {
    e->Delete();
  } catch (...) {
    qh::dblib::DeleteCaughtFrameworkException();
  }
  return -1;
}

int tQHDb::CloseSongCursor(CDaoRecordset* cursor) {
  if (m_pDatabase == nullptr || cursor == nullptr) {
    SetError(QHDB_ERR_NOT_INITIALIZED);
    return 0;
  }
  return Guarded(0, 0, 0, [&]() -> LONG {
    // Ownership is taken before Close, so the recordset is deleted even when Close throws.
    std::unique_ptr<CDaoRecordset> owned(cursor);
    if (owned->IsOpen()) owned->Close();
    return 1;
  });
}

// Counts the songs matching a caller's "Where ..." text, or every song for null: 0 when closed, -1
// on failure.
LONG tQHDb::CountSongs(LPCTSTR where) {
  if (IsClosed()) return 0;
  return Guarded(-1, -1, -1, [&]() -> LONG {
    CDaoRecordset counter(m_pDatabase);
    OpenRetried(counter, dbOpenSnapshot, FormatSql("Select Count(*) From Songs %s ", where != nullptr ? where : ""),
                dbForwardOnly);
    LONG count = 0;
    // An empty result leaves the count at 0.
    if (!counter.IsEOF()) ReadLong(counter.GetFieldValue(0), count);
    counter.Close();
    return count;
  });
}
