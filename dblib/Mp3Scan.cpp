// The MP3 reader of the song record: the first frame header gives format and bit rate, the ID3v2 tag
// at the head gives the tags and the ID3v1 trailer fills what it lacks. The length and the judgement
// whether the file is audio at all are libmpg123's: it finds a run of consistent frames (what a player
// plays) and counts them from the encoder's header frame where the stream's bytes bear that count out,
// else by walking the frame headers as a player's decoder does. The audio itself is never decoded.
#include <mpg123.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>

#include "dblib/DefaultGenres.h"
#include "dblib/MediaFileReader.h"
#include "dblib/MediaScan.h"
#include "dblib/SongLength.h"
#include "platform/core/CrtNumbers.h"
#include "platform/core/WaveFormatTag.h"

using namespace qh::dblib;

namespace {

constexpr size_t kTrailerSize = 128;
constexpr size_t kSyncBufferSize = 4096;

// Bit rates in kbit/s by bit-rate index and column: MPEG-1 Layer I, II, III; MPEG-2/2.5 Layer I;
// MPEG-2/2.5 Layers II and III.
constexpr int kBitRates[16][5] = {
    {0, 0, 0, 0, 0},           {32, 32, 32, 32, 8},       {64, 48, 40, 48, 16},      {96, 56, 48, 56, 24},
    {128, 64, 56, 64, 32},     {160, 80, 64, 80, 40},     {192, 96, 80, 96, 48},     {224, 112, 96, 112, 56},
    {256, 128, 112, 128, 64},  {288, 160, 128, 144, 80},  {320, 192, 160, 160, 96},  {352, 224, 192, 176, 112},
    {384, 256, 224, 192, 128}, {416, 320, 256, 224, 144}, {448, 384, 320, 256, 160}, {-1, -1, -1, -1, -1},
};

int SampleRate(int versionId, int index) {
  static constexpr int kRates[4][3] = {{11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};
  return index < 3 ? kRates[versionId][index] : 0;
}

// The column of the bit-rate table for a version id and layer bits (3 = Layer I, 1 = Layer III).
int BitRateColumn(int versionId, int layerBits) {
  if (versionId == 3) return 3 - layerBits;
  if (versionId == 1) return layerBits;  // reserved version: the layer bits' value
  return layerBits == 3 ? 3 : 4;
}

// Where the audio starts: after an ID3v2 tag (10-byte header, syncsafe size, a footer when flagged).
uint64_t AudioStart(tMediaFileReader& file) {
  unsigned char header[10];
  if (!file.ReadExactAt(0, header, sizeof header) || std::memcmp(header, "ID3", 3) != 0) return 0;
  uint64_t size = (static_cast<uint64_t>(header[6] & 0x7F) << 21) | ((header[7] & 0x7F) << 14) |
                  ((header[8] & 0x7F) << 7) | (header[9] & 0x7F);
  bool footer = header[3] >= 4 && (header[5] & 0x10) != 0;
  return size + 10 + (footer ? 10 : 0);
}

// The position of the first frame header (0xFF then a byte with its top three bits set) at or after
// `start`; false when the file ends first. A byte after 0xFF that does not match is passed over.
bool FindFrameSync(tMediaFileReader& file, uint64_t start, uint64_t& found, unsigned char header[4]) {
  unsigned char buffer[kSyncBufferSize];
  uint64_t position = start;
  bool afterFF = false;
  for (;;) {
    size_t got = file.ReadAt(position, buffer, sizeof buffer);
    if (got == 0) return false;
    for (size_t i = 0; i < got; ++i) {
      if (afterFF) {
        afterFF = false;
        if ((buffer[i] & 0xE0) == 0xE0) {
          found = position + i - 1;
          header[0] = 0xFF;
          header[1] = buffer[i];
          return file.ReadExactAt(position + i + 1, header + 2, 2);
        }
      } else if (buffer[i] == 0xFF) {
        afterFF = true;
      }
    }
    position += got;
  }
}

// What the encoder's header frame (a Xing or Info frame, which lame writes first in every file) declares:
// the frames of the stream, and its audio bytes counted from that frame's start. Nothing of either
// when the first frame is no such frame.
struct EncoderHeader {
  bool framesDeclared = false;
  bool constantBitRate = false;  // an Info frame: every frame has the first one's bit rate
  bool tagIntact = true;         // false when an encoder's tag after it carries a CRC its bytes do not match
  uint64_t frames = 0;
  uint64_t audioBytes = 0;
};

// The CRC-16 (polynomial 0x8005, reflected) an encoder's tag keeps of the header frame's first bytes.
uint16_t TagCrc16(const unsigned char* bytes, size_t count) {
  uint16_t crc = 0;
  for (size_t i = 0; i < count; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) != 0 ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
  }
  return crc;
}

// The encoder's tag (lame's, or ffmpeg's in lame's form) that follows the Xing fields ends with a CRC of
// the frame's bytes before it (190 of a two-channel MPEG-1 frame, fewer where the side information is
// shorter): a count edited or damaged after encoding no longer matches it.
constexpr size_t kTagAfterXing = 120;
constexpr size_t kTagCrcAfterXing = 154;
constexpr size_t kMostTagCrcCovers = 4 + 2 + 32 + kTagCrcAfterXing;

EncoderHeader ReadEncoderHeader(tMediaFileReader& file, uint64_t framePosition, const unsigned char header[4]) {
  bool mpeg1 = ((header[1] >> 3) & 3) == 3;
  bool mono = (header[3] >> 6) == 3;
  bool crc = (header[1] & 1) == 0;
  uint64_t sideInfo = mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
  const uint64_t xingAt = 4 + (crc ? 2 : 0) + sideInfo;
  unsigned char frame[kMostTagCrcCovers + 2];
  EncoderHeader declared;
  const bool whole = file.ReadExactAt(framePosition, frame, sizeof frame);
  if (!whole && !file.ReadExactAt(framePosition, frame, xingAt + 16)) return declared;
  const unsigned char* xing = frame + xingAt;
  if (std::memcmp(xing, "Xing", 4) != 0 && std::memcmp(xing, "Info", 4) != 0) return declared;
  declared.constantBitRate = std::memcmp(xing, "Info", 4) == 0;
  uint32_t flags = ReadBig32(xing + 4);
  declared.framesDeclared = (flags & 1) != 0;
  if (declared.framesDeclared) declared.frames = ReadBig32(xing + 8);
  if ((flags & 2) != 0) declared.audioBytes = ReadBig32(xing + ((flags & 1) != 0 ? 12 : 8));
  // The tag lies after the frame count, the byte count, the seek table and the quality, all present.
  const unsigned char* tag = xing + kTagAfterXing;
  const size_t crcCovers = xingAt + kTagCrcAfterXing;
  const bool tagged = whole && (flags & 0xF) == 0xF &&
                      (std::memcmp(tag, "LAME", 4) == 0 || std::memcmp(tag, "Lavc", 4) == 0 || std::memcmp(tag, "Lavf", 4) == 0);
  if (tagged) declared.tagIntact = TagCrc16(frame, crcCovers) == ReadBig16(frame + crcCovers);
  return declared;
}

// The bytes of a frame at `kbps` of the first frame's layer, version and rate (without padding).
double FrameBytes(int versionId, int layerBits, int sampleRate, int kbps) {
  if (sampleRate <= 0) return 0;
  if (layerBits == 3) return 12000.0 * kbps / sampleRate * 4;  // Layer I: 384 samples in 4-byte slots
  const bool layer3Lsf = layerBits == 1 && versionId != 3;     // MPEG-2/2.5 Layer III: 576 samples
  return (layer3Lsf ? 72000.0 : 144000.0) * kbps / sampleRate;
}

// Bytes after those a header frame declares that are taken for trailing tags (APE, Lyrics) and padding;
// more (and more than a hundredth of the declared bytes) are frames it does not count: another file's
// joined on (cat a.mp3 b.mp3) or audio appended after encoding.
constexpr uint64_t kUndeclaredTailBytes = 4096;

bool UndeclaredFramesFollow(const EncoderHeader& declared, uint64_t streamBytes) {
  if (declared.audioBytes == 0 || streamBytes <= declared.audioBytes) return false;
  return streamBytes - declared.audioBytes > std::max(kUndeclaredTailBytes, declared.audioBytes / 100);
}

// Whether the header frame's count is true of the stream's `streamBytes` (from that frame on): a count
// at all, an encoder's tag that still matches its CRC, declared bytes that leave no more than tags
// and padding of the stream uncounted, and an average frame no smaller than the smallest frame and no
// larger than the largest of the first frame's kind; of a constant bit rate, as many frames as the
// first frame's size makes of the bytes (within a frame or two for padding and trailing bytes). A
// count that fails is counted again from the frames.
bool DeclaredFramesAgree(const EncoderHeader& declared, uint64_t streamBytes, const unsigned char header[4]) {
  if (!declared.framesDeclared || declared.frames == 0 || !declared.tagIntact) return false;
  if (UndeclaredFramesFollow(declared, streamBytes)) return false;
  const int versionId = (header[1] >> 3) & 3, layerBits = (header[1] >> 1) & 3;
  const int rate = SampleRate(versionId, (header[2] >> 2) & 3);
  const int column = BitRateColumn(versionId, layerBits);
  const double smallest = FrameBytes(versionId, layerBits, rate, kBitRates[1][column]);
  const double largest = FrameBytes(versionId, layerBits, rate, kBitRates[14][column]) + 4;
  const double average = static_cast<double>(streamBytes) / static_cast<double>(declared.frames);
  if (smallest <= 0 || average < smallest - 1 || average > largest) return false;
  if (!declared.constantBitRate) return true;
  const double first = FrameBytes(versionId, layerBits, rate, kBitRates[header[2] >> 4][column]);
  if (first <= 0) return false;
  const double counted = static_cast<double>(streamBytes) / first;
  return std::abs(counted - static_cast<double>(declared.frames)) <= std::max(2.0, counted / 100.0);
}

// A stretch of the file (from the end of an ID3v2 tag on, or a WAV file's data chunk) as libmpg123 reads
// it through its reader callbacks, so the bytes read are counted as every scan's are, the tag is never
// read twice and nothing past the stretch is taken for audio.
struct StreamView {
  tMediaFileReader* file;
  uint64_t start;
  uint64_t size;
  uint64_t position;  // within the view
};

ssize_t ReadView(void* handle, void* buffer, size_t count) {
  auto* view = static_cast<StreamView*>(handle);
  const uint64_t left = view->size - view->position;
  size_t got = view->file->ReadAt(view->start + view->position, buffer,
                                  static_cast<size_t>(std::min<uint64_t>({count, 1u << 20, left})));
  view->position += got;
  return static_cast<ssize_t>(got);
}

off_t SeekView(void* handle, off_t offset, int whence) {
  auto* view = static_cast<StreamView*>(handle);
  int64_t base = whence == SEEK_CUR ? static_cast<int64_t>(view->position) : (whence == SEEK_END ? static_cast<int64_t>(view->size) : 0);
  int64_t target = base + offset;
  if (target < 0 || static_cast<uint64_t>(target) > view->size) return -1;
  view->position = static_cast<uint64_t>(target);
  return static_cast<off_t>(target);
}

// The samples libmpg123 gives the stream once it is open: declared by a header frame, counted when
// `walkFrames`, else estimated from the first frame and the size.
off_t StreamSamples(mpg123_handle* handle, bool walkFrames) {
  if (walkFrames) mpg123_scan(handle);
  return mpg123_length(handle);
}

CString TrailerText(const unsigned char* field, size_t width) {
  std::string text(reinterpret_cast<const char*>(field), width);
  size_t end = text.find('\0');
  if (end != std::string::npos) text.resize(end);
  CString trimmed(std::move(text));
  trimmed.Trim();
  return trimmed;
}

// Title, artist, album, year, comment, track and genre of an ID3v1 trailer; the year is returned.
int ApplyTrailer(tSong& song, const unsigned char* trailer) {
  if (CString title = TrailerText(trailer + 3, 30); !title.IsEmpty()) song.SetSongName(title);
  if (CString artist = TrailerText(trailer + 33, 30); !artist.IsEmpty()) song.SetSongArtist(artist);
  if (CString album = TrailerText(trailer + 63, 30); !album.IsEmpty()) song.SetSongAlbumName(album);
  int year = qh_atoi(CString(reinterpret_cast<const char*>(trailer + 93), 4));
  if (CString comment = TrailerText(trailer + 97, 28); !comment.IsEmpty()) song.SetSongComments(comment);
  if (trailer[125] == 0 && trailer[126] != 0) song.SongCdTrack = trailer[126];
  BYTE genre = trailer[127];
  song.SongPrimaryGenre = genre < kDefaultGenreCount ? kDefaultGenres[genre] : "Other";
  return year;
}

// The version 2 tag's fields over the trailer's: a field the tag lacks keeps the trailer's value.
void ApplyId3v2(tSong& song, const tId3v2Fields& tag) {
  if (!tag.title.IsEmpty()) song.SetSongName(tag.title);
  if (!tag.artist.IsEmpty()) song.SetSongArtist(tag.artist);
  if (!tag.album.IsEmpty()) song.SetSongAlbumName(tag.album);
  if (!tag.comment.IsEmpty()) song.SetSongComments(tag.comment);
  if (!tag.genre.IsEmpty()) song.AddGenre(tag.genre, TRUE);
  if (tag.track > 0) song.SongCdTrack = tag.track;
}

// The recording day the version 2 tag names, else 1 January of its year or of the trailer's year,
// else today.
COleDateTime TagDate(const CString& v2Date, int trailerYear) {
  COleDateTime date;
  if (TagDateFromText(v2Date, date)) return date;
  CString year;
  year.Format("%04d", trailerYear);
  if (trailerYear > 0 && TagDateFromText(year, date)) return date;
  return COleDateTime::GetCurrentTime();
}

}  // namespace

namespace qh::dblib {

LONG MpegStreamLengthMs(tMediaFileReader& file, uint64_t start, uint64_t end, bool walkFrames) {
  static std::once_flag once;
  std::call_once(once, [] { mpg123_init(); });
  int error = 0;
  mpg123_handle* handle = mpg123_new(nullptr, &error);
  if (handle == nullptr) return -1;
  end = std::min(end, file.Length());
  StreamView view{&file, start, end > start ? end - start : 0, 0};
  mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
  // As the players' decoder: a damaged stretch of any length is skipped to the next good frame, so
  // the frames counted are the frames that play.
  mpg123_param(handle, MPG123_RESYNC_LIMIT, -1, 0);
  long rate = 0;
  int channels = 0, encoding = 0;
  LONG lengthMs = -1;
  if (mpg123_replace_reader_handle(handle, ReadView, SeekView, nullptr) == MPG123_OK &&
      mpg123_open_handle(handle, &view) == MPG123_OK &&
      mpg123_getformat(handle, &rate, &channels, &encoding) == MPG123_OK && rate > 0) {
    double ms = static_cast<double>(StreamSamples(handle, walkFrames)) * 1000.0 / rate;
    // A count the stream's bytes cannot hold (a damaged header frame) is not believed: the frames are
    // counted instead.
    if (!walkFrames && ms > kMostMpegMsPerByte * static_cast<double>(view.size))
      ms = static_cast<double>(StreamSamples(handle, true)) * 1000.0 / rate;
    if (ms > 0) lengthMs = MillisecondsToLong(ms);
    mpg123_close(handle);
  }
  mpg123_delete(handle);
  return lengthMs;
}

}  // namespace qh::dblib

int tSong::ScanMp3File(const CString& filePath, BOOL tags) {
  MediaRefusal.Empty();
  tMediaFileReader file;
  if (!file.Open(filePath)) return -1;

  // The players read a RIFF WAVE file as one, whatever its name says: it plays only as a WAV song.
  unsigned char head[12];
  if (file.ReadExactAt(0, head, sizeof head) && IsRiffWave(head, sizeof head)) {
    MediaRefusal = "it is a RIFF WAVE file, which the players read as WAV: it plays only named .wav";
    return -10;
  }
  uint64_t audioStart = AudioStart(file);
  DataOffset = static_cast<LONG>(std::min<uint64_t>(audioStart, 0x7FFFFFFF));
  uint64_t framePosition = 0;
  unsigned char header[4];
  if (!FindFrameSync(file, audioStart, framePosition, header)) return -3;

  int layerBits = (header[1] >> 1) & 3;
  int versionId = (header[1] >> 3) & 3;
  int bitRateIndex = header[2] >> 4;
  int sampleRateIndex = (header[2] >> 2) & 3;
  MpegVersion = versionId;
  MpegPadding = (header[2] >> 1) & 1;
  MpegChannelMode = header[3] >> 6;
  if (layerBits == 0) return -4;
  MpegSampleRate = SampleRate(versionId, sampleRateIndex);
  BitRate = kBitRates[bitRateIndex][BitRateColumn(versionId, layerBits)] * 1000;
  if (BitRate < 56000) return -5;

  // A file too short for a trailer has none.
  unsigned char trailer[kTrailerSize];
  bool hasTrailer = file.Length() >= kTrailerSize && file.ReadExactAt(file.Length() - kTrailerSize, trailer, kTrailerSize) &&
                    std::memcmp(trailer, "TAG", 3) == 0;
  int trailerYear = 0;
  if (tags && hasTrailer) trailerYear = ApplyTrailer(*this, trailer);
  tId3v2Fields v2;
  if (tags && audioStart > 0 && ReadId3v2Tag(file, audioStart, v2)) ApplyId3v2(*this, v2);

  // The audio lies between the ID3v2 tag and the trailer.
  uint64_t tail = hasTrailer ? kTrailerSize : 0;
  uint64_t audioBytes = file.Length() > audioStart + tail ? file.Length() - audioStart - tail : 0;
  DataBytes = static_cast<LONG>(std::min<uint64_t>(audioBytes, 0x7FFFFFFF));
  uint64_t streamBytes = file.Length() > framePosition + tail ? file.Length() - framePosition - tail : 0;
  EncoderHeader declared = ReadEncoderHeader(file, framePosition, header);
  uint64_t declaredBytes = declared.audioBytes;
  MediaMissingBytes = static_cast<LONGLONG>(declaredBytes > streamBytes ? declaredBytes - streamBytes : 0);
  // The frames give the length, whatever their bit rates: the header frame's count where the stream's
  // bytes bear it out, else the frames the stream holds, counted as a player plays them (a file cut
  // short keeps the length of what it holds).
  const bool believed = MediaMissingBytes == 0 && DeclaredFramesAgree(declared, streamBytes, header);
  SongLengthMS = MpegStreamLengthMs(file, audioStart, file.Length(), !believed);
  if (SongLengthMS < 0) {
    SongLengthMS = 0;
    return -9;
  }
  if (SongLengthMS > kLongestSongLengthMs) return -11;

  if (tags) {
    SongLength = FormatSongLength(SongLengthMS);
    if (int result = TakeImportPath(*this, filePath); result != 0) return result;
    SongDate = TagDate(v2.date, trailerYear);
    if (SongCdTrack < 0 || SongCdTrack > 99) SongCdTrack = 0;
    SongRecordDate = COleDateTime::GetCurrentTime();
    SongSource = "MP3 File";
    if (SongCompression == '?') SongCompression = '3';
    // Tags may leave the title or artist blank; such a song is named as one without tags.
    FillBlankSongFields(*this, filePath);
    StripArtistThe();
  }
  MediaInfoRead = TRUE;
  return 0;
}
