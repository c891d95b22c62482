// Import of sound files made with sox and lame through the import choice and the file chooser, indexing
// a folder tree, and the upload merge with its damaged, half-written and failing uploads.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <map>

#include "dblib/QHDb.h"
#include "dblib/Song.h"
#include "dblib/SongLength.h"
#include "dblib/Storage.h"
#include "dblib/tests/NextDaoStepFails.h"
#include "jukebox/app/ImportDialogs.h"
#include "jukebox/app/JukeboxIds.h"
#include "jukebox/app/MainWindowDialogs.h"
#include "jukebox/app/MasterWindow.h"
#include "jukebox/app/tests/JukeboxTestSupport.h"
#include "jukebox/remote/RemoteControl.h"
#include "platform/core/FileApi.h"
#include "platform/core/StringTable.h"
#include "platform/core/testing/Mp3Fixtures.h"
#include "platform/core/testing/RunShell.h"
#include "platform/core/testing/WavFixtures.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Input.h"
#include "platform/ui/OnScreenChoosers.h"
#include "platform/ui/testing/DialogUser.h"

using namespace jukebox;
using namespace jukebox::test;
using qh::ui::InjectKey;
using qh::ui::testing::ClickEntry;
using qh::ui::testing::EntriesOf;
using qh::ui::testing::PressKey;
using qh::ui::testing::Type;
namespace fs = std::filesystem;

namespace {

class Library : public ::testing::Test {
 protected:
  void SetUp() override {
    env.MakeDatabase();
    ASSERT_TRUE(qh::ui::LoadDialogTemplateFolder(QH_TEST_SOURCE_DIR "/resources/jukebox/dialogs"));
    fs::create_directories(Host("Incoming"));
    BeforeStart();
    ASSERT_TRUE(env.Start()) << BoxTexts(env.boxes);
    master = env.App()->GetMainWindow();
  }
  void TearDown() override {
    qh::ui::SetDialogAnswerer(nullptr);
    qh::ui::SetFileDialogAnswerer(nullptr);
    qh::ui::SetFolderAnswerer(nullptr);
  }
  virtual void BeforeStart() {}
  std::string Host(const std::string& relative) { return env.Sandbox().HostPath("D/" + relative); }
  // A file where the Songs folder belongs: no song file can be stored until TheSongsFolderIsBack.
  void TheSongsFolderIsAFile() {
    fs::rename(Host("Quaverhouse/Songs"), Host("Quaverhouse/Songs.away"));
    qh::testing::WriteHostFile(Host("Quaverhouse/Songs"), "not a folder");
  }
  void TheSongsFolderIsBack() {
    fs::remove(Host("Quaverhouse/Songs"));
    fs::rename(Host("Quaverhouse/Songs.away"), Host("Quaverhouse/Songs"));
  }
  LONG Songs(const char* where = "") { return env.App()->GetSongDatabase()->CountSongs(where); }
  std::string LastBox() { return env.boxes.empty() ? "" : env.boxes.back().text; }
  // The import choice answered with one of its buttons.
  void Choose(UINT button) {
    qh::ui::SetDialogAnswerer([button](CWnd& dialog) {
      dialog.SendMessage(WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
    });
  }
  JukeboxEnvironment env;
  CMasterWindow* master = nullptr;
};

TEST_F(Library, ImportCopiesTheChosenFilesIntoTheSongStore) {
  MakeSong(Host("Incoming/first.mp3"), "First Light", "Mabel Rook");
  MakeSong(Host("Incoming/second.Mp3"), "Second Wind", "The Quavers");
  MakeSong(Host("Incoming/third.wav"), "", "");
  qh::testing::WriteHostFile(Host("Incoming/broken.mp3"), std::string(3000, '\0'));
  Choose(kIdImportButton);
  qh::ui::FileDialogRequest seen;
  qh::ui::SetFileDialogAnswerer([&](const qh::ui::FileDialogRequest& request, CFileDialog& dialog) {
    seen = request;
    dialog.CheckDlgButton(kIdDeleteSource, BST_CHECKED);
    return qh::ui::FileDialogAnswer{false,
                                    {"D:\\Incoming\\first.mp3", "D:\\Incoming\\second.Mp3", "D:\\Incoming\\third.wav",
                                     "D:\\Incoming\\broken.mp3"}};
  });
  master->SendMessage(kMsgImport);
  EXPECT_EQ(seen.title, "Import Song");
  ASSERT_EQ(seen.filters.size(), 2u);
  EXPECT_EQ(seen.filters[0].second, "*.wav;*.mp3");
  EXPECT_TRUE(seen.flags & OFN_ALLOWMULTISELECT);
  EXPECT_EQ(LastBox(),
            "File import completed.\r\n2 mp3 files imported.\r\n1 wav files imported.\r\n1 files NOT imported due to error."
            "\r\n\r\nNot imported:\r\nCould not find correct header information in file [D:\\Incoming\\broken.mp3]. The "
            "file may be corrupted. (no MPEG audio frame was found in it)");
  EXPECT_EQ(Songs(), 3);
  // The totals on show are counted again.
  Pump(30000, [&] { return env.kit.zones[0]->totalsRefreshed > 0; });
  EXPECT_EQ(env.kit.zones[0]->totalsRefreshed, 1);
  EXPECT_EQ(env.App()->GetStorageManager()->GetSongCount(kMusicSerial), 3);
  EXPECT_EQ(Songs("Where SongCompression = 'R'"), 2);
  tSong song;
  ASSERT_EQ(song.Load(env.App()->GetSongDatabase(), env.App()->GetStorageManager(), 1), 0);
  EXPECT_EQ(song.SongName, "First Light");
  EXPECT_TRUE(song.SongPath.IsEmpty());
  EXPECT_EQ(song.SongVolser, kMusicSerial);
  EXPECT_TRUE(fs::exists(Host("Quaverhouse/Songs/Song0000000001.mp3")));
  EXPECT_TRUE(fs::exists(Host("Quaverhouse/Songs/Song0000000003.wav")));
  // Deleted after import as the box asked, and the choice kept for the next import.
  EXPECT_FALSE(fs::exists(Host("Incoming/first.mp3")));
  EXPECT_TRUE(fs::exists(Host("Incoming/broken.mp3")));
  EXPECT_EQ(env.App()->GetProfileInt("Recorder", "DeleteOnImport", 0), 1u);
}

// Whether one line of `text` holds both `first` and `second`.
bool LineHolds(const std::string& text, const std::string& first, const std::string& second) {
  for (size_t start = 0; start < text.size();) {
    const size_t end = std::min(text.find('\n', start), text.size());
    const std::string line = text.substr(start, end - start);
    if (line.find(first) != std::string::npos && line.find(second) != std::string::npos) return true;
    start = end + 1;
  }
  return false;
}

// A second of 8-bit mono sox made at 4 000 samples a second, its data chunk (and the file, sparse)
// grown to 240 000 000 bytes: 1000 minutes, one more than a song's length field holds.
void MakeThousandMinuteWav(const std::string& hostPath) {
  ASSERT_TRUE(qh::testing::ShellSucceeds("sox -n -r 4000 -c 1 -b 8 " + hostPath + " synth 1 sine 440"));
  std::string bytes = qh::testing::ReadHostFile(hostPath);
  const size_t data = bytes.find("data");
  ASSERT_NE(data, std::string::npos);
  const uint32_t audio = 240000000, riff = static_cast<uint32_t>(data + 8 + audio - 8);
  for (int i = 0; i < 4; ++i) {
    bytes[data + 4 + i] = static_cast<char>(audio >> (8 * i));
    bytes[4 + i] = static_cast<char>(riff >> (8 * i));
  }
  bytes.resize(data + 8);
  qh::testing::WriteHostFile(hostPath, bytes);
  fs::resize_file(hostPath, data + 8 + audio);
}

// The WAV files of the shared set (sox and ffmpeg, damaged ones byte-edited from theirs) through the
// import's file chooser: those the players decode are imported, the others refused with the reason the
// song scan gives (the one check the recorder's import goes through too), in the summary and the log.
// Files cut short that still hold a player's block of audio are taken, and their boxes tell it
// without asking anything. A RIFF WAVE file named .mp3 and a WAV of 1000 minutes are refused as well.
TEST_F(Library, WavFilesThePlayersCannotPlayAreRefusedWithTheirReasons) {
  std::vector<std::string> chosen, refused;
  size_t taken = 0;
  for (const qh::testing::WavFixture& fixture : qh::testing::WavFixtures()) {
    if (const std::string tool = qh::testing::MissingWavTool(fixture); !tool.empty()) GTEST_SKIP() << tool << " is missing";
    ASSERT_TRUE(qh::testing::MakeWavFixture(fixture, Host("Incoming/" + std::string(fixture.name) + ".wav"))) << fixture.name;
    chosen.push_back("D:\\Incoming\\" + std::string(fixture.name) + ".wav");
    if (fixture.plays) ++taken;
    else refused.push_back(chosen.back());
  }
  for (const qh::testing::WavFixture& fixture : qh::testing::WavFixtures())
    if (std::string(fixture.name) == "mp3_in_wav") fs::copy_file(Host("Incoming/mp3_in_wav.wav"), Host("Incoming/riff_wrapped.mp3"));
  MakeThousandMinuteWav(Host("Incoming/thousand_minutes.wav"));
  for (const char* file : {"D:\\Incoming\\riff_wrapped.mp3", "D:\\Incoming\\thousand_minutes.wav"}) {
    chosen.push_back(file);
    refused.push_back(file);
  }
  Choose(kIdImportButton);
  qh::ui::SetFileDialogAnswerer([&](const qh::ui::FileDialogRequest&, CFileDialog&) {
    return qh::ui::FileDialogAnswer{false, chosen};
  });
  master->SendMessage(kMsgImport);
  const std::string summary = LastBox();
  EXPECT_EQ(summary.rfind("File import completed.\r\n0 mp3 files imported.\r\n" + std::to_string(taken) +
                              " wav files imported.\r\n" + std::to_string(refused.size()) + " files NOT imported due to error.",
                          0),
            0u)
      << summary;
  const std::string log = env.LogText();
  for (const std::string& path : refused) EXPECT_TRUE(LineHolds(log, "[E][MasterWindow] ", path + " (")) << path << "\n" << log;
  for (const char* reason :
       {"riff_size_40.wav (its data chunk holds 4 bytes, less than the 882 bytes of a player's first block of its audio",
        "riff_size_100.wav (its data chunk holds 64 bytes, less than the 882 bytes of a player's first block of its audio",
        "ms_adpcm_short_data.wav (its data chunk holds 100 bytes, less than the 512 bytes of a player's first block",
        "extensible_ms_adpcm.wav (its format is Microsoft ADPCM (2) in an extensible header, which the players cannot",
        "extensible_ima_adpcm.wav (its format is IMA ADPCM (0x0011), which the jukebox cannot play (it takes PCM, IEEE "
        "float, Microsoft ADPCM and MPEG Layer-3 WAV files)"})
    EXPECT_NE(summary.find(reason), std::string::npos) << summary;
  // What no player decodes, refused with the decoder's own reason; the rest of the list is in the log.
  for (const char* reason :
       {"ms_adpcm_block_align_0.wav (its Microsoft ADPCM (2) format claims blocks of 0 bytes with 1012 samples a channel, "
        "where such a block holds 0, which its decoder cannot take)",
        "ms_adpcm_block_align_8.wav (its Microsoft ADPCM (2) format claims blocks of 8 bytes with 1012 samples",
        "ms_adpcm_8_bit.wav (its Microsoft ADPCM (2) format claims 8-bit samples, where its decoder takes 4-bit ones)",
        "ms_adpcm_3_channels.wav (its Microsoft ADPCM (2) format claims 3 channels, where its decoder takes 1 or 2)",
        "ms_adpcm_6_samples_a_block.wav (its Microsoft ADPCM (2) format claims blocks of 512 bytes with 6 samples",
        "ms_adpcm_format_cut.wav (its Microsoft ADPCM (2) format chunk is cut short of the samples per block and "
        "coefficients its decoder reads)",
        "mp3_in_wav_noise.wav (its data chunk holds no run of consistent MPEG audio frames, as a player would play)",
        "extensible_mp3_over_pcm.wav (its data chunk holds no run of consistent MPEG audio frames",
        "riff_wrapped.mp3 (it is a RIFF WAVE file, which the players read as WAV: it plays only named .wav)",
        "thousand_minutes.wav (it plays for 1000:00.000, longer than the 999:59.999 a song's length field holds)"})
    EXPECT_NE(log.find(reason), std::string::npos) << reason << "\n" << log;
  EXPECT_NE(summary.find("... and " + std::to_string(refused.size() - tImportNotes::kShown) + " more (see the log)."),
            std::string::npos)
      << summary;
  EXPECT_EQ(Songs(), static_cast<LONG>(taken));
  // The damaged songs taken: listed, logged as warnings, and each box an exclamation with OK. The
  // missing bytes are counted whole, even where they pass 2 GiB.
  for (const std::string damaged :
       {"[D:\\Incoming\\riff_size_inside_the_audio.wav] is cut short: it ends 17640 bytes before its audio does, and is "
        "taken as far as it plays (00:00.100)",
        "[D:\\Incoming\\data_size_fffffffe.wav] is cut short: it ends 4294945244 bytes before its audio does, and is "
        "taken as far as it plays (00:00.500)"}) {
    EXPECT_NE(summary.find(damaged), std::string::npos) << summary;
    const auto box = std::find_if(env.boxes.begin(), env.boxes.end(),
                                  [&](const qh::ui::MessageBoxRequest& seen) { return seen.text == damaged; });
    ASSERT_NE(box, env.boxes.end()) << BoxTexts(env.boxes);
    EXPECT_EQ(box->type & MB_ICONMASK, static_cast<UINT>(MB_ICONEXCLAMATION));
    EXPECT_EQ(box->buttons, std::vector<int>{IDOK});
    EXPECT_NE(log.find("[W][MasterWindow] " + damaged), std::string::npos) << log;
  }
}

// A stop request that came while the chooser was still open (the quit message, as a stop signal before
// the window is named): the import takes no file, shows no box, logs how far it came, and the request
// waits for the loop that owns it.
TEST_F(Library, AStopRequestThatCameWhileChoosingImportsNothing) {
  MakeSong(Host("Incoming/one.mp3"), "One", "Someone");
  MakeSong(Host("Incoming/two.mp3"), "Two", "Someone");
  Choose(kIdImportButton);
  qh::ui::SetFileDialogAnswerer([](const qh::ui::FileDialogRequest&, CFileDialog&) {
    ::PostQuitMessage(0);
    return qh::ui::FileDialogAnswer{false, {"D:\\Incoming\\one.mp3", "D:\\Incoming\\two.mp3"}};
  });
  const size_t boxesBefore = env.boxes.size();
  master->SendMessage(kMsgImport);
  MSG quit;
  EXPECT_TRUE(::PeekMessage(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the stop request was taken";
  EXPECT_EQ(Songs(), 0) << "a file taken after the stop request";
  EXPECT_EQ(env.boxes.size(), boxesBefore) << BoxTexts(env.boxes);
  EXPECT_NE(env.LogText().find("[I][MasterWindow] The import stopped before its first file: the program was asked to "
                               "stop. 0 mp3 files imported."),
            std::string::npos)
      << env.LogText();
}

TEST_F(Library, AFailedCopyLeavesNoRowBehind) {
  MakeSong(Host("Incoming/one.mp3"), "One", "Someone");
  TheSongsFolderIsAFile();
  Choose(kIdImportButton);
  qh::ui::SetFileDialogAnswerer([](const qh::ui::FileDialogRequest&, CFileDialog&) {
    return qh::ui::FileDialogAnswer{false, {"D:\\Incoming\\one.mp3"}};
  });
  master->SendMessage(kMsgImport);
  EXPECT_EQ(Songs(), 0);
  EXPECT_NE(BoxTexts(env.boxes).find("when copying file [D:\\Incoming\\one.mp3]"), std::string::npos)
      << BoxTexts(env.boxes);
  EXPECT_EQ(LastBox().rfind("File import completed.\r\n0 mp3 files imported.\r\n0 wav files imported.\r\n1 files NOT "
                            "imported due to error.\r\n\r\nNot imported:\r\nOS error ",
                            0),
            0u)
      << LastBox();
  EXPECT_NE(LastBox().find("when copying file [D:\\Incoming\\one.mp3]."), std::string::npos);
  EXPECT_TRUE(fs::exists(Host("Incoming/one.mp3")));
  TheSongsFolderIsBack();
  EXPECT_TRUE(fs::is_empty(Host("Quaverhouse/Songs")));
}

TEST_F(Library, TheChoiceDialogAndTheChooserEndAsTheirButtonsSay) {
  qh::ui::SetDialogAnswerer([](CWnd& dialog) { dialog.SendMessage(WM_COMMAND, IDCANCEL, 0); });
  CImportChoiceDlg choice(master);
  EXPECT_EQ(choice.DoModal(), IDCANCEL);

  qh::ui::SetFileDialogAnswerer([](const qh::ui::FileDialogRequest&, CFileDialog& dialog) {
    EXPECT_EQ(dialog.IsDlgButtonChecked(kIdDeleteSource), static_cast<UINT>(BST_CHECKED));
    dialog.CheckDlgButton(kIdDeleteSource, BST_UNCHECKED);
    return qh::ui::FileDialogAnswer{false, {"D:\\Quaverhouse\\Quaverhouse.qhd"}};
  });
  CMyOpen chooser(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST, "All Files (*.*)|*.*||", master);
  chooser.m_bDeleteSource = TRUE;
  EXPECT_EQ(chooser.DoModal(), IDOK);
  EXPECT_EQ(chooser.m_bDeleteSource, FALSE);

  // A chooser that fails (here through a buffer of the caller's own, too small) says so in a box
  // rather than passing for a cancel.
  CMyOpen tight(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST, "All Files (*.*)|*.*||", master);
  char small[8] = {};
  tight.m_bDeleteSource = TRUE;
  tight.m_ofn.lpstrFile = small;
  tight.m_ofn.nMaxFile = sizeof small;
  const size_t boxesBefore = env.boxes.size();
  EXPECT_EQ(tight.DoModal(), IDCANCEL);
  ASSERT_EQ(env.boxes.size(), boxesBefore + 1);
  EXPECT_EQ(LastBox(), tight.Failure().str());
  EXPECT_NE(LastBox().find("could not hold the names of all the files selected"), std::string::npos) << LastBox();
}

// A whole folder selected in the chooser on the screen (a click in its list, Home, Shift+End, Enter):
// 1,200 files of names of everyday length, more than three times as many names as a chooser's fixed
// buffer of 20,480 characters holds, are all imported. The files are hard links of one small sox WAV.
TEST_F(Library, AWholeFolderSelectedInTheChooserIsImported) {
  constexpr int kFiles = 1200;
  fs::create_directories(Host("Incoming/Evening Set"));
  const std::string made = Host("made.wav");
  ASSERT_TRUE(qh::testing::ShellSucceeds("sox -q -n -r 8000 -c 1 -b 8 '" + made + "' synth 0.1 sine 440"));
  for (int i = 1; i <= kFiles; ++i) {
    char name[96];
    std::snprintf(name, sizeof name, "Incoming/Evening Set/%04d - The Quavers - Late Night at the Bar Room.wav", i);
    fs::create_hard_link(made, Host(name));
  }
  qh::ui::testing::SetOnScreenChoosers(true);
  size_t listed = 0;
  qh::ui::SetDialogAnswerer([&](CWnd& dialog) {
    auto* chooser = dynamic_cast<CFileDialog*>(&dialog);
    if (!chooser) {
      dialog.SendMessage(WM_COMMAND, MAKEWPARAM(kIdImportButton, BN_CLICKED), 0);
      return;
    }
    Type(dialog, qh::ui::kChooserFolderEdit, "D:\\Incoming\\Evening Set");
    PressKey(VK_RETURN);  // opens the folder typed
    listed = EntriesOf(dialog, qh::ui::kChooserList).size();
    ClickEntry(dialog, qh::ui::kChooserList, 1);
    PressKey(VK_HOME);
    InjectKey(VK_SHIFT, true);
    PressKey(VK_END);
    InjectKey(VK_SHIFT, false);
    PressKey(VK_RETURN);
  });
  master->SendMessage(kMsgImport);
  qh::ui::testing::SetOnScreenChoosers(false);
  EXPECT_GE(listed, static_cast<size_t>(kFiles));
  EXPECT_EQ(LastBox(), "File import completed.\r\n0 mp3 files imported.\r\n1200 wav files imported.\r\n"
                       "0 files NOT imported due to error.") << BoxTexts(env.boxes);
  EXPECT_EQ(Songs(), kFiles);
}

TEST_F(Library, IndexingWalksTheTreeOnceAndAddsEachFileOnce) {
  fs::create_directories(Host("Music/Jazz/Live"));
  MakeSong(Host("Music/a.mp3"), "A", "Artist");
  MakeSong(Host("Music/Jazz/b.mp3"), "B", "Artist");
  MakeSong(Host("Music/Jazz/Live/c.wav"), "", "");
  fs::create_directory_symlink(Host("Music"), Host("Music/Jazz/Live/loop"));  // a link back up the tree
  Choose(kIdIndexButton);
  qh::ui::SetFolderAnswerer([](const qh::ui::FolderRequest& request) {
    EXPECT_EQ(request.title, "Choose the Music Folder");
    return std::string("D:\\Music");
  });
  master->SendMessage(kMsgImport);
  EXPECT_EQ(Songs(), 3);
  EXPECT_EQ(LastBox(), "File indexing completed.\r\n3 sub-folders were searched.\r\n2 mp3 files indexed.\r\n"
                       "1 wav files indexed.\r\n0 files NOT indexed due to error.");
  // A whole run is logged as its box says it, on one line.
  EXPECT_NE(env.LogText().find("[I][MasterWindow] File indexing completed. 3 sub-folders were searched. 2 mp3 files "
                               "indexed. 1 wav files indexed. 0 files NOT indexed due to error."),
            std::string::npos)
      << env.LogText();
  EXPECT_EQ(Songs("Where SongCompression = 'V'"), 1);
  master->SendMessage(kMsgImport);  // again: nothing new, every file counted as not indexed, and why
  EXPECT_EQ(Songs(), 3);
  EXPECT_EQ(master->m_nIndexErrors, 3u);
  EXPECT_NE(LastBox().find("Not imported:\r\n[D:\\Music\\a.mp3] is in the library already."), std::string::npos)
      << LastBox();
  // The log holds each line too, which the summary sends its reader to beyond its first ten.
  EXPECT_NE(env.LogText().find("[I][MasterWindow] [D:\\Music\\Jazz\\Live\\c.wav] is in the library already."),
            std::string::npos)
      << env.LogText();
}

// An index run with "Enable Message Boxes" on, whose first file is refused: the refusal's box waits for
// the run's end (nothing of the run waits on a person, and no box's loop lets a command in); a close
// the window manager sends in the middle ends the run after the file under way and then asks the quit
// question; the CD rip, the options and a second import start nothing during the run and say why.
TEST_F(Library, ABoxOfARunWaitsForItsEndAndACloseEndsTheRunAfterTheFileUnderWay) {
  fs::create_directories(Host("Music/Later"));
  qh::testing::WriteHostFile(Host("Music/refused.mp3"), qh::testing::SeededNoise(4000, 7));
  MakeSong(Host("Music/Later/a.mp3"), "A", "Artist");
  MakeSong(Host("Music/Later/b.mp3"), "B", "Artist");
  Choose(kIdIndexButton);
  qh::ui::SetFolderAnswerer([](const qh::ui::FolderRequest&) { return std::string("D:\\Music"); });
  int dialogsOpened = 0;
  const auto rip = std::exchange(MainWindowDialogs().ripDialog, [&](CWnd*, const CString&, const CString&) -> INT_PTR {
    ++dialogsOpened;
    return IDCANCEL;
  });
  const auto sheet = std::exchange(MainWindowDialogs().optionsSheet, [&](CWnd*, JukeboxOptions&) -> INT_PTR {
    ++dialogsOpened;
    return IDCANCEL;
  });
  bool closeSent = false;
  qh::ui::SetMessageBoxLogHook([&](const qh::ui::MessageBoxRequest&) {
    if (!master->LibraryRunUnderWay() || closeSent) return;
    closeSent = true;
    master->PostMessage(WM_CLOSE);
    for (UINT command : {kMsgRipCd, kMsgOptions, kMsgImport}) master->SendMessage(command);
  });
  // No to the quit question. A box shown inside the run is left open a while, and the window closed
  // meanwhile, as a person at the screen does.
  std::vector<std::string> askedDuringRun;
  int quitQuestions = 0;
  const std::string quitQuestion = StringTableText(IDS_QUIT_QUESTION).str();
  env.answer = [&](const qh::ui::MessageBoxRequest& box) {
    if (box.text == quitQuestion) ++quitQuestions;
    if (master->LibraryRunUnderWay()) {
      askedDuringRun.push_back(box.text);
      if (box.turn == 0) master->PostMessage(WM_CLOSE);
      if (box.turn < 3) return 0;
    }
    return box.text == quitQuestion ? IDNO : box.defaultButton;
  };
  master->SendMessage(kMsgImport);
  const std::string stopped = "The index stopped after 1 of 3 files: the window was closed.";
  const auto summaryShown = [&] {
    return std::any_of(env.boxes.begin(), env.boxes.end(),
                       [&](const qh::ui::MessageBoxRequest& box) { return box.text.find(stopped) == 0; });
  };
  Pump(30000, [&] { return quitQuestions > 0 && summaryShown() && qh::ui::BoxesWaitingToBeShown() == 0; });
  qh::ui::SetMessageBoxLogHook(nullptr);
  MainWindowDialogs().ripDialog = rip;
  MainWindowDialogs().optionsSheet = sheet;

  ASSERT_TRUE(closeSent) << "no box in the run: " << BoxTexts(env.boxes);
  EXPECT_EQ(askedDuringRun, std::vector<std::string>{}) << "a box held the run";
  EXPECT_EQ(Songs(), 0) << "the run went on after the close";
  EXPECT_EQ(quitQuestions, 1);
  // No to the quit question: the summary says how far the run came, after the question; the log said it.
  EXPECT_TRUE(summaryShown()) << BoxTexts(env.boxes);
  EXPECT_NE(env.LogText().find("[I][MasterWindow] " + stopped), std::string::npos) << env.LogText();
  EXPECT_TRUE(::IsWindow(master->GetSafeHwnd()));
  EXPECT_EQ(dialogsOpened, 0);
  EXPECT_EQ(std::count_if(env.boxes.begin(), env.boxes.end(),
                          [](const qh::ui::MessageBoxRequest& box) {
                            return box.text == "The jukebox is indexing or importing songs; try again when it is done";
                          }),
            3)
      << BoxTexts(env.boxes);
  const std::string log = env.LogText();
  for (const char* command : {"The CD rip", "The options", "The import"})
    EXPECT_NE(log.find(std::string("[W][MasterWindow] ") + command +
                       " was not started: The jukebox is indexing or importing songs; try again when it is done"),
              std::string::npos)
        << command << "\n" << log;
}

// A chooser that fails says so in its own box, once, and the log keeps the line.
TEST_F(Library, AChooserThatFailsIsSaidInOneBoxAndTheLog) {
  Choose(kIdImportButton);
  char small[8];
  qh::ui::SetFileDialogAnswerer([&](const qh::ui::FileDialogRequest&, CFileDialog& dialog) {
    dialog.m_ofn.lpstrFile = small;  // a buffer too small for the names chosen
    dialog.m_ofn.nMaxFile = sizeof small;
    return qh::ui::FileDialogAnswer{false, {"D:\\Incoming\\a-long-name.mp3"}};
  });
  MakeSong(Host("Incoming/a-long-name.mp3"), "A", "Artist");
  env.boxes.clear();
  master->SendMessage(kMsgImport);
  Pump(2000, [&] { return qh::ui::BoxesWaitingToBeShown() == 0; });
  ASSERT_EQ(env.boxes.size(), 1u) << BoxTexts(env.boxes);
  EXPECT_EQ(Songs(), 0);
  EXPECT_NE(env.LogText().find("[W][MasterWindow] " + env.boxes[0].text), std::string::npos)
      << env.boxes[0].text << "\n" << env.LogText();
}

// A drive's root is chosen as "N:\\": the names found in it take no second separator, in the box and
// in the log alike.
class IndexedDriveRoot : public Library {
 protected:
  void BeforeStart() override { root = env.Sandbox().AddDrive('N', 0x4E4E0001, "ROOT"); }
  std::string root;
};

TEST_F(IndexedDriveRoot, NamesItsFilesWithOneSeparator) {
  qh::testing::WriteHostFile(root + "/t00001.mp3", std::string(4000, '\0'));
  Choose(kIdIndexButton);
  qh::ui::SetFolderAnswerer([](const qh::ui::FolderRequest&) { return std::string("N:\\"); });
  master->SendMessage(kMsgImport);
  EXPECT_EQ(master->m_nIndexErrors, 1u);
  EXPECT_NE(LastBox().find("N:\\t00001.mp3"), std::string::npos) << LastBox();
  EXPECT_EQ(LastBox().find("N:\\\\"), std::string::npos) << LastBox();
  EXPECT_NE(env.LogText().find("N:\\t00001.mp3"), std::string::npos) << env.LogText();
  EXPECT_EQ(env.LogText().find("N:\\\\"), std::string::npos) << env.LogText();
}

class UploadMerge : public Library {
 protected:
  void Upload(const std::string& name, const std::string& guid, bool withSong = true) {
    qh::testing::WriteHostFile(Host("Quaverhouse/Uploads/" + name + ".xml"),
                               "<?xml version=\"1.0\"?>\n<QHSong Version=\"4.0\"><SongName>" + name +
                                   "</SongName><SongArtist>Uploader</SongArtist><SongGUID>" + guid +
                                   "</SongGUID></QHSong>\n");
    if (withSong) MakeSong(Host("Quaverhouse/Uploads/" + name + ".mp3"), name, "Tagged");
  }
  bool Uploaded(const std::string& file) { return fs::exists(Host("Quaverhouse/Uploads/" + file)); }
};

TEST_F(UploadMerge, RegistersCompleteUploadsAndKeepsWhatCouldNotBeMerged) {
  Upload("good", "{11111111-2222-3333-4444-555555555555}");
  Upload("lonely", "{21111111-2222-3333-4444-555555555555}", false);
  Upload("arriving", "{31111111-2222-3333-4444-555555555555}");
  qh::testing::WriteHostFile(Host("Quaverhouse/Uploads/arriving.mp3.upload-42"), "half");
  Upload("damaged", "{41111111-2222-3333-4444-555555555555}");
  qh::testing::WriteHostFile(Host("Quaverhouse/Uploads/damaged.xml"), "<QHSong><SongName>cut off");
  EXPECT_TRUE(env.Profile().WriteProfileInt("Jukebox", "ErrorMessageBox", 0));

  master->MergeUploads();
  EXPECT_EQ(master->m_lastMergeFound, 2);
  EXPECT_EQ(master->m_lastMergeMerged, 1);
  EXPECT_EQ(Songs(), 1);
  EXPECT_EQ(Songs("Where SongName = 'good' And SongArtist = 'Uploader'"), 1);
  EXPECT_FALSE(Uploaded("good.xml") || Uploaded("good.mp3"));
  EXPECT_TRUE(Uploaded("lonely.xml"));                               // no song file: left, not counted
  EXPECT_TRUE(Uploaded("arriving.xml") && Uploaded("arriving.mp3"));  // still being written
  EXPECT_TRUE(Uploaded("Failed/damaged.xml") && Uploaded("Failed/damaged.mp3"));
  EXPECT_EQ(env.kit.zones[0]->status, "Merge complete: 1 out of 2 files merged.");
  Pump(30000, [&] { return env.kit.zones[0]->totalsRefreshed > 0; });
  EXPECT_EQ(env.kit.zones[0]->totalsRefreshed, 1) << "the totals on show are counted again";
  EXPECT_EQ(env.App()->GetStorageManager()->GetSongCount(kMusicSerial), 1);
  const std::string log = env.LogText();
  EXPECT_NE(log.find("[I][MasterWindow] Checking for uploaded files in folder [D:\\Quaverhouse\\Uploads]."),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("[I][MasterWindow] good (Uploader) was uploaded and successfully added to the database as song 1."),
            std::string::npos);
  EXPECT_NE(log.find("(XML Parse Error)"), std::string::npos);
  EXPECT_NE(log.find("Upload processing complete. 2 upload songs found. 1 uploaded OK."), std::string::npos);

  // The same song again: the library holds it, so the upload goes without a second row.
  Upload("again", "{11111111-2222-3333-4444-555555555555}");
  master->MergeUploads();
  EXPECT_EQ(Songs(), 1);
  EXPECT_FALSE(Uploaded("again.xml"));
  EXPECT_NE(env.LogText().find("[W][MasterWindow] The uploaded song with GUID [{11111111-2222-3333-4444-555555555555}]"),
            std::string::npos);
}

TEST_F(UploadMerge, AFailedCopyKeepsTheUploadAndAddsNothing) {
  Upload("blocked", "{51111111-2222-3333-4444-555555555555}");
  TheSongsFolderIsAFile();
  master->MergeUploads();
  EXPECT_EQ(Songs(), 0);
  EXPECT_TRUE(Uploaded("blocked.xml") && Uploaded("blocked.mp3"));
  EXPECT_EQ(master->m_lastMergeMerged, 0);
  // Once the trouble is gone the next merge takes it.
  TheSongsFolderIsBack();
  master->MergeUploads();
  EXPECT_EQ(Songs(), 1);
  EXPECT_FALSE(Uploaded("blocked.xml"));
}

// Uploads of MP3s whose header frame's count was raised or lowered, or whose second half is zeros or
// noise, each with a document that says it lasts 6.030 s: each is stored for the length its frames
// play (what a scan counts, and three seconds where the audio is whole), not the document's.
TEST_F(UploadMerge, EachSongIsStoredForTheLengthItsFramesPlay) {
  if (!qh::testing::ShellSucceeds("command -v sox && command -v lame")) GTEST_SKIP() << "sox or lame is missing";
  std::map<std::string, CString> lengths;
  int number = 0;
  for (const qh::testing::Mp3Fixture& fixture : qh::testing::Mp3Fixtures()) {
    const std::string name = fixture.name;
    const std::string mp3 = Host("Quaverhouse/Uploads/" + name + ".mp3");
    ASSERT_TRUE(qh::testing::MakeMp3Fixture(fixture, mp3)) << name;
    char guid[40];
    std::snprintf(guid, sizeof guid, "{%08X-2222-3333-4444-555555555555}", 0x71000000 + ++number);
    qh::testing::WriteHostFile(Host("Quaverhouse/Uploads/" + name + ".xml"),
                               "<?xml version=\"1.0\"?>\n<QHSong Version=\"4.0\"><SongName>" + name +
                                   "</SongName><SongArtist>Uploader</SongArtist><SongLength>00:06.030</SongLength><SongGUID>" +
                                   guid + "</SongGUID></QHSong>\n");
    tSong scanned;
    ASSERT_EQ(0, scanned.ScanMp3File(CString(("D:\\Quaverhouse\\Uploads\\" + name + ".mp3").c_str()), FALSE)) << name;
    if (qh::testing::Mp3AudioWhole(fixture)) {
      EXPECT_NEAR(qh::testing::kMp3FixtureToneMs, scanned.SongLengthMS, 2 * qh::testing::kMp3FixtureFrameMs) << name;
    } else {
      EXPECT_LT(scanned.SongLengthMS, 1800) << name;
    }
    lengths[name] = qh::dblib::FormatSongLength(scanned.SongLengthMS);
  }
  master->MergeUploads();
  EXPECT_EQ(master->m_lastMergeMerged, static_cast<LONG>(lengths.size()));
  for (const auto& [name, length] : lengths) {
    const std::string where = "Where SongName = '" + name + "' And SongLength = '" + length.str() + "'";
    EXPECT_EQ(Songs(where.c_str()), 1) << name << " stored as it plays, " << length.str();
  }
}

// Files at the next three song numbers that no row has (a backup of the Songs folder put back): the
// start-up's log names them once, an import and an upload merge take the numbers after them, and the
// three stay as they were.
class StrayFiles : public UploadMerge {
 protected:
  void BeforeStart() override {
    for (const char* name : {"Song0000000001.mp3", "Song0000000002.wav", "Song0000000003.mp3"})
      qh::testing::WriteHostFile(Host(std::string("Quaverhouse/Songs/") + name), std::string("backup of ") + name);
  }
};

TEST_F(StrayFiles, AnImportAndAnUploadMergeTakeTheNumbersAfterThemAndLeaveThemAsTheyWere) {
  const std::string log = env.LogText();
  EXPECT_NE(log.find("[W][MasterWindow] 3 files in the Songs folders carry the number of a song that has no row; they "
                     "stay as they are and new songs take other numbers (Ledgerkeep's Check lists them; its Repair makes "
                     "songs of the ones it can read and names the rest with why): D:\\Quaverhouse\\Songs\\Song0000000001.mp3, D:\\Quaverhouse\\Songs\\Song0000000002.wav, "
                     "D:\\Quaverhouse\\Songs\\Song0000000003.mp3."),
            std::string::npos)
      << log;

  MakeSong(Host("Incoming/imported.mp3"), "Imported", "Someone");
  const std::string imported = qh::testing::ReadHostFile(Host("Incoming/imported.mp3"));
  Choose(kIdImportButton);
  qh::ui::SetFileDialogAnswerer([](const qh::ui::FileDialogRequest&, CFileDialog&) {
    return qh::ui::FileDialogAnswer{false, {"D:\\Incoming\\imported.mp3"}};
  });
  master->SendMessage(kMsgImport);
  EXPECT_EQ(LastBox(), "File import completed.\r\n1 mp3 files imported.\r\n0 wav files imported.\r\n0 files NOT imported due to error.");
  Upload("uploaded", "{81111111-2222-3333-4444-555555555555}");
  const std::string uploaded = qh::testing::ReadHostFile(Host("Quaverhouse/Uploads/uploaded.mp3"));
  master->MergeUploads();
  EXPECT_EQ(master->m_lastMergeMerged, 1);
  EXPECT_FALSE(Uploaded("uploaded.xml") || Uploaded("uploaded.mp3"));

  EXPECT_EQ(Songs(), 2);
  EXPECT_EQ(Songs("Where SongID = 4 And SongName = 'Imported'"), 1);
  EXPECT_EQ(Songs("Where SongID = 5 And SongName = 'uploaded'"), 1);
  EXPECT_EQ(qh::testing::ReadHostFile(Host("Quaverhouse/Songs/Song0000000004.mp3")), imported);
  EXPECT_EQ(qh::testing::ReadHostFile(Host("Quaverhouse/Songs/Song0000000005.mp3")), uploaded);
  for (const char* name : {"Song0000000001.mp3", "Song0000000002.wav", "Song0000000003.mp3"})
    EXPECT_EQ(qh::testing::ReadHostFile(Host(std::string("Quaverhouse/Songs/") + name)), std::string("backup of ") + name);
}

// A row whose file is gone (a merge ended between the two) takes the file of its song's next upload.
TEST_F(UploadMerge, AnUploadOfASongWhoseFileIsMissingPutsTheFileBack) {
  Upload("good", "{61111111-2222-3333-4444-555555555555}");
  master->MergeUploads();
  ASSERT_EQ(Songs(), 1);
  const std::string stored = Host("Quaverhouse/Songs/Song0000000001.mp3");
  ASSERT_TRUE(fs::remove(stored));
  Upload("again", "{61111111-2222-3333-4444-555555555555}");
  const std::string uploaded = qh::testing::ReadHostFile(Host("Quaverhouse/Uploads/again.mp3"));
  master->MergeUploads();
  EXPECT_EQ(Songs(), 1);
  EXPECT_EQ(qh::testing::ReadHostFile(stored), uploaded);
  EXPECT_FALSE(Uploaded("again.xml") || Uploaded("again.mp3"));
  EXPECT_EQ(master->m_lastMergeMerged, 1);
  EXPECT_NE(env.LogText().find("Song 1 (GUID [{61111111-2222-3333-4444-555555555555}]) had no file; the upload"),
            std::string::npos)
      << env.LogText();
}

// The library fails each step of merging an upload of a song it holds in turn (whether it holds the
// GUID, the rows of the GUID, a row's genres, the song whose file is missing): the upload stays whole in
// the upload folder with the library's reason in the log, and nothing is added twice or taken as there.
TEST_F(UploadMerge, AnUploadTheLibraryCannotReadAboutStaysWhole) {
  using qh::dblib::testing::NextDaoStepFails;
  const std::string guid = "{91111111-2222-3333-4444-555555555555}";
  Upload("first", guid);
  master->MergeUploads();
  ASSERT_EQ(Songs(), 1);
  const std::string stored = Host("Quaverhouse/Songs/Song0000000001.mp3");
  for (const bool fileMissing : {false, true}) {
    int failedSteps = 0;
    for (int stepsFirst = 0;; ++stepsFirst) {
      SCOPED_TRACE(std::string(fileMissing ? "the song's file is missing" : "the song has its file") +
                   ", the step after " + std::to_string(stepsFirst) + " fails");
      if (fileMissing) fs::remove(stored);
      Upload("again", guid);
      const std::string xml = qh::testing::ReadHostFile(Host("Quaverhouse/Uploads/again.xml"));
      const std::string mp3 = qh::testing::ReadHostFile(Host("Quaverhouse/Uploads/again.mp3"));
      const size_t logged = env.LogText().size();
      bool taken = false;
      {
        NextDaoStepFails fault(stepsFirst);
        master->MergeUploads();
        taken = fault.Taken();
      }
      EXPECT_EQ(Songs(), 1);
      if (!taken) {
        EXPECT_FALSE(Uploaded("again.xml") || Uploaded("again.mp3"));
        EXPECT_TRUE(fs::exists(stored));
        break;
      }
      ++failedSteps;
      ASSERT_TRUE(Uploaded("again.xml") && Uploaded("again.mp3")) << env.LogText().substr(logged);
      EXPECT_EQ(qh::testing::ReadHostFile(Host("Quaverhouse/Uploads/again.xml")), xml);
      EXPECT_EQ(qh::testing::ReadHostFile(Host("Quaverhouse/Uploads/again.mp3")), mp3);
      EXPECT_EQ(fs::exists(stored), !fileMissing);
      EXPECT_EQ(master->m_lastMergeMerged, 0);
      const std::string log = env.LogText().substr(logged);
      EXPECT_NE(log.find(std::string("could not be read from the library: ") + NextDaoStepFails::kReason +
                         " The upload [D:\\Quaverhouse\\Uploads\\again.mp3] stays for the next merge."),
                std::string::npos)
          << log;
    }
    EXPECT_GE(failedSteps, 3) << "the GUID's count, the GUID's rows and the row's genres";
  }
}

// An older version stored an upload named "Failed" as a file, where the merge keeps the damaged uploads:
// a damaged pair that cannot be kept there stays where it is, with the reason in the log, never deleted.
TEST_F(UploadMerge, ADamagedPairThatCannotBeKeptInFailedStaysWhereItIs) {
  qh::testing::WriteHostFile(Host("Quaverhouse/Uploads/Failed"), "an upload of an older version");
  Upload("damaged", "{71111111-2222-3333-4444-555555555555}");
  qh::testing::WriteHostFile(Host("Quaverhouse/Uploads/damaged.xml"), "<QHSong><SongName>cut off");
  master->MergeUploads();
  EXPECT_EQ(Songs(), 0);
  EXPECT_TRUE(Uploaded("damaged.xml") && Uploaded("damaged.mp3"));
  EXPECT_EQ(qh::testing::ReadHostFile(Host("Quaverhouse/Uploads/Failed")), "an upload of an older version");
  const std::string log = env.LogText();
  EXPECT_NE(log.find("[E][MasterWindow] The damaged upload [D:\\Quaverhouse\\Uploads\\damaged.mp3] could not be kept in "
                     "folder [D:\\Quaverhouse\\Uploads\\Failed]"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("damaged.xml] could not be kept in folder"), std::string::npos) << log;
}

// A song document whose GUID has another shape (or none) takes a GUID made from the upload itself: the
// same upload merged again (a kill after its row, before it went) finds its row and adds no second one,
// and another upload with the same document but another song file is another song.
TEST_F(UploadMerge, ASongDocumentWithoutAProperGuidKeepsOneGuidAcrossTries) {
  const std::string bad[] = {"not a guid", "{ZZZZZZZZ-2222-3333-4444-555555555555}", ""};
  LONG expected = 0;
  for (const std::string& guid : bad) {
    SCOPED_TRACE(guid);
    Upload("odd", guid);
    const std::string xml = qh::testing::ReadHostFile(Host("Quaverhouse/Uploads/odd.xml"));
    const std::string mp3 = qh::testing::ReadHostFile(Host("Quaverhouse/Uploads/odd.mp3"));
    master->MergeUploads();
    ASSERT_EQ(Songs(), ++expected);
    EXPECT_FALSE(Uploaded("odd.xml"));
    // The same pair again, as a kill after its row would have left it.
    qh::testing::WriteHostFile(Host("Quaverhouse/Uploads/odd.xml"), xml);
    qh::testing::WriteHostFile(Host("Quaverhouse/Uploads/odd.mp3"), mp3);
    master->MergeUploads();
    EXPECT_EQ(Songs(), expected) << "the second try found the song the first one added";
    EXPECT_FALSE(Uploaded("odd.xml") || Uploaded("odd.mp3"));
  }
  // {????????-????-????-????-????????????}, with "\?" where "??-" would be read as a trigraph.
  EXPECT_EQ(Songs("Where SongGUID Like '{???????\?-???\?-???\?-???\?-????????????}'"), expected);
  EXPECT_NE(env.LogText().find("carries no GUID of the form {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}; the song takes the GUID"),
            std::string::npos)
      << env.LogText();
}

// Uploads as the recorder's Upload sends them: the song document its own writer makes, then the MP3,
// each PUT to the running jukebox's control port (curl), then merged.
class PortUploads : public UploadMerge {
 protected:
  void BeforeStart() override {
    InstallRemoteControl();
  }
  void SetUp() override {
    UploadMerge::SetUp();
    if (HasFatalFailure()) return;
    Pump(30000, [&] { return Port() != 0; });
    ASSERT_NE(Port(), 0) << "the control port does not listen";
  }
  void TearDown() override {
    SetRemotePortFactory(nullptr);
    UploadMerge::TearDown();
  }
  WORD Port() {
    auto* port = static_cast<CRemoteControl*>(master->GetRemotePort());
    return port != nullptr && port->IsServerRunning() ? port->GetBoundPort() : 0;
  }
  // PUTs the host file under `name` while this thread serves the windows; the reply's status line.
  std::string Put(const std::string& hostFile, const std::string& name) {
    const std::string command = "curl -s -i -m 30 -T '" + hostFile + "' 'http://127.0.0.1:" + std::to_string(Port()) +
                                "/" + name + "' | grep '^HTTP/1.1 [^1]' | tr -d '\\r'";
    auto curl = std::async(std::launch::async, [command] {
      return qh::testing::RunShell(command, qh::testing::ShellOutput::kStandardOutputOnly).output;
    });
    Pump(60000, [&] { return curl.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    return curl.get();
  }
  // The artists the library lists with their song counts, as SearchResultsByArtistAlbum asks for all ("@").
  std::vector<std::string> ListedArtists() {
    tQHDb& db = *env.App()->GetSongDatabase();
    std::vector<std::string> rows;
    if (db.OpenCategoryCounts(3, "@") < 0) return {"not listed"};
    CString artist;
    LONG count = 0;
    while (db.NextCategoryCount(artist, count) == 1) rows.push_back(artist.str() + "|" + std::to_string(count));
    db.CloseCategoryCounts();
    return rows;
  }
};

// An artist reaches the library alike by import and by upload: the song document of a library that holds
// "The Quavers" (one made before the rule, or converted) and an MP3 tagged so, uploaded, are stored as the
// import stores the same MP3, and the library lists the artist once.
TEST_F(PortUploads, AnUploadedArtistIsStoredAsTheImportStoresIt) {
  MakeSong(Host("Incoming/imported.mp3"), "Evening Tide", "The Quavers");
  Choose(kIdImportButton);
  qh::ui::SetFileDialogAnswerer([](const qh::ui::FileDialogRequest&, CFileDialog&) {
    return qh::ui::FileDialogAnswer{false, {"D:\\Incoming\\imported.mp3"}};
  });
  master->SendMessage(kMsgImport);
  ASSERT_EQ(Songs(), 1) << LastBox();

  tSong sent;
  sent.SongID = 7;
  sent.SetSongName("Morning Tide");
  sent.SongArtist = "The Quavers";  // as that library's row holds it
  sent.SetSongGUID("{6B1E0C2A-0000-4000-8000-000000000007}");
  sent.AddGenre("Jazz", TRUE);
  CString document;
  ASSERT_EQ(sent.WriteSongXml(document), 0);
  ASSERT_NE(document.Find("<SongArtist>The Quavers</SongArtist>"), -1) << document.str();
  qh::testing::WriteHostFile(Host("Incoming/up.xml"), document.str());
  MakeSong(Host("Incoming/up.mp3"), "Morning Tide", "The Quavers");
  const std::string remoteName = "Song6B1E0C2A000040008000000000000007";  // the recorder's name: the GUID's letters
  EXPECT_EQ(Put(Host("Incoming/up.xml"), remoteName + ".xml"), "HTTP/1.1 200 OK\n");
  EXPECT_EQ(Put(Host("Incoming/up.mp3"), remoteName + ".mp3"), "HTTP/1.1 200 OK\n");
  ASSERT_TRUE(Uploaded(remoteName + ".xml") && Uploaded(remoteName + ".mp3"));

  master->MergeUploads();
  EXPECT_EQ(master->m_lastMergeMerged, 1);
  ASSERT_EQ(Songs(), 2);
  EXPECT_EQ(Songs("Where SongName = 'Morning Tide' And SongArtist = 'Quavers'"), 1);
  EXPECT_EQ(Songs("Where SongName = 'Evening Tide' And SongArtist = 'Quavers'"), 1);
  EXPECT_EQ(ListedArtists(), std::vector<std::string>{"Quavers|2"});
  EXPECT_NE(env.LogText().find("[I][MasterWindow] Morning Tide (Quavers) was uploaded and successfully added to the "
                               "database as song 2."),
            std::string::npos)
      << env.LogText();
}

// The zone's count of uploads received goes down by what a merge took out of the folder: an upload the
// merge left (a song document whose song has not come yet) stays counted, as one that comes while the
// merge goes does.
TEST_F(PortUploads, AMergeCountsDownOnlyTheUploadsItTook) {
  qh::testing::WriteHostFile(Host("Incoming/good.xml"),
                             "<?xml version=\"1.0\"?>\n<QHSong Version=\"4.0\"><SongName>good</SongName><SongArtist>"
                             "Uploader</SongArtist><SongGUID>{81111111-2222-3333-4444-555555555555}</SongGUID></QHSong>\n");
  MakeSong(Host("Incoming/good.mp3"), "good", "Tagged");
  EXPECT_EQ(Put(Host("Incoming/good.xml"), "good.xml"), "HTTP/1.1 200 OK\n");
  EXPECT_EQ(Put(Host("Incoming/good.mp3"), "good.mp3"), "HTTP/1.1 200 OK\n");
  EXPECT_EQ(Put(Host("Incoming/good.xml"), "lonely.xml"), "HTTP/1.1 200 OK\n");
  EXPECT_EQ(env.kit.zones[0]->status.str(), "UPLOAD: .xml Count: 3");
  master->MergeUploads();
  ASSERT_EQ(master->m_lastMergeMerged, 1);
  ASSERT_TRUE(Uploaded("lonely.xml"));
  EXPECT_EQ(Put(Host("Incoming/good.mp3"), "next.mp3"), "HTTP/1.1 200 OK\n");
  EXPECT_EQ(env.kit.zones[0]->status.str(), "UPLOAD: .mp3 Count: 2") << "the document still waiting, and the new song";
}

// A stop request (the quit message a stop signal posts) that comes while the first pair is merged ends
// the merge after that pair; the rest waits whole in the folder for the next merge, the log and the zone
// say how far it came, and the request stays for the loop that owns it.
TEST_F(UploadMerge, AStopRequestEndsTheMergeAfterThePairUnderWay) {
  Upload("first", "{51111111-2222-3333-4444-555555555555}");
  Upload("second", "{61111111-2222-3333-4444-555555555555}");
  Upload("third", "{71111111-2222-3333-4444-555555555555}");
  env.kit.statusShown = [](const CString& text) {
    if (text.Find("UPLMERGE: ") == 0) ::PostQuitMessage(0);
  };
  master->MergeUploads();
  env.kit.statusShown = nullptr;
  MSG quit;
  EXPECT_TRUE(::PeekMessage(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the stop request was taken";
  EXPECT_EQ(master->m_lastMergeMerged, 1);
  EXPECT_EQ(Songs(), 1);
  int waiting = 0;
  for (const char* name : {"first", "second", "third"})
    waiting += Uploaded(std::string(name) + ".xml") && Uploaded(std::string(name) + ".mp3") ? 1 : 0;
  EXPECT_EQ(waiting, 2);
  const std::string stopped = "The upload merge stopped after 1 of 3 files: the program was asked to stop.";
  EXPECT_NE(env.LogText().find("[I][MasterWindow] " + stopped + " 1 upload songs found. 1 uploaded OK."),
            std::string::npos)
      << env.LogText();
  EXPECT_EQ(env.kit.zones[0]->status.str(), stopped);
  EXPECT_FALSE(master->LibraryRunUnderWay());
}

// A stop that came before the merge began (a stop request, the window's close) merges nothing: every
// upload waits whole for the next merge, and the log and the zone say the merge stopped before its first.
struct StopBeforeMerge {
  const char* name;
  bool close;  // the window's close (the quit question follows, answered No), else the stop request
  const char* cause;
};

class UploadMergeStoppedFirst : public UploadMerge, public ::testing::WithParamInterface<StopBeforeMerge> {};

TEST_P(UploadMergeStoppedFirst, MergesNothing) {
  const StopBeforeMerge& c = GetParam();
  Upload("first", "{51111111-2222-3333-4444-555555555555}");
  Upload("second", "{61111111-2222-3333-4444-555555555555}");
  int quitQuestions = 0;
  const std::string quitQuestion = StringTableText(IDS_QUIT_QUESTION).str();
  env.answer = [&](const qh::ui::MessageBoxRequest& box) {
    if (box.text != quitQuestion) return box.defaultButton;
    ++quitQuestions;
    return IDNO;
  };
  if (c.close)
    master->PostMessage(WM_CLOSE);
  else
    ::PostQuitMessage(0);
  master->MergeUploads();
  if (c.close) {
    Pump(30000, [&] { return quitQuestions > 0; });
    EXPECT_EQ(quitQuestions, 1) << "the close is asked after the merge";
  } else {
    MSG quit;
    EXPECT_TRUE(::PeekMessage(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the stop request was taken";
  }
  EXPECT_EQ(master->m_lastMergeFound, 0);
  EXPECT_EQ(master->m_lastMergeMerged, 0);
  EXPECT_EQ(Songs(), 0) << "a pair merged after the stop";
  for (const char* name : {"first", "second"})
    EXPECT_TRUE(Uploaded(std::string(name) + ".xml") && Uploaded(std::string(name) + ".mp3")) << name;
  const std::string stopped = std::string("The upload merge stopped before its first file: ") + c.cause + ".";
  EXPECT_NE(env.LogText().find("[I][MasterWindow] " + stopped + " 0 upload songs found. 0 uploaded OK."),
            std::string::npos)
      << env.LogText();
  EXPECT_EQ(env.kit.zones[0]->status.str(), stopped);
  EXPECT_FALSE(master->LibraryRunUnderWay());
}

INSTANTIATE_TEST_SUITE_P(Stops, UploadMergeStoppedFirst,
                         ::testing::Values(StopBeforeMerge{"StopRequest", false, "the program was asked to stop"},
                                           StopBeforeMerge{"Close", true, "the window was closed"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UploadMerge, AnEmptyFolderLogsTheCheckAndTheSummary) {
  master->MergeUploads();
  EXPECT_EQ(env.kit.zones[0]->status, "Merge complete: 0 out of 0 files merged.");
  EXPECT_FALSE(master->LibraryRunUnderWay());
}

}  // namespace
