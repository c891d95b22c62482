// Helpers of the media tests: real tools run into the test's sandbox, and small builders of RIFF files
// for the damaged and unusual cases no tool writes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/testing/RunShell.h"

namespace qh::dblib::media_testing {

// Whether a program is on the PATH.
using qh::testing::HaveTool;
// The standard output of a command, trailing white space removed (its standard error goes to the test log).
std::string Capture(const std::string& command);
// A path quoted for the shell.
std::string Quoted(const std::string& path);

std::string Le16(uint16_t value);
std::string Le32(uint32_t value);

struct RiffChunk {
  std::string id;
  std::string data;
  std::optional<uint32_t> declaredSize;  // a size that lies; else the data's own
};
// "RIFF", size, "WAVE" and the chunks (odd sizes padded); riffSize overrides the RIFF chunk's size.
std::string BuildWav(const std::vector<RiffChunk>& chunks, std::optional<uint32_t> riffSize = std::nullopt);
std::string FormatChunkData(uint16_t tag, uint16_t channels, uint32_t rate, uint32_t avgBytes, uint16_t align,
                            uint16_t bits);
// A "LIST" chunk of type INFO with the given sub-chunks (texts get their terminating NUL).
RiffChunk InfoList(const std::vector<std::pair<std::string, std::string>>& fields);

// An ID3v1.1 trailer.
std::string Id3v1Trailer(const std::string& title, const std::string& artist, const std::string& album,
                         const std::string& year, const std::string& comment, int track, int genre);

// An ID3 version 2.2 or 2.3 tag of the given frames (id, body), no padding; `unsynchronise` applies
// the unsynchronisation scheme to the frames and sets the header's flag.
std::string Id3v2Tag(int majorVersion, const std::vector<std::pair<std::string, std::string>>& frames,
                     bool unsynchronise);

// MPEG-1 Layer III frames of 128 kbit/s at 44100 Hz, joint stereo, of silence: a stream any decoder
// plays, built byte by byte. Each frame is kMp3FrameBytes long and plays 1152 samples.
inline constexpr int kMp3FrameBytes = 417;
std::string Mp3FrameHeader();
std::string Mp3Frames(int count);
// The play length of `count` such frames, in whole milliseconds.
int Mp3FramesMs(int count);

}  // namespace qh::dblib::media_testing
