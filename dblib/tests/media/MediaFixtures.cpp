/*
 * Builds the bytes of test media files and runs shell commands on sandbox paths. Le16 and Le32
 * write the little-endian fields of BuildWav, FormatChunkData and InfoList; Big and Syncsafe write
 * the big-endian and 7-bit fields of Id3v2Tag. Mp3Frames repeats one fixed frame header, each
 * padded with zeros to kMp3FrameBytes.
 */
#include "dblib/tests/media/MediaFixtures.h"

#include "platform/core/testing/RunShell.h"

namespace qh::dblib::media_testing {

std::string Capture(const std::string& command) {
  std::string output = qh::testing::RunShell(command, qh::testing::ShellOutput::kStandardOutputOnly).output;
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r' || output.back() == ' ')) output.pop_back();
  return output;
}

std::string Quoted(const std::string& path) {
  std::string quoted = "'";
  // Inside single quotes, each ' becomes '\'' (close the quote, an escaped quote, reopen it); a'b
  // becomes 'a'\''b'.
  for (char ch : path) quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  return quoted + "'";
}

std::string Le16(uint16_t value) { return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)}; }

std::string Le32(uint32_t value) { return Le16(static_cast<uint16_t>(value & 0xFFFF)) + Le16(static_cast<uint16_t>(value >> 16)); }

std::string BuildWav(const std::vector<RiffChunk>& chunks, std::optional<uint32_t> riffSize) {
  std::string body = "WAVE";
  for (const RiffChunk& chunk : chunks) {
    // When declaredSize is set, it is written in the size field while the real data still follows,
    // so a file can carry a size that does not match its data.
    body += chunk.id + Le32(chunk.declaredSize.value_or(static_cast<uint32_t>(chunk.data.size()))) + chunk.data;
    // An odd-sized chunk gets one pad byte that its size field does not count: 3 bytes of data are
    // written as size 3 followed by 4 bytes.
    if (chunk.data.size() % 2 != 0) body += '\0';
  }
  // The RIFF size counts everything after its own field: "WAVE" plus every chunk with its padding.
  return "RIFF" + Le32(riffSize.value_or(static_cast<uint32_t>(body.size()))) + body;
}

std::string FormatChunkData(uint16_t tag, uint16_t channels, uint32_t rate, uint32_t avgBytes, uint16_t align,
                            uint16_t bits) {
  return Le16(tag) + Le16(channels) + Le32(rate) + Le32(avgBytes) + Le16(align) + Le16(bits);
}

RiffChunk InfoList(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string data = "INFO";
  for (const auto& [id, text] : fields) {
    std::string value = text + '\0';
    // Each size counts the terminating NUL; "Hi" becomes size 3 with one pad byte.
    data += id + Le32(static_cast<uint32_t>(value.size())) + value;
    if (value.size() % 2 != 0) data += '\0';
  }
  return {"LIST", data, std::nullopt};
}

std::string Id3v1Trailer(const std::string& title, const std::string& artist, const std::string& album,
                         const std::string& year, const std::string& comment, int track, int genre) {
  auto field = [](const std::string& text, size_t width) {
    std::string out = text.substr(0, width);
    out.resize(width, '\0');
    return out;
  };
  // 3 + 30 + 30 + 30 + 4 + 28 + 1 + 1 + 1 = 128 bytes; the zero before the track byte is what
  // marks version 1.1, and each field is cut or NUL-padded to its width.
  std::string trailer = "TAG" + field(title, 30) + field(artist, 30) + field(album, 30) + field(year, 4) +
                        field(comment, 28) + '\0' + static_cast<char>(track) + static_cast<char>(genre);
  return trailer;
}

namespace {

std::string Big(uint32_t value, int bytes) {
  std::string out;
  // The most significant byte comes first: Big(0x0102, 3) gives 00 01 02.
  for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
  return out;
}

std::string Syncsafe(uint32_t value) {
  std::string out;
  // Four 7-bit groups with each high bit clear: 257 gives 00 00 02 01.
  for (int shift = 21; shift >= 0; shift -= 7) out += static_cast<char>((value >> shift) & 0x7F);
  return out;
}

// A zero byte after every 0xFF that a frame sync or another zero could follow.
std::string Unsynchronised(const std::string& bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    out += bytes[i];
    bool next = i + 1 < bytes.size();
    auto following = next ? static_cast<unsigned char>(bytes[i + 1]) : 0;
    // A final 0xFF also gets a zero, because nothing follows it.
    if (static_cast<unsigned char>(bytes[i]) == 0xFF && (!next || following >= 0xE0 || following == 0)) out += '\0';
  }
  return out;
}

}  // namespace

std::string Id3v2Tag(int majorVersion, const std::vector<std::pair<std::string, std::string>>& frames,
                     bool unsynchronise) {
  std::string body;
  for (const auto& [id, data] : frames) {
    auto size = static_cast<uint32_t>(data.size());
    // Version 2 frame headers are a 3-byte id and a 3-byte size; later versions use a 4-byte id, a
    // 4-byte plain size and two flag bytes. Each size is that of the data before
    // unsynchronisation.
    body += majorVersion == 2 ? id + Big(size, 3) + data : id + Big(size, 4) + std::string(2, '\0') + data;
  }
  if (unsynchronise) body = Unsynchronised(body);
  std::string header = "ID3" + std::string(1, static_cast<char>(majorVersion)) + '\0' +
                       static_cast<char>(unsynchronise ? 0x80 : 0) + Syncsafe(static_cast<uint32_t>(body.size()));
  return header + body;
}

std::string Mp3FrameHeader() { return std::string("\xFF\xFB\x90\x64", 4); }

std::string Mp3Frames(int count) {
  std::string frames;
  for (int i = 0; i < count; ++i) frames += Mp3FrameHeader() + std::string(kMp3FrameBytes - 4, '\0');
  return frames;
}

// 1152 samples per frame at 44100 Hz, computed in 64 bits and truncated: 40 frames give 46080000 /
// 44100 = 1044 ms.
int Mp3FramesMs(int count) { return static_cast<int>(count * 1152LL * 1000 / 44100); }

}  // namespace qh::dblib::media_testing
