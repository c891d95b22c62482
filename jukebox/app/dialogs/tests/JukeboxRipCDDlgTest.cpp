// The CD rip dialog on a generated mixed-mode CD image (QH_CDROM, the data track first) with a scripted
// CDDB server on a free port: the disc is identified, its titles shown, the chosen tracks ripped and stored as songs whose files hold the
// image's tracks; a disc already in the library is listed; without a CDDB server the disc gets
// default names and still rips.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "jukebox/app/MainWindowDialogs.h"
#include "jukebox/app/dialogs/MediaDialogRunners.h"
#include "jukebox/app/dialogs/JukeboxRipCDDlg.h"
#include "jukebox/app/dialogs/tests/MediaDialogsTestSupport.h"
#include "platform/cd/testing/CdImageFixture.h"
#include "platform/core/testing/SmallDisk.h"
#include "platform/inet/testing/FakeHttpServer.h"
#include "recorder/capture/AlbumDialogs.h"
#include "recorder/capture/CddbProtocol.h"
#include "recorder/capture/MciCdAudio.h"
#include "recorder/capture/tests/CaptureTestSupport.h"
#include "recorder/capture/tests/StoringFaults.h"
#include "platform/core/testing/RunShell.h"

namespace media_dialogs_test {
namespace {

namespace fs = std::filesystem;
using qh::inet::testing::FakeHttpServer;

std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else out += c;
  }
  return out;
}

class JukeboxRipCDDlgTest : public MediaDialogsTest {
 protected:
  void SetUp() override {
    MediaDialogsTest::SetUp();
    if (!qh::testing::ShellSucceeds("command -v sox")) GTEST_SKIP() << "sox is needed for the CD image";
    sandbox_->AddDrive('E', 0xCDCD0101, "AUDIO_CD", DRIVE_CDROM);
    // List entry n rips disc track n + 1.
    image_ = qh::cd::testing::MakeCdImage(sandbox_->Root(), "disc",
                                          {{false, 1.0, 0}, {true, 2.0, 440}, {true, 1.5, 660}, {true, 2.5, 880}});
    setenv("QH_CDROM", image_.cuePath.c_str(), 1);
    address_ = qh::inet::testing::PrivateLoopbackAddress();
    InstallMediaDialogRunners();
    discId_ = ReadDiscId();
  }
  void TearDown() override {
    server_.reset();
    unsetenv("QH_CDROM");
    MediaDialogsTest::TearDown();
  }
  std::string ReadDiscId() {
    CMciCdAudio mci;
    EXPECT_EQ(mci.Open('E'), 1);
    CddbToc toc;
    CString error;
    ReadCddbToc(mci.GetDeviceID(), toc, error);
    mci.Close(0);
    char id[16];
    std::snprintf(id, sizeof id, "%08x", static_cast<unsigned>(toc.discId));
    return id;
  }
  // The server on a free port; `server_setting_` names it.
  bool StartServer(const std::string& query, const std::string& read) {
    const std::string routes = R"([{"contains": "cmd=cddb+query+)" + discId_ + R"(", "body": ")" + Escaped(query) +
                               R"("}, {"contains": "cmd=cddb+read+", "body": ")" + Escaped(read) + R"("}])";
    server_ = std::make_unique<FakeHttpServer>(sandbox_->Root(), address_, 0, routes);
    if (!server_->Ready()) return false;
    server_setting_ = address_ + ":" + std::to_string(server_->Port());
    return true;
  }
  // Waits (dispatching) until the status line starts with `text`.
  static bool WaitForStatus(CDialog& dialog, const std::string& text) {
    return SettleUntil([&] { return TextOf(dialog, CJukeboxRipCDDlg::kStatus).rfind(text, 0) == 0; });
  }
  static void WaitForEnd(CDialog& dialog) {
    EXPECT_TRUE(SettleUntil([&] { return !dialog.ContinueModal(); }, std::chrono::seconds(60)))
        << "the rip did not end within a minute: " << TextOf(dialog, CJukeboxRipCDDlg::kStatus);
  }
  // Waits until the dialog lists the disc's three tracks.
  static void WaitForTracks(CDialog& dialog) {
    ASSERT_TRUE(SettleUntil([&] { return EntriesOf(dialog, CJukeboxRipCDDlg::kTracks).size() >= 3; }))
        << "the dialog did not list the disc's tracks within 30 s";
  }
  INT_PTR Rip(const char* server) {
    return MainWindowDialogs().ripDialog(nullptr, "C:\\Quaverhouse\\Songs", server);
  }
  std::vector<std::unique_ptr<tSong>> SongsOfDisc() {
    std::vector<std::unique_ptr<tSong>> songs;
    for (LONG id = 1; id < 50; ++id)
      if (auto song = Load(id); song && song->SongSource == "Audio CD Rip") songs.push_back(std::move(song));
    return songs;
  }

  // Rips the list's first entry (the disc's second track) once the dialog lists the disc's tracks.
  void RipTheFirstEntryWhenTheDialogOpens() {
    OnDialog(CJukeboxRipCDDlg::IDD, [](CDialog& dialog) {
      ASSERT_NO_FATAL_FAILURE(WaitForTracks(dialog));
      ClickEntry(dialog, CJukeboxRipCDDlg::kTracks, 0);
      Click(dialog, CJukeboxRipCDDlg::kRip);
      WaitForEnd(dialog);
    });
  }
  // Rips every track once the dialog lists them (through `rip`, which starts the rip itself, when given).
  void RipAllTracks(std::function<void(CDialog&)> rip = {}) {
    OnDialog(CJukeboxRipCDDlg::IDD, [rip](CDialog& dialog) {
      ASSERT_NO_FATAL_FAILURE(WaitForTracks(dialog));
      Type(dialog, CJukeboxRipCDDlg::kArtist, "Someone");  // without CDDB the disc has no artist, which a song needs
      Click(dialog, CJukeboxRipCDDlg::kSelectAll);
      if (rip) rip(dialog);
      else Click(dialog, CJukeboxRipCDDlg::kRip);
      WaitForEnd(dialog);
    });
  }
  // The disc's tracks the library holds, each whole (its file holds the track's bytes).
  std::vector<int> StoredWholeTracks(const qh::cd::testing::CdImage& image) {
    std::vector<int> tracks;
    for (const auto& song : SongsOfDisc()) {
      const std::string wav = ReadHostFile(SongFile(song->SongID, "wav"));
      if (wav.size() > 44 && wav.substr(44) == qh::cd::testing::TrackBytes(image, song->SongCdTrack))
        tracks.push_back(song->SongCdTrack);
    }
    return tracks;
  }
  std::vector<std::string> TemporaryFilesLeft() {
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(Host("C/Quaverhouse/Songs")))
      if (entry.path().filename().string().rfind("QHR", 0) == 0) left.push_back(entry.path().filename().string());
    return left;
  }
  // The ripped file left in `folder` (a host path below the sandbox) is its only file and holds the
  // disc's second track.
  void ExpectTheSecondTrackKeptIn(const std::string& folder) {
    std::vector<std::string> kept;
    for (const auto& entry : fs::directory_iterator(Host(folder)))
      if (entry.is_regular_file()) kept.push_back(entry.path().string());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(fs::path(kept[0]).filename().string().rfind("QHR", 0), 0u) << kept[0];
    const std::string wav = ReadHostFile(kept[0]);
    ASSERT_GT(wav.size(), 44u);
    EXPECT_TRUE(wav.substr(44) == qh::cd::testing::TrackBytes(image_, 2)) << "the file holds the disc's second track";
  }

  qh::cd::testing::CdImage image_;
  std::string address_;
  std::string server_setting_;
  std::string discId_;
  std::unique_ptr<FakeHttpServer> server_;
};

TEST_F(JukeboxRipCDDlgTest, TheDiscIsNamedByCddbAndTheChosenTracksBecomeSongs) {
  // A real entry of a mixed-mode disc names the data track too.
  ASSERT_TRUE(StartServer("200 rock " + discId_ + " The Band / The Album\r\n",
                          "210 rock " + discId_ +
                              "\r\nTTITLE0=(data track)\r\nTTITLE1=Opening\r\nTTITLE2=Middle\r\nTTITLE3=Closing\r\n"
                              "EXTT0=data\r\nEXTT3=live\r\n.\r\n"));
  OnDialog(CJukeboxRipCDDlg::IDD, [](CDialog& dialog) {
    CString caption;
    dialog.GetWindowText(caption);
    EXPECT_EQ(caption.str(), "Rip audio tracks from CD Drive E:");
    ASSERT_TRUE(WaitForStatus(dialog, "FreeDB Query Complete.")) << TextOf(dialog, CJukeboxRipCDDlg::kStatus);
    EXPECT_EQ(EntriesOf(dialog, CJukeboxRipCDDlg::kTracks),
              (std::vector<std::string>{"02 - Opening", "03 - Middle", "04 - Closing"}));
    EXPECT_EQ(TextOf(dialog, CJukeboxRipCDDlg::kArtist), "The Band");
    EXPECT_EQ(TextOf(dialog, CJukeboxRipCDDlg::kAlbum), "The Album");
    EXPECT_EQ(TextOf(dialog, CJukeboxRipCDDlg::kGenre), "Rock");
    EXPECT_FALSE(IsEnabled(dialog, CJukeboxRipCDDlg::kRip)) << "nothing chosen yet";
    ClickEntry(dialog, CJukeboxRipCDDlg::kTracks, 0);
    ClickEntry(dialog, CJukeboxRipCDDlg::kTracks, 2, MK_CONTROL);
    ASSERT_TRUE(IsEnabled(dialog, CJukeboxRipCDDlg::kRip));
    Click(dialog, CJukeboxRipCDDlg::kRip);
    WaitForEnd(dialog);
    // The last track ripped is the disc's fourth, the list's third entry.
    EXPECT_EQ(TextOf(dialog, CJukeboxRipCDDlg::kStatus), "Ripping Track 4 (2 of 2)");
  });
  ASSERT_EQ(Rip(server_setting_.c_str()), IDOK);
  auto songs = SongsOfDisc();
  ASSERT_EQ(songs.size(), 2u);
  const int tracks[] = {2, 4};  // the disc's own track numbers
  const char* names[] = {"Opening", "Closing"};
  for (size_t i = 0; i < songs.size(); ++i) {
    tSong& song = *songs[i];
    EXPECT_EQ(song.SongName.str(), names[i]);
    EXPECT_EQ(song.SongArtist.str(), "Band") << "a leading \"The \" is dropped";
    EXPECT_EQ(song.SongAlbumName.str(), "The Album");
    EXPECT_EQ(song.SongPrimaryGenre.str(), "Rock");
    EXPECT_EQ(song.SongCdTrack, tracks[i]);
    EXPECT_EQ(song.SongCompression, ' ');
    char discId[16];
    std::snprintf(discId, sizeof discId, "%08x", static_cast<unsigned>(song.SongCDDB));
    EXPECT_EQ(discId, discId_);
    const std::string wav = ReadHostFile(SongFile(song.SongID, "wav"));
    ASSERT_GT(wav.size(), 44u);
    EXPECT_TRUE(wav.substr(44) == qh::cd::testing::TrackBytes(image_, tracks[i])) << "track " << tracks[i];
  }
  EXPECT_EQ(songs[1]->SongAttributes.str(), "live");
  for (const auto& entry : fs::directory_iterator(Host("C/Quaverhouse/Songs")))
    EXPECT_EQ(entry.path().filename().string().rfind("QHR", 0), std::string::npos) << "no temporary file is left";
}

TEST_F(JukeboxRipCDDlgTest, ADiscAlreadyInTheLibraryIsListedWhenItIsSeen) {
  const LONG id = std::strtoul(discId_.c_str(), nullptr, 16);
  AddSong({.name = "Stored", .artist = "Someone", .cdTrack = 2, .cddb = id});
  std::vector<std::string> listed;
  OnDialog(IDD_SONGS_FROM_ALBUM, [&](CDialog& dialog) {
    for (const CString& line : static_cast<CSongsFromAlbumDlg&>(dialog).m_songs) listed.push_back(line.str());
    dialog.EndDialog(IDOK);
  });
  OnDialog(CJukeboxRipCDDlg::IDD, [](CDialog& dialog) { Click(dialog, IDCANCEL); });
  EXPECT_EQ(Rip(""), IDCANCEL);
  EXPECT_EQ(listed, (std::vector<std::string>{"02: Stored (Someone)"}));
}

TEST_F(JukeboxRipCDDlgTest, WithoutACddbServerTheDiscGetsDefaultNamesAndStillRips) {
  OnDialog(CJukeboxRipCDDlg::IDD, [](CDialog& dialog) {
    ASSERT_TRUE(WaitForStatus(dialog, "Could not get CD information")) << TextOf(dialog, CJukeboxRipCDDlg::kStatus);
    EXPECT_EQ(EntriesOf(dialog, CJukeboxRipCDDlg::kTracks),
              (std::vector<std::string>{"02 - Unknown Song", "03 - Unknown Song", "04 - Unknown Song"}));
    EXPECT_EQ(TextOf(dialog, CJukeboxRipCDDlg::kArtist), "Unkown Artist");
    EXPECT_EQ(TextOf(dialog, CJukeboxRipCDDlg::kAlbum).rfind("Album recorded at ", 0), 0u);
    ClickEntry(dialog, CJukeboxRipCDDlg::kTracks, 1);
    Click(dialog, CJukeboxRipCDDlg::kRip);
    WaitForEnd(dialog);
  });
  // A loopback address where nothing listens: the connection is refused.
  ASSERT_EQ(Rip(address_.c_str()), IDOK);
  auto songs = SongsOfDisc();
  ASSERT_EQ(songs.size(), 1u);
  EXPECT_EQ(songs[0]->SongName.str(), "Track 3") << "the default name carries the disc's track number";
  EXPECT_EQ(songs[0]->SongCdTrack, 3);
  EXPECT_EQ(songs[0]->SongArtist.str(), "Unkown Artist");
  EXPECT_TRUE(ReadHostFile(SongFile(songs[0]->SongID, "wav")).substr(44) == qh::cd::testing::TrackBytes(image_, 3));
}

TEST_F(JukeboxRipCDDlgTest, SelectAllAndClearAllDriveTheRipButton) {
  OnDialog(CJukeboxRipCDDlg::IDD, [](CDialog& dialog) {
    ASSERT_NO_FATAL_FAILURE(WaitForTracks(dialog));
    Click(dialog, CJukeboxRipCDDlg::kSelectAll);
    EXPECT_TRUE(IsEnabled(dialog, CJukeboxRipCDDlg::kRip));
    EXPECT_EQ(static_cast<CListBox*>(dialog.GetDlgItem(CJukeboxRipCDDlg::kTracks))->GetSelCount(), 3);
    Click(dialog, CJukeboxRipCDDlg::kClearAll);
    EXPECT_FALSE(IsEnabled(dialog, CJukeboxRipCDDlg::kRip));
    Click(dialog, IDCANCEL);
  });
  EXPECT_EQ(Rip(""), IDCANCEL);
  EXPECT_TRUE(SongsOfDisc().empty());
}

// The songs folder the main window chose belongs to no volume that can take songs (its disk went, say):
// nothing is stored, the user hears of it, and the ripped files stay, as they are the only copies.
TEST_F(JukeboxRipCDDlgTest, RippedFilesThatCannotBeStoredAreKept) {
  std::filesystem::create_directories(Host("C/Elsewhere"));
  RipTheFirstEntryWhenTheDialogOpens();
  ASSERT_EQ(MainWindowDialogs().ripDialog(nullptr, "C:\\Elsewhere", ""), IDOK);
  EXPECT_TRUE(SongsOfDisc().empty());
  ASSERT_EQ(boxTexts.size(), 1u);
  EXPECT_EQ(boxTexts[0], "Song could not be saved in the database. CD rip might be incomplete.");
  ExpectTheSecondTrackKeptIn("C/Elsewhere");
}

// The database refuses the song's row, so the song cannot be added: its file, stored before its row,
// goes again, the user hears of it, and the ripped file stays in the songs folder, as it is the only
// copy of the track.
TEST_F(JukeboxRipCDDlgTest, ARippedTrackWhoseRowIsRefusedKeepsItsFile) {
  capture_test::NewSongRefused refused(Host("C/Quaverhouse/Quaverhouse.qhd"), 1);
  ASSERT_TRUE(refused.Active());
  RipTheFirstEntryWhenTheDialogOpens();
  ASSERT_EQ(Rip(""), IDOK);
  EXPECT_TRUE(SongsOfDisc().empty());
  ASSERT_EQ(boxTexts.size(), 1u);
  EXPECT_EQ(boxTexts[0], "Song could not be saved in the database. CD rip might be incomplete.");
  EXPECT_FALSE(fs::exists(SongFile(1, "wav"))) << "the file stored for the refused row went again";
  ExpectTheSecondTrackKeptIn("C/Quaverhouse/Songs");
}

// The disc cannot be read past the middle of its third track (its image cut with dd): the third track
// stops early and goes, the fourth cannot start and ends the rip with its error, and the second, ripped
// whole before, becomes a song.
TEST_F(JukeboxRipCDDlgTest, ARipEndedByAnExtractionErrorKeepsTheTracksRippedBeforeIt) {
  const auto damaged = qh::cd::testing::CutCopy(image_, "damaged", image_.trackFrames[2] + 40);
  setenv("QH_CDROM", damaged.cuePath.c_str(), 1);
  RipAllTracks();
  EXPECT_EQ(Rip(""), IDCANCEL) << "an extraction error still ends the dialog with Cancel";
  ASSERT_EQ(boxTexts.size(), 2u);
  EXPECT_EQ(boxTexts[0].rfind("The copy from audio CD for track 3 stopped before the end.", 0), 0u) << boxTexts[0];
  EXPECT_EQ(boxTexts[1].rfind("An error occurred when extracting from an audio CD. The error code was 699.", 0), 0u)
      << boxTexts[1];
  EXPECT_EQ(StoredWholeTracks(damaged), std::vector<int>{2});
  EXPECT_EQ(SongsOfDisc().size(), 1u);
  EXPECT_TRUE(TemporaryFilesLeft().empty());
}

// The songs folder is on a disk (a tmpfs) with room for the second track only: the user is told once
// that the disk of that folder is full, the rip stops there, and the track ripped before is stored.
TEST_F(JukeboxRipCDDlgTest, AFullDiskStopsTheRipSaysSoAndKeepsTheTracksBeforeIt) {
  qh::testing::SmallDisk disk(Host("C/Quaverhouse/Songs"), 512 * 1024);
  if (!disk.Mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
  RipAllTracks();
  EXPECT_EQ(Rip(""), IDCANCEL);
  ASSERT_EQ(boxTexts.size(), 1u) << boxTexts.back();
  EXPECT_EQ(boxTexts[0],
            "The disk holding C:\\Quaverhouse\\Songs is full: track 3 could not be copied from the audio CD. The rip "
            "stops here; the tracks ripped before it are kept.");
  EXPECT_EQ(StoredWholeTracks(image_), std::vector<int>{2});
  EXPECT_EQ(SongsOfDisc().size(), 1u);
  EXPECT_TRUE(TemporaryFilesLeft().empty()) << "the broken copy goes, the fourth track is never started";
}

// Cancel once the second track is whole and the third is being ripped: asked, Yes stores the whole
// tracks, No deletes them; a track cut short by the cancel is never stored.
TEST_F(JukeboxRipCDDlgTest, ACancelledRipAsksWhetherToKeepTheWholeTracks) {
  // A long third track, so the cancel comes while it is ripped or just after.
  image_ = qh::cd::testing::MakeCdImage(sandbox_->Root(), "long",
                                        {{false, 1.0, 0}, {true, 1.0, 440}, {true, 120.0, 660}, {true, 1.0, 880}});
  setenv("QH_CDROM", image_.cuePath.c_str(), 1);
  for (const int answer : {IDYES, IDNO}) {
    SCOPED_TRACE(answer == IDYES ? "Yes" : "No");
    for (const auto& song : SongsOfDisc()) database_.DeleteSong(song->SongID);
    for (const auto& entry : fs::directory_iterator(Host("C/Quaverhouse/Songs"))) fs::remove_all(entry.path());
    boxTexts.clear();
    AnswerBoxes({answer});
    RipAllTracks([](CDialog& dialog) {
      // The buttons' commands go straight to the dialog: a click's settling would run the whole rip. The
      // cancel comes right after the third track has started, so the fourth is never ripped.
      dialog.SendMessage(WM_COMMAND, MAKEWPARAM(CJukeboxRipCDDlg::kRip, BN_CLICKED), 0);
      ASSERT_TRUE(capture_test::PumpUntil(
          [&] { return TextOf(dialog, CJukeboxRipCDDlg::kStatus).rfind("Ripping Track 3", 0) == 0; }))
          << TextOf(dialog, CJukeboxRipCDDlg::kStatus);
      dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    });
    EXPECT_EQ(Rip(""), IDCANCEL);
    ASSERT_EQ(boxTexts.size(), 1u);
    EXPECT_EQ(boxTexts[0].rfind("The rip was cancelled after ", 0), 0u) << boxTexts[0];
    const std::vector<int> stored = StoredWholeTracks(image_);
    EXPECT_EQ(stored.size(), SongsOfDisc().size()) << "every stored song holds its track whole";
    if (answer == IDYES) {
      ASSERT_FALSE(stored.empty());
      EXPECT_EQ(stored[0], 2);
      EXPECT_LE(stored.size(), 2u) << "the fourth track was never ripped";
    } else {
      EXPECT_TRUE(stored.empty());
    }
    EXPECT_TRUE(TemporaryFilesLeft().empty());
  }
}

TEST(JukeboxRipCDDlgModes, ModeTextsAreClassified) {
  EXPECT_EQ(CJukeboxRipCDDlg::ModeClass("open"), 1);
  EXPECT_EQ(CJukeboxRipCDDlg::ModeClass("not ready"), 1);
  EXPECT_EQ(CJukeboxRipCDDlg::ModeClass("paused"), 2);
  EXPECT_EQ(CJukeboxRipCDDlg::ModeClass("stopped"), 5);
  EXPECT_EQ(CJukeboxRipCDDlg::ModeClass("dancing"), 0);
}

}  // namespace
}  // namespace media_dialogs_test
