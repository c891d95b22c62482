#include "maintenance/admin/DatabaseFileOps.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "dblib/LibraryStartFailure.h"
#include "dblib/QHDb.h"
#include "dblib/SongDbSchema.h"
#include "dblib/SongFileNames.h"
#include "dblib/Storage.h"
#include "dblib/SystemRows.h"
#include "maintenance/admin/AdminErrors.h"
#include "maintenance/admin/AdminResources.h"
#include "maintenance/admin/LibrarySongFiles.h"
#include "maintenance/salvage/PageSalvage.h"
#include "platform/core/FileApi.h"
#include "platform/core/Paths.h"
#include "platform/core/StringTable.h"
#include "platform/dao/DaoConnection.h"
#include "platform/dao/DaoDatabase.h"
#include "platform/dao/DaoException.h"
#include "platform/ui/BusyRun.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/StopSignals.h"

CDatabaseFileOps::CDatabaseFileOps(const CString& databaseFolder, StatusSink status, CFileSteps& steps)
    : m_folder(databaseFolder), m_status(std::move(status)), m_steps(steps) {}

CString CDatabaseFileOps::DatabaseFile() const { return m_folder + kSongDbFileName; }

void CDatabaseFileOps::Status(UINT id) const {
  if (m_status) m_status(StringTableText(id));
}

CString CDatabaseFileOps::BackupName() const {
  return FreeFileName(m_folder + "\\Backup", "BK" + CurrentTimeStamp("%Y%j%H%M%S"), ".qhd");
}

// The step's own message, then the file it failed on and why; read GetLastError() before anything
// else can change it.
void CDatabaseFileOps::FileStepFailed(UINT message, const CString& path) const {
  const CString reason = FileErrorText(GetLastError());
  AfxMessageBox(StringTableText(message) + "\r\n" + StringTableFormat(IDS_FILE_AND_REASON, path.GetString(), reason.GetString()),
                MB_ICONEXCLAMATION);
}

bool CDatabaseFileOps::WorkFileIsSound(const CString& workFile, BOOL quick) const {
  CString verdict = m_steps.CheckDatabase(workFile, quick);
  if (verdict == "ok") return true;
  AfxMessageBox(StringTableFormat(IDS_ERR_CHECK_FAILED, verdict.GetString()), MB_ICONEXCLAMATION);
  return false;
}

void CDatabaseFileOps::DeleteWorkFile(const CString& workFile) const {
  if (!workFile.IsEmpty() && qh::FileExists(workFile)) m_steps.DeleteFile(workFile);
}

bool CDatabaseFileOps::UnfinishedChangeRolledBack(const CString& database) const {
  LONG code = 0;
  CString text;
  try {
    CDaoDatabase library;
    library.Open(database, TRUE, FALSE);
    library.Close();
    return true;
  } catch (CDaoException* error) {
    if (error->GetErrorCount() > 0) {
      error->GetErrorInfo(0);
      code = static_cast<LONG>(error->m_pErrorInfo->m_lErrorCode);
      text = error->m_pErrorInfo->m_strDescription;
    }
    error->Delete();
  }
  const CString whole = LibraryNotOpenedBoxText(database, code, text);
  if (whole.IsEmpty()) return true;
  AfxMessageBox(whole, MB_ICONSTOP);
  return false;
}

BOOL CDatabaseFileOps::Backup() {
  m_backupSucceeded = FALSE;
  Status(IDS_COMPACTING);
  CString workFile = ReserveWorkFileName(m_folder, "QHA");
  CString backupName = BackupName();
  CString database = DatabaseFile();
  bool compacted = false;
  bool ran = RunReportingErrors([&] {
    CDatabaseFileLock lock(database);
    if (!UnfinishedChangeRolledBack(database)) return;
    // With the lock held no other step is under way: a work file here is what a killed run left.
    DeleteLeftWorkFiles(m_folder, "QHA", m_steps);
    m_steps.CompactDatabase(database, workFile);
    // The compaction rebuilt every index from rows the engine read soundly: the quick check of what it
    // wrote is enough, and keeps a backup close to the cost of the compaction alone.
    if (!WorkFileIsSound(workFile, TRUE)) return;
    // The compacted copy is on the disk before it is copied or takes the database's place: a crash
    // from here on finds the old database or a complete new one.
    if (!m_steps.SyncFile(workFile)) {
      FileStepFailed(IDS_ERR_COPY_FILE, workFile);
      return;
    }
    compacted = true;
    Status(IDS_BACKING_UP);
    // A missing Backup folder would fail every backup; the folder belongs to the database folder.
    CreateDirectory(m_folder + "\\Backup", nullptr);
    if (!m_steps.CopyToKeep(workFile, backupName)) {
      FileStepFailed(IDS_ERR_COPY_FILE, backupName);
      compacted = false;
      return;
    }
    // The compacted copy takes the database's place in one rename: there is no moment without a
    // database file, and a failed rename leaves the original where it was.
    if (!m_steps.ReplaceFile(workFile, database)) {
      FileStepFailed(IDS_ERR_RENAME_FILE, database);
      compacted = false;
      return;
    }
    m_backupSucceeded = TRUE;
    if (m_status) m_status(StringTableFormat(IDS_BACKED_UP_TO, backupName.GetString()));
  });
  if (!ran || !compacted) DeleteWorkFile(workFile);
  // The status must not stay at a step that did not finish.
  if (!m_backupSucceeded) Status(IDS_BACKUP_FAILED);
  return m_backupSucceeded;
}

BOOL CDatabaseFileOps::Repair(qh::ui::BusyRun* run) {
  Status(IDS_REPAIRING);
  CString database = DatabaseFile();
  CString workFile = ReserveWorkFileName(m_folder, "QHA");
  CString salvageFile;
  BOOL repaired = FALSE;
  CString version;
  RepairNotes notes;
  // The step done last when a stop was asked for; every step works on copies, so a stop between two
  // leaves the database as it was.
  const char* stoppedAfter = nullptr;
  const char* lastDone = "opening the library";
  const auto stopAfter = [&](const char* done) {
    lastDone = done;
    if (run == nullptr || run->KeepAnswering()) return false;
    stoppedAfter = done;
    return true;
  };
  const auto repairSteps = [&] {
    CDatabaseFileLock lock(database);
    if (!UnfinishedChangeRolledBack(database)) return;
    // With the lock held no other step is under way: a work file here is what a killed run left.
    DeleteLeftWorkFiles(m_folder, "QHA", m_steps);
    // Asked before the first step too: a stop that came before the repair began copies nothing.
    if (stopAfter("opening the library")) return;
    // Every step works on copies; the damaged original stays untouched until a sound file replaces it.
    if (workFile.IsEmpty() || !m_steps.CopyFile(database, workFile, FALSE)) {
      FileStepFailed(IDS_ERR_COPY_FILE, workFile.IsEmpty() ? database : workFile);
      return;
    }
    if (stopAfter("copying the database")) return;
    // Damaged indexes are rebuilt from the tables; when the tables themselves are sound, that is all
    // but the rows the system makes itself.
    const bool rebuilt = RebuildsSoundly(workFile);
    if (stopAfter("rebuilding the indexes of its copy")) return;
    if (rebuilt) {
      if (!MakeSystemRowsAgain(workFile, notes, &version)) return;
      if (stopAfter("making the system's own rows again")) return;
      // The songs of the song files that have no row are made again as a salvage makes them: the check
      // lists those files, and a repair mends what the check finds or says what it left. A library of
      // the old layout is the converter's first.
      if (version.IsEmpty() || version == "04.00") RestoreSongsFromFiles(workFile, notes);
      if (stopAfter("making songs again from their files")) return;
      if (!notes.made.IsEmpty() && !WorkFileIsSound(workFile, TRUE)) return;
      if (!m_steps.ReplaceFile(workFile, database)) {
        FileStepFailed(IDS_ERR_RENAME_FILE, database);
        return;
      }
      repaired = TRUE;
      ShowRepaired(version, CString(), notes);
      ShowNotes(notes);
      return;
    }
    // The rebuild may have changed the copy: read the rows from a fresh one.
    m_steps.DeleteFile(workFile);
    if (!m_steps.CopyFile(database, workFile, FALSE)) {
      FileStepFailed(IDS_ERR_COPY_FILE, workFile);
      return;
    }
    salvageFile = ReserveWorkFileName(m_folder, "QHA");
    if (salvageFile.IsEmpty()) {
      FileStepFailed(IDS_ERR_COPY_FILE, m_folder);
      return;
    }
    bool savedAny = false;
    notes.lost = Salvage(workFile, salvageFile, &savedAny);
    // A file with not one row of the library would only stand in the way of a better rescue.
    if (!savedAny) {
      AfxMessageBox(IDS_SALVAGE_NOTHING, MB_ICONEXCLAMATION);
      return;
    }
    if (stopAfter("reading the rows of the damaged database")) return;
    // The version row first: without it the song files cannot be looked at through the library.
    if (!MakeSystemRowsAgain(salvageFile, notes, &version)) return;
    if (stopAfter("making the system's own rows again")) return;
    RestoreSongsFromFiles(salvageFile, notes);
    if (stopAfter("making songs again from their files")) return;
    if (!WorkFileIsSound(salvageFile)) return;
    // The damaged file is kept beside the database: whatever the salvage missed may still be read from it.
    const CString kept = FreeFileName(m_folder, CString(kSongDbFileName + 1), ".damaged");
    if (!m_steps.CopyToKeep(database, kept)) {
      FileStepFailed(IDS_ERR_COPY_FILE, kept);
      return;
    }
    if (!m_steps.ReplaceFile(salvageFile, database)) {
      FileStepFailed(IDS_ERR_RENAME_FILE, database);
      m_steps.DeleteFile(kept);
      return;
    }
    repaired = TRUE;
    ShowRepaired(version, kept, notes);
    ShowNotes(notes);
  };
  // A stop signal cuts the engine's step under way short (a rebuild of a large library's every index
  // takes half a minute on a loaded machine): every step works on copies, so the repair stops after the
  // step before it, and the database stays as it was.
  qh::dao::CutLongStepsShort cutShort([] { return qh::ui::StopSignalReceived() != 0; });
  RunReportingErrors([&] {
    try {
      repairSteps();
    } catch (CDaoException* error) {
      if (error->m_pErrorInfo == nullptr || error->m_pErrorInfo->m_lErrorCode != kDaoErrCanceled) throw;
      error->Delete();
      stopAfter(lastDone);
    }
  });
  DeleteWorkFile(workFile);
  if (!repaired) DeleteWorkFile(salvageFile);
  // The status must not stay at a step that did not finish.
  if (stoppedAfter != nullptr && m_status)
    m_status(StringTableFormat(IDS_REPAIR_STOPPED, run->StopCause().GetString(), stoppedAfter));
  else if (!repaired)
    Status(IDS_REPAIR_FAILED);
  return repaired;
}

void CDatabaseFileOps::AddLine(CString& lines, const CString& line) {
  if (!line.IsEmpty()) lines += (lines.IsEmpty() ? "" : "\r\n") + line;
}

bool CDatabaseFileOps::MakeSystemRowsAgain(const CString& file, RepairNotes& notes, CString* version) const {
  CDaoDatabase database;
  database.Open(file, TRUE, FALSE);
  SystemRowsState state = InspectSystemRows(&database);
  *version = state.layoutVersion;
  CString failed;
  if (!state.missing.empty() && state.layoutVersion.IsEmpty()) {
    failed = StringTableText(IDS_NO_LAYOUT_VERSION);
  } else if (!state.missing.empty()) {
    for (const CString& line : RemakeSystemRows(&database, state)) AddLine(notes.made, line);
    // Only rows that are there now count as made: what is still missing is said.
    for (const CString& line : InspectSystemRows(&database).missing) AddLine(failed, line);
  }
  database.Close();
  if (failed.IsEmpty()) return true;
  AfxMessageBox(StringTableFormat(IDS_SYSTEM_ROWS_FAILED, failed.GetString()), MB_ICONEXCLAMATION);
  return false;
}

void CDatabaseFileOps::ShowRepaired(const CString& version, const CString& kept, const RepairNotes& notes) const {
  if (!m_status) return;
  // A library of the old layout opens only once the converter has upgraded it: no "successfully" then.
  if (!version.IsEmpty() && version != "04.00")
    m_status(StringTableFormat(IDS_REPAIRED_OLD, version.GetString()));
  else if (kept.IsEmpty() && !notes.failed.IsEmpty())
    m_status(StringTableText(IDS_REPAIRED_NOT_ALL));
  else if (kept.IsEmpty())
    m_status(StringTableText(IDS_REPAIRED));
  else
    m_status(StringTableFormat(IDS_SALVAGED, kept.GetString()));
}

void CDatabaseFileOps::ShowNotes(const RepairNotes& notes) const {
  // What was lost, what was made again and what failed: each only when there is something to say.
  CString more = notes.made;
  AddLine(more, notes.failed);
  if (!notes.lost.IsEmpty()) {
    CString lost = notes.lost;
    AddLine(lost, more);
    AfxMessageBox(StringTableFormat(IDS_SALVAGE_LOSSES, lost.GetString()), MB_ICONEXCLAMATION);
  } else if (!more.IsEmpty()) {
    AfxMessageBox(StringTableFormat(IDS_REPAIR_REPORT, more.GetString()), notes.failed.IsEmpty() ? MB_ICONINFORMATION : MB_ICONEXCLAMATION);
  }
}

bool CDatabaseFileOps::RebuildsSoundly(const CString& workFile) const {
  try {
    m_steps.RepairDatabase(workFile);
  } catch (CDaoException* error) {
    if (error->m_pErrorInfo != nullptr && error->m_pErrorInfo->m_lErrorCode == kDaoErrCanceled) throw;
    // Damage the rebuild cannot mend: the salvage takes over.
    error->Delete();
    return false;
  }
  // The rebuild ends with the full check and raises when it finds damage.
  return true;
}

CString CDatabaseFileOps::Salvage(const CString& damaged, const CString& target, bool* savedAny) const {
  CString losses;
  std::vector<CDaoWorkspace::SalvagedTable> tables;
  try {
    tables = m_steps.SalvageDatabase(damaged, target);
  } catch (CDaoException* error) {
    if (error->m_pErrorInfo == nullptr || error->m_pErrorInfo->m_lErrorCode != kDaoErrCorrupt) throw;
    error->Delete();
    // Without the damaged file's own list of tables, the system's own schema receives what can be read.
    DeleteWorkFile(target);
    CreateSongDatabase(target);
    tables = EngineSalvage(damaged, target);
    // Not one row through the engine: the file's first page is gone, and with it every way in. The
    // pages themselves still hold the rows.
    if (std::none_of(tables.begin(), tables.end(), [](const auto& table) { return table.saved > 0; }))
      return PageSalvage(damaged, target, savedAny);
    losses = StringTableText(IDS_SALVAGE_NEW_SCHEMA);
    for (const SchemaTable& table : kSongDbTables)
      if (std::none_of(tables.begin(), tables.end(), [&](const auto& saved) { return saved.name.CompareNoCase(table.name) == 0; }))
        tables.push_back({table.name, 0, false, {}, {}});
  }
  *savedAny = std::any_of(tables.begin(), tables.end(), [](const auto& table) { return table.saved > 0; });
  for (const CDaoWorkspace::SalvagedTable& table : tables) {
    CString line;
    const CString songs = table.name.CompareNoCase("Songs") == 0 ? LostSongsText(table.lost) : CString();
    if (!table.readable) {
      line = songs.IsEmpty() ? StringTableFormat(IDS_SALVAGE_TABLE_NONE, table.name.GetString())
                             : StringTableFormat(IDS_SALVAGE_SONGS_NONE, table.name.GetString(), songs.GetString());
    } else if (!songs.IsEmpty()) {
      // The user knows songs by SongID and name, not by the rows' places in the file.
      line = StringTableFormat(IDS_SALVAGE_SONGS_LOST, table.name.GetString(), table.saved, songs.GetString());
    } else if (!table.unreadable.empty()) {
      CString keys;
      for (const auto& [first, last] : table.unreadable) {
        CString range;
        if (last == std::numeric_limits<long long>::max()) range = StringTableFormat(IDS_SALVAGE_KEYS_FROM, first);
        else if (first == last) range.Format("%lld", first);
        else range.Format("%lld-%lld", first, last);
        keys += (keys.IsEmpty() ? "" : ", ") + range;
      }
      line = StringTableFormat(IDS_SALVAGE_TABLE_PART, table.name.GetString(), table.saved, keys.GetString());
    } else {
      continue;
    }
    losses += (losses.IsEmpty() ? "" : "\r\n") + line;
  }
  return losses;
}

CString CDatabaseFileOps::LostSongsText(const std::vector<CDaoWorkspace::SalvagedTable::LostRow>& lost) {
  CString text;
  for (const auto& row : lost) {
    const CString id = row.Value("SongID");
    if (id.IsEmpty()) continue;
    const CString name = row.Value("SongName");
    text += (text.IsEmpty() ? "" : ", ") + id;
    if (!name.IsEmpty()) text += " (" + name + ")";
  }
  return text;
}

void CDatabaseFileOps::RestoreSongsFromFiles(const CString& file, RepairNotes& notes) const {
  tQHDb songDb;
  // Without the database object or the volumes no song file can be looked at: said, not skipped.
  if (!songDb.Open(file, TRUE, FALSE)) {
    CString reason;
    songDb.GetLastError(reason);
    AddLine(notes.failed, StringTableFormat(IDS_SALVAGE_NO_RESTORE, reason.GetString()));
    return;
  }
  tStorage storage(songDb.GetDatabase());
  if (const int result = LoadLibraryVolumes(songDb, storage, m_folder); result != 0) {
    CString reason;
    if (result == kLibraryVolumesUnread)
      reason = songDb.UnreadableText("The storage volumes");
    else
      reason.Format("the storage volumes could not be read (%d).", result);
    AddLine(notes.failed, StringTableFormat(IDS_SALVAGE_NO_RESTORE, reason.GetString()));
    return;
  }
  const RestoredSongRows rows = RestoreSongRows(songDb, storage);
  songDb.Close();
  const auto paths = [](const std::vector<StraySongFile>& files) {
    CString text;
    for (const StraySongFile& file : files) text += (text.IsEmpty() ? "" : ", ") + file.path;
    return text;
  };
  if (!rows.made.empty())
    AddLine(notes.made, StringTableFormat(IDS_SALVAGE_RESTORED, static_cast<long>(rows.made.size()), paths(rows.made).GetString()));
  if (!rows.failed.empty())
    AddLine(notes.failed,
            StringTableFormat(IDS_SALVAGE_NOT_RESTORED, static_cast<long>(rows.failed.size()), paths(rows.failed).GetString()));
  if (!rows.left.empty())
    AddLine(notes.failed, StringTableFormat(IDS_STRAY_FILES_LEFT, static_cast<long>(rows.left.size()), paths(rows.left).GetString()));
}

std::vector<CDaoWorkspace::SalvagedTable> CDatabaseFileOps::EngineSalvage(const CString& damaged, const CString& target) const {
  try {
    return m_steps.SalvageDatabase(damaged, target);
  } catch (CDaoException* error) {
    if (error->m_pErrorInfo == nullptr || error->m_pErrorInfo->m_lErrorCode != kDaoErrCorrupt) throw;
    error->Delete();
    return {};
  }
}

CString CDatabaseFileOps::PageSalvage(const CString& damaged, const CString& target, bool* savedAny) const {
  qh::maint::PageSalvageResult result = qh::maint::SalvagePages(qh::HostPathOf(damaged), qh::HostPathOf(target));
  *savedAny = result.Saved() > 0;
  CString losses = StringTableText(IDS_SALVAGE_PAGES);
  for (const auto& table : result.tables) {
    losses += "\r\n";
    losses += table.saved > 0 ? StringTableFormat(IDS_SALVAGE_TABLE_SAVED, table.name.GetString(), table.saved)
                              : StringTableFormat(IDS_SALVAGE_TABLE_NONE, table.name.GetString());
  }
  if (result.untold > 0) losses += "\r\n" + StringTableFormat(IDS_SALVAGE_UNTOLD, result.untold);
  if (result.refused > 0) losses += "\r\n" + StringTableFormat(IDS_SALVAGE_REFUSED, result.refused);
  return losses;
}

BOOL CDatabaseFileOps::CreateNewDatabase() {
  CString database = DatabaseFile();
  CString workFile = ReserveWorkFileName(m_folder, "QHA");
  BOOL created = FALSE;
  RunReportingErrors([&] {
    CDatabaseFileLock lock(database);
    // The old library's backup must be the library, and no journal of it may be left beside the new
    // file to be rolled into it: a change cut short is rolled back first, and a library that cannot be
    // written stops the erase before it makes or copies anything.
    if (qh::FileExists(database) && !UnfinishedChangeRolledBack(database)) return;
    for (const char* folder : {"\\Songs", "\\Backup", "\\Covers", "\\Temp"}) CreateDirectory(m_folder + folder, nullptr);
    // With the lock held no other step is under way: a work file here is what a killed run left.
    DeleteLeftWorkFiles(m_folder, "QHA", m_steps);
    if (qh::FileExists(database)) {
      Status(IDS_BACKING_UP);
      // A copy, not a move: until the new file is complete the old one stays the database.
      const CString backupName = BackupName();
      if (!m_steps.CopyToKeep(database, backupName)) {
        FileStepFailed(IDS_ERR_COPY_FILE, backupName);
        return;
      }
    }
    Status(IDS_CREATING_DB);
    CreateSongDatabase(workFile, [this](int number) {
      if (m_status) m_status(StringTableFormat(IDS_CREATING_TABLE, number));
    });
    if (!WorkFileIsSound(workFile)) return;
    if (!m_steps.ReplaceFile(workFile, database)) {
      FileStepFailed(IDS_ERR_RENAME_FILE, database);
      return;
    }
    created = TRUE;
  });
  if (!created) {
    DeleteWorkFile(workFile);
    // The status must not stay at a step that did not finish.
    Status(IDS_ERASE_FAILED);
    return FALSE;
  }
  // The songs go only once the new database is in place: a failed erase keeps songs and database.
  DeleteManagedSongFiles();
  Status(IDS_CREATED_DB);
  return TRUE;
}

void CDatabaseFileOps::DeleteManagedSongFiles() const {
  // Only the songs' media files by their strict names: any other file in the folder is someone's own.
  std::vector<CString> names;
  WIN32_FIND_DATA found;
  HANDLE find = FindFirstFile(m_folder + "\\Songs\\*", &found);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && SongIdOfName(found.cFileName) > 0)
      names.push_back(m_folder + "\\Songs\\" + found.cFileName);
  } while (FindNextFile(find, &found));
  FindClose(find);
  for (const CString& name : names) {
    if (m_status) m_status(StringTableFormat(IDS_DELETING_SONG, name.GetString()));
    m_steps.DeleteFile(name);
  }
}
