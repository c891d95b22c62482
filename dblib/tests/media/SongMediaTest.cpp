// Reading a song's media facts before it plays: by compression code, once, again after a failure.
#include "dblib/MediaFileReader.h"
#include "dblib/QHDb.h"
#include "dblib/Storage.h"
#include "dblib/tests/media/MediaTestBase.h"
#include "platform/core/testing/RunShell.h"

namespace qh::dblib::media_testing {
namespace {

class SongMediaTest : public MediaTest {
 protected:
  void SetUp() override {
    MediaTest::SetUp();
    storage.ScanDrives();  // unmanaged songs ('3', 'V') find their drive among the mounted volumes
    storage.AddVolume(kMusicSerial, "D", "MUSIC", "Music", 0, 0);
    std::filesystem::create_directories(Host("Music/Songs"));
  }
  tSong BoundSong(LONG id, char code, const char* path = "") {
    tSong song;
    song.Attach(&db, &storage);
    song.SongID = id;
    song.SongCompression = code;
    song.SongVolser = kMusicSerial;
    song.SongPath = path;
    return song;
  }
  static std::string Wav() {
    return BuildWav({{"fmt ", FormatChunkData(1, 2, 44100, 176400, 4, 16), {}}, {"data", std::string(17640, '\0'), {}}});
  }
  static std::string Mp3() { return Mp3Frames(77); }

  tQHDb db;
  tStorage storage{nullptr};
};

TEST_F(SongMediaTest, EachCodeHasItsReader) {
  Write("Music/Songs/Song0000000001.wav", Wav());
  Write("Music/Songs/Song0000000002.mp3", Mp3());
  Write("loose.wav", Wav());
  Write("loose.mp3", Mp3());
  struct Case {
    LONG id;
    char code;
    const char* path;
    LONG expectedLength;
    char codeAfter;  // the WAV reader sets the code of the file's format, except for 'V'
  } cases[] = {{1, ' ', "", 100, ' '},        {1, 'A', "", 100, ' '},          {1, 'M', "", 100, ' '},
               {2, 'R', "", Mp3FramesMs(77), 'R'}, {9, '3', "loose.mp3", Mp3FramesMs(77), '3'}, {9, 'V', "loose.wav", 100, 'V'}};
  for (const Case& c : cases) {
    tSong song = BoundSong(c.id, c.code, c.path);
    EXPECT_EQ(0, song.ReadMediaInfo()) << c.code;
    EXPECT_EQ(c.expectedLength, song.SongLengthMS) << c.code;
    EXPECT_EQ(c.codeAfter, song.SongCompression) << c.code;
    EXPECT_EQ(2, song.ReadMediaInfo()) << c.code;
  }
}

TEST_F(SongMediaTest, FailedScansAreRepeated) {
  tSong song = BoundSong(1, ' ');
  EXPECT_EQ(1, song.ReadMediaInfo());
  EXPECT_EQ("D:\\Music\\Songs\\Song0000000001.wav", song.MediaPath.str());
  EXPECT_EQ(-1, song.ScanMediaFile());
  Write("Music/Songs/Song0000000001.wav", Wav());
  EXPECT_EQ(0, song.ReadMediaInfo());
  EXPECT_TRUE(song.MediaInfoRead);
}

TEST_F(SongMediaTest, NoSongIdOrNoReader) {
  tSong song = BoundSong(0, ' ');
  EXPECT_EQ(-1, song.ReadMediaInfo());
  EXPECT_EQ(-1, song.ScanMediaFile());
  tSong unknown = BoundSong(5, '?');
  EXPECT_EQ(-2, unknown.ScanMediaFile());
  EXPECT_EQ(1, unknown.ReadMediaInfo());
}

// The WAV scanner reads headers and tags only: far less than the file. The MP3 scanner walks every
// frame (what an encoder's header frame declares is not what plays when the frames were edited or
// damaged after it), reading the file once and no more.
TEST_F(SongMediaTest, ScansReadWavHeadersAndMp3FramesOnce) {
  SKIP_WITHOUT("sox", "lame");
  Write("Music/Songs/Song0000000003.wav",
        BuildWav({{"fmt ", FormatChunkData(1, 2, 44100, 176400, 4, 16), {}}, {"data", std::string(4000000, '\0'), {}},
                  InfoList({{"INAM", "x"}})}));
  ASSERT_TRUE(qh::testing::ShellSucceeds("sox -n -r 44100 -c 2 -b 16 " + Quoted(Host("long.wav")) + " synth 250 sine 440"));
  ASSERT_TRUE(qh::testing::ShellSucceeds("lame --quiet -b 128 " + Quoted(Host("long.wav")) + " " + Quoted(Host("Music/Songs/Song0000000004.mp3"))));
  const uint64_t mp3Bytes = qh::testing::ReadHostFile(Host("Music/Songs/Song0000000004.mp3")).size();
  for (LONG id : {3, 4}) {
    tSong song = BoundSong(id, id == 3 ? ' ' : 'R');
    uint64_t before = tMediaFileReader::TotalBytesRead();
    ASSERT_EQ(0, song.ReadMediaInfo());
    EXPECT_LT(tMediaFileReader::TotalBytesRead() - before, id == 3 ? 8u * 1024u : mp3Bytes + 32u * 1024u) << id;
  }
}

}  // namespace
}  // namespace qh::dblib::media_testing
