// The album-information database through its four stored queries, on a file of our own schema.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "dblib/AlbumDb.h"
#include "platform/ui/MessageBox.h"
#include "dblib/DaoStep.h"
#include "dblib/tests/media/AlbumDbFixture.h"
#include "platform/core/ErrorReporter.h"
#include "platform/core/testing/TestSandbox.h"
#include "platform/dao/Dao.h"

namespace qh::dblib::media_testing {
namespace {

// The file's path as the album database sees it; SetUp creates its host folder in the sandbox, and
// each test writes the file there or leaves it out.
constexpr const char* kAlbumFile = "C:\\Quaverhouse\\vezevavov.fdb";

// Test fixture that collects every reported text in `shown` and every message box in `boxes`;
// TearDown fails any test during which a box appeared.
class AlbumDbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(sandbox.HostPath("C/Quaverhouse"));
    // Each message box is recorded instead of shown, so TearDown can check that the album database
    // put up none.
    qh::ui::SetMessageBoxLogHook([this](const qh::ui::MessageBoxRequest& box) { boxes.push_back(box.text); });
  }
  void TearDown() override {
    qh::ui::SetMessageBoxLogHook(nullptr);
    // An empty function is passed, so no injected fault carries over into the next test.
    qh::dblib::SetDaoStepFault({});
    // gtest builds the streamed message only when the expectation fails, so front() is reached
    // only when boxes holds at least one entry.
    EXPECT_TRUE(boxes.empty()) << "the album database put up a box of its own: " << boxes.front();
  }

  qh::testing::TestSandbox sandbox;
  // Every text the album database reports, its own and the engine errors alike, each as a stop.
  qh::ScopedErrorReporter reporter{[this](qh::ReportSeverity severity, const CString& text) {
    // A report of any severity other than kStop fails the test, but its text is still collected.
    EXPECT_EQ(qh::ReportSeverity::kStop, severity) << text.str();
    shown.push_back(text.str());
  }};
  std::vector<std::string> shown;
  std::vector<std::string> boxes;
};

// With no file, Open returns 0 and reports nothing; each query then gives its empty result (-1
// from CountDiscID, 0 from the others) and leaves its outputs untouched, so number stays 9.
TEST_F(AlbumDbTest, MissingFileLeavesTheLookupUnavailableSilently) {
  tQHFRDb albums;
  EXPECT_EQ(0, albums.Open(kAlbumFile, TRUE, TRUE));
  EXPECT_TRUE(shown.empty());
  EXPECT_FALSE(albums.IsOpen());
  EXPECT_EQ(-1, albums.CountDiscID(kThreeAlbumDisc));
  EXPECT_EQ(0, albums.OpenAlbumInfo(kThreeAlbumDisc));
  BYTE number = 9;
  CString t1, t2, t3;
  SHORT year = 0;
  COleDateTime date;
  EXPECT_EQ(0, albums.NextAlbumInfo(number, t1, t2, t3, year, date));
  EXPECT_EQ(0, albums.GetAlbumInfo(kThreeAlbumDisc, 1, t1, t2, t3, year, date));
  EXPECT_EQ(0, albums.OpenTrackInfo(kOneAlbumDisc, 1));
  CString title;
  EXPECT_EQ(0, albums.NextTrackInfo(number, title));
  EXPECT_EQ(9, number);
}

// A file of another version is said to need an upgrade; a file that lost its version row (no row, or
// one without a value) is not of another version, and is said to have lost it.
TEST_F(AlbumDbTest, VersionMustBe27) {
  // expected is Open's result; text indexes kMessageTexts: 1 for a file of another version, 2 for
  // a lost version. "2.70" and "2.7" both open and read back as 2.7.
  struct Case {
    const char* version;  // nullptr: the row deleted
    int expected;
    int text;  // the box's QHFRDB text when refused
  } cases[] = {{"2.70", 1, 0}, {"2.7", 1, 0}, {"2.8", 0, 1}, {"04.00", 0, 1}, {"", 0, 2}, {nullptr, 0, 2}};
  for (const Case& c : cases) {
    const char* name = c.version ? c.version : "no row";
    // Each case starts from a fresh file, so an earlier case's edits cannot leak into it.
    std::filesystem::remove(sandbox.HostPath("C/Quaverhouse/vezevavov.fdb"));
    // The no-row case is built with a valid version and then loses the row, so the missing row is
    // its only difference.
    CreateAlbumDatabase(kAlbumFile, c.version ? c.version : "2.70");
    if (!c.version) {
      CDaoDatabase file;
      file.Open(kAlbumFile, TRUE, FALSE, "");
      file.Execute("Delete From QuavParms Where ParmName = 'DatabaseVersion';", dbFailOnError);
      file.Close();
    }
    // Reports from earlier cases are dropped, so the size check below counts only this Open.
    shown.clear();
    tQHFRDb albums;
    EXPECT_EQ(c.expected, albums.Open(kAlbumFile, TRUE, TRUE)) << name;
    EXPECT_EQ(c.expected == 1, albums.IsOpen()) << name;
    if (c.expected == 1) {
      EXPECT_TRUE(shown.empty());
      EXPECT_DOUBLE_EQ(2.7, albums.GetDatabaseVersion());
    } else {
      ASSERT_EQ(1u, shown.size()) << name;
      EXPECT_EQ(tQHFRDb::kMessageTexts[c.text], shown[0]) << name;
    }
  }
}

// 4096 bytes of 'x' are not a database: Open returns 0, and the one report contains "corrupted".
TEST_F(AlbumDbTest, FileThatIsNoDatabaseIsReported) {
  qh::testing::WriteHostFile(sandbox.HostPath("C/Quaverhouse/vezevavov.fdb"), std::string(4096, 'x'));
  tQHFRDb albums;
  EXPECT_EQ(0, albums.Open(kAlbumFile, TRUE, TRUE));
  ASSERT_EQ(1u, shown.size());
  EXPECT_NE(shown[0].find("corrupted"), std::string::npos) << shown[0];
}

// A program without a reporter of its own (the demo library's builder) reads the album file's refusal
// on standard error, and nothing waits for a box.
TEST_F(AlbumDbTest, WithoutAReporterARefusalGoesToStandardError) {
  CreateAlbumDatabase(kAlbumFile, "04.00");
  // A reporter of nullptr replaces the fixture's for this scope, so the refusal goes to standard
  // error as ": error: <text>" and `shown` stays empty.
  qh::ScopedErrorReporter none{nullptr};
  tQHFRDb albums;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(0, albums.Open(kAlbumFile, TRUE, TRUE));
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find(std::string(": error: ") + tQHFRDb::kMessageTexts[1] + "\n"), std::string::npos) << said;
  EXPECT_TRUE(shown.empty());
}

// Fixture whose database is already open on the fixture file; the ASSERT in SetUp stops the test
// if Open does not return 1.
class OpenAlbumDbTest : public AlbumDbTest {
 protected:
  void SetUp() override {
    AlbumDbTest::SetUp();
    CreateAlbumDatabase(kAlbumFile);
    ASSERT_EQ(1, albums.Open(kAlbumFile, TRUE, TRUE));
  }
  tQHFRDb albums;
};

TEST_F(OpenAlbumDbTest, DiscWithThreeAlbums) {
  EXPECT_EQ(3, albums.CountDiscID(kThreeAlbumDisc));
  EXPECT_EQ(1, albums.CountDiscID(kOneAlbumDisc));
  // A disc absent from the file counts 0; -1 comes only from a database that is not open.
  EXPECT_EQ(0, albums.CountDiscID(0x0BADF00D));
  ASSERT_EQ(1, albums.OpenAlbumInfo(kThreeAlbumDisc));
  struct Row {
    BYTE number;
    std::string title, artist, genre;
    SHORT year;
    std::string date;
  };
  std::vector<Row> rows;
  BYTE number = 0;
  CString title, artist, genre;
  SHORT year = -1;
  COleDateTime date;
  // Rows are read while NextAlbumInfo returns 1; after the last row, and again after
  // CloseAlbumInfo, it returns 0.
  while (albums.NextAlbumInfo(number, title, artist, genre, year, date) == 1)
    rows.push_back({number, title.str(), artist.str(), genre.str(), year, date.Format("%Y-%m-%d").str()});
  EXPECT_EQ(0, albums.NextAlbumInfo(number, title, artist, genre, year, date));
  albums.CloseAlbumInfo();
  EXPECT_EQ(0, albums.NextAlbumInfo(number, title, artist, genre, year, date));
  ASSERT_EQ(3u, rows.size());
  EXPECT_EQ(1, rows[0].number);
  EXPECT_EQ("First Pressing", rows[0].title);
  EXPECT_EQ("The Band", rows[0].artist);
  EXPECT_EQ("Rock", rows[0].genre);
  EXPECT_EQ(1987, rows[0].year);
  EXPECT_EQ("1987-05-01", rows[0].date);
  // A null column leaves its output as it was: the year of the row before.
  EXPECT_EQ(2, rows[1].number);
  EXPECT_EQ(1987, rows[1].year);
  EXPECT_EQ("2001-06-02", rows[1].date);
  EXPECT_EQ("Caf\xE9 Live", rows[2].title);
  EXPECT_EQ("Band & Friends", rows[2].artist);
  EXPECT_EQ(1999, rows[2].year);
  EXPECT_EQ("2001-06-02", rows[2].date);
}

TEST_F(OpenAlbumDbTest, AlbumDetailsAndTracks) {
  CString title, artist, genre;
  SHORT year = 0;
  COleDateTime date;
  EXPECT_EQ(1, albums.GetAlbumInfo(kOneAlbumDisc, 1, title, artist, genre, year, date));
  EXPECT_EQ("Single", title.str());
  EXPECT_EQ("Solo", artist.str());
  EXPECT_EQ("Pop", genre.str());
  EXPECT_EQ(2004, year);
  EXPECT_EQ("2004-12-31", date.Format("%Y-%m-%d").str());
  title = "unchanged";
  // Album 2 does not exist on the one-album disc, so the call returns 0 and leaves the outputs as
  // they were.
  EXPECT_EQ(0, albums.GetAlbumInfo(kOneAlbumDisc, 2, title, artist, genre, year, date));
  EXPECT_EQ("unchanged", title.str());

  ASSERT_EQ(1, albums.OpenTrackInfo(kOneAlbumDisc, 1));
  std::vector<std::pair<int, std::string>> tracks;
  BYTE track = 0;
  CString name;
  while (albums.NextTrackInfo(track, name) == 1) tracks.emplace_back(track, name.str());
  albums.CloseTrackInfo();
  const std::vector<std::pair<int, std::string>> expected = {{1, "Intro"}, {2, "It's Here"}, {3, "Middle"}, {4, "Outro"}};
  EXPECT_EQ(expected, tracks);
  // A query that matches no tracks still opens (1), and its first NextTrackInfo returns 0.
  EXPECT_EQ(1, albums.OpenTrackInfo(kThreeAlbumDisc, 1));
  EXPECT_EQ(0, albums.NextTrackInfo(track, name));
}

// The album detail shares the list's recordset and closes it.
TEST_F(OpenAlbumDbTest, DetailClosesTheAlbumList) {
  ASSERT_EQ(1, albums.OpenAlbumInfo(kThreeAlbumDisc));
  CString title, artist, genre;
  SHORT year;
  COleDateTime date;
  BYTE number;
  EXPECT_EQ(1, albums.GetAlbumInfo(kThreeAlbumDisc, 3, title, artist, genre, year, date));
  EXPECT_EQ(0, albums.NextAlbumInfo(number, title, artist, genre, year, date));
  // Opening the list again after the detail lookup starts it over from its first row.
  ASSERT_EQ(1, albums.OpenAlbumInfo(kThreeAlbumDisc));
  EXPECT_EQ(1, albums.NextAlbumInfo(number, title, artist, genre, year, date));
}

// The exception is allocated on the heap and thrown by pointer, in the MFC style.
CDaoException* EngineError(long code) {
  return new CDaoException(code, "injected", "test");
}

// Five failures followed by a pass still give the count with no report. A fault on every attempt
// is tried six times, then CountDiscID returns -1 with one report naming [3075]. Another code
// makes OpenAlbumInfo return 0 and adds a second report.
TEST_F(OpenAlbumDbTest, Error3075IsRetriedFiveTimesThenReported) {
  int faults = 0;
  qh::dblib::SetDaoStepFault([&] {
    if (faults++ < 5) throw EngineError(3075);
  });
  EXPECT_EQ(3, albums.CountDiscID(kThreeAlbumDisc));
  EXPECT_TRUE(shown.empty());
  faults = 0;
  qh::dblib::SetDaoStepFault([&] {
    ++faults;
    throw EngineError(3075);
  });
  EXPECT_EQ(-1, albums.CountDiscID(kThreeAlbumDisc));
  EXPECT_EQ(6, faults);
  ASSERT_EQ(1u, shown.size());
  EXPECT_NE(shown[0].find("[3075]"), std::string::npos) << shown[0];
  qh::dblib::SetDaoStepFault([] { throw EngineError(3021); });
  EXPECT_EQ(0, albums.OpenAlbumInfo(kThreeAlbumDisc));
  EXPECT_EQ(2u, shown.size());
}

// Close leaves the object unopened, so queries return -1; calling Open again on the same object
// restores them.
TEST_F(OpenAlbumDbTest, CloseForgetsEverything) {
  ASSERT_EQ(1, albums.OpenAlbumInfo(kThreeAlbumDisc));
  albums.Close();
  EXPECT_FALSE(albums.IsOpen());
  EXPECT_EQ(-1, albums.CountDiscID(kThreeAlbumDisc));
  ASSERT_EQ(1, albums.Open(kAlbumFile, TRUE, TRUE));
  EXPECT_EQ(3, albums.CountDiscID(kThreeAlbumDisc));
}

}  // namespace
}  // namespace qh::dblib::media_testing
