// The administrator's work on the database file as a whole: backup by compaction, repair, and a new,
// empty database in place of the old one. Each works on a copy: the database file is replaced only by
// a complete file that passed the engine's check, in one rename, and a failure is shown and keeps the
// original. Messages go to the message box, progress to the status sink.
#pragma once

#include <functional>

#include "maintenance/files/FileSteps.h"
#include "platform/core/CString.h"

namespace qh::ui {
class BusyRun;
}

class CDatabaseFileOps {
 public:
  using StatusSink = std::function<void(const CString&)>;

  CDatabaseFileOps(const CString& databaseFolder, StatusSink status, CFileSteps& steps = DefaultFileSteps());

  // "<folder>\Quaverhouse.qhd".
  CString DatabaseFile() const;

  // Compacts the database into a work file, keeps the compacted copy as "Backup\BK<stamp>.qhd" and puts
  // it in the database's place. TRUE when the database is the compacted file now; the status then
  // names the backup file, and after a failure says the backup failed.
  BOOL Backup();
  BOOL LastBackupSucceeded() const { return m_backupSucceeded; }

  // Rebuilds the indexes of a copy; when the tables themselves are damaged, copies every readable row
  // into a new file instead (the songs lost named by SongID and name where an index still has them),
  // keeps the damaged file beside the database as "Quaverhouse.qhd.damaged" (or a free variant). Either
  // way the rows the system makes itself (version row, stored queries) that are missing are made again
  // from the schema, and the rows of the library's song files that have none are made again from the
  // files; a stray file no song can be made from is left where it is and named in the box.
  // A box says what was lost, what was made again and what failed, and nothing when there is nothing
  // to say. A file of which not one row can be read is left as it was. The database is replaced only
  // by a file that passed the full check and has all its system rows; TRUE when it was. After a
  // failure the status says the database was left as it was. `run`, when given, is asked after each
  // step: a stop ends the repair there (its work files deleted, the database as it was, the status
  // naming the last step done).
  BOOL Repair(qh::ui::BusyRun* run = nullptr);

  // The erase after the user agreed: the old database opened under its lock first (which rolls back a
  // change cut short; one that cannot be written stops the erase there, after the box that says so),
  // then the four sub-folders, the old database copied to the backups, a new empty database in its
  // place, then the managed song files deleted. TRUE when the new database is in place; after a failure
  // the status says the database and the song files were left as they were.
  BOOL CreateNewDatabase();

 private:
  void Status(UINT id) const;
  void FileStepFailed(UINT message, const CString& path) const;
  CString BackupName() const;
  // Shows IDS_ERR_CHECK_FAILED unless the work file is sound.
  bool WorkFileIsSound(const CString& workFile, BOOL quick = FALSE) const;
  void DeleteWorkFile(const CString& workFile) const;
  // A change cut short leaves a journal beside the database that the next open that can write rolls
  // back: opening the database first does it, so no step copies a file half changed. False, after a box
  // that says what cannot be written (or which limit was met) and that nothing is damaged, when the open
  // cannot: then the step changes nothing. Damage is left to the step to find.
  bool UnfinishedChangeRolledBack(const CString& database) const;
  // True when the engine's index rebuild leaves the work file sound.
  bool RebuildsSoundly(const CString& workFile) const;
  // Fills `target` with the readable rows of `damaged`; the text of what was lost, empty when nothing was.
  // `savedAny` is false when not one row could be read.
  CString Salvage(const CString& damaged, const CString& target, bool* savedAny) const;
  // The engine's salvage into an existing file of the system's schema; nothing when the engine cannot
  // read the damaged file at all.
  std::vector<CDaoWorkspace::SalvagedTable> EngineSalvage(const CString& damaged, const CString& target) const;
  // The rows read from the damaged file's bare pages into `target` (a file of the system's schema); the
  // text of what was saved per table and what was left out.
  CString PageSalvage(const CString& damaged, const CString& target, bool* savedAny) const;
  // "1058 (Name), 1059, ..." of the lost song rows some index still names; empty when none does.
  static CString LostSongsText(const std::vector<CDaoWorkspace::SalvagedTable::LostRow>& lost);
  // What a repair says: the rows lost, the rows made again and what failed, each as lines.
  struct RepairNotes {
    CString lost;
    CString made;
    CString failed;
  };
  static void AddLine(CString& lines, const CString& line);
  // Makes the rows the system makes itself (the version row, the stored queries) that `file` lacks
  // again, for the version its songs' layout shows, and notes them as made. False, after a box that
  // says which could not be made, when any is still missing. `version` gets the layout's version.
  bool MakeSystemRowsAgain(const CString& file, RepairNotes& notes, CString* version) const;
  // The status of a repaired database; `kept` names the damaged file kept beside it, if any. No
  // "successfully" while something is left that `notes` name as failed.
  void ShowRepaired(const CString& version, const CString& kept, const RepairNotes& notes) const;
  // The box of what was lost, made again and failed; none when there is nothing to say.
  void ShowNotes(const RepairNotes& notes) const;
  // Makes the rows of the library's stray song files (dblib/StraySongFiles.h) in `file` again; notes
  // the files songs were made from, and as failed the ones that could not be read and the ones no song
  // can be made from, all left where they are.
  void RestoreSongsFromFiles(const CString& file, RepairNotes& notes) const;
  void DeleteManagedSongFiles() const;

  CString m_folder;
  StatusSink m_status;
  CFileSteps& m_steps;
  BOOL m_backupSucceeded = FALSE;
};
