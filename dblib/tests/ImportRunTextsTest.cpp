// What the jukebox's and the recorder's import and index runs share: the walk over a folder tree (its
// order, a link back up the tree walked once, the names code page 1252 cannot hold named, a stop), the
// summary of a stopped run and the row refusal that stops a run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dblib/ImportNotes.h"
#include "dblib/SoundFileWalk.h"
#include "dblib/tests/SongDbFixture.h"
#include "platform/core/testing/TestSandbox.h"

namespace {

namespace fs = std::filesystem;

class SoundFileWalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sandbox.AddDrive('D', 0x0D15C0DE, "MUSIC");
    for (const char* name : {"b.mp3", "a.WAV", "c.mp3", "notes.txt", "sub/x.wav", "sub/deeper/y.mp3",
                             "\xE6\x97\xA5\xE6\x9C\xAC.mp3", "sub/\xE6\x9D\xB1.wav", "sub/\xE6\x97\xA5/z.mp3"})
      Make(name);
    // A link back up the tree: its folder is walked once.
    fs::create_directory_symlink(sandbox.HostPath("D/Music"), sandbox.HostPath("D/Music/sub/back"));
  }
  void Make(const std::string& relative) {
    const fs::path path = sandbox.HostPath("D/Music/" + relative);
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
  }
  qh::testing::TestSandbox sandbox;
};

TEST_F(SoundFileWalkTest, FilesComeMp3FirstThenWavThenEachSubFolderOnceAndUntakenNamesAreSaid) {
  std::vector<std::string> steps;
  tSoundFileWalk walk;
  EXPECT_TRUE(walk.Walk(
      "D:\\Music",
      [&](const CString& path, bool isMp3) {
        steps.push_back((isMp3 ? "mp3 " : "wav ") + path.str());
        return true;
      },
      [&](const CString& folder) {
        steps.push_back("folder " + folder.str());
        return true;
      },
      [&](const CString& path) { steps.push_back("untaken " + path.str()); }));
  EXPECT_EQ((std::vector<std::string>{"untaken D:\\Music\\??.mp3", "mp3 D:\\Music\\b.mp3", "mp3 D:\\Music\\c.mp3",
                                      "wav D:\\Music\\a.WAV", "folder D:\\Music\\sub", "untaken D:\\Music\\sub\\?.wav",
                                      "untaken D:\\Music\\sub\\?",
                                      "wav D:\\Music\\sub\\x.wav", "folder D:\\Music\\sub\\back", "folder D:\\Music\\sub\\deeper",
                                      "mp3 D:\\Music\\sub\\deeper\\y.mp3"}),
            steps);
  size_t count = 0;
  EXPECT_TRUE(tSoundFileWalk::Count("D:\\Music", count, [] { return true; }));
  EXPECT_EQ(8u, count) << "the files the walk takes and the files and folders it cannot";
}

TEST_F(SoundFileWalkTest, AStepThatSaysStopEndsTheWalkThere) {
  std::vector<std::string> taken;
  tSoundFileWalk walk;
  EXPECT_FALSE(walk.Walk("D:\\Music", [&](const CString& path, bool) {
    taken.push_back(path.str());
    return taken.size() < 2;
  }));
  EXPECT_EQ((std::vector<std::string>{"D:\\Music\\b.mp3", "D:\\Music\\c.mp3"}), taken);
  size_t count = 99;
  int asked = 0;
  EXPECT_FALSE(tSoundFileWalk::Count("D:\\Music", count, [&] { return ++asked < 2; }));
}

TEST(StoppedRunSummary, TheCompletedLineBecomesHowFarTheRunCameAndTheCountsStay) {
  const CString counts = "File import completed.\r\n3 mp3 files imported.\r\n0 wav files imported.";
  EXPECT_EQ("The import stopped after 3 of 10 files: Escape was pressed.\r\n3 mp3 files imported.\r\n0 wav files imported.",
            StoppedRunSummary(counts, "import", 3, 10, "Escape was pressed"));
  EXPECT_EQ("The index stopped after 1 of 2 files: No room. Free some.",
            StoppedRunSummary("File indexing completed.", "index", 1, 2, "No room. Free some."));
  EXPECT_EQ("The index stopped before its first file: the window was closed.\r\n0 mp3 files indexed.",
            StoppedRunSummary("File indexing completed.\r\n0 mp3 files indexed.", "index", 0, 0, "the window was closed"));
  EXPECT_EQ("a b c", OnOneLine("a\r\nb\nc"));
}

class RowRefusalTest : public qh::dblib::testing::SongDbTest {};

// A row refused for a reason of its own lets the run go on; a library that cannot be written stops it,
// the reason said once.
TEST_F(RowRefusalTest, ALibraryThatCannotBeWrittenStopsTheRunWithItsReason) {
  tSong song = NewSong("Song", "Artist");
  ASSERT_GT(db.AddSong(&song), 0);
  tSong twin = NewSong("Twin", "Artist");
  twin.SetSongGUID(song.SongGUID);  // a key the library holds already
  ASSERT_LE(db.AddSong(&twin), 0);
  CString cause = "left over";
  const CString text = RowRefusal(db, "Error -3 when trying to update the database for song s.", cause);
  EXPECT_EQ(0, text.Find("Error -3 when trying to update the database for song s. (")) << text.str();
  EXPECT_TRUE(cause.IsEmpty()) << cause.str();

  ASSERT_EQ(1, db.Close());
  ASSERT_EQ(1, db.Open(qh::dblib::testing::kDbPath, TRUE, TRUE)) << LastErrorText();  // opened read-only: no change is taken
  tSong refused = NewSong("Refused", "Artist");
  ASSERT_LT(db.AddSong(&refused), 0);
  RowRefusal(db, "Error -3 when trying to update the database for song r.", cause);
  EXPECT_EQ("the library cannot take songs (" + LastErrorText() + ")", cause.str());
}

}  // namespace
