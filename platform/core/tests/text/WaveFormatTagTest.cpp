// The bounds of a playable WAV header, what the song scans, the player's wave parser and the compressor
// all refuse beyond.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <utility>

#include "platform/core/WaveFormatTag.h"

namespace {

struct HeaderCase {
  WORD tag;
  unsigned channels, rate, bits;
  const char* reason;  // "" for a plausible header
};

class ImplausibleWaveFormatTest : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(ImplausibleWaveFormatTest, SaysWhatTheHeaderClaims) {
  const HeaderCase& c = GetParam();
  EXPECT_EQ(c.reason, ImplausibleWaveFormat(c.tag, c.channels, c.rate, c.bits));
}

INSTANTIATE_TEST_SUITE_P(
    Headers, ImplausibleWaveFormatTest,
    ::testing::Values(HeaderCase{1, 2, 44100, 16, ""}, HeaderCase{1, 1, 8000, 8, ""}, HeaderCase{1, 8, 384000, 32, ""},
                      HeaderCase{1, 6, 48000, 24, ""}, HeaderCase{3, 2, 48000, 32, ""}, HeaderCase{2, 2, 22050, 4, ""},
                      HeaderCase{0x55, 2, 44100, 0, ""},
                      HeaderCase{1, 65535, 48000, 24, "it claims 65535 channels, where a player takes 1 to 8"},
                      HeaderCase{1, 0, 48000, 16, "it claims 0 channels, where a player takes 1 to 8"},
                      HeaderCase{1, 9, 48000, 16, "it claims 9 channels, where a player takes 1 to 8"},
                      HeaderCase{1, 2, 3999, 16, "it claims 3999 samples a second, where a player takes 4000 to 384000"},
                      HeaderCase{1, 2, 384001, 16, "it claims 384001 samples a second, where a player takes 4000 to 384000"},
                      HeaderCase{1, 2, 44100, 12, "it claims 12-bit samples, where PCM has 8, 16, 24 or 32 bits"},
                      HeaderCase{1, 2, 44100, 40, "it claims 40-bit samples, where PCM has 8, 16, 24 or 32 bits"},
                      HeaderCase{3, 2, 44100, 64, "it claims 64-bit float samples, where a player takes 32-bit float"}));

struct LeastAudioCase {
  const char* what;
  WORD tag;
  unsigned channels, rate, bytesPerSecond, blockAlign, bits;
  uint64_t least;  // bytes
};

class LeastPlayableDataTest : public ::testing::TestWithParam<LeastAudioCase> {};

// One 20 ms block of a player's, and never less than one block of the format.
TEST_P(LeastPlayableDataTest, IsOnePlayerBlockAndAtLeastOneFormatBlock) {
  const LeastAudioCase& c = GetParam();
  EXPECT_EQ(c.least, LeastPlayableDataBytes(c.tag, c.channels, c.rate, c.bytesPerSecond, c.blockAlign, c.bits)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Formats, LeastPlayableDataTest,
    ::testing::Values(LeastAudioCase{"16-bit mono 22050", 1, 1, 22050, 44100, 2, 16, 882},
                      LeastAudioCase{"16-bit stereo 44100", 1, 2, 44100, 176400, 4, 16, 3528},
                      LeastAudioCase{"8-bit mono 8000", 1, 1, 8000, 8000, 1, 8, 160},
                      // the frames of PCM and float come from the rate and the samples, whatever the byte rate says
                      LeastAudioCase{"float stereo, no byte rate", 3, 2, 48000, 0, 8, 32, 7680},
                      LeastAudioCase{"MS ADPCM: one block is more", 2, 1, 22050, 11155, 512, 4, 512},
                      LeastAudioCase{"MP3 at 128 kbit/s", 0x55, 2, 44100, 16000, 1, 0, 320}),
    [](const ::testing::TestParamInfo<LeastAudioCase>& info) {
      std::string name;
      for (const char* p = info.param.what; *p != '\0'; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

// A format chunk in bytes: tag, channels, rate, byte rate, block, bits (and an extensible tail).
std::string FormatChunk(WORD tag, WORD subTag = 0) {
  auto le16 = [](unsigned v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; };
  auto le32 = [&](unsigned v) { return le16(v & 0xFFFF) + le16(v >> 16); };
  std::string chunk = le16(tag) + le16(1) + le32(22050) + le32(11155) + le16(512) + le16(4);
  if (tag == kWaveFormatExtensible)
    chunk += le16(22) + le16(4) + le32(4) + le16(subTag) + std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
  return chunk;
}

std::string Le16(unsigned v) { return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }

// An ADPCM format chunk in its own header form, as sox writes one: its extra bytes' count, the samples
// per block and, for Microsoft ADPCM, the seven standard coefficient pairs.
struct AdpcmChunk {
  WORD tag = 2;
  unsigned channels = 1, blockAlign = 256, bits = 4, samplesPerBlock = 500, coefficients = 7;
  size_t cutTo = std::string::npos;  // the chunk cut short to this many bytes

  std::string Bytes() const {
    std::string chunk = Le16(tag) + Le16(channels) + Le16(22050) + Le16(0) + Le16(11155) + Le16(0) + Le16(blockAlign) +
                        Le16(bits);
    std::string extra = Le16(samplesPerBlock);
    if (tag == 2) {
      extra += Le16(coefficients);
      for (unsigned i = 0; i < coefficients; ++i) extra += Le16(256) + Le16(0);
    }
    return (chunk + Le16(static_cast<unsigned>(extra.size())) + extra).substr(0, cutTo);
  }
};

struct AdpcmCase {
  const char* what;
  AdpcmChunk chunk;
  const char* reason;  // "" for one the decoder takes
};

class AdpcmFormatTest : public ::testing::TestWithParam<AdpcmCase> {};

// Block align 0, 1, 2, 7 or 8 of a file whose blocks claim 500 samples, samples of other sizes, more
// channels than the decoder takes, samples per block no block of that size holds, and a chunk cut
// before the fields the decoder reads: each refused with what it claims, as the decoder refuses it.
TEST_P(AdpcmFormatTest, TakesExactlyWhatItsDecoderTakes) {
  const AdpcmCase& c = GetParam();
  const std::string bytes = c.chunk.Bytes();
  const auto* chunk = reinterpret_cast<const unsigned char*>(bytes.data());
  EXPECT_EQ(c.reason, AdpcmFormatRefusal(chunk, bytes.size()));
  EXPECT_EQ(c.reason, WaveFormatRefusal(chunk, bytes.size()));
  EXPECT_EQ(*c.reason == '\0', PlayersDecodeWaveFormat(chunk, bytes.size()));
}

AdpcmChunk Ms(unsigned blockAlign, unsigned samplesPerBlock, unsigned channels = 1, unsigned bits = 4) {
  AdpcmChunk chunk;
  chunk.blockAlign = blockAlign;
  chunk.samplesPerBlock = samplesPerBlock;
  chunk.channels = channels;
  chunk.bits = bits;
  return chunk;
}

AdpcmChunk Ima(unsigned blockAlign, unsigned samplesPerBlock, unsigned channels = 1) {
  AdpcmChunk chunk = Ms(blockAlign, samplesPerBlock, channels);
  chunk.tag = 0x11;
  return chunk;
}

AdpcmChunk Coefficients(AdpcmChunk chunk, unsigned count) {
  chunk.coefficients = count;
  return chunk;
}

AdpcmChunk Cut(AdpcmChunk chunk, size_t bytes) {
  chunk.cutTo = bytes;
  return chunk;
}

INSTANTIATE_TEST_SUITE_P(
    Fields, AdpcmFormatTest,
    ::testing::Values(
        AdpcmCase{"sox MS mono", Ms(256, 500), ""}, AdpcmCase{"ffmpeg MS stereo", Ms(2048, 2036, 2), ""},
        AdpcmCase{"sox IMA mono", Ima(256, 505), ""}, AdpcmCase{"IMA stereo", Ima(2048, 2041, 2), ""},
        AdpcmCase{"MS align 0", Ms(0, 500), "its Microsoft ADPCM (2) format claims blocks of 0 bytes with 500 samples a channel, where such a block holds 0, which its decoder cannot take"},
        AdpcmCase{"MS align 1", Ms(1, 500), "its Microsoft ADPCM (2) format claims blocks of 1 bytes with 500 samples a channel, where such a block holds 0, which its decoder cannot take"},
        AdpcmCase{"MS align 2", Ms(2, 500), "its Microsoft ADPCM (2) format claims blocks of 2 bytes with 500 samples a channel, where such a block holds 0, which its decoder cannot take"},
        AdpcmCase{"MS align 7", Ms(7, 500), "its Microsoft ADPCM (2) format claims blocks of 7 bytes with 500 samples a channel, where such a block holds 2, which its decoder cannot take"},
        AdpcmCase{"MS align 8", Ms(8, 500), "its Microsoft ADPCM (2) format claims blocks of 8 bytes with 500 samples a channel, where such a block holds 4, which its decoder cannot take"},
        AdpcmCase{"MS 6 samples a block", Ms(256, 6), "its Microsoft ADPCM (2) format claims blocks of 256 bytes with 6 samples a channel, where such a block holds 500, which its decoder cannot take"},
        AdpcmCase{"MS 0 samples a block", Ms(256, 0), "its Microsoft ADPCM (2) format claims blocks of 256 bytes with 0 samples a channel, where such a block holds 500, which its decoder cannot take"},
        AdpcmCase{"MS 8 bit", Ms(256, 500, 1, 8), "its Microsoft ADPCM (2) format claims 8-bit samples, where its decoder takes 4-bit ones"},
        AdpcmCase{"MS 3 channels", Ms(256, 500, 3), "its Microsoft ADPCM (2) format claims 3 channels, where its decoder takes 1 or 2"},
        AdpcmCase{"MS cut before the coefficients", Cut(Ms(256, 500), 22), "its Microsoft ADPCM (2) format chunk is cut short of the samples per block and coefficients its decoder reads"},
        AdpcmCase{"MS cut inside the coefficients", Cut(Ms(256, 500), 40), "its Microsoft ADPCM (2) format chunk is cut short of the samples per block and coefficients its decoder reads"},
        AdpcmCase{"MS plain format only", Cut(Ms(256, 500), 16), "its Microsoft ADPCM (2) format chunk is cut short of the samples per block and coefficients its decoder reads"},
        AdpcmCase{"IMA cut", Cut(Ima(256, 505), 18), "its IMA ADPCM (0x0011) format chunk is cut short of the samples per block its decoder reads"},
        AdpcmCase{"IMA samples no block holds", Ima(256, 500), "its IMA ADPCM (0x0011) format claims blocks of 256 bytes with 500 samples a channel, where such a block holds 505, which its decoder cannot take"},
        AdpcmCase{"IMA align 4, the header's sample alone", Ima(4, 1), ""},
        AdpcmCase{"IMA stereo align 8", Ima(8, 1, 2), ""},
        AdpcmCase{"IMA align 3", Ima(3, 0), "its IMA ADPCM (0x0011) format claims blocks of 3 bytes with 0 samples a channel, where such a block holds 0, which its decoder cannot take"},
        // Samples per block between 7 and twice the block over the channels that no block of that size holds.
        AdpcmCase{"MS 512 with 500", Ms(512, 500), "its Microsoft ADPCM (2) format claims blocks of 512 bytes with 500 samples a channel, where such a block holds 1012, which its decoder cannot take"},
        AdpcmCase{"MS 16 with 21", Ms(16, 21), "its Microsoft ADPCM (2) format claims blocks of 16 bytes with 21 samples a channel, where such a block holds 20, which its decoder cannot take"},
        AdpcmCase{"MS 16 with 20", Ms(16, 20), ""},
        AdpcmCase{"MS 1024 with 1012", Ms(1024, 1012), "its Microsoft ADPCM (2) format claims blocks of 1024 bytes with 1012 samples a channel, where such a block holds 2036, which its decoder cannot take"},
        AdpcmCase{"MS 2048 with 1012", Ms(2048, 1012), "its Microsoft ADPCM (2) format claims blocks of 2048 bytes with 1012 samples a channel, where such a block holds 4084, which its decoder cannot take"},
        AdpcmCase{"MS 512 with 1013", Ms(512, 1013), "its Microsoft ADPCM (2) format claims blocks of 512 bytes with 1013 samples a channel, where such a block holds 1012, which its decoder cannot take"},
        AdpcmCase{"MS stereo 1024 with 1012", Ms(1024, 1012, 2), ""},
        AdpcmCase{"MS stereo odd align 1023 with 1011", Ms(1023, 1011, 2), ""},
        AdpcmCase{"MS stereo 1024 with 2036", Ms(1024, 2036, 2), "its Microsoft ADPCM (2) format claims blocks of 1024 bytes with 2036 samples a channel, where such a block holds 1012, which its decoder cannot take"},
        // The smallest blocks: 7 samples (for each channel) at least.
        AdpcmCase{"MS align 10", Ms(10, 8), ""},
        AdpcmCase{"MS align 9", Ms(9, 6), "its Microsoft ADPCM (2) format claims blocks of 9 bytes with 6 samples a channel, where such a block holds 6, which its decoder cannot take"},
        AdpcmCase{"MS stereo align 20", Ms(20, 8, 2), "its Microsoft ADPCM (2) format claims blocks of 20 bytes with 8 samples a channel, where such a block holds 8, which its decoder cannot take"},
        AdpcmCase{"MS stereo align 26", Ms(26, 14, 2), ""},
        // The decoder keeps its own seven coefficient pairs: any count the chunk holds is taken.
        AdpcmCase{"MS no coefficients", Coefficients(Ms(256, 500), 0), ""},
        AdpcmCase{"MS 100 coefficients", Coefficients(Ms(256, 500), 100), ""}),
    [](const ::testing::TestParamInfo<AdpcmCase>& info) {
      std::string name;
      for (const char* p = info.param.what; *p != '\0'; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

// The frames an ADPCM data chunk plays are its blocks' samples, whatever the header's byte rate says.
// A last partial block: the Microsoft ADPCM decoder drops it, the IMA one plays it whole.
TEST(AdpcmFramesIn, CountsTheBlocksAsTheDecoderPlaysThem) {
  const std::string ms = Ms(256, 500).Bytes(), ima = Ima(2048, 2041, 2).Bytes(), broken = Ms(7, 500).Bytes();
  auto frames = [](const std::string& chunk, uint64_t bytes) {
    return AdpcmFramesIn(reinterpret_cast<const unsigned char*>(chunk.data()), chunk.size(), bytes);
  };
  EXPECT_EQ(44u * 500u, frames(ms, 44 * 256));
  EXPECT_EQ(44u * 500u, frames(ms, 44 * 256 + 100));
  EXPECT_EQ(44u * 500u, frames(ms, 44 * 256 + 6));
  EXPECT_EQ(22u * 2041u, frames(ima, 22 * 2048));
  EXPECT_EQ(23u * 2041u, frames(ima, 22 * 2048 + 100));
  EXPECT_EQ(0u, frames(broken, 44 * 256));
  EXPECT_EQ(0u, frames(FormatChunk(1), 44 * 256));
}

TEST(WaveFormatRefusal, NamesTheFormatAndTheHeaderFormItCannotBeDecodedIn) {
  const std::pair<std::string, const char*> cases[] = {
      {Ms(256, 500).Bytes(), ""},
      {FormatChunk(2),
       "its Microsoft ADPCM (2) format chunk is cut short of the samples per block and coefficients its decoder reads"},
      {FormatChunk(1), ""},
      {FormatChunk(kWaveFormatExtensible, 1), ""},
      {FormatChunk(kWaveFormatExtensible, 2),
       "its format is Microsoft ADPCM (2) in an extensible header, which the players cannot decode (they take ADPCM only "
       "in its own header)"},
      {FormatChunk(kWaveFormatExtensible, 0x11),
       "its format is IMA ADPCM (0x0011) in an extensible header, which the players cannot decode (they take ADPCM only "
       "in its own header)"},
      {FormatChunk(7), "its format is mu-law (7), which the players cannot decode"},
      {FormatChunk(1).substr(0, 14), "its format chunk is too short to hold a format"},
  };
  for (const auto& [chunk, reason] : cases) {
    EXPECT_EQ(reason, WaveFormatRefusal(reinterpret_cast<const unsigned char*>(chunk.data()), chunk.size()));
    EXPECT_EQ(*reason == '\0', PlayersDecodeWaveFormat(reinterpret_cast<const unsigned char*>(chunk.data()), chunk.size()))
        << reason;
  }
}

}  // namespace
