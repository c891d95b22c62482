// Importing and indexing sound files through the main dialog's Import button: the choice dialog, files
// made with sox and lame (odd names, mixed-case extensions, ADPCM, files that are no audio), copies
// checked with sox --i, rows and genres checked in the database, a copy that may not overwrite, and
// folder trees indexed where they lie (twice, and with a link back up the tree).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "dblib/ImportNotes.h"
#include "dblib/SongLength.h"
#include "platform/ui/AfxControls.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Input.h"
#include "platform/ui/OnScreenChoosers.h"
#include "recorder/ImportDlg.h"
#include "recorder/RecorderDlg.h"
#include "recorder/RecorderIds.h"
#include "recorder/SoundFileImport.h"
#include "recorder/capture/MyOpen.h"
#include "recorder/capture/tests/StoringFaults.h"
#include "platform/cd/testing/CdImageFixture.h"
#include "recorder/tests/RecorderTestSupport.h"
#include "platform/core/testing/Sqlite3Tool.h"
#include "platform/core/testing/WavFixtures.h"
#include "platform/core/testing/RunShell.h"

namespace qh::recorder::testing {
namespace {

namespace fs = std::filesystem;

constexpr DWORD kMusicSerial = 0x0D15C0DE;

class ImportTest : public RecorderTest {
 protected:
  void SetUp() override {
    RecorderTest::SetUp();
    if (!HaveTool("sox") || !HaveTool("lame")) GTEST_SKIP() << "sox and lame make the sound files";
    sandbox->AddDrive('D', kMusicSerial, "MUSIC");
    ASSERT_TRUE(StartRecorder());
  }
  void TearDown() override {
    qh::ui::SetFileDialogAnswerer(nullptr);
    qh::ui::SetFolderAnswerer(nullptr);
    RecorderTest::TearDown();
  }
  std::string Music(const std::string& relative) { return sandbox->HostPath("D/" + relative); }
  // Made under a plain name and renamed, so any name survives the shell.
  void MakeWav(const std::string& relative, const std::string& options = "-b 16", double seconds = 1.0) {
    const std::string made = sandbox->HostPath("made.wav");
    ASSERT_TRUE(qh::testing::ShellSucceeds("sox -n -r 22050 -c 1 " + options + " '" + made + "' synth " + std::to_string(seconds) +
                        " sine 440"));
    PlaceAt(made, relative);
  }
  void MakeMp3(const std::string& relative, const std::string& title = "", const std::string& artist = "") {
    const std::string made = sandbox->HostPath("made.mp3");
    std::string tags;
    if (!title.empty()) tags += " --tt '" + title + "' --ta '" + artist + "'";
    ASSERT_TRUE(qh::testing::ShellSucceeds("sox -n -r 44100 -c 2 -b 16 -t wav - synth 1 sine 660 | lame --quiet -b 128" + tags +
                        " - '" + made + "'"));
    PlaceAt(made, relative);
  }
  void PlaceAt(const std::string& made, const std::string& relative) {
    fs::create_directories(fs::path(Music(relative)).parent_path());
    fs::rename(made, Music(relative));
  }
  std::string Managed(LONG songId, const char* extension) {
    char name[64];
    std::snprintf(name, sizeof name, "C/Quaverhouse/Songs/Song%010ld.%s", static_cast<long>(songId), extension);
    return sandbox->HostPath(name);
  }
  // sox's reading of a file's format: "<channels> <rate> <encoding>".
  static std::string SoxInfo(const std::string& path) {
    const std::string out = path + ".info";
    if (!qh::testing::ShellSucceeds("{ sox --i '" + path + "' > '" + out + "'; }")) return "";
    const std::string text = ReadHostFile(out);
    fs::remove(out);
    auto field = [&](const std::string& key) {
      const size_t at = text.find(key);
      if (at == std::string::npos) return std::string();
      const size_t start = text.find(": ", at) + 2;
      return text.substr(start, text.find('\n', start) - start);
    };
    return field("Channels") + " " + field("Sample Rate") + " " + field("Sample Encoding");
  }
  LONG SongCount() { return Db()->CountSongs(""); }
  std::vector<std::string> GenresOf(LONG songId) {
    auto song = Load(songId);
    std::vector<std::string> genres;
    if (!song) return genres;
    if (!song->SongPrimaryGenre.IsEmpty()) genres.push_back(song->SongPrimaryGenre.str());
    CStringArray more;
    song->GetGenres(more);
    for (INT_PTR i = 0; i < more.GetSize(); ++i) genres.push_back(more[i].str());
    return genres;
  }
  // The choice dialog answered: artist, album, genre entry ("" keeps "*ALL*"), then the mode's button.
  void AnswerChoice(int button, const std::string& artist = "", const std::string& album = "",
                    const std::string& genre = "") {
    OnDialog(IDD_IMPORT, [=](CDialog& dialog) {
      if (!artist.empty()) Type(dialog, CImportDlg::kArtist, artist);
      if (!album.empty()) Type(dialog, CImportDlg::kAlbum, album);
      if (!genre.empty()) Choose(dialog, CImportDlg::kGenre, genre);
      Click(dialog, button);
    });
  }
  void ChooseFiles(std::vector<std::string> paths, bool deleteSource) {
    qh::ui::SetFileDialogAnswerer([=, this](const qh::ui::FileDialogRequest& request, CFileDialog& dialog) {
      seenRequest = request;
      seenDeleteBox = dialog.IsDlgButtonChecked(IDC_DELETE_SOURCE);
      dialog.CheckDlgButton(IDC_DELETE_SOURCE, deleteSource ? BST_CHECKED : BST_UNCHECKED);
      return qh::ui::FileDialogAnswer{false, paths};
    });
  }
  void ChooseFolder(const std::string& folder) {
    qh::ui::SetFolderAnswerer([=, this](const qh::ui::FolderRequest& request) {
      seenFolderTitle = request.title;
      return folder;
    });
  }
  // The main dialog with its Import button pressed once.
  void PressImport() {
    OnDialog(IDD_RECORDER, [](CDialog& dialog) {
      Click(dialog, 1112);
      Click(dialog, IDOK);
    });
    CRecorderDlg main;
    main.DoModal();
  }
  // The song's rows in SongGenre.
  LONG GenreRows(LONG songId) {
    tSong probe;
    probe.Attach(Db(), Storage());
    probe.SongID = songId;
    return Db()->LoadSongGenres(&probe);
  }
  std::string LastBox() const { return boxTexts.empty() ? "" : boxTexts.back(); }

  qh::ui::FileDialogRequest seenRequest;
  UINT seenDeleteBox = 99;
  std::string seenFolderTitle;
};

TEST_F(ImportTest, TheChoiceDialogOffersEveryGenreAfterAllAndLimitsTheTexts) {
  OnDialog(IDD_IMPORT, [](CDialog& dialog) {
    auto* combo = static_cast<CComboBox*>(dialog.GetDlgItem(CImportDlg::kGenre));
    std::vector<std::string> genres;
    for (int i = 0; i < combo->GetCount(); ++i) {
      CString entry;
      combo->GetLBText(i, entry);
      genres.push_back(entry.str());
    }
    ASSERT_GT(genres.size(), 100u);
    EXPECT_EQ("*ALL*", genres.front());
    EXPECT_EQ("*ALL*", TextOf(dialog, CImportDlg::kGenre));
    EXPECT_EQ("", TextOf(dialog, CImportDlg::kArtist));
    Snapshot(dialog, "recorder-import");
    Type(dialog, CImportDlg::kArtist, std::string(81, 'a'));
    EXPECT_EQ(std::string(80, 'a'), TextOf(dialog, CImportDlg::kArtist)) << "the edit takes 80 characters";
    Click(dialog, CImportDlg::kIndexButton);
  });
  CImportDlg choice(Db());
  ASSERT_EQ(IDOK, choice.DoModal());
  EXPECT_EQ(CImportDlg::kIndex, choice.m_mode);
  EXPECT_EQ(std::string(80, 'a'), choice.m_artist.str());
  EXPECT_TRUE(choice.m_genre.IsEmpty()) << "*ALL* sets no genre";
  EXPECT_TRUE(boxTexts.empty());

  OnDialog(IDD_IMPORT, [](CDialog& dialog) {
    Choose(dialog, CImportDlg::kGenre, "Jazz");
    Click(dialog, CImportDlg::kImportButton);
  });
  CImportDlg second(Db());
  ASSERT_EQ(IDOK, second.DoModal());
  EXPECT_EQ(CImportDlg::kImport, second.m_mode);
  EXPECT_EQ("Jazz", second.m_genre.str());
}

TEST_F(ImportTest, ChosenFilesAreCopiedIntoTheSongStoreAndTheirSourcesDeleted) {
  MakeWav("In/Rock & Roll's (1) caf\u00e9.wav");  // the host's UTF-8 name of a code page 1252 one
  MakeMp3("In/Loud.Mp3", "Tagged Title", "The Tagged Band");
  qh::testing::WriteHostFile(Music("In/not audio.wav"), std::string(5000, 'x'));
  AnswerChoice(CImportDlg::kImportButton, "", "Imported Album", "Jazz");
  ChooseFiles({"D:\\In\\Rock & Roll's (1) caf\xe9.wav", "D:\\In\\Loud.Mp3", "D:\\In\\not audio.wav"}, true);
  PressImport();

  EXPECT_EQ("Import Song", seenRequest.title);
  ASSERT_EQ(2u, seenRequest.filters.size());
  EXPECT_EQ("Audio files (*.WAV, *.MP3)", seenRequest.filters[0].first);
  EXPECT_EQ("*.wav;*.mp3", seenRequest.filters[0].second);
  EXPECT_EQ("*.*", seenRequest.filters[1].second);
  EXPECT_TRUE(seenRequest.flags & OFN_ALLOWMULTISELECT);
  EXPECT_TRUE(seenRequest.flags & OFN_FILEMUSTEXIST);
  EXPECT_EQ(static_cast<UINT>(BST_UNCHECKED), seenDeleteBox) << "DeleteOnImport starts at 0";
  EXPECT_EQ(1, static_cast<int>(app->GetProfileInt("Recorder", "DeleteOnImport", 0)));

  ASSERT_EQ(2u, boxTexts.size());
  EXPECT_NE(std::string::npos, boxTexts[0].find("when importing or indexing song D:\\In\\not audio.wav")) << boxTexts[0];
  EXPECT_NE(std::string::npos, boxTexts[0].find("(it is not a RIFF WAVE file)")) << boxTexts[0];
  EXPECT_EQ("File import completed.\r\n1 mp3 files imported.\r\n1 wav files imported.\r\n1 files NOT imported due to error."
            "\r\n\r\nNot imported:\r\n" + boxTexts[0],
            boxTexts[1]);

  ASSERT_EQ(2, SongCount());
  auto wav = Load(1);
  ASSERT_TRUE(wav);
  EXPECT_EQ(' ', wav->SongCompression);
  EXPECT_EQ("", wav->SongPath.str());
  EXPECT_EQ(qh::testing::TestSandbox::kSystemSerial, wav->SongVolser);
  EXPECT_EQ("Imported Album", wav->SongAlbumName.str());
  EXPECT_EQ(std::vector<std::string>{"Jazz"}, GenresOf(1));
  EXPECT_EQ("1 22050 16-bit Signed Integer PCM", SoxInfo(Managed(1, "wav")));
  auto mp3 = Load(2);
  ASSERT_TRUE(mp3);
  EXPECT_EQ('R', mp3->SongCompression) << "a mixed-case MP3 extension takes the MP3 way";
  EXPECT_EQ("Tagged Title", mp3->SongName.str());
  EXPECT_EQ(std::vector<std::string>{"Jazz"}, GenresOf(2));
  EXPECT_EQ("2 44100 MPEG audio (layer I, II or III)", SoxInfo(Managed(2, "mp3")));

  EXPECT_FALSE(fs::exists(Music("In/Rock & Roll's (1) caf\u00e9.wav")));
  EXPECT_FALSE(fs::exists(Music("In/Loud.Mp3")));
  EXPECT_TRUE(fs::exists(Music("In/not audio.wav"))) << "a file that was not imported stays";
}

// A whole folder selected in the chooser on the screen (a click in its list, Home, Shift+End, Enter):
// 1,200 files of names of everyday length, more than three times as many names as a chooser's fixed
// buffer of 20,480 characters holds, are all imported. The files are hard links of one small sox WAV.
TEST_F(ImportTest, AWholeFolderSelectedInTheChooserIsImported) {
  constexpr int kFiles = 1200;
  MakeWav("Evening Set/made.wav", "-b 16", 0.1);
  for (int i = 1; i <= kFiles; ++i) {
    char name[96];
    std::snprintf(name, sizeof name, "Evening Set/%04d - The Quavers - Late Night at the Bar Room.wav", i);
    fs::create_hard_link(Music("Evening Set/made.wav"), Music(name));
  }
  fs::remove(Music("Evening Set/made.wav"));
  AnswerChoice(CImportDlg::kImportButton);
  size_t listed = 0;
  OnDialog(0, [&](CDialog& dialog) {
    Type(dialog, qh::ui::kChooserFolderEdit, "D:\\Evening Set");
    PressKey(VK_RETURN);  // opens the folder typed
    listed = EntriesOf(dialog, qh::ui::kChooserList).size();
    ClickEntry(dialog, qh::ui::kChooserList, 1);
    PressKey(VK_HOME);
    qh::ui::InjectKey(VK_SHIFT, true);
    PressKey(VK_END);
    qh::ui::InjectKey(VK_SHIFT, false);
    PressKey(VK_RETURN);
  });
  qh::ui::testing::SetOnScreenChoosers(true);
  PressImport();
  qh::ui::testing::SetOnScreenChoosers(false);
  EXPECT_GE(listed, static_cast<size_t>(kFiles));
  EXPECT_EQ("File import completed.\r\n0 mp3 files imported.\r\n1200 wav files imported.\r\n0 files NOT imported due to error.",
            LastBox());
  EXPECT_EQ(kFiles, SongCount());
}

// Today's files as a new user has them: a variable-bitrate MP3 (lame -V 4) timed as ffprobe times it,
// a 24-bit WAV dated by its year alone (ffmpeg), noise named .mp3 and a WAV claiming 65535 channels
// refused with their reasons in the summary; and the main dialog's counts follow the import.
TEST_F(ImportTest, TodaysFilesTakenAsTheyAreAndTheCountsFollow) {
  if (!HaveTool("ffmpeg") || !HaveTool("ffprobe")) GTEST_SKIP() << "ffmpeg writes the tags, ffprobe times the MP3";
  fs::create_directories(Music("In"));
  const std::string made = sandbox->HostPath("v.wav");
  ASSERT_TRUE(qh::testing::ShellSucceeds("sox -n -r 44100 -c 2 -b 16 '" + made + "' synth 9.04 sine 440"));
  ASSERT_TRUE(qh::testing::ShellSucceeds("lame --quiet -V 4 --id3v2-only --tt Varied --ta Band '" + made + "' '" + Music("In/varied.mp3") + "'"));
  ASSERT_TRUE(qh::testing::ShellSucceeds("ffmpeg -v error -y -f lavfi -i sine=f=440:d=2:r=48000 -ac 2 -c:a pcm_s24le -metadata date=2020 "
                      "-metadata title=Deep '" + Music("In/deep.wav") + "'"));
  qh::testing::WriteHostFile(Music("In/noise.mp3"), qh::testing::SeededNoise(50000, 1));
  ASSERT_TRUE(qh::testing::ShellSucceeds("sox -n -r 48000 -c 2 -b 24 '" + Music("In/many.wav") + "' synth 0.5 sine 300"));
  {
    std::fstream file(Music("In/many.wav"), std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(22);
    file.write("\xFF\xFF", 2);  // the channel count of the extensible header
  }
  AnswerChoice(CImportDlg::kImportButton);
  ChooseFiles({"D:\\In\\varied.mp3", "D:\\In\\deep.wav", "D:\\In\\noise.mp3", "D:\\In\\many.wav"}, false);
  std::string counts;
  OnDialog(IDD_RECORDER, [&](CDialog& dialog) {
    Click(dialog, 1112);
    counts = TextOf(dialog, 1124) + "/" + TextOf(dialog, 1125) + "/" + TextOf(dialog, 1121);
    Click(dialog, IDOK);
  });
  CRecorderDlg main;
  main.DoModal();

  EXPECT_EQ("1/1/2", counts) << "compressed / uncompressed / total after the import";
  ASSERT_FALSE(boxTexts.empty());
  const std::string& summary = boxTexts.back();
  EXPECT_NE(std::string::npos, summary.find("1 mp3 files imported.")) << summary;
  EXPECT_NE(std::string::npos, summary.find("1 wav files imported.")) << summary;
  EXPECT_NE(std::string::npos, summary.find("2 files NOT imported")) << summary;
  EXPECT_NE(std::string::npos, summary.find("noise.mp3 (")) << "the noise is refused with its reason: " << summary;
  EXPECT_NE(std::string::npos, summary.find("it claims 65535 channels")) << summary;

  ASSERT_EQ(2, SongCount());
  auto varied = Load(1);
  ASSERT_TRUE(varied);
  const double probeMs =
      std::atof(qh::cd::testing::RunCommand("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + Managed(1, "mp3") + "'").c_str()) * 1000.0;
  // The stored length text, "mm:ss.mmm".
  auto storedMs = [](const CString& length) {
    const std::string text = length.str();
    return text.size() == 9 ? std::stoi(text.substr(0, 2)) * 60000 + std::stoi(text.substr(3, 2)) * 1000 +
                                  std::stoi(text.substr(6, 3))
                            : -1;
  };
  EXPECT_NEAR(probeMs, storedMs(varied->SongLength), 80.0) << varied->SongLength.str();
  EXPECT_NEAR(9040.0, storedMs(varied->SongLength), 80.0);
  auto deep = Load(2);
  ASSERT_TRUE(deep);
  EXPECT_EQ("Deep", deep->SongName.str());
  EXPECT_EQ("2020-01-01", deep->SongDate.Format("%Y-%m-%d").str());
  EXPECT_EQ("00:02.000", deep->SongLength.str());
}

// The WAV files the players decode are imported under their codes; the damaged ones and those in a
// header form no decoder takes are refused, each with its reason, and leave nothing in the library.
TEST_F(ImportTest, WavFilesThePlayersCannotDecodeAreRefusedWithTheirReasons) {
  std::vector<std::string> chosen;
  std::vector<qh::testing::WavFixture> taken, refused;
  for (const qh::testing::WavFixture& fixture : qh::testing::WavFixtures()) {
    if (const std::string tool = qh::testing::MissingWavTool(fixture); !tool.empty()) GTEST_SKIP() << tool << " is missing";
    fs::create_directories(Music("In"));
    ASSERT_TRUE(qh::testing::MakeWavFixture(fixture, Music("In/" + std::string(fixture.name) + ".wav"))) << fixture.name;
    chosen.push_back("D:\\In\\" + std::string(fixture.name) + ".wav");
    (fixture.plays ? taken : refused).push_back(fixture);
  }
  AnswerChoice(CImportDlg::kImportButton);
  ChooseFiles(chosen, false);
  PressImport();

  ASSERT_FALSE(boxTexts.empty());
  const std::string& summary = boxTexts.back();
  EXPECT_NE(std::string::npos, summary.find(std::to_string(taken.size()) + " wav files imported.")) << summary;
  EXPECT_NE(std::string::npos, summary.find(std::to_string(refused.size()) + " files NOT imported")) << summary;
  // The summary lists the first of them, and counts the rest.
  const size_t listed = std::min(refused.size(), tImportNotes::kShown);
  for (size_t i = 0; i < listed; ++i)
    EXPECT_NE(std::string::npos, summary.find("D:\\In\\" + std::string(refused[i].name) + ".wav (")) << summary;
  if (refused.size() > listed) {
    EXPECT_NE(std::string::npos, summary.find("... and " + std::to_string(refused.size() - listed) + " more")) << summary;
  }
  for (const char* reason :
       {"(its RIFF header gives a size that ends before its format and data chunks)",
        "(its format is Microsoft ADPCM (2) in an extensible header, which the players cannot decode",
        "empty.wav (its data chunk holds 0 bytes, less than the 320 bytes of a player's first block of its audio",
        "riff_size_40.wav (its data chunk holds 4 bytes, less than the 882 bytes of a player's first block of its audio",
        "riff_size_100.wav (its data chunk holds 64 bytes, less than the 882 bytes of a player's first block of its audio",
        "ms_adpcm_block_align_0.wav (its Microsoft ADPCM (2) format claims blocks of 0 bytes with 1012 samples a channel, "
        "where such a block holds 0, which its decoder cannot take)"})
    EXPECT_NE(std::string::npos, summary.find(reason)) << summary;
  // A file cut short with a block and more of its audio is taken as far as it plays, and said so.
  EXPECT_NE(std::string::npos,
            summary.find("Damaged:\r\n[D:\\In\\riff_size_inside_the_audio.wav] is cut short: it ends 17640 bytes before its "
                         "audio does, and is taken as far as it plays (00:00.100)"))
      << summary;
  ASSERT_EQ(static_cast<LONG>(taken.size()), SongCount());
  for (size_t i = 0; i < taken.size(); ++i) {
    auto song = Load(static_cast<LONG>(i + 1));
    ASSERT_TRUE(song);
    EXPECT_EQ(taken[i].code, song->SongCompression) << taken[i].name;
    EXPECT_EQ(taken[i].name, song->SongName.str());
    EXPECT_NEAR(static_cast<double>(taken[i].lengthMs), qh::dblib::SongLengthMilliseconds(song->SongLength),
                qh::testing::kWavFixtureLengthSlackMs)
        << taken[i].name;
  }
}

// The database refuses the second file's row: its stored file goes again, and the first file is
// imported. Then no file can be stored (a file where the Songs folder belongs): the copy's error is said.
// Each time the source of the file not imported is kept and no row, genre or file of it is left.
TEST_F(ImportTest, AnImportThatCannotStoreASongLeavesNothingOfItAndTheOtherFilesGoOn) {
  MakeWav("In/first.wav");
  MakeWav("In/second.wav");
  MakeWav("In/adpcm.WAVE", "-e ms-adpcm");
  const std::string songs = sandbox->HostPath("C/Quaverhouse/Songs");
  {
    capture_test::NewSongRefused refused(sandbox->HostPath("C/Quaverhouse/Quaverhouse.qhd"), 2);
    ASSERT_TRUE(refused.Active());
    AnswerChoice(CImportDlg::kImportButton, "", "", "Rock");
    ChooseFiles({"D:\\In\\first.wav", "D:\\In\\second.wav"}, true);
    PressImport();
  }
  ASSERT_EQ(2u, boxTexts.size());
  EXPECT_EQ(0u, boxTexts[0].find("Error -")) << boxTexts[0];
  EXPECT_NE(std::string::npos, boxTexts[0].find("D:\\In\\second.wav")) << boxTexts[0];
  EXPECT_EQ("File import completed.\r\n0 mp3 files imported.\r\n1 wav files imported.\r\n1 files NOT imported due to error."
            "\r\n\r\nNot imported:\r\n" + boxTexts[0],
            boxTexts[1]);
  EXPECT_TRUE(fs::exists(Music("In/second.wav"))) << "the source of a song not stored is kept";
  EXPECT_FALSE(fs::exists(Music("In/first.wav")));
  EXPECT_EQ(1, SongCount());
  EXPECT_EQ(0, Db()->CountSongs("Where SongID = 2 "));
  EXPECT_EQ(0, GenreRows(2)) << "the refused row's genres went with it";
  EXPECT_EQ(1, GenreRows(1));
  std::vector<std::string> stored;
  for (const auto& entry : fs::directory_iterator(songs)) stored.push_back(entry.path().filename().string());
  EXPECT_EQ(std::vector<std::string>{"Song0000000001.wav"}, stored) << "the refused row's file went with it";

  boxTexts.clear();
  fs::rename(songs, songs + ".away");
  qh::testing::WriteHostFile(songs, "not a folder");
  AnswerChoice(CImportDlg::kImportButton);
  ChooseFiles({"D:\\In\\second.wav"}, false);
  PressImport();
  fs::remove(songs);
  fs::rename(songs + ".away", songs);
  ASSERT_EQ(2u, boxTexts.size());
  EXPECT_EQ("OS error 00000003 when importing wav file D:\\In\\second.wav.", boxTexts[0]);
  EXPECT_EQ(1, SongCount());
  EXPECT_EQ(0, GenreRows(2));
  EXPECT_TRUE(fs::exists(Music("In/second.wav")));

  // Any extension but MP3 is read as WAV; an ADPCM file imports with its own code.
  boxTexts.clear();
  AnswerChoice(CImportDlg::kImportButton);
  ChooseFiles({"D:\\In\\adpcm.WAVE"}, false);
  PressImport();
  EXPECT_EQ("File import completed.\r\n0 mp3 files imported.\r\n1 wav files imported.\r\n0 files NOT imported due to error.",
            LastBox());
  auto adpcm = Load(2);
  ASSERT_TRUE(adpcm);
  EXPECT_EQ('A', adpcm->SongCompression);
  EXPECT_EQ("1 22050 4-bit MS ADPCM", SoxInfo(Managed(2, "wav")));
  EXPECT_TRUE(fs::exists(Music("In/adpcm.WAVE")));
}

TEST_F(ImportTest, AFileThatVanishedBeforeItsTurnIsSkipped) {
  MakeWav("In/first.wav");
  CSoundFileImporter importer(Db(), Storage());
  EXPECT_TRUE(importer.ImportFiles({"D:\\In\\gone.wav", "D:\\In\\first.wav"}, false));
  EXPECT_EQ((std::vector<std::string>{
                "Could not get status information for file D:\\In\\gone.wav. Skipping to the next file."}),
            boxTexts);
  EXPECT_EQ(1u, importer.Counts().failed);
  EXPECT_EQ(1u, importer.Counts().wav);
  EXPECT_EQ(1, SongCount());
  EXPECT_TRUE(fs::exists(Music("In/first.wav"))) << "without the delete option the source stays";
}

TEST_F(ImportTest, AFileNoVolumeHasRoomForEndsTheImportWithoutItsReport) {
  MakeWav("In/first.wav");
  // A sparse file far larger than any volume's free space; it takes no room itself.
  std::error_code failed;
  qh::testing::WriteHostFile(Music("In/huge.wav"), "");
  fs::resize_file(Music("In/huge.wav"), 10ull << 40, failed);
  if (failed) GTEST_SKIP() << "the file system takes no 10 TB sparse file";
  AnswerChoice(CImportDlg::kImportButton);
  ChooseFiles({"D:\\In\\huge.wav", "D:\\In\\first.wav"}, true);
  PressImport();
  EXPECT_EQ((std::vector<std::string>{"Could not find enough space on any storage device for the requested operation. "
                                      "Free up space or add a new storage device to continue."}),
            boxTexts);
  EXPECT_EQ(0, SongCount()) << "the files after it are not imported";
  EXPECT_TRUE(fs::exists(Music("In/first.wav")));
}

// The recorder keeps no log: the summary lists ten refused files and says that the others are not
// listed, instead of sending its reader to a log that does not exist (each was shown in its own box).
TEST_F(ImportTest, RefusalsBeyondTheSummarysTenAreSaidNotListed) {
  std::vector<std::string> paths;
  for (int i = 1; i <= 12; ++i) {
    const std::string name = "In/noise" + std::to_string(i) + ".mp3";
    qh::testing::WriteHostFile(Music(name), std::string(4000, '\0'));
    paths.push_back("D:\\In\\noise" + std::to_string(i) + ".mp3");
  }
  AnswerChoice(CImportDlg::kImportButton);
  ChooseFiles(paths, false);
  PressImport();
  ASSERT_EQ(13u, boxTexts.size());
  const std::string summary = LastBox();
  EXPECT_NE(std::string::npos, summary.find("\r\n" + boxTexts[9] + "\r\n... and 2 more, not listed.")) << summary;
  EXPECT_EQ(std::string::npos, summary.find(boxTexts[10])) << summary;
  EXPECT_EQ(std::string::npos, summary.find("log")) << summary;
}

// An import and an indexing run of three files each, through the main dialog; `whileChoosing` runs as
// the file chooser or the folder browser is answered, just before the run starts.
struct RunCase {
  const char* name;
  int button;
};
const RunCase kRuns[] = {{"import", CImportDlg::kImportButton}, {"index", CImportDlg::kIndexButton}};

class ImportRunTest : public ImportTest {
 protected:
  // Returns the songs the library holds before the run.
  LONG StartRun(const RunCase& run, const std::function<void()>& whileChoosing) {
    fs::remove_all(Music("In"));
    boxTexts.clear();
    for (const char* name : {"one", "two", "three"}) MakeMp3(std::string("In/") + name + ".mp3");
    AnswerChoice(run.button);
    qh::ui::SetFileDialogAnswerer([=](const qh::ui::FileDialogRequest&, CFileDialog&) {
      whileChoosing();
      return qh::ui::FileDialogAnswer{false, {"D:\\In\\one.mp3", "D:\\In\\two.mp3", "D:\\In\\three.mp3"}};
    });
    qh::ui::SetFolderAnswerer([=](const qh::ui::FolderRequest&) {
      whileChoosing();
      return std::string("D:\\In");
    });
    return SongCount();
  }
};

// A click on another button of the main dialog while a run goes (the user's, routed between two
// files) reaches no button: the dialog is disabled for the run and only painted, so the search never
// opens in the middle of it, nor after it.
TEST_F(ImportRunTest, NoOtherButtonRunsItsActionDuringARun) {
  for (const RunCase& run : kRuns) {
    SCOPED_TRACE(run.name);
    CDialog* main = nullptr;
    const LONG before = StartRun(run, [&] {
      CWnd* search = main ? main->GetDlgItem(1113) : nullptr;
      if (!search) return;
      RECT rect{};
      search->GetClientRect(&rect);
      qh::ui::InjectMouseAt(search->m_hWnd, WM_LBUTTONDOWN, rect.right / 2, rect.bottom / 2, MK_LBUTTON);
      qh::ui::InjectMouseAt(search->m_hWnd, WM_LBUTTONUP, rect.right / 2, rect.bottom / 2, 0);
    });
    // The search, had it opened, would fail the test: no script answers it.
    OnDialog(IDD_RECORDER, [&](CDialog& dialog) {
      main = &dialog;
      Click(dialog, 1112);
      Click(dialog, IDOK);
    });
    CRecorderDlg dialog;
    dialog.DoModal();
    EXPECT_EQ(3, SongCount() - before);
    ASSERT_EQ(1u, boxTexts.size());
    EXPECT_NE(std::string::npos, boxTexts[0].find("3 mp3 files")) << boxTexts[0];
  }
}

// The program asked to end while the chooser still works (a stop signal posts the quit message, as
// PostQuitMessage does): the run takes no file at all, no report holds the program up, and the quit
// message waits for the loop that owns it (the main dialog's, which it ends in the program).
TEST_F(ImportRunTest, AStopRequestThatCameWhileChoosingTakesNoFile) {
  for (const RunCase& run : kRuns) {
    SCOPED_TRACE(run.name);
    const LONG before = StartRun(run, [] { PostQuitMessage(0); });
    bool quitWaiting = false;
    OnDialog(IDD_RECORDER, [&](CDialog& dialog) {
      Click(dialog, 1112);
      MSG quit;
      quitWaiting = PeekMessage(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) != FALSE;
      dialog.EndDialog(IDOK);
    });
    CRecorderDlg dialog;
    dialog.DoModal();
    MSG quit;
    EXPECT_TRUE(PeekMessage(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the quit message was lost";
    EXPECT_TRUE(quitWaiting);
    EXPECT_EQ(0, SongCount() - before) << "a file taken after the stop request";
    EXPECT_TRUE(boxTexts.empty()) << boxTexts.front();
  }
}

// The window closed while a run goes (a window manager's close): the run ends after the file under way,
// its summary says how far it came, and then the close is carried out: the main dialog ends.
TEST_F(ImportRunTest, ACloseEndsTheRunAndIsCarriedOutAfterItsSummary) {
  for (const RunCase& run : kRuns) {
    SCOPED_TRACE(run.name);
    HWND mainWindow = nullptr;
    const LONG before = StartRun(run, [&] { ::PostMessage(mainWindow, WM_CLOSE, 0, 0); });
    OnDialog(IDD_RECORDER, [&](CDialog& dialog) {
      mainWindow = dialog.m_hWnd;
      Click(dialog, 1112);
      // Ends the dialog with OK if the close the run carries out never comes, so a lost close fails the
      // test instead of holding it.
      ::SetTimer(dialog.m_hWnd, 0x7E57, 20000, [](HWND window, UINT, UINT_PTR, DWORD) {
        ::PostMessage(window, WM_COMMAND, IDOK, 0);
      });
    });
    CRecorderDlg dialog;
    EXPECT_EQ(IDCANCEL, dialog.DoModal());
    EXPECT_EQ(0, SongCount() - before);
    ASSERT_EQ(1u, boxTexts.size());
    EXPECT_EQ(0u, boxTexts[0].find("The " + std::string(run.name) + " stopped before its first file: the window was closed.\r\n"))
        << boxTexts[0];
  }
}

// Escape pressed during a run (a key no waiting window takes): the run ends after the file under way,
// the progress line said which file of how many was under way, and the run says how far it came.
TEST_F(ImportRunTest, EscapeEndsTheRunAfterTheFileUnderWayAndTheProgressLineCountedTheFiles) {
  fs::remove_all(Music("In"));
  for (const char* name : {"one", "two", "three"}) MakeMp3(std::string("In/") + name + ".mp3");
  for (const bool index : {false, true}) {
    SCOPED_TRACE(index ? "index" : "import");
    CSoundFileImporter importer(Db(), Storage());
    std::vector<std::string> lines;
    importer.ShowProgressWith([&](const CString& line) {
      lines.push_back(line.str());
      if (lines.size() == 2 + (index ? 1 : 0)) {  // the second file begins (an index counts first)
        qh::ui::InjectKey(VK_ESCAPE, true);
        qh::ui::InjectKey(VK_ESCAPE, false);
      }
    });
    const bool whole = index ? importer.IndexFolder("D:\\In")
                              : importer.ImportFiles({"D:\\In\\one.mp3", "D:\\In\\three.mp3", "D:\\In\\two.mp3"}, false);
    EXPECT_FALSE(whole);
    EXPECT_EQ("Escape was pressed", importer.StopCause());
    EXPECT_EQ(2u, importer.Done());
    EXPECT_EQ(3u, importer.Total());
    EXPECT_EQ(2u, importer.Counts().mp3) << "the file under way is taken whole, the one after it not";
    const std::string doing = index ? "Indexing" : "Importing";
    std::vector<std::string> expected{doing + " 1 of 3: D:\\In\\one.mp3", doing + " 2 of 3: D:\\In\\three.mp3", ""};
    if (index) expected.insert(expected.begin(), "Counting the sound files in D:\\In");
    EXPECT_EQ(expected, lines);
  }
}

// Indexing into a library whose folder cannot be written (no journal can be made beside the database):
// the first refused row stops the run, and its reason is said once, in the summary, never one box per file.
TEST_F(ImportRunTest, AnIndexIntoALibraryThatCannotBeWrittenSaysWhyOnceAndStops) {
  fs::remove_all(Music("In"));
  for (const char* name : {"one", "two", "three"}) MakeMp3(std::string("In/") + name + ".mp3");
  const LONG before = SongCount();
  AnswerChoice(CImportDlg::kIndexButton);
  ChooseFolder("D:\\In");
  {
    capture_test::UndeletableFile fixed(sandbox->HostPath("C/Quaverhouse"));
    if (!fixed.Active()) GTEST_SKIP() << "chattr +i needs root and a file system that takes it";
    PressImport();
  }
  EXPECT_EQ(before, SongCount());
  ASSERT_EQ(1u, boxTexts.size()) << boxTexts.front();
  EXPECT_EQ(0u, boxTexts[0].find("The index stopped after 1 of 3 files: the library cannot take songs (Cannot update. "
                                 "Database or object is read-only"))
      << boxTexts[0];
  EXPECT_EQ(std::string::npos, boxTexts[0].find("Error -")) << "the refusal is said once:\n" << boxTexts[0];
}

TEST_F(ImportTest, CancellingTheChoiceOrTheChooserDoesNothing) {
  MakeWav("In/first.wav");
  OnDialog(IDD_IMPORT, [](CDialog& dialog) { Click(dialog, IDCANCEL); });
  PressImport();
  AnswerChoice(CImportDlg::kImportButton);
  qh::ui::SetFileDialogAnswerer([](const qh::ui::FileDialogRequest&, CFileDialog&) {
    return qh::ui::FileDialogAnswer{true, {}};
  });
  PressImport();
  AnswerChoice(CImportDlg::kIndexButton);
  ChooseFolder("");
  PressImport();
  EXPECT_TRUE(boxTexts.empty());
  EXPECT_EQ(0, SongCount());
  EXPECT_TRUE(fs::exists(Music("In/first.wav")));
}

TEST_F(ImportTest, IndexingAddsTheTreeWhereItLiesOnceAndFollowsNoLinkBackUp) {
  MakeMp3("Music/One.MP3");
  MakeWav("Music/Sub Folder/Two & Three.wav");
  MakeWav("Music/Sub Folder/Deeper/four.Wav");
  MakeWav("Music/adpcm.wav", "-e ms-adpcm");
  qh::testing::WriteHostFile(Music("Music/Sub Folder/broken.mp3"), std::string(4000, '\0'));
  fs::create_directory_symlink(Music("Music"), Music("Music/Sub Folder/Back Up"));
  AnswerChoice(CImportDlg::kIndexButton, "Indexed Artist", "Indexed Album", "Blues");
  ChooseFolder("D:\\Music");
  PressImport();

  EXPECT_EQ("Choose the Music Folder", seenFolderTitle);
  ASSERT_EQ(3u, boxTexts.size()) << LastBox();
  EXPECT_EQ("Could not import song D:\\Music\\adpcm.wav. Only songs PCM format WAV files can be imported or indexed. "
            "(its format is Microsoft ADPCM (2))",
            boxTexts[0]);
  EXPECT_NE(std::string::npos, boxTexts[1].find("when importing or indexing song D:\\Music\\Sub Folder\\broken.mp3 "
                                                "(no MPEG audio frame was found in it)"))
      << boxTexts[1];
  EXPECT_EQ("File indexing completed.\r\n1 mp3 files indexed.\r\n2 wav files indexed.\r\n2 files NOT indexed due to error."
            "\r\n\r\nNot imported:\r\n" + boxTexts[0] + "\r\n" + boxTexts[1],
            boxTexts[2]);
  ASSERT_EQ(3, SongCount());
  struct Expected {
    const char* path;
    char code;
  } expected[] = {{"Music\\One.MP3", '3'}, {"Music\\Sub Folder\\Two & Three.wav", 'V'},
                  {"Music\\Sub Folder\\Deeper\\four.Wav", 'V'}};
  for (LONG id = 1; id <= 3; ++id) {
    auto song = Load(id);
    ASSERT_TRUE(song);
    const Expected& want = expected[id - 1];
    EXPECT_EQ(want.path, song->SongPath.str());
    EXPECT_EQ(want.code, song->SongCompression) << want.path;
    EXPECT_EQ(kMusicSerial, song->SongVolser) << want.path;
    EXPECT_EQ("Indexed Artist", song->SongArtist.str());
    EXPECT_EQ("Indexed Album", song->SongAlbumName.str());
    EXPECT_EQ(std::vector<std::string>{"Blues"}, GenresOf(id));
  }
  EXPECT_TRUE(fs::exists(Music("Music/One.MP3"))) << "indexing leaves the files where they are";

  // The same tree again: every file is already known or still refused.
  boxTexts.clear();
  AnswerChoice(CImportDlg::kIndexButton);
  ChooseFolder("D:\\Music");
  PressImport();
  EXPECT_EQ(0u, LastBox().rfind("File indexing completed.\r\n0 mp3 files indexed.\r\n0 wav files indexed.\r\n5 files NOT "
                                "indexed due to error.\r\n\r\nNot imported:\r\n",
                                0))
      << LastBox();
  EXPECT_NE(std::string::npos, LastBox().find("[D:\\Music\\One.MP3] is in the library already.")) << LastBox();
  EXPECT_EQ(3, SongCount());
}

// Names code page 1252 cannot hold (Japanese ones) cannot be indexed: the file, and the sub-folder whose
// songs the walk cannot reach, each have their box and stand in the summary; the rest is indexed.
TEST_F(ImportTest, IndexingNamesTheFilesAndFoldersCodePage1252CannotHold) {
  MakeMp3("Music/One.MP3");
  MakeMp3("Music/\xE6\x9D\xB1.mp3");
  MakeMp3("Music/\xE6\x97\xA5\xE6\x9C\xAC/Two.mp3");
  AnswerChoice(CImportDlg::kIndexButton);
  ChooseFolder("D:\\Music");
  PressImport();
  ASSERT_EQ(3u, boxTexts.size()) << LastBox();
  const std::string why = " is not taken: code page 1252 cannot hold its name (? marks what it cannot hold); rename it "
                          "to take it.";
  EXPECT_EQ("[D:\\Music\\?.mp3]" + why, boxTexts[0]);
  EXPECT_EQ("[D:\\Music\\??]" + why, boxTexts[1]);
  EXPECT_EQ("File indexing completed.\r\n1 mp3 files indexed.\r\n0 wav files indexed.\r\n2 files NOT indexed due to "
            "error.\r\n\r\nNot imported:\r\n" + boxTexts[0] + "\r\n" + boxTexts[1],
            boxTexts[2]);
  EXPECT_EQ(1, SongCount());
}

// A drive's root is chosen as "D:\\": the names found in it take no second separator, in the
// messages and the summary alike.
TEST_F(ImportTest, IndexingADrivesRootNamesItsFilesWithOneSeparator) {
  qh::testing::WriteHostFile(Music("t00001.mp3"), std::string(4000, '\0'));
  AnswerChoice(CImportDlg::kIndexButton);
  ChooseFolder("D:\\");
  PressImport();
  ASSERT_FALSE(boxTexts.empty());
  EXPECT_NE(std::string::npos, boxTexts[0].find("when importing or indexing song D:\\t00001.mp3 ")) << boxTexts[0];
  for (const std::string& text : boxTexts) EXPECT_EQ(std::string::npos, text.find("D:\\\\")) << text;
}

// The recorder killed with kill -9 while it imports, at each step of storing the song (its copy under
// way, the file in place without its row, the row written): no row is ever without its file, the song
// imported before is there with its file, and the next start of the recorder removes what the kill left.
class ImportKillTest : public ImportTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    RecorderTest::SetUp();
    if (!HaveTool("sox") || !HaveTool("sqlite3")) GTEST_SKIP() << "sox makes the sound files, sqlite3 checks the file";
    sandbox->AddDrive('D', kMusicSerial, "MUSIC");
  }
  // What sqlite3 answers to `sql` on the library's file.
  std::string Sql(const std::string& sql) {
    return qh::testing::Sqlite3(sandbox->HostPath("C/Quaverhouse/Quaverhouse.qhd"), sql);
  }
  // The names in the songs folder.
  std::vector<std::string> SongFolder() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(sandbox->HostPath("C/Quaverhouse/Songs")))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_P(ImportKillTest, NoRowLacksItsFileAndTheNextStartRemovesWhatTheKillLeft) {
  const std::string step = GetParam();
  MakeWav("In/first.wav");
  MakeWav("In/killed.wav", "-b 16", 20.0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (!StartRecorder()) _exit(3);
    CSoundFileImporter before(Db(), Storage());
    if (!before.ImportFiles({"D:\\In\\first.wav"}, false)) _exit(5);
    setenv("QH_SONG_STORE_STOP_AT", step.c_str(), 1);
    CSoundFileImporter killed(Db(), Storage());
    killed.ImportFiles({"D:\\In\\killed.wav"}, false);
    _exit(4);
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, WUNTRACED));
  const bool stopped = WIFSTOPPED(status);
  kill(child, SIGKILL);
  if (stopped) waitpid(child, &status, 0);
  ASSERT_TRUE(stopped) << "the import ended (status " << status << ") instead of stopping at " << step;
  const bool added = step == "row-added";
  const std::string rows = added ? "1\n2\n" : "1\n";
  EXPECT_EQ(Sql("select SongID from Songs order by SongID;"), rows);
  EXPECT_TRUE(fs::exists(Managed(1, "wav")));
  if (added) {
    EXPECT_TRUE(fs::exists(Managed(2, "wav"))) << "a row is written only once its file is in place";
  }

  // The next start.
  ASSERT_TRUE(StartRecorder());
  std::vector<std::string> expected = {"Song0000000001.wav"};
  if (added) expected.push_back("Song0000000002.wav");
  EXPECT_EQ(SongFolder(), expected) << "no work file and no song file without its row is left";
  EXPECT_EQ(Sql("select SongID from Songs order by SongID;"), rows);
  EXPECT_EQ(Sql("pragma integrity_check;"), "ok\n");
  if (!added) {
    CSoundFileImporter again(Db(), Storage());
    EXPECT_TRUE(again.ImportFiles({"D:\\In\\killed.wav"}, false));
    EXPECT_EQ(ReadHostFile(Music("In/killed.wav")), ReadHostFile(Managed(2, "wav")));
  }
}

INSTANTIATE_TEST_SUITE_P(Steps, ImportKillTest, ::testing::Values("copying", "file-placed", "row-added"),
                         [](const auto& info) {
                           std::string name = info.param;
                           name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                           return name;
                         });

}  // namespace
}  // namespace qh::recorder::testing
