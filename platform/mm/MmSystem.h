// The Windows multimedia subset the capture modules use: result codes, four-character codes and the
// wave format record. mmio (Mmio.h), ACM (Acm.h) and MCI (Mci.h) build on it.
#pragma once

#include <cstdint>

#include "platform/core/MmTimer.h"
#include "platform/core/WinTypes.h"

// MMRESULT and MMSYSERR_INVALPARAM are the timers' (platform/core/MmTimer.h).
using FOURCC = DWORD;

#define MMSYSERR_NOERROR 0u
#define MMSYSERR_ERROR 1u
#define MMSYSERR_BADDEVICEID 2u
#define MMSYSERR_INVALHANDLE 5u
#define MMSYSERR_NODRIVER 6u
#define MMSYSERR_NOMEM 7u
#define MMSYSERR_NOTSUPPORTED 8u
#define MMSYSERR_INVALFLAG 10u
#define MMSYSERR_BADERRNUM 9u

constexpr FOURCC mmioFOURCC(char a, char b, char c, char d) {
  return static_cast<FOURCC>(static_cast<BYTE>(a)) | (static_cast<FOURCC>(static_cast<BYTE>(b)) << 8) |
         (static_cast<FOURCC>(static_cast<BYTE>(c)) << 16) | (static_cast<FOURCC>(static_cast<BYTE>(d)) << 24);
}

#define WAVE_FORMAT_PCM 0x0001
#define WAVE_FORMAT_ADPCM 0x0002
#define WAVE_FORMAT_IEEE_FLOAT 0x0003
#define WAVE_FORMAT_IMA_ADPCM 0x0011
#define WAVE_FORMAT_MPEG 0x0050
#define WAVE_FORMAT_MPEGLAYER3 0x0055

#pragma pack(push, 1)
// The wave format as it stands in a "fmt " chunk (18 bytes; cbSize extra bytes follow): the one record
// of the capture modules, the ACM codecs and the filter graph's media types (platform/media), so a
// format block is these 18 bytes and its extra bytes wherever it goes.
struct WAVEFORMATEX {
  WORD wFormatTag = 0;
  WORD nChannels = 0;
  DWORD nSamplesPerSec = 0;
  DWORD nAvgBytesPerSec = 0;
  WORD nBlockAlign = 0;
  WORD wBitsPerSample = 0;
  WORD cbSize = 0;
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18, "the fmt chunk's 18 bytes, cbSize included, without padding");
using LPWAVEFORMATEX = WAVEFORMATEX*;
using PCMWAVEFORMAT = WAVEFORMATEX;
