// The engine error numbers: opening (3024, 3045, 3343, 3049), rules of the fields (3163, 3314,
// 3022, 3349) and misuse of the objects (3020, 3021, 3061, 3075, 3078, 3219, 3265, 3012).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "platform/core/testing/RunShell.h"
#include "platform/core/testing/Sqlite3Tool.h"

#include "platform/dao/tests/DaoTestSupport.h"

namespace qh::dao::testing {
namespace {

// Each test starts with a closed m_db. MakeDatabase writes a database with one song and then
// closes m_db, so that the locking tests see no open by the fixture itself.
class DaoOpenErrors : public DaoTest {
 protected:
  void MakeDatabase() {
    CreateSongDatabase();
    AddSong(1, "Yesterday", "The Beatles", "Help!", "Rock");
    m_db.Close();
  }
  // Opens a fresh CDaoDatabase, which lives only inside the lambda, and returns the number
  // DaoErrorOf reports. The tests read 0 as "the open went through".
  long OpenError(BOOL exclusive = FALSE, BOOL readOnly = FALSE) {
    return DaoErrorOf([&] {
      CDaoDatabase db;
      db.Open(DbPath().c_str(), exclusive, readOnly, "");
    });
  }
};

TEST_F(DaoOpenErrors, MissingFileIs3024) {
  CString description;
  // DaoErrorOf also fills description, which must quote the missing path. m_db must stay closed
  // after the failure.
  EXPECT_EQ(DaoErrorOf([&] { m_db.Open("C:\\nowhere.qhd", TRUE, FALSE, ""); }, &description), kDaoErrFileNotFound);
  EXPECT_EQ(description, "Could not find file 'C:\\nowhere.qhd'.");
  EXPECT_FALSE(m_db.IsOpen());
}

// Code that handles every framework exception alike catches the engine's as a CException*.
TEST_F(DaoOpenErrors, EngineErrorsAreFrameworkExceptions) {
  // Zeroed, so the final check compares an empty text if nothing was caught, rather than stray
  // bytes.
  char text[128] = {};
  try {
    m_db.Open("C:\\nowhere.qhd", FALSE, FALSE, "");
    // ADD_FAILURE, unlike FAIL, lets the test go on to the check of text.
    ADD_FAILURE() << "no exception";
  } catch (CException* e) {
    ASSERT_NE(dynamic_cast<CDaoException*>(e), nullptr);
    EXPECT_TRUE(e->GetErrorMessage(text, sizeof text));
    // The exception is caught by pointer, so the handler must call Delete on it.
    e->Delete();
  }
  // GetErrorMessage puts the error number in parentheses after the description.
  EXPECT_STREQ(text, "Could not find file 'C:\\nowhere.qhd'. (3024)");
  // Ten bytes hold nine characters and the terminator, so the message is cut to "Could not", and
  // GetErrorMessage still returns TRUE.
  char cut[10] = {};
  CDaoException exception(kDaoErrFileNotFound, "Could not find file 'x'.", "DAO.Workspace");
  EXPECT_TRUE(exception.GetErrorMessage(cut, sizeof cut));
  EXPECT_STREQ(cut, "Could not");
}

TEST_F(DaoOpenErrors, CreateRefusesAnExistingFileAndAMissingFolder) {
  MakeDatabase();
  CDaoDatabase again;
  // The file MakeDatabase left is never overwritten, and a path in a folder that does not exist
  // fails too. Neither failure leaves again open.
  EXPECT_EQ(DaoErrorOf([&] { again.Create(DbPath().c_str()); }), kDaoErrDatabaseExists);
  EXPECT_EQ(DaoErrorOf([&] { again.Create("C:\\no folder\\new.qhd"); }), 3044);
  EXPECT_FALSE(again.IsOpen());
}

TEST_F(DaoOpenErrors, ReadOnlyOpenRefusesWrites) {
  MakeDatabase();
  // The arguments are exclusive FALSE and readOnly TRUE. Both the database's Execute and a
  // dynaset's Edit then fail with kDaoErrReadOnly.
  m_db.Open(DbPath().c_str(), FALSE, TRUE, "");
  EXPECT_FALSE(m_db.CanUpdate());
  EXPECT_EQ(DaoErrorOf([&] { m_db.Execute("Delete From Songs"); }), kDaoErrReadOnly);
  CDaoRecordset rs(&m_db);
  rs.Open(dbOpenDynaset, "Select SongID From Songs");
  EXPECT_FALSE(rs.CanUpdate());
  EXPECT_EQ(DaoErrorOf([&] { rs.Edit(); }), kDaoErrReadOnly);
}

// Two pipes order the steps. The child writes one byte on ready once it holds the file
// exclusively. The parent then tries three opens and writes on release, which lets the child end.
TEST_F(DaoOpenErrors, FileHeldByAnotherProcessIs3045) {
  MakeDatabase();
  int ready[2];
  int release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  // Child: status 1 means the open threw, 2 or 3 that a pipe failed, and 0 success. The exit
  // status is the child's only report to the parent.
  if (child == 0) {
    int status = 1;
    try {
      CDaoDatabase db;
      db.Open(DbPath().c_str(), TRUE, FALSE, "");
      status = 0;
      char byte = 1;
      if (write(ready[1], &byte, 1) != 1) status = 2;
      if (read(release[0], &byte, 1) != 1) status = 3;
    } catch (CDaoException* e) {
      e->Delete();
    }
    _exit(status);
  }
  char byte = 0;
  // Blocks until the child holds the file, so the three opens below never race the child's open.
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  EXPECT_EQ(OpenError(TRUE), kDaoErrFileInUse);
  EXPECT_EQ(OpenError(FALSE), kDaoErrFileInUse);
  EXPECT_EQ(OpenError(FALSE, TRUE), kDaoErrFileInUse);
  ASSERT_EQ(write(release[1], &byte, 1), 1);
  int status = -1;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The child has been reaped, so nothing holds the file any more.
  EXPECT_EQ(OpenError(TRUE), 0);  // free again once the other program has ended
  for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
}

// The parent holds a shared open. The forked child expects an exclusive open to be refused and a
// shared one to succeed, and it folds both results into one exit status.
TEST_F(DaoOpenErrors, AnotherProcessIsRefusedAnExclusiveOpenWhileSharedOpensMix) {
  MakeDatabase();
  m_db.Open(DbPath().c_str(), FALSE, FALSE, "");
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    long exclusive = OpenError(TRUE);
    long shared = OpenError(FALSE);
    _exit(exclusive == kDaoErrFileInUse && shared == 0 ? 0 : 1);
  }
  int status = -1;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Within one process a shared open of a file that is already open exclusively succeeds.
TEST_F(DaoOpenErrors, OneProgramMayOpenItsExclusiveFileAgain) {
  MakeDatabase();
  m_db.Open(DbPath().c_str(), TRUE, FALSE, "");
  CDaoDatabase second;
  EXPECT_EQ(DaoErrorOf([&] { second.Open(DbPath().c_str(), FALSE, FALSE, ""); }), 0);
  EXPECT_TRUE(second.IsOpen());
}

// HostPath is written while OpenError opens DbPath, so both name the same file. A text file and a
// truncated, zero-byte file both give kDaoErrUnrecognizedFormat.
TEST_F(DaoOpenErrors, NonDatabaseFilesAre3343) {
  std::ofstream(HostPath()) << "This is a text file, not a database; it is long enough to hold a header.\n";
  EXPECT_EQ(OpenError(), kDaoErrUnrecognizedFormat);
  std::ofstream(HostPath(), std::ios::trunc).close();
  EXPECT_EQ(OpenError(), kDaoErrUnrecognizedFormat);
}

TEST_F(DaoOpenErrors, DamagedFileIs3049) {
  MakeDatabase();
  {
    // The stream's scope closes it before the open, so the bytes are on disk.
    std::fstream file(HostPath(), std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(100);  // the first page's tree header, after the file header
    std::string garbage(400, '\xEE');
    file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
  }
  EXPECT_EQ(OpenError(), kDaoErrCorrupt);
}

// A change cut short (its process killed half-way through a transaction big enough that pages of the file
// were written) leaves its journal, which the next open that may write rolls back. One that cannot, because
// the file, its journal or its folder cannot be written, leaves a whole file: 3027, naming what cannot be
// written and why, never 3049. Once it can be written the change is rolled back.
struct UnfinishedChangeCase {
  const char* name;
  const char* unchangeable;  // what chattr +i makes unchangeable: "file", "journal", "folder" or none
  // Passed as readOnly to the exclusive open.
  BOOL readOnly;
  // Error expected from that open; 0 where it succeeds and rolls the change back.
  long code;
  const char* said;  // what the description says cannot be written, after "because "
};

// Lets gtest print a case by its name alone.
void PrintTo(const UnfinishedChangeCase& c, std::ostream* out) { *out << c.name; }

class DaoUnfinishedChange : public DaoOpenErrors, public ::testing::WithParamInterface<UnfinishedChangeCase> {
 protected:
  // SQLite's rollback journal sits beside the file with "-journal" appended.
  std::string Journal() const { return HostPath() + "-journal"; }
  // cache_size=2 makes SQLite spill dirty pages into the file before commit, and the 3000 rows of
  // 300 random bytes are enough to spill. The .shell command then kills its parent, the sqlite3
  // process, mid-transaction, and the journal stays behind.
  void CutAChangeShort() {
    MakeDatabase();
    qh::testing::RunShell("sqlite3 '" + HostPath() +
                          "' 'PRAGMA cache_size=2;' 'BEGIN;' 'CREATE TABLE Unfinished AS WITH RECURSIVE n(i) AS (SELECT 1 "
                          "UNION ALL SELECT i + 1 FROM n WHERE i < 3000) SELECT i, randomblob(300) AS b FROM n;' "
                          "'UPDATE Songs SET SongName = upper(SongName);' '.shell kill -9 $PPID'");
  }
  // "Yesterday\n0\n" means the uppercase update and the Unfinished table were both rolled back.
  std::string Whole() const {
    return qh::testing::Sqlite3(HostPath(), "SELECT SongName FROM Songs; SELECT count(*) FROM sqlite_master WHERE name = 'Unfinished';");
  }
};

TEST_P(DaoUnfinishedChange, ThatCannotBeRolledBackIsNoDamage) {
  // chattr +i needs root, so without it the test skips rather than fails.
  if (geteuid() != 0) GTEST_SKIP() << "skipped: making a file unchangeable (chattr +i) needs root";
  const UnfinishedChangeCase& c = GetParam();
  CutAChangeShort();
  // A non-empty journal proves the kill landed inside the transaction.
  ASSERT_TRUE(std::filesystem::exists(Journal()) && std::filesystem::file_size(Journal()) > 0) << "no change was cut short";
  const std::string what = c.unchangeable;
  // Empty for the AllWritable cases, where nothing is made unchangeable.
  const std::string path = what == "file" ? HostPath() : what == "journal" ? Journal()
                           : what == "folder" ? std::filesystem::path(HostPath()).parent_path().string() : std::string();
  // A null shared_ptr with a deleter acts as a scope guard. chattr -i runs on reset() below, or
  // when a failed ASSERT leaves the test early.
  std::shared_ptr<void> writable;
  if (!path.empty()) {
    ASSERT_TRUE(qh::testing::ShellSucceeds("chattr +i '" + path + "'"));
    writable = std::shared_ptr<void>(nullptr, [path](void*) { qh::testing::RunShell("chattr -i '" + path + "'"); });
  }
  CString description;
  EXPECT_EQ(DaoErrorOf([&] {
              CDaoDatabase db;
              db.Open(DbPath().c_str(), TRUE, c.readOnly, "");
            }, &description),
            c.code)
      << description.GetString();
  // A refused open must name the journal, what cannot be written, its path and the system's
  // reason. The journal must still exist, since nothing was rolled back.
  if (c.code != 0) {
    EXPECT_NE(description.Find("an unfinished change (its journal " + CString(Journal().c_str()) + ") cannot be rolled back"), -1)
        << description.GetString();
    const std::string because = std::string("because ") + c.said + " " + path + " cannot be written (Operation not permitted)";
    EXPECT_NE(description.Find(because.c_str()), -1) << description.GetString();
    EXPECT_TRUE(std::filesystem::exists(Journal()));
  }
  writable.reset();
  // With everything writable again, the exclusive open succeeds in every case. It rolls the change
  // back and removes the journal.
  EXPECT_EQ(OpenError(TRUE), 0);
  EXPECT_EQ(Whole(), "Yesterday\n0\n");
  EXPECT_FALSE(std::filesystem::exists(Journal()));
}

const UnfinishedChangeCase kUnfinishedChanges[] = {
    {"FileUnchangeable", "file", FALSE, kDaoErrReadOnly, "the file"},
    {"FileUnchangeableOpenedReadOnly", "file", TRUE, kDaoErrReadOnly, "the file"},
    {"JournalUnchangeable", "journal", FALSE, kDaoErrReadOnly, "its journal"},
    {"FolderUnchangeable", "folder", FALSE, kDaoErrReadOnly, "its folder"},
    {"AllWritable", "", FALSE, 0, nullptr},
    // A reader rolls the change back as a writer does, rather than refuse a whole file.
    {"AllWritableOpenedReadOnly", "", TRUE, 0, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Opens, DaoUnfinishedChange, ::testing::ValuesIn(kUnfinishedChanges),
                         [](const auto& info) { return std::string(info.param.name); });

// Each test starts with song 1. ExecuteError passes dbFailOnError, so a broken rule raises and its
// number comes back; 0 means the statement succeeded.
class DaoRuleErrors : public DaoTest {
 protected:
  void SetUp() override {
    CreateSongDatabase();
    AddSong(1, "Yesterday", "The Beatles", "Help!", "Rock");
  }
  long ExecuteError(const std::string& sql) {
    return DaoErrorOf([&] { m_db.Execute(sql.c_str(), dbFailOnError); });
  }
};

TEST_F(DaoRuleErrors, FieldTooSmallIs3163) {
  // SongName holds at most 80 characters: 81 fails, while the 80 of substr(1) pass.
  std::string longName(81, 'x');
  EXPECT_EQ(ExecuteError("Update Songs Set SongName = '" + longName + "' Where SongID = 1"), kDaoErrFieldTooSmall);
  EXPECT_EQ(ExecuteError("Update Songs Set SongName = '" + longName.substr(1) + "' Where SongID = 1"), 0);
  CDaoRecordset rs(&m_db);
  rs.Open(dbOpenDynaset, "Select SongID, SongName From Songs Where SongID = 1");
  rs.Edit();
  // A recordset checks the length at SetFieldValue, not at Update. CancelUpdate ends the open
  // edit.
  EXPECT_EQ(DaoErrorOf([&] { rs.SetFieldValue(1, longName.c_str()); }), kDaoErrFieldTooSmall);
  rs.CancelUpdate();
}

TEST_F(DaoRuleErrors, RequiredNullIs3314) {
  CString description;
  // The insert leaves SongName out, and the description names the field as Songs.SongName.
  EXPECT_EQ(DaoErrorOf([&] { m_db.Execute("Insert Into Songs (SongID, SongArtist, SongGUID) Values (2, 'x', 'g2')"); },
                       &description),
            kDaoErrRequired);
  EXPECT_NE(description.Find("Songs.SongName"), -1) << description;
  CDaoRecordset rs(&m_db);
  rs.Open(dbOpenDynaset, "Select SongID, SongName, SongArtist, SongGUID From Songs Where SongID = 1");
  rs.Edit();
  rs.SetFieldValueNull("SongArtist");
  EXPECT_EQ(DaoErrorOf([&] { rs.Update(); }), kDaoErrRequired);
  // After a failed Update the edit stays open, so a corrected value can be set and Update called
  // again.
  EXPECT_EQ(rs.GetEditMode(), dbEditInProgress);  // the edit stays open for a correction
  rs.SetFieldValue("SongArtist", "Someone");
  rs.Update();
  EXPECT_STREQ(rs.GetFieldValue("SongArtist").Text(), "Someone");
}

TEST_F(DaoRuleErrors, DuplicateKeyIs3022EvenInAnotherCase) {
  // 'ROCK' clashes with the stored 'Rock', so key comparison ignores case.
  EXPECT_EQ(ExecuteError("Insert Into SongGenre (SongID, SongGenre, PrimaryGenre) Values (1, 'ROCK', False)"),
            kDaoErrDuplicateKey);
  EXPECT_EQ(ExecuteError("Insert Into SongGenre (SongID, SongGenre, PrimaryGenre) Values (1, 'Pop', False)"), 0);
  // SongID 2 is new, so the clash is on SongGUID with song 1's.
  EXPECT_EQ(ExecuteError("Insert Into Songs (SongID, SongName, SongArtist, SongGUID) Values (2, 'a', 'b', "
                         "'{00000001-0000-0000-0000-000000000000}')"),
            kDaoErrDuplicateKey);
}

TEST_F(DaoRuleErrors, NumberOutOfItsFieldIs3349) {
  // 40000 lies past the 16-bit range of SongCdTrack, which reads back as VT_I2. Execute and
  // SetFieldValue both give kDaoErrNumericOverflow, and text that is no number gives
  // kDaoErrConversion.
  EXPECT_EQ(ExecuteError("Update Songs Set SongCdTrack = 40000 Where SongID = 1"), kDaoErrNumericOverflow);
  CDaoRecordset rs(&m_db);
  rs.Open(dbOpenDynaset, "Select SongCdTrack From Songs Where SongID = 1");
  rs.Edit();
  EXPECT_EQ(DaoErrorOf([&] { rs.SetFieldValue(0, COleVariant(static_cast<LONG>(40000))); }), kDaoErrNumericOverflow);
  EXPECT_EQ(DaoErrorOf([&] { rs.SetFieldValue(0, "twelve"); }), kDaoErrConversion);
  rs.SetFieldValue(0, "12");
  rs.Update();
  EXPECT_EQ(rs.GetFieldValue(0).vt, VT_I2);
  EXPECT_EQ(rs.GetFieldValue(0).iVal, 12);
}

TEST_F(DaoRuleErrors, MisusedObjectsRaiseTheirNumbers) {
  EXPECT_EQ(ExecuteError("Select * Form Songs"), kDaoErrSyntaxInExpression);
  EXPECT_EQ(ExecuteError("Delete From NoSuchTable"), kDaoErrNoSuchTable);
  // [pId] names no field, so it becomes a parameter that has no value.
  EXPECT_EQ(ExecuteError("Update Songs Set SongName = 'x' Where SongID = [pId]"), kDaoErrTooFewParameters);
  EXPECT_EQ(ExecuteError("Select * From Songs"), 3065);
  CDaoRecordset rs(&m_db);
  // Forward-only: MovePrev is refused, and Update without Edit or AddNew fails. Only song 1
  // exists, so one MoveNext reaches EOF, after which reading and moving both fail.
  rs.Open(dbOpenSnapshot, "Select SongID From Songs", dbForwardOnly);
  EXPECT_EQ(DaoErrorOf([&] { rs.MovePrev(); }), kDaoErrInvalidOperation);
  EXPECT_EQ(DaoErrorOf([&] { rs.GetFieldValue("NoSuchField"); }), kDaoErrItemNotFound);
  EXPECT_EQ(DaoErrorOf([&] { rs.Update(); }), kDaoErrUpdateWithoutEdit);
  rs.MoveNext();
  EXPECT_TRUE(rs.IsEOF());
  EXPECT_EQ(DaoErrorOf([&] { rs.GetFieldValue(0); }), kDaoErrNoCurrentRecord);
  EXPECT_EQ(DaoErrorOf([&] { rs.MoveNext(); }), kDaoErrNoCurrentRecord);
  CDaoRecordset snapshot(&m_db);
  snapshot.Open(dbOpenSnapshot, "Select SongID From Songs");
  // A snapshot is not updatable even without dbReadOnly.
  EXPECT_EQ(DaoErrorOf([&] { snapshot.AddNew(); }), kDaoErrReadOnly);
  CDaoQueryDef query(&m_db);
  EXPECT_EQ(DaoErrorOf([&] { query.Open("qryMissing"); }), kDaoErrItemNotFound);
  // The name is already stored, so Append fails with kDaoErrObjectExists.
  query.Create("qryGetSongDetail", "Select * From Songs");
  EXPECT_EQ(DaoErrorOf([&] { query.Append(); }), kDaoErrObjectExists);
}

TEST_F(DaoRuleErrors, ErrorListCarriesTheStorageEngineMessageSecond) {
  try {
    m_db.Execute("Insert Into SongGenre (SongID, SongGenre) Values (1, 'rock')", dbFailOnError);
    FAIL() << "no exception";
  } catch (CDaoException* e) {
    // The list holds two entries. GetErrorInfo(1) reloads m_pErrorInfo with the second one,
    // SQLite's own message.
    ASSERT_EQ(e->GetErrorCount(), 2);
    EXPECT_EQ(e->m_pErrorInfo->m_lErrorCode, kDaoErrDuplicateKey);
    EXPECT_EQ(e->m_pErrorInfo->m_strSource, "DAO.Database");
    e->GetErrorInfo(1);
    EXPECT_EQ(e->m_pErrorInfo->m_strSource, "SQLite");
    EXPECT_NE(e->m_pErrorInfo->m_strDescription.Find("UNIQUE"), -1);
    e->Delete();
  }
}

}  // namespace
}  // namespace qh::dao::testing
