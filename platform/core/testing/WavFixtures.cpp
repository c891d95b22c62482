#include "platform/core/testing/WavFixtures.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <utility>
#include <vector>

#include "platform/core/testing/TestSandbox.h"
#include "platform/core/testing/RunProgram.h"

namespace qh::testing {
namespace {

std::string Quoted(const std::string& path) {
  std::string quoted = "'";
  for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string Le16(uint16_t value) { return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)}; }
std::string Le32(uint32_t value) { return Le16(static_cast<uint16_t>(value)) + Le16(static_cast<uint16_t>(value >> 16)); }

void PutRiffSize(std::string& bytes, uint32_t size) { bytes.replace(4, 4, Le32(size)); }

// Where the data chunk's header lies, found by walking the chunks; npos when there is none.
size_t DataChunkAt(const std::string& bytes) {
  for (size_t at = 12; at + 8 <= bytes.size();) {
    if (bytes.compare(at, 4, "data") == 0) return at;
    const uint32_t size = static_cast<unsigned char>(bytes[at + 4]) | static_cast<unsigned char>(bytes[at + 5]) << 8 |
                          static_cast<unsigned char>(bytes[at + 6]) << 16 |
                          static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 7])) << 24;
    at += 8 + static_cast<size_t>(size) + (size & 1);
  }
  return std::string::npos;
}

uint32_t Le32At(const std::string& bytes, size_t at) {
  return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8 |
         static_cast<unsigned char>(bytes[at + 2]) << 16 | static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
}

// The bytes of the data chunk's body.
std::string DataBody(const std::string& bytes) {
  const size_t data = DataChunkAt(bytes);
  if (data == std::string::npos) return std::string();
  return bytes.substr(data + 8, Le32At(bytes, data + 4));
}

// An MP3 stream in a WAVE file with the extensible header whose sub-format is MPEG Layer-3, as the
// header's fields stand for a 128 kbit/s stereo stream.
std::string InExtensibleHeader(const std::string& mp3) {
  const std::string subFormat = Le16(0x55) + std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
  const std::string format = Le16(0xFFFE) + Le16(2) + Le32(44100) + Le32(16000) + Le16(1) + Le16(0) + Le16(22) +
                             Le16(0) + Le32(3) + subFormat;
  const std::string body = "WAVEfmt " + Le32(static_cast<uint32_t>(format.size())) + format + "data" +
                           Le32(static_cast<uint32_t>(mp3.size())) + mp3 + std::string(mp3.size() & 1, '\0');
  return "RIFF" + Le32(static_cast<uint32_t>(body.size())) + body;
}

struct Recipe {
  WavFixture fixture;
  std::string command;  // FILE stands for the quoted path it writes
  bool extensible;      // the tool writes the extensible header (checked: a tool that stops is no fixture)
  std::function<bool(std::string& bytes)> patch;  // the damage done to what the tool wrote
};

const std::string kSoxTone = "sox -n -r 22050 -c 1 -b 16 FILE synth 0.5 sine 440";
const std::string kSoxSecond = "sox -n -r 22050 -c 1 -b 16 FILE synth 1 sine 440";
const std::string kFfmpegMp3InWav =
    "ffmpeg -v error -nostdin -y -f lavfi -i sine=f=440:d=1:r=44100 -c:a libmp3lame -b:a 128k -f wav FILE";
const std::string kSoxMsAdpcm = "sox -n -r 22050 -c 1 -e ms-adpcm FILE synth 0.5 sine 440";

// The RIFF chunk of the tool's file ends `audioBytes` into its data chunk, whose own header still
// declares all of it: what a copy cut short, or a writer that stopped, leaves.
std::function<bool(std::string&)> RiffEndsIntoTheAudio(uint32_t audioBytes) {
  return [audioBytes](std::string& bytes) {
    const size_t data = DataChunkAt(bytes);
    if (data == std::string::npos) return false;
    PutRiffSize(bytes, static_cast<uint32_t>(data + 8 + audioBytes - 8));
    return true;
  };
}

// A field of the "fmt " chunk (sox and ffmpeg write it first, at byte 20) set to `value`, as a damaged
// or hand-made header has it.
std::function<bool(std::string&)> FormatField16(size_t offset, uint16_t value) {
  return [offset, value](std::string& bytes) {
    if (bytes.compare(12, 4, "fmt ") != 0) return false;
    bytes.replace(20 + offset, 2, Le16(value));
    return true;
  };
}

// Several 16-bit fields of the "fmt " chunk at once, each offset with its value.
std::function<bool(std::string&)> FormatFields16(std::vector<std::pair<size_t, uint16_t>> fields) {
  return [fields](std::string& bytes) {
    for (const auto& [offset, value] : fields)
      if (!FormatField16(offset, value)(bytes)) return false;
    return true;
  };
}

std::function<bool(std::string&)> FormatField32(size_t offset, uint32_t value) {
  return [offset, value](std::string& bytes) {
    if (bytes.compare(12, 4, "fmt ") != 0) return false;
    bytes.replace(20 + offset, 4, Le32(value));
    return true;
  };
}

// The format chunk cut to its first `kept` bytes, the file's chunks after it kept whole.
std::function<bool(std::string&)> FormatChunkCutTo(uint32_t kept) {
  return [kept](std::string& bytes) {
    if (bytes.compare(12, 4, "fmt ") != 0 || Le32At(bytes, 16) <= kept) return false;
    bytes.erase(20 + kept, Le32At(bytes, 16) - kept);
    bytes.replace(16, 4, Le32(kept));
    PutRiffSize(bytes, static_cast<uint32_t>(bytes.size() - 8));
    return true;
  };
}

// The data chunk's bytes replaced by noise of the same length (a fixed sequence: every run makes the
// same file).
// The data chunk's bytes from `fraction` of it on replaced by noise of the same length (a fixed
// sequence: every run makes the same file).
std::function<bool(std::string&)> DataNoiseFrom(double fraction) {
  return [fraction](std::string& bytes) {
    const size_t data = DataChunkAt(bytes);
    if (data == std::string::npos) return false;
    uint32_t state = 12345;
    const size_t from = data + 8 + static_cast<size_t>(static_cast<double>(Le32At(bytes, data + 4)) * fraction);
    for (size_t i = from; i < bytes.size(); ++i) {
      state = state * 1103515245u + 12345u;
      bytes[i] = static_cast<char>(state >> 16);
    }
    return true;
  };
}

const std::vector<Recipe>& Recipes() {
  static const std::vector<Recipe> recipes = {
      {{"pcm16", "sox", true, ' ', 500}, kSoxTone, false, {}},
      {{"extensible_pcm24", "sox", true, ' ', 500}, "sox -n -r 48000 -c 2 -b 24 FILE synth 0.5 sine 440", true, {}},
      {{"float32", "sox", true, ' ', 500}, "sox -n -r 44100 -c 2 -b 32 -e floating-point FILE synth 0.5 sine 440", false, {}},
      {{"ms_adpcm", "sox", true, 'A', 500}, kSoxMsAdpcm, false, {}},
      {{"mp3_in_wav", "ffmpeg", true, 'M', 1000}, kFfmpegMp3InWav, false, {}},
      {{"extensible_mp3", "sox lame", true, 'M', 1000},
       "sox -n -r 44100 -c 2 -b 16 -t wav - synth 1 sine 440 | lame --quiet -b 128 - FILE", false,
       [](std::string& bytes) {
         bytes = InExtensibleHeader(bytes);
         return true;
       }},
      {{"riff_size_zero", "sox", false, ' '}, kSoxTone, false,
       [](std::string& bytes) {
         PutRiffSize(bytes, 0);
         return true;
       }},
      // The RIFF chunk ends where the data chunk begins.
      {{"riff_size_short", "sox", false, ' '}, kSoxTone, false,
       [](std::string& bytes) {
         const size_t data = DataChunkAt(bytes);
         if (data == std::string::npos) return false;
         PutRiffSize(bytes, static_cast<uint32_t>(data - 8));
         return true;
       }},
      // ffmpeg writes the extensible header above 48 kHz, for ADPCM too.
      {{"extensible_ms_adpcm", "ffmpeg", false, 'A'},
       "ffmpeg -v error -nostdin -y -f lavfi -i sine=f=440:d=0.5:r=96000 -c:a adpcm_ms -f wav FILE", true, {}},
      {{"extensible_ima_adpcm", "ffmpeg", false, 'A'},
       "ffmpeg -v error -nostdin -y -f lavfi -i sine=f=440:d=0.5:r=96000 -c:a adpcm_ima_wav -f wav FILE", true, {}},
      // A valid file without a sample.
      {{"empty", "sox", false, ' '}, "sox -n -r 8000 -c 1 -b 16 FILE trim 0 0", false, {}},
      // RIFF sizes that end inside the first 20 ms block of the audio (4 and 64 bytes of it): nothing
      // a listener hears, though the data chunk declares half a second.
      {{"riff_size_40", "sox", false, ' '}, kSoxTone, false,
       [](std::string& bytes) {
         PutRiffSize(bytes, 40);
         return bytes.size() > 48 && DataChunkAt(bytes) == 36;
       }},
      {{"riff_size_100", "sox", false, ' '}, kSoxTone, false,
       [](std::string& bytes) {
         PutRiffSize(bytes, 100);
         return bytes.size() > 108 && DataChunkAt(bytes) == 36;
       }},
      // A RIFF size that ends a tenth of a second into the audio: damaged, and played as far as it goes.
      {{"riff_size_inside_the_audio", "sox", true, ' ', 100}, kSoxTone, false, RiffEndsIntoTheAudio(4410)},
      // A whole file of 10 ms: less than one block of a player's.
      {{"shorter_than_a_block", "sox", false, ' '}, "sox -n -r 22050 -c 1 -b 16 FILE synth 0.01 sine 440", false, {}},
      // An ADPCM file whose data chunk holds 100 bytes, a fifth of its first 512-byte block.
      {{"ms_adpcm_short_data", "sox", false, 'A'}, kSoxMsAdpcm, false,
       [](std::string& bytes) {
         const size_t data = DataChunkAt(bytes);
         if (data == std::string::npos || bytes.size() < data + 8 + 100) return false;
         bytes.resize(data + 8 + 100);
         bytes.replace(data + 4, 4, Le32(100));
         PutRiffSize(bytes, static_cast<uint32_t>(bytes.size() - 8));
         return true;
       }},
      // Microsoft ADPCM headers whose fields its decoder cannot take: blocks of 1012 samples a channel
      // in fewer bytes than they need, samples of another size, more channels than it takes, fewer
      // samples to a block than its header gives, and a format chunk cut before its coefficients.
      {{"ms_adpcm_block_align_0", "sox", false, 'A'}, kSoxMsAdpcm, false, FormatField16(12, 0)},
      {{"ms_adpcm_block_align_1", "sox", false, 'A'}, kSoxMsAdpcm, false, FormatField16(12, 1)},
      {{"ms_adpcm_block_align_2", "sox", false, 'A'}, kSoxMsAdpcm, false, FormatField16(12, 2)},
      {{"ms_adpcm_block_align_7", "sox", false, 'A'}, kSoxMsAdpcm, false, FormatField16(12, 7)},
      {{"ms_adpcm_block_align_8", "sox", false, 'A'}, kSoxMsAdpcm, false, FormatField16(12, 8)},
      {{"ms_adpcm_8_bit", "sox", false, 'A'}, kSoxMsAdpcm, false, FormatField16(14, 8)},
      {{"ms_adpcm_3_channels", "sox", false, 'A'}, kSoxMsAdpcm, false, FormatField16(2, 3)},
      {{"ms_adpcm_6_samples_a_block", "sox", false, 'A'}, kSoxMsAdpcm, false, FormatField16(18, 6)},
      {{"ms_adpcm_format_cut", "sox", false, 'A'}, kSoxMsAdpcm, false, FormatChunkCutTo(20)},
      // Microsoft ADPCM headers over sox's blocks of 512 bytes (1012 samples), a table of the fields its
      // decoder reads (block align at 12, channels at 2, samples per block at 18, coefficient count at
      // 20): it takes a block only with exactly the samples its bytes hold, so a header that claims
      // another count is refused, and one whose count fits its block size plays, whatever the blocks
      // hold. The decoder drops a last partial block.
      {{"ms_adpcm_500_samples_a_block", "sox", false, 'A'}, kSoxMsAdpcm, false, FormatField16(18, 500)},
      {{"ms_adpcm_1013_samples_a_block", "sox", false, 'A'}, kSoxMsAdpcm, false, FormatField16(18, 1013)},
      {{"ms_adpcm_block_align_16_with_21", "sox", false, 'A'}, kSoxMsAdpcm, false, FormatFields16({{12, 16}, {18, 21}})},
      {{"ms_adpcm_block_align_1024", "sox", false, 'A'}, kSoxMsAdpcm, false, FormatField16(12, 1024)},
      {{"ms_adpcm_block_align_2048", "sox", false, 'A'}, kSoxMsAdpcm, false, FormatField16(12, 2048)},
      {{"ms_adpcm_claims_2_channels", "sox", false, 'A'}, kSoxMsAdpcm, false, FormatField16(2, 2)},
      {{"ms_adpcm_block_align_10_with_6", "sox", false, 'A'}, kSoxMsAdpcm, false, FormatFields16({{12, 10}, {18, 6}})},
      // 352 blocks of 20 samples; 22 of 500; 11 of 500 for each of 2 channels; 2 of 4084 and a partial
      // block that does not play.
      {{"ms_adpcm_block_align_16_with_20", "sox", true, 'A', 319}, kSoxMsAdpcm, false, FormatFields16({{12, 16}, {18, 20}})},
      {{"ms_adpcm_block_align_256_with_500", "sox", true, 'A', 499}, kSoxMsAdpcm, false,
       FormatFields16({{12, 256}, {18, 500}})},
      {{"ms_adpcm_2_channels_with_500", "sox", true, 'A', 249}, kSoxMsAdpcm, false, FormatFields16({{2, 2}, {18, 500}})},
      {{"ms_adpcm_block_align_2048_with_4084", "sox", true, 'A', 370}, kSoxMsAdpcm, false,
       FormatFields16({{12, 2048}, {18, 4084}})},
      {{"ms_adpcm_no_coefficients", "sox", true, 'A', 500}, kSoxMsAdpcm, false, FormatField16(20, 0)},
      {{"ms_adpcm_100_coefficients", "sox", true, 'A', 500}, kSoxMsAdpcm, false, FormatField16(20, 100)},
      // A byte rate no ADPCM stream has: its length is its blocks', not the header's rate.
      {{"ms_adpcm_byte_rate_1", "sox", true, 'A', 500}, kSoxMsAdpcm, false, FormatField32(8, 1)},
      // MPEG Layer-3 headers over what no MPEG decoder plays: noise, and a tone's PCM samples.
      {{"mp3_in_wav_noise", "ffmpeg", false, 'M'}, kFfmpegMp3InWav, false, DataNoiseFrom(0)},
      // Its second half noise: what plays is the first half, with what frames the noise happens to hold.
      {{"mp3_in_wav_half_noise", "ffmpeg", true, 'M', 530}, kFfmpegMp3InWav, false, DataNoiseFrom(0.5)},
      {{"extensible_mp3_over_pcm", "sox", false, 'M'}, kSoxTone, false,
       [](std::string& bytes) {
         const std::string pcm = DataBody(bytes);
         bytes = InExtensibleHeader(pcm);
         return !pcm.empty();
       }},
      // A second of audio after a data chunk left empty (a writer that began again): the audio plays.
      {{"empty_data_chunk_first", "sox", true, ' ', 1000}, kSoxSecond, false,
       [](std::string& bytes) {
         const size_t data = DataChunkAt(bytes);
         if (data == std::string::npos) return false;
         bytes.insert(data, std::string("data", 4) + Le32(0));
         PutRiffSize(bytes, static_cast<uint32_t>(bytes.size() - 8));
         return true;
       }},
      // A second format chunk after the audio that claims twice the rate (a writer that appended another):
      // the first format is the file's, and the second of audio plays for a second.
      {{"second_format_after_data", "sox", true, ' ', 1000}, kSoxSecond, false,
       [](std::string& bytes) {
         if (DataChunkAt(bytes) == std::string::npos) return false;
         bytes += "fmt " + Le32(16) + Le16(1) + Le16(1) + Le32(44100) + Le32(88200) + Le16(2) + Le16(16);
         PutRiffSize(bytes, static_cast<uint32_t>(bytes.size() - 8));
         return true;
       }},
      // A data chunk that declares 0xFFFFFFFE bytes, most of 4 GiB beyond the file: taken as far as it plays.
      {{"data_size_fffffffe", "sox", true, ' ', 500}, kSoxTone, false,
       [](std::string& bytes) {
         const size_t data = DataChunkAt(bytes);
         if (data == std::string::npos) return false;
         bytes.replace(data + 4, 4, Le32(0xFFFFFFFEu));
         return true;
       }},
  };
  return recipes;
}

}  // namespace

const std::vector<WavFixture>& WavFixtures() {
  static const std::vector<WavFixture> fixtures = [] {
    std::vector<WavFixture> all;
    for (const Recipe& recipe : Recipes()) all.push_back(recipe.fixture);
    return all;
  }();
  return fixtures;
}

std::string MissingWavTool(const WavFixture& fixture) {
  const std::string tools = fixture.tools;
  for (size_t start = 0; start < tools.size();) {
    const size_t end = std::min(tools.find(' ', start), tools.size());
    const std::string tool = tools.substr(start, end - start);
    if (!HaveTool(tool)) return tool;
    start = end + 1;
  }
  return "";
}

bool MakeWavFixture(const WavFixture& fixture, const std::string& hostPath) {
  for (const Recipe& recipe : Recipes()) {
    if (std::string(recipe.fixture.name) != fixture.name) continue;
    std::string command = recipe.command;
    command.replace(command.find("FILE"), 4, Quoted(hostPath));
    if (RunShell(command).exitCode != 0) return false;
    std::string bytes = ReadHostFile(hostPath);
    if (recipe.extensible && (bytes.size() < 22 || bytes.compare(20, 2, "\xFE\xFF") != 0)) return false;
    if (recipe.patch) {
      if (!recipe.patch(bytes)) return false;
      WriteHostFile(hostPath, bytes);
    }
    return bytes.size() >= 44 && bytes.compare(0, 4, "RIFF") == 0 && bytes.compare(8, 4, "WAVE") == 0;
  }
  return false;
}

}  // namespace qh::testing
