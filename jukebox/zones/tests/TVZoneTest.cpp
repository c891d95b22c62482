// The TV look: its layout table against the created windows, its commands and its painting.
#include <gtest/gtest.h>

#include "dblib/Song.h"
#include "jukebox/zones/tests/ZoneTestSupport.h"
#include "platform/ui/gdi/Snapshot.h"

namespace jukebox::zone_testing {
namespace {

// Each test starts from a zone with an 800 x 600 client made in SetUp.
class TVZone : public ZoneFixture<CTVZoneLook> {
 protected:
  void SetUp() override { MakeZone(CRect(0, 0, 800, 600), false); }
  // Where the button that look created for `id` actually stands, as ChildRect reports it.
  CRect ButtonRect(UINT id) { return ChildRect(look().Button(id)->GetSafeHwnd()); }
  // `choice` is what the dialog stub returns for the artist command; the wait ends once loading is
  // over. An ASSERT here leaves only this helper, not the test.
  void LoadArtist(const char* artist) {
    dialogs.choice = artist;
    zone->SendMessage(WM_COMMAND, ID_ZONE_ARTIST, 0);
    ASSERT_TRUE(PumpUntil([&] { return !zone->IsLoading(); }));
  }
};

TEST_F(TVZone, TheLayoutTableHoldsForAnEightHundredPixelClient) {
  // A name, the rect found, and the expected left and right edges; only horizontal edges are
  // compared.
  struct Span {
    const char* what;
    CRect actual;
    int left, right;
  } spans[] = {
      {"tile 1", look().TileRect(1), 0, 496},   {"tile 5", look().TileRect(5), 496, 641},
      {"tile 6", look().TileRect(6), 641, 668}, {"tile 7", look().TileRect(7), 668, 780},
      {"tile 9", look().TileRect(9), 791, 800}, {"volume up", ButtonRect(ID_ZONE_VOLUME_UP), 720, 791},
      {"mute", ButtonRect(ID_ZONE_MUTE), 720, 791},
  };
  for (const Span& s : spans) {
    EXPECT_EQ(s.actual.left, s.left) << s.what;
    EXPECT_EQ(s.actual.right, s.right) << s.what;
  }
  EXPECT_EQ(look().VolumeFigureArea(), CRect(720, 6, 781, 40));
  // This bar is 198 pixels high (7 to 205), the figure the next test relies on.
  EXPECT_EQ(look().VolumeBar(), CRect(668, 7, 700, 205));
  EXPECT_EQ(look().PanelRect(), CRect(14, 50, 473, 173));
  EXPECT_EQ(look().TimeBox(), CRect(273, 143, 473, 173));
  const UINT transport[] = {ID_ZONE_PLAY, ID_ZONE_PAUSE, ID_ZONE_STOP, ID_ZONE_REWIND, ID_ZONE_NEXT};
  const int lefts[] = {26, 113, 200, 287, 374};
  // Transport buttons are 80 wide with 7-pixel gaps, 87 apart: index 2 spans 200 to 280, all at y
  // 185 to 225.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(ButtonRect(transport[i]), CRect(lefts[i], 185, lefts[i] + 80, 225)) << i;
  for (UINT id : {ID_ZONE_ARTIST, ID_ZONE_ALBUM, ID_ZONE_GENRE, ID_ZONE_PLAYLIST, ID_ZONE_SEARCH}) {
    EXPECT_EQ(ButtonRect(id).left, 686) << id;
    EXPECT_EQ(ButtonRect(id).right, 788) << id;
  }
  // Every control window stands where the layout put it.
  for (UINT id : {ID_ZONE_OPTIONS, ID_ZONE_PLUGINS, ID_ZONE_ADD_TO_EXISTING, ID_ZONE_SHUFFLE})
    EXPECT_EQ(ButtonRect(id), look().ButtonRect(id)) << id;
  EXPECT_EQ(ChildRect(look().SongList().GetSafeHwnd()), look().SongListRect());
  EXPECT_EQ(ChildRect(look().Browser().GetSafeHwnd()), look().BrowserRect());
  // Without this, two empty rects would pass the comparisons above.
  EXPECT_FALSE(look().SongListRect().IsRectEmpty());
  EXPECT_FALSE(look().BrowserRect().IsRectEmpty());
}

TEST_F(TVZone, VolumeStepsByOneAndTheBarFollows) {
  zone->SetVolume(50);
  // From 50, one step up gives 51 and two steps down give 49.
  zone->SendMessage(WM_COMMAND, ID_ZONE_VOLUME_UP, 0);
  EXPECT_EQ(zone->GetVolume(), 51);
  zone->SendMessage(WM_COMMAND, ID_ZONE_VOLUME_DOWN, 0);
  zone->SendMessage(WM_COMMAND, ID_ZONE_VOLUME_DOWN, 0);
  EXPECT_EQ(zone->GetVolume(), 49);
  zone->SetVolume(50);
  auto picture = qh::gdi::SnapshotWindow(zone->GetSafeHwnd());
  ASSERT_TRUE(picture);
  // A bar 198 high at 50: the lower 99 pixels lit (192 grey), the rest dark.
  const CRect bar = look().VolumeBar();
  const int x = bar.CenterPoint().x;
  // With bottom 205: rows 204 and 106 must be lit and row 104 dark; row 105 at the boundary is
  // left unchecked.
  EXPECT_EQ(picture->at(x, bar.bottom - 1), qh::gdi::PixelFromColor(RGB(192, 192, 192)));
  EXPECT_EQ(picture->at(x, bar.bottom - 99), qh::gdi::PixelFromColor(RGB(192, 192, 192)));
  EXPECT_EQ(picture->at(x, bar.bottom - 101), qh::gdi::PixelFromColor(RGB(0, 0, 0)));
  zone->SetVolume(100);
  // At 100 a further step up keeps 100.
  zone->SendMessage(WM_COMMAND, ID_ZONE_VOLUME_UP, 0);
  EXPECT_EQ(zone->GetVolume(), 100);
}

TEST_F(TVZone, AddAndEditButtonsNeedASelectedLine) {
  // With nothing selected, neither command may run a dialog.
  zone->SendMessage(WM_COMMAND, ID_ZONE_ADD_TO_EXISTING, 0);
  zone->SendMessage(WM_COMMAND, ID_ZONE_EDIT_SELECTED_SONG, 0);
  EXPECT_TRUE(dialogs.ran.empty()) << "a dialog ran without a selected line";
  AddSong("One", "Ann", "First", "Jazz");
  LoadArtist("Ann");
  // Cleared so only the two dialogs run below are counted.
  dialogs.ran.clear();
  dialogs.choice = "";
  zone->SendMessage(WM_COMMAND, ID_ZONE_ADD_TO_EXISTING, 0);
  // The song-info stub returns these values as the edit.
  dialogs.editInfo = true;
  dialogs.songInfo.name = "Uno";
  dialogs.songInfo.artist = "The Anns";
  dialogs.songInfo.genre = "Jazz";
  dialogs.songInfo.album = "First";
  dialogs.songInfo.year = 1999;
  dialogs.songInfo.month = 5;
  dialogs.songInfo.day = 4;
  zone->SendMessage(WM_COMMAND, ID_ZONE_EDIT_SELECTED_SONG, 0);
  EXPECT_EQ(dialogs.ran, (std::vector<std::string>{"saved-playlist", "song-info"}));
  // The dialog was shown the stored name from before the edit.
  EXPECT_EQ(dialogs.shownInfo.name, "One");
  EXPECT_TRUE(dialogs.shownInfo.uncompressedEnabled);
  int index = 0;
  tSong stored;
  // Reloads the selected song's record from the database, so the check is on what was saved, not
  // on the shown line.
  ASSERT_EQ(0, stored.Load(&db, storage.get(), zone->GetSelectedSong(index)->SongID));
  EXPECT_EQ(stored.SongName, "Uno");
  EXPECT_EQ(stored.SongArtist.str(), "Anns") << "an artist the edit changed is stored as the import stores it";
  EXPECT_EQ(stored.SongDate.GetYear(), 1999);
}

TEST_F(TVZone, LoadingTextAndPanelDoubleClick) {
  zone->ShowLoadingText(0, 25, true);
  EXPECT_EQ(look().GetStatusText(), "Loading 1 to 25...");
  zone->SetVolume(30);
  const CRect panel = look().PanelRect();
  for (int click = 0; click < 2; ++click) {
    // Two down/up pairs at (64, 100), 50 pixels into the panel, make the double click.
    qh::ui::InjectMouseAt(zone->GetSafeHwnd(), WM_LBUTTONDOWN, panel.left + 50, panel.top + 50);
    qh::ui::InjectMouseAt(zone->GetSafeHwnd(), WM_LBUTTONUP, panel.left + 50, panel.top + 50);
  }
  // The injected clicks are queued, so the dialog only runs once they are pumped.
  ASSERT_TRUE(PumpUntil([&] { return !dialogs.ran.empty(); }));
  EXPECT_EQ(dialogs.ran, std::vector<std::string>{"about"});
  EXPECT_EQ(zone->GetVolume(), 30);  // never a mute
}

}  // namespace
}  // namespace jukebox::zone_testing
