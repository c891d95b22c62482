// The compress dialog over WAV songs made with sox: each becomes a managed MP3 (decoded by mpg123)
// with code 'R', a failed encode or a refused move keeps the WAV song as it was, and the run goes on.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>

#include "dblib/tests/NextDaoStepFails.h"
#include "jukebox/app/MainWindowDialogs.h"
#include "jukebox/app/dialogs/JukeboxCompressDlg.h"
#include "jukebox/app/dialogs/MediaDialogRunners.h"
#include "jukebox/app/dialogs/tests/MediaDialogsTestSupport.h"
#include "recorder/capture/tests/StoringFaults.h"
#include "platform/core/testing/RunShell.h"

namespace media_dialogs_test {
namespace {

namespace fs = std::filesystem;

class JukeboxCompressDlgTest : public MediaDialogsTest {
 protected:
  void SetUp() override {
    MediaDialogsTest::SetUp();
    if (!qh::testing::ShellSucceeds("command -v sox") || !qh::testing::ShellSucceeds("command -v mpg123")) GTEST_SKIP() << "sox and mpg123 are needed";
    InstallMediaDialogRunners();
  }
  // A song whose WAV sox writes with the given format options.
  LONG AddWavSong(const std::string& name, double seconds = 1.0, const std::string& format = "-r 44100 -c 2 -b 16") {
    const LONG id = AddSong({.name = name, .artist = "Artist", .length = "00:01.000"});
    EXPECT_TRUE(qh::testing::ShellSucceeds("sox -n " + format + " '" + SongFile(id, "wav") + "' synth " + std::to_string(seconds) +
                        " sine 440"));
    return id;
  }
  char CodeOf(LONG id) {
    auto song = Load(id);
    return song ? song->SongCompression : '?';
  }
  // Clicks "C&ompress" and waits for the run to end, then closes the dialog.
  void CompressAll(CDialog& dialog) {
    Click(dialog, CJukeboxCompressDlg::kCompress);
    SettleUntil([&] { return TextOf(dialog, CJukeboxCompressDlg::kCounts).rfind("COMPLETE!", 0) == 0; },
                std::chrono::seconds(90));
    completeText = TextOf(dialog, CJukeboxCompressDlg::kCounts);
    EXPECT_EQ(TextOf(dialog, IDCANCEL), "&Close");
    Click(dialog, IDCANCEL);
  }
  int RunWithBitRate(int& bitRate) { return static_cast<int>(MainWindowDialogs().compressDialog(bitRate)); }
  // The log's error lines, as "<source>: <text>".
  std::vector<std::string> ErrorLines() const {
    std::vector<std::string> errors;
    for (const LogLine& line : services_->log)
      if (line.severity == "E") errors.push_back(line.source + ": " + line.text);
    return errors;
  }
  std::string completeText;
};

TEST_F(JukeboxCompressDlgTest, WavSongsBecomeMp3SongsAndTheRateIsNormalised) {
  const LONG first = AddWavSong("First"), second = AddWavSong("Second");
  // A song ripped from a CD keeps its track number in the library, not in the jukebox's tag.
  {
    auto song = Load(first);
    ASSERT_TRUE(song);
    song->SetSongCdTrack(5);
    ASSERT_EQ(song->Update(), 1);
  }
  const LONG kept = AddSong({.name = "Kept", .artist = "Artist", .uncompressed = TRUE});
  OnDialog(CJukeboxCompressDlg::IDD, [this](CDialog& dialog) {
    EXPECT_EQ(TextOf(dialog, CJukeboxCompressDlg::kCounts), "2 songs to be compressed");
    EXPECT_EQ(TextOf(dialog, CJukeboxCompressDlg::kRateLabel), "MP3 Bitrate: 256 kbps (Studio Quality)");
    EXPECT_EQ(static_cast<CSliderCtrl*>(dialog.GetDlgItem(CJukeboxCompressDlg::kSlider))->GetPos(), 2);
    CompressAll(dialog);
  });
  int bitRate = 192000;
  RunWithBitRate(bitRate);
  EXPECT_EQ(bitRate, 256000);
  EXPECT_EQ(completeText, "COMPLETE! 2 songs compressed.");
  for (LONG id : {first, second}) {
    EXPECT_EQ(CodeOf(id), 'R') << id;
    EXPECT_FALSE(fs::exists(SongFile(id, "wav"))) << id;
    EXPECT_FALSE(fs::exists(TempFile(id, "mp3"))) << id;
    ASSERT_TRUE(fs::exists(SongFile(id, "mp3"))) << id;
    const std::string decoded = Host("decoded.wav");
    ASSERT_TRUE(qh::testing::ShellSucceeds("mpg123 -q -w '" + decoded + "' '" + SongFile(id, "mp3") + "'"));
    EXPECT_TRUE(qh::testing::ShellSucceeds("test $(soxi -s '" + decoded + "') -ge 44100"));
    const std::string mp3 = ReadHostFile(SongFile(id, "mp3"));
    ASSERT_GT(mp3.size(), 128u);
    EXPECT_EQ(mp3.substr(mp3.size() - 128, 3), "TAG");
    EXPECT_EQ(mp3[mp3.size() - 128 + 125], '\0');
    EXPECT_EQ(mp3[mp3.size() - 128 + 126], '\0') << "the tag carries no track number, song " << id;
    EXPECT_EQ(mp3.substr(mp3.size() - 128 + 3, 5), id == first ? "First" : "Secon");
  }
  EXPECT_EQ(CodeOf(kept), ' ');
}

// The library fails the read of the songs to compress: the log says so with the library's reason (and
// a box, as the log shows its errors), and the dialog counts none with Compress disabled.
TEST_F(JukeboxCompressDlgTest, SongsToCompressTheLibraryCannotReadAreSaidWithItsReason) {
  AddSong({.name = "Waiting", .artist = "Artist"});
  std::string countText;
  bool compressEnabled = true;
  OnDialog(CJukeboxCompressDlg::IDD, [&](CDialog& dialog) {
    countText = TextOf(dialog, CJukeboxCompressDlg::kCounts);
    compressEnabled = IsEnabled(dialog, CJukeboxCompressDlg::kCompress);
    Click(dialog, IDCANCEL);
  });
  qh::dblib::testing::NextDaoStepFails fault;
  int bitRate = 256000;
  RunWithBitRate(bitRate);
  EXPECT_TRUE(fault.Taken());
  const std::string said = std::string("The songs to compress could not be read from the library: ") +
                           qh::dblib::testing::NextDaoStepFails::kReason;
  EXPECT_EQ(ErrorLines(), std::vector<std::string>{"CompressDialog: " + said});
  EXPECT_EQ(boxTexts, std::vector<std::string>{said});
  EXPECT_EQ(countText, "0 songs to be compressed");
  EXPECT_FALSE(compressEnabled);
}

// The library fails the read of the next song during the run: the run stops there, the log says so with
// the library's reason and the count says the run stopped, rather than "COMPLETE!".
TEST_F(JukeboxCompressDlgTest, ARunStoppedByASongTheLibraryCannotReadSaysSo) {
  AddSong({.name = "Waiting", .artist = "Artist"});
  std::optional<qh::dblib::testing::NextDaoStepFails> fault;
  std::string finalText;
  OnDialog(CJukeboxCompressDlg::IDD, [&](CDialog& dialog) {
    fault.emplace();
    Click(dialog, CJukeboxCompressDlg::kCompress);
    EXPECT_TRUE(SettleUntil([&] { return TextOf(dialog, IDCANCEL) == "&Close"; }, std::chrono::seconds(30)));
    finalText = TextOf(dialog, CJukeboxCompressDlg::kCounts);
    Click(dialog, IDCANCEL);
  });
  int bitRate = 256000;
  RunWithBitRate(bitRate);
  EXPECT_TRUE(fault->Taken());
  EXPECT_EQ(finalText, "STOPPED! 0 songs compressed; the rest could not be read.");
  const std::string said = std::string("The next song to compress could not be read from the library: ") +
                           qh::dblib::testing::NextDaoStepFails::kReason;
  EXPECT_EQ(ErrorLines(), std::vector<std::string>{"CompressDialog: " + said});
}

// WAVs of every sample size, float, mono and rates MPEG-1 does not carry are converted on the way.
TEST_F(JukeboxCompressDlgTest, WavsOfEveryFormatAreCompressed) {
  const std::vector<std::pair<std::string, std::string>> formats = {
      {"Deep", "-r 48000 -c 2 -b 24"}, {"Wide Mono", "-r 44100 -c 1 -b 32"},
      {"Float", "-r 44100 -c 2 -b 32 -e floating-point"}, {"High Rate", "-r 96000 -c 2 -b 24"},
      {"Eight Bits", "-r 22050 -c 1 -b 8"}};
  std::vector<LONG> ids;
  for (const auto& [name, format] : formats) ids.push_back(AddWavSong(name, 1.0, format));
  OnDialog(CJukeboxCompressDlg::IDD, [this](CDialog& dialog) { CompressAll(dialog); });
  int bitRate = 128000;
  RunWithBitRate(bitRate);
  EXPECT_EQ(completeText, "COMPLETE! 5 songs compressed.");
  for (LONG id : ids) {
    EXPECT_EQ(CodeOf(id), 'R') << id;
    ASSERT_TRUE(fs::exists(SongFile(id, "mp3"))) << id;
    const std::string decoded = Host("decoded.wav");
    ASSERT_TRUE(qh::testing::ShellSucceeds("mpg123 -q -w '" + decoded + "' '" + SongFile(id, "mp3") + "'"));
    EXPECT_TRUE(qh::testing::ShellSucceeds("test $(soxi -D '" + decoded + "' | cut -d. -f1) -ge 1")) << id;
  }
}

TEST_F(JukeboxCompressDlgTest, AFailedEncodeKeepsTheWavSongAndTheRunGoesOn) {
  const LONG broken = AddWavSong("Not Sound");
  ASSERT_TRUE(qh::testing::ShellSucceeds("head -c 50000 /dev/urandom > '" + SongFile(broken, "wav") + "'"));  // no sound at all
  const LONG good = AddWavSong("Good");
  const std::string brokenWav = ReadHostFile(SongFile(broken, "wav"));
  OnDialog(CJukeboxCompressDlg::IDD, [this](CDialog& dialog) { CompressAll(dialog); });
  int bitRate = 128000;
  RunWithBitRate(bitRate);
  EXPECT_EQ(bitRate, 128000);
  EXPECT_EQ(completeText, "COMPLETE! 1 songs compressed.");
  EXPECT_EQ(CodeOf(broken), ' ');
  EXPECT_EQ(ReadHostFile(SongFile(broken, "wav")), brokenWav);
  EXPECT_FALSE(fs::exists(SongFile(broken, "mp3")));
  EXPECT_FALSE(fs::exists(TempFile(broken, "mp3")));
  EXPECT_EQ(CodeOf(good), 'R');
  bool logged = false;
  for (const LogLine& line : services_->log) {
    if (line.source != "CompressDialog" || line.severity != "E") continue;
    logged = true;
    EXPECT_EQ(std::string::npos, line.text.find("error code")) << line.text;
    EXPECT_EQ(std::string::npos, line.text.find("(error ")) << line.text;
  }
  EXPECT_TRUE(logged);
}

TEST_F(JukeboxCompressDlgTest, AMoveThatFailsShowsOneBoxKeepsTheSongAndGoesOn) {
  const LONG blocked = AddWavSong("Blocked"), next = AddWavSong("Next");
  std::ofstream(SongFile(blocked, "mp3")) << "old\n";  // the final name is taken
  // The box stays open for a few timer periods, as a user would leave it.
  qh::ui::SetMessageBoxAnswerer([this](const qh::ui::MessageBoxRequest& box) {
    boxTexts.push_back(box.text);
    SettleUntil([] { return false; }, std::chrono::milliseconds(2500));  // the time it stays open
    return IDOK;
  });
  OnDialog(CJukeboxCompressDlg::IDD, [this](CDialog& dialog) { CompressAll(dialog); });
  int bitRate = 256000;
  RunWithBitRate(bitRate);
  ASSERT_EQ(boxTexts.size(), 1u);
  EXPECT_NE(boxTexts[0].find("The current song will not be flagged as compressed"), std::string::npos);
  EXPECT_EQ(CodeOf(blocked), ' ');
  EXPECT_TRUE(fs::exists(SongFile(blocked, "wav")));
  EXPECT_EQ(ReadHostFile(SongFile(blocked, "mp3")), "old\n");
  EXPECT_EQ(CodeOf(next), 'R');
  EXPECT_EQ(completeText, "COMPLETE! 1 songs compressed.");
}

// Each step of putting the MP3 in place fails in turn (a row the database refuses, a name already
// taken, a WAV the system will not delete): the song keeps a file its row names, the rest of the run
// goes on, the count is honest and the log says what failed.
class JukeboxCompressFaultTest : public JukeboxCompressDlgTest,
                          public ::testing::WithParamInterface<capture_test::CompressFaultCase> {};

TEST_P(JukeboxCompressFaultTest, AFailureAtAnyStepOfStoringTheMp3LosesNoSong) {
  const capture_test::CompressFaultCase& test = GetParam();
  const LONG faulty = AddWavSong("Faulty"), next = AddWavSong("Next");
  const capture_test::CompressedSongPaths paths{SongFile(faulty, "wav"), SongFile(faulty, "mp3"),
                                                TempFile(faulty, "mp3"), Host("C/Quaverhouse/Quaverhouse.qhd")};
  const std::string wavBefore = ReadHostFile(paths.wav);
  {
    capture_test::CompressFaultInPlace fault(test, paths, faulty);
    if (!fault.Ready()) GTEST_SKIP() << "the fault needs root, chattr and sqlite3";
    OnDialog(CJukeboxCompressDlg::IDD, [this](CDialog& dialog) { CompressAll(dialog); });
    int bitRate = 128000;
    RunWithBitRate(bitRate);
    EXPECT_EQ(CheckCompressedSongFiles(test, paths, wavBefore), "");
  }
  EXPECT_EQ(CodeOf(faulty), test.codeAfter);
  EXPECT_EQ(CodeOf(next), 'R');
  EXPECT_EQ(completeText, test.countsAsDone ? "COMPLETE! 2 songs compressed." : "COMPLETE! 1 songs compressed.");
  bool logged = false;
  for (const LogLine& line : services_->log)
    logged = logged || (line.source == "CompressDialog" && line.text.find("Song " + std::to_string(faulty)) == 0);
  EXPECT_TRUE(logged) << "the log names the song and the failed step";
}

INSTANTIATE_TEST_SUITE_P(EachStep, JukeboxCompressFaultTest, ::testing::ValuesIn(capture_test::kCompressFaults),
                         [](const auto& info) { return std::to_string(info.index); });

TEST_F(JukeboxCompressDlgTest, NothingToCompressDisablesTheButton) {
  AddSong({.name = "Mp3", .artist = "Artist", .code = 'R'});
  OnDialog(CJukeboxCompressDlg::IDD, [](CDialog& dialog) {
    EXPECT_EQ(TextOf(dialog, CJukeboxCompressDlg::kCounts), "0 songs to be compressed");
    EXPECT_FALSE(IsEnabled(dialog, CJukeboxCompressDlg::kCompress));
    Click(dialog, IDCANCEL);
  });
  int bitRate = 320000;
  EXPECT_EQ(RunWithBitRate(bitRate), IDCANCEL);
  EXPECT_EQ(bitRate, 320000);
}

TEST_F(JukeboxCompressDlgTest, CancelDuringASongRemovesItsTemporaryFile) {
  const LONG long_song = AddWavSong("Long", 240.0);
  OnDialog(CJukeboxCompressDlg::IDD, [&](CDialog& dialog) {
    Click(dialog, CJukeboxCompressDlg::kCompress);
    EXPECT_TRUE(SettleUntil([&] { return fs::exists(TempFile(long_song, "mp3")); })) << "no MP3 was begun within 30 s";
    Click(dialog, IDCANCEL);
  });
  int bitRate = 256000;
  RunWithBitRate(bitRate);
  EXPECT_FALSE(fs::exists(TempFile(long_song, "mp3")));
  EXPECT_TRUE(fs::exists(SongFile(long_song, "wav")));
  EXPECT_EQ(CodeOf(long_song), ' ');
}

// The offer at quit answered by its buttons' keys and a click: Esc and "&Don't compress" close it with
// the WAV song as it was, "C&ompress" turns it into an MP3 song and "&Close" then closes it.
struct OfferAnswer {
  const char* what;
  UINT key;      // pressed with Alt when `letter` is set; 0: the button `click` is clicked
  char letter;
  int click;
  bool compresses;
};
void PrintTo(const OfferAnswer& c, std::ostream* out) { *out << c.what; }

const OfferAnswer kOfferAnswers[] = {
    {"EscapeKeepsTheWav", VK_ESCAPE, 0, 0, false},
    {"DontCompressKeysKeepTheWav", 'D', 'd', 0, false},
    {"DontCompressClickKeepsTheWav", 0, 0, IDCANCEL, false},
    {"CompressKeysCompress", 'O', 'o', 0, true},
    {"CompressClickCompresses", 0, 0, CJukeboxCompressDlg::kCompress, true},
};

class JukeboxCompressOfferTest : public JukeboxCompressDlgTest, public ::testing::WithParamInterface<OfferAnswer> {};

void Answer(CDialog& dialog, const OfferAnswer& c) {
  if (c.click) {
    Click(dialog, c.click);
    return;
  }
  if (c.letter) qh::ui::InjectKey(VK_MENU, true);
  qh::ui::InjectKey(c.key, true, c.letter);
  qh::ui::InjectKey(c.key, false);
  if (c.letter) qh::ui::InjectKey(VK_MENU, false);
  Settle();
}

TEST_P(JukeboxCompressOfferTest, TheButtonsSayWhatTheyDoAndEscapeDeclines) {
  const OfferAnswer& c = GetParam();
  const LONG id = AddWavSong("Harbour Lights");
  const std::string wav = ReadHostFile(SongFile(id, "wav"));
  OnDialog(CJukeboxCompressDlg::IDD, [&](CDialog& dialog) {
    EXPECT_EQ(TextOf(dialog, CJukeboxCompressDlg::kCompress), "C&ompress");
    EXPECT_EQ(TextOf(dialog, IDCANCEL), "&Don't compress");
    Answer(dialog, c);
    if (!c.compresses) return;
    // While the run goes on the button stops it.
    if (TextOf(dialog, CJukeboxCompressDlg::kCounts).rfind("COMPLETE!", 0) != 0) {
      EXPECT_EQ(TextOf(dialog, IDCANCEL), "&Cancel");
    }
    SettleUntil([&] { return TextOf(dialog, CJukeboxCompressDlg::kCounts).rfind("COMPLETE!", 0) == 0; },
                std::chrono::seconds(90));
    EXPECT_EQ(TextOf(dialog, IDCANCEL), "&Close");
    Answer(dialog, OfferAnswer{"Close", VK_ESCAPE, 0, 0, false});
  });
  int bitRate = 256000;
  EXPECT_EQ(RunWithBitRate(bitRate), IDCANCEL);
  EXPECT_EQ(CodeOf(id), c.compresses ? 'R' : ' ');
  EXPECT_EQ(fs::exists(SongFile(id, "mp3")), c.compresses);
  if (c.compresses) {
    EXPECT_FALSE(fs::exists(SongFile(id, "wav")));
  } else {
    EXPECT_EQ(ReadHostFile(SongFile(id, "wav")), wav) << "the WAV song was touched";
  }
}

INSTANTIATE_TEST_SUITE_P(ByAnswer, JukeboxCompressOfferTest, ::testing::ValuesIn(kOfferAnswers),
                         [](const auto& info) { return std::string(info.param.what); });

TEST(JukeboxCompressDlgRates, SliderPositions) {
  EXPECT_EQ(CJukeboxCompressDlg::PositionOfBitRate(128000), 1);
  EXPECT_EQ(CJukeboxCompressDlg::PositionOfBitRate(192000), 2);
  EXPECT_EQ(CJukeboxCompressDlg::PositionOfBitRate(320000), 3);
  EXPECT_EQ(CJukeboxCompressDlg::BitRateOfPosition(1), 128000);
  EXPECT_EQ(CJukeboxCompressDlg::BitRateOfPosition(7), 256000);
}

}  // namespace
}  // namespace media_dialogs_test
