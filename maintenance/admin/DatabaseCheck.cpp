/*
 * Writes the check report to "DbCheck.txt" in the database folder. Run opens the report and sets
 * m_report, which every write needs. It then lists missing system rows and checks that the version
 * is 4.0. Next it loads the volumes, runs the script with the SongIDs of stray song files kept out
 * of it, looks for each song's media file, and lists the stray files. All listed or missing items
 * add to m_errorCount. m_stopped, m_step and m_songsLooked record where a stop came, so that
 * SayStopped can report it.
 */
#include "maintenance/admin/DatabaseCheck.h"

#include <memory>

#include "dblib/QHDb.h"
#include "dblib/QuavParmsSet.h"
#include "dblib/Song.h"
#include "dblib/SongDbSchema.h"
#include "dblib/Storage.h"
#include "dblib/SystemRows.h"
#include "maintenance/admin/AdminErrors.h"
#include "maintenance/admin/AdminResources.h"
#include "maintenance/admin/LibrarySongFiles.h"
#include "maintenance/files/FileSteps.h"
#include "platform/core/DateTime.h"
#include "platform/core/File.h"
#include "platform/core/FileApi.h"
#include "platform/core/StringTable.h"
#include "platform/dao/DaoDatabase.h"
#include "platform/dao/DaoRecordset.h"
#include "platform/ui/BusyRun.h"
#include "platform/ui/MessageBox.h"

// The SQL texts are kept exactly as the check has always run them, blanks included.
const DbCheckStep kDbCheckScript[] = {
    {'Q', "The following songs have invalid Genre codes:",
     "Select   C.SongGenre, A.SongID, A.SongName, A.SongArtist   from Songs A, SongGenre C   where A.SongID = "
     "C.SongID   and not exists (     select *       from SongType B       where C.SongGenre = B.SongTypeCode   "
     ")   order by C.SongGenre, A.SongID; "},
    {'Q', "The following orphaned genre entries are being deleted:",
     "Select A.SongID, A.SongGenre   from SongGenre A   where not exists (     select *       from Songs B       "
     "where A.SongID = B.SongID   )   order by A.SongID, A.SongGenre; "},
    {'X', "Deleting orphaned genre entries...",
     "Delete   from SongGenre A   where not exists (     select *       from Songs B       where A.SongID = "
     "B.SongID   ); "},
    {'Q', "The following orphaned cue list entries are being deleted:",
     "Select A.SongID, A.CueNumber, A.CueDescription   from CueList A   where not exists (     select *       from "
     "Songs B       where A.SongID = B.SongID   )   order by A.SongID, A.CueNumber; "},
    {'X', "Deleting orphaned cue list entries...",
     "Delete   from CueList A   where not exists (     select *       from Songs B       where A.SongID = "
     "B.SongID   ); "},
    {'Q', "The following Songs are missing names:",
     "Select   SongID, SongName, SongArtist   from Songs   where SongName = ' '     or SongName is null; "},
    {'Q', "The following are duplicate Songs with the same names:",
     "Select   SongName, SongArtist, Count(*)   from Songs   group by SongName, SongArtist   having Count(*) > 1; "},
    {'Q', "The following orphaned Playlist Detail entries are being deleted:",
     "Select A.SongID, A.PlaylistName, A.PlaylistSequenceNum   from PlaylistDetail A   where not exists (     "
     "select *       from Songs B       where A.SongID = B.SongID   )   order by A.PlaylistName, "
     "A.PlaylistSequenceNum, A.SongID; "},
    {'X', "Deleting orphaned Playlist Detail entries...",
     "Delete   from PlaylistDetail A   where not exists (     select *       from Songs B       where A.SongID = "
     "B.SongID   ); "},
    {'Q', "The following Playlist Detail entries are missing parent Playlist:",
     "Select A.PlaylistName   from PlaylistDetail A   where not exists (     select *       from Playlist B       "
     "where A.PlaylistName = B.PlaylistName   )   order by A.PlaylistName; "},
};
// Ten entries make this 10, so kCheckSteps below is 12.
const int kDbCheckStepCount = static_cast<int>(sizeof kDbCheckScript / sizeof kDbCheckScript[0]);

namespace {

// Each value goes in brackets, so a long of 42 gives "[42]" and a null or empty value gives
// "[*NULL*]".
CString ColumnText(const COleVariant& value) {
  CString text;
  switch (value.vt) {
    case VT_NULL:
    case VT_EMPTY: return "[*NULL*]";
    case VT_I2: text.Format("[%d]", static_cast<int>(value.iVal)); break;
    case VT_I4: text.Format("[%ld]", value.lVal); break;
    case VT_BSTR: text.Format("[%s]", value.Text()); break;
    default: {
      // Other types never occur in the script's selects; their engine text is shown.
      COleVariant copy(value);
      copy.ChangeType(VT_BSTR);
      text.Format("[%s]", copy.Text());
      break;
    }
  }
  return text;
}

// The step's SQL; for a step on the rows of songs (a select or delete of orphans) with songs to keep,
// the rows of those SongIDs left out.
CString KeepingSongs(const char* sql, const CString& kept) {
  // Matched character for character, blanks included: changing the spacing of an orphan step's SQL
  // makes this find fail, and that step then takes no notice of kept songs.
  static const char kOrphans[] = "where not exists (     select *       from Songs B";
  CString text(sql);
  // Only the orphan steps on SongGenre, CueList and PlaylistDetail match. The invalid genre step
  // starts with "and", and the missing parent step selects from Playlist, so neither matches.
  const int at = text.Find(kOrphans);
  if (kept.IsEmpty() || at < 0) return text;
  // Mid(at + 6) skips "where ". With kept "12, 40" the text becomes "where A.SongID Not In (12,
  // 40) and not exists (…".
  return text.Left(at) + "where A.SongID Not In (" + kept + ") and " + text.Mid(at + 6);
}

}  // namespace

namespace {
// The script's steps, then the songs' files, then the files without songs.
constexpr int kCheckSteps = kDbCheckStepCount + 2;
// Songs looked at between two questions whether to go on, and between two progress lines.
constexpr long kSongsPerAsk = 64;
// 2048 is 32 × 64, so every progress line falls on a song where a stop is also asked.
constexpr long kSongsPerProgress = 2048;
}  // namespace

CDatabaseCheck::CDatabaseCheck(const CString& databaseFolder, StatusSink status, qh::ui::BusyRun* run)
    : m_folder(databaseFolder), m_status(std::move(status)), m_run(run) {}

// Sticky: once stopped, KeepAnswering is not asked again. Without a run the check never stops.
bool CDatabaseCheck::StopAsked() {
  if (!m_stopped && m_run != nullptr && !m_run->KeepAnswering()) m_stopped = true;
  return m_stopped;
}

// m_step changes only when the step really begins, so SayStopped names the last step that was
// begun.
bool CDatabaseCheck::BeginStep(int step) {
  if (StopAsked()) return false;
  m_step = step;
  if (m_status) m_status(StringTableFormat(IDS_CHECK_STEP, step, kCheckSteps));
  return true;
}

void CDatabaseCheck::SayStopped() {
  WriteText(StringTableText(IDS_REPORT_STOPPED));
  if (!m_status) return;
  // m_stopped is only set through m_run, so m_run is not null here.
  const CString cause = m_run->StopCause();
  // The files' step is stopped between its songs; every other step runs whole before a stop.
  if (m_step == kDbCheckStepCount + 1 && m_songsLooked < m_songCount)
    m_status(StringTableFormat(IDS_CHECK_STOPPED_AT_FILES, cause.GetString(), m_step, kCheckSteps, m_songsLooked,
                               m_songCount, ReportFile().GetString()));
  else
    m_status(StringTableFormat(IDS_CHECK_STOPPED, cause.GetString(), m_step, kCheckSteps, ReportFile().GetString()));
}

CString CDatabaseCheck::ReportFile() const { return m_folder + "\\DbCheck.txt"; }

// Valid only while Run holds the report open; outside Run, m_report is null.
void CDatabaseCheck::WriteText(const CString& text) { m_report->Write(text.GetString(), text.GetLength()); }

bool CDatabaseCheck::Run() {
  // Reset so that a second Run on the same object starts from nothing.
  m_errorCount = 0;
  m_stopped = false;
  m_step = 0;
  m_songsLooked = m_songCount = 0;
  CFile report;
  CFileException* openError = nullptr;
  // modeCreate empties an earlier report. If the report cannot be opened, nothing is checked.
  if (!report.Open(ReportFile(), CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive, openError)) {
    AfxMessageBox(IDS_UNEXPECTED_ERROR, MB_ICONSTOP);
    return false;
  }
  m_report = &report;
  bool finished = false;
  // Every early return from the lambda leaves finished false.
  RunReportingErrors([&] {
    // The check's own connection is shared, not exclusive: the song database object below opens the
    // same file a second time, and the single-instance rule already keeps the other programs away.
    CDaoDatabase database;
    database.Open(m_folder + kSongDbFileName, FALSE, FALSE);
    // The rows the system makes itself come first: without its version row the library cannot be
    // opened, and the report says so instead of staying empty.
    const SystemRowsState systemRows = InspectSystemRows(&database);
    // The header comes before the list, so the missing rows appear in a report that has a header.
    if (!systemRows.missing.empty()) {
      if (m_status) m_status(StringTableText(IDS_CHECKING));
      WriteHeader();
      ListMissingSystemRows(systemRows.missing);
      // Without the version row, the report is closed off as finished, with only the missing rows
      // counted.
      if (systemRows.versionRowMissing) {
        WriteTrailer();
        finished = true;
        return;
      }
    }
    double version = ReadParameterNumber(&database, "DatabaseVersion");
    // Any other version, or one that cannot be read, stops the check after the box. The report
    // then holds at most the header and the missing rows.
    if (version != 4.0) {
      AfxMessageBox(StringTableFormat(IDS_WRONG_VERSION, 4.0, version), MB_ICONSTOP);
      return;
    }
    // Written here only when it was not already written above, so the header appears exactly once.
    if (systemRows.missing.empty()) {
      if (m_status) m_status(StringTableText(IDS_CHECKING));
      WriteHeader();
    }
    tQHDb songDb;
    if (!songDb.Open(m_folder + kSongDbFileName, FALSE, FALSE)) {
      AfxMessageBox(IDS_NO_DB_OBJECT, MB_ICONSTOP);
      return;
    }
    tStorage storage(&database);
    if (!LoadStorage(songDb, storage)) return;
    // A song file whose row is missing is still the library's song: what belongs to its SongID stays.
    const std::vector<StraySongFile> rowless = FindStraySongFiles(database, storage);
    RunScript(database, rowless);
    // RunScript returns quietly on a stop, so m_stopped is checked here before step 11 begins.
    if (m_stopped || !BeginStep(kDbCheckStepCount + 1)) return;
    // CheckMediaFiles also returns true after a stop, so the check ends here without step 12.
    if (!CheckMediaFiles(database, songDb, storage) || m_stopped) return;
    if (!BeginStep(kCheckSteps)) return;
    ListFilesWithoutRows(rowless);
    WriteTrailer();
    finished = true;
  });
  // Called before m_report is cleared, because SayStopped writes the stop line into the report.
  if (m_stopped) SayStopped();
  // Cleared before the local file closes, so no pointer to it outlives Run.
  m_report = nullptr;
  report.Close();
  return finished;
}

bool CDatabaseCheck::LoadStorage(tQHDb& songDb, tStorage& storage) {
  // 0 means success. kLibraryVolumesUnread shows the database's own reason; any other code is
  // shown by number.
  const int result = LoadLibraryVolumes(songDb, storage, m_folder);
  if (result != 0) {
    AfxMessageBox(result == kLibraryVolumesUnread ? songDb.UnreadableText("The storage volumes")
                                                  : StringTableFormat(IDS_NO_STORAGE_OBJECT, result),
                  MB_ICONSTOP);
    return false;
  }
  if (storage.HasDuplicateVolumes()) {
    AfxMessageBox(IDS_DUPLICATE_VOLUMES, MB_ICONSTOP);
    return false;
  }
  return true;
}

void CDatabaseCheck::WriteHeader() {
  CString header = StringTableFormat(IDS_REPORT_HEADER, CTime::GetCurrentTime().Format("%#x").GetString());
  WriteText(header);
  // One '=' per character of the header, less two; a 30-character header gives 28.
  WriteText(CString('=', header.GetLength() - 2) + "\r\n");
}

void CDatabaseCheck::RunScript(CDaoDatabase& database, const std::vector<StraySongFile>& rowless) {
  CString kept;
  // For stray SongIDs 12 and 40 this builds "12, 40". With none it stays empty, and the script
  // runs unchanged.
  for (const StraySongFile& file : rowless) kept.AppendFormat("%s%ld", kept.IsEmpty() ? "" : ", ", static_cast<long>(file.songId));
  for (int index = 0; index < kDbCheckStepCount; ++index) {
    // The script's steps are numbered 1 to 10 in the status.
    if (!BeginStep(index + 1)) return;
    const DbCheckStep& step = kDbCheckScript[index];
    const CString sql = KeepingSongs(step.sql, kept);
    if (step.kind == 'Q')
      ListRows(database, step.text, sql);
    else
      DeleteRows(database, step.text, sql);
  }
}

// Each row becomes one line of bracketed columns, each with a blank before it, such as " [3]
// [Rock] [Name]".
void CDatabaseCheck::ListRows(CDaoDatabase& database, const char* heading, const CString& sql) {
  CString block = CString(heading) + "\r\n";
  CDaoRecordset rows(&database);
  rows.Open(dbOpenSnapshot, sql, dbForwardOnly);
  int listed = 0;
  for (; !rows.IsEOF(); rows.MoveNext(), ++listed) {
    short columns = rows.GetFieldCount();
    for (short column = 0; column < columns; ++column) block += " " + ColumnText(rows.GetFieldValue(column));
    block += "\r\n";
  }
  rows.Close();
  if (listed == 0) block += StringTableText(IDS_NO_RECORDS);
  block += "\r\n\r\n";
  // Every listed row counts as an error, including rows that the following delete step removes.
  m_errorCount += listed;
  WriteText(block);
}

void CDatabaseCheck::DeleteRows(CDaoDatabase& database, const char* progress, const CString& sql) {
  // With dbFailOnError the engine raises on a failed delete instead of carrying on.
  database.Execute(sql, dbFailOnError);
  WriteText(CString(progress) + "\r\n" + StringTableFormat(IDS_RECORDS_AFFECTED, static_cast<LONG>(database.GetRecordsAffected())) +
            "\r\n\r\n");
}

bool CDatabaseCheck::CheckMediaFiles(CDaoDatabase& database, tQHDb& songDb, tStorage& storage) {
  double totalBytes = 0;
  storage.GetFreeSpace(totalBytes);
  storage.CountSongsPerVolume();
  tSong song;
  // A negative result means the song object could not be attached; the check stops after the box.
  const int result = song.Attach(&songDb, &storage);
  if (result < 0) {
    AfxMessageBox(StringTableFormat(IDS_NO_SONG_OBJECT, result), MB_ICONSTOP);
    return false;
  }
  WriteText(StringTableText(IDS_SEARCHING_FILES));
  int missing = 0;
  {
    CDaoRecordset count(&database);
    count.Open(dbOpenSnapshot, "Select Count(*) From Songs", dbForwardOnly);
    const COleVariant songs = count.GetFieldValue(0);
    // Any value that is not a long leaves the count at 0. The count only feeds the progress and
    // stop texts.
    m_songCount = songs.vt == VT_I4 ? songs.lVal : 0;
    count.Close();
  }
  // The song list of the library would read every song's genres too; the file name needs only the
  // id, the compression code, the volume and the path, so they are read alone, in SongID order.
  CString lines;
  CDaoRecordset songs(&database);
  songs.Open(dbOpenSnapshot, "Select SongID, SongCompression, SongVolser, SongPath From Songs Order By SongID ",
             dbForwardOnly);
  // The loop's increment also runs after songs that are skipped with continue, so m_songsLooked
  // counts every song read.
  for (; !songs.IsEOF(); songs.MoveNext(), ++m_songsLooked) {
    // Asked at songs 64, 128 and so on, never before the first. A break leaves m_songsLooked below
    // m_songCount.
    if (m_songsLooked > 0 && m_songsLooked % kSongsPerAsk == 0 && StopAsked()) break;
    if (m_songsLooked % kSongsPerProgress == 0 && m_songsLooked > 0 && m_status)
      m_status(StringTableFormat(IDS_CHECK_FILES, m_songsLooked, m_songCount));
    song.Clear();
    COleVariant id = songs.GetFieldValue(0), code = songs.GetFieldValue(1), volume = songs.GetFieldValue(2),
                path = songs.GetFieldValue(3);
    song.SongID = id.vt == VT_I4 ? id.lVal : 0;
    // The first character of the code, or '?' when the field is null or empty.
    song.SongCompression = code.vt == VT_BSTR && code.Text()[0] != '\0' ? code.Text()[0] : '?';
    song.SongVolser = volume.vt == VT_I4 ? static_cast<DWORD>(volume.lVal) : 0;
    song.SongPath = path.vt == VT_BSTR ? CString(path.Text()) : CString();
    CString media = song.GetMediaFileName();
    if (!media.IsEmpty() && qh::FileExists(media)) continue;
    lines += StringTableFormat(IDS_MISSING_FILE, song.SongID, song.SongVolser, song.SongPath.GetString());
    ++missing;
    // Written out once it grows past 65536 characters, so a library with many missing files does
    // not build one huge string.
    if (lines.GetLength() > 65536) {
      WriteText(lines);
      lines.Empty();
    }
  }
  songs.Close();
  WriteText(lines);
  m_errorCount += missing;
  // A stopped look leaves its lines, without the block's end: the report says it stopped there.
  if (m_stopped) return true;
  if (missing == 0) WriteText(StringTableText(IDS_NO_RECORDS) + "\r\n");
  WriteText("\r\n");
  return true;
}

// Each stray file is listed with its path and SongID, and each counts as one error.
void CDatabaseCheck::ListFilesWithoutRows(const std::vector<StraySongFile>& rowless) {
  CString block = StringTableText(IDS_FILES_WITHOUT_ROWS);
  for (const StraySongFile& file : rowless) block += StringTableFormat(IDS_FILE_WITHOUT_ROW, file.path.GetString(), static_cast<long>(file.songId));
  if (rowless.empty()) block += StringTableText(IDS_NO_RECORDS) + "\r\n";
  WriteText(block + "\r\n");
  m_errorCount += static_cast<int>(rowless.size());
}

// Each missing row is one line and one error.
void CDatabaseCheck::ListMissingSystemRows(const std::vector<CString>& missing) {
  CString block = StringTableText(IDS_SYSTEM_ROWS_MISSING);
  for (const CString& line : missing) block += line + "\r\n";
  WriteText(block + "\r\n");
  m_errorCount += static_cast<int>(missing.size());
}

void CDatabaseCheck::WriteTrailer() {
  WriteText(StringTableText(IDS_REPORT_END));
  // The total is everything listed: rows of the select steps, missing media files, stray files and
  // missing system rows.
  WriteText(StringTableFormat(IDS_REPORT_TOTAL, m_errorCount));
}
