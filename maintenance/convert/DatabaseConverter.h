// The upgrade of a version 02.70 song database to 04.00. The new file is built under a work name beside
// the old one, filled from a backup copy of the old file, marked 04.00 only after every row is in,
// checked, and then renamed over the old file in one step: until that moment the old file stays the
// library, so a failed, stopped or killed conversion leaves it in place and usable.
#pragma once

#include <functional>
#include <vector>

#include "dblib/Storage.h"
#include "maintenance/files/FileSteps.h"
#include "platform/core/CString.h"

class CDaoDatabase;
namespace qh::ui {
class BusyRun;
}
class COleVariant;

class CDatabaseConverter {
 public:
  using LogSink = std::function<void(const CString&)>;

  enum Outcome {
    kUpgraded,          // the new database is in place
    kVolumesMissing,    // in place, but some songs' volumes were not found
    kAlreadyCurrent,    // nothing to do
    kUnknownVersion,    // a version this converter does not upgrade
    kFailed,            // failed or stopped; the old database is untouched
    kNotOpened,         // the library could not be opened or has no version row: nothing was done, and
                        // the program's start failed (qh::ReportFailedStart)
  };

  CDatabaseConverter(const CString& databaseFolder, LogSink log, CFileSteps& steps = DefaultFileSteps());

  // Asked between the rows it copies and its steps: a stop ends the conversion after the row under
  // way; the new file is dropped, the old one stays the library, and the log says how far it came.
  void SetBusyRun(qh::ui::BusyRun* run) { m_run = run; }
  // Told how far the copy of the songs has come, now and then: a line that stands until the next.
  void SetProgress(LogSink progress) { m_progress = std::move(progress); }

  Outcome Convert();
  bool Stopped() const { return m_stopped; }
  LONG FailedSongs() const { return m_failedSongs; }
  const CString& BackupFile() const { return m_backupFile; }

  // The local volumes of the drive scan (tStorage::ScanLocalVolumes) made at the start of Convert.
  const std::vector<tStorage::LocalVolume>& LocalVolumes() const { return m_volumes; }

  // The seven stored queries in the converter's own layout.
  static CString ConverterQuerySql(int index);

 private:
  void Log(const CString& text) const;
  void ScanLocalVolumes();
  // The old file's version text; throws the conversion's error code 1 when there is none.
  CString ReadOldVersion(const CString& database) const;
  // ReadOldVersion, with a failure also reported as the program's failed start and kept in
  // m_notOpened.
  CString ReadLibraryVersion(const CString& database);
  Outcome Upgrade(const CString& database, const CString& oldVersion);
  void BuildSchema(CDaoDatabase& target) const;
  void CopySongTypes(CDaoDatabase& source, CDaoDatabase& target) const;
  void CopySongs(CDaoDatabase& source, CDaoDatabase& target);
  void CopyPlaylists(CDaoDatabase& source, CDaoDatabase& target);
  DWORD SerialOfPath(const COleVariant& oldPath);
  // Throws ConversionStopped once a stop is asked for.
  void StopIfAsked();

  CString m_folder;
  LogSink m_log;
  CFileSteps& m_steps;
  std::vector<tStorage::LocalVolume> m_volumes;
  std::vector<char> m_lettersMet;
  LONG m_failedSongs = 0;
  CString m_backupFile;
  CString m_notOpened;  // why the library could not be opened, as the failed start says it
  qh::ui::BusyRun* m_run = nullptr;
  LogSink m_progress;
  bool m_stopped = false;
  LONG m_songsCopied = 0;
  LONG m_songCount = 0;
};

// What Shiftover ends with after a conversion that ended with `outcome` (`stopped`: a stop ended it):
// 0 once the library is at the current version, qh::kRunStoppedExitCode after a stop, and
// qh::kStartFailedExitCode after a failure, a library whose songs' volumes were not found included
// (its log says "Database conversion FAILED."), so a script or a service manager can tell.
int ConversionExitCode(CDatabaseConverter::Outcome outcome, bool stopped);

// A stop asked for while the conversion ran: it ends where it was, its new file dropped.
struct ConversionStopped {};

// The error a conversion raises itself (1: the old file has no version row).
struct ConversionError {
  int code;
};
