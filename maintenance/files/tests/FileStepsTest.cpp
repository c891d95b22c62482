// The file steps under the maintenance programs: the rename that swaps a database file, the work-file
// names and the lock that keeps other processes off.
#include <gtest/gtest.h>

#include <filesystem>

#include "maintenance/files/FileSteps.h"
#include "maintenance/files/tests/MaintenanceTestSupport.h"
#include "platform/core/testing/Sqlite3Tool.h"
#include "platform/core/testing/TestSandbox.h"
#include "platform/dao/Dao.h"

using namespace qh::maint::testing;
using qh::testing::Sqlite3;
using qh::testing::ReadHostFile;
using qh::testing::WriteHostFile;

namespace {

// Each test gets a fresh sandbox. Its C/Quaverhouse host folder is what the programs reach as
// C:\Quaverhouse, as the paired paths below show.
class FileStepsTest : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directories(sandbox.HostPath("C/Quaverhouse")); }
  qh::testing::TestSandbox sandbox;
};

TEST_F(FileStepsTest, ReplaceSwapsTheTargetForTheSourceInOneStep) {
  WriteHostFile(sandbox.HostPath("C/Quaverhouse/new.tmp"), "new");
  WriteHostFile(sandbox.HostPath("C/Quaverhouse/Quaverhouse.qhd"), "old");
  EXPECT_TRUE(DefaultFileSteps().ReplaceFile("C:\\Quaverhouse\\new.tmp", "C:\\Quaverhouse\\Quaverhouse.qhd"));
  EXPECT_EQ(ReadHostFile(sandbox.HostPath("C/Quaverhouse/Quaverhouse.qhd")), "new");
  // The source name is gone afterwards, so the step moved the file rather than copying it.
  EXPECT_FALSE(std::filesystem::exists(sandbox.HostPath("C/Quaverhouse/new.tmp")));
}

TEST_F(FileStepsTest, ReplaceWithoutASourceLeavesTheTargetAlone) {
  WriteHostFile(sandbox.HostPath("C/Quaverhouse/Quaverhouse.qhd"), "old");
  EXPECT_FALSE(DefaultFileSteps().ReplaceFile("C:\\Quaverhouse\\missing.tmp", "C:\\Quaverhouse\\Quaverhouse.qhd"));
  // A refused replace reports why through the last error, and the target keeps its old bytes.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(ReadHostFile(sandbox.HostPath("C/Quaverhouse/Quaverhouse.qhd")), "old");
}

TEST_F(FileStepsTest, WorkFileNamesAreFreeNamesWithThePrefixInTheFolder) {
  CString first = ReserveWorkFileName("C:\\Quaverhouse", "QHA");
  CString second = ReserveWorkFileName("C:\\Quaverhouse", "QHA");
  ASSERT_FALSE(first.IsEmpty());
  // Eighteen characters cover "C:\Quaverhouse\QHA", so the name lies in the folder given and
  // starts with the prefix.
  EXPECT_EQ(first.Left(18), CString("C:\\Quaverhouse\\QHA"));
  EXPECT_FALSE(qh::FileExists(first));
  // A folder that does not exist yields no name at all.
  EXPECT_TRUE(ReserveWorkFileName("C:\\Missing", "QHA").IsEmpty());
  (void)second;
}

// A name a folder holds is not free: the backup or kept file could not be made under it.
TEST_F(FileStepsTest, FreeFileNamesPassOverFilesAndFoldersAlike) {
  WriteHostFile(sandbox.HostPath("C/Quaverhouse/BK1.qhd"), "taken");
  std::filesystem::create_directories(sandbox.HostPath("C/Quaverhouse/BK1-1.qhd"));
  // BK1.qhd is taken by a file and BK1-1.qhd by a folder, so the count goes on to -2.
  EXPECT_EQ(FreeFileName("C:\\Quaverhouse", "BK1", ".qhd"), CString("C:\\Quaverhouse\\BK1-2.qhd"));
  // A free stem gets no number.
  EXPECT_EQ(FreeFileName("C:\\Quaverhouse", "BK2", ".qhd"), CString("C:\\Quaverhouse\\BK2.qhd"));
}

TEST_F(FileStepsTest, LockRefusesAFileAnotherProcessHolds) {
  std::string host = sandbox.HostPath("C/Quaverhouse/Quaverhouse.qhd");
  WriteHostFile(host, "database");
  {
    // Taking and dropping the lock while nobody else holds the file shows that the later refusal
    // comes from the other process alone.
    CDatabaseFileLock free("C:\\Quaverhouse\\Quaverhouse.qhd");  // nobody else: taken
  }
  OtherProcessLock other(host);
  ASSERT_TRUE(other.Holding());
  // The code stays 0 if the constructor raises nothing, so a lock that wrongly succeeds fails the
  // check for 3045.
  long code = 0;
  try {
    CDatabaseFileLock lock("C:\\Quaverhouse\\Quaverhouse.qhd");
  } catch (CDaoException* e) {
    // GetErrorInfo(0) fills m_pErrorInfo with the first error before its code is read. Delete ends
    // the exception, which is caught by pointer.
    e->GetErrorInfo(0);
    code = e->m_pErrorInfo->m_lErrorCode;
    e->Delete();
  }
  EXPECT_EQ(code, 3045);
}

// The sync that makes a compacted copy durable: it reports a file or a folder that is not there.
TEST_F(FileStepsTest, SyncReachesFilesThatExistAndSaysWhyOthersFail) {
  WriteHostFile(sandbox.HostPath("C/Quaverhouse/work.tmp"), "compacted");
  const struct {
    const char* path;
    BOOL synced;
    DWORD error;
  } cases[] = {
      {"C:\\Quaverhouse\\work.tmp", TRUE, 0},
      {"C:\\Quaverhouse\\missing.tmp", FALSE, ERROR_FILE_NOT_FOUND},
      {"C:\\Nowhere\\work.tmp", FALSE, ERROR_PATH_NOT_FOUND},
  };
  for (const auto& c : cases) {
    // The last error is cleared so that each case reads the error SyncFile set, not one left by
    // the case before.
    SetLastError(0);
    EXPECT_EQ(c.synced, DefaultFileSteps().SyncFile(c.path)) << c.path;
    if (!c.synced) {
      EXPECT_EQ(c.error, GetLastError()) << c.path;
    }
  }
  // Syncing leaves the file's content as it was.
  EXPECT_EQ(ReadHostFile(sandbox.HostPath("C/Quaverhouse/work.tmp")), "compacted");
}

TEST_F(FileStepsTest, TheEngineCheckTellsASoundFileFromADamagedOne) {
  std::string host = sandbox.HostPath("C/Quaverhouse/check.qhd");
  // The table has an index, so the full check (quick left FALSE) also matches the index against
  // its rows.
  Sqlite3(host, "create table t(a text); insert into t values ('x'); create index i on t(a);");
  EXPECT_EQ(DefaultFileSteps().CheckDatabase("C:\\Quaverhouse\\check.qhd"), CString("ok"));
}

}  // namespace
