// Moving songs from one storage volume to another in the database, between the volumes of a test drive
// table: each song ends on the volume that holds its whole file, never on one that does not.
#include <gtest/gtest.h>

#include <filesystem>

#include "dblib/tests/NextDaoStepFails.h"
#include "maintenance/admin/VolumeRelocation.h"
#include "maintenance/files/tests/MaintenanceTestSupport.h"
#include "platform/core/testing/Sqlite3Tool.h"
#include "platform/core/testing/TestSandbox.h"
#include "platform/ui/MessageBox.h"

using namespace qh::maint::testing;
using qh::testing::Sqlite3;
using qh::testing::WriteHostFile;

namespace {

constexpr DWORD kC = qh::testing::TestSandbox::kSystemSerial;
constexpr DWORD kOld = 0x11111111;
constexpr DWORD kNew = 0x9ABCDEF0;  // high bit set: a negative Long in the database

std::string Signed(DWORD serial) { return std::to_string(static_cast<int32_t>(serial)); }

std::string SongFileName(long id) {
  char name[64];
  std::snprintf(name, sizeof name, "QHVolume/Songs/Song%010ld.mp3", id);
  return name;
}

class VolumeRelocationTest : public ::testing::Test {
 protected:
  // The library's errors as Ledgerkeep reports them: its start installs the box reporter.
  qh::ScopedErrorReporter reporter{qh::ui::ShowErrorInBox};
  void SetUp() override {
    std::filesystem::create_directories(sandbox.HostPath("C/Quaverhouse/Songs"));
    sandbox.AddDrive('D', kOld, "OLDDISK");
    sandbox.AddDrive('E', kNew, "NEWDISK");
    for (char drive : {'D', 'E'}) {
      std::filesystem::create_directories(sandbox.HostPath(std::string(1, drive) + "/QHVolume/Songs"));
      std::filesystem::create_directories(sandbox.HostPath(std::string(1, drive) + "/Music"));
    }
    std::vector<LibrarySong> songs;
    for (long id = 1; id <= 10; ++id) {
      songs.push_back({id, "Song " + std::to_string(id), "Artist", 'R', kOld, "", "Rock"});
      WriteSizedFile(sandbox.HostPath("D/" + SongFileName(id)), static_cast<size_t>(1000 + id));
    }
    songs.push_back({11, "Own 1", "Artist", '3', kOld, "Music\\own1.mp3", "Rock"});
    songs.push_back({12, "Own 2", "Artist", '3', kOld, "Music\\own2.mp3", "Rock"});
    songs.push_back({13, "Primary", "Artist", 'R', 0x0BADF00D, "", "Rock"});
    BuildCurrentLibrary("C:\\Quaverhouse\\Quaverhouse.qhd", songs,
                        {"INSERT INTO VolserList VALUES (" + Signed(kOld) + ", 'D', 'OLDDISK', 'QHVolume', 0, 0)"});
    host = sandbox.HostPath("C/Quaverhouse/Quaverhouse.qhd");
    qh::ui::SetMessageBoxLogHook([this](const qh::ui::MessageBoxRequest& box) { boxes.push_back(box.text); });
  }
  void TearDown() override { qh::ui::SetMessageBoxLogHook(nullptr); }

  // The song files 1 to `last` copied whole from D: to E:.
  void CopySongFilesToE(long last) {
    for (long id = 1; id <= last; ++id)
      std::filesystem::copy_file(sandbox.HostPath("D/" + SongFileName(id)), sandbox.HostPath("E/" + SongFileName(id)));
  }

  // Each managed song's volume must hold its whole file.
  void ExpectEverySongOnAVolumeWithItsFile() {
    for (const std::string& row : Lines(Sqlite3(host, "select SongID, SongVolser from Songs where SongID <= 10;"))) {
      long id = std::stol(row.substr(0, row.find('|')));
      std::string serial = row.substr(row.find('|') + 1);
      std::string drive = serial == Signed(kOld) ? "D/" : serial == Signed(kNew) ? "E/" : "?";
      ASSERT_NE(drive, "?") << row;
      std::string file = sandbox.HostPath(drive + SongFileName(id));
      ASSERT_TRUE(std::filesystem::exists(file)) << row;
      EXPECT_EQ(std::filesystem::file_size(file), static_cast<uintmax_t>(1000 + id)) << row;
    }
  }

  qh::testing::TestSandbox sandbox;
  std::string host;
  std::vector<std::string> boxes;
};

TEST_F(VolumeRelocationTest, SourcesAreTheSerialsSongsPointToByKind) {
  CVolumeRelocation relocation("C:\\Quaverhouse");
  ASSERT_TRUE(relocation.Open());
  std::vector<VolumeRow> rows = relocation.SourceRows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].serial, 0x0BADF00Du);  // no VolserList row: taken for the primary volume
  EXPECT_EQ(rows[0].type, CString("PRIMARY"));
  EXPECT_EQ(rows[0].drive, CString("C"));
  EXPECT_EQ(rows[0].path, CString("Quaverhouse"));
  EXPECT_EQ(rows[1].serial, kOld);
  EXPECT_EQ(rows[1].type, CString("STORAGE"));
  EXPECT_EQ(rows[1].songs, 10);
  EXPECT_EQ(rows[1].path, CString("QHVolume"));
  EXPECT_EQ(rows[1].label, CString("OLDDISK"));
  EXPECT_EQ(rows[2].type, CString("UNMANAGED"));
  EXPECT_EQ(rows[2].songs, 2);
  EXPECT_EQ(rows[2].drive, CString("D"));
}

// E holds a QHVolume folder the library has not registered (a storage volume copied back there): a
// storage destination too. F holds none: only its unmanaged row.
TEST_F(VolumeRelocationTest, DestinationsAreTheLocalVolumesWithASecondUnmanagedRow) {
  sandbox.AddDrive('F', 0x22222222, "PLAINDISK");
  CVolumeRelocation relocation("C:\\Quaverhouse");
  ASSERT_TRUE(relocation.Open());
  std::vector<std::string> got;
  for (const VolumeRow& row : relocation.DestinationRows())
    got.push_back(std::string(row.drive.GetString()) + " " + row.type.GetString() + " " + row.label.GetString());
  EXPECT_EQ(got, (std::vector<std::string>{"C PRIMARY SYSTEM", "C UNMANAGED SYSTEM", "D STORAGE OLDDISK", "D UNMANAGED OLDDISK",
                                           "E STORAGE NEWDISK", "E UNMANAGED NEWDISK", "F UNMANAGED PLAINDISK"}));
}

// The files were being copied to E: when the copy stopped: six arrived whole, the seventh half, the
// rest not at all. The songs whose whole file is on E: move, the others stay on D:.
TEST_F(VolumeRelocationTest, AnInterruptedCopyMovesOnlyTheSongsWhoseWholeFileArrived) {
  CopySongFilesToE(6);
  WriteSizedFile(sandbox.HostPath("E/" + SongFileName(7)), 500);
  CVolumeRelocation relocation("C:\\Quaverhouse");
  ASSERT_TRUE(relocation.Open());
  RelocationResult result = relocation.UpdateManaged(kOld, "QHVolume", kNew, "QHVolume");
  EXPECT_EQ(result.examined, 10);
  EXPECT_EQ(result.updated, 6);
  EXPECT_TRUE(boxes.empty());
  ExpectEverySongOnAVolumeWithItsFile();
  EXPECT_EQ(Sqlite3(host, "select count(*) from Songs where SongVolser = " + Signed(kNew) + ";"), "6\n");
  // The new volume is registered with its serial as stored, and found again by it.
  EXPECT_EQ(Sqlite3(host, "select DriveVolser, DriveLetter, DriveLabel, DrivePath from VolserList order by DriveLetter;"),
            Signed(kOld) + "|D|OLDDISK|QHVolume\n" + Signed(kNew) + "|E|NEWDISK|QHVolume\n");
  std::vector<VolumeRow> sources = relocation.SourceRows();
  ASSERT_EQ(sources.size(), 4u);
  const VolumeRow& moved = sources[0];  // the serial as stored is negative: first in the group order
  EXPECT_EQ(moved.serial, kNew);
  EXPECT_EQ(moved.type, CString("STORAGE"));
  EXPECT_EQ(moved.drive, CString("E"));
  EXPECT_EQ(moved.songs, 6);
}

TEST_F(VolumeRelocationTest, EveryFileMovedMovesEveryRowEvenWithTheOldDiskGone) {
  CopySongFilesToE(10);
  sandbox.RemoveDrive('D');
  CVolumeRelocation relocation("C:\\Quaverhouse");
  ASSERT_TRUE(relocation.Open());
  RelocationResult result = relocation.UpdateManaged(kOld, "QHVolume", kNew, "QHVolume");
  EXPECT_EQ(result.examined, 10);
  EXPECT_EQ(result.updated, 10);
  EXPECT_EQ(Sqlite3(host, "select count(*) from Songs where SongVolser = " + Signed(kNew) + ";"), "10\n");
  // Nothing else changed with them.
  EXPECT_EQ(Sqlite3(host, "select count(*) from SongGenre where SongGenre = 'Rock';"), "13\n");
}

// The database refuses the new volume's row (a trigger of its own engine): no song moves to a volume the
// library would not find after the next start, and the box says why.
TEST_F(VolumeRelocationTest, ANewVolumeTheLibraryCannotRecordMovesNoSong) {
  CopySongFilesToE(10);
  Sqlite3(host, "create trigger refuse_volumes before insert on VolserList begin select raise(abort, 'no new volumes here'); end;");
  CVolumeRelocation relocation("C:\\Quaverhouse");
  ASSERT_TRUE(relocation.Open());
  RelocationResult result = relocation.UpdateManaged(kOld, "QHVolume", kNew, "QHVolume");
  EXPECT_EQ(result.updated, 0);
  EXPECT_EQ(result.examined, 0);
  EXPECT_EQ(Sqlite3(host, "select count(*) from Songs where SongVolser = " + Signed(kOld) + ";"), "12\n");
  ASSERT_EQ(boxes.size(), 1u);
  const std::string said = "The volume 9ABCDEF0 (E:\\QHVolume) could not be added to the library's storage volumes: ";
  const std::string end = "\r\nNo song was updated.";
  EXPECT_EQ(boxes[0].rfind(said, 0), 0u) << boxes[0];
  EXPECT_GT(boxes[0].size(), said.size() + end.size()) << "the database's reason is missing: " << boxes[0];
  EXPECT_EQ(boxes[0].substr(boxes[0].size() - end.size()), end) << boxes[0];
}

TEST_F(VolumeRelocationTest, UnmanagedSongsKeepTheirPathOnTheNewVolume) {
  WriteHostFile(sandbox.HostPath("E/Music/own1.mp3"), "audio");
  CVolumeRelocation relocation("C:\\Quaverhouse");
  ASSERT_TRUE(relocation.Open());
  RelocationResult result = relocation.UpdateUnmanaged(kOld, kNew);
  EXPECT_EQ(result.examined, 2);
  EXPECT_EQ(result.updated, 1);
  EXPECT_EQ(Lines(Sqlite3(host, "select SongID, SongVolser, SongPath from Songs where SongCompression = '3' order by 1;")),
            (std::vector<std::string>{"11|" + Signed(kNew) + "|Music\\own1.mp3", "12|" + Signed(kOld) + "|Music\\own2.mp3"}));
}

// The library fails each step of a relocation in turn (its volumes, the songs of the source, each song
// and its row): a song left behind is never left silently. A failed read of the volumes is said in a box
// and moves nothing; the songs not read are in the result's words, for the dialog's box, and a row not
// written counts as a song examined and not updated.
TEST_F(VolumeRelocationTest, NoSongIsLeftBehindSilentlyWhenTheLibraryCannotReadIt) {
  using qh::dblib::testing::NextDaoStepFails;
  WriteHostFile(sandbox.HostPath("E/Music/own1.mp3"), "audio");
  WriteHostFile(sandbox.HostPath("E/Music/own2.mp3"), "audio");
  int failedSteps = 0;
  for (int stepsFirst = 0;; ++stepsFirst) {
    SCOPED_TRACE("the step after " + std::to_string(stepsFirst) + " fails");
    ASSERT_TRUE(qh::testing::Sqlite3Succeeds(host, "update Songs set SongVolser = " + Signed(kOld) +
                                                       " where SongCompression = '3';"));
    boxes.clear();
    CVolumeRelocation relocation("C:\\Quaverhouse");
    ASSERT_TRUE(relocation.Open());
    RelocationResult result;
    bool taken = false;
    {
      NextDaoStepFails fault(stepsFirst);
      result = relocation.UpdateUnmanaged(kOld, kNew);
      taken = fault.Taken();
    }
    const long moved = std::stol(Sqlite3(host, "select count(*) from Songs where SongVolser = " + Signed(kNew) + ";"));
    EXPECT_EQ(result.updated, moved);
    if (!taken) {
      EXPECT_EQ(moved, 2);
      EXPECT_TRUE(boxes.empty() && result.unreadText.IsEmpty());
      break;
    }
    ++failedSteps;
    if (moved == 2) continue;
    const std::string said = boxes.empty() ? result.unreadText.str() : boxes[0];
    EXPECT_TRUE(!said.empty() || result.updated < result.examined) << moved << " of 2 moved, and nothing said";
    if (!said.empty()) {
      EXPECT_NE(said.find(NextDaoStepFails::kReason), std::string::npos) << said;
    }
  }
  EXPECT_GE(failedSteps, 4) << "the volumes, the list and each song";
}

TEST_F(VolumeRelocationTest, ALibraryOfAnotherVersionGivesNoLists) {
  Sqlite3(host, "update QuavParms set ParmValue = '02.70' where ParmName = 'DatabaseVersion';");
  CVolumeRelocation relocation("C:\\Quaverhouse");
  EXPECT_FALSE(relocation.Open());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("[4.00] but instead found version [2.70]"), std::string::npos);
}

}  // namespace
