// The MP3 reader of the song record: the first frame header gives format and bit rate, the ID3v2 tag
// at the head gives the tags and the ID3v1 trailer fills what it lacks. The length and the judgement
// whether the file is audio at all are libmpg123's: it finds a run of consistent frames (what a player
// plays) and counts every frame of the stream as the players' decoder does before it plays, whatever
// an encoder's header frame declares. The audio itself is never decoded.
#include <mpg123.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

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

// The audio bytes the encoder's header frame (a Xing or Info frame, which lame writes first in every
// file) declares, counted from that frame's start; 0 when the first frame is no such frame or declares
// none. Only a file cut short is told by it: its frame count is never the length (a count edited or
// damaged after encoding says anything, and the frames after it may be noise or zeros).
uint64_t DeclaredAudioBytes(tMediaFileReader& file, uint64_t framePosition, const unsigned char header[4]) {
  const bool mpeg1 = ((header[1] >> 3) & 3) == 3;
  const bool mono = (header[3] >> 6) == 3;
  const bool crc = (header[1] & 1) == 0;
  const uint64_t sideInfo = mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
  const uint64_t xingAt = 4 + (crc ? 2 : 0) + sideInfo;
  unsigned char fields[16];
  if (!file.ReadExactAt(framePosition + xingAt, fields, sizeof fields)) return 0;
  if (std::memcmp(fields, "Xing", 4) != 0 && std::memcmp(fields, "Info", 4) != 0) return 0;
  const uint32_t flags = ReadBig32(fields + 4);
  if ((flags & 2) == 0) return 0;
  return ReadBig32(fields + ((flags & 1) != 0 ? 12 : 8));
}

// A stretch of the file (from the end of an ID3v2 tag on, or a WAV file's data chunk) as libmpg123 reads
// it through its reader callbacks, so the bytes read are counted as every scan's are, the tag is never
// read twice and nothing past the stretch is taken for audio. libmpg123 asks for each frame's header and
// then its body: the view reads the file in blocks and hands those out, so a walk of every frame of a
// long file costs a few hundred reads, not two a frame. A block read where the last one ended is twice
// as large as that one (up to kMostBlockBytes); one read after a seek elsewhere (libmpg123 goes back to
// where it was after its walk) starts small again, so the file is read about once.
struct StreamView {
  static constexpr size_t kFirstBlockBytes = 8 * 1024;
  static constexpr size_t kMostBlockBytes = 256 * 1024;
  StreamView(tMediaFileReader& reader, uint64_t from, uint64_t bytes) : file(&reader), start(from), size(bytes) {}
  tMediaFileReader* file;
  uint64_t start;
  uint64_t size;
  uint64_t position = 0;  // within the view
  uint64_t blockAt = 0;   // where the block held starts, within the view
  std::vector<unsigned char> block;
};

// Reads the block that holds the view's position; false when the file gives nothing there.
bool FillBlock(StreamView& view) {
  const bool following = !view.block.empty() && view.position == view.blockAt + view.block.size();
  const size_t wanted = following ? std::min(view.block.size() * 2, StreamView::kMostBlockBytes) : StreamView::kFirstBlockBytes;
  view.block.resize(static_cast<size_t>(std::min<uint64_t>(wanted, view.size - view.position)));
  view.block.resize(view.file->ReadAt(view.start + view.position, view.block.data(), view.block.size()));
  view.blockAt = view.position;
  return !view.block.empty();
}

ssize_t ReadView(void* handle, void* buffer, size_t count) {
  auto* view = static_cast<StreamView*>(handle);
  auto* out = static_cast<unsigned char*>(buffer);
  size_t done = 0;
  while (done < count && view->position < view->size) {
    const bool held = view->position >= view->blockAt && view->position < view->blockAt + view->block.size();
    if (!held && !FillBlock(*view)) break;  // the file is shorter than it was, or cannot be read
    const size_t offset = static_cast<size_t>(view->position - view->blockAt);
    const size_t taken = std::min(count - done, view->block.size() - offset);
    std::memcpy(out + done, view->block.data() + offset, taken);
    done += taken;
    view->position += taken;
  }
  return static_cast<ssize_t>(done);
}

off_t SeekView(void* handle, off_t offset, int whence) {
  auto* view = static_cast<StreamView*>(handle);
  int64_t base = whence == SEEK_CUR ? static_cast<int64_t>(view->position) : (whence == SEEK_END ? static_cast<int64_t>(view->size) : 0);
  int64_t target = base + offset;
  if (target < 0 || static_cast<uint64_t>(target) > view->size) return -1;
  view->position = static_cast<uint64_t>(target);
  return static_cast<off_t>(target);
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

LONG MpegStreamLengthMs(tMediaFileReader& file, uint64_t start, uint64_t end) {
  static std::once_flag once;
  std::call_once(once, [] { mpg123_init(); });
  int error = 0;
  mpg123_handle* handle = mpg123_new(nullptr, &error);
  if (handle == nullptr) return -1;
  end = std::min(end, file.Length());
  StreamView view(file, start, end > start ? end - start : 0);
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
    // Every frame walked, as the players' decoder walks them before it plays (the encoder's delay and
    // padding, which lame's tag names, left out as it leaves them out).
    if (mpg123_scan(handle) == MPG123_OK) {
      const double ms = static_cast<double>(mpg123_length(handle)) * 1000.0 / rate;
      if (ms > 0) lengthMs = MillisecondsToLong(ms);
    }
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
  const uint64_t declaredBytes = DeclaredAudioBytes(file, framePosition, header);
  MediaMissingBytes = static_cast<LONGLONG>(declaredBytes > streamBytes ? declaredBytes - streamBytes : 0);
  // The frames give the length, whatever their bit rates and whatever a header frame declares: they
  // are counted as a player plays them (a file cut short keeps the length of what it holds).
  SongLengthMS = MpegStreamLengthMs(file, audioStart, file.Length());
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
