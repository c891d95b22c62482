// The jukebox as a venue starts it: the real main window with the real zone windows (the local engine on
// the null sound device), over a small library made as the demo makes its own (songs from sox and lame,
// imported by the demo's library builder), and the quit command ending every zone player.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "jukebox/app/JukeboxIds.h"
#include "jukebox/app/MasterWindow.h"
#include "jukebox/app/dialogs/AboutDlg.h"
#include "jukebox/app/dialogs/JukeboxZoneDialogs.h"
#include "jukebox/app/dialogs/SongInformationDlg.h"
#include "jukebox/app/tests/JukeboxTestSupport.h"
#include "jukebox/remote/RemoteControl.h"
#include "jukebox/remote/tests/ControlPortSupport.h"
#include "jukebox/zones/ZoneWnd.h"
#include "jukebox/app/ImportDialogs.h"
#include "jukebox/app/dialogs/ArtistChooserDlg.h"
#include "platform/core/FileApi.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/DisplayLink.h"
#include "platform/ui/gdi/tests/PrivateXServer.h"
#include "platform/ui/Input.h"
#include "platform/ui/gdi/BitmapResources.h"
#include "platform/core/testing/ImmutablePaths.h"
#include "platform/core/testing/RunShell.h"
#include "platform/core/testing/Sqlite3Tool.h"
#include "platform/ui/testing/DialogUser.h"

using namespace jukebox;
using namespace jukebox::test;

namespace {

struct LibrarySong {
  const char* file;
  const char* title;
  const char* artist;
};

const LibrarySong kLibrary[] = {
    {"song01.mp3", "Morning Tide", "Hollow Pines"},
    {"song02.mp3", "Copper Lanterns", "Mabel Rook"},
    {"song03.mp3", "Slow Harbour", "Hollow Pines"},
    {"song04.mp3", "Paper Boats", "Mabel Rook"},
};

class RealZonesStartup : public ::testing::Test {
 protected:
  void SetUp() override {
    // The build's own zone windows, not the recording ones the environment installs.
    SetZoneWindowKit(nullptr);
    // The skin and the dialog templates, as the program loads them from beside itself.
    qh::gdi::AddBitmapFolder(QH_TEST_SOURCE_DIR "/resources/jukebox/bitmaps");
    std::string error;
    ASSERT_TRUE(qh::ui::LoadDialogTemplateFolder(QH_TEST_SOURCE_DIR "/resources/jukebox/dialogs", &error)) << error;
    setenv("QH_SOUND", "none", 1);
    ASSERT_TRUE(CreateDirectory("D:\\Incoming", nullptr));
    for (const LibrarySong& song : kLibrary)
      MakeSong(env.Sandbox().HostPath(std::string("D/Incoming/") + song.file), song.title, song.artist, 1.5);
    const std::string command = std::string("'") + QH_TEST_BIN_DIR +
                                "/qh_make_demo_library' 'D:\\Quaverhouse' 'D:\\Incoming' Bar Terrace";
    ASSERT_TRUE(qh::testing::ShellSucceeds(command));
    // The builder names the platform's default device; here both zones play on the null device.
    for (const char* key : {"Zone1", "Zone2"})
      EXPECT_TRUE(env.Profile().WriteProfileString("Jukebox", key, "Null Audio Device"));
    // It also names the default control port, which another test's jukebox beside this one may hold.
    EXPECT_TRUE(env.Profile().WriteProfileInt("Remote", "SocketNumber", 0));
  }
  void TearDown() override { unsetenv("QH_SOUND"); }

  static std::vector<std::string> ListLines(CZoneWnd& zone) {
    std::vector<std::string> lines;
    CSkinListBox& list = zone.GetLook().SongList();
    for (int i = 0; i < list.GetCount(); ++i) {
      CString text;
      list.GetText(i, text);
      lines.push_back(text.str());
    }
    return lines;
  }

  // Every zone lists the songs of "Hollow Pines" and holds the first one paused (the songs last a moment,
  // and the now-playing panel must still show it when the test looks).
  void HoldTheFirstSongInEveryZone(std::vector<CZoneWnd*>& zones) {
    for (int i = 0; i < 2; ++i) {
      auto* zone = dynamic_cast<CZoneWnd*>(env.App()->GetZoneWindow(i));
      ASSERT_NE(zone, nullptr);
      ASSERT_EQ(zone->LoadByArtist("Hollow Pines", false), 0);
      Pump(30000, [&] { return !zone->IsLoading() && ListLines(*zone).size() == 2; });
      ASSERT_EQ(ListLines(*zone)[0], "01: Morning Tide (Hollow Pines)");
      ASSERT_EQ(zone->PlayIndex(0), 0);
      ASSERT_EQ(zone->Pause(), 0);
      ASSERT_NE(zone->GetCurrentSong(), nullptr);
      zones.push_back(zone);
    }
    ASSERT_EQ(zones[0]->GetCurrentSong()->SongID, zones[1]->GetCurrentSong()->SongID);
  }
  // Each zone's first list line and its now-playing song show the stored title and artist.
  static void ExpectEveryZoneShows(const std::vector<CZoneWnd*>& zones, const std::string& title,
                                   const std::string& artist) {
    for (CZoneWnd* zone : zones) {
      const std::vector<std::string> lines = ListLines(*zone);
      ASSERT_EQ(lines.size(), 2u);
      EXPECT_EQ(lines[0], "01: " + title + " (" + artist + ")") << zone->GetStreamName().str();
      EXPECT_EQ(lines[1], "02: Slow Harbour (Hollow Pines)");
      EXPECT_EQ(zone->GetCurrentSong()->SongName.str(), title) << "the now-playing panel's song";
      EXPECT_EQ(zone->GetCurrentSong()->SongArtist.str(), artist) << "the now-playing panel's song";
    }
  }

  JukeboxEnvironment env;
};

TEST_F(RealZonesStartup, EachZoneWindowShowsItsSongsAndQuitEndsEveryPlayer) {
  ASSERT_TRUE(env.Start()) << BoxTexts(env.boxes);
  CMasterWindow* master = env.App()->GetMainWindow();
  ASSERT_NE(master, nullptr);
  ASSERT_EQ(env.App()->GetZoneCount(), 2);
  EXPECT_TRUE(env.kit.zones.empty()) << "the recording zone windows were used";

  struct Expected {
    const char* name;
    const char* artist;
    std::vector<std::string> lines;
  };
  const Expected expected[] = {
      {"Bar", "Hollow Pines", {"01: Morning Tide (Hollow Pines)", "02: Slow Harbour (Hollow Pines)"}},
      {"Terrace", "Mabel Rook", {"01: Copper Lanterns (Mabel Rook)", "02: Paper Boats (Mabel Rook)"}},
  };
  std::vector<HWND> zoneWindows;
  for (int i = 0; i < 2; ++i) {
    auto* zone = dynamic_cast<CZoneWnd*>(env.App()->GetZoneWindow(i));
    ASSERT_NE(zone, nullptr) << "zone " << i + 1 << " is not a local zone window";
    ASSERT_TRUE(::IsWindow(zone->GetSafeHwnd()));
    EXPECT_EQ(zone->GetParent(), master);
    EXPECT_EQ(zone->GetStreamNumber(), i);
    EXPECT_EQ(zone->GetStreamName(), expected[i].name);
    zoneWindows.push_back(zone->GetSafeHwnd());

    master->SelectZone(i);
    EXPECT_TRUE(zone->IsWindowVisible());
    // Choosing an artist loads the queue, lists it and plays its first song on the zone's device.
    ASSERT_EQ(zone->LoadByArtist(expected[i].artist, false), 0);
    Pump(30000, [&] { return !zone->IsLoading() && ListLines(*zone).size() == expected[i].lines.size(); });
    EXPECT_EQ(ListLines(*zone), expected[i].lines);
    EXPECT_EQ(zone->GetState(), PLAYER_PLAYING) << "zone " << i + 1;
  }

  // Quit as the guest does: the question, then every player shuts down and the main window goes,
  // well before the fallback that ends a shut-down whose players never answered.
  env.answer = [](const qh::ui::MessageBoxRequest&) { return IDYES; };
  const HWND masterWindow = master->GetSafeHwnd();
  master->SendMessage(WM_COMMAND, kCmdQuit, 0);
  Pump(8000, [&] { return !::IsWindow(masterWindow); });
  EXPECT_FALSE(::IsWindow(masterWindow)) << BoxTexts(env.boxes);
  for (HWND zone : zoneWindows) EXPECT_FALSE(::IsWindow(zone));
  ASSERT_EQ(env.boxes.size(), 1u) << BoxTexts(env.boxes);
  EXPECT_EQ(env.boxes[0].text.rfind("Do you really want to quit this program?", 0), 0u);

  env.Stop();
  const std::string log = env.LogText();
  EXPECT_NE(log.find("[I][Main] Quaverhouse Jukebox is shutting down :("), std::string::npos) << log;
  EXPECT_EQ(log.find("[E]"), std::string::npos) << log;
}

// The program's own about box: a double-click on a zone's logo opens dialog 515 with the program's
// version and legal lines, and its Close button ends it.
TEST_F(RealZonesStartup, ADoubleClickOnTheLogoOpensTheAboutBox) {
  InstallJukeboxZoneDialogs();
  ASSERT_TRUE(env.Start()) << BoxTexts(env.boxes);
  auto* zone = dynamic_cast<CZoneWnd*>(env.App()->GetZoneWindow(0));
  ASSERT_NE(zone, nullptr);
  env.App()->GetMainWindow()->SelectZone(0);
  struct Shown {
    UINT templateId = 0;
    std::string caption, version, legal;
    bool closedByItsButton = false;
  } shown;
  qh::ui::SetDialogAnswerer([&](CWnd& window) {
    auto* dialog = dynamic_cast<CDialog*>(&window);
    if (dialog == nullptr) return;
    shown.templateId = dialog->m_nTemplateId;
    CString text;
    dialog->GetWindowText(text);
    shown.caption = text.str();
    dialog->GetDlgItemText(CJukeboxAboutDlg::kVersion, text);
    shown.version = text.str();
    dialog->GetDlgItemText(CJukeboxAboutDlg::kLegal, text);
    shown.legal = text.str();
    dialog->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                        reinterpret_cast<LPARAM>(dialog->GetDlgItem(IDOK)->GetSafeHwnd()));
    shown.closedByItsButton = !dialog->ContinueModal();
  });
  const CRect logo = zone->GetLook().LogoArea();
  ASSERT_FALSE(logo.IsRectEmpty());
  for (int click = 0; click < 2; ++click) {
    qh::ui::InjectMouseAt(zone->GetSafeHwnd(), WM_LBUTTONDOWN, logo.left + 30, logo.top + 4);
    qh::ui::InjectMouseAt(zone->GetSafeHwnd(), WM_LBUTTONUP, logo.left + 30, logo.top + 4);
  }
  Pump(30000, [&] { return shown.templateId != 0; });
  qh::ui::SetDialogAnswerer(nullptr);
  EXPECT_EQ(shown.templateId, CJukeboxAboutDlg::IDD);
  EXPECT_EQ(shown.caption, "About Quaverhouse");
  EXPECT_EQ(shown.version.rfind("Quaverhouse Jukebox " + env.App()->GetVersionText().str(), 0), 0u) << shown.version;
  EXPECT_FALSE(env.App()->GetVersionText().IsEmpty());
  EXPECT_EQ(shown.legal, env.App()->GetLegalText().str());
  EXPECT_TRUE(shown.closedByItsButton);
  const std::string log = env.LogText();
  EXPECT_EQ(log.find("is not available in this build"), std::string::npos) << log;
  env.Stop();
}


// Edit Song on a zone's song list while the library refuses every write (its file and folder immutable,
// as a full or read-only disk): "Save" says why in a box from the dialog and in the log, the dialog stays
// with what was typed, and nothing is stored. Once the library takes writes again the same "Save" stores
// the edit, and every zone's list and now-playing song show the stored artist.
TEST_F(RealZonesStartup, AnEditTheLibraryRefusesIsSaidAndKeptAndAStoredOneIsShownInEveryZone) {
  InstallJukeboxZoneDialogs();
  ASSERT_TRUE(env.Start()) << BoxTexts(env.boxes);
  std::vector<CZoneWnd*> zones;
  ASSERT_NO_FATAL_FAILURE(HoldTheFirstSongInEveryZone(zones));
  const LONG songId = zones[0]->GetCurrentSong()->SongID;
  const std::string database = env.Sandbox().HostPath("D/Quaverhouse/Quaverhouse.qhd");
  const std::string storedArtist = "SELECT SongArtist FROM Songs WHERE SongID = " + std::to_string(songId) + ";";
  qh::testing::ImmutablePaths library({database, env.Sandbox().HostPath("D/Quaverhouse")});
  if (!library.Active()) GTEST_SKIP() << "the library cannot be made immutable (root and chattr are needed)";

  struct Seen {
    bool shown = false, openAfterRefusal = false, closedAfterSave = false;
    std::string typedAfterRefusal;
    size_t boxesAtRefusal = 0;
  } seen;
  qh::ui::SetDialogAnswerer([&](CWnd& window) {
    auto* dialog = dynamic_cast<CSongInformationDlg*>(&window);
    if (dialog == nullptr) return;
    seen.shown = true;
    qh::ui::testing::Type(*dialog, CSongInformationDlg::kArtist, "Quiet Pines");
    qh::ui::testing::Click(*dialog, IDOK);
    seen.openAfterRefusal = dialog->ContinueModal() != FALSE;
    seen.typedAfterRefusal = qh::ui::testing::TextOf(*dialog, CSongInformationDlg::kArtist);
    seen.boxesAtRefusal = env.boxes.size();
    library.Lift();
    qh::ui::testing::Click(*dialog, IDOK);
    seen.closedAfterSave = dialog->ContinueModal() == FALSE;
  });
  zones[0]->SendMessage(WM_COMMAND, ID_MENU_EDIT_SONG, 0);
  qh::ui::SetDialogAnswerer(nullptr);

  ASSERT_TRUE(seen.shown);
  EXPECT_TRUE(seen.openAfterRefusal) << "the dialog closed as if the edit had been saved";
  EXPECT_EQ(seen.typedAfterRefusal, "Quiet Pines");
  ASSERT_EQ(seen.boxesAtRefusal, 1u) << BoxTexts(env.boxes);
  const std::string said = "The changes to song " + std::to_string(songId) + " could not be saved: ";
  EXPECT_EQ(env.boxes[0].text.rfind(said, 0), 0u) << env.boxes[0].text;
  EXPECT_EQ(env.boxes.size(), 1u) << "one box for one refusal: " << BoxTexts(env.boxes);
  const std::string log = env.LogText();
  EXPECT_NE(log.find("[E][StreamWindow] " + said), std::string::npos) << log;

  EXPECT_TRUE(seen.closedAfterSave);
  EXPECT_EQ(qh::testing::Sqlite3(database, storedArtist), "Quiet Pines\n");
  ExpectEveryZoneShows(zones, "Morning Tide", "Quiet Pines");
  env.Stop();
}

// A SongUpdate over the control port that the library stores is shown at once in every zone's list and
// now-playing panel, as an edit in the dialog is.
TEST_F(RealZonesStartup, ASongUpdateOverTheControlPortIsShownInEveryZone) {
  InstallRemoteControl();
  ASSERT_TRUE(env.Start()) << BoxTexts(env.boxes);
  auto* port = static_cast<CRemoteControl*>(env.App()->GetMainWindow()->GetRemotePort());
  ASSERT_NE(port, nullptr);
  Pump(30000, [&] { return port->IsServerRunning() && port->GetBoundPort() != 0; });
  ASSERT_NE(port->GetBoundPort(), 0);
  std::vector<CZoneWnd*> zones;
  ASSERT_NO_FATAL_FAILURE(HoldTheFirstSongInEveryZone(zones));
  const LONG songId = zones[0]->GetCurrentSong()->SongID;
  const std::string document =
      "<?xml version=\"1.0\"?><actionList><action><actionName>SongUpdate</actionName><transID>1</transID>"
      "<actionID>1</actionID><subDevice>0</subDevice>"
      "<argument><name>SongNumber</name><direction>in</direction><value>" + std::to_string(songId) + "</value></argument>"
      "<argument><name>SongName</name><direction>in</direction><value>Evening Tide</value></argument>"
      "<argument><name>SongArtist</name><direction>in</direction><value>Quiet Pines</value></argument>"
      "<argument><name>SongYear</name><direction>in</direction><value>2001</value></argument>"
      "</action></actionList>";
  const std::string body = env.Sandbox().HostPath("update.xml");
  qh::testing::WriteHostFile(body, document);
  const remote::test::PeerResult reply = remote::test::RunPeer(
      "curl -s --data-binary @'" + body + "' -H 'Content-Type: text/xml' http://127.0.0.1:" +
      std::to_string(port->GetBoundPort()) + "/control");
  ASSERT_EQ(reply.exitCode, 0) << reply.output;
  ASSERT_NE(reply.output.find("<actionReturnCode>0</actionReturnCode>"), std::string::npos) << reply.output;
  ExpectEveryZoneShows(zones, "Evening Tide", "Quiet Pines");
  env.Stop();
}

// Songs as a music folder holds them today, made by the tools that make them (lame with its ID3 version
// 2 tag only or its version 1 trailer only, mutagen's UTF-8 tag, sox's and ffmpeg's extensible WAVs, a
// float WAV the players do not take, an MP3 cut short), imported through the import choice and the file
// chooser on a real display (a private Xvfb, the SDL back end): every song is listed in the zone under
// its own artist and title, the artist chooser files each under its letter, the summary says what was
// refused and why and what is damaged, and the zone's total counts the new songs.
TEST_F(RealZonesStartup, AFolderOfTodaysSongsImportsUnderTheirOwnNamesOnADisplay) {
  if (qh::testing::RunShell("command -v Xvfb ffmpeg /usr/bin/python3").exitCode != 0)
    GTEST_SKIP() << "Xvfb, ffmpeg or python3 is missing";
  qh::gdi::testing::PrivateXServer server("1024x768x24");
  if (server.display().empty()) GTEST_SKIP() << "no X server could be started";
  setenv("DISPLAY", server.display().c_str(), 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  setenv("QH_DISPLAY", "sdl", 1);
  qh::ui::testing::SetDisplayBackend(nullptr);
  struct CloseDisplay {
    JukeboxEnvironment& env;
    ~CloseDisplay() {
      env.Stop();
      qh::ui::testing::SetDisplayBackend(nullptr);
      for (const char* name : {"DISPLAY", "SDL_VIDEODRIVER", "QH_DISPLAY"}) unsetenv(name);
      qh::ui::SetDialogAnswerer(nullptr);
      qh::ui::SetFileDialogAnswerer(nullptr);
    }
  } closeDisplay{env};

  const std::string folder = env.Sandbox().HostPath("D/Folder");
  ASSERT_TRUE(CreateDirectory("D:\\Folder", nullptr));
  auto run = [](const std::string& command) { ASSERT_TRUE(qh::testing::ShellSucceeds(command)); };
  const std::string sine = "sox -n -r 44100 -c 2 -b 16 '" + folder + "/sine.wav' synth 2 sine 440";
  run(sine);
  run("lame --quiet -b 128 --id3v2-only --tt 'Mid Air' --ta 'Hollow Bay' '" + folder + "/sine.wav' '" + folder + "/01 track.mp3'");
  run("lame --quiet -b 128 --id3v1-only --tt 'Old Tag' --ta 'Trailer Folk' '" + folder + "/sine.wav' '" + folder + "/02 track.mp3'");
  run("lame --quiet -b 128 '" + folder + "/sine.wav' '" + folder + "/03 track.mp3'");
  run("/usr/bin/python3 -c \"import sys; from mutagen.id3 import ID3,TIT2,TPE1; t=ID3(); "
      "t.add(TIT2(encoding=3,text='Nordlys')); t.add(TPE1(encoding=3,text='\\u00d8rjan Vik')); t.save(sys.argv[1], v2_version=4)\" '" +
      folder + "/03 track.mp3'");
  run("ffmpeg -v error -y -f lavfi -i sine=f=440:d=1 -ac 2 -c:a pcm_s24le -metadata title='Low Tide' -metadata "
      "artist='Edith Lark' '" + folder + "/04 track.wav'");
  run("sox -n -r 48000 -c 6 -b 32 -e floating-point '" + folder + "/05 float.wav' synth 1 sine 440");
  run("lame --quiet -b 128 --id3v2-only --tt 'Half Song' --ta 'Cut Short' '" + folder + "/sine.wav' '" + folder + "/06 cut.mp3'");
  run("truncate -s 12000 '" + folder + "/06 cut.mp3'");
  qh::testing::WriteHostFile(folder + "/07 noise.mp3", qh::testing::SeededNoise(50000, 7));
  std::remove((folder + "/sine.wav").c_str());

  ASSERT_TRUE(env.Start()) << BoxTexts(env.boxes);
  if (!qh::ui::DisplayActive()) GTEST_SKIP() << "SDL could not open " << server.display();
  CMasterWindow* master = env.App()->GetMainWindow();
  auto* zone = dynamic_cast<CZoneWnd*>(env.App()->GetZoneWindow(0));
  ASSERT_NE(zone, nullptr);
  master->SelectZone(0);
  EXPECT_EQ(zone->GetTotalSongs(), 4);

  qh::ui::SetDialogAnswerer([](CWnd& dialog) {
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(kIdImportButton, BN_CLICKED), 0);
  });
  qh::ui::SetFileDialogAnswerer([](const qh::ui::FileDialogRequest&, CFileDialog&) {
    return qh::ui::FileDialogAnswer{false,
                                    {"D:\\Folder\\01 track.mp3", "D:\\Folder\\02 track.mp3", "D:\\Folder\\03 track.mp3",
                                     "D:\\Folder\\04 track.wav", "D:\\Folder\\05 float.wav", "D:\\Folder\\06 cut.mp3",
                                     "D:\\Folder\\07 noise.mp3"}};
  });
  master->SendMessage(kMsgImport);
  qh::ui::SetFileDialogAnswerer(nullptr);
  ASSERT_FALSE(env.boxes.empty());
  const std::string summary = env.boxes.back().text;
  // Float samples are taken (the compressor converts them); random bytes named .mp3 are refused with
  // the reason beside them.
  EXPECT_EQ(summary.rfind("File import completed.\r\n4 mp3 files imported.\r\n2 wav files imported.\r\n1 files NOT imported", 0), 0u)
      << summary;
  const size_t noise = summary.find("Not imported:\r\n");
  ASSERT_NE(noise, std::string::npos) << summary;
  const std::string refusal = summary.substr(noise, summary.find("\r\n", noise + 15) - noise);
  EXPECT_NE(refusal.find("[D:\\Folder\\07 noise.mp3]"), std::string::npos) << summary;
  EXPECT_NE(refusal.find(" ("), std::string::npos) << "a reason in words: " << summary;
  EXPECT_NE(summary.find("Damaged:\r\n[D:\\Folder\\06 cut.mp3] is cut short: it ends "), std::string::npos) << summary;
  const std::string log = env.LogText();
  EXPECT_NE(log.find("[W][MasterWindow] [D:\\Folder\\06 cut.mp3] is cut short"), std::string::npos) << log;

  // The zone's total counts the new songs.
  Pump(30000, [&] { return zone->GetTotalSongs() == 10; });
  EXPECT_EQ(zone->GetTotalSongs(), 10);

  // Each song in the zone's list under its own artist and title.
  const std::pair<const char*, const char*> songs[] = {{"Hollow Bay", "01: Mid Air (Hollow Bay)"},
                                                       {"Trailer Folk", "01: Old Tag (Trailer Folk)"},
                                                       {"\xD8rjan Vik", "01: Nordlys (\xD8rjan Vik)"},
                                                       {"Edith Lark", "01: Low Tide (Edith Lark)"},
                                                       {"Cut Short", "01: Half Song (Cut Short)"}};
  for (auto [artist, line] : songs) {
    ASSERT_EQ(zone->LoadByArtist(artist, false), 0) << artist;
    Pump(30000, [&] { return !zone->IsLoading() && ListLines(*zone) == std::vector<std::string>{line}; });
    EXPECT_EQ(ListLines(*zone), std::vector<std::string>{line}) << artist;
  }

  // The artist chooser on the display: the accented name under its base letter.
  std::map<char, std::vector<std::string>> filed;
  qh::ui::SetDialogAnswerer([&](CWnd& dialog) {
    for (char letter : {'E', 'H', 'O', 'N'}) {
      dialog.SendMessage(WM_COMMAND, MAKEWPARAM(CArtistChooserDlg::kFirstLetter + (letter - 'A'), BN_CLICKED), 0);
      auto* list = static_cast<CListBox*>(dialog.GetDlgItem(CArtistChooserDlg::kList));
      for (int i = 0; i < list->GetCount(); ++i) {
        CString text;
        list->GetText(i, text);
        filed[letter].push_back(text.str());
      }
    }
    dialog.SendMessage(WM_COMMAND, IDCANCEL, 0);
  });
  CJukeboxZoneDialogs runner;
  CString chosen;
  EXPECT_EQ(runner.ChooseArtist(nullptr, false, chosen), IDCANCEL);
  EXPECT_EQ(filed['E'], std::vector<std::string>{"Edith Lark - (1 Songs)"});
  EXPECT_EQ(filed['H'], (std::vector<std::string>{"Hollow Bay - (1 Songs)", "Hollow Pines - (2 Songs)"}));
  EXPECT_EQ(filed['O'], std::vector<std::string>{"\xD8rjan Vik - (1 Songs)"});
  EXPECT_TRUE(filed['N'].empty());
}

}  // namespace
