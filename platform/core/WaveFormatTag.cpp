/*
 * Reads a WAVE "fmt " chunk from its raw little-endian bytes and decides whether the players
 * decode it. WaveFormatTagOf resolves an extensible chunk to its sub-format's tag.
 * PlayersDecodeWaveFormat accepts PCM, float and MPEG Layer-3 in either form, and ADPCM in its own
 * form only once AdpcmFormatRefusal finds nothing wrong with it. WaveFormatRefusal puts the same
 * checks into words, so a verdict and its message always agree. The remaining functions size
 * playback from header values: ADPCM frames, the least playable data chunk, and plausibility
 * bounds. The functions keep no state.
 */
#include "platform/core/WaveFormatTag.h"

#include <algorithm>
#include <cstdio>

namespace {

// The sub-format GUID of a wave-format tag is tag-0000-0010-8000-00AA00389B71; these are its bytes
// after the tag's own four.
constexpr unsigned char kSubFormatTail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Low byte first; two bytes must be readable at `bytes`.
WORD Little16(const unsigned char* bytes) { return static_cast<WORD>(bytes[0] | (bytes[1] << 8)); }

constexpr WORD kMsAdpcm = 0x0002;
constexpr WORD kImaAdpcm = 0x0011;
// Where the fields of the ADPCM formats lie in their own header form: the extra bytes' count, then the
// samples per block (and for Microsoft ADPCM the coefficient count and its pairs of 2-byte coefficients).
constexpr size_t kExtraCountAt = 16;
constexpr size_t kSamplesPerBlockAt = 18;
constexpr size_t kCoefficientCountAt = 20;
constexpr size_t kCoefficientsAt = 22;
// The ADPCM decoder reads no more than the seven standard coefficient pairs.
constexpr unsigned kMostCoefficientsRead = 7;
// Each block begins with a header a channel: 7 bytes (2 samples) for Microsoft, 4 (1 sample) for IMA.
constexpr unsigned kMsHeaderBytes = 7;
constexpr unsigned kImaHeaderBytes = 4;

bool IsAdpcm(WORD tag) { return tag == kMsAdpcm || tag == kImaAdpcm; }

// The fields of an ADPCM format in its own header form that its decoder reads.
struct AdpcmFields {
  WORD tag = 0;
  unsigned channels = 0;
  unsigned blockAlign = 0;
  unsigned bits = 0;
  unsigned samplesPerBlock = 0;
};

// Reads up to offset 15 unguarded, so callers must have checked that size is at least 16;
// samplesPerBlock stays 0 when the chunk ends before it.
AdpcmFields ReadAdpcmFields(const unsigned char* chunk, size_t size) {
  AdpcmFields fields;
  fields.tag = Little16(chunk);
  fields.channels = Little16(chunk + 2);
  fields.blockAlign = Little16(chunk + 12);
  fields.bits = Little16(chunk + 14);
  if (size >= kSamplesPerBlockAt + 2) fields.samplesPerBlock = Little16(chunk + kSamplesPerBlockAt);
  return fields;
}

// The samples a channel of a block of `bytes` holds: its header's, then two to a byte.
uint64_t SamplesInBlock(const AdpcmFields& f, uint64_t bytes) {
  // Header bytes of the whole block: mono Microsoft is 7, stereo 14; stereo IMA is 8.
  const unsigned header = (f.tag == kMsAdpcm ? kMsHeaderBytes : kImaHeaderBytes) * f.channels;
  if (bytes < header) return 0;
  // Mono Microsoft, 512 bytes: 2 + 2 * 505 = 1012. Stereo IMA, 1024 bytes: 1 + 2 * 1016 / 2 =
  // 1017. The division relies on channels being 1 or 2, which the caller has checked.
  return (f.tag == kMsAdpcm ? 2 : 1) + 2 * (bytes - header) / f.channels;
}

std::string AdpcmFieldsRefusal(const AdpcmFields& f, size_t size, const unsigned char* chunk) {
  const std::string name = WaveFormatTagName(f.tag);
  char text[200];
  // Checks run in order (sample size, channels, chunk length, block fit) and the first that fails
  // is reported.
  if (f.bits != 4) {
    std::snprintf(text, sizeof text, "its %s format claims %u-bit samples, where its decoder takes 4-bit ones",
                  name.c_str(), f.bits);
    return text;
  }
  // Also keeps SamplesInBlock from dividing by zero.
  if (f.channels < 1 || f.channels > 2) {
    std::snprintf(text, sizeof text, "its %s format claims %u channels, where its decoder takes 1 or 2", name.c_str(),
                  f.channels);
    return text;
  }
  // Read as 0 when the chunk ends before it, so the length test below then refuses.
  const unsigned extra = size >= kExtraCountAt + 2 ? Little16(chunk + kExtraCountAt) : 0;
  size_t needed = kSamplesPerBlockAt + 2;
  if (f.tag == kMsAdpcm) {
    const unsigned count = size >= kCoefficientCountAt + 2 ? Little16(chunk + kCoefficientCountAt) : 0;
    // At most seven pairs are counted: with seven, needed is 22 + 28 = 50; with a count of 0, it
    // is 22.
    needed = kCoefficientsAt + 4 * std::min(count, kMostCoefficientsRead);
  }
  // Both the bytes given and the chunk's own extra count must cover the fields. With 50 needed,
  // the extra count must be at least 32.
  if (size < needed || extra < needed - (kExtraCountAt + 2))
    return "its " + name + " format chunk is cut short of the samples per block" +
           (f.tag == kMsAdpcm ? std::string(" and coefficients") : std::string()) + " its decoder reads";
  // The decoder takes exactly the samples a block's bytes hold, and for Microsoft ADPCM no fewer than
  // 7 for each channel.
  const uint64_t held = SamplesInBlock(f, f.blockAlign);
  // A block shorter than its headers holds 0 samples, and a samplesPerBlock of 0 would equal that;
  // the second test refuses such a block for both formats.
  const bool fits = f.samplesPerBlock == held && (f.tag == kMsAdpcm ? held >= kMsHeaderBytes * f.channels
                                                                    : f.blockAlign >= kImaHeaderBytes * f.channels);
  if (fits) return std::string();
  std::snprintf(text, sizeof text,
                "its %s format claims blocks of %u bytes with %u samples a channel, where such a block holds %llu, "
                "which its decoder cannot take",
                name.c_str(), f.blockAlign, f.samplesPerBlock, static_cast<unsigned long long>(held));
  return text;
}

}  // namespace

// Bytes 4 to 7, the RIFF size, are not looked at.
bool IsRiffWave(const unsigned char* head, size_t size) {
  return head != nullptr && size >= 12 && std::equal(head, head + 4, "RIFF") && std::equal(head + 8, head + 12, "WAVE");
}

std::string AdpcmFormatRefusal(const unsigned char* chunk, size_t size) {
  // Not ADPCM, or too short to read, gives no objection here.
  if (chunk == nullptr || size < 16 || !IsAdpcm(Little16(chunk))) return std::string();
  return AdpcmFieldsRefusal(ReadAdpcmFields(chunk, size), size, chunk);
}

uint64_t AdpcmFramesIn(const unsigned char* chunk, size_t size, uint64_t dataBytes) {
  // Passing the refusal guarantees blockAlign is at least the header bytes, so the divisions below
  // never divide by zero.
  if (chunk == nullptr || size < 16 || !IsAdpcm(Little16(chunk)) || !AdpcmFormatRefusal(chunk, size).empty()) return 0;
  const AdpcmFields f = ReadAdpcmFields(chunk, size);
  // A last partial block: the Microsoft ADPCM decoder drops it, the IMA one plays it as a whole block.
  const uint64_t blocks = dataBytes / f.blockAlign + (f.tag == kImaAdpcm && dataBytes % f.blockAlign != 0 ? 1 : 0);
  return blocks * f.samplesPerBlock;
}

WORD WaveFormatTagOf(const unsigned char* chunk, size_t size) {
  if (chunk == nullptr || size < 2) return 0;
  WORD tag = Little16(chunk);
  // Any other tag, or an extensible chunk shorter than 40 bytes, is returned as it stands.
  if (tag != kWaveFormatExtensible || size < kWaveFormatExtensibleBytes) return tag;
  const unsigned char* subFormat = chunk + 24;
  // The sub-format GUID starts at offset 24; its first four bytes are the tag, with the upper two
  // zero.
  bool standard = subFormat[2] == 0 && subFormat[3] == 0 && std::equal(kSubFormatTail, kSubFormatTail + 12, subFormat + 4);
  return standard ? Little16(subFormat) : tag;
}

std::string WaveFormatTagName(WORD tag) {
  const char* name = nullptr;
  switch (tag) {
    case 0x0001: name = "PCM"; break;
    case 0x0002: name = "Microsoft ADPCM"; break;
    case 0x0003: name = "IEEE float"; break;
    case 0x0006: name = "A-law"; break;
    case 0x0007: name = "mu-law"; break;
    case 0x0011: name = "IMA ADPCM"; break;
    case 0x0031: name = "GSM 6.10"; break;
    case 0x0050: name = "MPEG"; break;
    case 0x0055: name = "MPEG Layer-3"; break;
    case kWaveFormatExtensible: name = "extensible with an unknown sub-format"; break;
    default: name = "unknown format"; break;
  }
  char number[16];
  // Tags up to 9 print in decimal, larger ones in hex: "PCM (1)", "IMA ADPCM (0x0011)".
  std::snprintf(number, sizeof number, tag > 9 ? "0x%04X" : "%u", static_cast<unsigned>(tag));
  return std::string(name) + " (" + number + ")";
}

uint64_t RiffChunkEnd(uint32_t riffSize, uint64_t fileLength) {
  // Summed in 64 bits so a size of 0xFFFFFFFF cannot wrap. riffSize 100 in a 50-byte file gives
  // 50.
  return std::min<uint64_t>(8ull + riffSize, fileLength);
}

bool PlayersDecodeWaveFormat(const unsigned char* chunk, size_t size) {
  constexpr size_t kPlainFormatBytes = 16;
  if (chunk == nullptr || size < kPlainFormatBytes) return false;
  switch (WaveFormatTagOf(chunk, size)) {
    case 0x0001:
    case 0x0003:
    case 0x0055: return true;
    case kMsAdpcm:
    // Accepted only when the chunk's own tag is ADPCM, never through an extensible sub-format.
    case kImaAdpcm: return Little16(chunk) != kWaveFormatExtensible && AdpcmFormatRefusal(chunk, size).empty();
    default: return false;
  }
}

std::string ExtensibleFormatRefusal(WORD subFormatTag) {
  return "its format is " + WaveFormatTagName(subFormatTag) +
         " in an extensible header, which the players cannot decode (they take ADPCM only in its own header)";
}

std::string WaveFormatRefusal(const unsigned char* chunk, size_t size) {
  if (PlayersDecodeWaveFormat(chunk, size)) return std::string();
  // Reasons are tried in order: too short, ADPCM in an extensible header, ADPCM field faults, then
  // any other format.
  if (chunk == nullptr || size < 16) return "its format chunk is too short to hold a format";
  const WORD tag = WaveFormatTagOf(chunk, size);
  if (Little16(chunk) == kWaveFormatExtensible && IsAdpcm(tag)) return ExtensibleFormatRefusal(tag);
  if (std::string refusal = AdpcmFormatRefusal(chunk, size); !refusal.empty()) return refusal;
  return "its format is " + WaveFormatTagName(tag) + ", which the players cannot decode";
}

unsigned WaveBlockBytes(WORD tag, unsigned channels, unsigned blockAlign, unsigned bitsPerSample) {
  // Only PCM and float know a frame from their sample size (stereo 16-bit gives 4); other formats
  // rely on blockAlign, and 1 is the floor when all are 0.
  const unsigned frame = tag == 0x0001 || tag == 0x0003 ? channels * (bitsPerSample / 8) : 0;
  return std::max({frame, blockAlign, 1u});
}

// 1000 / 20 = 50 blocks a second, so 44100 Hz gives 882 frames.
unsigned PlayerBlockFrames(unsigned rate) { return std::max(1u, rate / (1000 / kPlayerBlockMs)); }

uint64_t LeastPlayableDataBytes(WORD tag, unsigned channels, unsigned rate, unsigned bytesPerSecond, unsigned blockAlign,
                                unsigned bitsPerSample) {
  const unsigned unit = WaveBlockBytes(tag, channels, blockAlign, bitsPerSample);
  const bool samples = tag == 0x0001 || tag == 0x0003;
  // Stereo 16-bit PCM at 44100 Hz needs 882 * 4 = 3528 bytes; 16000 bytes a second needs 320,
  // rounded up.
  const uint64_t block = samples ? static_cast<uint64_t>(PlayerBlockFrames(rate)) * unit
                                 : (static_cast<uint64_t>(bytesPerSecond) * kPlayerBlockMs + 999) / 1000;
  return std::max<uint64_t>(block, unit);
}

std::string ShortDataChunkRefusal(uint64_t heldBytes, uint64_t leastBytes) {
  char text[160];
  std::snprintf(text, sizeof text,
                "its data chunk holds %llu bytes, less than the %llu bytes of a player's first block of its audio "
                "(at least %u ms)",
                static_cast<unsigned long long>(heldBytes), static_cast<unsigned long long>(leastBytes), kPlayerBlockMs);
  return text;
}

std::string ImplausibleWaveFormat(WORD tag, unsigned channels, unsigned rate, unsigned bitsPerSample) {
  char text[160];
  // Only the first failing bound is reported; only PCM and float have their sample sizes checked
  // here.
  if (channels < 1 || channels > kMaxPlayableChannels) {
    std::snprintf(text, sizeof text, "it claims %u channels, where a player takes 1 to %u", channels, kMaxPlayableChannels);
  } else if (rate < kMinPlayableRate || rate > kMaxPlayableRate) {
    std::snprintf(text, sizeof text, "it claims %u samples a second, where a player takes %u to %u", rate,
                  kMinPlayableRate, kMaxPlayableRate);
  } else if (tag == 0x0001 && (bitsPerSample < 8 || bitsPerSample > 32 || bitsPerSample % 8 != 0)) {
    std::snprintf(text, sizeof text, "it claims %u-bit samples, where PCM has 8, 16, 24 or 32 bits", bitsPerSample);
  } else if (tag == 0x0003 && bitsPerSample != 32) {
    std::snprintf(text, sizeof text, "it claims %u-bit float samples, where a player takes 32-bit float", bitsPerSample);
  } else {
    return std::string();
  }
  return text;
}
