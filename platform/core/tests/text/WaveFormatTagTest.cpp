// The bounds of a playable WAV header, what the song scans, the player's wave parser and the compressor
// all refuse beyond.
#include <gtest/gtest.h>

#include <string>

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

}  // namespace
