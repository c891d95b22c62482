// The MP3 worker: encodes sox-made WAV files through lame_enc.so; the MP3s are decoded by mpg123.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/cd/testing/CdImageFixture.h"
#include "platform/core/testing/TestSandbox.h"
#include "recorder/capture/Mp3Compressor.h"
#include "recorder/capture/WorkerReport.h"
#include "recorder/capture/tests/CaptureTestSupport.h"

namespace {

using qh::cd::testing::RunCommand;

// Host names a file in the sandbox's C folder as the test process sees it, and Path names the same
// file as the worker sees it. For example, "song.wav" is C:\song.wav to the worker. The window
// collects whatever the worker posts.
class Mp3CompressorTest : public ::testing::Test {
 protected:
  // The thread is created suspended so that its priority is set before it runs any code, and only
  // then resumed. A test can pass a module name that does not exist to reach the encoder failure.
  std::unique_ptr<CMp3Compressor> Start(const char* module = "lame_enc.dll") {
    auto worker = std::make_unique<CMp3Compressor>(window_.hwnd(), module);
    EXPECT_TRUE(worker->CreateThread(CREATE_SUSPENDED));
    EXPECT_TRUE(worker->SetThreadPriority(THREAD_PRIORITY_BELOW_NORMAL));
    worker->ResumeThread();
    return worker;
  }
  // Polls as the compress dialog does; true when the job finished with its done flag.
  bool Finish(CMp3Compressor& worker) {
    // IsBusy writes through this pointer, and the value is 1 once the job has ended well.
    int done = 0;
    // Each poll also checks that the percentage stays within 0..100. The wait stops on done or on
    // a nonzero error code, so a failing job does not run out PumpUntil's limit. The result is
    // false after a timeout or an error.
    bool ended = capture_test::PumpUntil([&] {
      int percent = worker.IsBusy(&done);
      EXPECT_GE(percent, 0);
      EXPECT_LE(percent, 100);
      return done == 1 || worker.GetErrorCode() != 0;
    });
    return ended && done == 1;
  }
  // The object is destroyed only after the thread has signalled its end within the worker's own
  // wait limit.
  void End(std::unique_ptr<CMp3Compressor>& worker) {
    worker->Stop();
    EXPECT_EQ(WaitForSingleObject(worker->m_hThread, CCompressionWorker::kEndWaitMs), WAIT_OBJECT_0);
    worker.reset();
  }
  std::string Host(const char* name) { return sandbox_.HostPath(std::string("C/") + name); }
  static CString Path(const char* name) { return CString("C:\\") + name; }
  // Samples per channel of a decoded MP3.
  long DecodedSamples(const char* mp3) {
    std::string wav = Host("decoded.wav");
    // The name decoded.wav is reused, so later soxi and sox calls in a test read the output of the
    // last decode.
    RunCommand("mpg123 -q -w '" + wav + "' '" + Host(mp3) + "'");
    return std::stol(RunCommand("soxi -s '" + wav + "'"));
  }

  qh::testing::TestSandbox sandbox_;
  capture_test::MessageWindow window_;
};

// Encodes 3 s of stereo at 192000 bits per second, then checks the decoded length and the ID3v1
// tag in the last 128 bytes. The tag holds "TAG", then title 30, artist 30, album 30, year 4,
// comment 28, a zero byte, the track and the genre.
TEST_F(Mp3CompressorTest, EncodesAFileThatDecodesToItsLengthWithTheTag) {
  capture_test::MakeWav(Host("song.wav"), 44100, 2, 16, 3.0);
  auto worker = Start();
  // Only the year of this date is checked in the tag, at bytes 93..96.
  COleDateTime date(2004, 5, 6, 0, 0, 0);
  CString title30 = "Thirty characters of a title!!";
  ASSERT_EQ(title30.GetLength(), 30);
  // The album is longer than its 30-byte field and must come out cut. The 7 and 17 are expected
  // back at tag bytes 126 and 127.
  ASSERT_TRUE(worker->AddJob(Path("song.wav"), Path("song.mp3"), title30, "An Artist", "An Album That Is Far Too Long For The Field",
                             date, "a comment", 7, 17, 192000));
  ASSERT_TRUE(Finish(*worker));
  EXPECT_EQ(worker->GetErrorCode(), 0);
  EXPECT_EQ(worker->GetStatus(), "MP3 Encoder Version 3.100");
  int done = 0;
  // After the job has ended, IsBusy keeps reporting 100.
  EXPECT_EQ(worker->IsBusy(&done), 100);

  long samples = DecodedSamples("song.mp3");
  // 3 s at 44100 Hz is 132300 samples per channel. The upper bound adds 2880, which gives 135180.
  long source = 3 * 44100;
  // The coder's delay and its last frame's padding: the decoded length stays within a frame of it.
  EXPECT_GE(samples, source);
  EXPECT_LE(samples, source + 576 + 1152 + 1152);
  std::string mp3 = qh::testing::ReadHostFile(Host("song.mp3"));
  ASSERT_GT(mp3.size(), 128u);
  std::string tag = mp3.substr(mp3.size() - 128);
  EXPECT_EQ(tag.substr(0, 3), "TAG");
  EXPECT_EQ(tag.substr(3, 30), title30.GetString());  // filled to its width: no terminator
  // A shorter field is padded with zero bytes: "An Artist" has 9 characters, so 21 zeros fill the
  // 30.
  EXPECT_EQ(tag.substr(33, 30), std::string("An Artist") + std::string(21, '\0'));
  // The album is cut at exactly 30 bytes, so it keeps the space after "Long".
  EXPECT_EQ(tag.substr(63, 30), "An Album That Is Far Too Long ");
  EXPECT_EQ(tag.substr(93, 4), "2004");
  // The comment field is 28 bytes, which leaves byte 125 zero and byte 126 for the track, as in
  // ID3v1.1.
  EXPECT_EQ(tag.substr(97, 28), std::string("a comment") + std::string(19, '\0'));
  EXPECT_EQ(tag[125], '\0');
  EXPECT_EQ(tag[126], 7);
  EXPECT_EQ(tag[127], 17);
  // The id3v2 tool reads the same tag independently of the byte checks above.
  std::string listed = RunCommand("id3v2 -l '" + Host("song.mp3") + "'");
  EXPECT_NE(listed.find("Thirty characters of a title!!"), std::string::npos) << listed;
  EXPECT_NE(listed.find("An Artist"), std::string::npos);
  // No Xing or Info frame: the encoder was told to write no VBR header.
  EXPECT_EQ(mp3.find("Xing"), std::string::npos);
  EXPECT_EQ(mp3.find("Info"), std::string::npos);
  End(worker);
}

// The bit rate index of the first frame header.
int FirstFrameKbps(const std::string& mp3) {
  // These are the MPEG-1 Layer III bit rates in kbps, indexed by the 4-bit field of the header.
  // Indexes 0 and 15 give 0.
  static const int kbps[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
  for (size_t i = 0; i + 2 < mp3.size(); ++i) {
    // A frame starts with 0xFF, then a byte that is 0xFA or 0xFB (MPEG-1 Layer III, with or
    // without CRC). The high nibble of the third byte is the index. For example, 0xB0 gives index
    // 11 and 192.
    if (static_cast<unsigned char>(mp3[i]) == 0xFF && (static_cast<unsigned char>(mp3[i + 1]) & 0xFE) == 0xFA) {
      return kbps[(static_cast<unsigned char>(mp3[i + 2]) >> 4) & 15];
    }
  }
  // If no header is found, the result is -1, which no expected rate equals.
  return -1;
}

TEST_F(Mp3CompressorTest, BitRatesFrom64To320AreAcceptedAndOthersRefused) {
  capture_test::MakeWav(Host("mono.wav"), 44100, 1, 16, 0.5);
  auto worker = Start();
  COleDateTime date(2020, 1, 1, 0, 0, 0);
  // AddJob refuses a rate at once, without running a job, when it is below 64000, above 320000, or
  // 0.
  EXPECT_FALSE(worker->AddJob(Path("mono.wav"), Path("x.mp3"), "", "", "", date, "", 1, 0, 63999));
  EXPECT_FALSE(worker->AddJob(Path("mono.wav"), Path("x.mp3"), "", "", "", date, "", 1, 0, 320001));
  EXPECT_FALSE(worker->AddJob(Path("mono.wav"), Path("x.mp3"), "", "", "", date, "", 1, 0, 0));
  for (int kbps : {64, 80, 96, 112, 128, 160, 192, 224, 256, 320}) {
    // All the jobs run in turn on the same worker thread and overwrite rate.mp3. Each job must
    // finish before the next is added.
    ASSERT_TRUE(worker->AddJob(Path("mono.wav"), Path("rate.mp3"), "", "", "", date, "", 1, 0, kbps * 1000)) << kbps;
    ASSERT_TRUE(Finish(*worker)) << kbps;
    EXPECT_EQ(FirstFrameKbps(qh::testing::ReadHostFile(Host("rate.mp3"))), kbps);
  }
  End(worker);
}

// The two WAVs differ only in the chunks after the data chunk, and their tags are the same.
// Byte-identical MP3s show that the encoder stops at the data chunk's length.
TEST_F(Mp3CompressorTest, ChunksAfterTheDataAreNotEncoded) {
  capture_test::MakeWav(Host("plain.wav"), 44100, 2, 16, 1.0);
  std::string bytes = qh::testing::ReadHostFile(Host("plain.wav"));
  qh::testing::WriteHostFile(Host("tagged.wav"), bytes);
  // If these bytes were read as 16-bit stereo samples, they would add about 0.28 s (50000 / 4 /
  // 44100).
  capture_test::AppendChunk(Host("tagged.wav"), "LIST", std::string(50000, '\x7f'));
  capture_test::AppendChunk(Host("tagged.wav"), "id3 ", "ID3 junk that is not audio");
  auto worker = Start();
  COleDateTime date(2020, 1, 1, 0, 0, 0);
  ASSERT_TRUE(worker->AddJob(Path("plain.wav"), Path("plain.mp3"), "t", "a", "b", date, "", 1, 0, 128000));
  ASSERT_TRUE(Finish(*worker));
  ASSERT_TRUE(worker->AddJob(Path("tagged.wav"), Path("tagged.mp3"), "t", "a", "b", date, "", 1, 0, 128000));
  ASSERT_TRUE(Finish(*worker));
  EXPECT_TRUE(qh::testing::ReadHostFile(Host("plain.mp3")) == qh::testing::ReadHostFile(Host("tagged.mp3")));
  End(worker);
}

// WAVs the encoder cannot take as they are (sox writes them): converted on the way, each encodes to
// an MP3 that decodes to the source's length at the rate the encoder was given.
struct ConvertedSource {
  // The rate, channels, bits and encoding describe the WAV that sox makes. encodedRate and
  // encodedChannels describe what the decoded MP3 must have.
  const char* name;
  int rate, channels, bits;
  const char* encoding;
  int encodedRate;
  int encodedChannels;
};

// The fixture is inherited so that each parameter gets its own sandbox, window and worker.
class Mp3ConvertedSourceTest : public Mp3CompressorTest, public ::testing::WithParamInterface<ConvertedSource> {};

TEST_P(Mp3ConvertedSourceTest, EncodesToTheSourceLength) {
  const ConvertedSource& source = GetParam();
  capture_test::MakeWav(Host("source.wav"), source.rate, source.channels, source.bits, 1.0, source.encoding);
  auto worker = Start();
  COleDateTime date(2020, 1, 1, 0, 0, 0);
  ASSERT_TRUE(worker->AddJob(Path("source.wav"), Path("source.mp3"), "", "", "", date, "", 1, 0, 128000));
  ASSERT_TRUE(Finish(*worker)) << "code " << worker->GetErrorCode();
  EXPECT_EQ(worker->GetErrorCode(), 0);
  long samples = DecodedSamples("source.mp3");
  // The source lasts 1.0 s, so its sample count per channel equals the rate the encoder took. For
  // s24_96k, that is at least 48000 and at most 50880.
  EXPECT_GE(samples, source.encodedRate);
  EXPECT_LE(samples, source.encodedRate + 576 + 1152 + 1152);
  EXPECT_EQ(std::stol(RunCommand("soxi -r '" + Host("decoded.wav") + "'")), source.encodedRate);
  EXPECT_EQ(std::stol(RunCommand("soxi -c '" + Host("decoded.wav") + "'")), source.encodedChannels);
  // The sound survives the conversion: a sine at full level stays loud, not silence or noise.
  double peak = std::stod(RunCommand("sox '" + Host("decoded.wav") + "' -n stat 2>&1 | awk '/Maximum amplitude/ {print $3}'"));
  EXPECT_GT(peak, 0.3);
  EXPECT_LE(peak, 1.0);
  End(worker);
}

// Per the table, six channels come out as two, and both 96000 and 37800 Hz come out at 48000. Each
// case's name becomes its test name suffix.
INSTANTIATE_TEST_SUITE_P(
    Sources, Mp3ConvertedSourceTest,
    ::testing::Values(ConvertedSource{"eight_bit", 44100, 2, 8, "unsigned-integer", 44100, 2},
                      ConvertedSource{"s24_48k", 48000, 2, 24, "signed-integer", 48000, 2},
                      ConvertedSource{"s32_mono", 44100, 1, 32, "signed-integer", 44100, 1},
                      ConvertedSource{"float", 44100, 2, 32, "floating-point", 44100, 2},
                      ConvertedSource{"six_channels", 44100, 6, 16, "signed-integer", 44100, 2},
                      ConvertedSource{"s24_96k", 96000, 2, 24, "signed-integer", 48000, 2},
                      ConvertedSource{"odd_rate", 37800, 1, 16, "signed-integer", 48000, 1},
                      ConvertedSource{"adpcm", 44100, 2, 4, "ms-adpcm", 44100, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// A source that is no sound, or a target that cannot be made: the job fails and the owner is told in
// words what failed, never by a bare number.
TEST_F(Mp3CompressorTest, FailuresAreReportedInWords) {
  // These are random bytes under a .wav name, with nothing a WAV reader can parse as a header.
  RunCommand("head -c 50000 /dev/urandom > '" + Host("noise.wav") + "'");
  capture_test::MakeWav(Host("song.wav"), 44100, 2, 16, 0.2);
  // code is what GetErrorCode must return, and words must start the posted text.
  struct Case {
    const char* source;
    const char* target;
    int code;
    const char* words;
  } cases[] = {
      {"noise.wav", "noise.mp3", CMp3Compressor::kErrorSourceUnreadable, "The sound file C:\\noise.wav cannot be read as audio"},
      {"song.wav", "no\\such\\folder\\song.mp3", CMp3Compressor::kErrorTargetNotCreated,
       "The MP3 file for the song could not be created."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    // The list is cleared so that posted[0] is this case's message and not the previous one's.
    window_.posted.clear();
    // Each case gets a new worker, because after a failed job the thread ends by itself without
    // Stop, as the wait below shows.
    auto worker = Start();
    COleDateTime date(2020, 1, 1, 0, 0, 0);
    ASSERT_TRUE(worker->AddJob(Path(c.source), Path(c.target), "", "", "", date, "", 1, 0, 128000));
    EXPECT_FALSE(Finish(*worker));
    EXPECT_EQ(worker->GetErrorCode(), c.code);
    EXPECT_EQ(WaitForSingleObject(worker->m_hThread, 5000), WAIT_OBJECT_0);
    ASSERT_TRUE(capture_test::PumpUntil([&] { return !window_.posted.empty(); }));
    EXPECT_EQ(window_.posted[0].message, static_cast<UINT>(kMsgWorkerError));
    CString text = TakeWorkerErrorText(window_.posted[0].lParam);
    // Find returns 0 only when the expected words start the text.
    EXPECT_EQ(0, text.Find(c.words)) << text.GetString();
    EXPECT_EQ(-1, text.Find("error code")) << text.GetString();
  }
}

TEST_F(Mp3CompressorTest, AMissingEncoderEndsTheFirstJobWithTheEncoderMessage) {
  capture_test::MakeWav(Host("song.wav"), 44100, 2, 16, 0.2);
  // The job is accepted and the missing module is found only when the job runs. The message names
  // lame_enc.dll whatever module was passed.
  auto worker = Start("no_such_encoder.dll");
  COleDateTime date(2020, 1, 1, 0, 0, 0);
  ASSERT_TRUE(worker->AddJob(Path("song.wav"), Path("song.mp3"), "", "", "", date, "", 1, 0, 128000));
  EXPECT_FALSE(Finish(*worker));
  EXPECT_EQ(worker->GetErrorCode(), 21);
  ASSERT_TRUE(capture_test::PumpUntil([&] { return !window_.posted.empty(); }));
  EXPECT_EQ(TakeWorkerErrorText(window_.posted[0].lParam),
            "Error: There is a problem with the mp3 encoder (lame_enc.dll). Make sure this file was installed correctly "
            "and is not corrupted.");
  EXPECT_EQ(WaitForSingleObject(worker->m_hThread, 5000), WAIT_OBJECT_0);
}

TEST_F(Mp3CompressorTest, StopMidFileClosesEverythingAndEndsTheThread) {
  // The file is 60 s long, so the job is still running when Stop arrives.
  capture_test::MakeWav(Host("long.wav"), 44100, 2, 16, 60.0);
  auto worker = Start();
  COleDateTime date(2020, 1, 1, 0, 0, 0);
  ASSERT_TRUE(worker->AddJob(Path("long.wav"), Path("long.mp3"), "", "", "", date, "", 1, 0, 128000));
  int done = 0;
  // The stop is sent only once progress is above 0, so it lands mid-file.
  ASSERT_TRUE(capture_test::PumpUntil([&] { return worker->IsBusy(&done) > 0; }));
  // A second job is refused while one is running.
  EXPECT_FALSE(worker->AddJob(Path("long.wav"), Path("other.mp3"), "", "", "", date, "", 1, 0, 128000));
  worker->Stop();
  // Stopping still signals m_doneEvent and ends the thread.
  EXPECT_EQ(WaitForSingleObject(worker->m_doneEvent, 5000), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(worker->m_hThread, 5000), WAIT_OBJECT_0);
  EXPECT_LT(worker->IsBusy(&done), 100);
  EXPECT_EQ(done, 0);
  // A stopped job is neither done nor in error.
  EXPECT_EQ(worker->GetErrorCode(), 0);
  std::string partial = qh::testing::ReadHostFile(Host("long.mp3"));
  EXPECT_GT(partial.size(), 0u);
  // The partial MP3 stays on disk without the trailing tag, which only a finished job gets.
  EXPECT_NE(partial.substr(partial.size() - 128, 3), "TAG");
}

}  // namespace
