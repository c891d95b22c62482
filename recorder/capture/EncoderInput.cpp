/*
 * Turns any WAV that libsndfile reads into interleaved 16-bit samples for the MP3 encoder. Open
 * checks the header and picks the output channels and rate. Only when the rate must change does it
 * create a resampler. Read pulls blocks through ReadFrames, which mixes down extra channels, and
 * either copies them straight out or feeds them to the resampler through m_mixed. Close releases
 * both handles and resets the counters, so the object can be opened again.
 */
#include "recorder/capture/EncoderInput.h"

#include <algorithm>

#include "platform/core/Paths.h"
#include "platform/core/WaveFormatTag.h"

namespace {

// Frames per file read; both work buffers are sized from it.
constexpr long kBlockFrames = 4096;

}  // namespace

int CEncoderInput::EncoderRate(int fileRate) {
  // MPEG-1's own rates, and the lower rates of its families, which the encoder takes up itself.
  static constexpr int kTaken[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
  // For example, 22050 passes as it is; 88200 is a multiple of 11025 and becomes 44100, while
  // 96000 and 64000 become 48000.
  if (std::find(std::begin(kTaken), std::end(kTaken), fileRate) != std::end(kTaken)) return fileRate;
  return fileRate % 11025 == 0 ? 44100 : 48000;
}

bool CEncoderInput::Open(const CString& path) {
  Close();
  m_failure.Empty();
  const std::string host = qh::HostPathOf(path.GetString());
  m_info = SF_INFO{};
  // sf_strerror(nullptr) below reports the error of this failed open.
  m_file = host.empty() ? nullptr : sf_open(host.c_str(), SFM_READ, &m_info);
  if (m_file == nullptr) {
    m_failure.Format("the sound file %s cannot be read as audio (%s)", path.GetString(), sf_strerror(nullptr));
    return false;
  }
  // A header no playable file has is refused before anything is sized from it.
  const std::string implausible = ImplausibleWaveFormat(1, static_cast<unsigned>(m_info.channels),
                                                        static_cast<unsigned>(m_info.samplerate), 16);
  if (!implausible.empty()) {
    m_failure.Format("the sound file %s cannot be compressed: %s", path.GetString(), implausible.c_str());
    Close();
    return false;
  }
  // Every file with more than two channels is mixed down to stereo.
  m_outChannels = m_info.channels == 1 ? 1 : 2;
  m_outRate = EncoderRate(m_info.samplerate);
  if (m_outRate != m_info.samplerate) {
    int error = 0;
    m_resampler = src_new(SRC_SINC_MEDIUM_QUALITY, m_outChannels, &error);
    if (m_resampler == nullptr) {
      m_failure.Format("the sound of %s cannot be resampled from %d to %d samples a second (%s)", path.GetString(),
                       m_info.samplerate, m_outRate, src_strerror(error));
      Close();
      return false;
    }
  }
  // Float files are read as they are; libsndfile scales integer samples of any size to -1..1.
  sf_command(m_file, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
  // m_fileFrames holds one block in the file's channels, and m_mixed holds one block in the output
  // channels.
  m_fileFrames.resize(static_cast<size_t>(kBlockFrames) * static_cast<size_t>(m_info.channels));
  m_mixed.resize(static_cast<size_t>(kBlockFrames) * static_cast<size_t>(m_outChannels));
  return true;
}

void CEncoderInput::Close() {
  // src_delete returns null, which clears the pointer.
  if (m_resampler != nullptr) m_resampler = src_delete(m_resampler);
  if (m_file != nullptr) sf_close(m_file);
  m_file = nullptr;
  m_framesRead = 0;
  m_fileEnded = false;
  m_mixedUsed = m_mixedFrames = 0;
}

long CEncoderInput::ReadFrames(float* out, long frames) {
  // The clamp keeps a read within the one-block m_fileFrames.
  frames = std::min(frames, kBlockFrames);
  const sf_count_t got = sf_readf_float(m_file, m_fileFrames.data(), frames);
  if (got < 0) return -1;
  m_framesRead += got;
  const int channels = m_info.channels;
  for (sf_count_t f = 0; f < got; ++f) {
    const float* frame = m_fileFrames.data() + f * channels;
    if (channels <= 2) {
      std::copy(frame, frame + channels, out + f * channels);
      continue;
    }
    // More than two channels: the even ones (left, centre, left surround) make the left, the odd ones
    // the right.
    float left = 0.0f, right = 0.0f;
    for (int c = 0; c < channels; ++c) (c % 2 == 0 ? left : right) += frame[c];
    // Each side is the mean of its channels: with 5 channels the left averages 0, 2 and 4 ((5+1)/2
    // = 3) and the right averages 1 and 3 (5/2 = 2).
    out[f * 2] = left / static_cast<float>((channels + 1) / 2);
    out[f * 2 + 1] = right / static_cast<float>(channels / 2);
  }
  return static_cast<long>(got);
}

long CEncoderInput::Read(SHORT* samples, long count) {
  if (m_file == nullptr) return -1;
  // count is in samples, but the loop works in frames: a count of 1000 in stereo asks for 500
  // frames.
  const long wantedFrames = count / m_outChannels;
  m_output.resize(static_cast<size_t>(count));
  long done = 0;
  while (done < wantedFrames) {
    if (m_resampler == nullptr) {
      const long got = ReadFrames(m_output.data() + done * m_outChannels, wantedFrames - done);
      if (got < 0) {
        m_failure = "the sound file could not be read to its end";
        return -1;
      }
      if (got == 0) break;
      done += got;
      continue;
    }
    // m_mixed is refilled only once the resampler has taken all of it; after the file's end
    // nothing more is read and the resampler drains what it holds.
    if (m_mixedUsed == m_mixedFrames && !m_fileEnded) {
      const long got = ReadFrames(m_mixed.data(), kBlockFrames);
      if (got < 0) {
        m_failure = "the sound file could not be read to its end";
        return -1;
      }
      // A zero-frame read marks the end, which end_of_input passes to the resampler so it flushes
      // its tail.
      m_fileEnded = got == 0;
      m_mixedUsed = 0;
      m_mixedFrames = static_cast<size_t>(got);
    }
    SRC_DATA data{};
    data.data_in = m_mixed.data() + m_mixedUsed * m_outChannels;
    data.input_frames = static_cast<long>(m_mixedFrames - m_mixedUsed);
    data.data_out = m_output.data() + done * m_outChannels;
    data.output_frames = wantedFrames - done;
    // The ratio is output frames per input frame: 96000 to 48000 gives 0.5.
    data.src_ratio = static_cast<double>(m_outRate) / m_info.samplerate;
    data.end_of_input = m_fileEnded ? 1 : 0;
    if (const int error = src_process(m_resampler, &data); error != 0) {
      m_failure.Format("the sound could not be resampled (%s)", src_strerror(error));
      return -1;
    }
    m_mixedUsed += static_cast<size_t>(data.input_frames_used);
    done += data.output_frames_gen;
    // Once the input has ended and the resampler is flushed, a result shorter than count marks the
    // end for the caller.
    if (m_fileEnded && data.output_frames_gen == 0) break;
  }
  // The conversion clips floats outside -1..1 to the 16-bit range.
  src_float_to_short_array(m_output.data(), samples, static_cast<int>(done * m_outChannels));
  return done * m_outChannels;
}

int CEncoderInput::Percent() const {
  if (m_info.frames <= 0) return 0;
  // Progress counts file frames, so it is the same with or without resampling: 30000 of 120000
  // frames gives 25, and a file with no frame count gives 0.
  return static_cast<int>(std::min<sf_count_t>(100, m_framesRead * 100 / m_info.frames));
}
