// The playlist editor: the songs of a saved playlist in order with their running time, moved and
// deleted as a user does, saved in one transaction and read back from the database.
#include "jukebox/app/dialogs/EditPlaylistDlg.h"
#include "jukebox/app/dialogs/JukeboxZoneDialogs.h"
#include "jukebox/app/dialogs/tests/MediaDialogsTestSupport.h"

namespace media_dialogs_test {
namespace {

// Fixture that stores three songs and puts them on one playlist in the order a, b, c before each
// test.
class EditPlaylistDlgTest : public MediaDialogsTest {
 protected:
  void SetUp() override {
    MediaDialogsTest::SetUp();
    a = AddSong({.name = "Alpha", .artist = "One", .length = "03:30.500"});
    b = AddSong({.name = "Bravo", .artist = "Two", .genre = "Jazz", .length = "01:29.500"});
    // Charlie's length is not a time; the expected total of 00:05:00 equals Alpha's 03:30.500 plus
    // Bravo's 01:29.500, so Charlie adds nothing to it.
    c = AddSong({.name = "Charlie", .artist = "Three", .length = "0x:1y.zzz"});
    // The first call starts the playlist with a, and the two appends add b and then c, which sets
    // the stored order the tests compare against.
    ASSERT_EQ(database_.AddSongToPlaylist("Rock 'n' Roll", a), 1);
    ASSERT_EQ(database_.AppendPlaylistSong("Rock 'n' Roll", b), 1);
    ASSERT_EQ(database_.AppendPlaylistSong("Rock 'n' Roll", c), 1);
  }
  // Stay 0 until SetUp stores the songs and takes their ids.
  LONG a = 0, b = 0, c = 0;
  CJukeboxZoneDialogs runner_;
};

TEST_F(EditPlaylistDlgTest, ShowsTheSongsInOrderAndSavesTheNewOrder) {
  OnDialog(CEditPlaylistDlg::IDD, [](CDialog& dialog) {
    CString caption;
    dialog.GetWindowText(caption);
    EXPECT_EQ(caption.str(), "Edit Playlist [Rock 'n' Roll]");
    // Alpha and Charlie were added without a genre, yet their rows show Rock.
    EXPECT_EQ(RowsOf(dialog, CEditPlaylistDlg::kList, 4),
              (std::vector<std::vector<std::string>>{{"Alpha", "One", "Rock", "03:30.500"},
                                                     {"Bravo", "Two", "Jazz", "01:29.500"},
                                                     {"Charlie", "Three", "Rock", "0x:1y.zzz"}}));
    EXPECT_EQ(TextOf(dialog, CEditPlaylistDlg::kTotal), "Total Running Time: 00:05:00");
    // OK stays disabled until the order really changes, so the next two moves, which cannot go
    // past the ends, leave it disabled.
    EXPECT_FALSE(IsEnabled(dialog, IDOK));
    ClickRow(dialog, CEditPlaylistDlg::kList, 0);
    Click(dialog, CEditPlaylistDlg::kMoveUp);  // the top row stays
    EXPECT_FALSE(IsEnabled(dialog, IDOK));
    ClickRow(dialog, CEditPlaylistDlg::kList, 2);
    Click(dialog, CEditPlaylistDlg::kMoveDown);  // the bottom row stays
    EXPECT_FALSE(IsEnabled(dialog, IDOK));
    // Row 2 is still selected after the failed move down, so this swaps the last two rows and
    // gives Alpha, Charlie, Bravo.
    Click(dialog, CEditPlaylistDlg::kMoveUp);  // Charlie above Bravo
    EXPECT_TRUE(IsEnabled(dialog, IDOK));
    ClickRow(dialog, CEditPlaylistDlg::kList, 2);
    // Row 2 now holds Bravo. Removing it leaves Alpha's 03:30.500, shown as 00:03:30 with the
    // fraction dropped.
    Click(dialog, CEditPlaylistDlg::kDelete);  // Bravo
    EXPECT_EQ(TextOf(dialog, CEditPlaylistDlg::kTotal), "Total Running Time: 00:03:30");
    Click(dialog, IDOK);
  });
  // The handler set by OnDialog runs once this call opens the dialog, so it has to be set before
  // the call.
  runner_.EditPlaylist(nullptr, "Rock 'n' Roll");
  EXPECT_EQ(PlaylistSongs("Rock 'n' Roll"), (std::vector<LONG>{a, c}));
}

TEST_F(EditPlaylistDlgTest, CancelAfterAChangeAsksAndNoKeepsTheStoredPlaylist) {
  OnDialog(CEditPlaylistDlg::IDD, [](CDialog& dialog) {
    // No row is clicked, yet Cancel still asks a question, so this move counts as a change.
    Click(dialog, CEditPlaylistDlg::kMoveDown);
    Click(dialog, IDCANCEL);
  });
  // Answers the question with No, which leaves the stored playlist as it was.
  AnswerBoxes({IDNO});
  runner_.EditPlaylist(nullptr, "Rock 'n' Roll");
  ASSERT_EQ(boxTexts.size(), 1u);
  EXPECT_NE(boxTexts[0].find("Changes have been made to the playlist."), std::string::npos);
  EXPECT_EQ(PlaylistSongs("Rock 'n' Roll"), (std::vector<LONG>{a, b, c}));
}

TEST_F(EditPlaylistDlgTest, CancelWithoutChangesAsksNothingAndYesSavesAnEmptiedPlaylist) {
  OnDialog(CEditPlaylistDlg::IDD, [](CDialog& dialog) { Click(dialog, IDCANCEL); });
  runner_.EditPlaylist(nullptr, "Rock 'n' Roll");
  EXPECT_TRUE(boxTexts.empty());
  OnDialog(CEditPlaylistDlg::IDD, [](CDialog& dialog) {
    // Deleting row 0 three times removes every row, and the total drops to zero.
    for (int i = 0; i < 3; ++i) {
      ClickRow(dialog, CEditPlaylistDlg::kList, 0);
      Click(dialog, CEditPlaylistDlg::kDelete);
    }
    EXPECT_EQ(TextOf(dialog, CEditPlaylistDlg::kTotal), "Total Running Time: 00:00:00");
    Click(dialog, IDCANCEL);
  });
  // Yes to the question asked on Cancel saves the emptied playlist.
  AnswerBoxes({IDYES});
  runner_.EditPlaylist(nullptr, "Rock 'n' Roll");
  EXPECT_TRUE(PlaylistSongs("Rock 'n' Roll").empty());
}

}  // namespace
}  // namespace media_dialogs_test
