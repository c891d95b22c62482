/*
 * Builds each fixture's MP3 by running sox and lame through the shell, reads the file back, edits
 * its bytes as the fixture's Mp3Edit asks and writes them over the file. Count edits find the Xing
 * or Info header frame and its LAME tag, rewrite the frame count, and then either zero the tag or
 * recompute the CRC the tag keeps. Half edits overwrite the bytes from the middle of the file to
 * its end.
 */
#include "platform/core/testing/Mp3Fixtures.h"

#include <cstdint>

#include "platform/core/testing/RunProgram.h"
#include "platform/core/testing/TestSandbox.h"

namespace qh::testing {
namespace {

// Where lame's tag lies after the "Xing"/"Info" mark, and the bytes of the frame its CRC covers.
constexpr size_t kLameTagAfterMark = 120;
// The tag's length from its "LAME" mark, zeroed whole when the edit removes it.
constexpr size_t kLameTagBytes = 36;
// The CRC's two bytes are stored right after the covered span, big-endian, at frameStart + 190.
constexpr size_t kCrcCoveredBytes = 190;

// The CRC-16 (polynomial 0x8005, reflected) lame's tag keeps of its header frame's first 190 bytes.
uint16_t LameTagCrc(const std::string& bytes, size_t frameStart) {
  // Bytes enter the low end and each bit shifts out to the right, so 0xA001 is the polynomial's
  // bit-reversed form.
  uint16_t crc = 0;
  for (size_t i = frameStart; i < frameStart + kCrcCoveredBytes; ++i) {
    crc ^= static_cast<unsigned char>(bytes[i]);
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) != 0 ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
  }
  return crc;
}

bool EditCount(const Mp3Fixture& fixture, std::string& bytes) {
  size_t mark = bytes.find("Xing");
  if (mark == std::string::npos) mark = bytes.find("Info");
  // The four bytes after the mark are the header's flags, big-endian; the lowest bit of the last
  // one says a frame count follows, and without it there is nothing to edit.
  if (mark == std::string::npos || (bytes[mark + 7] & 1) == 0) return false;
  // The last 0xFF at or before the mark is taken as the frame's first byte, where the CRC's span
  // starts.
  const size_t frameStart = bytes.rfind('\xFF', mark);
  const size_t tag = mark + kLameTagAfterMark;
  if (frameStart == std::string::npos || bytes.compare(tag, 4, "LAME") != 0) return false;
  uint32_t frames = 0;
  // The count is the big-endian 32-bit number right after the flags.
  for (int i = 0; i < 4; ++i) frames = frames << 8 | static_cast<unsigned char>(bytes[mark + 8 + i]);
  // The product is truncated toward zero: 100 frames at 2 become 200, at 0.5 become 50.
  const auto claimed = static_cast<uint32_t>(frames * fixture.countFactor);
  for (int i = 0; i < 4; ++i) bytes[mark + 8 + i] = static_cast<char>(claimed >> (24 - 8 * i));
  if (fixture.edit == Mp3Edit::kCountTagRemoved) {
    // The tag and its CRC are gone together, so nothing is recomputed.
    bytes.replace(tag, kLameTagBytes, std::string(kLameTagBytes, '\0'));
    return true;
  }
  // The CRC is computed after the count is rewritten, because its 190 bytes include the count.
  const uint16_t crc = LameTagCrc(bytes, frameStart);
  bytes[frameStart + kCrcCoveredBytes] = static_cast<char>(crc >> 8);
  bytes[frameStart + kCrcCoveredBytes + 1] = static_cast<char>(crc & 0xFF);
  return true;
}

}  // namespace

const std::vector<Mp3Fixture>& Mp3Fixtures() {
  // Built once on the first call and handed out by reference after that.
  static const std::vector<Mp3Fixture> fixtures = {
      {"cbr", "-b 128 --cbr", Mp3Edit::kNone, 1},
      {"vbr", "-V 4", Mp3Edit::kNone, 1},
      {"cbr_no_header_frame", "-b 128 --cbr -t", Mp3Edit::kNone, 1},
      {"vbr_no_header_frame", "-V 4 -t", Mp3Edit::kNone, 1},
      {"vbr_doubled_tag_removed", "-V 4", Mp3Edit::kCountTagRemoved, 2},
      {"vbr_doubled_crc_redone", "-V 4", Mp3Edit::kCountCrcRedone, 2},
      {"vbr_halved_crc_redone", "-V 4", Mp3Edit::kCountCrcRedone, 0.5},
      {"vbr_halved_tag_removed", "-V 4", Mp3Edit::kCountTagRemoved, 0.5},
      {"vbr_raised_tenth_crc_redone", "-V 2", Mp3Edit::kCountCrcRedone, 1.1},
      {"vbr_lowered_tenth_crc_redone", "-V 2", Mp3Edit::kCountCrcRedone, 0.9},
      {"cbr_doubled_crc_redone", "-b 128 --cbr", Mp3Edit::kCountCrcRedone, 2},
      {"cbr_lowered_hundredth_crc_redone", "-b 128 --cbr", Mp3Edit::kCountCrcRedone, 0.99},
      {"cbr_zero_second_half", "-b 128 --cbr", Mp3Edit::kZeroSecondHalf, 1},
      {"cbr_noise_second_half", "-b 128 --cbr", Mp3Edit::kNoiseSecondHalf, 1},
      {"vbr_zero_second_half", "-V 4", Mp3Edit::kZeroSecondHalf, 1},
      {"vbr_noise_second_half", "-V 2", Mp3Edit::kNoiseSecondHalf, 1},
      {"vbr_no_header_frame_zero_second_half", "-V 4 -t", Mp3Edit::kZeroSecondHalf, 1},
      {"vbr_no_header_frame_noise_second_half", "-V 4 -t", Mp3Edit::kNoiseSecondHalf, 1},
  };
  return fixtures;
}

bool Mp3AudioWhole(const Mp3Fixture& fixture) {
  // Count edits leave the audio whole, since only the header frame changes.
  return fixture.edit != Mp3Edit::kZeroSecondHalf && fixture.edit != Mp3Edit::kNoiseSecondHalf;
}

bool MakeMp3Fixture(const Mp3Fixture& fixture, const std::string& hostPath) {
  const std::string tone = hostPath + ".tone.wav";
  // Three seconds of stereo 16-bit pink noise at 44100 Hz go to a WAV beside the target, which
  // lame then encodes with the fixture's options; either tool failing ends the fixture.
  if (RunShell("sox -V1 -n -r 44100 -c 2 -b 16 '" + tone + "' synth 3 pinknoise vol 0.5 && lame --quiet " + fixture.lameOptions +
               " '" + tone + "' '" + hostPath + "'")
          .exitCode != 0)
    return false;
  std::string bytes = ReadHostFile(hostPath);
  if (fixture.edit == Mp3Edit::kCountTagRemoved || fixture.edit == Mp3Edit::kCountCrcRedone) {
    if (!EditCount(fixture, bytes)) return false;
  } else if (!Mp3AudioWhole(fixture)) {
    const size_t half = bytes.size() / 2;
    // The fill runs from the half to the end: a 10001-byte file keeps 5000 bytes and gets 5001 of
    // zeros, or of noise made with the seed 7.
    const std::string fill = fixture.edit == Mp3Edit::kZeroSecondHalf ? std::string(bytes.size() - half, '\0')
                                                                      : SeededNoise(bytes.size() - half, 7);
    bytes.replace(half, fill.size(), fill);
  }
  WriteHostFile(hostPath, bytes);
  return true;
}

}  // namespace qh::testing
