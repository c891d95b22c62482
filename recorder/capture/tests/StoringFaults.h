// Faults put where the compress and rip dialogs of both programs store songs, made by real means: a
// song file the system cannot delete (the immutable attribute, chattr), a song row the database refuses
// to update or to add (an SQLite trigger written with sqlite3) and a file already at a song's new name. Each one
// undoes itself when it goes out of scope. The first needs root: a test without it skips. A full disk
// is qh::testing::SmallDisk (platform/core/testing).
#pragma once

#include <memory>
#include <ostream>
#include <string>

namespace capture_test {

// A file neither deletable nor renamable while this lives.
class UndeletableFile {
 public:
  explicit UndeletableFile(std::string hostPath);
  ~UndeletableFile();
  UndeletableFile(const UndeletableFile&) = delete;
  UndeletableFile& operator=(const UndeletableFile&) = delete;
  bool Active() const { return active_; }

 private:
  std::string path_;
  bool active_ = false;
};

// Makes the database refuse every update of the Songs row of `songId` for which the SQL condition
// `when` (over NEW and OLD) holds; false when sqlite3 could not add the trigger.
bool RefuseSongUpdates(const std::string& databaseHostPath, long songId, const std::string& when = "1");

// Makes the database refuse the new row of the song numbered `songId` (an SQLite trigger written with
// sqlite3) while this lives, as a database refuses a row it cannot take.
class NewSongRefused {
 public:
  NewSongRefused(std::string databaseHostPath, long songId);
  ~NewSongRefused();
  NewSongRefused(const NewSongRefused&) = delete;
  NewSongRefused& operator=(const NewSongRefused&) = delete;
  // False when sqlite3 could not add the trigger.
  bool Active() const { return active_; }

 private:
  std::string database_;
  std::string trigger_;
  bool active_ = false;
};

// The steps of putting a compressed song in place, each made to fail in turn.
enum class CompressFault { kRowRefused, kMoveRefused, kDeleteRefused, kDeleteAndRowBackRefused };

struct CompressFaultCase {
  const char* name;
  CompressFault fault;
  char codeAfter;    // the song's row after the run
  bool mp3After;     // its MP3 exists after the run (and is the run's)
  bool countsAsDone;  // the run counts the song as compressed
};

// The case's name in a test's report.
inline void PrintTo(const CompressFaultCase& test, std::ostream* out) { *out << test.name; }

// One case per step.
extern const CompressFaultCase kCompressFaults[4];

// The files of one song of the case.
struct CompressedSongPaths {
  std::string wav, mp3, temp, database;
};

// Puts the case's fault in place for the song before the run; what it holds lives until the end of the
// case. The song's MP3 name holds a file of `kForeignMp3` for kMoveRefused.
class CompressFaultInPlace {
 public:
  CompressFaultInPlace(const CompressFaultCase& test, const CompressedSongPaths& paths, long songId);
  ~CompressFaultInPlace();
  CompressFaultInPlace(const CompressFaultInPlace&) = delete;
  CompressFaultInPlace& operator=(const CompressFaultInPlace&) = delete;
  // False when the fault could not be made (no root, no sqlite3): the case is skipped.
  bool Ready() const { return ready_; }

 private:
  std::unique_ptr<UndeletableFile> undeletable_;
  bool ready_ = false;
};

constexpr const char* kForeignMp3 = "someone else's file\n";

// What is wrong with the song's files after the run ("" when nothing): the WAV is there with its bytes,
// no work file is left, and the MP3 is there exactly when the case says (a foreign one untouched).
std::string CheckCompressedSongFiles(const CompressFaultCase& test, const CompressedSongPaths& paths,
                                     const std::string& wavBefore);

}  // namespace capture_test
