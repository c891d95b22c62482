// Start-up of the recorder: the shared single-instance name, the database folder setting and the
// database errors, the storage volumes and the CD drive choice; the two small utilities.
#include <filesystem>

#include "dblib/DaoErrorReport.h"
#include "platform/core/NamedMutex.h"
#include "platform/dao/DaoException.h"
#include "recorder/RecorderIds.h"
#include "recorder/tests/RecorderTestSupport.h"

namespace qh::recorder::testing {
namespace {

class RecorderAppTest : public RecorderTest {};

TEST_F(RecorderAppTest, StartsOverTheLibraryWithItsPrimaryVolume) {
  ASSERT_TRUE(StartRecorder());
  EXPECT_TRUE(boxTexts.empty());
  EXPECT_NE(nullptr, Db()->GetDatabase());
  EXPECT_EQ(1, Storage()->GetVolumeCount());
  EXPECT_EQ(nullptr, app->GetAlbumDatabase()) << "no album file: the recorder runs without album data";
  EXPECT_EQ("C:\\Quaverhouse", app->GetDatabaseFolder().str());
  EXPECT_EQ("C:\\", app->GetProgramFolder().str());
  EXPECT_EQ(' ', app->GetCdDriveLetter());
  EXPECT_FALSE(app->GetVersionText().IsEmpty());
}

// Files at song names that no row has (a backup of the Songs folder put back): the start-up says once on
// its standard error which they are, and leaves them as they were.
TEST_F(RecorderAppTest, StartUpNamesTheStraySongFilesAndLeavesThemAsTheyWere) {
  const std::string songs = sandbox->HostPath("C/Quaverhouse/Songs/");
  std::filesystem::create_directories(songs);
  for (const char* name : {"Song0000000001.wav", "Song0000000002.mp3"}) qh::testing::WriteHostFile(songs + name, name);
  ::testing::internal::CaptureStderr();
  const bool started = StartRecorder();
  const std::string said = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(started);
  EXPECT_NE(std::string::npos,
            said.find("Trackwright: 2 files in the Songs folders carry the number of a song that has no row; they stay as "
                      "they are and new songs take other numbers (Ledgerkeep's Check lists them; its Repair makes songs of the "
                      "ones it can read and names the rest with why): "
                      "C:\\Quaverhouse\\Songs\\Song0000000001.wav, C:\\Quaverhouse\\Songs\\Song0000000002.mp3.\n"))
      << said;
  for (const char* name : {"Song0000000001.wav", "Song0000000002.mp3"}) EXPECT_EQ(name, qh::testing::ReadHostFile(songs + name));
}

// The song library's errors are the recorder's boxes from its start to its end, as they always were:
// an album file that is no database is said at start-up, and the recorder runs on without album data.
// After the end the library has nobody to show a box and says it on standard error.
TEST_F(RecorderAppTest, TheLibrarysErrorsAreTheRecordersBoxesWhileItRuns) {
  qh::testing::WriteHostFile(sandbox->HostPath("C/Quaverhouse/vezevavov.fdb"), std::string(4096, 'x'));
  ASSERT_TRUE(StartRecorder());
  EXPECT_EQ(std::vector<std::string>{"The database may be corrupted. Please run the 'Repair' option of the Quaverhouse "
                                     "Administrator."},
            boxTexts);
  EXPECT_EQ(nullptr, app->GetAlbumDatabase());
  app->ExitInstance();
  boxTexts.clear();
  ::testing::internal::CaptureStderr();
  ReportDaoException(new CDaoException(3045, "in use", "DAO.Database"));
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(boxTexts.empty());
  EXPECT_NE(std::string::npos, said.find(": error: The database is being used by another program.")) << said;
}

TEST_F(RecorderAppTest, AnotherQuaverhouseProgramKeepsTheRecorderOut) {
  HANDLE jukebox = CreateMutex(nullptr, TRUE, "QuaverhouseGlobalMutex");
  ASSERT_NE(nullptr, jukebox);
  EXPECT_FALSE(StartRecorder());
  ASSERT_EQ(1u, boxTexts.size());
  EXPECT_EQ("Another Quaverhouse program is running. Only one Quaverhouse application may run at a time.", boxTexts[0]);
  EXPECT_EQ(nullptr, Db()) << "the database is never touched";
  ReleaseMutex(jukebox);
  CloseHandle(jukebox);
}

TEST_F(RecorderAppTest, DatabaseProblemsHaveTheirMessages) {
  struct Case {
    const char* folder;
    UINT message;
  } cases[] = {{"", IDS_NO_DB_FOLDER}, {"C:\\Nowhere", IDS_DB_NOT_FOUND}};
  for (const Case& c : cases) {
    boxTexts.clear();
    EXPECT_TRUE(app->WriteProfileString("", "SongDbPath", c.folder));
    EXPECT_FALSE(StartRecorder()) << c.folder;
    CString expected;
    expected.LoadString(c.message);
    ASSERT_EQ(1u, boxTexts.size()) << c.folder;
    EXPECT_EQ(expected.str(), boxTexts[0]);
    app->ExitInstance();
  }
}

TEST_F(RecorderAppTest, TheCdDriveIsChosenByTheDriveCount) {
  sandbox->AddDrive('E', 0xCD000001, "DISC1", DRIVE_CDROM);
  ASSERT_TRUE(StartRecorder());
  EXPECT_EQ('E', app->GetCdDriveLetter()) << "one drive is taken whatever the setting says";
  app->ExitInstance();
  sandbox->AddDrive('F', 0xCD000002, "DISC2", DRIVE_CDROM);
  ASSERT_TRUE(StartRecorder());
  EXPECT_EQ(' ', app->GetCdDriveLetter()) << "two drives and no setting: none";
  app->ExitInstance();
  EXPECT_TRUE(app->WriteProfileString("Recorder", "CdRomDrive", "F"));
  ASSERT_TRUE(StartRecorder());
  EXPECT_EQ('F', app->GetCdDriveLetter());
}

TEST_F(RecorderAppTest, SmallUtilities) {
  EXPECT_EQ("0123ABCD00EFA1B20123456789ABCDEF", KeepAlphanumeric("{0123ABCD-00EF-A1B2-0123-456789ABCDEF}").str());
  double freeBytes = -1, totalBytes = -1;
  EXPECT_EQ(1, GetDiskSpace("C:\\", freeBytes, totalBytes));
  EXPECT_GT(totalBytes, 0);
  EXPECT_GE(totalBytes, freeBytes);
  EXPECT_EQ(0, GetDiskSpace("Q:\\", freeBytes, totalBytes));
}

}  // namespace
}  // namespace qh::recorder::testing
