// The check report on libraries with the faults it looks for, compared line by line with its texts.
#include <gtest/gtest.h>

#include <filesystem>

#include "maintenance/admin/DatabaseCheck.h"
#include "maintenance/files/tests/MaintenanceTestSupport.h"
#include "platform/core/DateTime.h"
#include "platform/core/testing/Sqlite3Tool.h"
#include "platform/core/testing/TestSandbox.h"
#include "platform/ui/BusyRun.h"
#include "platform/ui/MessageBox.h"

using namespace qh::maint::testing;
using qh::testing::Sqlite3;
using qh::testing::ReadHostFile;
using qh::testing::WriteHostFile;

namespace {

// Serial of the sandbox's system drive; SongFile writes the files of the library songs given this
// volume and an empty path.
constexpr DWORD kC = qh::testing::TestSandbox::kSystemSerial;
// SetUp mounts drive D with this serial and the label MUSIC, so songs 6 and 8 of the first test
// have a drive on which their files are looked for.
constexpr DWORD kMusic = 0x11111111;
constexpr DWORD kAway = 0x9ABCDEF0;  // registered, but no drive carries it

// Each test gets a fresh sandbox with drive C's Quaverhouse folders and a drive D, and records the
// text of every message box instead of showing it.
class DatabaseCheckTest : public ::testing::Test {
 protected:
  // The library's errors as Ledgerkeep reports them: its start installs the box reporter.
  qh::ScopedErrorReporter reporter{qh::ui::ShowErrorInBox};
  // Songs and Backup must exist before a library is built; the hook captures this, so boxes fills
  // only for the life of the fixture.
  void SetUp() override {
    std::filesystem::create_directories(sandbox.HostPath("C/Quaverhouse/Songs"));
    std::filesystem::create_directories(sandbox.HostPath("C/Quaverhouse/Backup"));
    sandbox.AddDrive('D', kMusic, "MUSIC");
    std::filesystem::create_directories(sandbox.HostPath("D/Music"));
    qh::ui::SetMessageBoxLogHook([this](const qh::ui::MessageBoxRequest& box) { boxes.push_back(box.text); });
  }
  // The hook holds this fixture's pointer, so it is cleared here; otherwise a later test would
  // write into a destroyed vector.
  void TearDown() override { qh::ui::SetMessageBoxLogHook(nullptr); }

  // Writes the song file for an id: 42 with "wav" gives C/Quaverhouse/Songs/Song0000000042.wav,
  // the ten-digit zero-padded name that the report ties to song 42.
  void SongFile(long id, const char* extension = "mp3") {
    char name[64];
    std::snprintf(name, sizeof name, "C/Quaverhouse/Songs/Song%010ld.%s", id, extension);
    WriteHostFile(sandbox.HostPath(name), "audio");
  }
  // Reads the report the check writes beside the library, raw, so its CRLF line ends are compared
  // too.
  std::string Report() const { return ReadHostFile(sandbox.HostPath("C/Quaverhouse/DbCheck.txt")); }
  // Builds the report's first two lines: the title with today's date in the %#x form, then a row
  // of '=' exactly as long as the title.
  static std::string Header() {
    std::string header = "Quaverhouse Database Check Program - " + std::string(CTime::GetCurrentTime().Format("%#x").GetString());
    return header + "\r\n" + std::string(header.size(), '=') + "\r\n";
  }

  // Maps drive paths such as "C/Quaverhouse" to host folders that the tests read and write
  // directly.
  qh::testing::TestSandbox sandbox;
  // Holds the texts of the message boxes shown during the test, in order.
  std::vector<std::string> boxes;
};

// One library carries each fault the check looks for once, plus three songs without files, so
// every report section holds known lines.
TEST_F(DatabaseCheckTest, ReportListsEveryFaultAndDeletesTheOrphans) {
  BuildCurrentLibrary("C:\\Quaverhouse\\Quaverhouse.qhd",
                      {{1, "Alpha", "Artist A", 'R', kC, "", "Rock"},
                       {2, "Beta", "Artist B", ' ', kC, "", "NoSuchGenre"},
                       {3, " ", "Artist C", 'R', kC, "", "Rock"},
                       {4, "Twin", "Duo", 'R', kC, "", "Jazz"},
                       {5, "Twin", "Duo", 'R', kC, "", "Jazz"},
                       {6, "Gone", "Indie", '3', kMusic, "Music\\gone.mp3", "Rock"},
                       {7, "Far", "Away", 'R', kAway, "", "Rock"},
                       {8, "Here", "Indie", '3', kMusic, "Music\\here.mp3", "Rock"}},
                      {"INSERT INTO SongGenre (SongID, SongGenre, PrimaryGenre) VALUES (99, 'Jazz', True)",
                       "INSERT INTO CueList (SongID, CueDescription, CueNumber, CueOffset) VALUES (98, 'Intro', 1, "
                       "'00:01.000')",
                       // Song 42 lost its row but not its file: its genre and cue point are its own.
                       "INSERT INTO SongGenre (SongID, SongGenre, PrimaryGenre) VALUES (42, 'Rock', True)",
                       "INSERT INTO CueList (SongID, CueDescription, CueNumber, CueOffset) VALUES (42, 'Drop', 1, "
                       "'00:02.000')",
                       "INSERT INTO Playlist (PlaylistName, CurrentSeqNum, PlaylistComment) VALUES ('Party', 1, '')",
                       "INSERT INTO PlaylistDetail VALUES ('Party', 1, 97, '')",
                       "INSERT INTO PlaylistDetail VALUES ('Party', 2, 1, '')",
                       "INSERT INTO PlaylistDetail VALUES ('Ghost', 1, 1, '')",
                       "INSERT INTO VolserList VALUES (" + std::to_string(static_cast<int32_t>(kAway)) +
                           ", 'E', 'FAR', 'QHVolume', 0, 0)"});
  // Only songs 1, 3, 4 and 5 get files. Song 2 has none, song 6's Music\gone.mp3 is never written,
  // and song 7's volume is on no drive, which gives the three "Could not find" lines. Song 8's
  // file is written next.
  for (long id : {1L, 3L, 4L, 5L}) SongFile(id);
  WriteHostFile(sandbox.HostPath("D/Music/here.mp3"), "audio");
  // A song file without its row is listed, and what belongs to its SongID is no orphan.
  SongFile(42, "wav");

  // No status callback is given, so the check runs without reporting progress.
  CDatabaseCheck check("C:\\Quaverhouse", nullptr);
  ASSERT_TRUE(check.Run());
  // Eleven is one each for the bad genre, orphan genre, orphan cue, missing name, duplicate pair,
  // orphan playlist entry, parentless playlist entry and stray song file, plus three missing
  // files.
  EXPECT_EQ(check.ErrorCount(), 11);
  // Every fault goes to the report; none is raised as a box.
  EXPECT_TRUE(boxes.empty());
  std::string expected = Header() +
                         "The following songs have invalid Genre codes:\r\n"
                         " [NoSuchGenre] [2] [Beta] [Artist B]\r\n\r\n\r\n"
                         "The following orphaned genre entries are being deleted:\r\n"
                         " [99] [Jazz]\r\n\r\n\r\n"
                         "Deleting orphaned genre entries...\r\n1 records affected.\r\n\r\n"
                         "The following orphaned cue list entries are being deleted:\r\n"
                         " [98] [1] [Intro]\r\n\r\n\r\n"
                         "Deleting orphaned cue list entries...\r\n1 records affected.\r\n\r\n"
                         "The following Songs are missing names:\r\n"
                         " [3] [ ] [Artist C]\r\n\r\n\r\n"
                         "The following are duplicate Songs with the same names:\r\n"
                         " [Twin] [Duo] [2]\r\n\r\n\r\n"
                         "The following orphaned Playlist Detail entries are being deleted:\r\n"
                         " [97] [Party] [1]\r\n\r\n\r\n"
                         "Deleting orphaned Playlist Detail entries...\r\n1 records affected.\r\n\r\n"
                         "The following Playlist Detail entries are missing parent Playlist:\r\n"
                         " [Ghost]\r\n\r\n\r\n"
                         "Searching for Song entries with no physical file...\r\n"
                         "Could not find media file for song 2. Volume: 5A4DC0DE. Path: \r\n"
                         "Could not find media file for song 6. Volume: 11111111. Path: Music\\gone.mp3\r\n"
                         "Could not find media file for song 7. Volume: 9ABCDEF0. Path: \r\n"
                         "\r\n"
                         "Searching for song files with no Song entry...\r\n"
                         "Song file C:\\Quaverhouse\\Songs\\Song0000000042.wav has no Song entry for song 42; the song's "
                         "genre, cue list and playlist entries were kept.\r\n"
                         "\r\n"
                         "**End of Quaverhouse Database Check\r\n"
                         "  Total Errors Detected 11\r\n";
  // The reports are compared line by line, padding the shorter side with "<missing>" or "<extra>",
  // so a failure names the line that differs instead of dumping both reports.
  std::vector<std::string> got = Lines(Report()), want = Lines(expected);
  for (size_t line = 0; line < std::max(got.size(), want.size()); ++line)
    EXPECT_EQ(line < got.size() ? got[line] : "<missing>", line < want.size() ? want[line] : "<extra>") << "line " << line + 1;
  // The orphans are gone, everything else stays.
  std::string host = sandbox.HostPath("C/Quaverhouse/Quaverhouse.qhd");
  // Song 99's genre row was an orphan and is gone.
  EXPECT_EQ(Sqlite3(host, "select count(*) from SongGenre where SongID = 99;"), "0\n");
  // Above SongID 8, only song 42's genre survives: its file keeps it from being an orphan, while
  // row 99 was deleted.
  EXPECT_EQ(Lines(Sqlite3(host, "select SongID, SongGenre from SongGenre where SongID > 8;")), (std::vector<std::string>{"42|Rock"}));
  EXPECT_EQ(Lines(Sqlite3(host, "select SongID, CueDescription from CueList;")), (std::vector<std::string>{"42|Drop"}));
  // The orphan Party entry for song 97 is deleted. The Ghost entry, whose song exists but whose
  // playlist does not, is reported and kept.
  EXPECT_EQ(Lines(Sqlite3(host, "select PlaylistName, SongID from PlaylistDetail order by 1;")),
            (std::vector<std::string>{"Ghost|1", "Party|1"}));
  // The check deletes no Songs row, not even the nameless, duplicate or fileless ones.
  EXPECT_EQ(Sqlite3(host, "select count(*) from Songs;"), "8\n");
}

// With one song and its file, every section still prints, each with an empty result.
TEST_F(DatabaseCheckTest, ACleanLibraryReportsNoRecordsAndNoErrors) {
  BuildCurrentLibrary("C:\\Quaverhouse\\Quaverhouse.qhd", {{1, "Alpha", "Artist A", 'R', kC, "", "Rock"}});
  SongFile(1);
  CDatabaseCheck check("C:\\Quaverhouse", nullptr);
  ASSERT_TRUE(check.Run());
  EXPECT_EQ(check.ErrorCount(), 0);
  std::string report = Report();
  size_t noRecords = 0;
  for (size_t at = report.find("**No Records Found**"); at != std::string::npos; at = report.find("**No Records Found**", at + 1))
    ++noRecords;
  EXPECT_EQ(noRecords, 9u);  // seven lists and the two file searches
  // The deletion steps run even with nothing to delete, and report zero rows.
  EXPECT_NE(report.find("Deleting orphaned genre entries...\r\n0 records affected.\r\n\r\n"), std::string::npos);
  std::string ending = "**No Records Found**\r\n\r\n**End of Quaverhouse Database Check\r\n  Total Errors Detected 0\r\n";
  // Guards substr, which would throw on a report shorter than the expected ending.
  ASSERT_GE(report.size(), ending.size());
  EXPECT_EQ(report.substr(report.size() - ending.size()), ending);
}

// The box prints version 02.70 as 2.70, against the expected 4.00.
TEST_F(DatabaseCheckTest, AnOlderVersionStopsBeforeTheReportIsWritten) {
  BuildCurrentLibrary("C:\\Quaverhouse\\Quaverhouse.qhd", {},
                      {"UPDATE QuavParms SET ParmValue = '02.70' WHERE ParmName = 'DatabaseVersion'"});
  CDatabaseCheck check("C:\\Quaverhouse", nullptr);
  EXPECT_FALSE(check.Run());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "This utility was expecting database version [4.00] but instead found version [2.70]. Run the "
                      "convert utility if necessary to upgrade the database to the appropriate version.");
  // The version is checked before any report text is written.
  EXPECT_EQ(Report(), "");
}

TEST_F(DatabaseCheckTest, DuplicateVolumesStopTheFileSearch) {
  BuildCurrentLibrary("C:\\Quaverhouse\\Quaverhouse.qhd", {{1, "Alpha", "Artist A", 'R', kC, "", "Rock"}},
                      {"INSERT INTO VolserList VALUES (" + std::to_string(static_cast<int32_t>(kC)) +
                       ", 'C', 'SYSTEM', 'QHVolume', 0, 0)"});
  CDatabaseCheck check("C:\\Quaverhouse", nullptr);
  EXPECT_FALSE(check.Run());
  ASSERT_EQ(boxes.size(), 1u);
  // A starts-with test: only the box's opening sentence is pinned.
  EXPECT_EQ(boxes[0].rfind("Duplicate storage volumes were detected.", 0), 0u);
  // The check stops before it writes its last line.
  EXPECT_EQ(Report().find("**End of Quaverhouse Database Check"), std::string::npos);
}

}  // namespace

namespace {

// A stop asked for while the check runs (the quit message a stop signal posts) ends it after the step
// or the songs under way: the report says it stopped there and holds no end, the steps after it did not
// run (an orphan a later step would delete stays), and the status says how far it came. The quit
// message stays for the dialog's loop.
TEST_F(DatabaseCheckTest, AStopEndsTheCheckAfterTheStepUnderWayAndSaysHowFarItCame) {
  // 200 songs keep step 11's file search under way when the stop is seen, so the status gives a
  // partial count.
  std::vector<LibrarySong> songs;
  for (long id = 1; id <= 200; ++id) songs.push_back({id, "Song " + std::to_string(id), "Artist", 'R', kC, "", "Rock"});
  BuildCurrentLibrary("C:\\Quaverhouse\\Quaverhouse.qhd", songs,
                      {"INSERT INTO SongGenre (SongID, SongGenre, PrimaryGenre) VALUES (999, 'Jazz', True)"});
  const std::string host = sandbox.HostPath("C/Quaverhouse/Quaverhouse.qhd");
  struct Case {
    const char* stopWhile;  // the status during which the stop is asked for
    const char* said;       // the status after the check
    const char* orphans;    // the orphaned genre rows left
  };
  const std::string report = "C:\\Quaverhouse\\DbCheck.txt";
  // Stopping during step 2 leaves row 999 ("1\n"), while stopping during step 3 removes it. So the
  // deletion belongs to step 3, and the step under way finishes before the check ends. The third
  // case stops inside step 11, after 64 of the 200 songs.
  const Case cases[] = {
      {"Checking database (step 2 of 12). Please wait...", "after step 2 of 12", "1\n"},
      {"Checking database (step 3 of 12). Please wait...", "after step 3 of 12", "0\n"},
      {"Checking database (step 11 of 12). Please wait...", "in step 11 of 12, after the files of 64 of 200 songs were looked for",
       "0\n"},
  };
  // The cases run in order on one library file, so the third case's "0\n" is also what the second
  // case left.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stopWhile);
    std::vector<std::string> said;
    // Starts true, so only Run's own false result satisfies the check below.
    bool finished = true;
    {
      // Scoped so that the run ends before the quit message is looked for below.
      qh::ui::BusyRun run;
      CDatabaseCheck check("C:\\Quaverhouse",
                           [&](const CString& text) {
                             said.push_back(text.GetString());
                             // Posts the stop from the status callback the moment the chosen
                             // step's status is shown, as a stop signal would.
                             if (text == c.stopWhile) PostQuitMessage(0);
                           },
                           &run);
      finished = check.Run();
      EXPECT_TRUE(check.Stopped());
    }
    MSG quit;
    // PM_REMOVE takes the quit message off the queue, so the next case does not start already
    // stopped.
    EXPECT_TRUE(PeekMessage(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the stop request stays for its loop";
    EXPECT_FALSE(finished);
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said.back(), std::string("The check was stopped (the program was asked to stop) ") + c.said + ". The report " +
                               report + " holds what was checked until then.");
    const std::string text = Report();
    EXPECT_NE(text.rfind("**The check was stopped here: this report is not complete.\r\n"), std::string::npos);
    // The distance from the last "stopped here" to the end equals that line's length, so nothing
    // follows it.
    EXPECT_EQ(text.size() - text.rfind("**The check was stopped here"), std::string("**The check was stopped here: this report is not complete.\r\n").size())
        << "the stop is the report's last line";
    EXPECT_EQ(text.find("**End of Quaverhouse Database Check"), std::string::npos);
    // The streamed message is evaluated only on failure, when boxes holds at least one text.
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    EXPECT_EQ(Sqlite3(host, "select count(*) from SongGenre where SongID = 999;"), c.orphans);
    // No song row is lost, whichever step was stopped.
    EXPECT_EQ(Sqlite3(host, "select count(*) from Songs;"), "200\n");
  }
}

}  // namespace
