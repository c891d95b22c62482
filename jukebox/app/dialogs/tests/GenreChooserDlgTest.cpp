// The genre chooser: shortcut buttons for the genres with the most songs, every genre in the
// drop-down list, and the remote control's keys.
#include "jukebox/app/dialogs/GenreChooserDlg.h"
#include "jukebox/app/dialogs/JukeboxZoneDialogs.h"
#include "jukebox/app/dialogs/tests/MediaDialogsTestSupport.h"

namespace media_dialogs_test {
namespace {

// Fixture with three genres of distinct sizes: three Rock & Roll songs, two Jazz and one Blues.
class GenreChooserDlgTest : public MediaDialogsTest {
 protected:
  void SetUp() override {
    MediaDialogsTest::SetUp();
    // The genre holds an ampersand. On a button it is shown doubled so it is not read as a
    // mnemonic, while the drop-down list keeps it single.
    for (int i = 0; i < 3; ++i) AddSong({.name = "R" + std::to_string(i), .artist = "A", .genre = "Rock & Roll"});
    for (int i = 0; i < 2; ++i) AddSong({.name = "J" + std::to_string(i), .artist = "B", .genre = "Jazz"});
    AddSong({.name = "B0", .artist = "C", .genre = "Blues"});
  }
  CJukeboxZoneDialogs runner_;
};

TEST_F(GenreChooserDlgTest, ShortcutsShowTheMostPlayedGenresAndPickOne) {
  OnDialog(CGenreChooserDlg::IDD, [](CDialog& dialog) {
    // Shortcut ids 1006, 1005 and 1007 carry the genres ranked by song count, not in the order of
    // the ids.
    EXPECT_EQ(TextOf(dialog, 1006), "&1: Rock && Roll\r\n(3 Songs)");
    EXPECT_EQ(TextOf(dialog, 1005), "&2: Jazz\r\n(2 Songs)");
    EXPECT_EQ(TextOf(dialog, 1007), "&3: Blues\r\n(1 Songs)");
    for (int id : {1006, 1005, 1007}) EXPECT_TRUE(IsEnabled(dialog, id)) << id;
    // There are only three genres, so the other three shortcut buttons stay disabled.
    for (int id : {1008, 1009, 1010}) EXPECT_FALSE(IsEnabled(dialog, id)) << id;
    // The drop-down list is in alphabetical order, not ranked by count.
    EXPECT_EQ(ComboEntriesOf(dialog, CGenreChooserDlg::kGenreList),
              (std::vector<std::string>{"Blues - (1 Songs)", "Jazz - (2 Songs)", "Rock & Roll - (3 Songs)"}));
    Click(dialog, 1006);
  });
  CString chosen;
  ASSERT_EQ(runner_.ChooseGenre(nullptr, chosen), IDOK);
  EXPECT_EQ(chosen.str(), "Rock & Roll");
}

TEST_F(GenreChooserDlgTest, TheDropDownListGivesTheGenreOnOk) {
  OnDialog(CGenreChooserDlg::IDD, [](CDialog& dialog) {
    // Index 1 of that alphabetical list is Jazz.
    Choose(dialog, CGenreChooserDlg::kGenreList, 1);
    Click(dialog, IDOK);
  });
  CString chosen;
  ASSERT_EQ(runner_.ChooseGenre(nullptr, chosen), IDOK);
  EXPECT_EQ(chosen.str(), "Jazz");
}

TEST_F(GenreChooserDlgTest, RemoteKeysStepTheListAndSelectAShortcut) {
  OnDialog(CGenreChooserDlg::IDD, [this](CDialog& dialog) {
    // While the dialog is open, services_ points to it as the modal dialog.
    ASSERT_EQ(services_->modalDialog, &dialog);
    auto* list = static_cast<CComboBox*>(dialog.GetDlgItem(CGenreChooserDlg::kGenreList));
    // The key is posted, not sent, so it only takes effect when Settle dispatches it. After that
    // the list's selection is 1.
    dialog.PostMessage(jukebox::kMsgChooserRemoteKey, CRemoteChooserDlg::kKeyDown, 0);
    Settle();
    EXPECT_EQ(list->GetCurSel(), 1);
    dialog.GotoDlgCtrl(dialog.GetDlgItem(1005));
    // With focus on the Jazz shortcut, the select key closes the dialog with IDOK and gives Jazz.
    dialog.PostMessage(jukebox::kMsgChooserRemoteKey, CRemoteChooserDlg::kKeySelect, 0);
  });
  CString chosen;
  ASSERT_EQ(runner_.ChooseGenre(nullptr, chosen), IDOK);
  EXPECT_EQ(chosen.str(), "Jazz");
}

}  // namespace
}  // namespace media_dialogs_test
