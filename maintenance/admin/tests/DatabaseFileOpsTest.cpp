// Backup, repair and the new database: each must end with the database either replaced by a complete,
// checked file or exactly as it was, whatever step fails.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "dblib/SongDbSchema.h"
#include "maintenance/admin/DatabaseFileOps.h"
#include "maintenance/files/tests/MaintenanceTestSupport.h"
#include "platform/core/DateTime.h"
#include "platform/core/Paths.h"
#include "platform/core/WorkFiles.h"
#include "platform/core/testing/SmallDisk.h"
#include "platform/core/testing/Sqlite3Tool.h"
#include "platform/core/testing/TestSandbox.h"
#include "platform/ui/BusyRun.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/StopSignals.h"
#include "platform/core/testing/WaitUntil.h"
#include "platform/core/testing/RunShell.h"

using namespace qh::maint::testing;
using qh::testing::Sqlite3;
using qh::testing::ReadHostFile;
using qh::testing::WriteHostFile;

namespace {

constexpr DWORD kC = qh::testing::TestSandbox::kSystemSerial;

class DatabaseFileOpsTest : public ::testing::Test {
 protected:
  // The library's errors as Ledgerkeep reports them: its start installs the box reporter.
  qh::ScopedErrorReporter reporter{qh::ui::ShowErrorInBox};
  void SetUp() override {
    std::filesystem::create_directories(sandbox.HostPath("C/Quaverhouse/Songs"));
    std::filesystem::create_directories(sandbox.HostPath("C/Quaverhouse/Backup"));
    host = sandbox.HostPath("C/Quaverhouse/Quaverhouse.qhd");
    qh::ui::SetMessageBoxLogHook([this](const qh::ui::MessageBoxRequest& box) { boxes.push_back(box.text); });
  }
  void TearDown() override { qh::ui::SetMessageBoxLogHook(nullptr); }

  void BuildLibrary(long songs) {
    std::vector<LibrarySong> rows;
    for (long id = 1; id <= songs; ++id) rows.push_back({id, "Song " + std::to_string(id), "Artist", 'R', kC, "", "Rock"});
    BuildCurrentLibrary("C:\\Quaverhouse\\Quaverhouse.qhd", rows,
                        {"INSERT INTO Playlist (PlaylistName, CurrentSeqNum, PlaylistComment) VALUES ('Party', 1, '')",
                         "INSERT INTO PlaylistDetail VALUES ('Party', 1, 1, '')"});
  }
  std::vector<std::string> Files(const std::string& folder, const std::string& prefix) const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(sandbox.HostPath(folder)))
      if (entry.path().filename().string().rfind(prefix, 0) == 0) names.push_back(entry.path().string());
    return names;
  }
  CDatabaseFileOps Ops(CFileSteps& steps = DefaultFileSteps()) {
    return CDatabaseFileOps("C:\\Quaverhouse", [this](const CString& text) { status.push_back(text.GetString()); }, steps);
  }
  // Overwrites one page of the file with garbage (or the byte given).
  void DamagePage(long page, char fill = '\xA5') {
    if (pageSize == 0) pageSize = std::stol(Sqlite3(host, "PRAGMA page_size;"));
    std::fstream file(host, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp((page - 1) * pageSize);
    std::string garbage(static_cast<size_t>(pageSize), fill);
    file.write(garbage.data(), pageSize);
  }

  qh::testing::TestSandbox sandbox;
  std::string host;
  long pageSize = 0;  // read once, while the file's header is whole
  std::vector<std::string> boxes;
  std::vector<std::string> status;
};

TEST_F(DatabaseFileOpsTest, BackupKeepsACompactedCopyAndPutsItInPlace) {
  BuildLibrary(50);
  Sqlite3(host, "delete from Songs where SongID > 10;");  // free pages for the compaction to drop
  auto oldSize = std::filesystem::file_size(host);
  CDatabaseFileOps ops = Ops();
  EXPECT_TRUE(ops.Backup());
  EXPECT_TRUE(ops.LastBackupSucceeded());
  EXPECT_TRUE(boxes.empty());
  std::vector<std::string> backups = Files("C/Quaverhouse/Backup", "BK");
  ASSERT_EQ(backups.size(), 1u);
  const std::string backupName = "C:\\Quaverhouse\\Backup\\" + std::filesystem::path(backups[0]).filename().string();
  EXPECT_EQ(status, (std::vector<std::string>{"Compacting database. Please wait...", "Backing up database files...",
                                              "Database compacted successfully. Backup saved as " + backupName + "."}));
  EXPECT_EQ(std::filesystem::path(backups[0]).filename().string().size(), 2u + 13u + 4u);  // BK %Y%j%H%M%S .qhd
  for (const std::string& file : {host, backups[0]}) {
    EXPECT_EQ(Sqlite3(file, "PRAGMA integrity_check;"), "ok\n") << file;
    EXPECT_EQ(Sqlite3(file, "select count(*) from Songs;"), "10\n") << file;
    EXPECT_EQ(Sqlite3(file, "select count(*) from SongType;"), "148\n") << file;
    EXPECT_EQ(Sqlite3(file, "select count(*) from PlaylistDetail;"), "1\n") << file;
  }
  EXPECT_LT(std::filesystem::file_size(host), oldSize);
  EXPECT_EQ(ReadHostFile(host), ReadHostFile(backups[0]));
  EXPECT_TRUE(Files("C/Quaverhouse", "QHA").empty());
}

// Backups are named by the second: a backup that finds its name taken (a backup earlier in the same
// second) takes the next free variant, leaving the older backups as they were. The names of the next
// seconds are taken too, so the collision happens whatever second the backup runs in.
TEST_F(DatabaseFileOpsTest, ABackupNameAlreadyTakenGetsTheNextFreeName) {
  BuildLibrary(5);
  CTime now = CTime::GetCurrentTime();
  std::set<std::string> older;
  for (int second = 0; second < 3; ++second) {
    CTime then = now + CTimeSpan(0, 0, 0, second);
    const std::string name = "BK" + std::string(then.Format("%Y%j%H%M%S").GetString()) + ".qhd";
    WriteHostFile(sandbox.HostPath("C/Quaverhouse/Backup/" + name), "an older backup");
    older.insert(name);
  }
  CDatabaseFileOps ops = Ops();
  EXPECT_TRUE(ops.Backup());
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  std::vector<std::string> backups = Files("C/Quaverhouse/Backup", "BK");
  ASSERT_EQ(backups.size(), 4u);
  std::string saved;
  for (const std::string& backup : backups) {
    const std::string name = std::filesystem::path(backup).filename().string();
    if (older.count(name)) EXPECT_EQ(ReadHostFile(backup), "an older backup") << name;
    else saved = name;
  }
  ASSERT_FALSE(saved.empty());
  EXPECT_TRUE(older.count(saved.substr(0, 2 + 13) + ".qhd")) << saved << " is a variant of a taken name";
  EXPECT_EQ(saved.substr(2 + 13), "-1.qhd");
  EXPECT_EQ(status.back(), "Database compacted successfully. Backup saved as C:\\Quaverhouse\\Backup\\" + saved + ".");
  EXPECT_EQ(ReadHostFile(sandbox.HostPath("C/Quaverhouse/Backup/" + saved)), ReadHostFile(host));
}

// A file step made to fail, and the box that says so.
struct StepFailure {
  FailingFileSteps::Step step;
  std::string message;
  std::string ending;  // when set, the message is a beginning and the box ends so (its middle is a name)
  int call = 1;        // the failing call of that step
};

void ExpectBoxOf(const StepFailure& failure, const std::string& box) {
  if (failure.ending.empty()) {
    EXPECT_EQ(box, failure.message);
    return;
  }
  EXPECT_EQ(box.rfind(failure.message, 0), 0u) << box;
  EXPECT_EQ(box.substr(box.size() - failure.ending.size()), failure.ending) << box;
}

TEST_F(DatabaseFileOpsTest, AFailingBackupStepKeepsTheDatabase) {
  const StepFailure failures[] = {
      {FailingFileSteps::kCompact, "The database may be corrupted. Please run the 'Repair' option of the Quaverhouse Administrator.", ""},
      {FailingFileSteps::kCheck, "The new database file did not pass its check (*** in database main ***\nPage 7: "
                                 "btreeInitPage() returns error code 11). The database was left as it was.", ""},
      // The compacted copy could not be written to the disk whole.
      {FailingFileSteps::kSync, "An error occurred while trying to copy a file.\r\nC:\\Quaverhouse\\QHA",
       ".TMP: the disk is full."},
      {FailingFileSteps::kCopy, "An error occurred while trying to copy a file.\r\nC:\\Quaverhouse\\Backup\\BK",
       ".qhd: the disk is full."},
      // The backup copy, then its folder entry, could not be written to the disk: no backup is reported saved.
      {FailingFileSteps::kSync, "An error occurred while trying to copy a file.\r\nC:\\Quaverhouse\\Backup\\BK",
       ".qhd: the disk is full.", 2},
      {FailingFileSteps::kSync, "An error occurred while trying to copy a file.\r\nC:\\Quaverhouse\\Backup\\BK",
       ".qhd: the disk is full.", 3},
      {FailingFileSteps::kReplace,
       "An error occurred while trying to rename a file.\r\nC:\\Quaverhouse\\Quaverhouse.qhd: access was denied.", ""},
  };
  BuildLibrary(5);
  std::string before = ReadHostFile(host);
  for (const StepFailure& failure : failures) {
    boxes.clear();
    SCOPED_TRACE(failure.message + " (call " + std::to_string(failure.call) + ")");
    FailingFileSteps steps(failure.step, failure.call);
    CDatabaseFileOps ops = Ops(steps);
    EXPECT_FALSE(ops.Backup());
    ASSERT_EQ(boxes.size(), 1u);
    ExpectBoxOf(failure, boxes[0]);
    EXPECT_EQ(status.back(), "The backup failed. The database was left as it was.");
    EXPECT_EQ(ReadHostFile(host), before);
    EXPECT_TRUE(Files("C/Quaverhouse", "QHA").empty());
    // Nothing is copied to the backups before the compacted copy is on the disk, and a copy that is not
    // on the disk whole does not stay as a backup.
    if (failure.step == FailingFileSteps::kSync) {
      EXPECT_TRUE(Files("C/Quaverhouse/Backup", "BK").empty());
    }
    for (const std::string& backup : Files("C/Quaverhouse/Backup", "BK")) std::filesystem::remove(backup);
  }
}

TEST_F(DatabaseFileOpsTest, ADatabaseHeldByAnotherProgramIsLeftAlone) {
  BuildLibrary(5);
  std::string before = ReadHostFile(host);
  OtherProcessLock other(host);
  ASSERT_TRUE(other.Holding());
  std::string inUse = "The database is being used by another program. Please exit the other program before continuing.";
  EXPECT_FALSE(Ops().Backup());
  ASSERT_TRUE(other.Alive());
  EXPECT_FALSE(Ops().Repair());
  ASSERT_TRUE(other.Alive());
  EXPECT_FALSE(Ops().CreateNewDatabase());
  ASSERT_TRUE(other.Alive());
  EXPECT_EQ(boxes, (std::vector<std::string>{inUse, inUse, inUse}));
  EXPECT_EQ(ReadHostFile(host), before);
  EXPECT_TRUE(Files("C/Quaverhouse/Backup", "BK").empty());
}

// Another program (here the stock sqlite3 tool, whose text order folds ASCII letters only) wrote names
// into the file: the name index is out of the library's order. The repair rebuilds it on a copy and
// puts the copy in place.
TEST_F(DatabaseFileOpsTest, RepairRebuildsAnIndexWrittenInAnotherTextOrder) {
  BuildLibrary(3);
  // "É00", "é01", "É02", ...: in the library's order the two letters are one, in ASCII folding every
  // "É" name comes before every "é" name.
  std::string inserts;
  for (int index = 0; index < 60; ++index) {
    char name[16];
    std::snprintf(name, sizeof name, "%s%02d", index % 2 ? "\xC3\xA9" : "\xC3\x89", index);
    inserts += "insert into Songs (SongID, SongName, SongArtist, SongCompression, SongUncompressed, SongPath, "
               "SongVolser, SongGUID, SongPlayCount) values (" + std::to_string(10 + index) + ", '" + name +
               "', 'x', 'R', 0, '', 0, '" + GuidOf(10 + index) + "', 0);";
  }
  ASSERT_EQ(Sqlite3(host, inserts), "");
  ASSERT_NE(DefaultFileSteps().CheckDatabase("C:\\Quaverhouse\\Quaverhouse.qhd"), CString("ok"));
  EXPECT_TRUE(Ops().Repair());
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(status, (std::vector<std::string>{"Repairing database. Please wait...", "Database successfully repaired."}));
  EXPECT_EQ(DefaultFileSteps().CheckDatabase("C:\\Quaverhouse\\Quaverhouse.qhd"), CString("ok"));
  EXPECT_EQ(Sqlite3(host, "select count(*) from Songs;"), "63\n");
  EXPECT_TRUE(Files("C/Quaverhouse", "QHA").empty());
}

// "5 (Song 5), 6 (Song 6)" of the songs the library of BuildLibrary had from `first` to `last`.
std::string SongList(long first, long last) {
  std::string list;
  for (long id = first; id <= last; ++id) list += (list.empty() ? "" : ", ") + std::to_string(id) + " (Song " + std::to_string(id) + ")";
  return list;
}

long PageOf(const std::string& host, const std::string& object, const char* which) {
  return std::stol(Sqlite3(host, std::string("select ") + which + "(pageno) from dbstat where name = '" + object + "';"));
}

// Damage written over one page of a real library: an index page is rebuilt from its table with every
// row; a table page costs only the rows on it; with the schema's pages gone the system's own tables
// receive what can still be read. The result passes the outside check and the damaged file stays beside it.
TEST_F(DatabaseFileOpsTest, RepairSalvagesWhatADamagedPageLeaves) {
  BuildLibrary(400);
  std::string sound = ReadHostFile(host);
  std::string indexName = Sqlite3(host, "select name from sqlite_master where type = 'index' and tbl_name = 'Songs' "
                                        "and sql like '%SongName%' limit 1;");
  indexName.pop_back();
  struct Damage {
    const char* what;
    long page;
  };
  const Damage damages[] = {
      {"index", PageOf(host, indexName, "max")},
      {"table", std::stol(Sqlite3(host, "select pageno from dbstat where name = 'Songs' and pagetype = 'leaf' "
                                        "order by pageno limit 1 offset 3;"))},
      {"last table page", PageOf(host, "Songs", "max")},
      {"schema", PageOf(host, "sqlite_schema", "max")},
  };
  ASSERT_GT(damages[3].page, 1) << "the schema should span several pages";
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.what);
    WriteHostFile(host, sound);
    for (const std::string& kept : Files("C/Quaverhouse", "Quaverhouse.qhd-")) std::filesystem::remove(kept);
    std::filesystem::remove(host + ".damaged");
    DamagePage(damage.page);
    std::string damaged = ReadHostFile(host);
    ASSERT_NE(Sqlite3(host, "PRAGMA integrity_check;"), "ok\n");
    boxes.clear();
    status.clear();
    EXPECT_TRUE(Ops().Repair());
    EXPECT_EQ(Sqlite3(host, "PRAGMA integrity_check;"), "ok\n");
    EXPECT_EQ(status.front(), "Repairing database. Please wait...");
    EXPECT_TRUE(Files("C/Quaverhouse", "QHA").empty());
    long songs = std::stol(Sqlite3(host, "select count(*) from Songs;"));
    EXPECT_EQ(status.back(), "Database repaired from the rows that could still be read. The damaged file was kept as "
                             "C:\\Quaverhouse\\Quaverhouse.qhd.damaged.");
    EXPECT_EQ(ReadHostFile(host + ".damaged"), damaged);
    if (std::string(damage.what) == "index") {
      // The engine cannot rebuild over a garbage page, so every row goes to a new file: nothing lost,
      // nothing to report.
      EXPECT_EQ(songs, 400);
      EXPECT_TRUE(boxes.empty()) << boxes[0];
      EXPECT_EQ(Sqlite3(host, "select count(*) from PlaylistDetail;"), "1\n");
      EXPECT_EQ(Sqlite3(host, "select count(*) from sqlite_master where type = 'index';"),
                Sqlite3(host + ".damaged", "select count(*) from sqlite_master where type = 'index';"));
      continue;
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("The repaired database is in place, but not everything could be saved:\r\n", 0), 0u) << boxes[0];
    if (std::string(damage.what) == "table") {
      // Only the rows of the overwritten page are gone, the rows after it are read again, and the report
      // names the songs lost by the SongIDs and names their indexes still hold.
      EXPECT_LT(songs, 400);
      EXPECT_GT(songs, 300);
      long first = std::stol(Sqlite3(host, "select min(SongID) from Songs s where not exists "
                                           "(select 1 from Songs n where n.SongID = s.SongID + 1);")) + 1;
      long last = first + 400 - songs - 1;
      EXPECT_EQ(Sqlite3(host, "select count(*) from Songs where SongID = 400;"), "1\n");
      EXPECT_EQ(boxes[0].substr(boxes[0].find("\r\n") + 2),
                "Songs: " + std::to_string(songs) + " rows saved; the rows of these songs could not be read: " + SongList(first, last) + ".");
      EXPECT_EQ(Sqlite3(host, "select count(*) from SongType;"), "148\n");
      EXPECT_EQ(Sqlite3(host, "select count(*) from PlaylistDetail;"), "1\n");
      EXPECT_EQ(Sqlite3(host, "select SongName from Songs where SongID = 1;"), "Song 1\n");
    } else if (std::string(damage.what) == "last table page") {
      // The table's end cannot be found, but its indexes still name every song after the last one read.
      EXPECT_EQ(boxes[0].substr(boxes[0].find("\r\n") + 2),
                "Songs: " + std::to_string(songs) + " rows saved; the rows of these songs could not be read: " + SongList(songs + 1, 400) + ".");
    } else {
      // The system's own schema: every table is there again, and the report says how it was rebuilt.
      std::set<std::string> tables = LineSet(Sqlite3(host, "select name from sqlite_master where type = 'table';"));
      for (const SchemaTable& table : kSongDbTables) EXPECT_TRUE(tables.count(table.name)) << table.name;
      EXPECT_NE(boxes[0].find("The list of tables could not be read: the database was rebuilt with the standard tables."),
                std::string::npos) << boxes[0];
      // The damaged schema page held no table's entry: every row could be read again.
      EXPECT_EQ(songs, 400);
      EXPECT_EQ(Sqlite3(host, "select ParmValue from QuavParms where ParmName = 'DatabaseVersion';"), "04.00\n");
    }
  }
}

// A copy of a real library whose songs' SongIDs are not their rows' places in the file (the first 84
// SongIDs were deleted long ago), one leaf of its songs zeroed by dd: the repair names the songs lost by
// SongID and name, as the sound copy has them, never by the rows' places.
TEST_F(DatabaseFileOpsTest, RepairNamesTheLostSongsBySongIdAndName) {
  std::vector<LibrarySong> rows;
  for (long id = 85; id <= 484; ++id) rows.push_back({id, "Tune " + std::to_string(id), "Artist", 'R', kC, "", "Rock"});
  BuildCurrentLibrary("C:\\Quaverhouse\\Quaverhouse.qhd", rows);
  const std::string sound = sandbox.HostPath("C/sound.qhd");
  std::filesystem::copy_file(host, sound);
  const std::string page = Lines(Sqlite3(host, "select pageno from dbstat where name = 'Songs' and pagetype = 'leaf' "
                                               "order by pageno limit 1 offset 5;"))
                               .at(0);
  ASSERT_TRUE(qh::testing::ShellSucceeds("dd if=/dev/zero of='" + host + "' bs=" + Lines(Sqlite3(host, "PRAGMA page_size;")).at(0) +
                         " seek=" + std::to_string(std::stol(page) - 1) + " count=1 conv=notrunc status=none"));
  EXPECT_TRUE(Ops().Repair());
  EXPECT_EQ(Sqlite3(host, "PRAGMA integrity_check;"), "ok\n");
  // The songs lost, as the sound copy knows them; their places in the file are other numbers.
  const std::vector<std::string> lost =
      Lines(Sqlite3(sound, "ATTACH '" + host + "' AS repaired; select s.SongID || ' (' || s.SongName || ')', s.rowid from Songs s "
                           "where not exists (select 1 from repaired.Songs r where r.SongID = s.SongID) order by s.SongID;"));
  ASSERT_FALSE(lost.empty());
  std::string list;
  for (const std::string& line : lost) {
    const std::string song = line.substr(0, line.find('|'));
    EXPECT_NE(song.substr(0, song.find(' ')), line.substr(line.find('|') + 1)) << "SongID and place differ";
    list += (list.empty() ? "" : ", ") + song;
  }
  const long saved = 400 - static_cast<long>(lost.size());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "The repaired database is in place, but not everything could be saved:\r\nSongs: " + std::to_string(saved) +
                          " rows saved; the rows of these songs could not be read: " + list + ".");
}

// The parameter table's page zeroed by dd: the salvage reads none of its rows. The version row and its
// companion are the system's own: they are made again before the song files are looked at through the
// library, and the box says they were lost and made again, and nothing failed.
TEST_F(DatabaseFileOpsTest, ARepairMakesTheLostParameterRowsAgainBeforeLookingAtTheSongFiles) {
  BuildLibrary(50);
  const std::string page = Lines(Sqlite3(host, "select pageno from dbstat where name = 'QuavParms';")).at(0);
  ASSERT_TRUE(qh::testing::ShellSucceeds("dd if=/dev/zero of='" + host + "' bs=" + Lines(Sqlite3(host, "PRAGMA page_size;")).at(0) +
                         " seek=" + std::to_string(std::stol(page) - 1) + " count=1 conv=notrunc status=none"));
  EXPECT_TRUE(Ops().Repair());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("\r\nQuavParms: no row could be read.\r\n"), std::string::npos) << boxes[0];
  EXPECT_NE(boxes[0].find("\r\nThe parameter row DatabaseVersion was made again as 04.00, the version the layout of the songs "
                          "shows.\r\nThe parameter row VersionJukebox was made again."),
            std::string::npos)
      << boxes[0];
  EXPECT_EQ(boxes[0].find("could not be looked at"), std::string::npos) << boxes[0];
  EXPECT_EQ(Sqlite3(host, "select * from QuavParms order by 1;"), "DatabaseVersion|04.00\nVersionJukebox|YES\n");
  EXPECT_EQ(Sqlite3(host, "select count(*) from Songs;"), "50\n");
}

// The file's first page (header and the root of the list of tables) overwritten, with garbage or zeros,
// once with the list of tables' other pages too: the engine cannot open the file at all, and every row
// comes back from the bare pages, under its own key, into the system's tables.
TEST_F(DatabaseFileOpsTest, RepairReadsTheRowsOfAFileWhoseFirstPageIsGone) {
  BuildManySongsLibrary("C:\\Quaverhouse\\Quaverhouse.qhd", 400);
  // Rows of the tables that share a shape with others: a holiday looks like a genre row, a cue like a
  // playlist entry.
  ASSERT_EQ(Sqlite3(host, "INSERT INTO ScheduleHolidays VALUES (46023, 'New Year', -1); "
                          "INSERT INTO CueList VALUES (5, 'Intro', 1, '0:10'); INSERT INTO DJSequence VALUES (5, 6, 3);"),
            "");
  const std::string sound = ReadHostFile(host);
  const std::vector<std::string> tables = {"Songs",          "SongGenre", "SongType",         "QuavParms", "Playlist",
                                           "PlaylistDetail", "CueList",   "ScheduleHolidays", "DJSequence"};
  std::map<std::string, std::string> contents;
  for (const std::string& table : tables) contents[table] = Sqlite3(host, "select rowid, * from " + table + " order by rowid;");
  std::vector<std::string> schemaPages = Lines(Sqlite3(host, "select pageno from dbstat where name = 'sqlite_schema' and pageno > 1;"));
  ASSERT_FALSE(schemaPages.empty()) << "the list of tables should span several pages";
  struct Damage {
    const char* what;
    char fill;
    bool listOfTablesToo;
  };
  const Damage damages[] = {{"garbage", '\xA5', false}, {"zeros", '\0', false}, {"garbage over the list of tables", '\xA5', true}};
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.what);
    WriteHostFile(host, sound);
    std::filesystem::remove(host + ".damaged");
    DamagePage(1, damage.fill);
    if (damage.listOfTablesToo)
      for (const std::string& page : schemaPages) DamagePage(std::stol(page), damage.fill);
    const std::string damaged = ReadHostFile(host);
    ASSERT_NE(Sqlite3(host, "PRAGMA integrity_check;"), "ok\n");
    boxes.clear();
    status.clear();
    EXPECT_TRUE(Ops().Repair());
    EXPECT_EQ(Sqlite3(host, "PRAGMA integrity_check;"), "ok\n");
    for (const std::string& table : tables)
      EXPECT_EQ(Sqlite3(host, "select rowid, * from " + table + " order by rowid;"), contents[table]) << table;
    EXPECT_EQ(Sqlite3(host, "select count(*) from Songs;"), "400\n");
    EXPECT_EQ(ReadHostFile(host + ".damaged"), damaged);
    EXPECT_TRUE(Files("C/Quaverhouse", "QHA").empty());
    EXPECT_EQ(status.back(), "Database repaired from the rows that could still be read. The damaged file was kept as "
                             "C:\\Quaverhouse\\Quaverhouse.qhd.damaged.");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0],
              "The repaired database is in place, but not everything could be saved:\r\n"
              "The first page of the database was destroyed: its rows were read page by page into the standard tables.\r\n"
              "CueList: 1 rows saved.\r\nPlaylist: 4 rows saved.\r\nPlaylistDetail: 400 rows saved.\r\n"
              "Songs: 400 rows saved.\r\nSongType: 148 rows saved.\r\nQuavParms: 2 rows saved.\r\n"
              "DJSequence: 1 rows saved.\r\nDBSyncOutgoing: no row could be read.\r\n"
              "DBSyncIncoming: no row could be read.\r\nRadioFavorites: no row could be read.\r\n"
              "ScheduledEvents: no row could be read.\r\nScheduleHolidays: 1 rows saved.\r\n"
              "SongGenre: 400 rows saved.\r\nVolserList: no row could be read.");
  }
}

// A file of which not one page can be read is left as it was, rather than replaced by an empty library.
TEST_F(DatabaseFileOpsTest, RepairLeavesAFileOfWhichNothingCanBeRead) {
  BuildLibrary(50);
  long pages = std::stol(Sqlite3(host, "PRAGMA page_count;"));
  for (long page = 1; page <= pages; ++page) DamagePage(page);
  std::string damaged = ReadHostFile(host);
  EXPECT_FALSE(Ops().Repair());
  EXPECT_EQ(boxes, (std::vector<std::string>{"Not one row of the damaged database could be read. The database was left as "
                                             "it was; restore it from a backup."}));
  EXPECT_EQ(ReadHostFile(host), damaged);
  EXPECT_FALSE(std::filesystem::exists(host + ".damaged"));
  EXPECT_TRUE(Files("C/Quaverhouse", "QHA").empty());
}

// A salvage that cannot take the database's place leaves the damaged file exactly as it was.
TEST_F(DatabaseFileOpsTest, ASalvageThatCannotTakeThePlaceKeepsTheDamagedFile) {
  BuildLibrary(400);
  DamagePage(PageOf(host, "Songs", "max"));
  std::string damaged = ReadHostFile(host);
  for (FailingFileSteps::Step step : {FailingFileSteps::kCopy, FailingFileSteps::kReplace}) {
    boxes.clear();
    FailingFileSteps steps(step, 1);
    EXPECT_FALSE(Ops(steps).Repair());
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(ReadHostFile(host), damaged);
    EXPECT_FALSE(std::filesystem::exists(host + ".damaged"));
    EXPECT_TRUE(Files("C/Quaverhouse", "QHA").empty());
  }
}

// Repair's words say what happened and no more: an index page overwritten (every row is read again
// into a new file) and one song file in the library whose row was never written (a killed import left
// it): the box says that one song was made again, and nothing about what could not be saved.
TEST_F(DatabaseFileOpsTest, ARepairThatLostNothingSaysOnlyWhatItMadeAgain) {
  if (!qh::testing::HaveTool("lame") || !qh::testing::HaveTool("sox")) GTEST_SKIP() << "lame or sox missing";
  BuildLibrary(400);
  const std::string tone = sandbox.HostPath("tone.wav");
  ASSERT_TRUE(qh::testing::ShellSucceeds("sox -n -r 44100 -c 2 -b 16 '" + tone + "' synth 0.3 sine 440"));
  ASSERT_TRUE(qh::testing::ShellSucceeds("lame --quiet --tt 'Stray' --ta 'Artist' '" + tone + "' '" +
                         sandbox.HostPath("C/Quaverhouse/Songs/Song0000000401.mp3") + "'"));
  std::string indexName = Sqlite3(host, "select name from sqlite_master where type = 'index' and tbl_name = 'Songs' "
                                        "and sql like '%SongName%' limit 1;");
  indexName.pop_back();
  DamagePage(PageOf(host, indexName, "max"));
  EXPECT_TRUE(Ops().Repair());
  EXPECT_EQ(boxes, (std::vector<std::string>{"The repaired database is in place:\r\n1 songs were made again from their song "
                                             "files in the library: C:\\Quaverhouse\\Songs\\Song0000000401.mp3."}));
  EXPECT_EQ(Sqlite3(host, "select count(*) from Songs;"), "401\n");
  EXPECT_EQ(Sqlite3(host, "select SongName from Songs where SongID = 401;"), "Stray\n");
}

// A repair that stops at any of its file steps (the copies and the final rename failing as on a full
// disk) leaves the status saying so, never "Repairing database. Please wait...", and the database as it was.
TEST_F(DatabaseFileOpsTest, AFailedRepairSaysSoInTheStatus) {
  BuildLibrary(400);
  DamagePage(PageOf(host, "Songs", "max"));
  const std::string damaged = ReadHostFile(host);
  struct Failure {
    const char* what;
    FailingFileSteps::Step step;
    int call;
  };
  const Failure failures[] = {{"first copy", FailingFileSteps::kCopy, 1},
                              {"fresh copy for the salvage", FailingFileSteps::kCopy, 2},
                              {"copy of the damaged file kept", FailingFileSteps::kCopy, 3},
                              {"final rename", FailingFileSteps::kReplace, 1}};
  for (const Failure& failure : failures) {
    SCOPED_TRACE(failure.what);
    status.clear();
    boxes.clear();
    FailingFileSteps steps(failure.step, failure.call);
    EXPECT_FALSE(Ops(steps).Repair());
    EXPECT_EQ(steps.Calls(failure.step), failure.call);
    EXPECT_EQ(boxes.size(), 1u);
    ASSERT_FALSE(status.empty());
    EXPECT_EQ(status.back(), "The repair failed. The database was left as it was.");
    EXPECT_EQ(ReadHostFile(host), damaged);
  }
}

// The library on a small tmpfs with no room left: the repair's copy cannot be made, the box says where
// and why, and the status says the repair failed and the database is as it was.
TEST_F(DatabaseFileOpsTest, ARepairOnAFullDiskSaysItFailed) {
  qh::testing::SmallDisk disk(sandbox.HostPath("C/Quaverhouse"), 2 * 1024 * 1024);
  if (!disk.Mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
  std::filesystem::create_directories(sandbox.HostPath("C/Quaverhouse/Songs"));
  std::filesystem::create_directories(sandbox.HostPath("C/Quaverhouse/Backup"));
  BuildLibrary(50);
  const std::string before = ReadHostFile(host);
  {
    std::ofstream filler(sandbox.HostPath("C/Quaverhouse/filler"), std::ios::binary);
    const std::string block(4096, 'x');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) filler.flush();
  }
  EXPECT_FALSE(Ops().Repair());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find(": the disk is full."), std::string::npos) << boxes[0];
  EXPECT_EQ(status, (std::vector<std::string>{"Repairing database. Please wait...",
                                              "The repair failed. The database was left as it was."}));
  EXPECT_EQ(ReadHostFile(host), before);
  EXPECT_TRUE(Files("C/Quaverhouse", "QHA").empty());
}

TEST_F(DatabaseFileOpsTest, NewDatabaseKeepsTheOldOneAsBackupAndDeletesOnlyManagedSongs) {
  BuildLibrary(3);
  for (const char* name : {"Songs/Song0000000001.wav", "Songs/Song0000000002.MP3", "Songs/Temp0000000003.wav",
                           "Songs/Song12.wav", "Songs/own recording.mp3", "Songs/Song-000000017.mp3", "Songs/Songabcdefghij.wav"})
    WriteHostFile(sandbox.HostPath(std::string("C/Quaverhouse/") + name), "audio");
  std::string before = ReadHostFile(host);
  EXPECT_TRUE(Ops().CreateNewDatabase());
  EXPECT_TRUE(boxes.empty());
  // The new file passes the same outside check as the schema creator's own.
  EXPECT_EQ(Sqlite3(host, "PRAGMA integrity_check;"), "ok\n");
  std::set<std::string> tables = LineSet(Sqlite3(host, "select name from sqlite_master where type = 'table';"));
  for (const SchemaTable& table : kSongDbTables) EXPECT_TRUE(tables.count(table.name)) << table.name;
  CreateSongDatabase("C:\\reference.qhd");
  std::string indexes = "select tbl_name, name, sql from sqlite_master where type = 'index' order by 1, 2;";
  EXPECT_EQ(Sqlite3(host, indexes), Sqlite3(sandbox.HostPath("C/reference.qhd"), indexes));
  EXPECT_EQ(Sqlite3(host, "select * from DaoSysQueries order by 1;"),
            Sqlite3(sandbox.HostPath("C/reference.qhd"), "select * from DaoSysQueries order by 1;"));
  EXPECT_EQ(Sqlite3(host, "select count(*) from SongType where ReservedCode = -1;"), "148\n");
  EXPECT_EQ(Sqlite3(host, "select count(*) from Songs;"), "0\n");
  EXPECT_EQ(Sqlite3(host, "select ParmValue from QuavParms where ParmName = 'DatabaseVersion';"), "04.00\n");
  std::vector<std::string> backups = Files("C/Quaverhouse/Backup", "BK");
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_EQ(ReadHostFile(backups[0]), before);
  EXPECT_FALSE(std::filesystem::exists(sandbox.HostPath("C/Quaverhouse/Songs/Song0000000001.wav")));
  EXPECT_FALSE(std::filesystem::exists(sandbox.HostPath("C/Quaverhouse/Songs/Song0000000002.MP3")));
  for (const char* kept : {"Songs/Temp0000000003.wav", "Songs/Song12.wav", "Songs/own recording.mp3",
                           "Songs/Song-000000017.mp3", "Songs/Songabcdefghij.wav"})
    EXPECT_TRUE(std::filesystem::exists(sandbox.HostPath(std::string("C/Quaverhouse/") + kept))) << kept;
  for (const char* folder : {"Songs", "Backup", "Covers", "Temp"})
    EXPECT_TRUE(std::filesystem::is_directory(sandbox.HostPath(std::string("C/Quaverhouse/") + folder))) << folder;
  EXPECT_EQ(status.front(), "Backing up database files...");
  EXPECT_EQ(status[1], "Creating Song Database. Please Wait...");
  EXPECT_EQ(status[2], "Creating table number 1");
  EXPECT_EQ(status.back(), "Database created successfully.");
  EXPECT_EQ(std::count(status.begin(), status.end(), "Deleting song C:\\Quaverhouse\\Songs\\Song0000000001.wav"), 1);
}

TEST_F(DatabaseFileOpsTest, ANewDatabaseThatCannotTakeThePlaceKeepsDatabaseAndSongs) {
  const StepFailure failures[] = {
      {FailingFileSteps::kCopy, "An error occurred while trying to copy a file.\r\nC:\\Quaverhouse\\Backup\\BK",
       ".qhd: the disk is full."},
      {FailingFileSteps::kCheck, "The new database file did not pass its check (*** in database main ***\nPage 7: "
                                 "btreeInitPage() returns error code 11). The database was left as it was.", ""},
      {FailingFileSteps::kReplace,
       "An error occurred while trying to rename a file.\r\nC:\\Quaverhouse\\Quaverhouse.qhd: access was denied.", ""},
  };
  BuildLibrary(3);
  WriteHostFile(sandbox.HostPath("C/Quaverhouse/Songs/Song0000000001.wav"), "audio");
  std::string before = ReadHostFile(host);
  for (const StepFailure& failure : failures) {
    SCOPED_TRACE(failure.message);
    boxes.clear();
    FailingFileSteps steps(failure.step, failure.call);
    EXPECT_FALSE(Ops(steps).CreateNewDatabase());
    ASSERT_EQ(boxes.size(), 1u);
    ExpectBoxOf(failure, boxes[0]);
    EXPECT_EQ(status.back(), "The erase failed. The database and the song files were left as they were.");
    EXPECT_EQ(ReadHostFile(host), before);
    EXPECT_TRUE(std::filesystem::exists(sandbox.HostPath("C/Quaverhouse/Songs/Song0000000001.wav")));
    EXPECT_TRUE(Files("C/Quaverhouse", "QHA").empty());
    for (const std::string& backup : Files("C/Quaverhouse/Backup", "BK")) std::filesystem::remove(backup);
  }
}

TEST_F(DatabaseFileOpsTest, NewDatabaseInAnEmptyFolderMakesTheFoldersAndDeletesNothing) {
  std::filesystem::remove_all(sandbox.HostPath("C/Quaverhouse"));
  std::filesystem::create_directories(sandbox.HostPath("C/Quaverhouse"));
  EXPECT_TRUE(Ops().CreateNewDatabase());
  EXPECT_EQ(Sqlite3(host, "select count(*) from SongType;"), "148\n");
  EXPECT_TRUE(Files("C/Quaverhouse/Backup", "BK").empty());
  EXPECT_EQ(status.front(), "Creating Song Database. Please Wait...");
}

// ---- Kills: a backup or a repair ended with kill -9 at a chosen step leaves its work files; the next
// backup removes every one of them (the work copy, its journal, a copy's hidden work file in the
// database folder and in Backup) and never a work file of a process that still runs.

// Stops the process (SIGSTOP) at one step, for the parent to kill it there: `call`-th call of the step.
class StoppingFileSteps : public CFileSteps {
 public:
  enum Step { kSyncAfterCompaction, kCopyHalfway, kRebuild };
  explicit StoppingFileSteps(Step step) : m_step(step) {}
  BOOL SyncFile(LPCSTR path) override {
    if (m_step == kSyncAfterCompaction) raise(SIGSTOP);
    return CFileSteps::SyncFile(path);
  }
  // The copy stopped with half of its bytes in the hidden work file beside the target, named as the
  // platform's copy names it.
  BOOL CopyFile(LPCSTR from, LPCSTR to, BOOL failIfExists) override {
    if (m_step == kCopyHalfway) {
      const std::string bytes = ReadHostFile(qh::HostPathOf(from));
      std::ofstream(qh::CopyWorkName(qh::HostPathOf(to)), std::ios::binary) << bytes.substr(0, bytes.size() / 2);
      raise(SIGSTOP);
    }
    return CFileSteps::CopyFile(from, to, failIfExists);
  }
  void RepairDatabase(LPCSTR path) override {
    if (m_step == kRebuild) {
      // The engine's journal is there while it rewrites the copy.
      std::ofstream(qh::HostPathOf(path) + "-journal") << "journal";
      raise(SIGSTOP);
    }
    CFileSteps::RepairDatabase(path);
  }

 private:
  Step m_step;
};

struct KillPoint {
  const char* name;
  bool repair;  // the step killed is a repair's (else a backup's)
  StoppingFileSteps::Step step;
};

void PrintTo(const KillPoint& point, std::ostream* out) { *out << point.name; }

class KilledFileOps : public DatabaseFileOpsTest, public ::testing::WithParamInterface<KillPoint> {
 protected:
  // The hidden work files of copies in `folder`.
  std::vector<std::string> CopyWorkFiles(const std::string& folder) const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(sandbox.HostPath(folder)))
      if (entry.path().filename().string().find(".qhcopy-") != std::string::npos) names.push_back(entry.path().string());
    return names;
  }
};

TEST_P(KilledFileOps, TheNextBackupRemovesTheWorkFilesAKilledStepLeft) {
  const KillPoint& point = GetParam();
  BuildLibrary(20);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    StoppingFileSteps steps(point.step);
    if (point.repair) Ops(steps).Repair();
    else Ops(steps).Backup();
    _exit(4);
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, WUNTRACED));
  const bool stopped = WIFSTOPPED(status);
  kill(child, SIGKILL);
  if (stopped) waitpid(child, &status, 0);
  ASSERT_TRUE(stopped) << "the step ended (status " << status << ") instead of stopping";
  EXPECT_FALSE(Files("C/Quaverhouse", "QHA").empty() && CopyWorkFiles("C/Quaverhouse").empty() &&
               CopyWorkFiles("C/Quaverhouse/Backup").empty())
      << "the kill left no work file";
  EXPECT_EQ(Sqlite3(host, "PRAGMA integrity_check;"), "ok\n");
  EXPECT_EQ(Sqlite3(host, "select count(*) from Songs;"), "20\n") << "the library is as it was";

  // A copy another process is writing right now, in each folder: the next backup leaves them alone.
  const pid_t living = fork();
  ASSERT_GE(living, 0);
  if (living == 0) {
    for (;;) pause();
  }
  const std::string livingCopies[] = {
      sandbox.HostPath("C/Quaverhouse/.Other.qhd.qhcopy-" + std::to_string(living) + "-00000001"),
      sandbox.HostPath("C/Quaverhouse/Backup/.BKother.qhd.qhcopy-" + std::to_string(living) + "-00000002")};
  for (const std::string& path : livingCopies) WriteHostFile(path, "being written");

  CDatabaseFileOps next = Ops();
  EXPECT_TRUE(next.Backup()) << (boxes.empty() ? "" : boxes.back());
  kill(living, SIGKILL);
  waitpid(living, nullptr, 0);
  EXPECT_TRUE(Files("C/Quaverhouse", "QHA").empty());
  EXPECT_EQ(CopyWorkFiles("C/Quaverhouse"), std::vector<std::string>{livingCopies[0]});
  EXPECT_EQ(CopyWorkFiles("C/Quaverhouse/Backup"), std::vector<std::string>{livingCopies[1]});
  EXPECT_EQ(Sqlite3(host, "PRAGMA integrity_check;"), "ok\n");
  EXPECT_EQ(Sqlite3(host, "select count(*) from Songs;"), "20\n");
}

INSTANTIATE_TEST_SUITE_P(
    Steps, KilledFileOps,
    ::testing::Values(KillPoint{"BackupAfterTheCompaction", false, StoppingFileSteps::kSyncAfterCompaction},
                      KillPoint{"BackupCopyingToTheBackups", false, StoppingFileSteps::kCopyHalfway},
                      KillPoint{"RepairCopyingTheDatabase", true, StoppingFileSteps::kCopyHalfway},
                      KillPoint{"RepairRebuildingTheCopy", true, StoppingFileSteps::kRebuild}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// File steps that ask for a stop (post the quit message a stop signal posts) while one kind of step runs.
class StopAskingSteps : public CFileSteps {
 public:
  enum Step { kFirst, kCopy, kRebuild, kSalvage };  // kFirst: the stop came before the repair began
  explicit StopAskingSteps(Step step) : step_(step) {}
  BOOL CopyFile(LPCSTR from, LPCSTR to, BOOL failIfExists) override {
    ++copies;
    AskIf(kCopy);
    return CFileSteps::CopyFile(from, to, failIfExists);
  }
  void RepairDatabase(LPCSTR path) override {
    AskIf(kRebuild);
    CFileSteps::RepairDatabase(path);
  }
  std::vector<CDaoWorkspace::SalvagedTable> SalvageDatabase(LPCSTR damaged, LPCSTR to) override {
    AskIf(kSalvage);
    return CFileSteps::SalvageDatabase(damaged, to);
  }
  int copies = 0;

 private:
  void AskIf(Step step) {
    if (step == step_ && !asked_) PostQuitMessage(0);
    if (step == step_) asked_ = true;
  }
  Step step_;
  bool asked_ = false;
};

// A stop asked for while the repair runs ends it after the step under way: its work files are
// deleted, the database is as it was byte for byte, no box is shown, and the status names the last
// step done; the quit message stays for the dialog's loop. One that came before the repair began
// copies nothing.
TEST_F(DatabaseFileOpsTest, AStopEndsTheRepairAfterTheStepUnderWayAndLeavesTheDatabase) {
  BuildLibrary(400);
  const std::string sound = ReadHostFile(host);
  struct Case {
    StopAskingSteps::Step step;
    bool damaged;  // a damaged table page: the salvage takes over from the rebuild
    const char* after;
  };
  const Case cases[] = {
      {StopAskingSteps::kFirst, false, "opening the library"},
      {StopAskingSteps::kCopy, false, "copying the database"},
      {StopAskingSteps::kRebuild, false, "rebuilding the indexes of its copy"},
      {StopAskingSteps::kSalvage, true, "reading the rows of the damaged database"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.after);
    WriteHostFile(host, sound);
    if (c.damaged)
      DamagePage(std::stol(Sqlite3(host, "select pageno from dbstat where name = 'Songs' and pagetype = 'leaf' "
                                         "order by pageno limit 1 offset 3;")));
    const std::string before = ReadHostFile(host);
    boxes.clear();
    status.clear();
    StopAskingSteps steps(c.step);
    BOOL repaired = TRUE;
    {
      qh::ui::BusyRun run;
      if (c.step == StopAskingSteps::kFirst) PostQuitMessage(0);
      repaired = Ops(steps).Repair(&run);
    }
    if (c.step == StopAskingSteps::kFirst) {
      EXPECT_EQ(steps.copies, 0) << "a copy made after the stop";
    }
    MSG quit;
    EXPECT_TRUE(PeekMessage(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the stop request stays for its loop";
    EXPECT_FALSE(repaired);
    ASSERT_FALSE(status.empty());
    EXPECT_EQ(status.back(), std::string("The repair was stopped (the program was asked to stop) after ") + c.after +
                                 ". The database was left as it was.");
    EXPECT_EQ(ReadHostFile(host), before);
    EXPECT_TRUE(Files("C/Quaverhouse", "QHA").empty());
    EXPECT_FALSE(std::filesystem::exists(host + ".damaged"));
    EXPECT_TRUE(boxes.empty()) << boxes.front();
  }
}

// Sends the program a stop signal as the engine begins to rebuild the copy's indexes, as a service
// manager's stop lands in the middle of the longest step.
class SignalInTheRebuildSteps : public CFileSteps {
 public:
  void RepairDatabase(LPCSTR path) override {
    kill(getpid(), SIGTERM);
    if (!qh::testing::WaitUntil([] { return qh::ui::StopSignalReceived() == SIGTERM; }, std::chrono::seconds(10),
                                std::chrono::milliseconds(1)))
      _exit(91);
    CFileSteps::RepairDatabase(path);
  }
};

// A stop signal cuts the engine's step under way short, where it waited for the step's end (the rebuild of
// a large library's every index and its full check take half a minute on a loaded machine): every step
// works on a copy, so the repair stops after the step before it, with the database as it was. A signal
// stays with the process that took it: the case runs in a process of its own.
TEST_F(DatabaseFileOpsTest, AStopSignalCutsTheRebuildOfTheCopyShort) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  BuildLibrary(400);
  const std::string before = ReadHostFile(host);
  EXPECT_EXIT(
      {
        alarm(60);
        if (!qh::ui::InstallStopSignals()) _exit(90);
        SignalInTheRebuildSteps steps;
        BOOL repaired = TRUE;
        {
          qh::ui::BusyRun run;
          repaired = Ops(steps).Repair(&run);
        }
        const std::string said = status.empty() ? std::string() : std::string(status.back());
        std::fprintf(stderr, "status: %s\n", said.c_str());
        if (repaired) _exit(92);
        if (said != "The repair was stopped (the program was asked to stop) after copying the database. "
                    "The database was left as it was.")
          _exit(93);
        if (ReadHostFile(host) != before) _exit(94);
        if (!Files("C/Quaverhouse", "QHA").empty()) _exit(95);
        if (!boxes.empty()) _exit(96);
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
