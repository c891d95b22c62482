// The normal zone window over a scripted engine, driven by injected mouse and keys as a guest would.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>

#include "dblib/Song.h"
#include "jukebox/zones/NewPlaylistDlg.h"
#include "jukebox/zones/tests/ZoneTestSupport.h"
#include "platform/core/testing/ImmutablePaths.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/gdi/Snapshot.h"

namespace jukebox::zone_testing {
namespace {

// Fixture for the normal look. Each test gets a fresh 800 by 600 zone with default look options,
// made in SetUp. ZoneFixture's TearDown destroys the zone, then the main window.
class NormalZone : public ZoneFixture<CZoneLook> {
 protected:
  void SetUp() override { MakeZone(CRect(0, 0, 800, 600), ZoneLookOptions{}); }
  // The injected input and the messages it posts have all been handled.
  void Settle() { ASSERT_TRUE(player_testing::SettlePostedMessages()); }
  // A skin button's place in the zone's client coordinates; look().Button(id) must not be null for
  // the id given.
  CRect ButtonRect(UINT id) { return ChildRect(look().Button(id)->GetSafeHwnd()); }
  // The song list's lines as text, top to bottom, for comparing with what a load should show.
  std::vector<std::string> ListLines() {
    std::vector<std::string> lines;
    for (int i = 0; i < look().SongList().GetCount(); ++i) {
      CString text;
      look().SongList().GetText(i, text);
      lines.push_back(text.str());
    }
    return lines;
  }
  // Runs the artist chooser through the scripted dialogs and waits until the zone reports no load
  // under way. The chooser answers with whatever `dialogs.result` holds at the time.
  void LoadArtist(const char* artist) {
    dialogs.choice = artist;
    zone->SendMessage(WM_COMMAND, ID_ZONE_ARTIST, 0);
    ASSERT_TRUE(PumpUntil([&] { return !zone->IsLoading(); }));
  }
};

TEST_F(NormalZone, ControlsSitWhereTheLayoutPutsThem) {
  // Zone 800 x 600 with the shipped skin: 412 (250 x 300) at the bottom-right corner.
  const int x412 = 550, y412 = 300;
  // Each rectangle is the skin's offset added to that corner; e.g. the playlist button comes to
  // (556, 416)-(632, 454).
  EXPECT_EQ(ButtonRect(ID_ZONE_PLAYLIST), CRect(x412 + 6, y412 + 116, x412 + 82, y412 + 154));
  EXPECT_EQ(ButtonRect(ID_ZONE_SEARCH), CRect(x412 + 6, y412 + 236, x412 + 82, y412 + 274));
  EXPECT_EQ(ButtonRect(ID_ZONE_SHUFFLE), CRect(x412 + 113, y412 + 105, x412 + 139, y412 + 131));
  EXPECT_EQ(ButtonRect(ID_ZONE_IMPORT), CRect(x412 + 171, y412 + 225, x412 + 232, y412 + 255));
  // The transport row starts at the right edge of 423 (120 x 40 at the panel's bottom-left).
  const UINT transport[] = {ID_ZONE_PLAY, ID_ZONE_PAUSE, ID_ZONE_STOP, ID_ZONE_REWIND, ID_ZONE_NEXT};
  // The five buttons are each 57 wide and 40 high, side by side from x = 130. Play sits at (130,
  // 179)-(187, 219) and Next at (358, 179)-(415, 219).
  for (int i = 0; i < 5; ++i) EXPECT_EQ(ButtonRect(transport[i]), CRect(130 + 57 * i, 179, 187 + 57 * i, 219));
  EXPECT_EQ(ChildRect(look().Browser().GetSafeHwnd()), look().BrowserRect());
  EXPECT_EQ(look().BrowserRect(), CRect(514, 10, 734, 177));
  EXPECT_EQ(ChildRect(look().SongList().GetSafeHwnd()), look().SongListRect());
  EXPECT_EQ(look().SongListRect(), CRect(22, 236, 518, 566));
  // Thumbs: volume 50 halfway up its track, position 0 at the track's left end.
  EXPECT_EQ(ChildRect(look().VolumeThumb().GetSafeHwnd()), look().VolumeThumbRect());
  // With the volume at 50, the thumb's top is 56 pixels above the track's bottom. The position
  // thumb at 0 hangs 6 pixels left of its track's start.
  EXPECT_EQ(look().VolumeThumbRect().top, look().VolumeTrack().bottom - 50 - 6);
  EXPECT_EQ(look().PositionThumbRect().left, look().PositionTrack().left - 6);
}

TEST_F(NormalZone, EachChooserLoadsTheQueueAndTheList) {
  const LONG blue = AddSong("Blue", "Red", "Colours", "Jazz");
  AddSong("Green", "Red", "Colours", "Jazz");
  AddSong("Night", "Moon", "Dark", "Rock");
  // AddSongToPlaylist answers 1 on success; the playlist Evening then holds only Blue.
  ASSERT_EQ(1, db.AddSongToPlaylist("Evening", blue));
  // Each case names the command, what the scripted chooser picks, the tag it must record and the
  // lines the list must show. The lines are numbered from 01 in load order.
  struct Case {
    UINT command;
    const char* choice;
    const char* ran;
    std::vector<std::string> lines;
  } cases[] = {
      {ID_ZONE_ARTIST, "Red", "artist", {"01: Blue (Red)", "02: Green (Red)"}},
      {ID_ZONE_ALBUM, "Dark", "album", {"01: Night (Moon)"}},
      {ID_ZONE_GENRE, "Jazz", "genre", {"01: Blue (Red)", "02: Green (Red)"}},
      {ID_ZONE_PLAYLIST, "Evening", "playlist", {"01: Blue (Red)"}},
  };
  for (const Case& c : cases) {
    // `ran` is cleared so that each case checks that exactly one dialog ran for its command.
    dialogs.ran.clear();
    dialogs.choice = c.choice;
    zone->SendMessage(WM_COMMAND, c.command, 0);
    // The list fills while messages are pumped; the wait ends once the zone reports no load under
    // way.
    ASSERT_TRUE(PumpUntil([&] { return !zone->IsLoading(); }));
    EXPECT_EQ(dialogs.ran, std::vector<std::string>{c.ran});
    EXPECT_EQ(ListLines(), c.lines) << c.ran;
    // The status line counts the loaded songs, e.g. "2 songs found." for the artist Red.
    EXPECT_EQ(look().GetStatusText(), std::to_string(c.lines.size()) + " songs found.");
  }
  // Only the song field of the search criteria is set; "igh" matches "Night" alone among the three
  // titles.
  dialogs.criteria.song = "igh";
  zone->SendMessage(WM_COMMAND, ID_ZONE_SEARCH, 0);
  ASSERT_TRUE(PumpUntil([&] { return !zone->IsLoading(); }));
  EXPECT_EQ(ListLines(), std::vector<std::string>{"01: Night (Moon)"});
  // A cancelled chooser loads nothing.
  dialogs.result = IDCANCEL;
  dialogs.choice = "Red";
  zone->SendMessage(WM_COMMAND, ID_ZONE_ARTIST, 0);
  EXPECT_EQ(ListLines(), std::vector<std::string>{"01: Night (Moon)"});
}

TEST_F(NormalZone, DoubleClickOnALinePlaysThatSong) {
  AddSong("One", "Ann");
  const LONG two = AddSong("Two", "Ann");
  LoadArtist("Ann");
  zone->played.clear();
  CRect item;
  // The second line's rectangle in the list's client coordinates; the clicks land 4 pixels below
  // its top.
  look().SongList().GetItemRect(1, &item);
  const HWND list = look().SongList().GetSafeHwnd();
  // Two down-up pairs at one point make a double click on the second line.
  qh::ui::InjectMouseAt(list, WM_LBUTTONDOWN, 20, item.top + 4);
  qh::ui::InjectMouseAt(list, WM_LBUTTONUP, 20, item.top + 4);
  qh::ui::InjectMouseAt(list, WM_LBUTTONDOWN, 20, item.top + 4);
  qh::ui::InjectMouseAt(list, WM_LBUTTONUP, 20, item.top + 4);
  ASSERT_TRUE(PumpUntil([&] { return !zone->played.empty(); }));
  EXPECT_EQ(zone->played, std::vector<LONG>{two});
  // The current index is zero-based, so the second line is index 1.
  EXPECT_EQ(zone->GetCurrentIndex(), 1);
  // A plain command 110 (no double click) does nothing.
  zone->SendMessage(WM_COMMAND, ID_ZONE_LIST, 0);
  EXPECT_EQ(zone->played.size(), 1u);
}

TEST_F(NormalZone, DraggingTheVolumeThumbSetsTheVolume) {
  const CRect thumb = look().VolumeThumbRect();
  const HWND z = zone->GetSafeHwnd();
  // The press lands on the thumb's top edge and the move is reported with the left button held.
  // The release ends the drag 20 pixels higher.
  qh::ui::InjectMouseAt(z, WM_LBUTTONDOWN, thumb.left + 5, thumb.top);
  qh::ui::InjectMouseAt(z, WM_MOUSEMOVE, thumb.left + 5, thumb.top - 20, MK_LBUTTON);
  qh::ui::InjectMouseAt(z, WM_LBUTTONUP, thumb.left + 5, thumb.top - 20);
  Settle();
  // The thumb moved up by the reported offsets; the volume follows trunc((top - bottom + 5) / (-1.01)).
  const CRect& track = look().VolumeTrack();
  const int top = look().VolumeThumbRect().top;
  EXPECT_LT(top, thumb.top);
  // E.g. a track from 200 down to 300 with a thumb top of 230 gives (230 - 300 + 5) / (-100 *
  // 0.01) = 65.
  EXPECT_EQ(zone->GetVolume(), static_cast<int>((top - track.bottom + 5) / ((track.top - track.bottom) * 0.01)));
  EXPECT_GT(zone->GetVolume(), 50);
  // The saved volume stays -1 after a drag; a mute, by contrast, stores the old volume there.
  EXPECT_EQ(zone->GetSavedVolume(), -1);
}

TEST_F(NormalZone, ThePositionThumbSeeksOnlyOnRelease) {
  const CRect thumb = look().PositionThumbRect();
  const HWND z = zone->GetSafeHwnd();
  qh::ui::InjectMouseAt(z, WM_LBUTTONDOWN, thumb.left + 5, thumb.top + 5);
  qh::ui::InjectMouseAt(z, WM_MOUSEMOVE, thumb.left + 60, thumb.top + 5, MK_LBUTTON);
  // After the press and a move with the button held, every posted message has been handled and
  // still no seek was made.
  Settle();
  EXPECT_TRUE(zone->seeks.empty());
  const int dragged = look().PositionThumbRect().left;
  EXPECT_GT(dragged, thumb.left);
  zone->UpdatePosition();  // a timer tick while dragging leaves the thumb alone
  EXPECT_EQ(look().PositionThumbRect().left, dragged);
  qh::ui::InjectMouseAt(z, WM_LBUTTONUP, thumb.left + 60, thumb.top + 5);
  ASSERT_TRUE(PumpUntil([&] { return !zone->seeks.empty(); }));
  const CRect& track = look().PositionTrack();
  const int left = look().PositionThumbRect().left;
  // The percent is the thumb's left plus 6, over one percent of the track's width. E.g. a track
  // from 100 to 500 with the thumb's left at 154 seeks (154 - 100 + 6) / 4 = 15.
  EXPECT_DOUBLE_EQ(zone->seeks.back(), (left - track.left + 6) / ((track.right - track.left) * 0.01));
}

TEST_F(NormalZone, DoubleClickInTheMuteAreaMutesAndRestores) {
  // A known volume to come back to after the mute is undone.
  zone->SetVolume(40);
  const CRect mute = look().MuteArea();
  const HWND z = zone->GetSafeHwnd();
  // Two quick clicks near the mute area's bottom-left corner make a double click.
  for (int click = 0; click < 2; ++click) {
    qh::ui::InjectMouseAt(z, WM_LBUTTONDOWN, mute.left + 4, mute.bottom - 4);
    qh::ui::InjectMouseAt(z, WM_LBUTTONUP, mute.left + 4, mute.bottom - 4);
  }
  ASSERT_TRUE(PumpUntil([&] { return zone->GetVolume() == 0; }));
  // Muting keeps the volume it replaced, 40, which the next double click restores.
  EXPECT_EQ(zone->GetSavedVolume(), 40);
  for (int click = 0; click < 2; ++click) {
    qh::ui::InjectMouseAt(z, WM_LBUTTONDOWN, mute.left + 4, mute.bottom - 4);
    qh::ui::InjectMouseAt(z, WM_LBUTTONUP, mute.left + 4, mute.bottom - 4);
  }
  ASSERT_TRUE(PumpUntil([&] { return zone->GetVolume() == 40; }));
  // The logo area opens the about box with the version line and the legal text.
  const CRect logo = look().LogoArea();
  for (int click = 0; click < 2; ++click) {
    qh::ui::InjectMouseAt(z, WM_LBUTTONDOWN, logo.left + 30, logo.top + 4);
    qh::ui::InjectMouseAt(z, WM_LBUTTONUP, logo.left + 30, logo.top + 4);
  }
  ASSERT_TRUE(PumpUntil([&] { return !dialogs.ran.empty(); }));
  EXPECT_EQ(dialogs.ran, std::vector<std::string>{"about"});
  // Only the first 26 characters are compared, the fixed text up to the opening parenthesis; the
  // rest of the version line is not checked.
  EXPECT_EQ(dialogs.aboutVersion.Left(26), "Quaverhouse Jukebox 4.0.0(");
  EXPECT_EQ(dialogs.aboutLegal, "Copyright (C) 2026 Tallowmere");
}

TEST_F(NormalZone, RightClickMenuCreatesAPlaylistWithTheSelectedSong) {
  const LONG one = AddSong("One", "Ann");
  AddSong("Two", "Ann");
  LoadArtist("Ann");
  std::vector<std::vector<std::string>> menus;
  POINT menuPoint{};
  // The answerer stands in for the popup. It records each item, with separators as "-", and the
  // point the menu opened at, then answers as if Create New Playlist were chosen.
  qh::ui::SetMenuAnswerer([&](const qh::ui::MenuRequest& request) -> UINT {
    std::vector<std::string> items;
    for (const auto& item : request.items) items.push_back(item.state & MF_SEPARATOR ? "-" : item.text);
    menus.push_back(items);
    menuPoint = request.point;
    return ID_MENU_NEW_PLAYLIST;
  });
  // The new-playlist dialog is answered by typing "Late" into its name field and pressing Enter.
  qh::ui::SetDialogAnswerer([](CWnd& dialog) {
    ::SetFocus(::GetDlgItem(dialog.GetSafeHwnd(), IDC_PLAYLIST_NAME));
    qh::ui::InjectText("Late");
    qh::ui::InjectKey(VK_RETURN, true);
    qh::ui::InjectKey(VK_RETURN, false);
  });
  const HWND list = look().SongList().GetSafeHwnd();
  // The right click at (30, 5) lands inside the first line of the list.
  qh::ui::InjectMouseAt(list, WM_RBUTTONDOWN, 30, 5);
  qh::ui::InjectMouseAt(list, WM_RBUTTONUP, 30, 5);
  // Waiting on the current playlist's name covers the menu, the dialog and the database write
  // together.
  ASSERT_TRUE(PumpUntil([&] { return zone->GetCurrentPlaylistName() == "Late"; }));
  qh::ui::SetMenuAnswerer(nullptr);
  qh::ui::SetDialogAnswerer(nullptr);
  const std::vector<std::string> expected{"&Create New Playlist...", "&Add to Existing Playlist...", "&Edit Playlist...",
                                          "Edit &Song...", "-", "&Delete Song..."};
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_EQ(menus[0], expected);
  // The menu opens at the selected line's top-left corner on the screen.
  CRect window;
  zone->GetWindowRect(&window);
  // The menu's point is in screen coordinates: the zone window's origin plus the list's place
  // inside the zone.
  EXPECT_EQ(menuPoint.x, window.left + look().SongListRect().left);
  EXPECT_EQ(menuPoint.y, window.top + look().SongListRect().top);
  EXPECT_EQ(1, db.IsSongInPlaylist("Late", one));
  // Now the menu offers the current playlist; adding the song again changes nothing.
  qh::ui::SetMenuAnswerer([&](const qh::ui::MenuRequest& request) -> UINT {
    std::vector<std::string> items;
    for (const auto& item : request.items) items.push_back(item.state & MF_SEPARATOR ? "-" : item.text);
    menus.push_back(items);
    return ID_MENU_ADD_TO_CURRENT;
  });
  // Shift+F10 opens it too.
  ::SetFocus(list);
  // Shift is held down around F10's press and release, so that the focused list sees Shift+F10.
  qh::ui::InjectKeyOnly(VK_SHIFT, true);
  qh::ui::InjectKeyOnly(VK_F10, true);
  qh::ui::InjectKeyOnly(VK_F10, false);
  qh::ui::InjectKeyOnly(VK_SHIFT, false);
  ASSERT_TRUE(PumpUntil([&] { return menus.size() == 2; }));
  qh::ui::SetMenuAnswerer(nullptr);
  // With a current playlist the menu holds an add-to-current item, which now stands fourth, where
  // Edit Song stood before.
  EXPECT_EQ(menus[1][3], "A&dd to Late");
  int count = 0;
  // The playlist's rows are counted until NextPlaylistSong stops answering 1; a count of one shows
  // that the second add wrote no duplicate.
  db.OpenPlaylistSongs("Late");
  LONG id = 0;
  SHORT sequence = 0;
  while (db.NextPlaylistSong(id, sequence) == 1) ++count;
  db.ClosePlaylistSongs();
  EXPECT_EQ(count, 1);
}

TEST_F(NormalZone, NoMenuWithoutASelectedLine) {
  int menus = 0;
  qh::ui::SetMenuAnswerer([&](const qh::ui::MenuRequest&) -> UINT { ++menus; return 0; });
  // An lParam of -1 is the keyboard form of WM_CONTEXTMENU, with no mouse point; straight after
  // SetUp no line is selected.
  zone->SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(zone->GetSafeHwnd()), -1);
  qh::ui::SetMenuAnswerer(nullptr);
  EXPECT_EQ(menus, 0);
}

TEST_F(NormalZone, AddToExistingAndEditPlaylistUseTheChosenName) {
  const LONG one = AddSong("One", "Ann");
  ASSERT_EQ(1, db.AddSongToPlaylist("Morning", AddSong("Other", "Bo")));
  LoadArtist("Ann");
  dialogs.choice = "Morning";
  // The scripted chooser picks "Morning"; adding the song there also makes Morning the current
  // playlist.
  zone->SendMessage(WM_COMMAND, ID_MENU_ADD_TO_EXISTING, 0);
  EXPECT_EQ(1, db.IsSongInPlaylist("Morning", one));
  EXPECT_EQ(zone->GetCurrentPlaylistName(), "Morning");
  zone->SendMessage(WM_COMMAND, ID_MENU_EDIT_PLAYLIST, 0);
  EXPECT_EQ(dialogs.ran.back(), "edit-playlist Morning");
  // The edit command first offers the current playlist as the preset in the saved-playlist
  // chooser, then opens the editor on the chosen name.
  EXPECT_EQ(dialogs.offeredPreset, "Morning");
}

// Each song-menu command that writes a playlist row, while the library refuses every write (its file and
// folder immutable): the refusal is said in a box to the person who chose it, with the library's
// reason, and kept in the log; no row is written.
TEST_F(NormalZone, APlaylistRowTheLibraryRefusesIsSaidInABoxAndTheLog) {
  const LONG one = AddSong("One", "Ann", "First", "Jazz");
  ASSERT_EQ(1, db.AddSongToPlaylist("Morning", AddSong("Other", "Bo")));
  LoadArtist("Ann");
  dialogs.choice = "Morning";
  // This answer serves the create case, where the new-playlist dialog gets the name "Late".
  qh::ui::SetDialogAnswerer([](CWnd& dialog) {
    ::SetFocus(::GetDlgItem(dialog.GetSafeHwnd(), IDC_PLAYLIST_NAME));
    qh::ui::InjectText("Late");
    qh::ui::InjectKey(VK_RETURN, true);
    qh::ui::InjectKey(VK_RETURN, false);
  });
  std::vector<std::string> boxes;
  // Every message box is recorded and answered OK, so each refusal is counted rather than shown.
  qh::ui::SetMessageBoxAnswerer([&](const qh::ui::MessageBoxRequest& box) {
    boxes.push_back(box.text);
    return IDOK;
  });
  struct Case {
    const char* name;
    UINT command;
    const char* playlist;
  } cases[] = {
      {"create new playlist", ID_MENU_NEW_PLAYLIST, "Late"},
      {"add to existing playlist", ID_MENU_ADD_TO_EXISTING, "Morning"},
      {"add to current playlist", ID_MENU_ADD_TO_CURRENT, "Morning"},
  };
  // Makes the database file and its folder unchangeable while active. Without root and chattr it
  // stays inactive and the test is skipped.
  qh::testing::ImmutablePaths library({sandbox.HostPath("C/Quaverhouse/Quaverhouse.qhd"), sandbox.HostPath("C/Quaverhouse")});
  if (!library.Active()) GTEST_SKIP() << "the library cannot be made immutable (root and chattr are needed)";
  for (const Case& c : cases) {
    boxes.clear();
    app.log.clear();
    zone->SendMessage(WM_COMMAND, c.command, 0);
    // The box has to begin "Song <id> could not be added to the playlist [<name>]: " and then go
    // on with the library's reason.
    const std::string said = "Song " + std::to_string(one) + " could not be added to the playlist [" + c.playlist + "]: ";
    ASSERT_EQ(boxes.size(), 1u) << c.name;
    EXPECT_EQ(boxes[0].rfind(said, 0), 0u) << c.name << ": " << boxes[0];
    EXPECT_GT(boxes[0].size(), said.size()) << c.name << ": the library's reason";
    // The same text is logged exactly once for each command.
    EXPECT_EQ(app.CountLines(said), 1) << c.name;
  }
  qh::ui::SetMessageBoxAnswerer(nullptr);
  qh::ui::SetDialogAnswerer(nullptr);
  // Lifted before the final checks so the database can be read again to show that no row was
  // written.
  library.Lift();
  EXPECT_EQ(0, db.IsSongInPlaylist("Morning", one));
  EXPECT_EQ(0, db.IsSongInPlaylist("Late", one));
}

// A change that fails on a library whose file alone cannot be changed leaves its journal behind, and
// every later read fails while the file stays so. The zone's own menu and loads then say it: the saved
// play lists are not offered as none, a load keeps the zone's list and answers that the library could
// not be read, each time with the library's reason, in the log and (by its switch) a box.
TEST_F(NormalZone, AReadTheLibraryCannotMakeIsSaidNotShownAsNone) {
  AddSong("One", "Ann", "First", "Jazz");
  ASSERT_EQ(1, db.AddSongToPlaylist("Morning", AddSong("Other", "Bo")));
  LoadArtist("Ann");
  dialogs.choice = "Morning";
  // Only the file is made immutable, not its folder, so a failing write can still leave its
  // journal file beside it.
  qh::testing::ImmutablePaths file({sandbox.HostPath("C/Quaverhouse/Quaverhouse.qhd")});
  if (!file.Active()) GTEST_SKIP() << "the library cannot be made immutable (root and chattr are needed)";
  ASSERT_NE(1, db.AppendPlaylistSong("Morning", 1));
  ASSERT_TRUE(std::filesystem::exists(sandbox.HostPath("C/Quaverhouse/Quaverhouse.qhd-journal")));
  // The chooser count before the loop; had the zone offered an empty chooser of saved play lists,
  // `ran` would grow past it.
  const size_t chooserRuns = dialogs.ran.size();
  const std::string listsUnread = "The saved play lists could not be read from the library: ";
  const std::string loadUnread = "A database error occurred in OpenSongCursor.";
  // Counts error lines shown to the user that contain `part` and go on past it. A line that ends
  // where the reason should start is not counted.
  auto shownLines = [&](const std::string& part) {
    int lines = 0;
    for (const auto& line : app.log)
      if (line.shown && line.severity == "E" && line.text.find(part) != std::string::npos &&
          line.text.size() > line.text.find(part) + part.size())
        ++lines;
    return lines;
  };
  // Two passes show that each attempt reports again, the count of shown lines rising to the pass
  // number each time.
  for (int time = 1; time <= 2; ++time) {
    zone->SendMessage(WM_COMMAND, ID_MENU_ADD_TO_EXISTING, 0);
    EXPECT_EQ(dialogs.ran.size(), chooserRuns) << "a chooser of no play lists was offered";
    EXPECT_EQ(shownLines(listsUnread), time);
    EXPECT_EQ(zone->LoadByGenre("Jazz", false), CPlayerBase::kLibraryUnreadable);
    EXPECT_EQ(zone->GetSongCount(), 1) << "the zone keeps its list";
    EXPECT_EQ(shownLines(loadUnread), time);
  }
}

TEST_F(NormalZone, TheSongMenuKeepsTheCurrentPlaylistAcrossOtherLoads) {
  const LONG one = AddSong("One", "Ann", "First", "Jazz");
  ASSERT_EQ(1, db.AddSongToPlaylist("Morning", AddSong("Other", "Bo")));
  LoadArtist("Ann");
  dialogs.choice = "Morning";
  zone->SendMessage(WM_COMMAND, ID_MENU_ADD_TO_EXISTING, 0);
  ASSERT_EQ(zone->GetCurrentPlaylistName(), "Morning");
  // Each load goes through a different query; after every one of them the menu must still offer
  // adding to Morning.
  const struct {
    const char* name;
    std::function<int()> load;
  } loads[] = {
      {"genre", [&] { return zone->LoadByGenre("Jazz", false); }},
      {"artist", [&] { return zone->LoadByArtist("Ann", false); }},
      {"album", [&] { return zone->LoadByAlbumName("First"); }},
      {"search", [&] { return zone->LoadBySearch("One", "", "", "", ""); }},
  };
  for (const auto& load : loads) {
    ASSERT_EQ(0, load.load()) << load.name;
    // Each load must end with just the song One in the list.
    ASSERT_TRUE(PumpUntil([&] { return !zone->IsLoading() && look().SongList().GetCount() == 1; })) << load.name;
    std::vector<std::string> items;
    qh::ui::SetMenuAnswerer([&](const qh::ui::MenuRequest& request) -> UINT {
      for (const auto& item : request.items) items.push_back(item.state & MF_SEPARATOR ? "-" : item.text);
      return 0;
    });
    const HWND list = look().SongList().GetSafeHwnd();
    qh::ui::InjectMouseAt(list, WM_RBUTTONDOWN, 30, 5);
    qh::ui::InjectMouseAt(list, WM_RBUTTONUP, 30, 5);
    // The wait's result is not asserted: an empty item list makes the find below fail instead.
    PumpUntil([&] { return !items.empty(); });
    qh::ui::SetMenuAnswerer(nullptr);
    EXPECT_NE(std::find(items.begin(), items.end(), "A&dd to Morning"), items.end()) << "after the " << load.name << " load";
    EXPECT_EQ(zone->GetCurrentPlaylistName(), "Morning") << load.name;
  }
  EXPECT_EQ(1, db.IsSongInPlaylist("Morning", one));
}

// Adds one song named Doomed and loads it as the list's selected line. Every message box is
// answered with `answer`, and its question is recorded. TearDown removes the answerer before the
// zone is destroyed.
class DeleteSong : public NormalZone {
 protected:
  void SetUp() override {
    NormalZone::SetUp();
    id = AddSong("Doomed", "Ann");
    LoadArtist("Ann");
    qh::ui::SetMessageBoxAnswerer([this](const qh::ui::MessageBoxRequest& box) {
      questions.push_back(box.text);
      return answer;
    });
  }
  void TearDown() override {
    qh::ui::SetMessageBoxAnswerer(nullptr);
    NormalZone::TearDown();
  }
  // A song counts as existing while it can still be loaded by its id, that is while Load answers
  // 0.
  bool Exists() {
    tSong song;
    return song.Load(&db, storage.get(), id) == 0;
  }
  // Deletes the selected song through the look; `index` receives the selected line and is not used
  // here. The codes these tests expect are 0 deleted, -1 locked, -2 playing and -4 declined.
  int Delete() {
    int index = 0;
    return look().OnDeleteSong(look().GetSelectedSong(index));
  }
  LONG id = 0;
  int answer = IDYES;
  std::vector<std::string> questions;
};

TEST_F(DeleteSong, APlayingSongIsRefusedAndUnlocked) {
  app.playingSongs.insert(id);
  // The confirmation is asked and answered yes, then the song, being on a stream, is refused with
  // -2 and ends unlocked.
  EXPECT_EQ(Delete(), -2);
  EXPECT_TRUE(Exists());
  EXPECT_FALSE(app.IsSongLocked(id));
  EXPECT_EQ(app.CountLines("is currently playing on one of the jukebox streams"), 1);
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0], "Are you sure you want to delete the song:\r\n[Doomed] (SongID " + std::to_string(id) +
                              ")?\r\n This action cannot be un-done.");
}

TEST_F(DeleteSong, ALockedSongIsRefused) {
  app.LockSong(id);
  EXPECT_EQ(Delete(), -1);
  EXPECT_TRUE(Exists());
  EXPECT_TRUE(app.IsSongLocked(id));  // still the other function's lock
  EXPECT_EQ(app.CountLines("is currently locked by another function"), 1);
}

TEST_F(DeleteSong, DecliningChangesNothing) {
  answer = IDNO;
  EXPECT_EQ(Delete(), -4);
  EXPECT_TRUE(Exists());
}

TEST_F(DeleteSong, AnIdleSongIsDeletedAndItsLineStays) {
  EXPECT_EQ(Delete(), 0);
  EXPECT_FALSE(Exists());
  EXPECT_FALSE(app.IsSongLocked(id));
  EXPECT_EQ(app.CountLines("was successfully deleted from the database"), 1);
  // The deleted song's line stays in the list, so the menu command still finds it selected and
  // fails.
  EXPECT_EQ(look().SongList().GetCount(), 1);
  // Through the menu command as well (the song is gone now, so the deletion fails and says so).
  zone->SendMessage(WM_COMMAND, ID_MENU_DELETE_SONG, 0);
  EXPECT_EQ(app.CountLines("could not be deleted from the database"), 1);
}

TEST_F(NormalZone, ButtonsAndKeysDriveTheEngine) {
  AddSong("One", "Ann");
  AddSong("Two", "Ann");
  LoadArtist("Ann");
  ASSERT_EQ(zone->GetState(), PLAYER_PLAYING);
  // Clicking the Pause button (a real click on the skin button).
  const CRect pause = ButtonRect(ID_ZONE_PAUSE);
  // The move first puts the pointer over the button, then the press and release make the click.
  qh::ui::InjectMouseAt(zone->GetSafeHwnd(), WM_MOUSEMOVE, pause.CenterPoint().x, pause.CenterPoint().y);
  qh::ui::InjectMouseAt(zone->GetSafeHwnd(), WM_LBUTTONDOWN, pause.CenterPoint().x, pause.CenterPoint().y);
  qh::ui::InjectMouseAt(zone->GetSafeHwnd(), WM_LBUTTONUP, pause.CenterPoint().x, pause.CenterPoint().y);
  ASSERT_TRUE(PumpUntil([&] { return zone->GetState() == PLAYER_PAUSED; }));
  EXPECT_EQ(look().Button(ID_ZONE_PAUSE)->GetState(), 1);
  EXPECT_EQ(look().Button(ID_ZONE_PLAY)->GetState(), 0);
  zone->SendMessage(WM_COMMAND, ID_ZONE_PLAYPAUSE, 0);
  EXPECT_EQ(zone->GetState(), PLAYER_PLAYING);
  EXPECT_EQ(look().Button(ID_ZONE_PLAY)->GetState(), 1);
  zone->SendMessage(WM_COMMAND, ID_ZONE_SHUFFLE, 0);
  EXPECT_TRUE(zone->IsShuffle());
  EXPECT_EQ(look().Button(ID_ZONE_SHUFFLE)->GetState(), 1);
  zone->SendMessage(WM_COMMAND, ID_ZONE_SHUFFLE, 0);
  EXPECT_FALSE(zone->IsShuffle());
  zone->SetVolume(50);
  // Each volume step is 2: 50 goes up to 52, and two steps down bring it to 48.
  zone->SendMessage(WM_COMMAND, ID_ZONE_VOLUME_UP, 0);
  EXPECT_EQ(zone->GetVolume(), 52);
  zone->SendMessage(WM_COMMAND, ID_ZONE_VOLUME_DOWN, 0);
  zone->SendMessage(WM_COMMAND, ID_ZONE_VOLUME_DOWN, 0);
  EXPECT_EQ(zone->GetVolume(), 48);
  zone->SendMessage(WM_COMMAND, ID_ZONE_STOP, 0);
  EXPECT_EQ(zone->GetState(), PLAYER_STOPPED);
  EXPECT_FALSE(look().Button(ID_ZONE_PLAY)->IsWindowEnabled());
  // Play/pause does nothing when stopped.
  zone->SendMessage(WM_COMMAND, ID_ZONE_PLAYPAUSE, 0);
  EXPECT_EQ(zone->GetState(), PLAYER_STOPPED);
}

TEST_F(NormalZone, RequestsGoToTheMainWindow) {
  zone->SendMessage(WM_COMMAND, ID_ZONE_OPTIONS, 0);
  zone->SendMessage(WM_COMMAND, ID_ZONE_CD_RIP, 0);
  zone->SendMessage(WM_COMMAND, ID_ZONE_IMPORT, 0);
  // The requests are posted to the main window, so they are counted only after the posted messages
  // have settled.
  Settle();
  EXPECT_EQ(mainWindow->Count(jukebox::kMsgOptions), 1);
  EXPECT_EQ(mainWindow->Count(jukebox::kMsgRipCd), 1);
  EXPECT_EQ(mainWindow->Count(jukebox::kMsgImport), 1);
}

TEST_F(NormalZone, AStalledOutputAdvancesOnceAfterThreeSeconds) {
  AddSong("One", "Ann");
  AddSong("Two", "Ann");
  LoadArtist("Ann");
  // A hardware pause that began 3 seconds ago is not yet enough to post an advance; one that began
  // 5 seconds ago is.
  zone->SetStateForTest(PLAYER_HW_PAUSED, std::time(nullptr) - 3);
  zone->SendMessage(WM_TIMER, kDisplayTimer, 0);
  EXPECT_FALSE(zone->IsAdvancePosted());
  zone->SetStateForTest(PLAYER_HW_PAUSED, std::time(nullptr) - 5);
  zone->SendMessage(WM_TIMER, kDisplayTimer, 0);
  EXPECT_TRUE(zone->IsAdvancePosted());
  // A second tick while an advance is already posted adds none: after settling, exactly one song
  // has been played.
  zone->SendMessage(WM_TIMER, kDisplayTimer, 0);
  zone->played.clear();
  Settle();
  EXPECT_EQ(zone->played.size(), 1u);
}

TEST_F(NormalZone, LoadingTextAndSongLines) {
  // The start is zero-based and shown one-based, so 0 and 25 read as songs 1 to 25.
  zone->ShowLoadingText(0, 25, true);
  EXPECT_EQ(look().GetStatusText(), "Loading songs 1 to 25 please wait...");
  // With an empty list there is no line to move to, so the move answers -1.
  EXPECT_EQ(zone->MoveListSelection(0), -1);
}

TEST_F(NormalZone, TheHundredthLineKeepsItsThreeDigits) {
  for (int i = 0; i < 100; ++i) AddSong("S" + std::to_string(i), "Many");
  LoadArtist("Many");
  CString line;
  look().SongList().GetText(99, line);
  EXPECT_EQ(line.Left(5), "100: ");
  look().SongList().GetText(8, line);
  EXPECT_EQ(line.Left(4), "09: ");
  // Selection moves clamp at the ends.
  look().SongList().SetCurSel(2);
  EXPECT_EQ(zone->MoveListSelection(-10), 0);
  EXPECT_EQ(zone->MoveListSelection(500), 99);
}

}  // namespace
}  // namespace jukebox::zone_testing
