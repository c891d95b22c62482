/*
 * Reads up to `frames` decoded frames from an output pin's sample source and returns how many
 * arrived, or an error code when the pin, its connection or its format cannot be used.
 */
#include "platform/media/DecodeProbe.h"

#include <vector>

#include "platform/core/WaveFormatTag.h"
#include "platform/media/MediaFilter.h"

namespace qh::media {

long ReadDecodedFrames(IPin* output, long frames) {
  CMediaPin* pin = AsMediaPin(output);
  if (pin == nullptr || pin->Direction() != PINDIR_OUTPUT) return E_POINTER;
  PcmSource* samples = pin->Owner().OutputSamples(*pin);
  if (samples == nullptr) return VFW_E_NOT_CONNECTED;
  const AudioFormat format = samples->Format();
  if (format.channels <= 0 || frames <= 0) return 0;
  // The buffer is sized from the source's channel count: one no device plays is a damaged header.
  if (static_cast<unsigned>(format.channels) > kMaxPlayableChannels) return VFW_E_INVALID_FILE_FORMAT;
  std::vector<float> buffer(static_cast<size_t>(frames) * static_cast<size_t>(format.channels));
  long total = 0;
  while (total < frames) {
    const long got = samples->Read(buffer.data() + static_cast<size_t>(total) * format.channels, frames - total);
    // A failure after some frames were read still reports those frames; the error comes back only
    // when the first read fails.
    if (got < 0) return total > 0 ? total : got;
    if (got == 0) break;
    total += got;
  }
  return total;
}

}  // namespace qh::media
