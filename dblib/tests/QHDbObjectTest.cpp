// The song database object itself: opening with the version check, the engine's error numbers,
// error texts, transactions, closing, the guard on a closed object and the retry of error 3075.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "dblib/DaoStep.h"
#include "dblib/QuavParmsSet.h"
#include "dblib/tests/NextDaoStepFails.h"
#include "dblib/tests/SongDbFixture.h"
#include "platform/core/Paths.h"

namespace qh::dblib::testing {
namespace {

// Adds nothing to SongDbTest; each test starts with `db` already open on kDbPath, as the first
// test's checks show, and uses the fixture's Execute, AddSong and last-error helpers.
class QHDbObjectTest : public SongDbTest {};

// A newly made file must report version 4, expect version 4, and leave a live engine handle behind
// the object.
TEST_F(QHDbObjectTest, NewFileOpensWithVersion4) {
  EXPECT_EQ(4.0, db.GetDatabaseVersion());
  EXPECT_EQ(4.0, db.GetExpectedVersion());
  EXPECT_NE(nullptr, db.GetDatabase());
}

// stored is the text written into the DatabaseVersion row, openResult is what Open must answer (1
// accepted, 0 refused), and version is what GetDatabaseVersion reads back afterwards.
struct VersionCase {
  const char* stored;  // nullptr: no DatabaseVersion row
  int openResult;
  double version;
  // The refusal's text: another version is upgraded; a lost row (none, or one without a value) is made again.
  int error = QHDB_ERR_VERSION;
};
class QHDbVersionTest : public SongDbTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(QHDbVersionTest, VersionTextReadsAsANumber) {
  // A null `stored` deletes the row outright; any other text, the empty one included, overwrites
  // the row's value in place.
  if (GetParam().stored == nullptr)
    Execute("Delete From QuavParms Where ParmName = 'DatabaseVersion';");
  else
    Execute((CString("Update QuavParms Set ParmValue = '") + GetParam().stored + "' Where ParmName = 'DatabaseVersion';"));
  // Closing first makes the Open below start from a closed object, so it is the reopen that reads
  // the edited row.
  db.Close();
  EXPECT_EQ(GetParam().openResult, db.Open(kDbPath, TRUE, FALSE));
  EXPECT_EQ(GetParam().version, db.GetDatabaseVersion());
  // Only a refusal has its text checked: the text is the library's own entry for the case's error,
  // and the code stays 0 because the engine itself reported nothing.
  if (GetParam().openResult == 0) {
    EXPECT_EQ(QhdbText(GetParam().error), LastErrorText());
    EXPECT_EQ(0, LastErrorCode());
    EXPECT_NE(nullptr, db.GetDatabase()) << "a wrong version leaves the file open for the caller to close";
  }
}

// "04.00", "4.0", "4" and " 4.00x" all read as 4.0 and open, so a leading blank and trailing
// letters do not stop the read. "02.70" reads 2.7 and "4.01" reads 4.01; both are refused with the
// default QHDB_ERR_VERSION. A deleted row and an empty value both read 0.0 and are refused with
// QHDB_ERR_NO_VERSION_ROW.
INSTANTIATE_TEST_SUITE_P(Versions, QHDbVersionTest,
                         ::testing::Values(VersionCase{"04.00", 1, 4.0}, VersionCase{"4.0", 1, 4.0},
                                           VersionCase{"4", 1, 4.0}, VersionCase{" 4.00x", 1, 4.0},
                                           VersionCase{"02.70", 0, 2.7}, VersionCase{"4.01", 0, 4.01},
                                           VersionCase{nullptr, 0, 0.0, QHDB_ERR_NO_VERSION_ROW},
                                           VersionCase{"", 0, 0.0, QHDB_ERR_NO_VERSION_ROW}));

TEST_F(QHDbObjectTest, MissingFileGives3024WithTheEnginesText) {
  tQHDb other;
  // The path does not exist; the call returns 0 and the number 3024 comes from the engine.
  EXPECT_EQ(0, other.Open("C:\\Quaverhouse\\Missing.qhd", FALSE, FALSE));
  CString text;
  EXPECT_EQ(3024, other.GetLastError(text));
  EXPECT_FALSE(text.IsEmpty());
  // The text must not contain the "QHDB: " marker, so the engine's own description is what
  // GetLastError hands back.
  EXPECT_EQ(std::string::npos, text.str().find("QHDB: "));
  // Close on an object whose Open failed still answers 1.
  EXPECT_EQ(1, other.Close());
}

// name labels the test instance; spoil rewrites the database file through its host path.
struct BadFileCase {
  const char* name;
  std::function<void(const std::string&)> spoil;
};
class QHDbBadFileTest : public SongDbTest, public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(QHDbBadFileTest, IsReportedAsDamagedOrNotADatabase) {
  // The fixture's handle is closed first so the file is not held open while it is spoiled.
  db.Close();
  std::string host = HostPathOf(kDbPath);
  GetParam().spoil(host);
  tQHDb other;
  EXPECT_EQ(0, other.Open(kDbPath, TRUE, FALSE));
  CString text;
  LONG code = other.GetLastError(text);
  // Any spoiled file may be reported with either number; the test does not tie a number to a case.
  EXPECT_TRUE(code == 3049 || code == 3343) << code << " " << text.str();
  EXPECT_FALSE(text.IsEmpty());
}

// Opening with in|out and no trunc keeps the file's length and content, so only the given bytes
// are replaced. If the file is missing, the stream fails and nothing is written.
void OverwriteAt(const std::string& path, long offset, const std::string& bytes) {
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(offset);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Three spoilings: the whole file replaced by plain text padded past 4000 bytes, three bytes
// overwritten at offset 16, and 3000 bytes overwritten from offset 100. The name generator turns
// each case's name into the test name.
INSTANTIATE_TEST_SUITE_P(
    Files, QHDbBadFileTest,
    ::testing::Values(BadFileCase{"NotADatabase",
                                  [](const std::string& path) {
                                    // The temporary stream truncates the file, and it is flushed
                                    // and closed at the end of the statement, before the reopen.
                                    std::ofstream(path, std::ios::trunc) << "This is a playlist, not a database.\n"
                                                                         << std::string(4000, 'x');
                                  }},
                      BadFileCase{"DamagedHeader", [](const std::string& path) { OverwriteAt(path, 16, "\x03\x00\x07"); }},
                      BadFileCase{"DamagedSchemaPage",
                                  [](const std::string& path) { OverwriteAt(path, 100, std::string(3000, '\xA5')); }}),
    [](const auto& info) { return std::string(info.param.name); });

// A forked child opens the file and keeps it. The `ready` pipe carries the child's open result to
// the parent, and the `release` pipe tells the child when to let go.
TEST_F(QHDbObjectTest, FileHeldByAnotherProcessGives3045) {
  db.Close();
  int ready[2];
  int release[2];
  ASSERT_EQ(0, pipe(ready));
  ASSERT_EQ(0, pipe(release));
  pid_t child = fork();
  ASSERT_GE(child, 0);
  // In the child, `holder` keeps the file until a byte arrives on `release`. _exit then ends the
  // process without returning into the test body or the fixture's teardown.
  if (child == 0) {
    tQHDb holder;
    char flag = holder.Open(kDbPath, TRUE, FALSE) == 1 ? 'y' : 'n';
    (void)!write(ready[1], &flag, 1);
    char done;
    (void)!read(release[0], &done, 1);
    holder.Close();
    _exit(0);
  }
  char flag = 0;
  // The parent blocks until the child has tried its open. A 'y' is required, otherwise the refusal
  // below would not be about a held file.
  ASSERT_EQ(1, read(ready[0], &flag, 1));
  ASSERT_EQ('y', flag);
  tQHDb second;
  EXPECT_EQ(0, second.Open(kDbPath, TRUE, FALSE));
  // The lambda keeps GetLastError's text out-parameter local, so only the number is compared.
  EXPECT_EQ(3045, LONG{[&] {
              CString text;
              return second.GetLastError(text);
            }()});
  (void)!write(release[1], "x", 1);
  int status = 0;
  waitpid(child, &status, 0);
  // The same object whose first Open failed can open successfully once the file is free.
  EXPECT_EQ(1, second.Open(kDbPath, TRUE, FALSE)) << "the file is free once the holder has gone";
  // The parent closes all four pipe ends; the child's copies went with its exit.
  for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
}

// The nested BeginTrans is refused without ending the outer one. The rollback then removes the
// song added inside, and a fresh BeginTrans after it is accepted again.
TEST_F(QHDbObjectTest, SecondBeginTransIsRefusedAndTheFirstStaysOpen) {
  ASSERT_EQ(1, db.BeginTrans());
  EXPECT_EQ(0, db.BeginTrans());
  EXPECT_EQ(QhdbText(QHDB_ERR_IN_TRANSACTION), LastErrorText());
  EXPECT_EQ(0, LastErrorCode());
  EXPECT_TRUE(db.IsInTransaction());
  ASSERT_GT(AddSong("Inside", "Artist"), 0);
  EXPECT_EQ(1, db.Rollback());
  EXPECT_FALSE(db.IsInTransaction());
  EXPECT_EQ(0, db.CountSongs("")) << "the rollback of the first transaction removed the song";

  ASSERT_EQ(1, db.BeginTrans());
  ASSERT_GT(AddSong("Kept", "Artist"), 0);
  EXPECT_EQ(1, db.CommitTrans());
  EXPECT_EQ(1, db.CountSongs(""));
}

// With no transaction open, both calls answer 0 and leave the library's own text with code 0.
TEST_F(QHDbObjectTest, CommitOrRollbackWithoutBeginTransGivesText9) {
  EXPECT_EQ(0, db.CommitTrans());
  EXPECT_EQ(QhdbText(QHDB_ERR_NO_TRANSACTION), LastErrorText());
  EXPECT_EQ(0, db.Rollback());
  EXPECT_EQ(QhdbText(QHDB_ERR_NO_TRANSACTION), LastErrorText());
  EXPECT_EQ(0, LastErrorCode());
}

// Closing inside a transaction ends it and drops the engine handle. A second Close on the closed
// object still answers 1.
TEST_F(QHDbObjectTest, CloseTwiceReturnsOneAndClearsTheTransaction) {
  ASSERT_EQ(1, db.BeginTrans());
  EXPECT_EQ(1, db.Close());
  EXPECT_FALSE(db.IsInTransaction());
  EXPECT_EQ(nullptr, db.GetDatabase());
  EXPECT_EQ(1, db.Close());
}

// Open on an object that is already open answers 1 and throws away the song list opened before.
// NextSong then answers -2, while on a never-opened object it answers -1 (see the closed cases).
TEST_F(QHDbObjectTest, OpeningAgainReplacesTheOpenDatabase) {
  ASSERT_EQ(1, db.OpenSongList(""));
  EXPECT_EQ(1, db.Open(kDbPath, TRUE, FALSE));
  tSong song;
  EXPECT_EQ(-2, db.NextSong(&song)) << "the cursors of the earlier open are gone";
}

TEST_F(QHDbObjectTest, ParameterRecordsetReadsOneRowThroughItsFilter) {
  // ReadParameterNumber reads a QuavParms value as a number; a missing row reads as 0.0.
  EXPECT_EQ(4.0, ReadParameterNumber(db.GetDatabase(), "DatabaseVersion"));
  EXPECT_EQ(0.0, ReadParameterNumber(db.GetDatabase(), "LoadDate")) << "no such row";
  Execute("Update QuavParms Set ParmValue = '4.0' Where ParmName = 'DatabaseVersion';");
  EXPECT_EQ(4.0, ReadParameterNumber(db.GetDatabase(), "DatabaseVersion")) << "trailing zeros do not matter";

  CQuavParmsSet parms(db.GetDatabase());
  // The recordset binds two fields, reads the QuavParms table by default, and names a fixed
  // default database path.
  EXPECT_EQ(2u, parms.m_nFields);
  EXPECT_EQ("QuavParms", parms.GetDefaultSQL().str());
  EXPECT_EQ("C:\\Quaverhouse\\Quaverhouse.qhd", parms.GetDefaultDBName().str());
  // The filter is written in lower case, but it matches the stored 'VersionJukebox' because the
  // engine's = ignores case.
  parms.m_strFilter = "ParmName = 'versionjukebox'";
  // A forward-only snapshot: exactly one row, then EOF after one MoveNext.
  parms.Open(dbOpenSnapshot, nullptr, dbForwardOnly);
  ASSERT_FALSE(parms.IsEOF());
  EXPECT_EQ("VersionJukebox", parms.m_ParmName.str());
  EXPECT_EQ("YES", parms.m_ParmValue.str());
  parms.MoveNext();
  EXPECT_TRUE(parms.IsEOF());
  parms.Close();
}

TEST_F(QHDbObjectTest, EngineVersionNamesTheObjectModelVersion) {
  // Both overloads must give the same text, and that text must begin with a number of at least
  // 3.5.
  CString version = db.GetEngineVersion();
  EXPECT_GE(std::strtod(version, nullptr), 3.5) << version.str();
  CString copied;
  db.GetEngineVersion(copied);
  EXPECT_EQ(version, copied);
}

TEST_F(QHDbObjectTest, DaoFailureKeepsTheFirstErrorsNumberAndDescription) {
  // An unknown column and a dangling "Order By" make the list query fail. The kept code is above
  // 3000 and carries no "QHDB: " marker, so the engine's first error is what is reported.
  EXPECT_EQ(0, db.OpenSongList("Where A.NoSuchColumn = 1 Order By"));
  CString text;
  LONG code = db.GetLastError(text);
  EXPECT_GT(code, 3000);
  EXPECT_FALSE(text.IsEmpty());
  EXPECT_EQ(std::string::npos, text.str().find("QHDB: "));
}

// Every method on an object without a database: text 5, code 0, its failure result.
struct ClosedCase {
  // name labels the instance; call runs one method and folds its result into a LONG; expected is
  // that method's failure answer on an object that was never opened.
  const char* name;
  std::function<LONG(tQHDb&)> call;
  LONG expected;
};
// Not derived from SongDbTest, so the object under test never has a database.
class QHDbClosedTest : public ::testing::TestWithParam<ClosedCase> {};

TEST_P(QHDbClosedTest, FailsWithText5) {
  tQHDb closed;
  EXPECT_EQ(GetParam().expected, GetParam().call(closed));
  CString text;
  // GetLastError answers 0 and its text is the table entry for QHDB_ERR_NOT_INITIALIZED.
  EXPECT_EQ(0, closed.GetLastError(text));
  EXPECT_EQ(kQHDbErrorTexts[QHDB_ERR_NOT_INITIALIZED], text.str());
}

// Captureless lambdas cannot reach locals, so these globals serve as out-parameters; their values
// are never checked.
tSong g_song;
CString g_text, g_text2, g_text3;
LONG g_long, g_long2, g_long3;
SHORT g_short, g_short2;

// Methods that answer an id, a count or a status number fail with -1 (AddSong, DeleteSong,
// NextSong, the category and uncompressed opens, the genre calls, SaveVolume). Boolean ones fail
// with 0, as do CountSongs, a null OpenSongCursor and an empty GetEngineVersion.
INSTANTIATE_TEST_SUITE_P(
    Methods, QHDbClosedTest,
    ::testing::Values(
        ClosedCase{"GetSongDetail", [](tQHDb& d) { return LONG(d.GetSongDetail(1, &g_song)); }, 0},
        ClosedCase{"AddSong", [](tQHDb& d) { return d.AddSong(&g_song); }, -1},
        ClosedCase{"UpdateSong", [](tQHDb& d) { return LONG(d.UpdateSong(&g_song)); }, 0},
        ClosedCase{"DeleteSong", [](tQHDb& d) { return d.DeleteSong(1); }, -1},
        ClosedCase{"OpenSongList", [](tQHDb& d) { return LONG(d.OpenSongList("")); }, 0},
        ClosedCase{"NextSong", [](tQHDb& d) { return d.NextSong(&g_song); }, -1},
        ClosedCase{"CloseSongList", [](tQHDb& d) { return LONG(d.CloseSongList()); }, 0},
        ClosedCase{"OpenCategoryCounts", [](tQHDb& d) { return LONG(d.OpenCategoryCounts(0, "@")); }, -1},
        ClosedCase{"NextCategoryCount", [](tQHDb& d) { return LONG(d.NextCategoryCount(g_text, g_long)); }, 0},
        ClosedCase{"NextAlbumArtistCount",
                   [](tQHDb& d) { return LONG(d.NextAlbumArtistCount(g_text, g_text2, g_long)); }, 0},
        ClosedCase{"CloseCategoryCounts", [](tQHDb& d) { return LONG(d.CloseCategoryCounts()); }, 0},
        ClosedCase{"OpenUncompressedSongs", [](tQHDb& d) { return d.OpenUncompressedSongs(); }, -1},
        ClosedCase{"NextUncompressedSong", [](tQHDb& d) { return LONG(d.NextUncompressedSong(&g_song)); }, 0},
        ClosedCase{"CloseUncompressedSongs", [](tQHDb& d) { return LONG(d.CloseUncompressedSongs()); }, 0},
        ClosedCase{"OpenSongCursor", [](tQHDb& d) { return LONG(d.OpenSongCursor("") != nullptr); }, 0},
        ClosedCase{"FetchSong", [](tQHDb& d) { return d.FetchSong(&g_song, nullptr); }, -1},
        ClosedCase{"CloseSongCursor", [](tQHDb& d) { return LONG(d.CloseSongCursor(nullptr)); }, 0},
        ClosedCase{"CountSongs", [](tQHDb& d) { return d.CountSongs(""); }, 0},
        ClosedCase{"OpenPlaylistNames", [](tQHDb& d) { return LONG(d.OpenPlaylistNames()); }, 0},
        ClosedCase{"NextPlaylistName", [](tQHDb& d) { return LONG(d.NextPlaylistName(g_text)); }, 0},
        ClosedCase{"ClosePlaylistNames", [](tQHDb& d) { return LONG(d.ClosePlaylistNames()); }, 0},
        ClosedCase{"OpenPlaylistSongs", [](tQHDb& d) { return LONG(d.OpenPlaylistSongs("A")); }, 0},
        ClosedCase{"NextPlaylistSong", [](tQHDb& d) { return LONG(d.NextPlaylistSong(g_long, g_short)); }, 0},
        ClosedCase{"ClosePlaylistSongs", [](tQHDb& d) { return LONG(d.ClosePlaylistSongs()); }, 0},
        ClosedCase{"IsSongInPlaylist", [](tQHDb& d) { return LONG(d.IsSongInPlaylist("A", 1)); }, 0},
        ClosedCase{"DeletePlaylistDetail", [](tQHDb& d) { return d.DeletePlaylistDetail("A"); }, -1},
        ClosedCase{"AppendPlaylistSong", [](tQHDb& d) { return LONG(d.AppendPlaylistSong("A", 1)); }, 0},
        ClosedCase{"AddSongToPlaylist", [](tQHDb& d) { return LONG(d.AddSongToPlaylist("A", 1)); }, 0},
        ClosedCase{"LoadSongGenres", [](tQHDb& d) { return LONG(d.LoadSongGenres(&g_song)); }, -1},
        ClosedCase{"AddSongGenre", [](tQHDb& d) { return LONG(d.AddSongGenre(1, "Rock", 1)); }, -1},
        ClosedCase{"DeleteSongGenres", [](tQHDb& d) { return d.DeleteSongGenres(1); }, -1},
        ClosedCase{"OpenSongTypes", [](tQHDb& d) { return LONG(d.OpenSongTypes("")); }, 0},
        ClosedCase{"NextSongType",
                   [](tQHDb& d) { return LONG(d.NextSongType(g_text, g_text2, g_short, g_short2, g_long)); }, 0},
        ClosedCase{"CloseSongTypes", [](tQHDb& d) { return LONG(d.CloseSongTypes()); }, 0},
        ClosedCase{"OpenVolumes", [](tQHDb& d) { return LONG(d.OpenVolumes()); }, 0},
        ClosedCase{"NextVolume",
                   [](tQHDb& d) { return LONG(d.NextVolume(g_long, g_text, g_text2, g_text3, g_long2, g_long3)); }, 0},
        ClosedCase{"CloseVolumes", [](tQHDb& d) { return LONG(d.CloseVolumes()); }, 0},
        ClosedCase{"SaveVolume", [](tQHDb& d) { return LONG(d.SaveVolume(1, "C", "", "x", 0, 0)); }, -1},
        ClosedCase{"BeginTrans", [](tQHDb& d) { return LONG(d.BeginTrans()); }, 0},
        ClosedCase{"CommitTrans", [](tQHDb& d) { return LONG(d.CommitTrans()); }, 0},
        ClosedCase{"Rollback", [](tQHDb& d) { return LONG(d.Rollback()); }, 0},
        ClosedCase{"GetEngineVersion", [](tQHDb& d) { return LONG(d.GetEngineVersion().GetLength()); }, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The retry of error 3075: a step that fails with it is run again, five times at most per call.
class QHDbRetryTest : public SongDbTest {
 protected:
  // Removes the hook so the fault does not outlive the test.
  void TearDown() override { SetDaoStepFault(nullptr); }
  // The next `count` steps fail with `code`; afterwards steps run normally.
  void FailSteps(int count, long code) {
    // `remaining` counts down the failures still to come, while `attempts` counts every call of
    // the hook, failing or not.
    remaining = count;
    // The hook throws an engine error with the given code until `remaining` reaches zero, then
    // lets each later step run.
    SetDaoStepFault([this, code] {
      ++attempts;
      if (remaining > 0) {
        --remaining;
        // The fixed message comes back as LastErrorText when the failure is not retried away.
        ThrowDaoError(code, "Syntax error in query expression 'injected'.", "DAO.Database");
      }
    });
  }
  int remaining = 0;
  int attempts = 0;
};

// Five injected 3075 failures plus one passing run make six hook calls inside a single
// OpenSongList, and the list then reads the song normally.
TEST_F(QHDbRetryTest, FiveFailuresAreRetriedAway) {
  AddSong("Song", "Artist");
  FailSteps(5, 3075);
  EXPECT_EQ(1, db.OpenSongList(""));
  EXPECT_EQ(6, attempts);
  tSong song;
  EXPECT_EQ(1, db.NextSong(&song));
  EXPECT_EQ("Song", song.SongName.str());
}

// The first try and five retries all fail, so the sixth failure's number and text are what the
// call reports.
TEST_F(QHDbRetryTest, TheSixthFailureIsReported) {
  FailSteps(6, 3075);
  EXPECT_EQ(0, db.OpenSongList(""));
  EXPECT_EQ(6, attempts);
  EXPECT_EQ(3075, LastErrorCode());
  EXPECT_EQ("Syntax error in query expression 'injected'.", LastErrorText());
}

// SaveVolume still answers 0, its success value here, after two retries. The append survives three
// retries, and its playlist then counts one song, so the retried write added no second row.
TEST_F(QHDbRetryTest, WritesAreRetriedWithoutDoubling) {
  FailSteps(2, 3075);
  EXPECT_EQ(0, db.SaveVolume(0x1234, "D", "MUSIC", "Music", 0, 100));
  FailSteps(3, 3075);
  EXPECT_EQ(1, db.AppendPlaylistSong("Party", 1));
  // Mode 6 groups by playlist; the open answers the group count, which is 1 here.
  EXPECT_EQ(1, db.OpenCategoryCounts(6, "@"));
  CString name;
  LONG count = 0;
  EXPECT_EQ(1, db.NextCategoryCount(name, count));
  EXPECT_EQ(1, count);
}

// A read the engine fails answers that it failed, with the engine's reason, never "none": a song that
// exists is not "no such song", a list that could not be read is not its end.
TEST_F(QHDbRetryTest, AReadThatFailsIsToldFromNone) {
  const LONG id = AddSong("Song", "Artist");
  ASSERT_EQ(1, db.AddSongToPlaylist("Party", id));
  ASSERT_EQ(1, db.AddCuePoint(id, "Intro", "00:01.000"));
  // SaveRemoteServer answers 0 on success, as this assert requires.
  ASSERT_EQ(0, db.SaveRemoteServer(0, "Bar", "127.0.0.1", 12130, COleDateTime::GetCurrentTime(), COleDateTime(), ""));
  struct ReadCase {
    const char* label;
    std::function<LONG()> open;  // null when the read has nothing to open
    std::function<LONG()> read;
    // none is, for example, 0 for GetSongDetail of a missing id or for NextSongType past the last
    // row.
    LONG none;                   // what the read answers past the last row or for no row
  };
  tSong song;
  CString name;
  LONG count = 0, songId = 0;
  SHORT sequence = 0;
  const ReadCase cases[] = {
      {"song", nullptr, [&] { return LONG(db.GetSongDetail(id, &song)); }, 0},
      {"song type", [&] { return LONG(db.OpenSongTypes("")); },
       [&] {
         CString code, description;
         SHORT minBpm = 0, maxBpm = 0;
         LONG reserved = 0;
         return LONG(db.NextSongType(code, description, minBpm, maxBpm, reserved));
       },
       0},
      {"play list counts", [&] { return LONG(db.OpenCategoryCounts(6, "@")); },
       [&] { return LONG(db.NextCategoryCount(name, count)); }, 0},
      {"play list names", [&] { return LONG(db.OpenPlaylistNames()); }, [&] { return LONG(db.NextPlaylistName(name)); },
       0},
      {"play list songs", [&] { return LONG(db.OpenPlaylistSongs("Party")); },
       [&] { return LONG(db.NextPlaylistSong(songId, sequence)); }, 0},
      {"membership", nullptr, [&] { return LONG(db.IsSongInPlaylist("Party", id)); }, 0},
      {"song to compress", [&] { return db.OpenUncompressedSongs(); }, [&] { return LONG(db.NextUncompressedSong(&song)); }, 0},
      {"cue offset", nullptr, [&] { return LONG(db.GetCueOffset(id, "Intro", name)); }, 0},
      {"cue number", nullptr, [&] { return LONG(db.GetCueNumber(id, "Intro", sequence)); }, 0},
      {"songs of a compression", nullptr, [&] { return db.CountSongsByCompression(' '); }, 0},
      {"songs", nullptr, [&] { return db.CountSongs(""); }, 0},
      {"remote server", nullptr,
       [&] {
         CString description, address, filter;
         SHORT port = 0;
         COleDateTime last, next;
         return LONG(db.LoadRemoteServer(0, description, address, port, last, next, filter));
       },
       0},
  };
  // Each open runs without a fault, so only the read meets the injected 3043. Since 3043 is not
  // retried, the read must answer a negative value, distinct from its "none" answer.
  for (const ReadCase& c : cases) {
    if (c.open) {
      ASSERT_GT(c.open(), 0) << c.label;
    }
    FailSteps(1, 3043);  // the engine's disk or network error
    const LONG failed = c.read();
    EXPECT_LT(failed, 0) << c.label;
    EXPECT_NE(failed, c.none) << c.label;
    EXPECT_EQ(3043, LastErrorCode()) << c.label;
  }
  // The cursor count of a failed count and an unreadable Open of the grouped counts are no count.
  FailSteps(1, 3043);
  const LONG opened = db.OpenCategoryCounts(0, "@");
  EXPECT_FALSE(tQHDb::Opened(opened)) << opened;
  EXPECT_TRUE(tQHDb::Opened(tQHDb::kNoRows));
}

// The readers of a whole list answer true only for the whole list: a step that fails anywhere on the
// way (the open, a row, a song's genres) makes them answer false, with the engine's reason.
TEST_F(QHDbRetryTest, AWholeListIsReadWholeOrToldUnread) {
  // Each song goes into its own playlist, so the songs, playlist names and volumes lists each hold
  // two rows.
  for (const char* name : {"One", "Two"}) ASSERT_EQ(1, db.AddSongToPlaylist(name, AddSong(name, "Artist")));
  ASSERT_EQ(0, db.SaveVolume(0x1234, "D", "MUSIC", "Music", 0, 100));
  ASSERT_EQ(0, db.SaveVolume(0x5678, "E", "MORE", "More", 0, 100));
  struct ListCase {
    const char* label;
    // read runs one whole-list reader whose callback bumps `rows`, and returns the reader's
    // answer.
    std::function<bool(int& rows)> read;
  };
  tSong record;
  const ListCase cases[] = {
      {"songs", [&](int& rows) { return db.ReadSongList("", record, [&](tSong&) { ++rows; }); }},
      {"play list names", [&](int& rows) { return db.ReadPlaylistNames([&](const CString&) { ++rows; }); }},
      {"volumes",
       [&](int& rows) {
         return db.ReadVolumes([&](LONG, const CString&, const CString&, const CString&, LONG, LONG) { ++rows; });
       }},
      {"genre counts",
       [&](int& rows) { return db.ReadCategoryCounts(0, "@", [&](const CString&, const CString&, LONG) { ++rows; }); }},
  };
  // The first, unfaulted read fixes the expected row count for that list.
  for (const ListCase& c : cases) {
    int whole = 0;
    ASSERT_TRUE(c.read(whole)) << c.label;
    ASSERT_GT(whole, 0) << c.label;
    int failedSteps = 0;
    // Each pass moves the injected failure one step later. Once a read finishes without meeting
    // it, every step of the reader has been failed once, and that last read must match the
    // unfaulted one.
    for (int stepsFirst = 0;; ++stepsFirst) {
      NextDaoStepFails fault(stepsFirst);
      int rows = 0;
      const bool read = c.read(rows);
      if (!fault.Taken()) {
        EXPECT_TRUE(read) << c.label;
        EXPECT_EQ(whole, rows) << c.label;
        break;
      }
      ++failedSteps;
      EXPECT_FALSE(read) << c.label << ", step " << stepsFirst << " failed";
      EXPECT_EQ(NextDaoStepFails::kCode, LastErrorCode()) << c.label << ", step " << stepsFirst;
    }
    // For example, two songs mean the open plus two rows, so at least three failing positions.
    EXPECT_GT(failedSteps, whole) << c.label << ": the open and each row fail in turn";
  }
}

TEST_F(QHDbRetryTest, OtherErrorsAreNotRetried) {
  // 3022 is not retried, so one hook call is made and its number is reported as is.
  FailSteps(1, 3022);
  EXPECT_EQ(0, db.OpenVolumes());
  EXPECT_EQ(1, attempts);
  EXPECT_EQ(3022, LastErrorCode());
}

TEST_F(QHDbRetryTest, DeleteSongIsNotRetried) {
  LONG id = AddSong("Song", "Artist");
  FailSteps(1, 3075);
  // The hook is never called, so `remaining` stays at 1 until TearDown clears the hook.
  EXPECT_EQ(1 + 1, db.DeleteSong(id)) << "the delete runs no retried step, so the fault is not met";
  EXPECT_EQ(0, attempts);
}

}  // namespace
}  // namespace qh::dblib::testing
