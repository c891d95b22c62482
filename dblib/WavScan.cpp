// The WAV reader of the song record: the RIFF chunk walk (the recorder's MP3 copy takes it too), the
// format and data chunks, LIST INFO tags.
//
// Every position is 64-bit and every chunk is bounded by the RIFF chunk and by the file, so a damaged
// size can neither send the walk backwards nor make it allocate what the file does not hold. A LIST
// chunk before the data chunk is common (several tools write their tags first) and does not end the
// walk.
//
// A file is taken only when the players decode it, by the rules of WaveFormatTag.h that the player's
// wave parser applies too: its chunks within the RIFF chunk, its format in the header form it comes
// in with fields its decoder takes, at least one block of a player's audio; and for MPEG Layer-3, a
// data chunk in which libmpg123 (the players' MP3 decoder) finds its frames.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "dblib/MediaFileReader.h"
#include "dblib/MediaScan.h"
#include "dblib/SongLength.h"
#include "platform/core/CrtNumbers.h"
#include "platform/core/WaveFormatTag.h"

using namespace qh::dblib;

namespace {

// The format with its MPEG Layer-3, extensible or Microsoft ADPCM part (seven coefficient pairs end at 50).
constexpr size_t kFormatBytesUsed = 64;
constexpr size_t kInfoTextLimit = 4096;      // longer tag texts are cut; no field holds more than 255

bool IsId(const unsigned char* bytes, const char* id) { return std::memcmp(bytes, id, 4) == 0; }

uint64_t NextChunk(const tWaveChunk& chunk) { return chunk.dataStart + chunk.size + (chunk.size & 1); }

}  // namespace

int qh::dblib::WalkWaveChunks(tMediaFileReader& file, uint64_t riffEnd, bool wantLists, tWaveChunks& walk) {
  uint64_t position = 12;
  bool first = true;
  while (position + 8 <= riffEnd) {
    unsigned char header[8];
    if (!file.ReadExactAt(position, header, sizeof header)) break;
    tWaveChunk chunk{position + 8, std::min<uint64_t>(ReadLittle32(header + 4), riffEnd - (position + 8))};
    first = false;
    if (IsId(header, "fmt ") && !walk.formatFound) {
      // The first format chunk is the file's format, as the players take it (WaveFormatTag.h); a later one
      // (a writer that appended another) is passed over.
      uint32_t declared = ReadLittle32(header + 4);
      if (chunk.size < declared) return -3;  // the file ends inside the format chunk
      walk.format.assign(std::min<uint64_t>(chunk.size, kFormatBytesUsed), 0);
      if (!file.ReadExactAt(chunk.dataStart, walk.format.data(), walk.format.size())) return -3;
      walk.formatFound = true;
    } else if (IsId(header, "data") && (!walk.dataFound || walk.dataSize == 0)) {
      // The first data chunk that holds anything is the audio, as the players take it (WaveFormatTag.h).
      walk.dataSize = chunk.size;
      walk.dataDeclared = ReadLittle32(header + 4);
      walk.dataOffset = chunk.dataStart;
      walk.dataFound = true;
    } else if (IsId(header, "LIST")) {
      walk.lists.push_back(chunk);
    }
    if (walk.formatFound && walk.dataFound && walk.dataSize > 0 && !wantLists) break;
    position = NextChunk(chunk);
  }
  return first ? -3 : 0;
}

CString qh::dblib::UntimedWaveFormatField(const tSongWaveFormat& format) {
  const bool samples = WavCompressionCode(format.wFormatTag) == ' ';
  CString field;
  if (format.nChannels == 0) field = "0 channels";
  else if (format.nSamplesPerSec == 0) field = "a rate of 0 samples a second";
  else if (samples && format.wBitsPerSample < 8) field.Format("samples of %u bits (less than a byte)", static_cast<unsigned>(format.wBitsPerSample));
  else if (format.nAvgBytesPerSec == 0) field = "0 average bytes a second";
  return field.IsEmpty() ? field : "its header gives " + field;
}

namespace {

CString InfoText(tMediaFileReader& file, const tWaveChunk& chunk) {
  std::string text(static_cast<size_t>(std::min<uint64_t>(chunk.size, kInfoTextLimit)), '\0');
  text.resize(file.ReadAt(chunk.dataStart, text.data(), text.size()));
  size_t end = text.find('\0');
  if (end != std::string::npos) text.resize(end);
  return CString(std::move(text));
}

void ApplyInfoField(tSong& song, const unsigned char* id, const CString& text) {
  if (IsId(id, "INAM")) song.SetSongName(text);
  else if (IsId(id, "IART")) song.SetSongArtist(text);
  else if (IsId(id, "IPRD")) song.SetSongAlbumName(text);
  else if (IsId(id, "ICMT")) song.SetSongComments(text);
  else if (IsId(id, "ICRD")) {
    COleDateTime day;
    if (TagDateFromText(text, day)) song.SetSongDate(day);
  } else if (IsId(id, "IGNR")) song.AddGenre(text, TRUE);
  else if (IsId(id, "IKEY")) song.SetSongAttributes(text);
  else if (IsId(id, "IMED")) song.SetSongSource(text);
  else if (IsId(id, "ICMS")) song.SetSongLabel(text);
  else if (IsId(id, "itrk")) song.SetSongCdTrack(qh_atol(text));
}

// The sub-chunks of one LIST INFO chunk, each bounded by the list.
void ReadInfoList(tMediaFileReader& file, const tWaveChunk& list, tSong& song) {
  unsigned char type[4];
  if (list.size < 4 || !file.ReadExactAt(list.dataStart, type, sizeof type) || !IsId(type, "INFO")) return;
  uint64_t listEnd = list.dataStart + list.size;
  uint64_t position = list.dataStart + 4;
  while (position + 8 <= listEnd) {
    unsigned char header[8];
    if (!file.ReadExactAt(position, header, sizeof header)) return;
    tWaveChunk field{position + 8, std::min<uint64_t>(ReadLittle32(header + 4), listEnd - (position + 8))};
    ApplyInfoField(song, header, InfoText(file, field));
    position = NextChunk(field);
  }
}

void FillWaveFormat(tSong& song, const std::vector<unsigned char>& format) {
  // A format chunk shorter than its format needs leaves the missing fields zero.
  unsigned char bytes[kFormatBytesUsed] = {};
  std::copy(format.begin(), format.end(), bytes);
  // An extensible format whose sub-format is PCM is PCM (tag 1), as the player takes it.
  song.WaveFormat.wFormatTag = WaveFormatTagOf(bytes, format.size());
  song.WaveFormat.nChannels = ReadLittle16(bytes + 2);
  song.WaveFormat.nSamplesPerSec = ReadLittle32(bytes + 4);
  song.WaveFormat.nAvgBytesPerSec = ReadLittle32(bytes + 8);
  song.WaveFormat.nBlockAlign = ReadLittle16(bytes + 12);
  song.WaveFormat.wBitsPerSample = ReadLittle16(bytes + 14);
  if (ReadLittle16(bytes) == 0x55) {
    song.Mp3WaveFormat.wID = ReadLittle16(bytes + 18);
    song.Mp3WaveFormat.fdwFlags = ReadLittle32(bytes + 20);
    song.Mp3WaveFormat.nBlockSize = ReadLittle16(bytes + 24);
    song.Mp3WaveFormat.nFramesPerBlock = ReadLittle16(bytes + 26);
    song.Mp3WaveFormat.nCodecDelay = ReadLittle16(bytes + 28);
  }
}

// The bytes a data chunk declares beyond the end of the file. Writers to a pipe, which cannot come
// back to fill in the size, leave 0 or 0xFFFFFFFF: such a size declares nothing.
uint64_t MissingDataBytes(const tWaveChunks& walk) {
  if (walk.dataDeclared == 0 || walk.dataDeclared == 0xFFFFFFFFu) return 0;
  return walk.dataDeclared > walk.dataSize ? walk.dataDeclared - walk.dataSize : 0;
}

// The play length of the data chunk in milliseconds, as the decoder of its format counts it: PCM and
// float by their frames, ADPCM by its blocks and the samples each holds, MPEG Layer-3 by its frames (the
// header's average byte rate of either is a writer's estimate, and a damaged one says anything); -1
// when the data chunk holds no MPEG audio a player would play.
LONG PlayLengthMs(const tSong& song, const std::vector<unsigned char>& chunk, tMediaFileReader& file, const tWaveChunks& walk,
                  double bytesPerSecond) {
  const tSongWaveFormat& format = song.WaveFormat;
  switch (song.SongCompression) {
    case 'A':
      return MillisecondsToLong(static_cast<double>(AdpcmFramesIn(chunk.data(), chunk.size(), walk.dataSize)) * 1000.0 /
                                format.nSamplesPerSec);
    case 'M': return MpegStreamLengthMs(file, walk.dataOffset, walk.dataOffset + walk.dataSize);
    default: return MillisecondsToLong(static_cast<double>(walk.dataSize) / bytesPerSecond * 1000.0);
  }
}

// Compression code, length and bit rate by format tag; -8 for a format the library cannot play,
// including one whose header leaves a field its length or bit rate is reckoned from at zero
// (UntimedWaveFormatField names it); -9 for a header no file a player plays can have
// (ImplausibleWaveFormat says why); -11 for a format the players
// cannot decode in the header form it comes in or with the fields it has (`chunk` is the format chunk
// as the file holds it; WaveFormatRefusal says why, in MediaRefusal); -13 for an MPEG Layer-3 data
// chunk that holds no MPEG audio; -14 for a song longer than its length field holds.
int ApplyFormat(tSong& song, const std::vector<unsigned char>& chunk, tMediaFileReader& file, const tWaveChunks& walk) {
  const tSongWaveFormat& format = song.WaveFormat;
  const char code = WavCompressionCode(format.wFormatTag);
  if (code == '?' || !UntimedWaveFormatField(format).IsEmpty()) {
    song.SongCompression = '?';
    return -8;
  }
  const double bytesPerSecond =
      code == ' ' ? static_cast<double>(format.nSamplesPerSec) * format.nChannels * (format.wBitsPerSample / 8)
                  : static_cast<double>(format.nAvgBytesPerSec);
  if (!ImplausibleWaveFormat(format.wFormatTag, format.nChannels, format.nSamplesPerSec, format.wBitsPerSample).empty()) {
    song.SongCompression = '?';
    return -9;
  }
  if (!PlayersDecodeWaveFormat(chunk.data(), chunk.size())) {
    song.SongCompression = '?';
    song.MediaRefusal = CString(WaveFormatRefusal(chunk.data(), chunk.size()));
    return -11;
  }
  song.SongCompression = code;
  song.SongLengthMS = PlayLengthMs(song, chunk, file, walk, bytesPerSecond);
  song.BitRate = static_cast<LONG>(std::min<uint64_t>(static_cast<uint64_t>(format.nAvgBytesPerSec) * 8, 0x7FFFFFFF));
  if (song.SongLengthMS < 0) {
    song.SongLengthMS = 0;
    song.MediaRefusal = "its data chunk holds no run of consistent MPEG audio frames, as a player would play";
    return -13;
  }
  if (song.SongLengthMS > kLongestSongLengthMs) return -14;
  return 0;
}

}  // namespace

int tSong::ScanWavFile(const CString& filePath, BOOL tags) {
  MediaRefusal.Empty();
  tMediaFileReader file;
  if (!file.Open(filePath)) return -1;
  unsigned char riff[12];
  if (!file.ReadExactAt(0, riff, sizeof riff) || !IsId(riff, "RIFF") || !IsId(riff + 8, "WAVE")) return -2;

  tWaveChunks walk;
  const uint64_t riffEnd = RiffChunkEnd(ReadLittle32(riff + 4), file.Length());
  if (WalkWaveChunks(file, riffEnd, tags != FALSE, walk) != 0 || !walk.formatFound || !walk.dataFound) {
    // The players look no further than the RIFF chunk's end either: chunks past it are not played.
    tWaveChunks beyond;
    const bool cutOff = riffEnd < file.Length() && WalkWaveChunks(file, file.Length(), false, beyond) == 0 &&
                        beyond.formatFound && beyond.dataFound;
    return cutOff ? -10 : -3;
  }
  DataBytes = static_cast<LONG>(std::min<uint64_t>(walk.dataSize, 0x7FFFFFFF));
  DataOffset = static_cast<LONG>(std::min<uint64_t>(walk.dataOffset, 0x7FFFFFFF));
  MediaMissingBytes = static_cast<LONGLONG>(MissingDataBytes(walk));

  if (tags)
    for (const tWaveChunk& list : walk.lists) ReadInfoList(file, list, *this);

  FillWaveFormat(*this, walk.format);
  if (int result = ApplyFormat(*this, walk.format, file, walk); result != 0) return result;
  // Less audio than one block of a player's: nothing a listener hears, and a zone would be done with it at once.
  if (walk.dataSize < LeastPlayableDataBytes(WaveFormat.wFormatTag, WaveFormat.nChannels, WaveFormat.nSamplesPerSec,
                                             WaveFormat.nAvgBytesPerSec, WaveFormat.nBlockAlign, WaveFormat.wBitsPerSample))
    return -12;

  if (tags) {
    SongLength = FormatSongLength(SongLengthMS);
    if (int result = TakeImportPath(*this, filePath); result != 0) return result;
    FillBlankSongFields(*this, filePath);
    StripArtistThe();
  }
  MediaInfoRead = TRUE;
  return 0;
}
