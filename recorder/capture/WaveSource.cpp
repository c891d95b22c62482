/*
 * Reads a RIFF WAVE file through mmio. Open finds the WAVE form, copies the fmt chunk, turns an
 * extensible header into its sub-format's tag and stops at the first byte of the data chunk. Read,
 * SeekTo and Percent all measure against that chunk's recorded start and size.
 */
#include "recorder/capture/WaveSource.h"

#include <algorithm>
#include <cstdio>

#include "platform/core/WaveFormatTag.h"

void CWaveSource::Open(const CString& path) {
  Close();
  // mmioOpen takes a writable name, so the path is copied with its terminating NUL (GetLength() +
  // 1).
  std::vector<char> name(path.GetString(), path.GetString() + path.GetLength() + 1);
  m_hFile = mmioOpen(name.data(), nullptr, MMIO_READ | MMIO_ALLOCBUF);
  if (m_hFile == nullptr) throw 2;
  MMCKINFO riff{};
  riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
  if (mmioDescend(m_hFile, &riff, nullptr, MMIO_FINDRIFF) != MMSYSERR_NOERROR) throw 3;
  MMCKINFO chunk{};
  chunk.ckid = mmioFOURCC('f', 'm', 't', ' ');
  if (mmioDescend(m_hFile, &chunk, &riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR) throw 4;
  // A format shorter than the record, or absurdly long, is no format this program can read.
  if (chunk.cksize < 16 || chunk.cksize > 65536) throw 5;
  // The buffer is at least sizeof(WAVEFORMATEX) bytes and zero-filled, so Format() can read cbSize
  // even from a 16-byte PCM record, where it reads 0.
  m_format.assign(std::max<DWORD>(chunk.cksize, sizeof(WAVEFORMATEX)), 0);
  if (mmioRead(m_hFile, reinterpret_cast<char*>(m_format.data()), static_cast<LONG>(chunk.cksize)) !=
      static_cast<LONG>(chunk.cksize)) {
    throw 5;
  }
  mmioAscend(m_hFile, &chunk, 0);
  TakeSubFormat();
  MMCKINFO data{};
  data.ckid = mmioFOURCC('d', 'a', 't', 'a');
  if (mmioDescend(m_hFile, &data, &riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR) throw 6;
  m_dataSize = data.cksize;
  m_dataStart = data.dwDataOffset;
  m_readPosition = m_dataStart;
}

// The extensible form stands for the tag of its sub-format; the converters are given that tag (PCM,
// tag 1, for the multi-channel and 24-bit files current tools write), never 0xFFFE.
void CWaveSource::TakeSubFormat() {
  WORD tag = WaveFormatTagOf(m_format.data(), m_format.size());
  auto* format = reinterpret_cast<WAVEFORMATEX*>(m_format.data());
  if (format->wFormatTag != kWaveFormatExtensible || tag == kWaveFormatExtensible) return;
  format->wFormatTag = tag;
  format->cbSize = 0;
}

bool CWaveSource::IsPcm() const { return Format().wFormatTag == WAVE_FORMAT_PCM; }

void CWaveSource::Close() {
  if (m_hFile != nullptr) mmioClose(m_hFile, 0);
  m_hFile = nullptr;
}

LONG CWaveSource::Read(BYTE* buffer, DWORD count) {
  DWORD dataEnd = m_dataStart + m_dataSize;
  // Example: data at 44 with 1000 bytes ends at 1044. At position 1000 a request of 4096 takes 44,
  // and at 1044 it returns 0.
  DWORD left = m_readPosition < dataEnd ? dataEnd - m_readPosition : 0;
  DWORD take = std::min(count, left);
  if (take == 0) return 0;
  LONG got = mmioRead(m_hFile, reinterpret_cast<char*>(buffer), static_cast<LONG>(take));
  // A -1 from mmioRead leaves the position where it was.
  if (got > 0) m_readPosition += static_cast<DWORD>(got);
  return got;
}

bool CWaveSource::SeekTo(DWORD position) {
  // The end of the data itself is accepted; a read there returns 0.
  if (position < m_dataStart || position > m_dataStart + m_dataSize) return false;
  if (mmioSeek(m_hFile, static_cast<LONG>(position), SEEK_SET) < 0) return false;
  m_readPosition = position;
  return true;
}

int CWaveSource::Percent() const {
  if (m_dataSize == 0) return 100;
  // This is 64-bit so done * 100 cannot wrap for data over about 42 MB. For example, 250 of 1000
  // bytes gives 25.
  uint64_t done = m_readPosition - m_dataStart;
  return static_cast<int>(std::min<uint64_t>(100, done * 100 / m_dataSize));
}
