// The database check report "DbCheck.txt": the rows the system makes itself that are missing (a library
// without its version row is checked no further: no program opens it until Repair made them again), the
// fixed check script (listing suspicious rows and deleting orphans), then the songs whose media file is
// missing, then the library's stray song files: files under a song's file names whose SongID has no
// row (dblib/StraySongFiles.h). The rows of a SongID whose song file is in the library are never taken
// for orphans. The backup that
// comes first is the caller's.
#pragma once

#include <functional>
#include <vector>

#include "platform/core/CString.h"

namespace qh::ui {
class BusyRun;
}
class CFile;
class CDaoDatabase;
class tQHDb;
class tStorage;
struct StraySongFile;

// One step of the check script: 'Q' lists the rows of a select under a heading, 'X' runs a delete.
struct DbCheckStep {
  char kind;
  const char* text;
  const char* sql;
};
extern const DbCheckStep kDbCheckScript[];
extern const int kDbCheckStepCount;

class CDatabaseCheck {
 public:
  using StatusSink = std::function<void(const CString&)>;

  // `run`, when given, is asked between the check's steps and its songs: a stop ends the check after
  // the one under way.
  CDatabaseCheck(const CString& databaseFolder, StatusSink status, qh::ui::BusyRun* run = nullptr);

  // "<folder>\DbCheck.txt".
  CString ReportFile() const;

  // Writes the report. True when the check ran to its end (ErrorCount then holds the errors); false when
  // it stopped early, after its message was shown, or was stopped: the report then ends with a line
  // that says so, and the status says how far the check came.
  bool Run();
  int ErrorCount() const { return m_errorCount; }
  bool Stopped() const { return m_stopped; }

 private:
  void WriteText(const CString& text);
  void WriteHeader();
  // The library's volumes; false after the message when they cannot be used.
  bool LoadStorage(tQHDb& songDb, tStorage& storage);
  void RunScript(CDaoDatabase& database, const std::vector<StraySongFile>& rowless);
  void ListRows(CDaoDatabase& database, const char* heading, const CString& sql);
  void DeleteRows(CDaoDatabase& database, const char* progress, const CString& sql);
  bool CheckMediaFiles(CDaoDatabase& database, tQHDb& songDb, tStorage& storage);
  void ListFilesWithoutRows(const std::vector<StraySongFile>& rowless);
  // The rows the system makes itself that the library lacks, each counted as an error.
  void ListMissingSystemRows(const std::vector<CString>& missing);
  void WriteTrailer();
  // The status of step `step` (from 1) of the check; false, with the check marked stopped, when it is
  // not to go on.
  bool BeginStep(int step);
  bool StopAsked();
  void SayStopped();

  CString m_folder;
  StatusSink m_status;
  qh::ui::BusyRun* m_run = nullptr;
  bool m_stopped = false;
  int m_step = 0;
  long m_songsLooked = 0;
  long m_songCount = 0;
  CFile* m_report = nullptr;
  int m_errorCount = 0;
};
