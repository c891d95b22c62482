/*
 * Helpers for the audio tests: a path quoter, a RIFF/WAVE reader for 16-bit PCM, and two measures
 * over sample vectors. ReadWave16 fills a Pcm16 whose samples Correlation and Rms then compare or
 * measure.
 */
#include "jukebox/player/tests/AudioFixtures.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/core/testing/RunShell.h"

namespace jukebox::player_testing {

// Wraps the path in single quotes and leaves its characters unchanged.
std::string Q(const std::string& path) { return "'" + path + "'"; }

namespace {
// Little-endian; the top byte is cast before the 24-bit shift so it does not land in a signed int.
uint32_t Le32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t Le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
}  // namespace

bool ReadWave16(const std::string& hostPath, Pcm16& out) {
  std::ifstream file(hostPath, std::ios::binary);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
    return false;
  bool haveFormat = false;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    // The declared chunk size is clipped to the bytes left, so a large header value cannot read
    // past the end.
    const size_t size = std::min<size_t>(Le32(&bytes[at + 4]), bytes.size() - at - 8);
    const unsigned char* body = &bytes[at + 8];
    if (std::memcmp(&bytes[at], "fmt ", 4) == 0 && size >= 16) {
      const uint16_t tag = Le16(body);
      // Only tag 1 or 0xFFFE with 16 bits per sample, read at offset 14 of the fmt body, is
      // accepted.
      if ((tag != 1 && tag != 0xFFFE) || Le16(body + 14) != 16) return false;
      out.channels = Le16(body + 2);
      out.rate = static_cast<int>(Le32(body + 4));
      haveFormat = true;
    } else if (std::memcmp(&bytes[at], "data", 4) == 0 && haveFormat) {
      // A data chunk before any fmt chunk is skipped; an odd last byte is dropped.
      out.samples.resize(size / 2);
      std::memcpy(out.samples.data(), body, out.samples.size() * 2);
      return true;
    }
    // Chunks are padded to an even length.
    at += 8 + size + (size & 1);
  }
  return false;
}

double Correlation(const std::vector<int16_t>& a, const std::vector<int16_t>& b, size_t count) {
  count = std::min({count, a.size(), b.size()});
  if (count == 0) return 0.0;
  double ma = 0, mb = 0;
  for (size_t i = 0; i < count; ++i) ma += a[i], mb += b[i];
  ma /= count;
  mb /= count;
  double sab = 0, saa = 0, sbb = 0;
  for (size_t i = 0; i < count; ++i) {
    const double da = a[i] - ma, db = b[i] - mb;
    sab += da * db;
    saa += da * da;
    sbb += db * db;
  }
  // Zero variance in either input gives 0 instead of a division by zero.
  return (saa > 0 && sbb > 0) ? sab / std::sqrt(saa * sbb) : 0.0;
}

double Rms(const std::vector<int16_t>& samples, size_t first, size_t count) {
  double sum = 0;
  size_t n = 0;
  // Stops at the end of the vector, so n can be below count; an empty range gives 0.
  for (size_t i = first; i < samples.size() && n < count; ++i, ++n) sum += static_cast<double>(samples[i]) * samples[i];
  return n > 0 ? std::sqrt(sum / n) : 0.0;
}

}  // namespace jukebox::player_testing
