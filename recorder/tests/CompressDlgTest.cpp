// The compress dialog: bitrate and compressor choices, songs compressed to MP3 through the real encoder
// module (decoded again by mpg123), a missing encoder, a song whose MP3 cannot take its place, and a
// dialog closed in the middle of a song.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "dblib/tests/NextDaoStepFails.h"
#include "platform/core/testing/SmallDisk.h"
#include "recorder/CompressDlg.h"
#include "recorder/RecorderDlg.h"
#include "recorder/RecorderIds.h"
#include "recorder/capture/tests/StoringFaults.h"
#include "recorder/tests/RecorderTestSupport.h"
#include "platform/core/testing/RunShell.h"

namespace qh::recorder::testing {
namespace {

namespace fs = std::filesystem;

// Ids of the compress dialog's controls that these tests read or click. They must match the ids
// the dialog uses, because each test finds its controls only through GetDlgItem with these values.
constexpr int kGo = 1100, kSlider = 1071, kCompressors = 1097, kCountText = 1101, kSongText = 1102,
              kBitrateText = 1103, kSongBar = 1099;

// Each test starts with a running recorder. The helpers add uncompressed songs, name their files
// on the host, read back a song's compression code, decode MP3s, and drive the compress dialog
// through a script.
class CompressDlgTest : public RecorderTest {
 protected:
  // A fatal failure in SetUp stops gtest from running the test body, so no test runs against a
  // recorder that did not start.
  void SetUp() override {
    RecorderTest::SetUp();
    ASSERT_TRUE(StartRecorder());
  }
  void TearDown() override {
    RecorderTest::TearDown();
  }
  // Builds the sandbox path of a song's file from a prefix, the id padded to ten digits and an
  // extension. For example, id 7 with "Song" and "wav" gives
  // "C/Quaverhouse/Songs/Song0000000007.wav" before HostPath maps it onto the host.
  std::string SongFile(LONG songId, const char* prefix, const char* extension) {
    char name[64];
    std::snprintf(name, sizeof name, "C/Quaverhouse/Songs/%s%010ld.%s", prefix, static_cast<long>(songId), extension);
    return sandbox->HostPath(name);
  }
  // Adds an uncompressed song (code ' ') with a media file of the given length. It uses EXPECT
  // rather than ASSERT, so the id still comes back when the file could not be made.
  LONG AddWavSong(const char* name, double seconds = 1.0) {
    LONG id = AddSong({.name = name, .artist = "Band", .album = "Record"});
    EXPECT_TRUE(MakeMediaFile(id, ' ', seconds));
    return id;
  }
  // Returns '?' when the song cannot be loaded, so a missing row never matches the ' ', 'R' or 'A'
  // codes the tests expect.
  char CodeOf(LONG songId) {
    auto song = Load(songId);
    return song ? song->SongCompression : '?';
  }
  // Lets the dialog's timer and the worker run until the condition holds (false after the time-out).
  static long DecodedSamples(const std::string& mp3) {
    // mpg123 decodes next to the MP3, and the decoded WAV is removed once it has been read. A
    // failed decode returns -1, which no expected count accepts.
    std::string wav = mp3 + ".decoded.wav";
    if (!qh::testing::ShellSucceeds("mpg123 -q -w '" + wav + "' '" + mp3 + "'")) return -1;
    std::string info = ReadHostFile(wav);
    fs::remove(wav);
    // Counts 4-byte frames after a 44-byte header. For example, 1 s of 44100 Hz 16-bit stereo is
    // 176400 + 44 bytes, which gives 44100 frames. A file of 44 bytes or less gives 0.
    return info.size() > 44 ? static_cast<long>((info.size() - 44) / 4) : 0;
  }
  // The handler runs inside DoModal, so the by-reference capture of finalText stays valid. The
  // count text is taken just before Cancel closes the dialog, which makes it the run's last word.
  // A null encoder keeps the dialog's own module.
  std::string RunDialog(std::function<void(CDialog&)> script, const char* encoder = nullptr) {
    std::string finalText;
    OnDialog(IDD_COMPRESS, [&](CDialog& dialog) {
      script(dialog);
      finalText = TextOf(dialog, kCountText);
      Click(dialog, IDCANCEL);
    });
    CCompressDlg compress(Db(), Storage());
    if (encoder != nullptr) compress.SetEncoderModule(encoder);
    compress.DoModal();
    return finalText;
  }
};

// Each case maps a stored bitrate to a slider position and caption. 128000 gives position 1 and
// 320000 gives position 4. 100000 matches no position, so the dialog falls back to position 3 at
// 256 kbps.
TEST_F(CompressDlgTest, StoredBitrateSetsTheSliderAndAnOddOneFallsBackToStudioQuality) {
  struct Case {
    int stored, position;
    const char* text;
  } cases[] = {{128000, 1, "MP3 Bitrate: 128 kbps (Near CD Quality)"},
               {320000, 4, "MP3 Bitrate: 320 kbps (Archival Quality)"},
               {100000, 3, "MP3 Bitrate: 256 kbps (Studio Quality)"}};
  for (const auto& c : cases) {
    // The profile is written before each opening because the dialog reads the bitrate when it
    // starts.
    EXPECT_TRUE(app->WriteProfileInt("Recorder", "Mp3Bitrate", c.stored));
    int position = 0;
    std::string text;
    std::vector<std::string> entries;
    bool goEnabled = true;
    RunDialog([&](CDialog& dialog) {
      position = static_cast<CSliderCtrl*>(dialog.GetDlgItem(kSlider))->GetPos();
      text = TextOf(dialog, kBitrateText);
      goEnabled = IsEnabled(dialog, kGo);
      auto* combo = static_cast<CComboBox*>(dialog.GetDlgItem(kCompressors));
      for (int i = 0; i < combo->GetCount(); ++i) {
        CString entry;
        combo->GetLBText(i, entry);
        entries.push_back(entry.str());
      }
      // The compressor list ends with MP3, and that last entry is the one chosen.
      EXPECT_EQ(combo->GetCount() - 1, combo->GetCurSel()) << "MP3 is chosen";
    });
    EXPECT_EQ(c.position, position) << c.stored;
    EXPECT_EQ(c.text, text);
    EXPECT_FALSE(goEnabled) << "no song to compress";
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ("MP3", entries.back());
    // Closing writes back the bitrate the dialog shows. The odd case therefore leaves 256000
    // behind, while the others keep what was stored.
    EXPECT_EQ(c.position == 3 ? 256000 : c.stored,
              static_cast<int>(app->GetProfileInt("Recorder", "Mp3Bitrate", 0)))
        << "closing keeps the bitrate shown";
  }
  // With no songs at all, the count still reads zero.
  EXPECT_EQ("0 songs to be compressed", RunDialog([](CDialog&) {}));
}

// The library fails the read of the songs to compress: a box says so with the library's reason, and
// the dialog counts none and offers no Go, rather than showing a library with nothing to compress.
TEST_F(CompressDlgTest, SongsToCompressTheLibraryCannotReadAreSaidWithItsReason) {
  // An uncompressed song exists, so an empty count can only come from the failed read.
  AddSong({.name = "Waiting", .artist = "Band"});
  bool goEnabled = true;
  // Armed before the dialog opens, so the failure lands on the dialog's first read of the songs to
  // compress.
  qh::dblib::testing::NextDaoStepFails fault;
  const std::string countText = RunDialog([&](CDialog& dialog) { goEnabled = IsEnabled(dialog, kGo); });
  // Confirms the injected failure was actually consumed rather than left armed.
  EXPECT_TRUE(fault.Taken());
  ASSERT_EQ(1u, boxTexts.size());
  EXPECT_EQ(std::string("The songs to compress could not be read from the library: ") +
                qh::dblib::testing::NextDaoStepFails::kReason,
            boxTexts[0]);
  EXPECT_EQ("0 songs to be compressed", countText);
  EXPECT_FALSE(goEnabled);
}

// The library fails the read of the next song during the run: the run stops there, its count says so
// and a box gives the library's reason, rather than "COMPLETE!" over the songs left unread.
TEST_F(CompressDlgTest, ARunStoppedByASongTheLibraryCannotReadSaysSo) {
  AddSong({.name = "Waiting", .artist = "Band"});
  // The fault is made inside the script, after the dialog's opening read has succeeded. That way
  // the failure hits the read of the next song during the run.
  std::optional<qh::dblib::testing::NextDaoStepFails> fault;
  const std::string finalText = RunDialog([&](CDialog& dialog) {
    fault.emplace();
    Click(dialog, kGo);
    // The Cancel button's caption turns into "C&lose" when a run ends, however it ended.
    EXPECT_TRUE(SettleUntil([&] { return TextOf(dialog, IDCANCEL) == "C&lose"; }, std::chrono::seconds(30)));
  });
  EXPECT_TRUE(fault->Taken());
  EXPECT_EQ("STOPPED! 0 songs compressed; the rest could not be read.", finalText);
  ASSERT_EQ(1u, boxTexts.size());
  EXPECT_EQ(std::string("The next song to compress could not be read from the library: ") +
                qh::dblib::testing::NextDaoStepFails::kReason,
            boxTexts[0]);
  // The only song added takes id 1 here, and its code must stay uncompressed.
  EXPECT_EQ(' ', CodeOf(1));
}

TEST_F(CompressDlgTest, CompressesEveryWavSongToMp3FromTheMainDialog) {
  if (!HaveTool("sox") || !HaveTool("mpg123")) GTEST_SKIP() << "sox and mpg123 make and read the audio";
  LONG first = AddWavSong("First", 1.0);
  LONG second = AddWavSong("Second", 2.0);
  // A song already coded 'R' is not counted, which is why the count is 2 and not 3.
  LONG already = AddSong({.name = "Done", .artist = "Band", .code = 'R'});
  EXPECT_TRUE(app->WriteProfileInt("Recorder", "Mp3Bitrate", 128000));
  std::string rate, status;
  // Handlers are registered before the main dialog runs. This one serves the compress dialog once
  // the main dialog opens it.
  OnDialog(IDD_COMPRESS, [&](CDialog& dialog) {
    EXPECT_EQ("2 songs to be compressed", TextOf(dialog, kCountText));
    Click(dialog, kGo);
    EXPECT_FALSE(IsEnabled(dialog, kGo));
    // rfind with position 0 tests that the text starts with "COMPLETE!", whatever count follows.
    EXPECT_TRUE(SettleUntil([&] { return TextOf(dialog, kCountText).rfind("COMPLETE!", 0) == 0; }, std::chrono::seconds(60)));
    EXPECT_EQ("COMPLETE! 2 songs compressed.", TextOf(dialog, kCountText));
    rate = TextOf(dialog, kSongText);
    EXPECT_EQ("C&lose", TextOf(dialog, IDCANCEL));
    Snapshot(dialog, "recorder-compress");
    Click(dialog, IDCANCEL);
  });
  // The main dialog's control 1117 opens the compress dialog, which the handler above serves. OK
  // then closes the main dialog.
  OnDialog(IDD_RECORDER, [](CDialog& dialog) {
    Click(dialog, 1117);
    Click(dialog, IDOK);
  });
  CRecorderDlg main;
  main.DoModal();
  EXPECT_EQ(0u, rate.find("Compression Rate: ")) << rate;
  EXPECT_TRUE(boxTexts.empty()) << boxTexts.front();
  for (auto [id, seconds] : {std::pair{first, 1.0}, std::pair{second, 2.0}}) {
    EXPECT_EQ('R', CodeOf(id));
    EXPECT_FALSE(fs::exists(SongFile(id, "Song", "wav")));
    EXPECT_FALSE(fs::exists(SongFile(id, "Temp", "mp3")));
    long samples = DecodedSamples(SongFile(id, "Song", "mp3"));
    // The allowed slack is 10% of a second. The 1 s song must decode to 44100 ± 4410 frames and
    // the 2 s song to 88200 ± 4410.
    EXPECT_NEAR(44100 * seconds, samples, 44100 * 0.1) << "song " << id;
  }
  EXPECT_EQ('R', CodeOf(already));
  // Running at the stored bitrate leaves the profile as it was.
  EXPECT_EQ(128000, static_cast<int>(app->GetProfileInt("Recorder", "Mp3Bitrate", 0)));
}

// WAVs the encoder cannot take as they are (sox: 24-bit at 48 kHz, 32-bit mono, float) are converted on
// the way and compressed like any other.
TEST_F(CompressDlgTest, WavsOfEverySampleSizeAreCompressed) {
  if (!HaveTool("sox") || !HaveTool("mpg123")) GTEST_SKIP() << "sox and mpg123 make and read the audio";
  std::vector<LONG> ids;
  // These are sox options for sample rate, channels, bits per sample and encoding. Each gives a
  // WAV of a different sample size.
  for (const char* format : {"-r 48000 -c 2 -b 24", "-r 44100 -c 1 -b 32", "-r 44100 -c 2 -b 32 -e floating-point"}) {
    LONG id = AddSong({.name = format, .artist = "Band", .album = "Record"});
    // sox writes a 1 s 440 Hz tone straight to the song's WAV path, in place of MakeMediaFile.
    ASSERT_TRUE(qh::testing::ShellSucceeds(std::string("sox -n ") + format + " '" + SongFile(id, "Song", "wav") + "' synth 1 sine 440"));
    ids.push_back(id);
  }
  std::string finalText = RunDialog([&](CDialog& dialog) {
    EXPECT_EQ("3 songs to be compressed", TextOf(dialog, kCountText));
    Click(dialog, kGo);
    EXPECT_TRUE(SettleUntil([&] { return TextOf(dialog, kCountText).rfind("COMPLETE!", 0) == 0; }, std::chrono::seconds(90)));
  });
  EXPECT_EQ("COMPLETE! 3 songs compressed.", finalText);
  EXPECT_TRUE(boxTexts.empty()) << boxTexts.front();
  for (LONG id : ids) {
    EXPECT_EQ('R', CodeOf(id)) << id;
    EXPECT_FALSE(fs::exists(SongFile(id, "Song", "wav"))) << id;
    // Only decodability is checked here, not the length.
    EXPECT_GT(DecodedSamples(SongFile(id, "Song", "mp3")), 0) << id;
  }
}

// SetEncoderModule receives a module name that does not exist, so the run fails before any song
// file is touched.
TEST_F(CompressDlgTest, AMissingEncoderIsReportedAndTheWavSongStaysIntact) {
  if (!HaveTool("sox")) GTEST_SKIP() << "sox makes the audio";
  LONG id = AddWavSong("Kept");
  std::string before = ReadHostFile(SongFile(id, "Song", "wav"));
  std::string closeCaption;
  RunDialog(
      [&](CDialog& dialog) {
        Click(dialog, kGo);
        // Waits for the error box first.
        EXPECT_TRUE(SettleUntil([&] { return !boxTexts.empty(); }, std::chrono::seconds(20)));
        // Then waits two more seconds on a condition that never holds, so the dialog's timer keeps
        // running before the caption and files are checked.
        SettleUntil([] { return false; }, std::chrono::seconds(2));  // the timer keeps running without touching the song
        closeCaption = TextOf(dialog, IDCANCEL);
      },
      "no_such_encoder.dll");
  ASSERT_EQ(1u, boxTexts.size());
  EXPECT_EQ(
      "Error: There is a problem with the mp3 encoder (lame_enc.dll). Make sure this file was installed correctly and "
      "is not corrupted.",
      boxTexts[0]);
  EXPECT_EQ("C&lose", closeCaption);
  EXPECT_EQ(' ', CodeOf(id));
  EXPECT_EQ(before, ReadHostFile(SongFile(id, "Song", "wav")));
  EXPECT_FALSE(fs::exists(SongFile(id, "Temp", "mp3")));
  EXPECT_FALSE(fs::exists(SongFile(id, "Song", "mp3")));
}

TEST_F(CompressDlgTest, ASongWhoseMp3CannotTakeItsPlaceKeepsItsWavAndTheNextFollows) {
  if (!HaveTool("sox")) GTEST_SKIP() << "sox makes the audio";
  LONG blocked = AddWavSong("Blocked");
  LONG next = AddWavSong("Next");
  // A folder where the MP3 should go: the finished work file cannot be moved there.
  fs::create_directories(SongFile(blocked, "Song", "mp3"));
  std::string before = ReadHostFile(SongFile(blocked, "Song", "wav"));
  std::string finalText = RunDialog([&](CDialog& dialog) {
    Click(dialog, kGo);
    EXPECT_TRUE(SettleUntil([&] { return TextOf(dialog, kCountText).rfind("COMPLETE!", 0) == 0; }, std::chrono::seconds(60)));
  });
  // The blocked song is not counted. Only "Next" was stored as an MP3.
  EXPECT_EQ("COMPLETE! 1 songs compressed.", finalText) << "only the song that was compressed counts";
  ASSERT_EQ(1u, boxTexts.size());
  EXPECT_EQ(
      "An error occurred while trying to delete source audio file as part of the compression process. The current "
      "song will not be flagged as compressed in the database.",
      boxTexts[0]);
  // The blocked song keeps its row code and its WAV bytes, and its work file is gone.
  EXPECT_EQ(' ', CodeOf(blocked));
  EXPECT_EQ(before, ReadHostFile(SongFile(blocked, "Song", "wav")));
  EXPECT_FALSE(fs::exists(SongFile(blocked, "Temp", "mp3")));
  EXPECT_EQ('R', CodeOf(next));
  EXPECT_TRUE(fs::is_regular_file(SongFile(next, "Song", "mp3")));
  EXPECT_FALSE(fs::exists(SongFile(next, "Song", "wav")));
}

// A missing file and a sample format the encoder refuses cost only their own songs: the run skips them
// with their reasons, in the order of the song ids, and compresses the rest.
TEST_F(CompressDlgTest, SongsThatCannotBeCompressedAreSkippedWithTheirReasonsAndTheRunGoesOn) {
  // Songs are added in order, so the ids ascend. The box must list the skipped songs in that
  // order.
  if (!HaveTool("sox")) GTEST_SKIP() << "sox makes the audio";
  LONG first = AddWavSong("First");
  LONG missing = AddWavSong("Missing");
  LONG eightBit = AddWavSong("Not Sound");
  LONG last = AddWavSong("Last");
  // Removing the WAV leaves a row that names a file which is no longer there.
  fs::remove(SongFile(missing, "Song", "wav"));
  const std::string narrow = SongFile(eightBit, "Song", "wav");
  // 50000 random bytes replace the WAV, so the file has no audio header at all.
  ASSERT_TRUE(qh::testing::ShellSucceeds("head -c 50000 /dev/urandom > '" + narrow + "'"));  // no sound at all
  const std::string narrowBytes = ReadHostFile(narrow);
  std::string finalText = RunDialog([&](CDialog& dialog) {
    EXPECT_EQ("4 songs to be compressed", TextOf(dialog, kCountText));
    Click(dialog, kGo);
    EXPECT_TRUE(SettleUntil([&] { return TextOf(dialog, kCountText).rfind("COMPLETE!", 0) == 0; }, std::chrono::seconds(90)));
  });
  EXPECT_EQ("COMPLETE! 2 songs compressed.", finalText);
  EXPECT_EQ('R', CodeOf(first));
  EXPECT_EQ('R', CodeOf(last));
  EXPECT_TRUE(fs::is_regular_file(SongFile(last, "Song", "mp3")));
  EXPECT_EQ(' ', CodeOf(missing));
  EXPECT_EQ(' ', CodeOf(eightBit));
  EXPECT_EQ(narrowBytes, ReadHostFile(narrow));
  EXPECT_FALSE(fs::exists(SongFile(eightBit, "Temp", "mp3")));
  EXPECT_FALSE(fs::exists(SongFile(eightBit, "Song", "mp3")));
  ASSERT_EQ(1u, boxTexts.size());
  const std::string& box = boxTexts[0];
  // The box opens with the number of skipped songs and the missing song's entry. Its reason is
  // checked only up to "its file ".
  EXPECT_EQ(0u, box.find("2 songs were not compressed and stay as they were:\nSong " + std::to_string(missing) +
                         " (Missing - Band): its file "))
      << box;
  // Every later search starts at the second entry, so the checks below read only the unreadable
  // song's reason.
  const size_t second = box.find("\nSong " + std::to_string(eightBit) + " (Not Sound - Band): ");
  ASSERT_NE(std::string::npos, second) << box;
  // The dialog's own reason must be shown, not the generic worker failure.
  EXPECT_EQ(std::string::npos, box.find("the compressor stopped with error", second)) << "the worker's own reason: " << box;
  EXPECT_NE(std::string::npos, box.find("cannot be read as audio", second)) << box;
}

// The song's row cannot be written (the database refuses the update): the song keeps its WAV and its
// row, no MP3 is left, and the count says so.
TEST_F(CompressDlgTest, ASongWhoseRowCannotBeWrittenStaysPlayableAsItWas) {
  if (!HaveTool("sox") || !HaveTool("sqlite3")) GTEST_SKIP() << "sox makes the audio, sqlite3 sets the refusal";
  LONG refused = AddWavSong("Refused");
  LONG next = AddWavSong("Next");
  const std::string before = ReadHostFile(SongFile(refused, "Song", "wav"));
  // The default condition "1" refuses every update of this song's row. The other song's row stays
  // writable.
  ASSERT_TRUE(capture_test::RefuseSongUpdates(sandbox->HostPath("C/Quaverhouse/Quaverhouse.qhd"), refused));
  std::string finalText = RunDialog([&](CDialog& dialog) {
    Click(dialog, kGo);
    EXPECT_TRUE(SettleUntil([&] { return TextOf(dialog, kCountText).rfind("COMPLETE!", 0) == 0; }, std::chrono::seconds(60)));
  });
  EXPECT_EQ("COMPLETE! 1 songs compressed.", finalText);
  // The refused row keeps ' ', and neither an MP3 nor a work file is left for it.
  EXPECT_EQ(' ', CodeOf(refused));
  EXPECT_EQ(before, ReadHostFile(SongFile(refused, "Song", "wav")));
  EXPECT_FALSE(fs::exists(SongFile(refused, "Song", "mp3")));
  EXPECT_FALSE(fs::exists(SongFile(refused, "Temp", "mp3")));
  EXPECT_EQ('R', CodeOf(next));
  ASSERT_EQ(1u, boxTexts.size());
  EXPECT_NE(std::string::npos, boxTexts[0].find("(Refused - Band): its row in the song database could not be written."))
      << boxTexts[0];
}

// The library's disk is full (a tmpfs of 1 MiB over the songs folder, filled up after the song's WAV):
// the MP3 cannot be written, and the user is told so, with the folder, not of an unexpected error. The
// song keeps its WAV and its row, and no work file is left.
TEST_F(CompressDlgTest, AFullDiskIsToldAsAFullDiskWithItsFolder) {
  if (!HaveTool("sox")) GTEST_SKIP() << "sox makes the audio";
  // A 1 MiB tmpfs is mounted over the songs folder. Mounting needs root, so the test skips when it
  // fails.
  qh::testing::SmallDisk disk(sandbox->HostPath("C/Quaverhouse/Songs"), 1024 * 1024);
  if (!disk.Mounted()) GTEST_SKIP() << "no tmpfs can be mounted over the songs folder (mounting needs root)";
  // The WAV is made before the disk is filled, so only the MP3 lacks room.
  const LONG full = AddWavSong("Full", 2.0);
  const std::string before = ReadHostFile(SongFile(full, "Song", "wav"));
  ASSERT_FALSE(before.empty());
  {
    // Writes 4096-byte blocks, flushing each one, so the failure shows at the first block that
    // does not fit and the loop ends there. The inner scope closes the stream before the run.
    std::ofstream filler(sandbox->HostPath("C/Quaverhouse/Songs/filler"), std::ios::binary);
    const std::string block(4096, 'F');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
    }
  }
  std::string finalText = RunDialog([&](CDialog& dialog) {
    Click(dialog, kGo);
    EXPECT_TRUE(SettleUntil([&] { return TextOf(dialog, kCountText).rfind("COMPLETE!", 0) == 0; }, std::chrono::seconds(60)));
  });
  EXPECT_EQ("COMPLETE! 0 songs compressed.", finalText);
  EXPECT_EQ(' ', CodeOf(full));
  EXPECT_EQ(before, ReadHostFile(SongFile(full, "Song", "wav")));
  EXPECT_FALSE(fs::exists(SongFile(full, "Temp", "mp3")));
  EXPECT_FALSE(fs::exists(SongFile(full, "Song", "mp3")));
  ASSERT_EQ(1u, boxTexts.size());
  // The folder is reported in the program's own path form, with backslashes.
  EXPECT_NE(std::string::npos, boxTexts[0].find("(Full - Band): The disk of folder [C:\\Quaverhouse\\Songs] is full: the "
                                                "song could not be compressed."))
      << boxTexts[0];
  // Guards against a reason worded as an unexpected error.
  EXPECT_EQ(std::string::npos, boxTexts[0].find("unexpected")) << boxTexts[0];
  // Guards against a reason whose full stop is doubled when it is joined into the box.
  EXPECT_EQ(std::string::npos, boxTexts[0].find("compressed..")) << boxTexts[0];
}

// Each step of putting the MP3 in place fails in turn, as in the jukebox's copy of the test: the song
// keeps a file its row names, the run goes on and the user hears of the song.
class CompressFaultTest : public CompressDlgTest,
                          public ::testing::WithParamInterface<capture_test::CompressFaultCase> {};

// One instance per fault case. The song after the faulty one must still be compressed, whatever
// step failed.
TEST_P(CompressFaultTest, AFailureAtAnyStepOfStoringTheMp3LosesNoSong) {
  if (!HaveTool("sox") || !HaveTool("mpg123")) GTEST_SKIP() << "sox and mpg123 make and read the audio";
  const capture_test::CompressFaultCase& test = GetParam();
  const LONG faulty = AddWavSong("Faulty"), next = AddWavSong("Next");
  // The initializers follow the field order of CompressedSongPaths: wav, mp3, temp, then database.
  const capture_test::CompressedSongPaths paths{SongFile(faulty, "Song", "wav"), SongFile(faulty, "Song", "mp3"),
                                                SongFile(faulty, "Temp", "mp3"),
                                                sandbox->HostPath("C/Quaverhouse/Quaverhouse.qhd")};
  const std::string wavBefore = ReadHostFile(paths.wav);
  std::string finalText;
  {
    // The fault lives only in this block, and its destructor undoes it at the block's end. The
    // files are checked while it is still in place; the row code, count and MP3 decode come after.
    capture_test::CompressFaultInPlace fault(test, paths, faulty);
    if (!fault.Ready()) GTEST_SKIP() << "the fault needs root, chattr and sqlite3";
    finalText = RunDialog([&](CDialog& dialog) {
      Click(dialog, kGo);
      EXPECT_TRUE(SettleUntil([&] { return TextOf(dialog, kCountText).rfind("COMPLETE!", 0) == 0; }, std::chrono::seconds(60)));
    });
    // An empty string means the WAV kept its bytes, no work file is left, and the MP3 exists
    // exactly when the case says.
    EXPECT_EQ(CheckCompressedSongFiles(test, paths, wavBefore), "");
  }
  EXPECT_EQ(test.codeAfter, CodeOf(faulty));
  EXPECT_EQ('R', CodeOf(next));
  // A case that counts the faulty song as done expects 2, otherwise 1.
  EXPECT_EQ(test.countsAsDone ? "COMPLETE! 2 songs compressed." : "COMPLETE! 1 songs compressed.", finalText);
  if (test.mp3After) {
    // The MP3 left by the run must decode to 1 s, within 10%.
    EXPECT_NEAR(44100, DecodedSamples(paths.mp3), 44100 * 0.1);
  }
  ASSERT_EQ(1u, boxTexts.size()) << "one box tells of the song";
}

// Each instance is named by its index in kCompressFaults, from 0 to 3.
INSTANTIATE_TEST_SUITE_P(EachStep, CompressFaultTest, ::testing::ValuesIn(capture_test::kCompressFaults),
                         [](const auto& info) { return std::to_string(info.index); });

TEST_F(CompressDlgTest, ClosingDuringASongStopsTheWorkerAndRemovesItsWorkFile) {
  if (!HaveTool("sox")) GTEST_SKIP() << "sox makes the audio";
  // A 120 s song keeps the worker busy on it when the script ends.
  LONG id = AddWavSong("Long", 120.0);
  std::string before = ReadHostFile(SongFile(id, "Song", "wav"));
  bool started = false;
  RunDialog([&](CDialog& dialog) {
    Click(dialog, kGo);
    // Waits until the song's bar has moved and the work file exists, so the work is mid-song.
    // RunDialog then clicks Cancel.
    started = SettleUntil([&] {
      return static_cast<CProgressCtrl*>(dialog.GetDlgItem(kSongBar))->GetPos() > 0 &&
             fs::exists(SongFile(id, "Temp", "mp3"));
    }, std::chrono::seconds(20));
  });
  EXPECT_TRUE(started);
  // Closing mid-song raises no box, keeps the row and WAV, and leaves neither a work file nor an
  // MP3.
  EXPECT_TRUE(boxTexts.empty());
  EXPECT_EQ(' ', CodeOf(id));
  EXPECT_EQ(before, ReadHostFile(SongFile(id, "Song", "wav")));
  EXPECT_FALSE(fs::exists(SongFile(id, "Temp", "mp3")));
  EXPECT_FALSE(fs::exists(SongFile(id, "Song", "mp3")));
}

TEST_F(CompressDlgTest, AdpcmReplacesTheWavUnderItsOwnName) {
  if (!HaveTool("sox") || !HaveTool("soxi")) GTEST_SKIP() << "sox makes and reads the audio";
  LONG id = AddWavSong("Adpcm", 1.0);
  bool offered = false;
  std::string finalText = RunDialog([&](CDialog& dialog) {
    auto* combo = static_cast<CComboBox*>(dialog.GetDlgItem(kCompressors));
    // Two entries in the list means ADPCM is offered beside MP3. When it is not offered, the
    // script returns at once, RunDialog still closes the dialog, and the test then skips.
    offered = combo->GetCount() == 2;
    if (!offered) return;
    Choose(dialog, kCompressors, "ADPCM");
    Click(dialog, kGo);
    EXPECT_TRUE(SettleUntil([&] { return TextOf(dialog, kCountText).rfind("COMPLETE!", 0) == 0; }, std::chrono::seconds(60)));
  });
  if (!offered) GTEST_SKIP() << "no ADPCM codec on this machine";
  EXPECT_EQ("COMPLETE! 1 songs compressed.", finalText);
  EXPECT_TRUE(boxTexts.empty());
  // ADPCM marks the row 'A', not 'R'.
  EXPECT_EQ('A', CodeOf(id));
  std::string wav = SongFile(id, "Song", "wav");
  // soxi -e prints the file's encoding, and grep -qi succeeds only if that names ADPCM in any
  // case.
  EXPECT_TRUE(qh::testing::ShellSucceeds("soxi -e '" + wav + "' | grep -qi adpcm")) << "the song's own name holds the ADPCM file";
  // Neither a ".old" copy of the WAV nor a Temp WAV may be left behind by the swap.
  EXPECT_FALSE(fs::exists(wav + ".old"));
  EXPECT_FALSE(fs::exists(SongFile(id, "Temp", "wav")));
}

}  // namespace
}  // namespace qh::recorder::testing
