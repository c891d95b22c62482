/*
 * Encodes one WAV into one MP3 through the encoder module's be* entry points, in steps the base
 * worker runs with the job lock held. EncodeFile loads the module once, opens the source through
 * CEncoderInput, configures and opens an encoder stream, then creates the target. EncodeChunk
 * reads, encodes and appends one chunk per step. WriteTag flushes the stream and appends a
 * 128-byte ID3 tag. m_resources records what EncodeFile opened, so Close, run after success,
 * failure or stop, releases just that; failures are thrown as the class's integer codes.
 */
#include "recorder/capture/Mp3Compressor.h"

#include <cctype>
#include <cstring>


namespace {

// Copies a text into a fixed ID3 field: cut to the width, zero padded, no terminator when full.
void PutField(BYTE* field, size_t width, const CString& text) {
  // A 40-character title keeps its first 30 characters; the bytes past the text stay as the caller
  // zeroed them.
  size_t length = std::min(width, static_cast<size_t>(text.GetLength()));
  std::memcpy(field, text.GetString(), length);
}

}  // namespace

CMp3Compressor::CMp3Compressor(HWND owner, const char* encoderModule)
    : CCompressionWorker(owner), m_encoderModule(encoderModule) {}

CMp3Compressor::~CMp3Compressor() {
  // m_beCloseStream is non-null only when the module loaded fully.
  if (m_stream != 0 && m_beCloseStream != nullptr) m_beCloseStream(m_stream);
}

BOOL CMp3Compressor::AddJob(const CString& source, const CString& target, const CString& title, const CString& artist,
                            const CString& album, const COleDateTime& date, const CString& comment, int track,
                            BYTE genre, DWORD bitrate) {
  CSingleLock lock(&m_jobLock, TRUE);
  if (!AcceptJob()) return FALSE;
  m_source = source;
  m_target = target;
  m_title = title;
  m_artist = artist;
  m_album = album;
  m_date = date;
  m_comment = comment;
  m_track = track;
  m_genre = genre;
  // The encoder takes kbit/s, so 128000 becomes 128.
  m_bitrate = bitrate / 1000;
  // A bitrate outside 64000..320000 refuses the job before it is handed over.
  if (bitrate < 64000 || bitrate > 320000) return FALSE;
  HandOverJob();
  return TRUE;
}

CString CMp3Compressor::ErrorWords(int code) {
  switch (code) {
    case kErrorEncoderMissing:
    case kErrorEncoderBroken:
      return "Error: There is a problem with the mp3 encoder (lame_enc.dll). Make sure this file was installed "
             "correctly and is not corrupted.";
    case kErrorSourceUnreadable: return "The song's sound file cannot be read as audio, so it cannot be compressed.";
    case kErrorStreamRefused:
      return "The MP3 encoder refused the song's sound format (its rate or channels), so it cannot be compressed.";
    case kErrorEncodeFailed: return "The MP3 encoder failed while compressing the song's sound.";
    case kErrorTargetNotCreated: return "The MP3 file for the song could not be created.";
    default: break;
  }
  CString text;
  text.Format("The MP3 compressor stopped with an error it does not know (code %d).", code);
  return text;
}

CString CMp3Compressor::ErrorText(int code) const {
  // The reader's own words name the file and what is wrong with it.
  if (code == kErrorSourceUnreadable && !m_inputFailure.IsEmpty()) {
    CString text = m_inputFailure;
    // For example, "the sound file a.wav cannot be read as audio (...)" becomes "The sound file
    // a.wav cannot be read as audio (...).".
    text.SetAt(0, static_cast<char>(std::toupper(static_cast<unsigned char>(text[0]))));
    return text + ".";
  }
  return ErrorWords(code);
}

void CMp3Compressor::LoadEncoder() {
  // Once all six entry points are found, the module stays loaded across jobs.
  if (m_encoder != nullptr) return;
  HMODULE module = LoadLibrary(m_encoderModule);
  if (module == nullptr) throw static_cast<int>(kErrorEncoderMissing);
  m_beInitStream = reinterpret_cast<BEINITSTREAM>(GetProcAddress(module, "beInitStream"));
  m_beEncodeChunk = reinterpret_cast<BEENCODECHUNK>(GetProcAddress(module, "beEncodeChunk"));
  m_beDeinitStream = reinterpret_cast<BEDEINITSTREAM>(GetProcAddress(module, "beDeinitStream"));
  m_beCloseStream = reinterpret_cast<BECLOSESTREAM>(GetProcAddress(module, "beCloseStream"));
  m_beVersion = reinterpret_cast<BEVERSION>(GetProcAddress(module, "beVersion"));
  m_beWriteVBRHeader = reinterpret_cast<BEWRITEVBRHEADER>(GetProcAddress(module, "beWriteVBRHeader"));
  if (!m_beInitStream || !m_beEncodeChunk || !m_beDeinitStream || !m_beCloseStream || !m_beVersion ||
      !m_beWriteVBRHeader) {
    // Cleared so the destructor never calls into a module that did not load fully; m_encoder stays
    // null, so the next job tries the load again.
    m_beCloseStream = nullptr;
    throw static_cast<int>(kErrorEncoderBroken);
  }
  m_encoder = module;
}

void CMp3Compressor::EncodeFile(const CString& source, const CString& target) {
  m_resources = 0;
  // A stream left from an earlier job is closed before a new one is opened.
  if (m_stream != 0) {
    m_beCloseStream(m_stream);
    m_stream = 0;
  }
  LoadEncoder();
  std::memset(&m_version, 0, sizeof m_version);
  m_beVersion(&m_version);
  m_status.Format(m_version.byMMXEnabled ? "MP3 Encoder Version %u.%02u (MMX Enabled)" : "MP3 Encoder Version %u.%02u",
                  m_version.byMajorVersion, m_version.byMinorVersion);

  // Set before Open, so Close also closes a reader that failed halfway.
  m_resources |= kSourceOpen;
  m_inputFailure.Empty();
  if (!m_input.Open(source)) {
    m_inputFailure = m_input.Failure();
    throw static_cast<int>(kErrorSourceUnreadable);
  }
  m_resources |= kFormatBuffer;

  std::memset(&m_config, 0, sizeof m_config);
  m_config.dwConfig = BE_CONFIG_LAME;
  BE_CONFIG_LHV1& lhv1 = m_config.format.LHV1;
  lhv1.dwStructVersion = 1;
  lhv1.dwStructSize = sizeof m_config;
  lhv1.dwSampleRate = static_cast<DWORD>(m_input.Rate());
  lhv1.dwReSampleRate = 0;
  // One channel gives mono; two, the only other value Channels() returns, give joint stereo.
  lhv1.nMode = m_input.Channels() == 1 ? BE_MP3_MODE_MONO : BE_MP3_MODE_JSTEREO;
  lhv1.dwBitrate = m_bitrate;
  lhv1.dwMaxBitrate = 0;
  lhv1.nPreset = LQP_HIGH_QUALITY;
  lhv1.dwMpegVersion = MPEG1;
  lhv1.dwPsyModel = 0;
  lhv1.dwEmphasis = 0;

  DWORD samples = 0;
  // The encoder answers with how many samples it takes per chunk and how many bytes one chunk's
  // output may need; both buffers are sized from these.
  if (m_beInitStream(&m_config, &samples, &m_mp3BufferBytes, &m_stream) != BE_ERR_SUCCESSFUL) {
    m_stream = 0;
    throw static_cast<int>(kErrorStreamRefused);
  }
  m_samplesPerChunk = samples;
  m_samples.assign(m_samplesPerChunk, 0);
  m_mp3.assign(m_mp3BufferBytes, 0);
  m_resources |= kBuffers;

  CFileException error;
  // modeCreate truncates an existing file of that name.
  if (!m_targetFile.Open(target, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary, &error))
    throw static_cast<int>(kErrorTargetNotCreated);
  m_resources |= kTargetOpen;
  m_resources &= ~kFormatBuffer;
}

bool CMp3Compressor::EncodeChunk() {
  const long got = m_input.Read(m_samples.data(), static_cast<long>(m_samplesPerChunk));
  if (got < 0) {
    m_inputFailure = m_input.Failure();
    throw static_cast<int>(kErrorSourceUnreadable);
  }
  if (got > 0) {
    DWORD written = 0;
    if (m_beEncodeChunk(m_stream, static_cast<DWORD>(got), m_samples.data(), m_mp3.data(), &written) !=
        BE_ERR_SUCCESSFUL) {
      throw static_cast<int>(kErrorEncodeFailed);
    }
    // A failing write throws a CFileException, which the thread loop turns into a full-disk or
    // unexpected-error report.
    m_targetFile.Write(m_mp3.data(), written);
  }
  m_percent = m_input.Percent();
  // Only a short read at the end of the source returns false and moves the job on to WriteTag. A
  // source that is an exact number of chunks needs one more call, which reads 0.
  return static_cast<DWORD>(got) == m_samplesPerChunk;
}

void CMp3Compressor::WriteTag() {
  DWORD written = 0;
  // Deinit flushes the frames the encoder still holds, so they are written before the tag.
  if (m_beDeinitStream(m_stream, m_mp3.data(), &written) == BE_ERR_SUCCESSFUL && written > 0) {
    m_targetFile.Write(m_mp3.data(), written);
  }
  m_beCloseStream(m_stream);
  m_stream = 0;
  // ID3v1 layout: "TAG", then title, artist and album of 30 bytes each, a 4-byte year, a 28-byte
  // comment, a zero byte and the track number (the v1.1 form), and last the genre byte.
  BYTE tag[128] = {};
  std::memcpy(tag, "TAG", 3);
  PutField(tag + 3, 30, m_title);
  PutField(tag + 33, 30, m_artist);
  PutField(tag + 63, 30, m_album);
  PutField(tag + 93, 4, m_date.Format("%Y"));
  PutField(tag + 97, 28, m_comment);
  tag[125] = 0;
  // Only the low byte is kept, so track 258 would be stored as 2.
  tag[126] = static_cast<BYTE>(m_track & 0xFF);
  tag[127] = m_genre;
  m_targetFile.Write(tag, sizeof tag);
}

void CMp3Compressor::Close() {
  if (m_resources & kTargetOpen) {
    // A close error is dropped, so the reader, buffers and stream are still released and the done
    // event is still set.
    try {
      m_targetFile.Close();
    } catch (CException* exception) {
      exception->Delete();
    }
  }
  if (m_resources & kSourceOpen) m_input.Close();
  if (m_resources & kBuffers) {
    m_samples.clear();
    m_mp3.clear();
  }
  if (m_stream != 0) {
    m_beCloseStream(m_stream);
    m_stream = 0;
  }
  // The done event is set on every close, whether the job finished, failed or was stopped.
  m_doneEvent.SetEvent();
  m_resources = 0;
}
