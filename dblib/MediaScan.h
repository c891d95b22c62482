// What the WAV and MP3 readers of the song record share: the length text, the import path and volume,
// the defaults of a song whose tags leave fields blank, and the ID3v1 genre names.
#pragma once

#include <cstdint>
#include <vector>

#include "dblib/Song.h"

class tMediaFileReader;

namespace qh::dblib {

// What an ID3 version 2 tag says, in the system's text; an empty text or a zero track is a field the
// tag lacks. `date` is the recording time as written ("2004", "2004-05-12", "2004-05-12T20:15").
struct tId3v2Fields {
  CString title, artist, album, comment, genre, date;
  LONG track = 0;
};

// The ID3 version 2 tag that fills the file's first `tagEnd` bytes: false when there is none, it
// cannot be read or it holds no field.
bool ReadId3v2Tag(tMediaFileReader& file, uint64_t tagEnd, tId3v2Fields& fields);

// A chunk's body within a RIFF WAVE file: where it begins, and its size bounded by the enclosing chunk.
struct tWaveChunk {
  uint64_t dataStart;
  uint64_t size;
};

// The format and data chunks of a RIFF WAVE file as the players take them (WaveFormatTag.h): the first
// format chunk, and the first data chunk that holds anything.
struct tWaveChunks {
  bool formatFound = false;
  bool dataFound = false;
  std::vector<unsigned char> format;  // the first bytes of the "fmt " chunk (those a format reader uses)
  uint64_t dataSize = 0;              // bounded by the RIFF chunk
  uint64_t dataDeclared = 0;          // what the data chunk's header says it holds
  uint64_t dataOffset = 0;
  std::vector<tWaveChunk> lists;  // every LIST chunk of the RIFF chunk, when asked for
};

// The one walk of a WAVE file's chunks that every reader of the song library takes (the song scan, the
// recorder's MP3 copy), from byte 12 up to `riffEnd` (RiffChunkEnd), every chunk bounded by it. Without
// `wantLists` it stops once it has the format and audio. -3 on a short first header or a format chunk the
// file ends inside; 0 otherwise (formatFound and dataFound say what it found).
int WalkWaveChunks(tMediaFileReader& file, uint64_t riffEnd, bool wantLists, tWaveChunks& walk);

// A quotient in milliseconds as a 32-bit value: truncated toward zero, clamped to the 32-bit range
// (a non-finite value gives 0).
LONG MillisecondsToLong(double milliseconds);

// The play length in milliseconds of the MPEG audio stream in [start, end) of the file, as libmpg123
// counts its frames (what a player plays); -1 when it finds no run of consistent frames there (noise,
// PCM samples, another kind of file). The stream is read as the players' decoder reads it (a damaged
// stretch of any length skipped to the next good frame) and every frame of it is counted, as the
// decoder counts them before it plays: an encoder's header frame declares a count that an edit, a
// damaged copy or audio appended makes untrue, and its frames may be noise or zeros.
LONG MpegStreamLengthMs(tMediaFileReader& file, uint64_t start, uint64_t end);

// The compression code a WAV file of this format tag (the sub-format's, for the extensible form) is
// stored under: ' ' for PCM and for IEEE float (uncompressed samples: the players read them, the
// compressor converts them), 'A' for Microsoft ADPCM, 'M' for MPEG Layer-3; '?' for a format the
// library does not take.
char WavCompressionCode(WORD tag);

// The field of a WAV format header that leaves a format the library takes without a length or a bit
// rate, in words ("its header gives 0 average bytes a second"): no channels, no rate, for PCM and float
// samples of less than a byte (their length is reckoned from rate, channels and sample size), or no
// average byte rate (every format's bit rate, and the length of the others). Empty when none does.
CString UntimedWaveFormatField(const tSongWaveFormat& format);

// The path must be a letter, ':' and '\' followed by at least one character (-6), on a drive with a
// volume serial (-7); then SongPath and SongVolser are set from it. 0 on success.
int TakeImportPath(tSong& song, const CString& filePath);

// The file's name without folder and extension, with every character other than a letter or a digit
// made a blank, right-trimmed and cut to the width of a song name.
CString SongTitleFromPath(const CString& filePath);

// A blank name becomes the file's title, a blank artist "Unknown Artist", a blank primary genre "Other".
void FillBlankSongFields(tSong& song, const CString& filePath);

// The day "yyyy?mm?dd" names at 00:00:00, when the text has at least 10 characters and the year lies
// within [minYear, maxYear]; false otherwise (the date is then untouched). An impossible day gives a
// date of status invalid and true.
bool ParseDayText(const CString& text, int minYear, int maxYear, COleDateTime& date);

// The recording date a tag's text names, one rule for every kind of file: the day of "yyyy?mm?dd...",
// else 1 January of the year the text begins with ("2020", "2004-05", a day that cannot be), for
// years 1900 to 2098; false for any other text (the date is then untouched).
bool TagDateFromText(const CString& text, COleDateTime& date);

}  // namespace qh::dblib
