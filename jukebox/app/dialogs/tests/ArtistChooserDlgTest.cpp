// The artist and album chooser: letters and "NUM" fill the list from the song database, OK returns
// the row's name, and the remote control's keys drive it while the zone's runner has it registered.
#include <algorithm>

#include "jukebox/app/dialogs/ArtistChooserDlg.h"
#include "jukebox/app/dialogs/JukeboxZoneDialogs.h"
#include "jukebox/app/dialogs/tests/MediaDialogsTestSupport.h"

namespace media_dialogs_test {
namespace {

// Five songs give the letter B two artists: "Beta Band" with two songs on one album, and "Bravo"
// with one. "10 Years" is the only artist without a leading letter, and "Alpha" is the only one
// under A.
class ArtistChooserDlgTest : public MediaDialogsTest {
 protected:
  void SetUp() override {
    MediaDialogsTest::SetUp();
    AddSong({.name = "One", .artist = "Beta Band", .album = "Blue"});
    AddSong({.name = "Two", .artist = "Beta Band", .album = "Blue"});
    AddSong({.name = "Three", .artist = "Bravo", .album = "Bright"});
    AddSong({.name = "Four", .artist = "10 Years", .album = "1999"});
    AddSong({.name = "Five", .artist = "Alpha", .album = "Arrival"});
  }
  // The letter buttons run from 1012 for A, so B is 1012 + 1 and Q is 1012 + 16. No artist starts
  // with Q.
  static constexpr int kLetterB = 1013, kLetterQ = 1028;
  CJukeboxZoneDialogs runner_;
};

TEST_F(ArtistChooserDlgTest, ALetterListsItsArtistsAndOkReturnsTheChosenOne) {
  // OnDialog queues a script that runs once the dialog with this template is showing. ChooseArtist
  // below blocks until that script ends the dialog.
  OnDialog(CArtistChooserDlg::IDD, [](CDialog& dialog) {
    EXPECT_EQ(TextOf(dialog, IDOK), "&OK");
    CString caption;
    dialog.GetWindowText(caption);
    EXPECT_EQ(caption.str(), "Choose an Artist from the List");
    EXPECT_TRUE(EntriesOf(dialog, CArtistChooserDlg::kList).empty());
    Click(dialog, kLetterB);
    EXPECT_EQ(EntriesOf(dialog, CArtistChooserDlg::kList),
              (std::vector<std::string>{"Beta Band - (2 Songs)", "Bravo - (1 Songs)"}));
    ClickEntry(dialog, CArtistChooserDlg::kList, 1);
    Click(dialog, IDOK);
  });
  CString chosen;
  ASSERT_EQ(runner_.ChooseArtist(nullptr, false, chosen), IDOK);
  EXPECT_EQ(chosen.str(), "Bravo");
  // While the dialog is open, the runner registers it as the services' modal dialog. Once
  // ChooseArtist returns, that registration must be cleared.
  EXPECT_EQ(services_->modalDialog, nullptr) << "the registration ends with the dialog";
}

TEST_F(ArtistChooserDlgTest, AlbumModeListsAlbumsWithArtistsAndReturnsTheAlbumAlone) {
  OnDialog(CArtistChooserDlg::IDD, [](CDialog& dialog) {
    CString caption;
    dialog.GetWindowText(caption);
    EXPECT_EQ(caption.str(), "Choose an Album from the List");
    Click(dialog, kLetterB);
    // In album mode each row shows the album, its artist in brackets and the count.
    // Double-clicking a row accepts it the same way OK does.
    EXPECT_EQ(EntriesOf(dialog, CArtistChooserDlg::kList),
              (std::vector<std::string>{"Blue (Beta Band) - 2 Songs", "Bright (Bravo) - 1 Songs"}));
    DoubleClickEntry(dialog, CArtistChooserDlg::kList, 0);
  });
  CString chosen;
  ASSERT_EQ(runner_.ChooseArtist(nullptr, true, chosen), IDOK);
  EXPECT_EQ(chosen.str(), "Blue");
}

TEST_F(ArtistChooserDlgTest, NumListsNamesWithoutALetterAndAnEmptyLetterGivesNoChoice) {
  OnDialog(CArtistChooserDlg::IDD, [](CDialog& dialog) {
    Click(dialog, CArtistChooserDlg::kNumbers);
    EXPECT_EQ(EntriesOf(dialog, CArtistChooserDlg::kList), (std::vector<std::string>{"10 Years - (1 Songs)"}));
    Click(dialog, kLetterQ);
    EXPECT_TRUE(EntriesOf(dialog, CArtistChooserDlg::kList).empty());
    Click(dialog, IDOK);  // nothing to choose: the dialog stays
    EXPECT_TRUE(dialog.ContinueModal());
    Click(dialog, IDCANCEL);
  });
  // Starts from a sentinel value, so the test can show that Cancel leaves the out-parameter
  // untouched.
  CString chosen = "unchanged";
  EXPECT_EQ(runner_.ChooseArtist(nullptr, false, chosen), IDCANCEL);
  EXPECT_EQ(chosen.str(), "unchanged");
}

// Every artist is under exactly one button: a name beginning with a letter under that letter, accented
// or not (the E acute and stroked O of code page 1252 under E and O), every other beginning ("~", "_",
// digits) under "NUM".
TEST_F(ArtistChooserDlgTest, EveryArtistIsUnderItsBaseLetterOrNum) {
  // Seven more artists make eleven in all. Summing every button's rows must give exactly eleven,
  // which proves no artist is missing and none is listed twice.
  for (const char* artist : {"\xD8rsted Quartet", "\xC9" "dith Lark", "~Tilde", "_Under", "abba", "Zed", "Oslo Trio"})
    AddSong({.name = "Song", .artist = artist, .album = "Album"});
  OnDialog(CArtistChooserDlg::IDD, [](CDialog& dialog) {
    Click(dialog, CArtistChooserDlg::kNumbers);
    std::vector<std::string> num = EntriesOf(dialog, CArtistChooserDlg::kList);
    // Both lists are sorted because only the membership of NUM is being tested, not its order.
    std::sort(num.begin(), num.end());
    std::vector<std::string> expected{"10 Years - (1 Songs)", "_Under - (1 Songs)", "~Tilde - (1 Songs)"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(num, expected);
    size_t listed = num.size();
    for (int letter = 0; letter < 26; ++letter) {
      // Offsets 0 to 25 from 1012 press A to Z in turn. Each press replaces the list's contents.
      Click(dialog, 1012 + letter);
      listed += EntriesOf(dialog, CArtistChooserDlg::kList).size();
    }
    EXPECT_EQ(listed, 11u) << "each of the eleven artists under exactly one button";
    Click(dialog, 1012);  // A
    // A lower-case first letter is filed under its capital. "abba" comes before "Alpha", which
    // matches an order that ignores case ("ab" < "al").
    EXPECT_EQ(EntriesOf(dialog, CArtistChooserDlg::kList),
              (std::vector<std::string>{"abba - (1 Songs)", "Alpha - (1 Songs)"}));
    Click(dialog, 1012 + ('E' - 'A'));
    EXPECT_EQ(EntriesOf(dialog, CArtistChooserDlg::kList), (std::vector<std::string>{"\xC9" "dith Lark - (1 Songs)"}));
    Click(dialog, 1012 + ('O' - 'A'));
    // The stroked-O name follows "Oslo Trio" under O, so the accented name is placed after the
    // plain one.
    EXPECT_EQ(EntriesOf(dialog, CArtistChooserDlg::kList),
              (std::vector<std::string>{"Oslo Trio - (1 Songs)", "\xD8rsted Quartet - (1 Songs)"}));
    Click(dialog, IDCANCEL);
  });
  CString chosen;
  EXPECT_EQ(runner_.ChooseArtist(nullptr, false, chosen), IDCANCEL);
}

TEST_F(ArtistChooserDlgTest, RemoteKeysMoveTheSelectionAndSelectByTheFocusedControl) {
  OnDialog(CArtistChooserDlg::IDD, [this](CDialog& dialog) {
    ASSERT_EQ(services_->modalDialog, &dialog) << "registered while shown";
    // Posts the remote key to whatever window is registered as modal, rather than to `dialog`
    // directly. This also checks that the registration points at the live chooser.
    auto remote = [&](int key) {
      services_->modalDialog->PostMessage(jukebox::kMsgChooserRemoteKey, static_cast<WPARAM>(key), 0);
      Settle();
    };
    dialog.GotoDlgCtrl(dialog.GetDlgItem(kLetterB));
    remote(CRemoteChooserDlg::kKeySelect);  // applies the focused letter
    ASSERT_EQ(EntriesOf(dialog, CArtistChooserDlg::kList).size(), 2u);
    auto* list = static_cast<CListBox*>(dialog.GetDlgItem(CArtistChooserDlg::kList));
    // Applying a letter from the remote selects the first row of the new list.
    EXPECT_EQ(list->GetCurSel(), 0);
    remote(CRemoteChooserDlg::kKeyUp);
    EXPECT_EQ(list->GetCurSel(), 0) << "no row above the first";
    remote(CRemoteChooserDlg::kKeyDown);
    remote(CRemoteChooserDlg::kKeyDown);
    EXPECT_EQ(list->GetCurSel(), 1) << "no row below the last";
    // An unknown key is ignored. The Right key that follows shows the dialog still reacts.
    remote(99);  // not a navigation key
    remote(CRemoteChooserDlg::kKeyRight);  // from the list to the first letter
    EXPECT_EQ(CWnd::GetFocus(), dialog.GetDlgItem(1012));
    dialog.GotoDlgCtrl(dialog.GetDlgItem(CArtistChooserDlg::kAlbumCheck));
    remote(CRemoteChooserDlg::kKeySelect);
    // In artist mode, Select on the album check leaves it unchecked, so the mode does not change
    // under the test.
    EXPECT_EQ(dialog.IsDlgButtonChecked(CArtistChooserDlg::kAlbumCheck), static_cast<UINT>(BST_UNCHECKED));
    dialog.GotoDlgCtrl(dialog.GetDlgItem(IDCANCEL));
    remote(CRemoteChooserDlg::kKeySelect);  // runs OK, not Cancel
  });
  CString chosen;
  ASSERT_EQ(runner_.ChooseArtist(nullptr, false, chosen), IDOK);
  // The two Down presses left row 1 ("Bravo") selected. The Select on Cancel returns that row as
  // OK.
  EXPECT_EQ(chosen.str(), "Bravo");
}

TEST_F(ArtistChooserDlgTest, RemoteExitCancels) {
  OnDialog(CArtistChooserDlg::IDD, [](CDialog& dialog) {
    // The exit key on its own ends the chooser with IDCANCEL.
    dialog.PostMessage(jukebox::kMsgChooserRemoteKey, CRemoteChooserDlg::kKeyExit, 0);
  });
  CString chosen;
  EXPECT_EQ(runner_.ChooseArtist(nullptr, false, chosen), IDCANCEL);
}

}  // namespace
}  // namespace media_dialogs_test
