/*
 * Sets up faults for the storing tests and checks what they leave behind. A file can be made
 * undeletable with the immutable flag, and SQLite triggers can abort updates or inserts of one
 * song's row. CompressFaultInPlace picks one of these from a CompressFaultCase before the code
 * under test runs, and records in ready_ whether the fault could be put in place.
 * CheckCompressedSongFiles then compares the files on disk with what the case expects and returns
 * one phrase for each mismatch.
 */
#include "recorder/capture/tests/StoringFaults.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include "platform/core/testing/RunShell.h"
#include "platform/core/testing/Sqlite3Tool.h"

namespace capture_test {
namespace {

// The single quotes make the shell take a path with spaces as one word.
std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// A missing file reads as an empty string, which then fails any comparison with real content.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace

// chattr +i makes the file immutable, so it cannot be deleted or changed until the flag is cleared
// again.
UndeletableFile::UndeletableFile(std::string hostPath) : path_(std::move(hostPath)) {
  // Without the right to set the flag the file stays deletable, and the test that needs it skips.
  active_ = qh::testing::RunShell("chattr +i " + Quoted(path_)).exitCode == 0;
}

UndeletableFile::~UndeletableFile() {
  // The flag is cleared only if it was set, so the sandbox can remove the file afterwards. Failing
  // to clear it fails the test.
  if (active_) {
    EXPECT_TRUE(qh::testing::ShellSucceeds("chattr -i " + Quoted(path_)));
  }
}

// RAISE(ABORT) fails the UPDATE statement. The trigger name carries the song id, so for songId 42
// and the condition "NEW.SongCompression = ' '", trigger refuse_song_42 fires only on updates of
// that row that set the column to a space.
bool RefuseSongUpdates(const std::string& databaseHostPath, long songId, const std::string& when) {
  const std::string name = "refuse_song_" + std::to_string(songId);
  const std::string sql = "CREATE TRIGGER " + name + " BEFORE UPDATE ON Songs WHEN OLD.SongID = " +
                          std::to_string(songId) + " AND (" + when + ") BEGIN SELECT RAISE(ABORT, 'refused'); END;";
  return qh::testing::Sqlite3Succeeds(databaseHostPath, sql);
}

NewSongRefused::NewSongRefused(std::string databaseHostPath, long songId)
    : database_(std::move(databaseHostPath)), trigger_("refuse_new_song_" + std::to_string(songId)) {
  // active_ records whether the trigger was created, and the destructor drops it only in that
  // case.
  active_ = qh::testing::Sqlite3Succeeds(database_, "CREATE TRIGGER " + trigger_ + " BEFORE INSERT ON Songs WHEN NEW.SongID = " +
                                                       std::to_string(songId) + " BEGIN SELECT RAISE(ABORT, 'refused'); END;");
}

NewSongRefused::~NewSongRefused() {
  if (active_) qh::testing::Sqlite3Succeeds(database_, "DROP TRIGGER " + trigger_ + ";");
}

const CompressFaultCase kCompressFaults[4] = {
    {"the row cannot be written", CompressFault::kRowRefused, ' ', false, false},
    {"the MP3 cannot take its name", CompressFault::kMoveRefused, ' ', false, false},
    {"the WAV cannot be deleted", CompressFault::kDeleteRefused, ' ', false, false},
    {"the WAV cannot be deleted nor the row set back", CompressFault::kDeleteAndRowBackRefused, 'R', true, true},
};

CompressFaultInPlace::CompressFaultInPlace(const CompressFaultCase& test, const CompressedSongPaths& paths,
                                           long songId) {
  // If ready_ is left false, the fault could not be put in place.
  switch (test.fault) {
    case CompressFault::kRowRefused: ready_ = RefuseSongUpdates(paths.database, songId); break;
    // A foreign file already sits at the MP3's name before the compressor tries to move its result
    // there. ready_ reflects whether that write succeeded.
    case CompressFault::kMoveRefused: ready_ = static_cast<bool>(std::ofstream(paths.mp3) << kForeignMp3); break;
    case CompressFault::kDeleteRefused:
    case CompressFault::kDeleteAndRowBackRefused:
      undeletable_ = std::make_unique<UndeletableFile>(paths.wav);
      ready_ = undeletable_->Active();
      if (ready_ && test.fault == CompressFault::kDeleteAndRowBackRefused)
        ready_ = RefuseSongUpdates(paths.database, songId, "NEW.SongCompression = ' '");
      break;
  }
}

// The destructor is defined here so that unique_ptr destroys the UndeletableFile, whose own
// destructor clears the flag.
CompressFaultInPlace::~CompressFaultInPlace() = default;

std::string CheckCompressedSongFiles(const CompressFaultCase& test, const CompressedSongPaths& paths,
                                     const std::string& wavBefore) {
  namespace fs = std::filesystem;
  std::string wrong;
  if (!fs::is_regular_file(paths.wav) || ReadAll(paths.wav) != wavBefore) wrong += "the WAV is gone or changed; ";
  if (fs::exists(paths.temp)) wrong += "the work file is left; ";
  // In the move-refused case, the file at the MP3's name always exists. Only its content can show
  // whether it was touched.
  const bool foreign = test.fault == CompressFault::kMoveRefused;
  if (foreign && ReadAll(paths.mp3) != kForeignMp3) wrong += "the file at the MP3's name was touched; ";
  if (!foreign && fs::exists(paths.mp3) != test.mp3After)
    wrong += test.mp3After ? "the MP3 the row names is gone; " : "an MP3 no row names is left; ";
  // Any MP3 under 1000 bytes counts as holding no sound.
  if (test.mp3After && fs::file_size(paths.mp3) < 1000) wrong += "the MP3 holds no sound; ";
  // An empty string means every check held.
  return wrong;
}

}  // namespace capture_test
