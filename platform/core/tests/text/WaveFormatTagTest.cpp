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

TEST(WaveFormatRefusal, NamesTheFormatAndTheHeaderFormItCannotBeDecodedIn) {
  const std::pair<std::string, const char*> cases[] = {
      {FormatChunk(2), ""},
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
