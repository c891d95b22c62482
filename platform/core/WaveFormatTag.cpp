#include "platform/core/WaveFormatTag.h"

#include <algorithm>
#include <cstdio>

namespace {

// The sub-format GUID of a wave-format tag is tag-0000-0010-8000-00AA00389B71; these are its bytes
// after the tag's own four.
constexpr unsigned char kSubFormatTail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

WORD Little16(const unsigned char* bytes) { return static_cast<WORD>(bytes[0] | (bytes[1] << 8)); }

}  // namespace

WORD WaveFormatTagOf(const unsigned char* chunk, size_t size) {
  if (chunk == nullptr || size < 2) return 0;
  WORD tag = Little16(chunk);
  if (tag != kWaveFormatExtensible || size < kWaveFormatExtensibleBytes) return tag;
  const unsigned char* subFormat = chunk + 24;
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
  std::snprintf(number, sizeof number, tag > 9 ? "0x%04X" : "%u", static_cast<unsigned>(tag));
  return std::string(name) + " (" + number + ")";
}

uint64_t RiffChunkEnd(uint32_t riffSize, uint64_t fileLength) {
  return std::min<uint64_t>(8ull + riffSize, fileLength);
}

bool PlayersDecodeWaveFormat(const unsigned char* chunk, size_t size) {
  constexpr size_t kPlainFormatBytes = 16;
  if (chunk == nullptr || size < kPlainFormatBytes) return false;
  switch (WaveFormatTagOf(chunk, size)) {
    case 0x0001:
    case 0x0003:
    case 0x0055: return true;
    case 0x0002:
    case 0x0011: return Little16(chunk) != kWaveFormatExtensible;
    default: return false;
  }
}

std::string ExtensibleFormatRefusal(WORD subFormatTag) {
  return "its format is " + WaveFormatTagName(subFormatTag) +
         " in an extensible header, which the players cannot decode (they take ADPCM only in its own header)";
}

std::string WaveFormatRefusal(const unsigned char* chunk, size_t size) {
  if (PlayersDecodeWaveFormat(chunk, size)) return std::string();
  if (chunk == nullptr || size < 16) return "its format chunk is too short to hold a format";
  const WORD tag = WaveFormatTagOf(chunk, size);
  if (Little16(chunk) == kWaveFormatExtensible && (tag == 0x0002 || tag == 0x0011)) return ExtensibleFormatRefusal(tag);
  return "its format is " + WaveFormatTagName(tag) + ", which the players cannot decode";
}

unsigned WaveBlockBytes(WORD tag, unsigned channels, unsigned blockAlign, unsigned bitsPerSample) {
  const unsigned frame = tag == 0x0001 || tag == 0x0003 ? channels * (bitsPerSample / 8) : 0;
  return std::max({frame, blockAlign, 1u});
}

unsigned PlayerBlockFrames(unsigned rate) { return std::max(1u, rate / (1000 / kPlayerBlockMs)); }

uint64_t LeastPlayableDataBytes(WORD tag, unsigned channels, unsigned rate, unsigned bytesPerSecond, unsigned blockAlign,
                                unsigned bitsPerSample) {
  const unsigned unit = WaveBlockBytes(tag, channels, blockAlign, bitsPerSample);
  const bool samples = tag == 0x0001 || tag == 0x0003;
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
