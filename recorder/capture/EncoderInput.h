// The MP3 encoder's view of a WAV file: any PCM or float WAV that libsndfile reads, given as 16-bit
// samples, one or two channels, at a rate the encoder takes. What the encoder cannot take is
// converted on the way: the sample size and float samples by libsndfile, more than two channels
// mixed down to two, and a rate MPEG-1 does not carry resampled by libsamplerate. So every WAV the
// library holds can be compressed.
#pragma once

#include <samplerate.h>
#include <sndfile.h>

#include <vector>

#include "platform/core/CString.h"
#include "platform/core/WinTypes.h"

class CEncoderInput {
 public:
  CEncoderInput() = default;
  ~CEncoderInput() { Close(); }
  CEncoderInput(const CEncoderInput&) = delete;
  CEncoderInput& operator=(const CEncoderInput&) = delete;

  // Opens the file; false with Failure() saying why in words when it cannot be read as audio.
  bool Open(const CString& path);
  void Close();
  const CString& Failure() const { return m_failure; }

  int Channels() const { return m_outChannels; }  // 1 or 2
  int Rate() const { return m_outRate; }          // what the encoder is given

  // Up to `count` interleaved 16-bit samples (count a multiple of Channels()); fewer only at the end.
  // -1 on a read or conversion failure (Failure() says which).
  long Read(SHORT* samples, long count);
  // Progress through the file, 0..100.
  int Percent() const;

  // The rate the encoder is given for a file's rate: the rates it takes as they are, any other
  // resampled to 44100 (a multiple of 11025) or 48000.
  static int EncoderRate(int fileRate);

 private:
  long ReadFrames(float* out, long frames);  // file frames mixed to the output channels

  SNDFILE* m_file = nullptr;
  SF_INFO m_info{};
  SRC_STATE* m_resampler = nullptr;
  int m_outChannels = 0;
  int m_outRate = 0;
  sf_count_t m_framesRead = 0;
  bool m_fileEnded = false;
  std::vector<float> m_fileFrames;   // interleaved, file channels
  std::vector<float> m_mixed;        // interleaved, output channels, at the file's rate
  size_t m_mixedUsed = 0;            // frames of m_mixed the resampler has taken
  size_t m_mixedFrames = 0;
  std::vector<float> m_output;       // interleaved, output channels, at the output rate
  CString m_failure;
};
