// WAV files of every kind the shared set holds (and MP3s with an edited header frame or damaged audio),
// imported through the jukebox's import and played over the control port: each song the import takes
// plays, and reports the length of what plays while it does; a song whose file the wave parser refuses
// is logged with the parser's reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "dblib/QHDb.h"
#include "dblib/SongLength.h"
#include "jukebox/app/JukeboxIds.h"
#include "jukebox/remote/tests/ActionTestSupport.h"
#include "platform/core/testing/Mp3Fixtures.h"
#include "platform/core/testing/RunShell.h"
#include "platform/core/testing/WavFixtures.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Dialog.h"

namespace remote_test {
namespace {

namespace fs = std::filesystem;

class ImportedWavs : public JukeboxActions {
 protected:
  void SetUp() override {
    overHttp = true;
    JukeboxActions::SetUp();
    std::string error;
    ASSERT_TRUE(qh::ui::LoadDialogTemplateFolder(QH_TEST_SOURCE_DIR "/resources/jukebox/dialogs", &error)) << error;
  }
  void TearDown() override {
    qh::ui::SetDialogAnswerer(nullptr);
    qh::ui::SetFileDialogAnswerer(nullptr);
    JukeboxActions::TearDown();
  }
  std::string Host(const std::string& relative) { return env.Sandbox().HostPath("D/" + relative); }
  // Imports the files of D:\Incoming through the import choice and the file chooser; the SongIDs the
  // import gave them, by their song names (a file without tags is named after itself).
  std::map<std::string, LONG> Import(const std::vector<std::string>& files) {
    std::vector<std::string> chosen;
    for (const std::string& file : files) chosen.push_back("D:\\Incoming\\" + file);
    qh::ui::SetDialogAnswerer([](CWnd& dialog) {
      dialog.SendMessage(WM_COMMAND, MAKEWPARAM(jukebox::kIdImportButton, BN_CLICKED), 0);
    });
    qh::ui::SetFileDialogAnswerer([&](const qh::ui::FileDialogRequest&, CFileDialog&) {
      return qh::ui::FileDialogAnswer{false, chosen};
    });
    Master().SendMessage(jukebox::kMsgImport);
    std::map<std::string, LONG> ids;
    const LONG first = static_cast<LONG>(Library().size()) + 1;
    for (LONG id = first; id < first + Db().CountSongs("") - static_cast<LONG>(Library().size()); ++id)
      ids[StoredSong(id).SongName.str()] = id;
    return ids;
  }
};

// Two data chunks (the first left empty), a broken ADPCM byte rate, a RIFF size inside the audio, a data
// size past 4 GiB: each song plays for the length SongTRT reports, that of its audio.
TEST_F(ImportedWavs, EachSongTheImportTakesPlaysForTheLengthItReports) {
  std::vector<std::string> files;
  std::vector<const qh::testing::WavFixture*> playing;
  for (const qh::testing::WavFixture& fixture : qh::testing::WavFixtures()) {
    if (!fixture.plays) continue;
    if (const std::string tool = qh::testing::MissingWavTool(fixture); !tool.empty()) GTEST_SKIP() << tool << " is missing";
    fs::create_directories(Host("Incoming"));
    ASSERT_TRUE(qh::testing::MakeWavFixture(fixture, Host("Incoming/" + std::string(fixture.name) + ".wav")));
    files.push_back(std::string(fixture.name) + ".wav");
    playing.push_back(&fixture);
  }
  const std::map<std::string, LONG> ids = Import(files);
  ASSERT_EQ(ids.size(), playing.size()) << jukebox::test::BoxTexts(env.boxes);
  for (const qh::testing::WavFixture* fixture : playing) {
    SCOPED_TRACE(fixture->name);
    const auto id = ids.find(fixture->name);
    ASSERT_NE(id, ids.end());
    ASSERT_EQ(Run("SongLoadPlay", 0, {In("SongID", std::to_string(id->second))}).code, 0) << env.LogText();
    const Outcome state = Run("QryStreamState", 0, {Out("SongNumber"), Out("SongTRT"), Out("StreamState")});
    ASSERT_EQ(state.code, 0);
    EXPECT_EQ(state.Value("SongNumber"), std::to_string(id->second));
    EXPECT_NEAR(std::stol(state.Value("SongTRT")), static_cast<long>(fixture->lengthMs),
                static_cast<long>(qh::testing::kWavFixtureLengthSlackMs));
    EXPECT_EQ(std::stol(state.Value("SongTRT")), qh::dblib::SongLengthMilliseconds(StoredSong(id->second).SongLength))
        << "the library's length";
  }
}

// MP3s whose encoder's header frame claims a count the file does not hold (the most a count can be,
// half the frames, none): each imported with the length of its frames, which SongTRT reports while it
// plays and the library keeps.
TEST_F(ImportedWavs, AnMp3WhoseHeaderFrameCountIsWrongReportsWhatPlays) {
  if (!qh::testing::ShellSucceeds("command -v sox && command -v lame")) GTEST_SKIP() << "sox or lame is missing";
  fs::create_directories(Host("Incoming"));
  const std::string tone = Host("Incoming/tone.wav");
  ASSERT_TRUE(qh::testing::ShellSucceeds("sox -n -r 44100 -c 2 -b 16 '" + tone + "' synth 1 sine 440 && lame --quiet -b 128 "
                                         "--cbr '" + tone + "' '" + Host("Incoming/cbr.mp3") + "' && lame --quiet -V 4 '" +
                                         tone + "' '" + Host("Incoming/vbr.mp3") + "'"));
  struct Claim {
    const char* name;
    const char* encoded;
    const char* header;
    std::string count;  // the four bytes of the count
  };
  const Claim claims[] = {{"most_frames", "cbr.mp3", "Info", "\xFF\xFF\xFF\xFF"},
                          {"half_the_frames", "cbr.mp3", "Info", std::string("\0\0\0\x13", 4)},
                          {"no_frames", "vbr.mp3", "Xing", std::string(4, '\0')}};
  std::vector<std::string> files;
  for (const Claim& claim : claims) {
    std::string bytes = qh::testing::ReadHostFile(Host(std::string("Incoming/") + claim.encoded));
    const size_t at = bytes.find(claim.header);
    ASSERT_NE(at, std::string::npos) << claim.name;
    bytes.replace(at + 8, 4, claim.count);
    qh::testing::WriteHostFile(Host("Incoming/" + std::string(claim.name) + ".mp3"), bytes);
    files.push_back(std::string(claim.name) + ".mp3");
  }
  const std::map<std::string, LONG> ids = Import(files);
  for (const Claim& claim : claims) {
    SCOPED_TRACE(claim.name);
    ASSERT_EQ(ids.count(claim.name), 1u) << jukebox::test::BoxTexts(env.boxes);
    const LONG id = ids.at(claim.name);
    ASSERT_EQ(Run("SongLoadPlay", 0, {In("SongID", std::to_string(id))}).code, 0) << env.LogText();
    const Outcome state = Run("QryStreamState", 0, {Out("SongTRT")});
    EXPECT_NEAR(std::stol(state.Value("SongTRT")), 1000L, static_cast<long>(qh::testing::kWavFixtureLengthSlackMs));
    EXPECT_EQ(std::stol(state.Value("SongTRT")), qh::dblib::SongLengthMilliseconds(StoredSong(id).SongLength))
        << "the library's length";
  }
}

// MP3s whose header frame's count was raised or lowered (lame's tag removed or its CRC computed again),
// or whose second half is zeros or noise: each is imported with the length of the frames that play
// (three seconds where the audio is whole, less where half of it is gone), which SongTRT reports while
// it plays and the library keeps.
TEST_F(ImportedWavs, EveryMp3IsImportedForTheLengthItsFramesPlay) {
  if (!qh::testing::ShellSucceeds("command -v sox && command -v lame")) GTEST_SKIP() << "sox or lame is missing";
  fs::create_directories(Host("Incoming"));
  std::vector<std::string> files;
  for (const qh::testing::Mp3Fixture& fixture : qh::testing::Mp3Fixtures()) {
    ASSERT_TRUE(qh::testing::MakeMp3Fixture(fixture, Host("Incoming/" + std::string(fixture.name) + ".mp3"))) << fixture.name;
    files.push_back(std::string(fixture.name) + ".mp3");
  }
  const std::map<std::string, LONG> ids = Import(files);
  ASSERT_EQ(ids.size(), files.size()) << jukebox::test::BoxTexts(env.boxes);
  for (const qh::testing::Mp3Fixture& fixture : qh::testing::Mp3Fixtures()) {
    SCOPED_TRACE(fixture.name);
    ASSERT_EQ(ids.count(fixture.name), 1u);  // a file without tags is named after itself
    const LONG id = ids.at(fixture.name);
    const LONG storedMs = qh::dblib::SongLengthMilliseconds(StoredSong(id).SongLength);
    if (qh::testing::Mp3AudioWhole(fixture)) {
      EXPECT_NEAR(storedMs, qh::testing::kMp3FixtureToneMs, 2 * qh::testing::kMp3FixtureFrameMs);
    } else {
      EXPECT_LT(storedMs, 1800);
    }
    ASSERT_EQ(Run("SongLoadPlay", 0, {In("SongID", std::to_string(id))}).code, 0) << env.LogText();
    const Outcome state = Run("QryStreamState", 0, {Out("SongTRT")});
    EXPECT_EQ(std::stol(state.Value("SongTRT")), storedMs) << "the library's length";
  }
}

// A song whose file became one the players cannot decode after its import: the play is refused, and the
// log says why in the wave parser's words, not only its code.
TEST_F(ImportedWavs, AFileTheWaveParserRefusesIsLoggedWithItsReason) {
  const auto fixture = [](const char* name) {
    for (const qh::testing::WavFixture& f : qh::testing::WavFixtures())
      if (std::string(f.name) == name) return f;
    return qh::testing::WavFixture{};
  };
  const qh::testing::WavFixture tone = fixture("pcm16"), cut = fixture("ms_adpcm_block_align_7");
  if (const std::string tool = qh::testing::MissingWavTool(tone); !tool.empty()) GTEST_SKIP() << tool << " is missing";
  fs::create_directories(Host("Incoming"));
  ASSERT_TRUE(qh::testing::MakeWavFixture(tone, Host("Incoming/pcm16.wav")));
  const std::map<std::string, LONG> ids = Import({"pcm16.wav"});
  ASSERT_EQ(ids.count("pcm16"), 1u) << jukebox::test::BoxTexts(env.boxes);
  const LONG id = ids.at("pcm16");
  char stored[48];
  std::snprintf(stored, sizeof stored, "Quaverhouse/Songs/Song%010ld.wav", static_cast<long>(id));
  ASSERT_TRUE(fs::exists(Host(stored)));
  ASSERT_TRUE(qh::testing::MakeWavFixture(cut, Host(stored)));
  EXPECT_NE(Run("SongLoadPlay", 0, {In("SongID", std::to_string(id))}).code, 0);
  const std::string log = env.LogText();
  EXPECT_NE(log.find("[Source::WaveParser]. The file is refused: its Microsoft ADPCM (2) format claims blocks of 7 "
                     "bytes with 1012 samples a channel, where such a block holds 2, which its decoder cannot take."),
            std::string::npos)
      << log;
}

}  // namespace
}  // namespace remote_test
