// Adding songs with their files (dblib/SongStore.h) through the real code in a process of its own,
// ended with kill -9 at each step: after the next run's clean-up every song that was there before is
// there with its file, no row lacks its file, no song file lacks its row, no work file is left and the
// library passes its check. Also a small full tmpfs under the Songs folder, stray files at the next
// song numbers, a row the database refuses, and the work files of a process that still runs, which the
// clean-up never touches.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "dblib/SongStore.h"
#include "dblib/Storage.h"
#include "dblib/StraySongFiles.h"
#include "dblib/tests/SongDbFixture.h"
#include "platform/core/testing/SmallDisk.h"
#include "platform/core/testing/Sqlite3Tool.h"
#include "platform/dao/DaoWorkspace.h"

namespace qh::dblib::testing {
namespace {

namespace fs = std::filesystem;

class SongStoreTest : public SongDbTest {
 protected:
  void SetUp() override {
    SongDbTest::SetUp();
    if (HasFatalFailure()) return;
    fs::create_directories(sandbox.HostPath("C/Quaverhouse/Songs"));
    fs::create_directories(sandbox.HostPath("C/In"));
    OpenStorage();
  }
  void OpenStorage() {
    storage = std::make_unique<tStorage>(db.GetDatabase());
    ASSERT_EQ(0, storage->Init(db.GetExpectedVersion(), "C:\\Quaverhouse"));
  }
  std::string Songs() const { return sandbox.HostPath("C/Quaverhouse/Songs"); }
  std::string Managed(LONG songId) const {
    char name[32];
    std::snprintf(name, sizeof name, "/Song%010ld.mp3", static_cast<long>(songId));
    return Songs() + name;
  }
  // A source file of `bytes` bytes that no other source has.
  std::string MakeSource(const std::string& name, size_t bytes) {
    const std::string path = sandbox.HostPath("C/In/" + name);
    std::string content(bytes, '\0');
    for (size_t i = 0; i < bytes; ++i) content[i] = static_cast<char>((i * 7919 + name.size() * 31 + name[0]) & 0xFF);
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  static std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // A bound song record ready to be stored as an MP3 of the library's volume.
  tSong NewStoredSong(const char* name) {
    tSong song = NewSong(name, "The Testers");
    song.SetSongCompression('R');
    song.SetSongPath("");
    song.SetSongVolser(qh::testing::TestSandbox::kSystemSerial);
    EXPECT_EQ(0, song.Attach(&db, storage.get()));
    return song;
  }
  SongStoreResult Store(const char* name, const std::string& source, SongFileHandover how) {
    tSong song = NewStoredSong(name);
    const CString system = ("C:\\In\\" + fs::path(source).filename().string()).c_str();
    return StoreSongWithFile(song, system, how);
  }

  // What is wrong with the library ("" when nothing): every row has its file, every song file its
  // row, no work file is left, and the engine finds the file sound.
  std::string Problems() {
    std::string problems;
    std::vector<LONG> rows;
    EXPECT_EQ(1, db.OpenSongList(""));
    tSong song;
    while (db.NextSong(&song) > 0) rows.push_back(song.SongID);
    db.CloseSongList();
    for (LONG id : rows)
      if (!fs::exists(Managed(id))) problems += "row " + std::to_string(id) + " has no file; ";
    for (const auto& entry : fs::directory_iterator(Songs())) {
      const std::string name = entry.path().filename().string();
      if (name[0] == '.') {
        problems += "work file " + name + " is left; ";
        continue;
      }
      const LONG id = std::atol(name.substr(4, 10).c_str());
      if (std::find(rows.begin(), rows.end(), id) == rows.end()) problems += "file " + name + " has no row; ";
    }
    db.Close();
    const std::string verdict = CDaoWorkspace::CheckDatabase(kDbPath).str();
    if (verdict != "ok") problems += "the check says " + verdict;
    EXPECT_EQ(1, db.Open(kDbPath, TRUE, FALSE));
    OpenStorage();
    return problems;
  }

  std::unique_ptr<tStorage> storage;
};

TEST_F(SongStoreTest, TheFileIsStoredWholeAndThenItsRowAndNoWorkFileStays) {
  const std::string copied = MakeSource("copied.mp3", 200000);
  const std::string moved = MakeSource("moved.mp3", 150000);
  const std::string movedBytes = ReadAll(moved);
  const SongStoreResult first = Store("Copied", copied, SongFileHandover::kCopy);
  ASSERT_TRUE(first.Stored());
  EXPECT_EQ(1, first.songId);
  EXPECT_EQ(ReadAll(copied), ReadAll(Managed(1)));
  EXPECT_TRUE(fs::exists(copied)) << "a copy keeps its source";
  const SongStoreResult second = Store("Moved", moved, SongFileHandover::kMove);
  ASSERT_TRUE(second.Stored());
  EXPECT_EQ(2, second.songId);
  EXPECT_EQ(movedBytes, ReadAll(Managed(2)));
  EXPECT_FALSE(fs::exists(moved)) << "a move takes its source";
  EXPECT_EQ(2, db.CountSongs(""));
  EXPECT_EQ("", Problems());
}

// Files at the names of the next song numbers that no row has, of every kind and case, a folder among
// them: the new song takes the first number none of whose names is taken, and every one of them stays
// as it was. The listing of stray files names them all, and the start-up's note says so.
TEST_F(SongStoreTest, FilesAtTheNextNumbersStayAsTheyAreAndTheSongTakesAFreeNumber) {
  ASSERT_TRUE(Store("Before", MakeSource("before.mp3", 1000), SongFileHandover::kCopy).Stored());
  const std::vector<std::string> strays = {"Song0000000002.mp3", "SONG0000000003.WAV", "Song0000000004.wav.old",
                                           "Temp0000000005.mp3", "song0000000006.Mp3"};
  for (const std::string& name : strays) std::ofstream(Songs() + "/" + name) << "stray " << name;
  fs::create_directory(Songs() + "/Song0000000007.wav");
  for (SongFileHandover how : {SongFileHandover::kCopy, SongFileHandover::kMove}) {
    const std::string source = MakeSource(how == SongFileHandover::kCopy ? "copied.mp3" : "moved.mp3", 5000);
    const std::string bytes = ReadAll(source);
    const SongStoreResult result = Store("New", source, how);
    ASSERT_TRUE(result.Stored()) << result.error;
    EXPECT_EQ(how == SongFileHandover::kCopy ? 8 : 9, result.songId);
    EXPECT_EQ(bytes, ReadAll(Managed(result.songId)));
  }
  for (const std::string& name : strays) EXPECT_EQ("stray " + name, ReadAll(Songs() + "/" + name)) << name;
  EXPECT_TRUE(fs::is_directory(Songs() + "/Song0000000007.wav"));
  EXPECT_EQ(3, db.CountSongs(""));

  std::vector<std::string> listed;
  for (const StraySongFile& file : FindStraySongFiles(*db.GetDatabase(), *storage))
    listed.push_back(std::to_string(file.songId) + " " + file.path.str());
  EXPECT_EQ(listed, (std::vector<std::string>{"2 C:\\Quaverhouse\\Songs\\Song0000000002.mp3",
                                              "3 C:\\Quaverhouse\\Songs\\SONG0000000003.WAV",
                                              "4 C:\\Quaverhouse\\Songs\\Song0000000004.wav.old",
                                              "5 C:\\Quaverhouse\\Songs\\Temp0000000005.mp3",
                                              "6 C:\\Quaverhouse\\Songs\\song0000000006.Mp3",
                                              "7 C:\\Quaverhouse\\Songs\\Song0000000007.wav"}));
  EXPECT_EQ("6 files in the Songs folders carry the number of a song that has no row; they stay as they are and new "
            "songs take other numbers (Ledgerkeep's Check lists them; its Repair makes songs of the ones it can read and "
            "names the rest with why): "
            "C:\\Quaverhouse\\Songs\\Song0000000002.mp3, C:\\Quaverhouse\\Songs\\SONG0000000003.WAV, "
            "C:\\Quaverhouse\\Songs\\Song0000000004.wav.old, C:\\Quaverhouse\\Songs\\Temp0000000005.mp3, "
            "C:\\Quaverhouse\\Songs\\song0000000006.Mp3, C:\\Quaverhouse\\Songs\\Song0000000007.wav.",
            StraySongFilesNote(db, *storage).str());
}

// More stray files in a row than the tries kept for numbers lost to other programs' adds: they are
// stepped over all the same, and the start-up's note names the first twenty.
TEST_F(SongStoreTest, ACrowdOfStrayFilesNeverUsesUpTheTriesOfTheStore) {
  for (LONG id = 1; id <= 150; ++id) std::ofstream(Managed(id)) << "stray";
  const SongStoreResult result = Store("After the crowd", MakeSource("crowd.mp3", 2000), SongFileHandover::kMove);
  ASSERT_TRUE(result.Stored()) << result.error;
  EXPECT_EQ(151, result.songId);
  EXPECT_EQ(150u, FindStraySongFiles(*db.GetDatabase(), *storage).size());
  const std::string note = StraySongFilesNote(db, *storage).str();
  EXPECT_EQ(0u, note.find("150 files in the Songs folders")) << note;
  EXPECT_NE(std::string::npos, note.find("Song0000000020.mp3, and 130 more.")) << note;
  EXPECT_EQ(std::string::npos, note.find("Song0000000021.mp3")) << note;
}

// The database refuses the row (a trigger made with sqlite3): the file stored for it goes again, no
// work file is left and the source is where it was, for a copy and for a move.
TEST_F(SongStoreTest, AFileWhoseRowIsRefusedGoesAgain) {
  db.Close();
  ASSERT_TRUE(qh::testing::Sqlite3Succeeds(sandbox.HostPath("C/Quaverhouse/Quaverhouse.qhd"),
                                           "CREATE TRIGGER refuse BEFORE INSERT ON Songs WHEN NEW.SongName = 'Refused' "
                                           "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
  ASSERT_EQ(1, db.Open(kDbPath, TRUE, FALSE));
  OpenStorage();
  for (SongFileHandover how : {SongFileHandover::kCopy, SongFileHandover::kMove}) {
    const std::string source = MakeSource(how == SongFileHandover::kCopy ? "copied.mp3" : "moved.mp3", 70000);
    const std::string bytes = ReadAll(source);
    const SongStoreResult result = Store("Refused", source, how);
    EXPECT_EQ(SongStoreResult::Failure::kNoRow, result.failure);
    EXPECT_LT(result.rowResult, 0);
    EXPECT_EQ(bytes, ReadAll(source)) << "the source keeps the song";
    EXPECT_TRUE(fs::is_empty(Songs())) << "the file of the refused row is gone, and its work file";
  }
  EXPECT_EQ(0, db.CountSongs(""));
  const SongStoreResult accepted = Store("Accepted", MakeSource("accepted.mp3", 1000), SongFileHandover::kCopy);
  ASSERT_TRUE(accepted.Stored());
  EXPECT_EQ(1, accepted.songId);
  EXPECT_EQ("", Problems());
}

// The steps a kill lands on, for a copy and for a move.
struct KillCase {
  const char* step;
  SongFileHandover how;
  bool added;  // the song is in the library after the kill
};

void PrintTo(const KillCase& test, std::ostream* out) {
  *out << test.step << (test.how == SongFileHandover::kCopy ? " (copy)" : " (move)");
}

class SongStoreKill : public SongStoreTest, public ::testing::WithParamInterface<KillCase> {};

TEST_P(SongStoreKill, AKilledAddLeavesNoRowWithoutItsFileAndItsWorkFilesGoAtTheNextRun) {
  const KillCase& test = GetParam();
  const std::string before = MakeSource("before.mp3", 120000);
  ASSERT_TRUE(Store("Before", before, SongFileHandover::kCopy).Stored());
  const std::string beforeBytes = ReadAll(Managed(1));
  const std::string source = MakeSource("killed.mp3", 3 << 20);
  const std::string sourceBytes = ReadAll(source);

  // The add runs in a process of its own that stops itself at the step; it is killed there.
  db.Close();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setenv("QH_SONG_STORE_STOP_AT", test.step, 1);
    tQHDb own;
    if (own.Open(kDbPath, TRUE, FALSE) != 1) _exit(3);
    tStorage volumes(own.GetDatabase());
    volumes.Init(own.GetExpectedVersion(), "C:\\Quaverhouse");
    tSong song = NewSong("Killed", "The Testers");
    song.SetSongCompression('R');
    song.SetSongPath("");
    song.SetSongVolser(qh::testing::TestSandbox::kSystemSerial);
    song.Attach(&own, &volumes);
    StoreSongWithFile(song, "C:\\In\\killed.mp3", test.how);
    _exit(4);  // never stopped: the parent reports it
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, WUNTRACED));
  const bool stopped = WIFSTOPPED(status);
  kill(child, SIGKILL);
  if (stopped) waitpid(child, &status, 0);
  ASSERT_TRUE(stopped) << "the add ended (status " << status << ") instead of stopping at " << test.step;

  ASSERT_EQ(1, db.Open(kDbPath, TRUE, FALSE));
  OpenStorage();
  // What the kill left, before the next run looks.
  bool workLeft = false;
  for (const auto& entry : fs::directory_iterator(Songs())) workLeft |= entry.path().filename().string()[0] == '.';
  EXPECT_TRUE(workLeft) << "the kill at " << test.step << " left the work file the next run must remove";
  EXPECT_EQ(test.added ? 2 : 1, db.CountSongs(""));
  if (test.added) {
    EXPECT_EQ(sourceBytes, ReadAll(Managed(2)));
  }

  // The next run.
  EXPECT_GT(RemoveUnfinishedSongFiles(db, *storage), 0);
  EXPECT_EQ("", Problems());
  EXPECT_EQ(beforeBytes, ReadAll(Managed(1))) << "the song there before is there with its file";
  EXPECT_EQ(test.added ? 2 : 1, db.CountSongs(""));
  EXPECT_EQ(test.added, fs::exists(Managed(2)));
  // Until its row is stored the source keeps the song; a move's source goes only after that.
  if (!test.added || test.how == SongFileHandover::kCopy) {
    EXPECT_EQ(sourceBytes, ReadAll(source));
  }
  // A run after that finds nothing more to remove, and the song not added can be added now.
  EXPECT_EQ(0, RemoveUnfinishedSongFiles(db, *storage));
  if (!test.added) {
    ASSERT_TRUE(Store("Again", source, test.how).Stored());
    EXPECT_EQ(sourceBytes, ReadAll(Managed(2)));
  }
}

INSTANTIATE_TEST_SUITE_P(Steps, SongStoreKill,
                         ::testing::Values(KillCase{"copying", SongFileHandover::kCopy, false},
                                           KillCase{"file-placed", SongFileHandover::kCopy, false},
                                           KillCase{"row-added", SongFileHandover::kCopy, true},
                                           KillCase{"copying", SongFileHandover::kMove, false},
                                           KillCase{"file-placed", SongFileHandover::kMove, false},
                                           KillCase{"row-added", SongFileHandover::kMove, true}),
                         [](const auto& info) {
                           std::string name = std::string(info.param.step) +
                                              (info.param.how == SongFileHandover::kCopy ? "Copy" : "Move");
                           name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                           return name;
                         });

TEST_F(SongStoreTest, TheWorkFilesOfAProcessThatStillRunsAreNeverTouched) {
  // One process that still runs and one that was killed, each with the work file of an add.
  const pid_t living = fork();
  ASSERT_GE(living, 0);
  if (living == 0) {
    pause();
    _exit(0);
  }
  const pid_t killed = fork();
  ASSERT_GE(killed, 0);
  if (killed == 0) {
    pause();
    _exit(0);
  }
  kill(killed, SIGKILL);
  waitpid(killed, nullptr, 0);
  const std::string livingWork = Songs() + "/.Song0000000001.mp3.qhcopy-" + std::to_string(living) + "-0000abcd";
  const std::string killedWork = Songs() + "/.Song0000000002.mp3.qhcopy-" + std::to_string(killed) + "-0000abcd";
  std::ofstream(livingWork) << "being written";
  std::ofstream(killedWork) << "cut off";
  EXPECT_EQ(1, RemoveUnfinishedSongFiles(db, *storage));
  kill(living, SIGKILL);
  waitpid(living, nullptr, 0);
  EXPECT_TRUE(fs::exists(livingWork));
  EXPECT_FALSE(fs::exists(killedWork));
}

// What a compression killed at each of its steps leaves (the files as the recorder's compression names
// them): the next run's clean-up puts each song right by its row, so every row has the file it names and
// no file is left over.
TEST_F(SongStoreTest, ACompressionEndedByAKillIsPutRightByTheSongsRow) {
  const auto add = [&](const char* name, char code) {
    tSong song = NewSong(name, "The Testers");
    song.SetSongCompression(code);
    song.SetSongPath("");
    song.SetSongVolser(qh::testing::TestSandbox::kSystemSerial);
    return db.AddSong(&song);
  };
  const auto file = [&](LONG id, const char* extension) {
    char name[40];
    std::snprintf(name, sizeof name, "/Song%010ld.%s", static_cast<long>(id), extension);
    return Songs() + name;
  };
  // 1: the MP3 took its name, the row was not written yet.  2: the row names the MP3, the WAV was not
  // deleted yet.  3: the ADPCM file took the WAV's name, the row was not written.  4: the old WAV was set
  // aside, the new one not in place yet.  5: the row names the ADPCM file, the old one was not deleted.
  ASSERT_EQ(1, add("Mp3 placed", ' '));
  ASSERT_EQ(2, add("Row written", 'R'));
  ASSERT_EQ(3, add("Adpcm placed", ' '));
  ASSERT_EQ(4, add("Set aside", ' '));
  ASSERT_EQ(5, add("Adpcm stored", 'A'));
  std::ofstream(file(1, "wav")) << "old 1";
  std::ofstream(file(1, "mp3")) << "new 1";
  std::ofstream(file(2, "wav")) << "old 2";
  std::ofstream(file(2, "mp3")) << "new 2";
  std::ofstream(file(3, "wav")) << "new 3";
  std::ofstream(file(3, "wav.old")) << "old 3";
  std::ofstream(file(4, "wav.old")) << "old 4";
  std::ofstream(file(5, "wav")) << "new 5";
  std::ofstream(file(5, "wav.old")) << "old 5";
  std::ofstream(Songs() + "/Temp0000000006.mp3") << "half an MP3";

  EXPECT_EQ(6, RemoveUnfinishedSongFiles(db, *storage));
  EXPECT_EQ("old 1", ReadAll(file(1, "wav")));
  EXPECT_EQ("new 2", ReadAll(file(2, "mp3")));
  EXPECT_EQ("old 3", ReadAll(file(3, "wav")));
  EXPECT_EQ("old 4", ReadAll(file(4, "wav")));
  EXPECT_EQ("new 5", ReadAll(file(5, "wav")));
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(Songs())) left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"Song0000000001.wav", "Song0000000002.mp3", "Song0000000003.wav",
                                            "Song0000000004.wav", "Song0000000005.wav"}));
  EXPECT_EQ(0, RemoveUnfinishedSongFiles(db, *storage));
}

// A tmpfs of 256 KiB mounted over the Songs folder (root only; elsewhere the test says why it skips).
TEST_F(SongStoreTest, AFullDiskIsToldWithItsFolderAndLeavesNothingBehind) {
  qh::testing::SmallDisk disk(Songs(), 256 * 1024);
  if (!disk.Mounted()) GTEST_SKIP() << "no tmpfs can be mounted over the Songs folder (mounting needs root)";
  const std::string before = MakeSource("small.mp3", 60000);
  ASSERT_TRUE(Store("Small", before, SongFileHandover::kCopy).Stored());
  const std::string big = MakeSource("big.mp3", 1 << 20);
  const std::string bigBytes = ReadAll(big);
  for (SongFileHandover how : {SongFileHandover::kCopy, SongFileHandover::kMove}) {
    const SongStoreResult result = Store("Big", big, how);
    EXPECT_TRUE(result.DiskFull());
    EXPECT_EQ(SongStoreResult::Failure::kNoFile, result.failure);
    EXPECT_EQ("C:\\Quaverhouse\\Songs", result.folder.str());
    EXPECT_EQ("The song could not be stored. (the disk of folder [C:\\Quaverhouse\\Songs] is full)",
              WithStoreFailure("The song could not be stored.", result).str());
    EXPECT_EQ(bigBytes, ReadAll(big)) << "the source keeps the song";
  }
  EXPECT_EQ(1, db.CountSongs(""));
  EXPECT_EQ("", Problems());
}

}  // namespace
}  // namespace qh::dblib::testing
