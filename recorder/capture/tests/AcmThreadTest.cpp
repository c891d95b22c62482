// The conversion worker: PCM WAV files to Microsoft ADPCM, decoded again by sox and compared with the
// source and with sox's own ADPCM coding.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/cd/testing/CdImageFixture.h"
#include "platform/core/testing/TestSandbox.h"
#include "platform/core/testing/RunShell.h"
#include "recorder/capture/AcmThread.h"
#include "recorder/capture/WorkerReport.h"
#include "recorder/capture/tests/CaptureTestSupport.h"

namespace {

using qh::cd::testing::RunCommand;

// Returns interleaved samples as floats whatever the file's sample format, so files of different
// encodings can be compared.
std::vector<float> Samples(const std::string& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  EXPECT_NE(file, nullptr) << path;
  // A file that cannot be opened yields no samples, after the failure has been recorded.
  if (file == nullptr) return {};
  std::vector<float> samples(static_cast<size_t>(info.frames * info.channels));
  sf_readf_float(file, samples.data(), info.frames);
  sf_close(file);
  return samples;
}

double SnrDb(const std::vector<float>& reference, const std::vector<float>& other) {
  // Only the common length is compared, since decoded ADPCM is padded to whole blocks.
  size_t count = std::min(reference.size(), other.size());
  double signal = 0, noise = 0;
  for (size_t i = 0; i < count; ++i) {
    signal += reference[i] * reference[i];
    noise += (reference[i] - other[i]) * (reference[i] - other[i]);
  }
  // The tiny term keeps identical signals from dividing by zero.
  return 10 * std::log10(signal / (noise + 1e-12));
}

// Top-level chunks of a RIFF file: id and body.
std::vector<std::pair<std::string, std::string>> Chunks(const std::string& bytes, size_t from = 12, size_t to = 0) {
  std::vector<std::pair<std::string, std::string>> chunks;
  if (to == 0) to = bytes.size();
  // The loop stops when fewer than eight bytes remain for a chunk header.
  for (size_t at = from; at + 8 <= to;) {
    uint32_t size;
    std::memcpy(&size, bytes.data() + at + 4, 4);
    chunks.emplace_back(bytes.substr(at, 4), bytes.substr(at + 8, size));
    // An odd body is followed by one pad byte that its size does not count.
    at += 8 + size + (size & 1);
  }
  return chunks;
}

class AcmThreadTest : public ::testing::Test {
 protected:
  std::unique_ptr<CAcmThread> Start() {
    // The thread is created suspended so its priority is set before it runs.
    auto worker = std::make_unique<CAcmThread>(window_.hwnd());
    EXPECT_TRUE(worker->CreateThread(CREATE_SUSPENDED));
    worker->SetThreadPriority(THREAD_PRIORITY_BELOW_NORMAL);
    worker->ResumeThread();
    return worker;
  }
  bool Finish(CAcmThread& worker) {
    int done = 0;
    // IsBusy sets done to 1 once the job is finished. An error code ends the wait too, and Finish
    // then reports false.
    bool ended = capture_test::PumpUntil([&] {
      // Reported progress never exceeds 100.
      EXPECT_LE(worker.IsBusy(&done), 100);
      return done == 1 || worker.GetErrorCode() != 0;
    });
    return ended && done == 1;
  }
  // Stop is called, then the thread must end within the worker's own wait limit.
  void End(std::unique_ptr<CAcmThread>& worker) {
    worker->Stop();
    EXPECT_EQ(WaitForSingleObject(worker->m_hThread, CCompressionWorker::kEndWaitMs), WAIT_OBJECT_0);
  }
  // This is the sandbox's drive C seen from the host, the same file Path names as C:\.
  std::string Host(const char* name) { return sandbox_.HostPath(std::string("C/") + name); }
  static CString Path(const char* name) { return CString("C:\\") + name; }

  qh::testing::TestSandbox sandbox_;
  capture_test::MessageWindow window_;
};

TEST_F(AcmThreadTest, TheAdpcmCodecIsFoundByItsTag) {
  EXPECT_NE(CAcmThread::FindAcmCodec(WAVE_FORMAT_ADPCM), nullptr);
  // Another tag finds no codec.
  EXPECT_EQ(CAcmThread::FindAcmCodec(0x55), nullptr);
}

struct AdpcmCase {
  const char* name;
  int rate, channels;
  double seconds;
};

class AdpcmConversionTest : public AcmThreadTest, public ::testing::WithParamInterface<AdpcmCase> {};

TEST_P(AdpcmConversionTest, DecodesCloseToTheSourceAsSoxsOwnCodingDoes) {
  const AdpcmCase& c = GetParam();
  capture_test::MakeWav(Host("pcm.wav"), c.rate, c.channels, 16, c.seconds);
  auto worker = Start();
  ASSERT_TRUE(worker->AddJob(Path("pcm.wav"), Path("adpcm.wav"), WAVE_FORMAT_PCM, WAVE_FORMAT_ADPCM, "Song",
                             "Artist", "Quaverhouse"));
  ASSERT_TRUE(Finish(*worker));
  // The status begins with the codec's own name.
  EXPECT_EQ(worker->GetStatus().Left(25), "MS-ADPCM Codec Version 01");
  // sox's ADPCM coding of the same source is the yardstick; both ADPCM files are decoded to 16-bit
  // PCM by sox.
  RunCommand("sox '" + Host("pcm.wav") + "' -e ms-adpcm '" + Host("sox-adpcm.wav") + "'");
  RunCommand("sox '" + Host("adpcm.wav") + "' -e signed-integer -b 16 '" + Host("ours-decoded.wav") + "'");
  RunCommand("sox '" + Host("sox-adpcm.wav") + "' -e signed-integer -b 16 '" + Host("sox-decoded.wav") + "'");
  std::vector<float> source = Samples(Host("pcm.wav"));
  std::vector<float> ours = Samples(Host("ours-decoded.wav"));
  std::vector<float> theirs = Samples(Host("sox-decoded.wav"));
  // Decoding loses no samples of the source.
  EXPECT_GE(ours.size(), source.size());
  // At most 2048 frames more than the source, the padding of its last block.
  EXPECT_LT(ours.size(), source.size() + 2048u * c.channels);  // the last block is padded
  double oursDb = SnrDb(source, ours);
  double soxDb = SnrDb(source, theirs);
  // libsndfile's coder searches less than sox's: a little more noise, never a broken block.
  EXPECT_GT(oursDb, 25.0);
  // Our coding stays within 12 dB of sox's own coding.
  EXPECT_GT(oursDb, soxDb - 12.0) << "sox: " << soxDb;
  End(worker);
}

INSTANTIATE_TEST_SUITE_P(Formats, AdpcmConversionTest,
                         ::testing::Values(AdpcmCase{"stereo_44k", 44100, 2, 4.3}, AdpcmCase{"mono_22k", 22050, 1, 2.0},
                                           AdpcmCase{"shorter_than_a_block", 44100, 2, 0.4}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AcmThreadTest, TheInfoListFollowsTheDataWithEvenSizedTexts) {
  capture_test::MakeWav(Host("pcm.wav"), 44100, 2, 16, 1.0);
  auto worker = Start();
  ASSERT_TRUE(worker->AddJob(Path("pcm.wav"), Path("a.wav"), WAVE_FORMAT_PCM, WAVE_FORMAT_ADPCM, "Four", "Five5",
                             "Quaverhouse"));
  ASSERT_TRUE(Finish(*worker));
  std::string bytes = qh::testing::ReadHostFile(Host("a.wav"));
  uint32_t riffSize;
  std::memcpy(&riffSize, bytes.data() + 4, 4);
  // The RIFF size plus its eight-byte header is the file's length.
  EXPECT_EQ(riffSize + 8, bytes.size());
  auto chunks = Chunks(bytes);
  ASSERT_EQ(chunks.size(), 3u);
  EXPECT_EQ(chunks[0].first, "fmt ");
  // An 18-byte WAVEFORMATEX followed by 32 bytes of ADPCM extension.
  EXPECT_EQ(chunks[0].second.size(), 50u);
  EXPECT_EQ(chunks[1].first, "data");
  EXPECT_EQ(chunks[2].first, "LIST");
  EXPECT_EQ(chunks[2].second.substr(0, 4), "INFO");
  // The INFO entries start after the four-byte form type.
  auto info = Chunks(chunks[2].second, 4, chunks[2].second.size());
  ASSERT_EQ(info.size(), 3u);
  EXPECT_EQ(info[0].first, "ISFT");
  // Each text ends with a NUL and is padded to an even size. For example, 11 letters + NUL = 12,
  // Four + NUL = 5 padded to 6, and Five5 + NUL = 6.
  EXPECT_EQ(info[0].second, std::string("Quaverhouse\0", 12));
  EXPECT_EQ(info[1].first, "INAM");
  EXPECT_EQ(info[1].second, std::string("Four\0\0", 6));
  EXPECT_EQ(info[2].first, "IART");
  EXPECT_EQ(info[2].second, std::string("Five5\0", 6));
  End(worker);
}

TEST_F(AcmThreadTest, ChunksAfterTheDataAreNotConverted) {
  capture_test::MakeWav(Host("plain.wav"), 44100, 2, 16, 2.5);
  qh::testing::WriteHostFile(Host("tagged.wav"), qh::testing::ReadHostFile(Host("plain.wav")));
  // A 70000-byte chunk follows the data; if it were read as audio, t.wav would differ from p.wav.
  capture_test::AppendChunk(Host("tagged.wav"), "LIST", std::string(70000, '\x55'));
  auto worker = Start();
  // Tags 1 and 2 are WAVE_FORMAT_PCM and WAVE_FORMAT_ADPCM.
  ASSERT_TRUE(worker->AddJob(Path("plain.wav"), Path("p.wav"), 1, 2, "t", "a", "s"));
  ASSERT_TRUE(Finish(*worker));
  ASSERT_TRUE(worker->AddJob(Path("tagged.wav"), Path("t.wav"), 1, 2, "t", "a", "s"));
  ASSERT_TRUE(Finish(*worker));
  EXPECT_TRUE(qh::testing::ReadHostFile(Host("p.wav")) == qh::testing::ReadHostFile(Host("t.wav")));
  End(worker);
}

TEST_F(AcmThreadTest, ASourceOfAnotherFormatFailsWithCode7) {
  // A 4-bit ADPCM file is given to the worker as a PCM source.
  capture_test::MakeWav(Host("adpcm.wav"), 44100, 2, 4, 0.5, "ms-adpcm");
  auto worker = Start();
  ASSERT_TRUE(worker->AddJob(Path("adpcm.wav"), Path("x.wav"), WAVE_FORMAT_PCM, WAVE_FORMAT_ADPCM, "", "", ""));
  EXPECT_FALSE(Finish(*worker));
  EXPECT_EQ(worker->GetErrorCode(), 7);
  ASSERT_TRUE(capture_test::PumpUntil([&] { return !window_.posted.empty(); }));
  EXPECT_EQ(TakeWorkerErrorText(window_.posted[0].lParam),
            "An error (Code 7) occurred in the AcmThread. Please contact Tech Support with this number for assistance.");
  // After an error the thread ends without Stop.
  EXPECT_EQ(WaitForSingleObject(worker->m_hThread, 5000), WAIT_OBJECT_0);
}

// A PCM file with the extensible header (ffmpeg writes it for a mono file on the front-left channel)
// is PCM to the worker: converted, not refused with code 7.
TEST_F(AcmThreadTest, AnExtensiblePcmSourceIsConvertedAsPcm) {
  if (!qh::testing::HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is missing";
  RunCommand("ffmpeg -v error -y -f lavfi -i sine=f=440:d=1:r=22050 -af 'pan=FL|c0=c0' -c:a pcm_s16le '" +
             Host("extensible.wav") + "'");
  // Offset 20 is the fmt body's format tag, after the 12-byte RIFF header and the 8-byte chunk
  // header; FE FF is the extensible tag stored little-endian.
  ASSERT_EQ(qh::testing::ReadHostFile(Host("extensible.wav")).substr(20, 2), "\xFE\xFF");
  auto worker = Start();
  ASSERT_TRUE(worker->AddJob(Path("extensible.wav"), Path("adpcm.wav"), WAVE_FORMAT_PCM, WAVE_FORMAT_ADPCM, "Song",
                             "Artist", "Quaverhouse"));
  EXPECT_TRUE(Finish(*worker)) << "code " << worker->GetErrorCode();
  EXPECT_EQ(worker->GetErrorCode(), 0);
  std::vector<float> source = Samples(Host("extensible.wav"));
  RunCommand("sox '" + Host("adpcm.wav") + "' -e signed-integer -b 16 '" + Host("decoded.wav") + "'");
  std::vector<float> decoded = Samples(Host("decoded.wav"));
  EXPECT_GE(decoded.size(), source.size());
  EXPECT_GT(SnrDb(source, decoded), 25.0);
  End(worker);
}

TEST_F(AcmThreadTest, StopDuringAConversionClosesTheFilesAndEndsTheThread) {
  // Two minutes of audio, so the job is still running when it is stopped.
  capture_test::MakeWav(Host("long.wav"), 44100, 2, 16, 120.0);
  auto worker = Start();
  ASSERT_TRUE(worker->AddJob(Path("long.wav"), Path("l.wav"), 1, 2, "", "", ""));
  int done = 0;
  ASSERT_TRUE(capture_test::PumpUntil([&] { return worker->IsBusy(&done) > 0; }));
  // A second job is refused while one is running.
  EXPECT_FALSE(worker->AddJob(Path("long.wav"), Path("m.wav"), 1, 2, "", "", ""));
  worker->Stop();
  EXPECT_EQ(WaitForSingleObject(worker->m_hThread, 5000), WAIT_OBJECT_0);
  // The done event is signalled after a stop too, while done stays 0 because the job never
  // finished.
  EXPECT_EQ(WaitForSingleObject(worker->m_doneEvent, 0), WAIT_OBJECT_0);
  EXPECT_EQ(done, 0);
  EXPECT_LT(worker->IsBusy(&done), 100);
  std::string partial = qh::testing::ReadHostFile(Host("l.wav"));
  uint32_t dataSize;
  // 12 bytes of RIFF header + 8 of fmt header + 50 of fmt body + 4 for the data id reach the data
  // chunk's size field.
  std::memcpy(&dataSize, partial.data() + 12 + 8 + 50 + 4, 4);
  EXPECT_EQ(dataSize, 0u);  // chunk sizes are not fixed after a stop
}

}  // namespace
