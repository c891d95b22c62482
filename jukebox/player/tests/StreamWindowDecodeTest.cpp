// Every format the local engine plays, decoded into the WAVE-file renderer and compared with the
// reference decoders' own output of the same file.
#include <algorithm>
#include <functional>

#include "jukebox/player/tests/StreamWindowFixture.h"
#include "platform/core/WaveFormatTag.h"
#include "platform/core/testing/Mp3Fixtures.h"
#include "platform/core/testing/WavFixtures.h"
#include "platform/core/testing/RunShell.h"

namespace jukebox::player_testing {
namespace {

struct FormatCase {
  const char* name;
  char code;
  const char* file;
  std::string make;       // shell command; %IN% the tone, %OUT% the song file
  std::string reference;  // shell command; %OUT% the song file, %REF% the reference WAVE
  bool exact;             // samples equal (else correlation above 0.999)
  const char* fileType;   // the zone's file-type text, empty when not checked
};

std::string Expand(std::string text, const std::string& in, const std::string& out, const std::string& ref) {
  auto replace = [&](const std::string& key, const std::string& value) {
    for (size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), value);
  };
  replace("%IN%", Q(in));
  replace("%OUT%", Q(out));
  replace("%REF%", Q(ref));
  return text;
}

class Decode : public StreamWindowTest {
 protected:
  // Plays the song to its end into a fresh capture file, and gives how long what played lasts.
  ::testing::AssertionResult PlayedMs(tSong& song, double& playedMs) {
    std::remove(capture.c_str());
    if (zone->PlaySong(&song) != 0) return ::testing::AssertionFailure() << (app.log.empty() ? "" : app.log.back().text);
    if (!PlayedToEnd()) return ::testing::AssertionFailure() << "it did not play to its end";
    zone->Stop();  // a new graph (and a new capture file) for the next song
    Pcm16 got;
    if (!ReadWave16(capture, got) || got.rate == 0) return ::testing::AssertionFailure() << "no capture was written";
    playedMs = static_cast<double>(got.Frames()) * 1000.0 / got.rate;
    return ::testing::AssertionSuccess();
  }
};

// What the shared rule says of the format chunk of a WAVE file's bytes (sox and ffmpeg write it first).
std::string FormatRefusalOf(const std::string& bytes) {
  if (bytes.size() < 20 || bytes.compare(12, 4, "fmt ") != 0) return std::string();
  const size_t size = std::min<size_t>(static_cast<unsigned char>(bytes[16]) | static_cast<unsigned char>(bytes[17]) << 8,
                                       bytes.size() - 20);
  return WaveFormatRefusal(reinterpret_cast<const unsigned char*>(bytes.data() + 20), size);
}

TEST_F(Decode, EveryFormatMatchesItsReferenceDecode) {
  SKIP_WITHOUT_TOOLS("sox", "lame", "ffmpeg", "mpg123");
  const std::string soxRef = "sox %OUT% -e signed -b 16 %REF%";
  const std::string mpgRef = "mpg123 -q -w %REF% %OUT%";
  const FormatCase cases[] = {
      {"PCM 8-bit mono", ' ', "pcm8.wav", "sox %IN% -r 22050 -c 1 -b 8 -e unsigned %OUT%", soxRef, true, "PCM 22050 Hz"},
      {"PCM 16-bit stereo", ' ', "pcm16.wav", "sox %IN% -b 16 %OUT%", soxRef, true, "PCM 44100 Hz"},
      {"PCM unmanaged", 'V', "pcmv.wav", "sox %IN% -r 48000 -b 16 %OUT%", soxRef, true, "UNMANAGED PCM 48000 Hz"},
      {"IMA ADPCM", 'A', "ima.wav", "sox %IN% -r 22050 -e ima-adpcm %OUT%", soxRef, false, "ADPCM"},
      {"MS ADPCM", 'A', "ms.wav", "sox %IN% -r 22050 -e ms-adpcm %OUT%", soxRef, false, "ADPCM"},
      {"MP3 CBR", 'R', "cbr.mp3", "lame --quiet -b 128 %IN% %OUT%", mpgRef, false, "MP3 128kbs"},
      {"MP3 VBR", '3', "vbr.mp3", "lame --quiet -V 2 %IN% %OUT%", mpgRef, false, ""},
      {"MPEG-2 layer 3", 'R', "mpeg2.mp3", "lame --quiet --resample 22.05 -b 64 %IN% %OUT%", mpgRef, false, ""},
      {"MP2", 'R', "layer2.mp2", "ffmpeg -loglevel error -y -i %IN% -c:a mp2 -b:a 192k %OUT%", mpgRef, false, ""},
      {"MP3 inside WAV", 'M', "riff.wav", "ffmpeg -loglevel error -y -i %IN% -c:a libmp3lame -b:a 128k -f wav %OUT%",
       "ffmpeg -loglevel error -y -i %OUT% -c:a pcm_s16le %REF%", false, ""},
  };
  ASSERT_TRUE(Tone("tone.wav", "-r 44100 -c 2 -b 16"));
  zone->SetVolume(100);  // full level: the samples pass unscaled
  LONG id = 1;
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = Host(c.file), ref = Host(std::string(c.file) + ".ref.wav");
    ASSERT_TRUE(qh::testing::ShellSucceeds(Expand(c.make, Host("tone.wav"), out, ref)));
    ASSERT_TRUE(qh::testing::ShellSucceeds(Expand(c.reference, Host("tone.wav"), out, ref)));
    std::remove(capture.c_str());
    auto song = Song(id++, c.code, c.file);
    ASSERT_EQ(0, zone->PlaySong(song.get())) << (app.log.empty() ? "" : app.log.back().text);
    EXPECT_EQ(PLAYER_PLAYING, zone->GetState());
    if (*c.fileType != '\0') {
      EXPECT_EQ(c.fileType, zone->GetFileTypeText().str());
    }
    ASSERT_TRUE(PlayedToEnd());
    zone->Stop();  // a new graph (and a new capture file) for the next format
    Pcm16 got, want;
    ASSERT_TRUE(ReadWave16(capture, got));
    ASSERT_TRUE(ReadWave16(ref, want));
    EXPECT_EQ(want.rate, got.rate);
    EXPECT_EQ(want.channels, got.channels);
    if (c.exact) {
      EXPECT_EQ(want.samples, got.samples);
      continue;
    }
    const long frameTolerance = 1152;
    EXPECT_NEAR(static_cast<long>(want.Frames()), static_cast<long>(got.Frames()), frameTolerance);
    EXPECT_GT(Correlation(want.samples, got.samples, std::min(want.samples.size(), got.samples.size())), 0.999);
  }
}

// The WAV files the import takes play, and those it refuses do not, each under the code its format
// has: the import and the player decide by the same rules.
TEST_F(Decode, TheWavFilesTheImportTakesAndNoOthersPlay) {
  LONG id = 1;
  for (const qh::testing::WavFixture& fixture : qh::testing::WavFixtures()) {
    SCOPED_TRACE(fixture.name);
    if (const std::string tool = qh::testing::MissingWavTool(fixture); !tool.empty()) GTEST_SKIP() << tool << " is missing";
    const std::string file = std::string(fixture.name) + ".wav";
    ASSERT_TRUE(qh::testing::MakeWavFixture(fixture, Host(file)));
    auto song = Song(id++, fixture.code, file);
    std::remove(capture.c_str());
    if (!fixture.plays) {
      const size_t logged = app.log.size();
      EXPECT_EQ(-1, zone->PlaySong(song.get()));
      ASSERT_FALSE(app.log.empty());
      // A format the wave parser refuses is logged with the parser's reason, not its code alone.
      if (const std::string refusal = FormatRefusalOf(qh::testing::ReadHostFile(Host(file))); !refusal.empty()) {
        const bool said = std::any_of(app.log.begin() + static_cast<long>(logged), app.log.end(), [&](const auto& line) {
          return line.text.find("[Source::WaveParser]. The file is refused: " + refusal + ".") != std::string::npos;
        });
        EXPECT_TRUE(said) << refusal;
      }
      // The song's line says why in words, whatever stage refused it (the parser, the ADPCM or MPEG decoder).
      EXPECT_NE(std::string::npos, app.log.back().text.find("when opening the source file for song " + song->SongName.str()))
          << app.log.back().text;
      EXPECT_NE(std::string::npos, app.log.back().text.find(". The file is refused: ")) << app.log.back().text;
      continue;
    }
    ASSERT_EQ(0, zone->PlaySong(song.get())) << (app.log.empty() ? "" : app.log.back().text);
    EXPECT_EQ(PLAYER_PLAYING, zone->GetState());
    ASSERT_TRUE(PlayedToEnd());
    zone->Stop();
    Pcm16 got;
    ASSERT_TRUE(ReadWave16(capture, got));
    ASSERT_GT(got.Frames(), 0u);
    // It plays for the length its scan gives the song (what SongTRT reports), and that of the fixture.
    const double playedMs = static_cast<double>(got.Frames()) * 1000.0 / got.rate;
    EXPECT_NEAR(playedMs, song->SongLengthMS, qh::testing::kWavFixtureLengthSlackMs);
    EXPECT_NEAR(playedMs, fixture.lengthMs, qh::testing::kWavFixtureLengthSlackMs);
  }
}

// MP3s whose encoder's header frame claims a frame count the file does not hold (raised, halved, 0, or
// the count of the first of two files joined with cat): each plays for the length its scan gives it,
// the length of its frames.
TEST_F(Decode, AnMp3WithAWrongHeaderFrameCountPlaysForTheLengthItsScanGives) {
  SKIP_WITHOUT_TOOLS("sox", "lame");
  ASSERT_TRUE(Tone("three.wav", "-r 44100 -c 2 -b 16", 3.0));
  ASSERT_TRUE(qh::testing::ShellSucceeds("lame --quiet -b 128 --cbr " + Q(Host("three.wav")) + " " + Q(Host("cbr.mp3")) +
                                         " && lame --quiet -V 4 " + Q(Host("three.wav")) + " " + Q(Host("vbr.mp3")) +
                                         " && lame --quiet -V 2 " + Q(Host("three.wav")) + " " + Q(Host("vbr2.mp3"))));
  struct Claim {
    const char* file;
    const char* encoded;
    const char* header;
    std::function<uint32_t(uint32_t)> frames;  // of the count the encoder wrote
    int copies = 1;                            // the file written this many times over, one after the other
  };
  const auto kept = [](uint32_t frames) { return frames; };
  const Claim claims[] = {{"raised.mp3", "cbr.mp3", "Info", [](uint32_t) { return 48818u * 44100u / 1152u / 1000u; }},
                          {"halved.mp3", "cbr.mp3", "Info", [](uint32_t frames) { return frames / 2; }},
                          {"xing_none.mp3", "vbr.mp3", "Xing", [](uint32_t) { return 0u; }},
                          {"xing_halved.mp3", "vbr.mp3", "Xing", [](uint32_t frames) { return frames / 2; }},
                          {"cbr_twice.mp3", "cbr.mp3", "Info", kept, 2},
                          {"xing_twice.mp3", "vbr2.mp3", "Xing", kept, 2}};
  LONG id = 1;
  for (const Claim& claim : claims) {
    SCOPED_TRACE(claim.file);
    std::string bytes = qh::testing::ReadHostFile(Host(claim.encoded));
    const size_t at = bytes.find(claim.header);
    ASSERT_NE(at, std::string::npos);
    uint32_t frames = 0;
    for (int i = 0; i < 4; ++i) frames = frames << 8 | static_cast<unsigned char>(bytes[at + 8 + i]);
    frames = claim.frames(frames);
    for (int i = 0; i < 4; ++i) bytes[at + 8 + i] = static_cast<char>(frames >> (24 - 8 * i));
    std::string written;
    for (int copy = 0; copy < claim.copies; ++copy) written += bytes;
    qh::testing::WriteHostFile(Host(claim.file), written);
    auto song = Song(id++, 'R', claim.file);
    double playedMs = 0;
    ASSERT_TRUE(PlayedMs(*song, playedMs));
    EXPECT_NEAR(playedMs, 3000.0 * claim.copies, 150.0 * claim.copies);
    EXPECT_NEAR(playedMs, song->SongLengthMS, 150.0);
  }
}

// MP3s as lame writes them and as edits leave them (the header frame's count raised or lowered with
// lame's tag removed or its CRC computed again; the second half of the audio zeros or noise, the header
// frame whole): each plays for the length its scan gives it, within a frame or two.
TEST_F(Decode, EveryMp3PlaysForTheLengthItsScanGives) {
  SKIP_WITHOUT_TOOLS("sox", "lame");
  LONG id = 1;
  for (const qh::testing::Mp3Fixture& fixture : qh::testing::Mp3Fixtures()) {
    SCOPED_TRACE(fixture.name);
    const std::string file = std::string(fixture.name) + ".mp3";
    ASSERT_TRUE(qh::testing::MakeMp3Fixture(fixture, Host(file)));
    auto song = Song(id++, 'R', file);
    double playedMs = 0;
    ASSERT_TRUE(PlayedMs(*song, playedMs));
    EXPECT_NEAR(playedMs, song->SongLengthMS, 2 * qh::testing::kMp3FixtureFrameMs);
    if (qh::testing::Mp3AudioWhole(fixture)) {
      EXPECT_NEAR(playedMs, qh::testing::kMp3FixtureToneMs, 2 * qh::testing::kMp3FixtureFrameMs);
    }
  }
}

}  // namespace
}  // namespace jukebox::player_testing
