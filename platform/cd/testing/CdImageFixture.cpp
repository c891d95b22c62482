/*
 * Builds test CD images as cue/bin pairs. Each audio track is a sine tone made by sox as raw
 * 16-bit little-endian stereo at 44.1 kHz, and each data track a fixed byte pattern. Both are
 * padded to whole 2352-byte frames and laid end to end in the bin file, while the cue sheet
 * records where each starts. CutCopy truncates a bin with dd and points a copy of the cue at it;
 * TrackBytes cuts one track back out using the recorded starts and lengths.
 */
#include "platform/cd/testing/CdImageFixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <utility>

#include "platform/core/testing/RunShell.h"

namespace qh::cd::testing {
namespace {

constexpr size_t kFrameBytes = 2352;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string Msf(int32_t frames) {
  char text[16];
  // Cue sheets give positions as minutes:seconds:frames at 75 frames a second; e.g. 150 frames
  // gives "00:02:00".
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", frames / 75 / 60, (frames / 75) % 60, frames % 75);
  return text;
}

std::string AudioBytes(const std::string& folder, const ImageTrack& track) {
  std::string raw = folder + "/sox-track.raw";
  std::ostringstream command;
  command << "sox -n -t raw -r 44100 -c 2 -b 16 -e signed-integer -L '" << raw << "' synth " << track.seconds
          << " sine " << track.frequency << " vol 0.5";
  RunCommand(command.str());
  std::string bytes = ReadFile(raw);
  std::remove(raw.c_str());
  return bytes;
}

std::string DataBytes(const ImageTrack& track) {
  // Adding 0.999 rounds up: 2.0 seconds gives 150 frames, 1.01 seconds gives 76.
  size_t frames = static_cast<size_t>(track.seconds * 75 + 0.999);
  std::string bytes(frames * kFrameBytes, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7) & 0xFF);
  return bytes;
}

}  // namespace

std::string RunCommand(const std::string& command) {
  qh::testing::ShellRun run = qh::testing::RunShell(command, qh::testing::ShellOutput::kStandardOutputOnly);
  if (run.exitCode != 0)
    ADD_FAILURE() << "`" << command << "` exited " << run.exitCode << " (its complaint is in the log above):\n"
                  << run.output;
  return std::move(run.output);
}

CdImage MakeCdImage(const std::string& folder, const std::string& name, const std::vector<ImageTrack>& tracks) {
  CdImage image;
  image.cuePath = folder + "/" + name + ".cue";
  image.binPath = folder + "/" + name + ".bin";
  std::string bin;
  std::ostringstream cue;
  cue << "FILE \"" << name << ".bin\" BINARY\n";
  for (size_t i = 0; i < tracks.size(); ++i) {
    std::string bytes = tracks[i].audio ? AudioBytes(folder, tracks[i]) : DataBytes(tracks[i]);
    // Pads with zero bytes to a whole frame; e.g. 3.3 seconds of samples is 582120 bytes, which
    // becomes 248 frames.
    bytes.resize((bytes.size() + kFrameBytes - 1) / kFrameBytes * kFrameBytes, '\0');
    int32_t start = static_cast<int32_t>(bin.size() / kFrameBytes);
    image.trackFrames.push_back(start);
    image.trackLengths.push_back(static_cast<int32_t>(bytes.size() / kFrameBytes));
    char number[24];
    std::snprintf(number, sizeof number, "%02zu", i + 1);
    cue << "  TRACK " << number << (tracks[i].audio ? " AUDIO\n" : " MODE1/2352\n");
    cue << "    INDEX 01 " << Msf(start) << "\n";
    bin += bytes;
  }
  std::ofstream(image.binPath, std::ios::binary) << bin;
  std::ofstream(image.cuePath) << cue.str();
  return image;
}

CdImage CutCopy(const CdImage& image, const std::string& name, int32_t keptFrames) {
  CdImage copy = image;
  const std::string folder = image.cuePath.substr(0, image.cuePath.rfind('/'));
  const std::string oldName = image.binPath.substr(image.binPath.rfind('/') + 1);
  copy.cuePath = folder + "/" + name + ".cue";
  copy.binPath = folder + "/" + name + ".bin";
  // The block size is one frame, so count keeps exactly keptFrames frames.
  RunCommand("dd if='" + image.binPath + "' of='" + copy.binPath + "' bs=" + std::to_string(kFrameBytes) +
             " count=" + std::to_string(keptFrames));
  std::string cue = ReadFile(image.cuePath);
  // Only the first occurrence of the old bin name is replaced, and the FILE line that names it
  // comes first in the sheet.
  cue.replace(cue.find(oldName), oldName.size(), name + ".bin");
  std::ofstream(copy.cuePath) << cue;
  return copy;
}

std::string TrackBytes(const CdImage& image, int track) {
  std::string bin = ReadFile(image.binPath);
  size_t index = static_cast<size_t>(track - 1);
  return bin.substr(static_cast<size_t>(image.trackFrames[index]) * kFrameBytes,
                    static_cast<size_t>(image.trackLengths[index]) * kFrameBytes);
}

}  // namespace qh::cd::testing
