// MP3 files lame writes from three seconds of sox's pink noise (a variable bit rate high enough that a doubled
// count still makes frames of a bit rate an MP3 can have), as they come and as edits leave them: the
// frame count of the encoder's header frame raised or lowered (and lame's tag then removed, or its CRC
// computed again, so nothing in the frame tells the edit), or the second half of the audio overwritten
// with zeros or noise, the header frame and tag left whole. The song scan's tests and the player's
// tests make the same files, so the length a scan gives is held to what the player plays.
#pragma once

#include <string>
#include <vector>

namespace qh::testing {

enum class Mp3Edit { kNone, kCountTagRemoved, kCountCrcRedone, kZeroSecondHalf, kNoiseSecondHalf };

struct Mp3Fixture {
  const char* name;         // a name for the test's output and the file's stem
  const char* lameOptions;  // "-t" among them: no header frame at all
  Mp3Edit edit;
  double countFactor;  // the header frame's count as this share of the one lame wrote (count edits)
};

// The tone's length: every fixture whose audio is whole plays it (less a frame of the encoder's).
inline constexpr unsigned kMp3FixtureToneMs = 3000;
// The frames of audio a fixture's rate (44100 Hz) plays in one MPEG-1 Layer III frame.
inline constexpr double kMp3FixtureFrameMs = 1152 * 1000.0 / 44100;

const std::vector<Mp3Fixture>& Mp3Fixtures();

// Whether the fixture's audio is all there (only its header frame edited, or nothing).
bool Mp3AudioWhole(const Mp3Fixture& fixture);

// Makes the fixture's file at `hostPath` (sox and lame, through the shell); false when a tool failed or
// the file lacks what the edit needs (a header frame with a count and lame's tag).
bool MakeMp3Fixture(const Mp3Fixture& fixture, const std::string& hostPath);

}  // namespace qh::testing
