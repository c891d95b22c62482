// Ripping tracks of generated images through the built-in CD-extraction control.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

#include "platform/cd/CdExtractionControl.h"
#include "platform/cd/TrackExtractor.h"
#include "platform/cd/testing/CdImageFixture.h"
#include "platform/com/Bstr.h"
#include "platform/com/Variant.h"
#include "platform/core/testing/SmallDisk.h"
#include "platform/core/testing/TestSandbox.h"

namespace qh::cd {
namespace {

struct Event {
  DISPID id;
  LONG value;
};

// Collects the control's events and lets the test wait for the end of a track.
class EventLog {
 public:
  // The sink is called from the control's extraction thread, so every access to events_ goes
  // through mutex_, and notify_all wakes any WaitFor.
  CdExtractionControl::EventSink Sink() {
    return [this](DISPID id, LONG value) {
      std::lock_guard<std::mutex> lock(mutex_);
      events_.push_back({id, value});
      changed_.notify_all();
    };
  }
  // True once an event with this id is in the log, including one logged before the call; false
  // after 20 seconds without it.
  bool WaitFor(DISPID id) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] {
      for (const Event& event : events_) {
        if (event.id == id) return true;
      }
      return false;
    });
  }
  std::vector<Event> Events() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Event> events_;
};

class ExtractionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sandbox_.AddDrive('E', 0xCD00CD00, "AUDIO_CD", DRIVE_CDROM);
    // Track 1 is data, so the audio tracks are 2 (3.3 s, 248 frames) and 3 (1.5 s); E: is the only
    // CD-ROM drive, the one SelectDrive(0) reaches.
    image_ = testing::MakeCdImage(sandbox_.Root(), "mixed", {{false, 2.0, 0}, {true, 3.3, 440}, {true, 1.5, 660}});
    // The control reads whatever QH_CDROM names, here the generated cue sheet; TearDown removes it
    // so later tests start without a source.
    setenv("QH_CDROM", image_.cuePath.c_str(), 1);
    control_.SetEventSink(log_.Sink());
  }
  void TearDown() override { unsetenv("QH_CDROM"); }

  qh::testing::TestSandbox sandbox_;
  testing::CdImage image_;
  EventLog log_;
  CdExtractionControl control_;
};

TEST_F(ExtractionTest, ExtractedTrackHoldsTheImageBytesAndProgressRisesToTheEnd) {
  ASSERT_EQ(control_.SelectDrive(0), 0);
  ASSERT_EQ(control_.SetCopyType(0), 0);
  EXPECT_EQ(control_.TrackStart(2), image_.trackFrames[1]);
  EXPECT_EQ(control_.TrackLength(2), image_.trackLengths[1]);
  // The DOS path C:\track02.wav lands in the sandbox's C folder on the host, which is where the
  // checks below read it.
  ASSERT_EQ(control_.ExtractTrack(2, "C:\\track02.wav"), 0);
  ASSERT_TRUE(log_.WaitFor(CdExtractionControl::kEventTrackDone));

  std::string wav = qh::testing::ReadHostFile(sandbox_.HostPath("C/track02.wav"));
  std::string pcm = testing::TrackBytes(image_, 2);
  EXPECT_EQ(wav.substr(0, 44), CdWavHeader(static_cast<uint32_t>(pcm.size())));
  // EXPECT_TRUE prints only the message on a mismatch, not the two sample buffers.
  EXPECT_TRUE(wav.substr(44) == pcm) << "the file differs from the image's track";
  std::string wavPath = sandbox_.HostPath("C/track02.wav");
  EXPECT_EQ(testing::RunCommand("soxi -r '" + wavPath + "'"), "44100\n");
  EXPECT_EQ(testing::RunCommand("soxi -c '" + wavPath + "'"), "2\n");
  // soxi -s counts samples per channel at 4 bytes per stereo sample, so 248 frames of 2352 bytes
  // give 145824.
  EXPECT_EQ(testing::RunCommand("soxi -s '" + wavPath + "'"), std::to_string(pcm.size() / 4) + "\n");

  std::vector<Event> events = log_.Events();
  ASSERT_GE(events.size(), 4u);
  EXPECT_EQ(events.front().id, CdExtractionControl::kEventRunning);
  EXPECT_EQ(events[events.size() - 2].id, CdExtractionControl::kEventStopped);
  EXPECT_EQ(events.back().id, CdExtractionControl::kEventTrackDone);
  LONG last = -1;
  // Every event between the first and the last two must be progress, strictly rising, and the last
  // of them must be 1000.
  for (size_t i = 1; i + 2 < events.size(); ++i) {
    EXPECT_EQ(events[i].id, CdExtractionControl::kEventProgress);
    EXPECT_GT(events[i].value, last);
    last = events[i].value;
  }
  EXPECT_EQ(last, 1000);
}

TEST_F(ExtractionTest, MethodsByDispatchIdTakeArgumentsInReverseOrder) {
  ScopedVariant drive(static_cast<LONG>(0));
  // One argument: the drive index is given as a LONG even though method 4 takes a short, and the
  // call must still succeed.
  DISPPARAMS one{&drive.get(), nullptr, 1, 0};
  VARIANT result;
  ASSERT_EQ(control_.Invoke(4, &one, &result), S_OK);
  EXPECT_EQ(result.vt, VT_I2);
  EXPECT_EQ(result.iVal, 0);

  VARIANT args[2];
  args[0].vt = VT_BSTR;  // last argument first
  args[0].bstrVal = AnsiToBstr("C:\\t3.wav");
  args[1].vt = VT_I2;
  args[1].iVal = 3;
  // rgvarg holds the arguments last first, so the path is args[0] and the track args[1]; two
  // arguments, none named.
  DISPPARAMS two{args, nullptr, 2, 0};
  ASSERT_EQ(control_.Invoke(6, &two, &result), S_OK);
  EXPECT_EQ(result.iVal, 0);
  ASSERT_TRUE(log_.WaitFor(CdExtractionControl::kEventTrackDone));
  EXPECT_TRUE(qh::testing::ReadHostFile(sandbox_.HostPath("C/t3.wav")).substr(44) == testing::TrackBytes(image_, 3));
  SysFreeString(args[0].bstrVal);

  // An unknown dispatch id, then method 6 called with one argument where it takes two.
  EXPECT_EQ(control_.Invoke(99, nullptr, &result), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(control_.Invoke(6, &one, &result), DISP_E_BADPARAMCOUNT);
}

TEST_F(ExtractionTest, RefusalsGiveTheControlsErrorCodes) {
  // Refusals come back only as return codes; none of them raises an event, as the final check
  // confirms.
  EXPECT_EQ(control_.ExtractTrack(2, "C:\\x.wav"), CdExtractionControl::kErrorDriveInUse);  // no drive chosen
  EXPECT_EQ(control_.SelectDrive(1), CdExtractionControl::kErrorDriveInUse);                // one CD drive only
  ASSERT_EQ(control_.SelectDrive(0), 0);
  EXPECT_EQ(control_.ExtractTrack(1, "C:\\x.wav"), CdExtractionControl::kErrorNoSuchTrack);  // a data track
  EXPECT_EQ(control_.ExtractTrack(9, "C:\\x.wav"), CdExtractionControl::kErrorNoSuchTrack);
  EXPECT_EQ(control_.ExtractTrack(2, "Q:\\x.wav"), CdExtractionControl::kErrorTarget);
  EXPECT_EQ(control_.TrackStart(9), -1);
  EXPECT_NE(control_.SetCopyType(3), 0);
  // A control created after this reads the new QH_CDROM when it selects its drive, and the missing
  // cue sheet makes SelectDrive fail.
  setenv("QH_CDROM", "/nowhere/disc.cue", 1);
  CdExtractionControl other;
  EXPECT_EQ(other.SelectDrive(0), CdExtractionControl::kErrorDriveInUse);
  EXPECT_TRUE(log_.Events().empty());
}

// The control says how a track ended, before its track-done event: a disc that cannot be read (the
// image cut with dd in the middle of track 2) is told apart from a disk that is full (a 128 KiB tmpfs).
class TrackEndTest : public ExtractionTest {
 protected:
  // Each call uses its own control and log, so the source set here is the one that gets opened;
  // after track-done, both the accessor and method 20 must report `end`.
  void ExpectTheTrackEnd(const std::string& cue, const char* target, LONG end) {
    setenv("QH_CDROM", cue.c_str(), 1);
    EventLog events;
    CdExtractionControl control;
    control.SetEventSink(events.Sink());
    ASSERT_EQ(control.SelectDrive(0), 0);
    ASSERT_EQ(control.ExtractTrack(2, target), 0);
    ASSERT_TRUE(events.WaitFor(CdExtractionControl::kEventTrackDone));
    EXPECT_EQ(control.LastTrackEnd(), end);
    VARIANT result;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    ASSERT_EQ(control.Invoke(20, &none, &result), S_OK);
    EXPECT_EQ(result.vt, VT_I4);
    EXPECT_EQ(result.lVal, end) << "method 20 says the same";
  }
};

TEST_F(TrackEndTest, TheControlTellsAWholeTrackFromAnUnreadableDisc) {
  // Keeps 100 frames of track 2: the first 75-frame read succeeds and the second fails.
  const testing::CdImage cut = testing::CutCopy(image_, "cut", image_.trackFrames[1] + 100);
  {
    SCOPED_TRACE("whole");
    ExpectTheTrackEnd(image_.cuePath, "C:\\whole.wav", CdExtractionControl::kTrackWhole);
  }
  {
    SCOPED_TRACE("unreadable");
    ExpectTheTrackEnd(cut.cuePath, "C:\\cut.wav", CdExtractionControl::kTrackUnreadable);
  }
}

TEST_F(TrackEndTest, TheControlTellsAFullDisk) {
  std::filesystem::create_directories(sandbox_.HostPath("C/small"));
  // 131072 bytes holds less than track 2's 583296 bytes of samples, so a write runs out of space
  // partway through.
  qh::testing::SmallDisk disk(sandbox_.HostPath("C/small"), 128 * 1024);
  if (!disk.Mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
  ExpectTheTrackEnd(image_.cuePath, "C:\\small\\full.wav", CdExtractionControl::kTrackDiskFull);
}

TEST_F(ExtractionTest, StopEndsTheExtractionWithoutTrackDone) {
  std::atomic<bool> stop{false};
  auto disc = CdDisc::Open(image_.cuePath, nullptr);
  ASSERT_TRUE(disc);
  ExtractRequest request;
  request.track = 2;
  request.hostPath = sandbox_.HostPath("C/stopped.wav");
  request.stop = &stop;
  std::vector<long> seen;
  // Raising the stop flag at the first progress report ends the loop before the second read, so
  // exactly one second of frames reaches the file.
  request.progress = [&](long permille) {
    seen.push_back(permille);
    stop = true;
  };
  EXPECT_EQ(ExtractTrack(*disc, request), ExtractResult::Stopped);
  ASSERT_EQ(seen.size(), 1u);
  std::string wav = qh::testing::ReadHostFile(request.hostPath);
  // The file stays a valid WAV of what was read: one second of audio.
  EXPECT_EQ(wav.size(), 44u + 75 * 2352);
  EXPECT_EQ(wav.substr(0, 44), CdWavHeader(75 * 2352));

  // Stop may land before or after the rip ends, so the expected last event depends on whether
  // progress had already reached 1000.
  ASSERT_EQ(control_.SelectDrive(0), 0);
  ASSERT_EQ(control_.ExtractTrack(2, "C:\\s.wav"), 0);
  EXPECT_EQ(control_.Stop(), 0);
  EXPECT_FALSE(control_.IsRunning());
  std::vector<Event> events = log_.Events();
  ASSERT_FALSE(events.empty());
  // A stop that came before the end raises no track-done; a track that was already complete does.
  bool complete = events.size() >= 3 && events[events.size() - 3].value == 1000;
  EXPECT_EQ(events.back().id, complete ? CdExtractionControl::kEventTrackDone : CdExtractionControl::kEventStopped);
}

}  // namespace
}  // namespace qh::cd
