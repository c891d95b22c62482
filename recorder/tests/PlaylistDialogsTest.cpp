// Playlists: naming and refusing names, building one with the finder, reordering and saving it in one
// transaction, deleting, and its HTML report through a stand-in xdg-open.
#include <filesystem>
#include <fstream>

#include "dblib/DaoStep.h"
#include "platform/core/testing/ImmutablePaths.h"
#include "recorder/PlaylistEditDlg.h"
#include "recorder/PlaylistSelectDlg.h"
#include "recorder/RecorderDlg.h"
#include "recorder/RecorderIds.h"
#include "recorder/tests/RecorderTestSupport.h"

namespace qh::recorder::testing {
namespace {

// Three songs for every test: a by O'Brien, b and c by Band, and only b in Jazz. Their IDs come
// from AddSong and are 0 until SetUp runs.
class PlaylistDialogsTest : public RecorderTest {
 protected:
  void SetUp() override {
    RecorderTest::SetUp();
    ASSERT_TRUE(StartRecorder());
    a = AddSong({.name = "Alpha", .artist = "O'Brien", .album = "First"});
    b = AddSong({.name = "Bravo", .artist = "Band", .album = "Second", .genre = "Jazz"});
    c = AddSong({.name = "Charlie", .artist = "Band", .album = "Third"});
  }
  // The main dialog's Playlist button pressed once, then the dialog closed.
  void RunPlaylistFromTheMainDialog() {
    OnDialog(IDD_RECORDER, [](CDialog& dialog) {
      Click(dialog, 1179);
      Click(dialog, IDOK);
    });
    CRecorderDlg main;
    main.DoModal();
  }
  LONG a = 0, b = 0, c = 0;
};

TEST_F(PlaylistDialogsTest, NewPlaylistNamesAreChecked) {
  // An existing "dance" in lower case: typing "Dance" is still refused, so the name check ignores
  // case.
  ASSERT_EQ(1, Db()->AddSongToPlaylist("dance", a));
  OnDialog(IDD_PLAYLIST_SELECT, [](CDialog& dialog) {
    // Create is disabled while the name box is empty. The refused "Dance" and "Bob's mix" each add
    // one box and leave the dialog open; "Evening" closes it with IDOK.
    EXPECT_FALSE(IsEnabled(dialog, 1092)) << "Create waits for a name";
    Type(dialog, 1245, "Dance");
    Click(dialog, 1092);
    Type(dialog, 1245, "Bob's mix");
    Click(dialog, 1092);
    Type(dialog, 1245, "Evening");
    Click(dialog, 1092);
  });
  CPlaylistSelectDlg select(Db());
  ASSERT_EQ(IDOK, select.DoModal());
  CString name;
  BOOL isNew = FALSE;
  // GetChoice fills both outputs: the chosen name and whether it is a new playlist.
  select.GetChoice(name, isNew);
  EXPECT_EQ("Evening", name.str());
  EXPECT_TRUE(isNew);
  ASSERT_EQ(2u, boxTexts.size());
  EXPECT_EQ("Playlist Dance already exists. Please choose another name to create a new playlist.", boxTexts[0]);
  EXPECT_EQ("The following characters are not allowed: < > & ' \" * | ?", boxTexts[1]);
}

// "New playlist", a name typed, then Enter: the playlist of that name is created, as Create does.
TEST_F(PlaylistDialogsTest, EnterAfterANewNameCreatesThatPlaylist) {
  ASSERT_EQ(1, Db()->AddSongToPlaylist("Morning", a));
  std::string caption;
  OnDialog(IDD_PLAYLIST_SELECT, [](CDialog& dialog) {
    Type(dialog, 1245, "Evening");
    PressKey(VK_RETURN);
  });
  // The caption is captured inside the script and compared after the main dialog returns.
  OnDialog(IDD_PLAYLIST_EDIT, [&](CDialog& dialog) {
    CString text;
    dialog.GetWindowText(text);
    caption = text.str();
    // Finder text "Band", then Find (1092), 1163 and add (1189): the playlist gets b and c, in
    // that order.
    Type(dialog, 1014, "Band");
    Click(dialog, 1092);
    Click(dialog, 1163);
    Click(dialog, 1189);
    Click(dialog, IDOK);
  });
  RunPlaylistFromTheMainDialog();
  EXPECT_EQ("Create Playlist Evening:", caption);
  EXPECT_EQ((std::vector<LONG>{b, c}), PlaylistSongs("Evening"));
  EXPECT_TRUE(boxTexts.empty()) << boxTexts.front();
}

TEST_F(PlaylistDialogsTest, BuildReorderAndSaveANewPlaylist) {
  OnDialog(IDD_PLAYLIST_SELECT, [](CDialog& dialog) {
    Type(dialog, 1245, "Evening");
    Click(dialog, 1092);
  });
  OnDialog(IDD_PLAYLIST_EDIT, [&](CDialog& dialog) {
    EXPECT_EQ("Create Playlist Evening:", [&] {
      CString caption;
      dialog.GetWindowText(caption);
      return caption.str();
    }());
    // The finder text includes an apostrophe and must still match exactly Alpha; emptying it lists
    // all three songs.
    Type(dialog, 1014, "O'Brien");
    Click(dialog, 1092);
    EXPECT_EQ((std::vector<std::string>{"Alpha (O'Brien) - First"}), EntriesOf(dialog, 1181));
    Type(dialog, 1014, "");
    Click(dialog, 1092);
    ASSERT_EQ(3u, EntriesOf(dialog, 1181).size());
    Click(dialog, 1163);
    // After 1163 the label counts all three entries as selected.
    EXPECT_EQ("Choose So&ngs:\n 3 selected", TextOf(dialog, 1199));
    Click(dialog, 1189);
    EXPECT_EQ("TRT: 00:10:16", TextOf(dialog, 1198));
    auto rows = RowsOf(dialog, 1180, 1);
    ASSERT_EQ(3u, rows.size());
    EXPECT_EQ("Alpha", rows[0][0]);
    // Row 2 (Charlie) moved up gives a, c, b; moving row 0 up leaves the order unchanged.
    ClickRow(dialog, 1180, 2);
    Click(dialog, 1105);  // Charlie up
    ClickRow(dialog, 1180, 0);
    Click(dialog, 1105);  // the top row stays
    Snapshot(dialog, "recorder-playlist");
    Click(dialog, IDOK);
  });
  RunPlaylistFromTheMainDialog();
  EXPECT_EQ((std::vector<LONG>{a, c, b}), PlaylistSongs("Evening"));
}

TEST_F(PlaylistDialogsTest, GenreFinderAndDeleteOfRows) {
  // One AddSongToPlaylist and two appends leave the rows a, a, b. The duplicate a is kept as its
  // own row.
  ASSERT_EQ(1, Db()->AddSongToPlaylist("Bar", a));
  ASSERT_EQ(1, Db()->AppendPlaylistSong("Bar", a));
  ASSERT_EQ(1, Db()->AppendPlaylistSong("Bar", b));
  CPlaylistEditDlg editor(Db(), Storage(), databaseFolder);
  // FALSE opens "Bar" as an existing playlist; the editor is run directly, not through the main
  // dialog.
  editor.SetPlaylist("Bar", FALSE);
  OnDialog(IDD_PLAYLIST_EDIT, [](CDialog& dialog) {
    EXPECT_EQ(3u, RowsOf(dialog, 1180, 1).size()) << "a song standing twice shows twice";
    Choose(dialog, 1187, "Jazz");
    Click(dialog, 1092);
    EXPECT_EQ((std::vector<std::string>{"Bravo (Band) - Second"}), EntriesOf(dialog, 1181));
    ClickRow(dialog, 1180, 0);
    // Deleting row 0 removes one of the two a rows, leaving a, b.
    Click(dialog, 1190);
    Click(dialog, IDOK);
  });
  ASSERT_EQ(IDOK, editor.DoModal());
  EXPECT_EQ((std::vector<LONG>{a, b}), PlaylistSongs("Bar"));
}

TEST_F(PlaylistDialogsTest, CancelAsksOnlyAfterAChangeAndSavingNothingCreatesNothing) {
  // Answers go to the message boxes in order: No to the first cancel keeps the editor open, Yes to
  // the second leaves without saving.
  AnswerBoxes({IDNO, IDYES});
  OnDialog(IDD_PLAYLIST_EDIT, [](CDialog& dialog) {
    Click(dialog, 1092);
    ClickEntry(dialog, 1181, 0);
    Click(dialog, 1189);
    Click(dialog, IDCANCEL);  // No: stays
    Click(dialog, IDCANCEL);  // Yes: leaves without writing
  });
  CPlaylistEditDlg editor(Db(), Storage(), databaseFolder);
  editor.SetPlaylist("Evening", TRUE);
  EXPECT_EQ(IDCANCEL, editor.DoModal());
  EXPECT_EQ(2u, boxTexts.size());
  // No playlist exists afterwards, although a song was added and TRUE marked "Evening" as new.
  EXPECT_TRUE(PlaylistNames().empty());
  OnDialog(IDD_PLAYLIST_EDIT, [](CDialog& dialog) { Click(dialog, IDCANCEL); });
  CPlaylistEditDlg unchanged(Db(), Storage(), databaseFolder);
  unchanged.SetPlaylist("Evening", TRUE);
  unchanged.DoModal();
  // The count is still 2: cancelling an untouched editor opens no box.
  EXPECT_EQ(2u, boxTexts.size()) << "an unchanged editor asks nothing";
}

TEST_F(PlaylistDialogsTest, ASaveThatFailsLeavesThePlaylistAsItWas) {
  ASSERT_EQ(1, Db()->AddSongToPlaylist("Bar", a));
  ASSERT_EQ(1, Db()->AppendPlaylistSong("Bar", b));
  OnDialog(IDD_PLAYLIST_EDIT, [&](CDialog& dialog) {
    ClickRow(dialog, 1180, 0);
    // Row 0 moved down with 1104 makes the order b, a.
    Click(dialog, 1104);
    // The engine fails on the third step of the save (the old rows are gone, one new row written).
    int steps = 0;
    // The fault runs on every DAO step; steps is captured by reference so the count carries across
    // steps. The exception is thrown by pointer, as MFC exceptions are.
    qh::dblib::SetDaoStepFault([&] {
      if (++steps == 3) throw new CDaoException(3022, "injected", "test");
    });
    Click(dialog, IDOK);
    // Cleared before PlaylistSongs reads the database, so those reads do not hit the fault.
    qh::dblib::SetDaoStepFault({});
    // Still a, b after a failure midway through the save shows that the save is undone as a whole.
    EXPECT_EQ((std::vector<LONG>{a, b}), PlaylistSongs("Bar")) << "the failed save left the playlist as it was";
    // The editor stays open with the user's order: the next Save stores it.
    ASSERT_TRUE(dialog.ContinueModal()) << "the editor stays open after the failed save";
    auto rows = RowsOf(dialog, 1180, 1);
    ASSERT_EQ(2u, rows.size());
    EXPECT_EQ("Bravo", rows[0][0]);
    Click(dialog, IDOK);
  });
  CPlaylistEditDlg editor(Db(), Storage(), databaseFolder);
  editor.SetPlaylist("Bar", FALSE);
  EXPECT_EQ(IDOK, editor.DoModal());
  EXPECT_EQ((std::vector<LONG>{b, a}), PlaylistSongs("Bar")) << "the second save stored what the user kept";
  ASSERT_EQ(1u, boxTexts.size());
  EXPECT_NE(std::string::npos, boxTexts[0].find("could not be saved"));
}

TEST_F(PlaylistDialogsTest, DeletingAPlaylistClosesTheSelection) {
  ASSERT_EQ(1, Db()->AddSongToPlaylist("Bar", a));
  AnswerBoxes({IDYES});
  // Delete (1052) answered Yes ends the selection with IDCANCEL, and the confirmation text names
  // the playlist in brackets.
  OnDialog(IDD_PLAYLIST_SELECT, [](CDialog& dialog) { Click(dialog, 1052); });
  CPlaylistSelectDlg select(Db());
  EXPECT_EQ(IDCANCEL, select.DoModal());
  EXPECT_TRUE(PlaylistNames().empty());
  ASSERT_EQ(1u, boxTexts.size());
  EXPECT_NE(std::string::npos, boxTexts[0].find("DELETE playlist [Bar]"));
}

// A delete the library refuses (its file and folder immutable) is said with the library's reason before
// the selection closes, and the playlist stays.
TEST_F(PlaylistDialogsTest, ADeleteTheLibraryRefusesIsSaid) {
  ASSERT_EQ(1, Db()->AddSongToPlaylist("Bar", a));
  qh::testing::ImmutablePaths library(
      {sandbox->HostPath("C/Quaverhouse/Quaverhouse.qhd"), sandbox->HostPath("C/Quaverhouse")});
  // Skipped, not failed, where the paths cannot be made immutable.
  if (!library.Active()) GTEST_SKIP() << "the library cannot be made immutable (root and chattr are needed)";
  // Yes confirms the delete; OK dismisses the box that reports the refusal.
  AnswerBoxes({IDYES, IDOK});
  OnDialog(IDD_PLAYLIST_SELECT, [](CDialog& dialog) { Click(dialog, 1052); });
  CPlaylistSelectDlg select(Db());
  EXPECT_EQ(IDCANCEL, select.DoModal());
  // Lifted before the assertions, so a failing ASSERT still leaves the library writable.
  library.Lift();
  ASSERT_EQ(2u, boxTexts.size());
  // rfind(..., 0) == 0 tests that the box text starts with the refusal, whatever follows.
  EXPECT_EQ(0u, boxTexts[1].rfind("The playlist Bar could not be deleted: Cannot update.", 0)) << boxTexts[1];
  EXPECT_EQ(std::vector<std::string>{"Bar"}, PlaylistNames());
}

TEST_F(PlaylistDialogsTest, ReportOpensThroughTheShell) {
  std::string bin = sandbox->HostPath("bin");
  std::filesystem::create_directories(bin);
  std::string opened = sandbox->HostPath("opened.txt");
  {
    std::ofstream fake(bin + "/xdg-open");
    fake << "#!/bin/sh\necho \"$1\" > '" << opened << "'\n";
  }
  // owner_all includes execute permission, so the shell can run the script.
  std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
  std::string path = std::getenv("PATH");
  // Prepended so this xdg-open is found before any other on PATH.
  setenv("PATH", (bin + ":" + path).c_str(), 1);
  ASSERT_EQ(1, Db()->AddSongToPlaylist("Bar & Grill", a));
  OnDialog(IDD_PLAYLIST_EDIT, [](CDialog& dialog) {
    // The "Detail" report for playlist "Bar & Grill", opened with 1094.
    Choose(dialog, 1095, "Detail");
    Click(dialog, 1094);
    Click(dialog, IDCANCEL);
  });
  CPlaylistEditDlg editor(Db(), Storage(), databaseFolder);
  editor.SetPlaylist("Bar & Grill", FALSE);
  editor.DoModal();
  // PATH is restored as soon as the editor returns, before any expectation can fail.
  setenv("PATH", path.c_str(), 1);
  std::string report = sandbox->HostPath("C/Quaverhouse/Temp/Cover.htm");
  EXPECT_EQ(report + "\n", ReadHostFile(opened));
  std::string text = ReadHostFile(report);
  // The name and the artist appear HTML-escaped (&amp; and &#39;), and the running time is the
  // single song's.
  EXPECT_NE(std::string::npos, text.find("Report for playlist Bar &amp; Grill"));
  EXPECT_NE(std::string::npos, text.find("Total Running Time - 00:03:25"));
  EXPECT_NE(std::string::npos, text.find("O&#39;Brien"));
}

}  // namespace
}  // namespace qh::recorder::testing
