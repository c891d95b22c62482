// The file source: reads a media file by offset and names what it holds (a RIFF WAVE file or an MPEG
// audio file) as its output type.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/core/FileApi.h"
#include "platform/core/Paths.h"
#include "platform/core/WaveFormatTag.h"
#include "platform/media/MediaFilter.h"

namespace qh::media {
namespace {

// Owns the file descriptor, which the destructor closes. The size is fixed when the file is
// opened.
class FileBytes : public ByteSource {
 public:
  FileBytes(int fd, LONGLONG size) : fd_(fd), size_(size) {}
  ~FileBytes() override { ::close(fd_); }
  LONGLONG Size() const override { return size_; }
  long ReadAt(LONGLONG offset, void* buffer, long count) override {
    for (;;) {
      // pread leaves the file offset alone, so reads at different offsets do not disturb each
      // other. An interrupted read is retried. Any other error comes back as the value
      // qh::HresultFromErrno makes of errno.
      const ssize_t got = ::pread(fd_, buffer, static_cast<size_t>(count), static_cast<off_t>(offset));
      if (got >= 0) return static_cast<long>(got);
      if (errno != EINTR) return qh::HresultFromErrno(errno, ERROR_READ_FAULT);
    }
  }

 private:
  int fd_;
  LONGLONG size_;
};

// One output pin offers a stream of the detected subtype. The filter accepts no inputs and hands
// every caller the same shared bytes.
class CFileSource : public CMediaFilter {
 public:
  CFileSource(std::shared_ptr<ByteSource> bytes, const GUID& subtype) : bytes_(std::move(bytes)) {
    CMediaPin* output = AddPin(PINDIR_OUTPUT, "Output");
    PinMediaType type;
    type.majortype = MEDIATYPE_Stream;
    type.subtype = subtype;
    output->Types().push_back(type);
  }
  HRESULT CheckInput(CMediaPin&, CMediaPin&) override { return VFW_E_CANNOT_CONNECT; }
  std::shared_ptr<ByteSource> OutputBytes(CMediaPin&) override { return bytes_; }

 private:
  std::shared_ptr<ByteSource> bytes_;
};

// An MPEG audio file starts with an ID3v2 tag or a frame sync.
bool LooksLikeMpegAudio(const unsigned char* head, long size) {
  if (size >= 3 && std::memcmp(head, "ID3", 3) == 0) return true;
  // Any 0xFF followed by a byte with its top three bits set counts, for example FF FB, wherever it
  // falls in the head.
  for (long i = 0; i + 1 < size; ++i)
    if (head[i] == 0xFF && (head[i + 1] & 0xE0) == 0xE0) return true;
  return false;
}

}  // namespace

IBaseFilter* NewFileSource(const CString& path, HRESULT& result) {
  const std::string host = HostPathOf(path);
  // An unmapped path fails as ENOENT without trying to open anything.
  const int fd = host.empty() ? -1 : ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    result = qh::HresultFromErrno(host.empty() ? ENOENT : errno, ERROR_READ_FAULT);
    return nullptr;
  }
  const off_t size = ::lseek(fd, 0, SEEK_END);
  // A failed lseek gives a size of 0.
  auto bytes = std::make_shared<FileBytes>(fd, size < 0 ? 0 : size);
  unsigned char head[4096] = {};
  // Only the first 4096 bytes are checked, and a shorter file reads fewer.
  const long got = bytes->ReadAt(0, head, sizeof(head));
  GUID subtype;
  // The RIFF WAVE check comes first, so a WAVE file is never typed as MPEG audio by a stray sync
  // pattern.
  if (got > 0 && IsRiffWave(head, static_cast<size_t>(got))) {
    subtype = MEDIASUBTYPE_WAVE;
  } else if (got > 0 && LooksLikeMpegAudio(head, got)) {
    subtype = MEDIASUBTYPE_MPEG1Audio;
  } else {
    result = VFW_E_UNKNOWN_FILE_TYPE;
    return nullptr;
  }
  result = S_OK;
  return new CFileSource(std::move(bytes), subtype);
}

}  // namespace qh::media
