// Ripped tracks becoming songs (StoreRippedSongs) on a library whose disk filled up after the rip (a
// tmpfs of 1 MiB holding the database and the songs folder, filled before the song is added): the user
// hears that the disk is full, with the folder, and the track keeps its audio for another try; no row
// and no song file of it is left.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "dblib/QHDb.h"
#include "dblib/SongDbSchema.h"
#include "dblib/Storage.h"
#include "platform/cd/CdExtractionControl.h"
#include "platform/core/testing/SmallDisk.h"
#include "platform/core/testing/TestSandbox.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/StopSignals.h"
#include "recorder/capture/RippedSongs.h"
#include "recorder/capture/tests/CaptureTestSupport.h"

namespace {

namespace fs = std::filesystem;

void FillDisk(const std::string& hostFile) {
  std::ofstream filler(hostFile, std::ios::binary);
  const std::string block(4096, 'F');
  while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
  }
}

// Both rip dialogs tell the extraction control's codes through one table, each with its own texts.
TEST(RipErrorText, NamedCodesHaveTheirTextAndAnyOtherIsToldWithItsNumber) {
  const RipErrorTexts texts{"manager", "in use", "no digital audio", "layer", "code %d"};
  const std::pair<int, const char*> cases[] = {
      {qh::cd::CdExtractionControl::kErrorAspiManager, "manager"},
      {qh::cd::CdExtractionControl::kErrorDriveInUse, "in use"},
      {qh::cd::CdExtractionControl::kErrorNoDigitalAudio, "no digital audio"},
      {700, "layer"},
      {qh::cd::CdExtractionControl::kErrorNoSuchTrack, "code 701"},
      {qh::cd::CdExtractionControl::kErrorTarget, "code 702"},
      {267, "code 267"},
      {-1, "code -1"},
  };
  for (const auto& [code, text] : cases) EXPECT_EQ(RipErrorText(code, texts), CString(text)) << code;
}

TEST(RippedSongs, ALibraryDiskThatFilledAfterTheRipIsToldAndTheTrackKeepsItsAudio) {
  qh::testing::TestSandbox sandbox;
  fs::create_directories(sandbox.HostPath("C/Lib"));
  qh::testing::SmallDisk disk(sandbox.HostPath("C/Lib"), 1024 * 1024);
  if (!disk.Mounted()) GTEST_SKIP() << "no tmpfs can be mounted for the library (mounting needs root)";
  fs::create_directories(sandbox.HostPath("C/Lib/Songs"));
  CreateSongDatabase("C:\\Lib\\Quaverhouse.qhd");
  tQHDb db;
  ASSERT_EQ(1, db.Open("C:\\Lib\\Quaverhouse.qhd", TRUE, FALSE));
  tStorage storage(db.GetDatabase());
  ASSERT_EQ(0, storage.Init(db.GetExpectedVersion(), "C:\\Lib"));
  const std::string ripped = sandbox.HostPath("C/Lib/Songs/QHR1A2B.TMP");
  // sox names the format by the extension: the track is made as a WAV and takes the rip's name after.
  capture_test::MakeWav(ripped + ".wav", 44100, 2, 16, 1.0);
  fs::rename(ripped + ".wav", ripped);
  std::ifstream in(ripped, std::ios::binary);
  const std::string audio((std::istreambuf_iterator<char>(in)), {});
  ASSERT_GT(audio.size(), 44u);
  FillDisk(sandbox.HostPath("C/Lib/filler"));

  std::vector<std::string> boxes;
  qh::ui::ScopedMessageBoxAnswerer answer([](const qh::ui::MessageBoxRequest&) { return IDOK; });
  qh::ui::SetMessageBoxLogHook([&](const qh::ui::MessageBoxRequest& box) { boxes.push_back(box.text); });
  RippedDisc disc;
  disc.artist = "Someone";
  disc.album = "Full";
  disc.tracks.push_back({"C:\\Lib\\Songs\\QHR1A2B.TMP", 2, "Two", ""});
  const RippedSongTexts texts{"bad format", "not saved", "copy failed", "keep %d?", "full: %s, track %d, kept as %s"};
  EXPECT_EQ(0, StoreRippedSongs(disc, &db, &storage, qh::testing::TestSandbox::kSystemSerial, texts));
  qh::ui::SetMessageBoxLogHook(nullptr);

  EXPECT_EQ(boxes, std::vector<std::string>{"full: C:\\Lib, track 2, kept as C:\\Lib\\Songs\\QHR1A2B.TMP"});
  std::ifstream kept(ripped, std::ios::binary);
  EXPECT_EQ(audio, std::string((std::istreambuf_iterator<char>(kept)), {})) << "the track keeps its audio";
  fs::remove(sandbox.HostPath("C/Lib/filler"));
  EXPECT_EQ(0, db.CountSongs(""));
  std::vector<std::string> songs;
  for (const auto& entry : fs::directory_iterator(sandbox.HostPath("C/Lib/Songs"))) songs.push_back(entry.path().filename().string());
  EXPECT_EQ(songs, std::vector<std::string>{"QHR1A2B.TMP"}) << "no song file and no work file of it";
  db.Close();
}

}  // namespace

namespace {

// A rip cancelled and the program stopped by a signal before the user answered whether to keep the
// tracks: the question is answered by nobody, so nothing is stored and the ripped files (the only
// copies) stay. The signal stays with the process that took it: the case runs in one of its own.
TEST(RippedSongs, AStopSignalKeepsTheTracksOfACancelledRipWhereTheyAre) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  qh::testing::TestSandbox sandbox;
  const std::string host = sandbox.HostPath("ripped-track-01.wav");
  std::ofstream(host, std::ios::binary) << "RIFF";
  RippedDisc disc;
  disc.tracks.push_back(RippedTrack{CString(host.c_str()), 1, "Track 1", ""});
  RippedSongTexts texts;
  texts.keepAfterCancel = "Keep the %d tracks ripped?";
  EXPECT_EXIT(
      {
        alarm(30);
        if (!qh::ui::InstallStopSignals()) _exit(90);
        kill(getpid(), SIGTERM);
        while (qh::ui::StopSignalReceived() == 0) usleep(1000);
        const int stored = KeepRippedSongs(disc, RipEnd::kCancelled, nullptr, nullptr, 0, texts);
        _exit(stored == 0 && fs::exists(host) ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_TRUE(fs::exists(host));
}

}  // namespace
