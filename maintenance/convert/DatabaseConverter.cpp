/*
 * Upgrades a song database from version 02.70 to 04.00. Convert resets its state, scans the local
 * volumes and reads the old version; only 02.70 goes on to Upgrade. Upgrade locks the library,
 * backs it up by copy, fills a work file from that backup in one transaction, has it checked and
 * puts it over the library. Stops are polled between steps and every 64 rows, and they arrive as
 * ConversionStopped. Convert catches that and the DAO, memory and conversion errors, and turns
 * each into an Outcome.
 */
#include "maintenance/convert/DatabaseConverter.h"

#include <cctype>
#include <new>

#include "dblib/DaoErrorReport.h"
#include "dblib/DefaultGenres.h"
#include "dblib/LibraryStartFailure.h"
#include "dblib/QHDb.h"
#include "dblib/SongDbSchema.h"
#include "maintenance/convert/ConvertResources.h"
#include "platform/core/FailedStart.h"
#include "platform/core/FileApi.h"
#include "platform/core/StringTable.h"
#include "platform/dao/DaoDatabase.h"
#include "platform/dao/DaoException.h"
#include "platform/dao/DaoQueryDef.h"
#include "platform/dao/DaoRecordset.h"
#include "platform/dao/DaoWorkspace.h"
#include "platform/ui/BusyRun.h"
#include "platform/ui/MessageBox.h"

namespace {

// The exact text of an upgraded library's version row; the row itself is written from
// kSongDbStatements, not from this constant.
constexpr const char* kCurrentVersion = "04.00";
// Rows copied between two questions whether to go on, and songs between two progress lines.
constexpr LONG kRowsPerAsk = 64;
// With 5000 songs, progress lines come at 0, 2048 and 4096, and a final 5000 of 5000 after the
// loop.
constexpr LONG kSongsPerProgress = 2048;
constexpr const char* kUpgradableVersion = "02.70";

// BuildSchema runs every statement that does not name the version parameter; Upgrade runs the ones
// that do after all rows are in.
bool IsVersionRow(const char* statement) { return CString(statement).Find("'DatabaseVersion'") >= 0; }

bool IsText(const COleVariant& value) { return value.vt == VT_BSTR; }

CString TextOf(const COleVariant& value) { return IsText(value) ? CString(value.Text()) : CString(); }

bool IsDefaultGenre(const CString& code) {
  for (int index = 0; CString(kDefaultGenres[index]) != kDefaultGenreEnd; ++index)
    if (code.CompareNoCase(kDefaultGenres[index]) == 0) return true;
  return false;
}

// Inserts a tab after each marker, once, where the marker first occurs.
CString WithTabsAfter(CString sql, std::initializer_list<const char*> markers) {
  for (const char* marker : markers) {
    // Each search sees the text as changed by earlier markers. For "SongAlbumName, " found at 7,
    // the tab goes in at 7 + 15 = 22, just after its space; a marker that is not found changes
    // nothing.
    int at = sql.Find(marker);
    if (at >= 0) sql.Insert(at + static_cast<int>(CString(marker).GetLength()), '\t');
  }
  return sql;
}

}  // namespace

CDatabaseConverter::CDatabaseConverter(const CString& databaseFolder, LogSink log, CFileSteps& steps)
    : m_folder(databaseFolder), m_log(std::move(log)), m_steps(steps) {}

void CDatabaseConverter::Log(const CString& text) const {
  if (m_log) m_log(text);
}

// The index is used unchecked and must be below kSongDbQueryCount. Four queries get tabs after
// named markers, qryGetSongIDByGenre gets new text, and the rest keep the shared SQL.
CString CDatabaseConverter::ConverterQuerySql(int index) {
  CString sql = kSongDbQueries[index].sql;
  CString name = kSongDbQueries[index].name;
  if (name == "qryGetSongDetail") return WithTabsAfter(sql, {"SongAlbumName, ", "SongAttributes, ", "SongComments, ", "SongPlayCount "});
  if (name == "qryPlaylistSongIDByName") return WithTabsAfter(sql, {"PlaylistDetail "});
  if (name == "qryDJSequenceBySong") return WithTabsAfter(sql, {"[pCurSong] "});
  if (name == "qryDJSequenceByCombo") return WithTabsAfter(sql, {"DJSequence "});
  if (name == "qryGetSongIDByGenre") return "SELECT SongID FROM SongGenre Where SongGenre = [pSongTypeCode]; ";
  return sql;
}

void CDatabaseConverter::StopIfAsked() {
  // Without a BusyRun this never throws; the handler in Convert relies on m_run being set whenever
  // ConversionStopped arrives.
  if (m_run != nullptr && !m_run->KeepAnswering()) throw ConversionStopped{};
}

CDatabaseConverter::Outcome CDatabaseConverter::Convert() {
  // Per-run state is reset so a second Convert starts clean; an empty m_notOpened is what later
  // tells kFailed from kNotOpened.
  m_stopped = false;
  m_songsCopied = m_songCount = 0;
  m_failedSongs = 0;
  m_lettersMet.clear();
  m_notOpened.Empty();
  Log(StringTableFormat(IDS_DATABASE_PATH, m_folder.GetString()));
  ScanLocalVolumes();
  CString database = m_folder + kSongDbFileName;
  try {
    const CString version = ReadLibraryVersion(database);
    if (version == kCurrentVersion) {
      Log(StringTableText(IDS_ALREADY_CURRENT));
      return kAlreadyCurrent;
    }
    if (version != kUpgradableVersion) {
      Log(StringTableFormat(IDS_UNKNOWN_VERSION, version.GetString()));
      return kUnknownVersion;
    }
    return Upgrade(database, version);
  } catch (ConversionStopped&) {
    m_stopped = true;
    const CString cause = m_run->StopCause();
    // m_songCount is set only when CopySongs starts, so an earlier stop reports the early form; a
    // stop at the check before row 4096 of 5000 reports 4096 of 5000.
    Log(m_songCount == 0 ? StringTableFormat(IDS_CONVERSION_STOPPED_EARLY, cause.GetString())
                         : StringTableFormat(IDS_CONVERSION_STOPPED_AT, cause.GetString(), m_songsCopied, m_songCount));
    return kFailed;
  } catch (CDaoException* e) {
    ReportDaoException(e);
  } catch (std::bad_alloc&) {
    AfxMessageBox(IDS_CVT_NO_MEMORY, MB_ICONSTOP);
  } catch (ConversionError& error) {
    // The code alone tells the user nothing: the box says what is wrong, as the log does.
    CString text = StringTableFormat(IDS_ERROR_CODE, error.code);
    // Code 1 comes only from ReadOldVersion, so this case also ends as kNotOpened below.
    if (error.code == 1) text += "\r\n" + StringTableText(IDS_NO_VERSION_ROW);
    AfxMessageBox(text, MB_ICONSTOP);
  }
  // The log says so too: the message box goes, the log stays. A library that could not be opened was
  // never touched, and may not even be there: the log says what happened, not that a database stayed.
  if (!m_notOpened.IsEmpty()) {
    // Only ReadLibraryVersion fills m_notOpened, so any error raised once the version was read,
    // inside Upgrade, falls through to kFailed instead.
    Log(StringTableFormat(IDS_NOT_OPENED, m_notOpened.GetString()));
    return kNotOpened;
  }
  Log(StringTableText(IDS_CONVERSION_STOPPED));
  return kFailed;
}

int ConversionExitCode(CDatabaseConverter::Outcome outcome, bool stopped) {
  // A stop wins over the outcome, which after a stop is always kFailed.
  if (stopped) return qh::kRunStoppedExitCode;
  switch (outcome) {
    case CDatabaseConverter::kUpgraded:
    case CDatabaseConverter::kAlreadyCurrent: return 0;
    case CDatabaseConverter::kVolumesMissing:
    case CDatabaseConverter::kUnknownVersion:
    case CDatabaseConverter::kFailed:
    // kVolumesMissing also gets the failed-start code, even though the new file is in place.
    case CDatabaseConverter::kNotOpened: break;
  }
  return qh::kStartFailedExitCode;
}

void CDatabaseConverter::ScanLocalVolumes() {
  m_volumes.clear();
  // Only a folder on a drive letter is scanned; for a network share path m_volumes stays empty, so
  // every song gets serial 0 and counts as failed.
  if (m_folder.GetLength() < 2 || m_folder[1] != ':') return;
  const char databaseLetter = static_cast<char>(std::toupper(static_cast<unsigned char>(m_folder[0])));
  if (databaseLetter < 'A' || databaseLetter > 'Z') return;
  m_volumes = tStorage::ScanLocalVolumes();
}

// A library the converter cannot read its version from keeps it from doing anything: a failed start,
// said as the other programs say theirs; the dialog then ends, and with it the program.
CString CDatabaseConverter::ReadLibraryVersion(const CString& database) {
  try {
    return ReadOldVersion(database);
  } catch (CDaoException* e) {
    // An exception with no error entries leaves code 0 and an empty text in the failure message.
    LONG code = 0;
    CString text;
    if (e->GetErrorCount() > 0) {
      e->GetErrorInfo(0);
      code = static_cast<LONG>(e->m_pErrorInfo->m_lErrorCode);
      text = e->m_pErrorInfo->m_strDescription;
    }
    m_notOpened = LibraryNotOpenedText(database, code, text);
    qh::ReportFailedStart(m_notOpened);
    // Rethrown so that Convert still shows its DAO error box and then finds m_notOpened set.
    throw;
  } catch (ConversionError&) {
    m_notOpened = LibraryNotOpenedText(database, 0, kQHDbErrorTexts[QHDB_ERR_NO_VERSION_ROW]);
    qh::ReportFailedStart(m_notOpened);
    throw;
  }
}

CString CDatabaseConverter::ReadOldVersion(const CString& database) const {
  CDaoDatabase old;
  old.Open(database, TRUE, TRUE);
  CDaoRecordset version(&old);
  version.Open(dbOpenSnapshot, "Select ParmValue From QuavParms Where ParmName = 'DatabaseVersion'; ", dbForwardOnly);
  // Both are closed before the throw; ReadLibraryVersion turns code 1 into a failed start.
  if (version.IsEOF()) {
    version.Close();
    old.Close();
    Log(StringTableText(IDS_ERR_VERSION));
    Log(StringTableText(IDS_NO_VERSION_ROW));
    throw ConversionError{1};
  }
  // A Null value gives an empty version, which matches neither version constant and ends as
  // kUnknownVersion.
  CString text = TextOf(version.GetFieldValue(0));
  version.Close();
  old.Close();
  return text;
}

CDatabaseConverter::Outcome CDatabaseConverter::Upgrade(const CString& database, const CString& oldVersion) {
  Log(StringTableFormat(IDS_UPGRADING, oldVersion.GetString(), kCurrentVersion));
  // The library stays closed to every other process until the new file has taken its place.
  CDatabaseFileLock lock(database);
  // With the lock held no other conversion is under way: a work file here is what a killed run left.
  DeleteLeftWorkFiles(m_folder, "QHC", m_steps);
  CreateDirectory(m_folder + "\\Backup", nullptr);
  m_backupFile = FreeFileName(m_folder + "\\Backup", "CVT" + CurrentTimeStamp("%Y%m%d%H%M%S"), ".qhd");
  // A copy, where the old program moved the file away: the old file stays the library meanwhile.
  StopIfAsked();
  if (!m_steps.CopyToKeep(database, m_backupFile)) {
    // Read at once, before the Log calls below can change the thread's last error.
    const DWORD error = GetLastError();
    Log(StringTableText(IDS_ERR_BACKUP));
    Log(StringTableFormat(IDS_BACKUP_FAILED_AT, m_backupFile.GetString(), FileErrorText(error).GetString()));
    Log(StringTableText(IDS_CONVERSION_STOPPED));
    return kFailed;
  }
  Log(StringTableFormat(IDS_BACKED_UP, m_backupFile.GetString()));
  StopIfAsked();
  Log(StringTableText(IDS_CREATING_NEW));
  CString workFile = ReserveWorkFileName(m_folder, "QHC");
  bool placed = false;
  // Any exception from here on deletes the work file before passing on to Convert, so a failed run
  // leaves no half-built file.
  try {
    {
      CDaoWorkspace workspace;
      workspace.Create("Shiftover", "admin", "");
      CDaoDatabase target(&workspace);
      target.Create(workFile, kSongDbLocale);
      // The schema and all copied rows go in one transaction, committed only at the end, after the
      // last stop check.
      workspace.BeginTrans();
      BuildSchema(target);
      StopIfAsked();
      Log(StringTableText(IDS_CREATED_NEW));
      Log(StringTableText(IDS_COPYING_DATA));
      CDaoDatabase source;
      // Rows come from the backup copy, so the locked library itself is never opened for the copy.
      source.Open(m_backupFile, TRUE, TRUE);
      CopySongTypes(source, target);
      CopySongs(source, target);
      CopyPlaylists(source, target);
      source.Close();
      Log(StringTableText(IDS_HOTLIST));
      // The version row goes in last: a file that carries 04.00 holds every row.
      for (int index = 0; CString(kSongDbStatements[index]) != kSongDbStatementEnd; ++index)
        if (IsVersionRow(kSongDbStatements[index])) target.Execute(kSongDbStatements[index], dbFailOnError);
      // A stop here leaves the transaction uncommitted, and the handler below deletes the work
      // file.
      StopIfAsked();
      workspace.CommitTrans();
      target.Close();
      workspace.Close();
    }
    // The check of a large file takes a while: a stop asked for meanwhile drops the new file.
    StopIfAsked();
    // Any answer but the exact text ok is logged as the reason, and the new file is dropped.
    CString verdict = m_steps.CheckDatabase(workFile);
    if (verdict != "ok") {
      Log(StringTableFormat(IDS_NEW_FILE_UNSOUND, verdict.GetString()));
    } else if (!m_steps.ReplaceFile(workFile, database)) {
      Log(StringTableText(IDS_CONVERSION_STOPPED));
    } else {
      placed = true;
    }
  } catch (...) {
    if (qh::FileExists(workFile)) m_steps.DeleteFile(workFile);
    throw;
  }
  if (!placed) {
    if (qh::FileExists(workFile)) m_steps.DeleteFile(workFile);
    return kFailed;
  }
  // m_failedSongs counts songs given serial 0; even one makes the outcome kVolumesMissing.
  if (m_failedSongs == 0) {
    Log(StringTableFormat(IDS_UPGRADED, kCurrentVersion));
    return kUpgraded;
  }
  Log(StringTableFormat(IDS_VOLUMES_MISSING, m_failedSongs));
  return kVolumesMissing;
}

// Tables first, then every statement but the version row, then each stored query in the
// converter's layout from ConverterQuerySql.
void CDatabaseConverter::BuildSchema(CDaoDatabase& target) const {
  CreateDatabaseTables(&target);
  for (int index = 0; CString(kSongDbStatements[index]) != kSongDbStatementEnd; ++index)
    if (!IsVersionRow(kSongDbStatements[index])) target.Execute(kSongDbStatements[index], dbFailOnError);
  for (int index = 0; index < kSongDbQueryCount; ++index) {
    CDaoQueryDef definition(&target);
    definition.Create(kSongDbQueries[index].name, ConverterQuerySql(index));
    definition.Append();
    definition.Close();
  }
}

void CDatabaseConverter::CopySongTypes(CDaoDatabase& source, CDaoDatabase& target) const {
  // The defaults are created first; old rows with a default code, or with a code that is not text,
  // are skipped so no code is added twice.
  CreateDefaultSongTypes(&target);
  CDaoRecordset oldTypes(&source);
  oldTypes.Open(dbOpenSnapshot, "Select SongTypeCode, SongTypeDescription, MinBpm, MaxBpm From SongType; ", dbForwardOnly);
  CDaoRecordset newTypes(&target);
  newTypes.Open(dbOpenDynaset, "Select SongTypeCode, SongTypeDescription, MinBpm, MaxBpm, ReservedCode From SongType; ",
                dbAppendOnly);
  for (; !oldTypes.IsEOF(); oldTypes.MoveNext()) {
    COleVariant code = oldTypes.GetFieldValue(0);
    if (!IsText(code) || IsDefaultGenre(TextOf(code))) continue;
    newTypes.AddNew();
    // ReservedCode, absent from the old table, is set false.
    for (int column = 0; column < 4; ++column) newTypes.SetFieldValue(column, oldTypes.GetFieldValue(column));
    newTypes.SetFieldValue(4, COleVariant::FromBool(false));
    newTypes.Update();
  }
  newTypes.Close();
  oldTypes.Close();
}

DWORD CDatabaseConverter::SerialOfPath(const COleVariant& oldPath) {
  CString path = TextOf(oldPath);
  // For "e:\songs\a.mp3" the serial of the scanned volume E is returned; a path without a drive
  // letter, an unscanned letter or one outside A to Z gives 0.
  if (path.GetLength() < 2 || path[1] != ':') return 0;
  char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
  m_lettersMet.push_back(letter);
  if (letter < 'A' || letter > 'Z') return 0;
  for (const tStorage::LocalVolume& volume : m_volumes)
    if (volume.letter == letter) return volume.serial;
  return 0;
}

void CDatabaseConverter::CopySongs(CDaoDatabase& source, CDaoDatabase& target) {
  {
    CDaoRecordset count(&source);
    count.Open(dbOpenSnapshot, "Select Count(*) From Songs; ", dbForwardOnly);
    const COleVariant songs = count.GetFieldValue(0);
    // A count of another variant type leaves m_songCount 0, so a stop reports the early form.
    m_songCount = songs.vt == VT_I4 ? songs.lVal : 0;
    count.Close();
  }
  // Old columns: 0 SongID, 1 SongTypeCode, 2 SongName, 3 SongArtist, 4 SongAlbumName ... 14 SongCompression,
  // 15 SongComments ... 18 SongRotationCode, 19 SongPath, 20 SongGUID.
  CDaoRecordset oldSongs(&source);
  oldSongs.Open(dbOpenSnapshot,
                "Select SongID, SongTypeCode, SongName, SongArtist, SongAlbumName, SongLabel, SongDate, SongRecordDate, "
                "SongBPM, SongBPMAccuracy, SongAttributes, SongLength, SongCdTrack, SongCDDB, SongCompression, "
                "SongComments, SongInventoryCode, SongSource, SongRotationCode, SongPath, SongGUID From Songs; ",
                dbForwardOnly);
  CDaoRecordset newSongs(&target);
  newSongs.Open(dbOpenDynaset,
                "Select SongID, SongName, SongArtist, SongAlbumName, SongLabel, SongDate, SongRecordDate, SongBPM, "
                "SongBPMAccuracy, SongAttributes, SongLength, SongCdTrack, SongCDDB, SongCompression, SongUncompressed, "
                "SongComments, SongInventoryCode, SongSource, SongRotationCode, SongPath, SongVolser, SongGUID, "
                "SongPlayCount From Songs; ",
                dbAppendOnly);
  CDaoRecordset genres(&target);
  genres.Open(dbOpenDynaset, "Select SongID, SongGenre, PrimaryGenre From SongGenre; ", dbAppendOnly);
  // m_songsCopied grows in the loop step, so the continue below still counts the song and moves
  // on.
  for (; !oldSongs.IsEOF(); oldSongs.MoveNext(), ++m_songsCopied) {
    // Checked before rows 0, 64, 128 and on: a stop before row 64 leaves 64 songs copied.
    if (m_songsCopied % kRowsPerAsk == 0) StopIfAsked();
    if (m_songsCopied % kSongsPerProgress == 0 && m_progress)
      m_progress(StringTableFormat(IDS_SONGS_COPIED, m_songsCopied, m_songCount));
    COleVariant songId = oldSongs.GetFieldValue(0);
    COleVariant artist = oldSongs.GetFieldValue(3);
    COleVariant compression = oldSongs.GetFieldValue(14);
    newSongs.AddNew();
    newSongs.SetFieldValue(0, songId);
    newSongs.SetFieldValue(1, oldSongs.GetFieldValue(2));
    newSongs.SetFieldValue(2, IsText(artist) && !TextOf(artist).IsEmpty() ? artist : COleVariant("Unknown"));
    // The new table has no SongTypeCode, so columns shift by one: new 3 SongAlbumName takes old 4,
    // up to new 13 SongCompression from old 14.
    for (int column = 3; column <= 13; ++column) newSongs.SetFieldValue(column, oldSongs.GetFieldValue(column + 1));
    // SongUncompressed is true only for an old compression of exactly one space; Null or any other
    // text gives false.
    newSongs.SetFieldValue(14, COleVariant::FromBool(IsText(compression) && TextOf(compression) == " "));
    for (int column = 15; column <= 18; ++column) newSongs.SetFieldValue(column, oldSongs.GetFieldValue(column));
    // The new path starts empty; the old path serves only to find the volume serial.
    newSongs.SetFieldValue(19, COleVariant(""));
    DWORD serial = SerialOfPath(oldSongs.GetFieldValue(19));
    if (serial == 0) ++m_failedSongs;
    // Serials are stored as the signed Long of their 32 bits.
    newSongs.SetFieldValue(20, COleVariant(static_cast<LONG>(serial), VT_I4));
    newSongs.SetFieldValue(21, oldSongs.GetFieldValue(20));
    newSongs.SetFieldValue(22, COleVariant(static_cast<LONG>(0), VT_I4));
    newSongs.Update();
    COleVariant typeCode = oldSongs.GetFieldValue(1);
    // A song without a type has no genre to record; it is still copied.
    if (!IsText(typeCode) || TextOf(typeCode).IsEmpty()) continue;
    genres.AddNew();
    genres.SetFieldValue(0, songId);
    genres.SetFieldValue(1, typeCode);
    genres.SetFieldValue(2, COleVariant::FromBool(true));
    genres.Update();
  }
  genres.Close();
  newSongs.Close();
  oldSongs.Close();
  if (m_progress) m_progress(StringTableFormat(IDS_SONGS_COPIED, m_songsCopied, m_songCount));
}

void CDatabaseConverter::CopyPlaylists(CDaoDatabase& source, CDaoDatabase& target) {
  // The same SQL reads the old table and appends to the new one, so both tables need these four
  // columns in this order.
  for (const char* sql : {"Select PlaylistName, PlaylistDate, CurrentSeqNum, PlaylistComment From Playlist; ",
                          "Select PlaylistName, PlaylistSequenceNum, SongID, PlaylistOffset From PlaylistDetail; "}) {
    CDaoRecordset oldRows(&source);
    oldRows.Open(dbOpenSnapshot, sql, dbForwardOnly);
    CDaoRecordset newRows(&target);
    newRows.Open(dbOpenDynaset, sql, dbAppendOnly);
    // The counter restarts for each table, so stop checks come every 64 rows of each.
    for (LONG copied = 0; !oldRows.IsEOF(); oldRows.MoveNext(), ++copied) {
      if (copied % kRowsPerAsk == 0) StopIfAsked();
      newRows.AddNew();
      for (int column = 0; column < 4; ++column) newRows.SetFieldValue(column, oldRows.GetFieldValue(column));
      newRows.Update();
    }
    newRows.Close();
    oldRows.Close();
  }
}
