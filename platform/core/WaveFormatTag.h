// The format tag of a WAVE file's "fmt " chunk, the one reading of it that every reader of WAV headers
// shares (song scans, the player's wave parser, the recorder's sources), and its name in words for
// the messages of a refused file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/core/WinTypes.h"

inline constexpr WORD kWaveFormatExtensible = 0xFFFE;
// Bytes of an extensible "fmt " chunk up to the end of its sub-format.
inline constexpr size_t kWaveFormatExtensibleBytes = 40;

// The tag the chunk's format stands for: its own tag, or for the extensible form the tag its
// sub-format carries (in the first two bytes of a GUID of the standard wave-format shape). An
// extensible chunk too short for its sub-format, or with a sub-format of another shape, stays 0xFFFE.
// 0 when the chunk is shorter than a tag.
WORD WaveFormatTagOf(const unsigned char* chunk, size_t size);

// "PCM (1)", "IEEE float (3)", "extensible with an unknown sub-format (0xFFFE)": what a message names.
std::string WaveFormatTagName(WORD tag);

// What the players decode, the one answer the song scan (which refuses anything else at import) and
// the player's wave parser (which refuses it when it connects) both take.
//
// The audio of a WAVE file is its first data chunk that holds any bytes (a chunk left empty, as a writer
// that began again leaves it, is passed over); a later data chunk is not played. Its format is the
// first format chunk of the file: a later one (a writer that appended another after the data) is
// passed over too.
//
// Where the RIFF chunk of a WAVE file ends: after its 8 bytes of header and the size that header
// gives, or at the end of the file when that comes first (a writer to a pipe cannot fill the size
// in). The chunks are looked for up to here and no further.
uint64_t RiffChunkEnd(uint32_t riffSize, uint64_t fileLength);

// Whether the players decode the format of a "fmt " chunk (its first `size` bytes) in the header form
// it comes in. PCM, IEEE float and MPEG Layer-3 decode in their own form and in the extensible one.
// Microsoft and IMA ADPCM decode in their own form only: their decoder takes the samples per block and
// the coefficients from the fields that follow the plain format there, where the extensible form
// keeps fields of its own. No other format decodes. The ADPCM fields are held to what the ADPCM
// decoder takes (AdpcmFormatRefusal).
bool PlayersDecodeWaveFormat(const unsigned char* chunk, size_t size);

// Whether a file's first `size` bytes begin a RIFF WAVE file: what a player's file source hands to its
// wave parser, whatever the file's name says.
bool IsRiffWave(const unsigned char* head, size_t size);

// Why the players decode nothing of a format chunk (its first `size` bytes); empty when they decode it
// (PlayersDecodeWaveFormat). ADPCM in the extensible header says so ("its format is Microsoft ADPCM
// (2) in an extensible header, ..."): that file would play in its own header form.
std::string WaveFormatRefusal(const unsigned char* chunk, size_t size);
// "its format is Microsoft ADPCM (2) in an extensible header, which the players cannot decode (they take
// ADPCM only in its own header)": the refusal of a format the players decode only in its own form.
std::string ExtensibleFormatRefusal(WORD subFormatTag);

// Why the ADPCM decoder cannot take an ADPCM format chunk in its own header form (its first `size`
// bytes), in words: it takes 4-bit samples, 1 or 2 channels, the samples per block (for Microsoft ADPCM
// also the coefficient count and coefficients) within the chunk, and blocks that hold exactly the samples
// a channel they claim: Microsoft, two from a 7-byte header a channel and two to each byte after the
// headers (((blockAlign - 7 * channels) * 8) / (4 * channels) + 2), and at least 7; IMA, one from a
// 4-byte header a channel and two to each byte after them. Any other
// count the decoder refuses when it opens the stream, so the song scan and the player's wave parser
// refuse it first, with this reason ("... blocks of 512 bytes with 500 samples a channel, where such a
// block holds 1012, ..."). Empty when it takes them, and for any other format.
std::string AdpcmFormatRefusal(const unsigned char* chunk, size_t size);

// The frames an ADPCM data chunk of `dataBytes` plays, as its decoder counts them: its whole blocks of
// the samples per block the format chunk gives; a last partial block the Microsoft ADPCM decoder drops
// and the IMA one plays as a whole block. 0 for any other format and for one AdpcmFormatRefusal refuses.
uint64_t AdpcmFramesIn(const unsigned char* chunk, size_t size, uint64_t dataBytes);

// The smallest piece of a data chunk a decoder takes, in bytes: one frame of PCM or float samples, one
// block of any other format; never below 1.
unsigned WaveBlockBytes(WORD tag, unsigned channels, unsigned blockAlign, unsigned bitsPerSample);

// A player plays audio a block at a time: the local engine's graph pulls 20 ms of decoded samples at
// once. A data chunk shorter than that holds no sound a listener hears (a RIFF size that ends inside a
// file's first block of audio leaves such a chunk), and a zone would "play" it in no time, again and again.
inline constexpr unsigned kPlayerBlockMs = 20;
// The frames of one such block at `rate` samples a second; never below 1.
unsigned PlayerBlockFrames(unsigned rate);

// The least a data chunk must hold for the players to play it, in bytes: one block of a player's
// (kPlayerBlockMs: for PCM and float by the rate and the frame, for any other format by the byte rate
// its header states), and never less than one frame or block of its format (WaveBlockBytes). Both the
// song scan and the player's wave parser refuse a data chunk that holds less.
uint64_t LeastPlayableDataBytes(WORD tag, unsigned channels, unsigned rate, unsigned bytesPerSecond, unsigned blockAlign,
                                unsigned bitsPerSample);
// "its data chunk holds 4 bytes, less than the 882 bytes of a player's first block of its audio (at least
// 20 ms)".
std::string ShortDataChunkRefusal(uint64_t heldBytes, uint64_t leastBytes);

// What a sound device plays: 1 to 8 channels (7.1 sound) at 4 000 to 384 000 samples a second. A
// header that claims more is damaged or made up, and nothing may be sized from it.
inline constexpr unsigned kMaxPlayableChannels = 8;
inline constexpr unsigned kMinPlayableRate = 4000;
inline constexpr unsigned kMaxPlayableRate = 384000;

// Why a format header cannot be true of a file a player plays ("it claims 65535 channels, where a
// player takes 1 to 8"): its channel count or rate out of the bounds above, or a sample size PCM (8,
// 16, 24 or 32 bits) or IEEE float (32 bits) does not have. Empty when the header is plausible.
std::string ImplausibleWaveFormat(WORD tag, unsigned channels, unsigned rate, unsigned bitsPerSample);
