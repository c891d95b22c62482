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

  CDatabaseCheck(const CString& databaseFolder, StatusSink status);

  // "<folder>\DbCheck.txt".
  CString ReportFile() const;

  // Writes the report. True when the check ran to its end (ErrorCount then holds the errors); false when
  // it stopped early, after its message was shown.
  bool Run();
  int ErrorCount() const { return m_errorCount; }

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

  CString m_folder;
  StatusSink m_status;
  CFile* m_report = nullptr;
  int m_errorCount = 0;
};
