// WAV files made by real tools (sox, ffmpeg, lame), each of a kind the players decode or of one they
// cannot: valid PCM, float, ADPCM and MPEG Layer-3 files beside damaged headers and formats in a header
// form no decoder takes. The song scan's tests and the player's tests make the same files, so the
// import takes what plays and refuses what does not.
#pragma once

#include <string>
#include <vector>

namespace qh::testing {

struct WavFixture {
  const char* name;   // a name for the test's output and the file's stem
  const char* tools;  // the tools that make it, blank-separated
  bool plays;         // whether the players decode it
  char code;          // the compression code a song of its format has (' ', 'A', 'M')
  unsigned lengthMs = 0;  // how long what plays of it lasts (within a frame of MPEG audio); 0 when it does not play
};

// How far a song's length may lie from a fixture's lengthMs: an MPEG Layer-3 stream's encoder delay and
// padding, and the last block of an ADPCM one.
inline constexpr unsigned kWavFixtureLengthSlackMs = 60;

const std::vector<WavFixture>& WavFixtures();

// The first of the fixture's tools this machine lacks; empty when it has them all.
std::string MissingWavTool(const WavFixture& fixture);

// Makes the fixture's file at `hostPath`; false when a tool failed or the file did not come out as
// described.
bool MakeWavFixture(const WavFixture& fixture, const std::string& hostPath);

}  // namespace qh::testing
