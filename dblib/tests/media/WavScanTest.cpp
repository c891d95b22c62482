// The WAV reader against files that sox and ffmpeg write, and against damaged files built byte by byte.
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>

#include <gmock/gmock.h>

#include "dblib/ImportNotes.h"
#include "dblib/MediaFileReader.h"
#include "dblib/tests/media/MediaTestBase.h"
#include "platform/core/testing/WavFixtures.h"
#include "platform/core/testing/RunShell.h"

namespace qh::dblib::media_testing {
namespace {

// Fixture for the single-file tests below; it adds nothing to MediaTest, whose helpers (Write,
// Host, OnD, Capture, Quoted and the sandbox) every test here uses to place files and run tools.
class WavScanTest : public MediaTest {};

// ---- Files written by real tools, compared with what soxi says of them ----

struct SoxCase {
  // Used both as the file's stem and as the test's name, so each case needs a distinct name that
  // is a valid identifier.
  const char* name;
  const char* encoding;  // sox options of the output
  // Samples a second passed to sox with -r; the scan's nSamplesPerSec is checked against what soxi
  // reports, not against this value.
  int rate;
  int channels;
  // Length of the 440 Hz sine sox synthesizes, passed through std::to_string, so 1.5 becomes
  // "1.500000" on the command line.
  double seconds;
  // ScanWavFile's return: 0 for a file taken, -8 for a format the library refuses.
  int expectedResult;
  // SongCompression after the scan: ' ' for PCM, 'A' for Microsoft ADPCM, '?' for a refused
  // format.
  char expectedCode;
  // wFormatTag the scan reports, which stays filled even when the file is refused.
  WORD expectedTag;
};

class SoxWavTest : public MediaTest, public ::testing::WithParamInterface<SoxCase> {};

// The scan runs with tags off (FALSE); rate and channels are compared with soxi even for a refused
// file, because the header is read before the refusal.
TEST_P(SoxWavTest, FormatAndLengthAgreeWithSoxi) {
  SKIP_WITHOUT("sox", "soxi");
  const SoxCase& c = GetParam();
  std::string file = std::string(c.name) + ".wav";
  ASSERT_TRUE(qh::testing::ShellSucceeds("sox -n -r " + std::to_string(c.rate) + " -c " + std::to_string(c.channels) + " " + c.encoding +
                  " " + Quoted(Host(file)) + " synth " + std::to_string(c.seconds) + " sine 440"));
  tSong song;
  ASSERT_EQ(c.expectedResult, song.ScanWavFile(OnD(file), FALSE));
  EXPECT_EQ(c.expectedCode, song.SongCompression);
  EXPECT_EQ(c.expectedTag, song.WaveFormat.wFormatTag);
  EXPECT_EQ(std::atoi(Capture("soxi -r " + Quoted(Host(file))).c_str()), static_cast<int>(song.WaveFormat.nSamplesPerSec));
  EXPECT_EQ(std::atoi(Capture("soxi -c " + Quoted(Host(file))).c_str()), song.WaveFormat.nChannels);
  // A refused file leaves MediaInfoRead unset and has no length or bit rate worth checking, so the
  // test stops here.
  if (c.expectedResult != 0) {
    EXPECT_FALSE(song.MediaInfoRead);
    return;
  }
  EXPECT_TRUE(song.MediaInfoRead);
  double soxiMs = std::atof(Capture("soxi -D " + Quoted(Host(file))).c_str()) * 1000.0;
  // PCM lengths are exact up to the truncation; ADPCM lengths come from the byte rate and may be off by
  // the last block.
  double tolerance = song.SongCompression == ' ' ? 1.0 : std::max(30.0, soxiMs * 0.01);
  EXPECT_NEAR(soxiMs, song.SongLengthMS, tolerance) << c.name;
  // The bit rate is the header's byte rate times 8: 16-bit stereo at 44100 gives 176400 × 8 =
  // 1411200.
  EXPECT_EQ(static_cast<LONG>(song.WaveFormat.nAvgBytesPerSec * 8), song.BitRate);
  // The data must start after the headers, so a zero offset would mean no data chunk was located.
  EXPECT_GT(song.DataOffset, 0);
}

// Each case's name becomes the test's suffix through the lambda below.
INSTANTIATE_TEST_SUITE_P(
    Files, SoxWavTest,
    ::testing::Values(SoxCase{"pcm8_mono", "-b 8", 8000, 1, 1.5, 0, ' ', 1},
                      SoxCase{"pcm16_stereo", "-b 16", 44100, 2, 2.25, 0, ' ', 1},
                      SoxCase{"pcm16_mono_22k", "-b 16", 22050, 1, 0.5, 0, ' ', 1},
                      SoxCase{"ms_adpcm", "-e ms-adpcm", 22050, 1, 2.0, 0, 'A', 2},
                      SoxCase{"ms_adpcm_stereo", "-e ms-adpcm", 44100, 2, 1.0, 0, 'A', 2},
                      // IMA ADPCM has format tag 0x11, which the library does not take.
                      SoxCase{"ima_adpcm", "-e ima-adpcm", 22050, 1, 1.0, -8, '?', 0x11}),
    [](const ::testing::TestParamInfo<SoxCase>& info) { return std::string(info.param.name); });

// ---- The extensible format header (0xFFFE) that current tools write ----

// sox writes it for more than two channels or more than 16 bits; ffmpeg also for a mono file on the
// front-left channel and above 48 kHz. FILE stands for the output's path.
struct ExtensibleCase {
  // File stem and test-name suffix, as in SoxCase.
  const char* name;
  // Shell command with the placeholder FILE, which is replaced by the quoted host path before it
  // runs.
  const char* command;
  // Expected wBitsPerSample, and a factor of the expected bit rate.
  int bits;
  // Expected nChannels, and a factor of the expected bit rate.
  int channels;
};

class ExtensibleWavTest : public MediaTest, public ::testing::WithParamInterface<ExtensibleCase> {};

// Checks that an extensible header whose sub-format is PCM is reported as plain PCM (tag 1, code '
// '), with the length and bit rate of its samples.
TEST_P(ExtensibleWavTest, PcmSubFormatIsPcm) {
  SKIP_WITHOUT("sox", "soxi", "ffmpeg");
  const ExtensibleCase& c = GetParam();
  std::string file = std::string(c.name) + ".wav";
  std::string command = c.command;
  // Only the first FILE is replaced; each command below has exactly one.
  command.replace(command.find("FILE"), 4, Quoted(Host(file)));
  ASSERT_TRUE(qh::testing::ShellSucceeds(command));
  std::string bytes = qh::testing::ReadHostFile(Host(file));
  // At least 22 bytes are needed to read the two bytes at offset 20.
  ASSERT_GT(bytes.size(), 22u);
  // In a file whose first chunk is "fmt ", offset 20 follows "RIFF", its size, "WAVE", "fmt " and
  // the chunk size (5 × 4 bytes), and holds the little-endian format tag, so 0xFFFE appears as FE
  // FF.
  ASSERT_EQ("\xFE\xFF", bytes.substr(20, 2)) << "the fixture has the extensible header";
  tSong song;
  ASSERT_EQ(0, song.ScanWavFile(OnD(file), TRUE));
  EXPECT_EQ(1, song.WaveFormat.wFormatTag);
  EXPECT_EQ(' ', song.SongCompression);
  EXPECT_EQ(c.bits, song.WaveFormat.wBitsPerSample);
  EXPECT_EQ(c.channels, song.WaveFormat.nChannels);
  double soxiMs = std::atof(Capture("soxi -D " + Quoted(Host(file))).c_str()) * 1000.0;
  EXPECT_NEAR(soxiMs, song.SongLengthMS, 1.0);
  // Bit rate from rate, channels and bits: 44100 × 6 × 24 = 6350400 for s24_six.
  EXPECT_EQ(static_cast<LONG>(song.WaveFormat.nSamplesPerSec * c.channels * c.bits), song.BitRate);
  // sox and ffmpeg write the full data they declare, so no bytes are reported missing.
  EXPECT_EQ(0, song.MediaMissingBytes);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ExtensibleWavTest,
    ::testing::Values(
        ExtensibleCase{"s16_mono", "ffmpeg -v error -y -f lavfi -i sine=f=440:d=0.5:r=44100 -af 'pan=FL|c0=c0' -c:a pcm_s16le FILE", 16, 1},
        ExtensibleCase{"s16_stereo_96k", "ffmpeg -v error -y -f lavfi -i sine=f=440:d=0.5:r=96000 -ac 2 -c:a pcm_s16le FILE", 16, 2},
        ExtensibleCase{"s16_six", "sox -n -r 48000 -c 6 -b 16 FILE synth 0.5 sine 440", 16, 6},
        ExtensibleCase{"s24_mono", "sox -n -r 48000 -c 1 -b 24 FILE synth 0.5 sine 440", 24, 1},
        ExtensibleCase{"s24_stereo", "sox -n -r 48000 -c 2 -b 24 FILE synth 0.5 sine 440", 24, 2},
        ExtensibleCase{"s24_six", "sox -n -r 44100 -c 6 -b 24 FILE synth 0.5 sine 440", 24, 6},
        ExtensibleCase{"s32_mono", "sox -n -r 44100 -c 1 -b 32 FILE synth 0.5 sine 440", 32, 1},
        ExtensibleCase{"s32_stereo", "sox -n -r 44100 -c 2 -b 32 FILE synth 0.5 sine 440", 32, 2},
        ExtensibleCase{"s32_six", "sox -n -r 48000 -c 6 -b 32 FILE synth 0.5 sine 440", 32, 6}),
    [](const ::testing::TestParamInfo<ExtensibleCase>& info) { return std::string(info.param.name); });

// A format the players do not take is refused, and the refusal names the format found: the extensible
// header's sub-format, or the plain tag.
TEST_F(WavScanTest, RefusedFormatsAreNamed) {
  // Each case writes refused.wav again, so every scan sees the file of its own case.
  SKIP_WITHOUT("sox");
  const std::pair<const char*, const char*> cases[] = {
      {"-c 1 -e u-law", "its format is mu-law (7), which the jukebox cannot play"},
      {"-c 1 -e ima-adpcm", "its format is IMA ADPCM (0x0011), which the jukebox cannot play"}};
  for (auto [options, reason] : cases) {
    ASSERT_TRUE(qh::testing::ShellSucceeds(std::string("sox -n -r 22050 ") + options + " " + Quoted(Host("refused.wav")) + " synth 0.2 sine 440"));
    tSong song;
    // Both formats are refused with -8, the code for a format tag the library does not take.
    ASSERT_EQ(-8, song.ScanWavFile(OnD("refused.wav"), TRUE)) << options;
    // ScanRefusalReason turns the code and the song's fields into text; the plain tag shows as 7
    // for mu-law and as 0x0011 for IMA ADPCM.
    EXPECT_THAT(ScanRefusalReason(-8, song, false).str(), ::testing::StartsWith(reason)) << options;
  }
}

// The same sub-format with a GUID of another shape is not PCM: its tag stays 0xFFFE and is refused.
TEST_F(WavScanTest, ExtensibleWithAForeignSubFormatIsRefused) {
  // Format data for a 16-bit stereo 44100 Hz extensible header: the 16 plain bytes, then cbSize
  // 22, 16 valid bits, channel mask 3 and the 16-byte sub-format.
  std::string format = FormatChunkData(0xFFFE, 2, 44100, 176400, 4, 16) + Le16(22) + Le16(16) + Le32(3) +
                       std::string("\x01\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x72", 16);
  // 17640 bytes at 176400 bytes a second is 100 ms of audio.
  Write("foreign.wav", BuildWav({{"fmt ", format, std::nullopt}, {"data", std::string(17640, '\0'), std::nullopt}}));
  tSong song;
  EXPECT_EQ(-8, song.ScanWavFile(OnD("foreign.wav"), FALSE));
  // The tag is not resolved from the sub-format, so it stays 0xFFFE and the refusal names it so.
  EXPECT_EQ(0xFFFE, song.WaveFormat.wFormatTag);
  EXPECT_THAT(ScanRefusalReason(-8, song, false).str(), ::testing::HasSubstr("extensible with an unknown sub-format (0xFFFE)"));
  // Changing only the last byte of the sub-format turns refusal into acceptance, so the scan
  // compares the sub-format in full and not just its first bytes.
  format.back() = '\x71';
  Write("pcm.wav", BuildWav({{"fmt ", format, std::nullopt}, {"data", std::string(17640, '\0'), std::nullopt}}));
  // The same tSong is scanned again; the second scan overwrites the length left by the refused
  // one.
  EXPECT_EQ(0, song.ScanWavFile(OnD("pcm.wav"), FALSE));
  // 17640 / 176400 s = 0.1 s = 100 ms.
  EXPECT_EQ(100, song.SongLengthMS);
}

// A data chunk that declares more than the file holds: the length is what is there, and the missing
// bytes are told; a pipe writer's unknown size (0xFFFFFFFF) declares nothing.
TEST_F(WavScanTest, DataCutShortIsToldAndTimedAsItPlays) {
  // 16-bit mono at 8000 samples a second: 16000 bytes a second, 2-byte frames.
  std::string format = FormatChunkData(1, 1, 8000, 16000, 2, 16);
  // 8036 is the RIFF body the file holds ("WAVE" 4 + fmt chunk 8 + 16 + data header 8 + 8000); the
  // RIFF size and the data chunk both declare 24000 bytes more than are present.
  Write("cut.wav", BuildWav({{"fmt ", format, std::nullopt}, {"data", std::string(8000, '\0'), 32000u}}, 8036u + 24000u));
  tSong song;
  ASSERT_EQ(0, song.ScanWavFile(OnD("cut.wav"), TRUE));
  // Timed by the bytes present: 8000 / 16000 s = 500 ms, not the 2000 ms the declared 32000 bytes
  // would give.
  EXPECT_EQ(500, song.SongLengthMS);
  // 32000 declared − 8000 present = 24000 missing.
  EXPECT_EQ(24000, song.MediaMissingBytes);
  EXPECT_THAT(MediaDamageNote(song).str(), ::testing::HasSubstr("ends 24000 bytes before its audio does"));
  // Both the RIFF size and the data size are 0xFFFFFFFF, which the scan treats as unknown rather
  // than as a length.
  Write("piped.wav", BuildWav({{"fmt ", format, std::nullopt}, {"data", std::string(8000, '\0'), 0xFFFFFFFFu}}, 0xFFFFFFFFu));
  tSong piped;
  ASSERT_EQ(0, piped.ScanWavFile(OnD("piped.wav"), TRUE));
  EXPECT_EQ(500, piped.SongLengthMS);
  // An unknown size declares nothing, so nothing is counted missing and no damage note is made.
  EXPECT_EQ(0, piped.MediaMissingBytes);
  EXPECT_TRUE(MediaDamageNote(piped).IsEmpty());
}

TEST_F(WavScanTest, TwoSecondsOfNarrowPcmGiveTheExactLengthText) {
  SKIP_WITHOUT("sox");
  // "trim 0 2" on sox's null input gives 2 seconds of silence at 8000 samples a second, 16 bits,
  // mono.
  ASSERT_TRUE(qh::testing::ShellSucceeds("sox -n -r 8000 -c 1 -b 16 " + Quoted(Host("two.wav")) + " trim 0 2"));
  tSong song;
  ASSERT_EQ(0, song.ScanWavFile(OnD("two.wav"), TRUE));
  // 2 s × 8000 samples × 2 bytes = 32000 bytes.
  EXPECT_EQ(32000, song.DataBytes);
  EXPECT_EQ(2000, song.SongLengthMS);
  EXPECT_EQ(8 * 16000, song.BitRate);
  // SongLength is text in minutes:seconds.milliseconds.
  EXPECT_EQ("00:02.000", song.SongLength.str());
  // With no tags the name is the file's stem, the artist and genre take these defaults, the path
  // is relative, and the volume serial is kMusicSerial.
  EXPECT_EQ("two", song.SongName.str());
  EXPECT_EQ("Unknown Artist", song.SongArtist.str());
  EXPECT_EQ("Other", song.SongPrimaryGenre.str());
  EXPECT_EQ("two.wav", song.SongPath.str());
  EXPECT_EQ(kMusicSerial, song.SongVolser);
}

// ffmpeg writes its LIST INFO chunk before the data chunk; such files are read, tags included.
TEST_F(WavScanTest, ListBeforeDataFromFfmpegIsReadWithItsTags) {
  SKIP_WITHOUT("ffmpeg", "ffprobe");
  std::string host = Host("tagged.wav");
  ASSERT_TRUE(qh::testing::ShellSucceeds("ffmpeg -nostdin -y -f lavfi -i sine=frequency=440:duration=1.5:sample_rate=22050 -c:a pcm_s16le "
                  "-metadata title='Blue Monday' -metadata artist='The Band' -metadata genre=Rock " + Quoted(host)));
  std::string raw = qh::testing::ReadHostFile(host);
  // If ffmpeg stops writing LIST ahead of data, the test fails here instead of passing without
  // covering a LIST before the data.
  ASSERT_LT(raw.find("LIST"), raw.find("data")) << "ffmpeg no longer writes LIST first";
  tSong song;
  ASSERT_EQ(0, song.ScanWavFile(OnD("tagged.wav"), TRUE));
  EXPECT_EQ("Blue Monday", song.SongName.str());
  // The artist tag "The Band" is stored as "Band": a leading "The" is dropped.
  EXPECT_EQ("Band", song.SongArtist.str());
  EXPECT_EQ("Rock", song.SongPrimaryGenre.str());
  // ffprobe prints the duration in seconds; times 1000 gives milliseconds to compare with
  // SongLengthMS.
  double probeMs = std::atof(Capture("ffprobe -v error -show_entries format=duration -of csv=p=0 " + Quoted(host)).c_str()) * 1000;
  EXPECT_NEAR(probeMs, song.SongLengthMS, 1.0);
}

TEST_F(WavScanTest, Mp3InsideWaveTakesTheLayer3Extension) {
  SKIP_WITHOUT("ffmpeg");
  std::string host = Host("mp3.wav");
  // -f wav makes ffmpeg put the MP3 stream inside a RIFF WAVE file with format tag 0x55.
  ASSERT_TRUE(qh::testing::ShellSucceeds("ffmpeg -nostdin -y -f lavfi -i sine=duration=2:sample_rate=44100 -c:a libmp3lame -b:a 128k -f wav " +
                  Quoted(host)));
  tSong song;
  // Scanned with tags off; the MPEG Layer-3 extension of the format chunk is still read into
  // Mp3WaveFormat.
  ASSERT_EQ(0, song.ScanWavFile(OnD("mp3.wav"), FALSE));
  EXPECT_EQ('M', song.SongCompression);
  EXPECT_EQ(0x55, song.WaveFormat.wFormatTag);
  EXPECT_EQ(1, song.Mp3WaveFormat.wID);  // MPEGLAYER3_ID_MPEG
  EXPECT_GT(song.Mp3WaveFormat.nBlockSize, 0);
  // Timed within 100 ms of the 2 seconds synthesized.
  EXPECT_NEAR(2000, song.SongLengthMS, 100);
}

// ---- What the players decode: taken; anything else refused with the reason ----

struct ScanVerdict {
  // ScanWavFile's expected return for the refused fixture.
  int result;
  std::string reason;  // the beginning of ScanRefusalReason's text; empty for a file taken
};

// Shared opening of every Microsoft ADPCM block-size refusal below.
const char* const kMsBlocks = "its Microsoft ADPCM (2) format claims blocks of ";

// By fixture name; every fixture the players decode is taken under its own code.
const std::map<std::string, ScanVerdict> kRefusals = {
    {"riff_size_zero", {-10, "its RIFF header gives a size that ends before its format and data chunks"}},
    {"riff_size_short", {-10, "its RIFF header gives a size that ends before its format and data chunks"}},
    {"extensible_ms_adpcm",
     {-11, "its format is Microsoft ADPCM (2) in an extensible header, which the players cannot decode"}},
    {"extensible_ima_adpcm", {-8, "its format is IMA ADPCM (0x0011), which the jukebox cannot play"}},
    {"empty",
     {-12, "its data chunk holds 0 bytes, less than the 320 bytes of a player's first block of its audio (at least 20 ms)"}},
    {"riff_size_40",
     {-12, "its data chunk holds 4 bytes, less than the 882 bytes of a player's first block of its audio (at least 20 ms)"}},
    {"riff_size_100",
     {-12, "its data chunk holds 64 bytes, less than the 882 bytes of a player's first block of its audio (at least 20 ms)"}},
    {"shorter_than_a_block",
     {-12, "its data chunk holds 440 bytes, less than the 882 bytes of a player's first block of its audio (at least 20 ms)"}},
    {"ms_adpcm_short_data",
     {-12, "its data chunk holds 100 bytes, less than the 512 bytes of a player's first block of its audio (at least 20 ms)"}},
    {"ms_adpcm_block_align_0", {-11, kMsBlocks + std::string("0 bytes with 1012 samples a channel, where such a block holds 0, which its decoder cannot take")}},
    {"ms_adpcm_block_align_1", {-11, kMsBlocks + std::string("1 bytes with 1012 samples a channel, where such a block holds 0, which its decoder cannot take")}},
    {"ms_adpcm_block_align_2", {-11, kMsBlocks + std::string("2 bytes with 1012 samples a channel, where such a block holds 0, which its decoder cannot take")}},
    {"ms_adpcm_block_align_7", {-11, kMsBlocks + std::string("7 bytes with 1012 samples a channel, where such a block holds 2, which its decoder cannot take")}},
    {"ms_adpcm_block_align_8", {-11, kMsBlocks + std::string("8 bytes with 1012 samples a channel, where such a block holds 4, which its decoder cannot take")}},
    {"ms_adpcm_8_bit", {-11, "its Microsoft ADPCM (2) format claims 8-bit samples, where its decoder takes 4-bit ones"}},
    {"ms_adpcm_3_channels", {-11, "its Microsoft ADPCM (2) format claims 3 channels, where its decoder takes 1 or 2"}},
    {"ms_adpcm_6_samples_a_block",
     {-11, kMsBlocks + std::string("512 bytes with 6 samples a channel, where such a block holds 1012, which its decoder cannot take")}},
    {"ms_adpcm_500_samples_a_block", {-11, kMsBlocks + std::string("512 bytes with 500 samples a channel, where such a block holds 1012, which its decoder cannot take")}},
    {"ms_adpcm_1013_samples_a_block", {-11, kMsBlocks + std::string("512 bytes with 1013 samples a channel, where such a block holds 1012, which its decoder cannot take")}},
    {"ms_adpcm_block_align_16_with_21", {-11, kMsBlocks + std::string("16 bytes with 21 samples a channel, where such a block holds 20, which its decoder cannot take")}},
    {"ms_adpcm_block_align_1024", {-11, kMsBlocks + std::string("1024 bytes with 1012 samples a channel, where such a block holds 2036, which its decoder cannot take")}},
    {"ms_adpcm_block_align_2048", {-11, kMsBlocks + std::string("2048 bytes with 1012 samples a channel, where such a block holds 4084, which its decoder cannot take")}},
    {"ms_adpcm_claims_2_channels", {-11, kMsBlocks + std::string("512 bytes with 1012 samples a channel, where such a block holds 500, which its decoder cannot take")}},
    {"ms_adpcm_block_align_10_with_6", {-11, kMsBlocks + std::string("10 bytes with 6 samples a channel, where such a block holds 8, which its decoder cannot take")}},
    {"ms_adpcm_format_cut",
     {-11, "its Microsoft ADPCM (2) format chunk is cut short of the samples per block and coefficients its decoder reads"}},
    {"mp3_in_wav_noise", {-13, "its data chunk holds no run of consistent MPEG audio frames, as a player would play"}},
    {"extensible_mp3_over_pcm", {-13, "its data chunk holds no run of consistent MPEG audio frames, as a player would play"}},
};

// Runs once for each fixture that WavFixtures lists; each fixture says whether the players decode
// it, its compression code and its length.
class PlayableWavTest : public MediaTest, public ::testing::WithParamInterface<qh::testing::WavFixture> {};

TEST_P(PlayableWavTest, TakenExactlyWhenThePlayersDecodeIt) {
  const qh::testing::WavFixture& fixture = GetParam();
  // A fixture needing a tool that is not installed is skipped, not failed.
  if (const std::string tool = qh::testing::MissingWavTool(fixture); !tool.empty()) GTEST_SKIP() << tool << " is missing";
  const std::string file = std::string(fixture.name) + ".wav";
  ASSERT_TRUE(qh::testing::MakeWavFixture(fixture, Host(file)));
  const auto refusal = kRefusals.find(fixture.name);
  // Keeps the map and the fixture list in step: a playable fixture must not be in kRefusals, and a
  // refused one must be.
  ASSERT_EQ(fixture.plays, refusal == kRefusals.end()) << "a fixture the players cannot decode has its refusal here";
  tSong song;
  const int result = song.ScanWavFile(OnD(file), TRUE);
  if (fixture.plays) {
    // On failure the message carries the refusal text, so an unexpected refusal says why.
    ASSERT_EQ(0, result) << ScanRefusalReason(result, song, false).str();
    EXPECT_EQ(fixture.code, song.SongCompression);
    // The length of what plays, by the decoder's own count: not the header's byte rate, not an empty
    // data chunk before the audio.
    EXPECT_NEAR(static_cast<double>(fixture.lengthMs), song.SongLengthMS, qh::testing::kWavFixtureLengthSlackMs);
    // The scan with tags off must time the file as the tagged scan did.
    tSong untagged;
    EXPECT_EQ(0, untagged.ScanWavFile(OnD(file), FALSE));
    EXPECT_EQ(song.SongLengthMS, untagged.SongLengthMS) << "the scan before a song plays times it alike";
    return;
  }
  // Refused fixtures must give the exact code, leave MediaInfoRead unset and start their reason
  // with the mapped text.
  EXPECT_EQ(refusal->second.result, result);
  EXPECT_FALSE(song.MediaInfoRead);
  EXPECT_THAT(ScanRefusalReason(result, song, false).str(), ::testing::StartsWith(refusal->second.reason));
  // The scan before a song plays refuses it too.
  tSong untagged;
  // Refused with tags off as well, under the same code.
  EXPECT_EQ(refusal->second.result, untagged.ScanWavFile(OnD(file), FALSE));
}

INSTANTIATE_TEST_SUITE_P(Files, PlayableWavTest, ::testing::ValuesIn(qh::testing::WavFixtures()),
                         [](const ::testing::TestParamInfo<qh::testing::WavFixture>& info) {
                           return std::string(info.param.name);
                         });

// ---- Built byte by byte ----

std::string Pcm16Mono8k(uint32_t dataBytes) { return FormatChunkData(1, 1, 8000, 16000, 2, 16); }

TEST_F(WavScanTest, InfoTagsAfterTheDataFillTheRecord) {
  // The LIST INFO chunk comes after 16000 bytes of data, one second at 16000 bytes a second.
  Write("info.wav", BuildWav({{"fmt ", Pcm16Mono8k(0), {}},
                              {"data", std::string(16000, '\0'), {}},
                              InfoList({{"INAM", "  Song Title  "},
                                        {"IART", "THE Who"},
                                        {"IPRD", " Album"},
                                        {"ICMT", "A comment"},
                                        {"ICRD", "1987-06-15"},
                                        {"IGNR", "Jazz"},
                                        {"IKEY", "slow"},
                                        {"IMED", "CD"},
                                        {"ICMS", "Label"},
                                        {"itrk", "7"}})}));
  tSong song;
  ASSERT_EQ(0, song.ScanWavFile(OnD("info.wav"), TRUE));
  // The title loses its spaces at both ends, yet the album keeps its leading space, so trimming is
  // done per field.
  EXPECT_EQ("Song Title", song.SongName.str());
  // A leading "THE" is dropped from the artist regardless of case.
  EXPECT_EQ("Who", song.SongArtist.str());
  EXPECT_EQ(" Album", song.SongAlbumName.str());
  EXPECT_EQ("A comment", song.SongComments.str());
  EXPECT_EQ("1987-06-15", song.SongDate.Format("%Y-%m-%d").str());
  EXPECT_EQ("Jazz", song.SongPrimaryGenre.str());
  EXPECT_EQ("slow", song.SongAttributes.str());
  EXPECT_EQ("CD", song.SongSource.str());
  EXPECT_EQ("Label", song.SongLabel.str());
  // The lowercase "itrk" value "7" is read as the CD track number.
  EXPECT_EQ(7, song.SongCdTrack);
  EXPECT_EQ(1000, song.SongLengthMS);
  EXPECT_EQ("00:01.000", song.SongLength.str());
}

TEST_F(WavScanTest, CreationDatesOutsideTheCenturiesOrNoDateAreIgnored) {
  // Dates before 1900 or from 2100 on, a year outside that range, a word and a two-digit year are
  // all ignored.
  for (const char* date : {"1899-12-31", "2100-01-01", "1899", "spring", "99"}) {
    Write("date.wav", BuildWav({{"fmt ", Pcm16Mono8k(0), {}}, {"data", std::string(1600, '\0'), {}}, InfoList({{"ICRD", date}})}));
    tSong song;
    // A freshly constructed song's date is the reference; the scan must leave both its status and
    // its value as they were.
    COleDateTime before = song.SongDate;
    ASSERT_EQ(0, song.ScanWavFile(OnD("date.wav"), TRUE)) << date;
    EXPECT_EQ(before.GetStatus(), song.SongDate.GetStatus()) << date;
    EXPECT_EQ(before.m_dt, song.SongDate.m_dt) << date;
  }
}

// A year alone (as ffmpeg writes a date of "2020") or a day that cannot be is 1 January of its year,
// as in an MP3's tags.
TEST_F(WavScanTest, YearAloneIsTheFirstOfJanuary) {
  SKIP_WITHOUT("ffmpeg");
  // An impossible day (30 February) or a year and month falls back to 1 January of the year, as
  // does a year alone.
  const std::pair<const char*, const char*> cases[] = {{"2020", "2020-01-01"}, {"1987-06-15", "1987-06-15"},
                                                       {"2004-02-30", "2004-01-01"}, {"2004-05", "2004-01-01"}};
  for (auto [written, expected] : cases) {
    // ffmpeg writes the date and title into the WAV's INFO tags; the title shows that the tags
    // were read.
    ASSERT_TRUE(qh::testing::ShellSucceeds(std::string("ffmpeg -v error -y -f lavfi -i sine=f=440:d=0.5 -metadata date=") + written +
                        " -metadata title=Dated " + Quoted(Host("dated.wav"))));
    tSong song;
    ASSERT_EQ(0, song.ScanWavFile(OnD("dated.wav"), TRUE)) << written;
    EXPECT_EQ("Dated", song.SongName.str());
    EXPECT_EQ(expected, song.SongDate.Format("%Y-%m-%d").str()) << written;
    // The date carries no time of day.
    EXPECT_EQ(0, song.SongDate.GetHour());
  }
}

// A header no playable file has is refused with what it claims, before anything is sized from it.
TEST_F(WavScanTest, ImpossibleHeadersAreRefusedWithTheReason) {
  auto extensible = [](uint16_t channels, uint32_t rate, uint16_t bits) {
    uint16_t align = static_cast<uint16_t>(channels * (bits / 8));
    return FormatChunkData(0xFFFE, channels, rate, rate * align, align, bits) + Le16(22) + Le16(bits) + Le32(3) +
           std::string("\x01\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 16);
  };
  struct Case {
    const char* what;
    std::string format;
    const char* reason;
  } cases[] = {
      {"65535 channels", extensible(65535, 48000, 24), "it claims 65535 channels, where a player takes 1 to 8"},
      {"nine channels", FormatChunkData(1, 9, 48000, 864000, 18, 16), "it claims 9 channels"},
      {"a million samples a second", FormatChunkData(1, 2, 1000000, 4000000, 4, 16), "it claims 1000000 samples a second"},
      {"100 samples a second", FormatChunkData(1, 1, 100, 200, 2, 16), "it claims 100 samples a second"},
      {"12-bit samples", FormatChunkData(1, 1, 8000, 24000, 3, 12), "it claims 12-bit samples"},
      {"64-bit float", FormatChunkData(3, 1, 8000, 64000, 8, 64), "it claims 64-bit float samples"},
  };
  for (const Case& c : cases) {
    Write("impossible.wav", BuildWav({{"fmt ", c.format, {}}, {"data", std::string(48000, '\0'), {}}}));
    tSong song;
    // -9 is the code for a header with impossible counts, distinct from -8 for an unknown format.
    ASSERT_EQ(-9, song.ScanWavFile(OnD("impossible.wav"), TRUE)) << c.what;
    EXPECT_FALSE(song.MediaInfoRead) << c.what;
    // Only the start of the reason is fixed, so the text may go on with more detail.
    EXPECT_THAT(ScanRefusalReason(-9, song, false).str(), ::testing::StartsWith(c.reason)) << c.what;
  }
}

// Float samples (sox -e floating-point) are uncompressed audio the players read: taken, timed as soxi
// times them.
TEST_F(WavScanTest, FloatSamplesAreTaken) {
  SKIP_WITHOUT("sox", "soxi");
  // One pass for mono and one for stereo, each rewriting float.wav.
  for (const char* channels : {"1", "2"}) {
    ASSERT_TRUE(qh::testing::ShellSucceeds(std::string("sox -n -r 44100 -c ") + channels + " -b 32 -e floating-point " +
                        Quoted(Host("float.wav")) + " synth 0.7 sine 440"));
    tSong song;
    ASSERT_EQ(0, song.ScanWavFile(OnD("float.wav"), TRUE)) << channels;
    // Tag 3 (IEEE float) is taken as uncompressed, with the same ' ' code as PCM.
    EXPECT_EQ(3, song.WaveFormat.wFormatTag);
    EXPECT_EQ(' ', song.SongCompression);
    double soxiMs = std::atof(Capture("soxi -D " + Quoted(Host("float.wav"))).c_str()) * 1000.0;
    EXPECT_NEAR(soxiMs, song.SongLengthMS, 1.0);
  }
}

TEST_F(WavScanTest, TagsOffLeavesTheDescriptiveFieldsAlone) {
  // The LIST chunk comes first, before fmt and data; the scan must step over it to find them.
  Write("info.wav", BuildWav({InfoList({{"INAM", "Name"}}), {"fmt ", Pcm16Mono8k(0), {}}, {"data", std::string(1600, '\0'), {}}}));
  tSong song;
  ASSERT_EQ(0, song.ScanWavFile(OnD("info.wav"), FALSE));
  // With tags off even the name from the file stem, the path and the volume serial stay empty or
  // zero.
  EXPECT_TRUE(song.SongName.IsEmpty());
  EXPECT_TRUE(song.SongPath.IsEmpty());
  EXPECT_EQ(0u, song.SongVolser);
}

// A header that leaves a field the length or the bit rate is reckoned from at zero is refused, and the
// refusal names that field, not the others the header gives (files sox and ffmpeg write, one field of
// their format chunk set to 0, or built byte by byte). A block align of 0 reckons nothing: such a PCM
// file is taken and timed by its frames, as the players play it.
TEST_F(WavScanTest, TheHeaderFieldAtFaultIsNamed) {
  // Each case writes a file, zeroes one field of its format chunk in place, and checks the exact
  // refusal text.
  SKIP_WITHOUT("sox", "ffmpeg");
  struct FieldCase {
    const char* name;
    std::string make;  // shell command writing FILE, or empty for `built`
    std::string built;
    // Offset within the format chunk's data: 2 channels, 4 rate, 8 average bytes a second, 12
    // block align, 14 bits a sample.
    size_t zeroedAt;     // a field of the format chunk (sox and ffmpeg write it first) set to 0
    size_t zeroedBytes;  // 0: none
    int result;
    const char* reason;
  };
  // Half a second of 440 Hz sine, appended to each sox command.
  const std::string tone = " synth 0.5 sine 440";
  const FieldCase cases[] = {
      {"pcm_byte_rate_0", "sox -n -r 44100 -c 2 -b 16 FILE" + tone, "", 8, 4, -8,
       "its format is PCM (1), but its header gives 0 average bytes a second"},
      {"float_byte_rate_0", "sox -n -r 44100 -c 2 -b 32 -e floating-point FILE" + tone, "", 8, 4, -8,
       "its format is IEEE float (3), but its header gives 0 average bytes a second"},
      {"ms_adpcm_byte_rate_0", "sox -n -r 22050 -c 1 -e ms-adpcm FILE" + tone, "", 8, 4, -8,
       "its format is Microsoft ADPCM (2), but its header gives 0 average bytes a second"},
      {"mp3_in_wav_byte_rate_0", "ffmpeg -loglevel error -y -f lavfi -i sine=d=0.5 -c:a libmp3lame -b:a 128k -f wav FILE", "", 8,
       4, -8, "its format is MPEG Layer-3 (0x0055), but its header gives 0 average bytes a second"},
      {"pcm_channels_0", "sox -n -r 44100 -c 2 -b 16 FILE" + tone, "", 2, 2, -8, "its format is PCM (1), but its header gives 0 channels"},
      {"pcm_rate_0", "sox -n -r 44100 -c 2 -b 16 FILE" + tone, "", 4, 4, -8,
       "its format is PCM (1), but its header gives a rate of 0 samples a second"},
      {"pcm_sample_size_0", "sox -n -r 44100 -c 2 -b 16 FILE" + tone, "", 14, 2, -8,
       "its format is PCM (1), but its header gives samples of 0 bits (less than a byte)"},
      {"pcm_4_bit", "", BuildWav({{"fmt ", FormatChunkData(1, 1, 8000, 4000, 1, 4), {}}, {"data", std::string(1600, '\0'), {}}}), 0, 0,
       -8, "its format is PCM (1), but its header gives samples of 4 bits (less than a byte)"},
      {"pcm_block_align_0", "sox -n -r 44100 -c 2 -b 16 FILE" + tone, "", 12, 2, 0, ""},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = std::string(c.name) + ".wav";
    if (!c.make.empty()) {
      std::string command = c.make;
      command.replace(command.find("FILE"), 4, Quoted(Host(file)));
      ASSERT_TRUE(qh::testing::ShellSucceeds(command));
    } else {
      Write(file, c.built);
    }
    std::string bytes = qh::testing::ReadHostFile(Host(file));
    if (c.zeroedBytes > 0) {
      // The patch offsets assume the format chunk starts at byte 12, so its data starts at byte
      // 20.
      ASSERT_EQ(bytes.compare(12, 4, "fmt "), 0) << "the format chunk comes first";
      bytes.replace(20 + c.zeroedAt, c.zeroedBytes, std::string(c.zeroedBytes, '\0'));
      Write(file, bytes);
    }
    tSong song;
    ASSERT_EQ(c.result, song.ScanWavFile(OnD(file), TRUE));
    if (c.result != 0) {
      // Compared in full, unlike the prefix checks elsewhere, so the reason must name only the
      // zeroed field.
      EXPECT_EQ(c.reason, ScanRefusalReason(c.result, song, false).str());
      EXPECT_FALSE(song.MediaInfoRead);
      continue;
    }
    // A zeroed block align does not change the timing: 0.5 s of tone is 500 ms.
    EXPECT_EQ(500, song.SongLengthMS) << "timed by its frames";
  }
}

struct DamagedCase {
  // Test-name suffix for the case.
  const char* what;
  // Whole file as bytes, most of them built by BuildWav with sizes overridden.
  std::string content;
  int expectedResult;
  // Left at 0 for cases expected to fail, where it is not checked.
  LONG expectedDataBytes;  // when the scan succeeds
};

class DamagedWavTest : public MediaTest, public ::testing::WithParamInterface<DamagedCase> {};

// Each damaged file must be scanned in under a second, reading no more than its own size (twice
// for a -10), however large its declared sizes.
TEST_P(DamagedWavTest, BoundedAndQuick) {
  const DamagedCase& c = GetParam();
  Write("damaged.wav", c.content);
  tSong song;
  // The reader's byte count before the scan; the difference afterwards is what this scan read.
  uint64_t bytesBefore = tMediaFileReader::TotalBytesRead();
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(c.expectedResult, song.ScanWavFile(OnD("damaged.wav"), TRUE)) << c.what;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << c.what;
  // The chunks of a file whose RIFF chunk ends before them are walked a second time, to the file's end.
  const size_t walks = c.expectedResult == -10 ? 2 : 1;
  EXPECT_LE(tMediaFileReader::TotalBytesRead() - bytesBefore, walks * c.content.size()) << c.what;
  // MediaInfoRead is set exactly when the scan returns 0.
  EXPECT_EQ(c.expectedResult == 0, song.MediaInfoRead != FALSE) << c.what;
  if (c.expectedResult == 0) {
    EXPECT_EQ(c.expectedDataBytes, song.DataBytes) << c.what;
  }
  if (c.expectedResult == -8) {
    // A refusal for format (-8) leaves the compression code '?'.
    EXPECT_EQ('?', song.SongCompression) << c.what;
  }
}

// The same 16-bit mono 8000 Hz format as Pcm16Mono8k: 16000 bytes a second, 2-byte frames.
const std::string kPcm = FormatChunkData(1, 1, 8000, 16000, 2, 16);

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedWavTest,
    ::testing::Values(
        DamagedCase{"data_larger_than_file", BuildWav({{"fmt ", kPcm, {}}, {"data", std::string(1600, '\0'), 0xFFFFFFF0u}}), 0,
                    1600},
        DamagedCase{"format_larger_than_file", BuildWav({{"fmt ", kPcm, 0xFFFFFF00u}, {"data", std::string(2, '\0'), {}}}), -3, 0},
        DamagedCase{"chunk_size_wraps", BuildWav({{"fmt ", kPcm, {}}, {"junk", "xx", 0xFFFFFFFFu}, {"data", std::string(2, '\0'), {}}}), -3,
                    0},
        DamagedCase{"zero_channels", BuildWav({{"fmt ", FormatChunkData(1, 0, 8000, 16000, 2, 16), {}}, {"data", std::string(2, '\0'), {}}}),
                    -8, 0},
        DamagedCase{"zero_rate", BuildWav({{"fmt ", FormatChunkData(1, 1, 0, 0, 2, 16), {}}, {"data", std::string(2, '\0'), {}}}), -8, 0},
        DamagedCase{"four_bit_pcm", BuildWav({{"fmt ", FormatChunkData(1, 1, 8000, 4000, 1, 4), {}}, {"data", std::string(2, '\0'), {}}}),
                    -8, 0},
        DamagedCase{"adpcm_zero_byte_rate", BuildWav({{"fmt ", FormatChunkData(2, 1, 8000, 0, 256, 4), {}}, {"data", std::string(2, '\0'), {}}}),
                    -8, 0},
        DamagedCase{"format_tag_0x11", BuildWav({{"fmt ", FormatChunkData(0x11, 1, 8000, 4055, 256, 4), {}}, {"data", std::string(2, '\0'), {}}}),
                    -8, 0},
        DamagedCase{"short_format_chunk", BuildWav({{"fmt ", kPcm.substr(0, 8), {}}, {"data", std::string(2, '\0'), {}}}), -8, 0},
        DamagedCase{"riff_size_zero", BuildWav({{"fmt ", kPcm, {}}, {"data", std::string(16, '\0'), {}}}, 0u), -10, 0},
        DamagedCase{"riff_size_before_its_data", BuildWav({{"fmt ", kPcm, {}}, {"data", std::string(16, '\0'), {}}}, 28u), -10,
                    0},
        DamagedCase{"riff_size_zero_without_data", BuildWav({{"fmt ", kPcm, {}}}, 0u), -3, 0},
        DamagedCase{"half_a_frame", BuildWav({{"fmt ", kPcm, {}}, {"data", std::string(1, '\0'), {}}}), -12, 0},
        // A player's block at 8000 samples a second is 160 frames: one frame less is too little, the
        // block itself is a song.
        DamagedCase{"a_frame_short_of_a_block", BuildWav({{"fmt ", kPcm, {}}, {"data", std::string(318, '\0'), {}}}), -12, 0},
        DamagedCase{"one_block", BuildWav({{"fmt ", kPcm, {}}, {"data", std::string(320, '\0'), {}}}), 0, 320},
        DamagedCase{"odd_chunk_padded", BuildWav({{"odd ", "abc", {}}, {"fmt ", kPcm, {}}, {"data", std::string(1600, '\0'), {}}}),
                    0, 1600},
        DamagedCase{"info_field_past_its_list",
                    BuildWav({{"fmt ", kPcm, {}}, {"data", std::string(1600, '\0'), {}}, {"LIST", "INFOINAM" + Le32(0x7FFFFFFF) + "Name", {}}}),
                    0, 1600},
        DamagedCase{"no_data_chunk", BuildWav({{"fmt ", kPcm, {}}}), -3, 0},
        DamagedCase{"no_first_chunk", "RIFF" + Le32(4) + "WAVE", -3, 0},
        DamagedCase{"not_riff", "RIFX" + Le32(4) + "WAVE", -2, 0},
        DamagedCase{"too_short", "RIFF", -2, 0}),
    [](const ::testing::TestParamInfo<DamagedCase>& info) { return std::string(info.param.what); });

TEST_F(WavScanTest, FailuresBeforeTheFileIsReadAndPathChecks) {
  tSong song;
  // A missing file and an empty path both fail with -1 before anything is read.
  EXPECT_EQ(-1, song.ScanWavFile(OnD("missing.wav"), FALSE));
  EXPECT_EQ(-1, song.ScanWavFile("", FALSE));

  Write("ok.wav", BuildWav({{"fmt ", kPcm, {}}, {"data", std::string(1600, '\0'), {}}}));
  // A host path is not of the form drive, colon, backslash: the media facts are filled, then -6.
  EXPECT_EQ(-6, song.ScanWavFile(Host("ok.wav").c_str(), TRUE));
  EXPECT_EQ(100, song.SongLengthMS);
  EXPECT_FALSE(song.MediaInfoRead);

  // A drive without a volume serial: -7 after the media facts were filled.
  std::string folder = sandbox.AddDrive('N', 0, "NOSERIAL");
  qh::testing::WriteHostFile(folder + "/ok.wav", qh::testing::ReadHostFile(Host("ok.wav")));
  tSong other;
  EXPECT_EQ(-7, other.ScanWavFile("N:\\ok.wav", TRUE));
  EXPECT_EQ(1600, other.DataBytes);
  EXPECT_TRUE(other.SongPath.IsEmpty());
  // With tags off no volume serial is needed, so the same file on the same drive is taken.
  EXPECT_EQ(0, other.ScanWavFile("N:\\ok.wav", FALSE));
}

}  // namespace
}  // namespace qh::dblib::media_testing
