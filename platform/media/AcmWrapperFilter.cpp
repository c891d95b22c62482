// The ACM wrapper: decodes IMA and MS ADPCM blocks through libsndfile, which reads a small RIFF file
// made of the stream's own format chunk in front of the data.
#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/WaveFormatTag.h"
#include "platform/media/MediaFilter.h"

namespace qh::media {
namespace {

// Appends v as four little-endian bytes, lowest first; 0x12345678 gives 78 56 34 12.
void PutLe32(std::vector<unsigned char>& out, DWORD v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
void PutLe16(std::vector<unsigned char>& out, WORD v) {
  out.push_back(static_cast<unsigned char>(v));
  out.push_back(static_cast<unsigned char>(v >> 8));
}

// The stream's format chunk in its own header form, as the wave parser read it.
std::vector<unsigned char> FormatChunk(const PinMediaType& type) {
  // The six fields take 16 bytes. cbSize is then written as the length of formatExtra and followed
  // by those bytes, so two extra bytes make a 20-byte chunk.
  std::vector<unsigned char> chunk;
  const WAVEFORMATEX& f = type.format;
  PutLe16(chunk, f.wFormatTag);
  PutLe16(chunk, f.nChannels);
  PutLe32(chunk, f.nSamplesPerSec);
  PutLe32(chunk, f.nAvgBytesPerSec);
  PutLe16(chunk, f.nBlockAlign);
  PutLe16(chunk, f.wBitsPerSample);
  PutLe16(chunk, static_cast<WORD>(type.formatExtra.size()));
  chunk.insert(chunk.end(), type.formatExtra.begin(), type.formatExtra.end());
  return chunk;
}

// A RIFF header with the format chunk, then the data bytes, as one readable file.
class VirtualWave {
 public:
  // The RIFF size counts everything after its own 8 bytes: "WAVE", the fmt header and body with
  // any pad byte, and the data header and bytes. A 20-byte format with 1000 data bytes gives 4 + 8
  // + 20 + 0 + 8 + 1000 = 1040.
  VirtualWave(const PinMediaType& type, std::shared_ptr<ByteSource> data) : data_(std::move(data)) {
    const std::vector<unsigned char> format = FormatChunk(type);
    const auto fmtSize = static_cast<DWORD>(format.size());
    const DWORD dataSize = static_cast<DWORD>(data_->Size());
    header_.insert(header_.end(), {'R', 'I', 'F', 'F'});
    PutLe32(header_, 4 + 8 + fmtSize + (fmtSize & 1) + 8 + dataSize);
    header_.insert(header_.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    PutLe32(header_, fmtSize);
    header_.insert(header_.end(), format.begin(), format.end());
    // RIFF chunks start on even offsets, so an odd format chunk gets a pad byte that its size
    // field does not count.
    if (fmtSize & 1) header_.push_back(0);
    header_.insert(header_.end(), {'d', 'a', 't', 'a'});
    PutLe32(header_, dataSize);
  }
  sf_count_t Length() const { return static_cast<sf_count_t>(header_.size()) + data_->Size(); }
  // Copies from the built header while the position is inside it. Past the header it reads the
  // data source at the position less the header length, at most 1 MiB per ReadAt. It stops early
  // when the source gives 0 or less, and advances the position only by the bytes delivered.
  sf_count_t Read(void* buffer, sf_count_t count) {
    auto* out = static_cast<unsigned char*>(buffer);
    sf_count_t done = 0;
    while (done < count) {
      const sf_count_t at = position_ + done;
      long got;
      if (at < static_cast<sf_count_t>(header_.size())) {
        got = static_cast<long>(std::min<sf_count_t>(count - done, header_.size() - at));
        std::memcpy(out + done, header_.data() + at, static_cast<size_t>(got));
      } else {
        got = data_->ReadAt(at - static_cast<sf_count_t>(header_.size()), out + done,
                            static_cast<long>(std::min<sf_count_t>(count - done, 1 << 20)));
        if (got <= 0) break;
      }
      done += got;
    }
    position_ += done;
    return done;
  }
  // Any whence other than SEEK_CUR and SEEK_END counts from 0. The result is clamped to 0..Length,
  // so a seek past the end lands on the end.
  sf_count_t Seek(sf_count_t offset, int whence) {
    sf_count_t base = whence == SEEK_CUR ? position_ : (whence == SEEK_END ? Length() : 0);
    position_ = std::clamp<sf_count_t>(base + offset, 0, Length());
    return position_;
  }
  sf_count_t Tell() const { return position_; }

 private:
  std::vector<unsigned char> header_;
  std::shared_ptr<ByteSource> data_;
  sf_count_t position_ = 0;
};

// Callbacks for sf_open_virtual, where user is the VirtualWave handed to it. Writes return 0
// because the file is only read.
sf_count_t VLength(void* user) { return static_cast<VirtualWave*>(user)->Length(); }
sf_count_t VSeek(sf_count_t offset, int whence, void* user) { return static_cast<VirtualWave*>(user)->Seek(offset, whence); }
sf_count_t VRead(void* buffer, sf_count_t count, void* user) { return static_cast<VirtualWave*>(user)->Read(buffer, count); }
sf_count_t VWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t VTell(void* user) { return static_cast<VirtualWave*>(user)->Tell(); }

// Float frames that libsndfile decodes from a VirtualWave. Open must succeed before Read or Seek,
// which hand sound_ to libsndfile.
class AdpcmSamples : public PcmSource {
 public:
  AdpcmSamples(const PinMediaType& type, std::shared_ptr<ByteSource> data) : file_(type, std::move(data)) {}
  // The destructor body closes the SNDFILE before file_, which it reads through, is destroyed.
  ~AdpcmSamples() override {
    if (sound_ != nullptr) sf_close(sound_);
  }
  bool Open() {
    SF_VIRTUAL_IO io{VLength, VSeek, VRead, VWrite, VTell};
    // sf_open_virtual fills info_ with the rate, channels and frame count that Format, Seek and
    // Duration use.
    sound_ = sf_open_virtual(&io, SFM_READ, &info_, &file_);
    return sound_ != nullptr;
  }
  AudioFormat Format() const override { return {info_.samplerate, info_.channels}; }
  long Read(float* out, long frameCount) override {
    const sf_count_t got = sf_readf_float(sound_, out, frameCount);
    if (got < 0) return E_FAIL;
    return static_cast<long>(got);
  }
  HRESULT Seek(REFERENCE_TIME position) override {
    // REFERENCE_TIME is in 100 ns units: 2.5 s is 25,000,000, which at 44100 Hz is frame 110,250.
    // The frame is then held within the stream's frames.
    sf_count_t frame = position * info_.samplerate / 10000000;
    frame = std::clamp<sf_count_t>(frame, 0, info_.frames);
    return sf_seek(sound_, frame, SEEK_SET) < 0 ? E_FAIL : S_OK;
  }
  REFERENCE_TIME Duration() const override {
    // A zero rate, as after a failed open, gives a duration of 0 rather than a division by zero.
    return info_.samplerate > 0 ? info_.frames * 10000000 / info_.samplerate : 0;
  }

 private:
  VirtualWave file_;
  SF_INFO info_{};
  SNDFILE* sound_ = nullptr;
};

class CAcmWrapper : public CDecoderFilter {
 public:
  CAcmWrapper() : CDecoderFilter("Input", "Output") {}
  // Accepts when any upstream type is audio with the IMA or MS ADPCM subtype.
  HRESULT CheckInput(CMediaPin&, CMediaPin& upstream) override {
    for (const PinMediaType& type : upstream.Types())
      if (type.majortype == MEDIATYPE_Audio && (type.subtype == WaveSubtype(WAVE_FORMAT_IMA_ADPCM) ||
                                                type.subtype == WaveSubtype(WAVE_FORMAT_ADPCM)))
        return S_OK;
    return VFW_E_TYPE_NOT_ACCEPTED;
  }

 protected:
  std::unique_ptr<PcmSource> OpenSamples(std::shared_ptr<ByteSource> bytes, const PinMediaType& type,
                                         std::string& refusal) override {
    // The fields the decoder would refuse, in the words the song scan uses (WaveFormatTag.h).
    const std::vector<unsigned char> format = FormatChunk(type);
    // The same bytes that libsndfile will parse are checked first. A non-empty refusal returns
    // here without opening anything.
    refusal = AdpcmFormatRefusal(format.data(), format.size());
    if (!refusal.empty()) return nullptr;
    auto samples = std::make_unique<AdpcmSamples>(type, std::move(bytes));
    if (!samples->Open()) {
      // sf_strerror(nullptr) gives libsndfile's most recent error text, here from the failed open.
      refusal = std::string("its ADPCM stream cannot be opened: ") + sf_strerror(nullptr);
      return nullptr;
    }
    return samples;
  }
};

}  // namespace

IBaseFilter* NewAcmWrapper() { return new CAcmWrapper(); }

}  // namespace qh::media
