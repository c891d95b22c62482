// Faults of the song database library found while assembling the jukebox, each with its sound behaviour.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "dblib/AlbumDb.h"
#include "dblib/DaoStep.h"
#include "dblib/QuavParmsSet.h"
#include "dblib/Storage.h"
#include "dblib/tests/SongDbFixture.h"
#include "platform/core/Exception.h"
#include "platform/core/FileApi.h"
#include "platform/core/Paths.h"
#include "platform/core/testing/RunShell.h"

namespace qh::dblib::testing {
namespace {

// The volume serial given to drive M in SetUp and set by Bound on each song it makes, so those
// songs refer to a mounted volume.
constexpr DWORD kMusicSerial = 0x0A0B0C0D;

// Adds a music drive M to the base fixture's sandbox, after the base SetUp has created and opened
// the song database.
class SongDbFaults : public SongDbTest {
 protected:
  void SetUp() override {
    SongDbTest::SetUp();
    sandbox.AddDrive('M', kMusicSerial, "MUSIC");
  }
  // Builds a song that has the fixture's required texts and a Rock primary genre, attached to this
  // fixture's database and storage, with compression code '3', on drive M's serial, and with the
  // given path relative to that volume.
  tSong Bound(const char* name, const char* path) {
    tSong song = NewSong(name, "Artist");
    song.Attach(&db, &storage);
    song.SetSongCompression('3');
    song.SetSongVolser(kMusicSerial);
    song.SetSongPath(path);
    return song;
  }
  // Storage built with a null argument; Bound hands its address to each song it attaches.
  tStorage storage{nullptr};
};

TEST_F(SongDbFaults, APathTheColumnCannotHoldIsRefusedNotStoredEmpty) {
  // 'M:\\' plus a 200-letter folder. The two file names below give 245 and 265 characters after
  // the drive, one on each side of the 255 the path setter accepts.
  const std::string folder = "M:\\" + std::string(200, 'f');
  CreateDirectory(folder.c_str(), nullptr);
  const std::string fits = folder + "\\" + std::string(40, 'n') + ".mp3";       // 3 + 245 characters
  const std::string tooLong = folder + "\\" + std::string(60, 'n') + ".mp3";    // 3 + 265 characters
  for (const std::string& path : {fits, tooLong}) {
    // Each file is a real MP3 so that ScanMp3File has something to read: sox writes half a second
    // of a 440 Hz tone to a WAV in the sandbox, and lame encodes it at 128 kbit/s to the host path
    // of the long name.
    std::string command = "sox -q -n -r 44100 -c 2 '" + sandbox.HostPath("tone.wav") + "' synth 0.5 sine 440 && lame --quiet -b 128 '" +
                          sandbox.HostPath("tone.wav") + "' '" + qh::HostPathOf(path.c_str()) + "'";
    ASSERT_TRUE(qh::testing::ShellSucceeds(command));
  }
  tSong song;
  EXPECT_EQ(song.ScanMp3File(fits.c_str(), TRUE), 0);
  // The path that fits is stored without its first three characters, 'M:\\', which leaves the
  // volume-relative path.
  EXPECT_EQ(song.SongPath, CString(fits.substr(3)));
  tSong refused;
  // The longer path is refused with -6 instead of being stored as an empty path.
  EXPECT_EQ(refused.ScanMp3File(tooLong.c_str(), TRUE), -6);
}

TEST_F(SongDbFaults, ThePathCheckMatchesAsTheFileSystemDoesAndNeverAnEmptyPath) {
  tSong stored = Bound("Stored", "Music\\Song.mp3");
  ASSERT_GT(stored.Add(), 0);
  tSong managed = Bound("Managed", "");
  ASSERT_GT(managed.Add(), 0);
  // Only an exact match counts. A change of case in the file or the folder finds nothing, and an
  // empty probe does not match the managed song's empty path.
  const std::pair<const char*, int> cases[] = {{"Music\\Song.mp3", 1}, {"Music\\song.mp3", 0}, {"MUSIC\\Song.mp3", 0}, {"", 0}};
  for (auto [path, expected] : cases) {
    tSong probe = Bound("Probe", path);
    EXPECT_EQ(probe.ExistsByPath(), expected) << "[" << path << "]";
  }
}

TEST_F(SongDbFaults, ABlankFurtherGenreIsSkippedAndTheSongSaved) {
  tSong song = Bound("With genres", "Music\\g.mp3");
  // AddGenre drops the blank further genre, so only Jazz is listed.
  song.AddGenre("   ", FALSE);
  song.AddGenre("Jazz", FALSE);
  ASSERT_EQ(song.SongGenres.size(), 1u);
  const LONG id = song.Add();
  ASSERT_GT(id, 0) << LastErrorText();
  song.SongGenres.push_back("");  // even one put in directly
  // Update must skip the empty entry that never went through AddGenre, and the reload below shows
  // only Jazz.
  EXPECT_GT(song.Update(), 0) << LastErrorText();
  tSong loaded;
  ASSERT_EQ(loaded.Load(&db, &storage, id), 0);
  EXPECT_EQ(loaded.SongGenres, std::vector<CString>{"Jazz"});
}

TEST_F(SongDbFaults, ALongGenreNameKeepsTheSongsGenreIndexOnReload) {
  tSong song = Bound("Long genre", "Music\\l.mp3");
  // The name is longer than the genre column. Whatever AddGenre kept of it, the reload must give
  // the same primary text and the same index as the record had before it was saved.
  song.AddGenre("Symphonic Rock but with a name far longer than its column", TRUE);
  const LONG id = song.Add();
  ASSERT_GT(id, 0) << LastErrorText();
  tSong loaded;
  ASSERT_EQ(loaded.Load(&db, &storage, id), 0);
  EXPECT_EQ(loaded.SongPrimaryGenre, song.SongPrimaryGenre);
  EXPECT_EQ(loaded.GetPrimaryGenreIndex(), song.GetPrimaryGenreIndex());
  // A name that is on the list, for contrast: its index comes from the list and not from the
  // default.
  tSong known = Bound("Known genre", "Music\\k.mp3");
  known.AddGenre("Jazz", TRUE);
  const LONG knownId = known.Add();
  tSong reloaded;
  ASSERT_EQ(reloaded.Load(&db, &storage, knownId), 0);
  EXPECT_EQ(reloaded.GetPrimaryGenreIndex(), 8);  // "Jazz" in the ID3v1 list
}

TEST_F(SongDbFaults, ParameterNumbersAreReadWhateverTheHostLocale) {
  // The numeric locale is saved here and restored at the end, because setlocale changes it for the
  // whole process.
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = previous ? previous : "C";
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
    // Made from the locale sources into the sandbox when the machine has none compiled.
    const std::string folder = sandbox.HostPath("locales");
    const std::string command =
        "mkdir -p '" + folder + "' && localedef -i de_DE -f UTF-8 '" + folder + "/de_DE.UTF-8'";
    // LOCPATH is set only when localedef succeeded. The second setlocale then looks there, and if
    // it still fails the test is skipped without changing the locale.
    if (qh::testing::RunShell(command).exitCode == 0) setenv("LOCPATH", folder.c_str(), 1);
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "no locale with a decimal comma can be made here";
  }
  // Shows that the decimal-comma locale is active: strtod stops at the point and gives 4, not 4.5.
  ASSERT_EQ(std::strtod("4.5", nullptr), 4.0) << "the host's own conversion stops at the point";
  // The stored text uses a point. Both readers must give 4.25 whatever the host locale is.
  Execute("Update QuavParms Set ParmValue = '4.25' Where ParmName = 'DatabaseVersion'");
  EXPECT_DOUBLE_EQ(db.GetDatabaseVersion(), 4.25);
  EXPECT_DOUBLE_EQ(ReadParameterNumber(db.GetDatabase(), "DatabaseVersion"), 4.25);
  std::setlocale(LC_NUMERIC, saved.c_str());
}

// Framework exceptions are thrown as heap pointers, so a catch-all has to delete them. Counted
// tracks its live instances so that the delete can be seen.
TEST(FrameworkExceptions, ACatchAllFreesAFrameworkException) {
  struct Counted : CException {
    explicit Counted(int& alive) : alive_(alive) { ++alive_; }
    ~Counted() override { --alive_; }
    int& alive_;
  };
  int alive = 0;
  try {
    throw new Counted(alive);
  } catch (...) {
    DeleteCaughtFrameworkException();
  }
  // The count is back at zero only if DeleteCaughtFrameworkException deleted the caught object.
  EXPECT_EQ(alive, 0);
  try {
    throw 42;
  } catch (...) {
    DeleteCaughtFrameworkException();  // anything else is left alone
  }
}

// Close is called twice on an object that was never opened, and the object is then destroyed at
// the end of the block. None of the three steps may throw.
TEST(AlbumDatabase, ClosingAnUnopenedOneAndDestroyingItNeverThrow) {
  EXPECT_NO_THROW({
    tQHFRDb album;
    album.Close();
    album.Close();
  });
}

}  // namespace
}  // namespace qh::dblib::testing
