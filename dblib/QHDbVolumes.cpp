// Volume rows: the storage volumes that hold songs.
#include "dblib/QHDbInternal.h"

using namespace qh::dblib;

// Reopens the cached set kSetVolumes as a forward-only snapshot of every VolserList row, ordered
// by serial, for NextVolume to walk. It returns 1 once the set is open, and 0 when the database is
// closed or when Guarded gives back any of its failure values.
int tQHDb::OpenVolumes() {
  if (IsClosed()) return 0;
  return Guarded(0, 0, 0, [&]() -> LONG {
    ReopenCached(kSetVolumes, dbOpenSnapshot,
                 "Select DriveVolser, DriveLetter, DriveLabel, DrivePath, TotalSpaceHi, TotalSpaceLo from VolserList "
                 "Order by DriveVolser; ",
                 dbForwardOnly);
    return 1;
  });
}

// The columns are read by position, so the order of the out parameters must match the select in
// OpenVolumes.
int tQHDb::NextVolume(LONG& serial, CString& letter, CString& label, CString& path, LONG& totalHigh,
                      LONG& totalLow) {
  return NextInFamily(kSetVolumes, [&](CDaoRecordset& set) -> LONG {
    ReadLong(set.GetFieldValue(0), serial);
    ReadText(set.GetFieldValue(1), letter);
    ReadText(set.GetFieldValue(2), label);
    ReadText(set.GetFieldValue(3), path);
    ReadLong(set.GetFieldValue(4), totalHigh);
    ReadLong(set.GetFieldValue(5), totalLow);
    return 1;
  });
}

int tQHDb::CloseVolumes() { return CloseFamily(kSetVolumes); }

bool tQHDb::ReadVolumes(const std::function<void(LONG, const CString&, const CString&, const CString&, LONG, LONG)>& row) {
  // The callback is called only for a row that was read (a result above 0). The set is closed even
  // when reading stops early, and the result is whatever ReadToEnd reports.
  const bool whole = ReadToEnd(OpenVolumes() != 0, [&] {
    LONG serial = 0, totalHigh = 0, totalLow = 0;
    CString letter, label, path;
    const int read = NextVolume(serial, letter, label, path, totalHigh, totalLow);
    if (read > 0) row(serial, letter, label, path, totalHigh, totalLow);
    return read;
  });
  CloseVolumes();
  return whole;
}

// Writes one volume row, keyed by serial: 0 written, -1 database closed, -2 serial 0 (reported
// with the song-id error code), -6 null or empty path, -3..-5 from Guarded.
int tQHDb::SaveVolume(LONG serial, LPCTSTR letter, LPCTSTR label, LPCTSTR path, LONG totalHigh, LONG totalLow) {
  if (IsClosed()) return -1;
  if (serial == 0) {
    SetError(QHDB_ERR_BAD_SONG_ID);
    return -2;
  }
  if (path == nullptr || *path == '\0') {
    SetError(QHDB_ERR_BAD_PARAMETER);
    return -6;
  }
  return Guarded(-3, -4, -5, [&]() -> LONG {
    CString statement = FormatSql(
        "Select DriveVolser, DriveLetter, DriveLabel, DrivePath, TotalSpaceHi, TotalSpaceLo From VolserList Where "
        "DriveVolser = %d ;",
        serial);
    CDaoRecordset row(m_pDatabase);
    DaoRetry retry;
    retry.Run([&] {
      // A set left open by an earlier attempt is closed first, so each retry starts from a fresh
      // query.
      if (row.IsOpen()) row.Close();
      row.Open(dbOpenDynaset, statement, dbConsistent);
      // No row for this serial yet: a new row is added and given the key. An existing row is
      // edited, and its key stays as stored.
      if (row.IsEOF()) {
        row.AddNew();
        row.SetFieldValue("DriveVolser", COleVariant(serial, VT_I4));
      } else {
        row.Edit();
      }
      // A null letter or label is stored as empty text.
      row.SetFieldValue("DriveLetter", COleVariant(letter != nullptr ? letter : ""));
      row.SetFieldValue("DriveLabel", COleVariant(label != nullptr ? label : ""));
      row.SetFieldValue("DrivePath", COleVariant(path));
      row.SetFieldValue("TotalSpaceHi", COleVariant(totalHigh, VT_I4));
      row.SetFieldValue("TotalSpaceLo", COleVariant(totalLow, VT_I4));
      row.Update();
    });
    row.Close();
    return 0;
  });
}
