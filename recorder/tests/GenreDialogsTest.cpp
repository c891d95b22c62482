// The genre list and the genre edit dialog: reserved genres, refused characters, the kept BPM range.
#include "platform/dao/Dao.h"
#include "platform/core/testing/ImmutablePaths.h"
#include "recorder/GenreListDlg.h"
#include "recorder/RecorderIds.h"
#include "recorder/tests/RecorderTestSupport.h"

namespace qh::recorder::testing {
namespace {

class GenreDialogsTest : public RecorderTest {
 protected:
  // Every test here needs a running recorder, so a failed start stops the test in SetUp before any
  // dialog is scripted.
  void SetUp() override {
    RecorderTest::SetUp();
    ASSERT_TRUE(StartRecorder());
  }
  // Reads the list 1028 as three columns and matches the code against column 0. It returns -1 when
  // no row holds the code, which callers either guard with ASSERT_GE or expect after a delete.
  static int RowOf(CDialog& dialog, const std::string& code) {
    auto rows = RowsOf(dialog, 1028, 3);
    for (size_t row = 0; row < rows.size(); ++row)
      if (rows[row][0] == code) return static_cast<int>(row);
    return -1;
  }
  // One song type as read back from the database. found stays false, with empty fields, when the
  // lookup opens nothing or yields no row, so a deleted genre reads as found == false.
  struct TypeRow {
    std::string description;
    int minBpm = 0, maxBpm = 0;
    bool found = false;
  };
  // Opens the song types filtered by code and keeps only the first row NextSongType yields. The
  // set is closed whenever it was opened; a failed open returns the empty row at once.
  TypeRow Stored(const char* code) {
    TypeRow row;
    if (!Db()->OpenSongTypes(code)) return row;
    CString storedCode, description;
    SHORT minBpm = 0, maxBpm = 0;
    LONG reserved = 0;
    // The SHORT BPM values widen into the int fields. The reserved value is read and dropped.
    if (Db()->NextSongType(storedCode, description, minBpm, maxBpm, reserved))
      row = {description.str(), minBpm, maxBpm, true};
    Db()->CloseSongTypes();
    return row;
  }
};

// The edit dialog's script is registered first but runs only when the list's script clicks 1050
// and opens it. So every refusal box is raised while the list dialog is still open.
TEST_F(GenreDialogsTest, AddRefusedCodesThenAGoodOne) {
  // Blanks only and a question mark are refused; the dialog stays open until a good code is typed.
  OnDialog(IDD_GENRE_EDIT, [](CDialog& dialog) {
    Type(dialog, 1053, "   ");
    Click(dialog, IDOK);
    Type(dialog, 1053, "Rock/Pop?");
    Click(dialog, IDOK);
    Type(dialog, 1053, "Rock/Pop");
    Type(dialog, 1054, "Both at once");
    // 49 is one below the range of 50 to 200, so this OK raises a data exchange box whose text the
    // test does not check.
    Type(dialog, 1206, "49");
    Click(dialog, IDOK);  // below the range: the data exchange refuses it
    Type(dialog, 1206, "180");
    Type(dialog, 1207, "60");
    // Min 180 with Max 60 is saved as typed. The stored values at the end show that they are not
    // swapped.
    Click(dialog, IDOK);  // Min above Max is accepted
  });
  OnDialog(IDD_GENRE_LIST, [this](CDialog& dialog) {
    Click(dialog, 1050);
    int row = RowOf(dialog, "Rock/Pop");
    ASSERT_GE(row, 0);
    // A genre added through the dialog shows "User" in column 2.
    EXPECT_EQ("User", RowsOf(dialog, 1028, 3)[static_cast<size_t>(row)][2]);
    Snapshot(dialog, "recorder-genres");
    Click(dialog, IDOK);
  });
  CGenreListDlg list(Db());
  list.DoModal();
  // The three boxes are the blank-code refusal, the refused-character refusal and the data
  // exchange box for 49. Only the first two texts are checked.
  ASSERT_GE(boxTexts.size(), 3u);
  EXPECT_EQ("The Genre code entered is invalid. Please enter a valid Genre code.", boxTexts[0]);
  EXPECT_EQ("The following characters are not allowed: < > & ' \" * | ?", boxTexts[1]);
  TypeRow stored = Stored("Rock/Pop");
  ASSERT_TRUE(stored.found);
  EXPECT_EQ("Both at once", stored.description);
  EXPECT_EQ(180, stored.minBpm);
  EXPECT_EQ(60, stored.maxBpm);
}

TEST_F(GenreDialogsTest, AnExistingCodeIsRefusedAndTheLongDefaultNameFits) {
  OnDialog(IDD_GENRE_EDIT, [](CDialog& dialog) {
    Type(dialog, 1053, "Contemporary Christian");
    Click(dialog, IDOK);
  });
  OnDialog(IDD_GENRE_LIST, [](CDialog& dialog) {
    Click(dialog, 1050);
    Click(dialog, IDOK);
  });
  CGenreListDlg list(Db());
  list.DoModal();
  ASSERT_EQ(1u, boxTexts.size());
  EXPECT_EQ("Genre already exists. Please choose a different Genre.", boxTexts[0]);
}

TEST_F(GenreDialogsTest, EditingKeepsTheStoredBpmRange) {
  // The edit dialog must open with the stored 70 and 110. Only the description changes, so the
  // stored range has to come back unchanged.
  ASSERT_EQ(1, Db()->AddSongType("Lounge", "Slow", 70, 110));
  OnDialog(IDD_GENRE_EDIT, [](CDialog& dialog) {
    EXPECT_EQ("70", TextOf(dialog, 1206));
    EXPECT_EQ("110", TextOf(dialog, 1207));
    Type(dialog, 1054, "Slow and late");
    Click(dialog, IDOK);
  });
  OnDialog(IDD_GENRE_LIST, [this](CDialog& dialog) {
    // Selecting a row enables 1046, which opens the edit dialog for that row.
    ClickRow(dialog, 1028, RowOf(dialog, "Lounge"));
    EXPECT_TRUE(IsEnabled(dialog, 1046));
    Click(dialog, 1046);
    Click(dialog, IDOK);
  });
  CGenreListDlg list(Db());
  list.DoModal();
  TypeRow stored = Stored("Lounge");
  EXPECT_EQ("Slow and late", stored.description);
  EXPECT_EQ(70, stored.minBpm);
  EXPECT_EQ(110, stored.maxBpm);
}

// The BPM fields take the arrow keys as their spin buttons do: Up and Down step the number, within
// the range of 50 to 200.
TEST_F(GenreDialogsTest, UpAndDownInABpmFieldStepItsNumber) {
  // The max starts at 199, one step below the top. Two Up presses would reach 201 unless the field
  // holds at 200, while min steps 70, 71, 72 and back down to 71.
  ASSERT_EQ(1, Db()->AddSongType("Lounge", "Slow", 70, 199));
  OnDialog(IDD_GENRE_EDIT, [](CDialog& dialog) {
    Click(dialog, 1206);
    PressKey(VK_UP);
    PressKey(VK_UP);
    EXPECT_EQ("72", TextOf(dialog, 1206));
    PressKey(VK_DOWN);
    EXPECT_EQ("71", TextOf(dialog, 1206));
    Click(dialog, 1207);
    PressKey(VK_UP);
    PressKey(VK_UP);
    EXPECT_EQ("200", TextOf(dialog, 1207)) << "held at the top of the range";
    Click(dialog, IDOK);
  });
  OnDialog(IDD_GENRE_LIST, [this](CDialog& dialog) {
    ClickRow(dialog, 1028, RowOf(dialog, "Lounge"));
    Click(dialog, 1046);
    Click(dialog, IDOK);
  });
  CGenreListDlg list(Db());
  list.DoModal();
  TypeRow stored = Stored("Lounge");
  // The stepped values reach the database, so OK saves the text the keys left in the fields.
  EXPECT_EQ(71, stored.minBpm);
  EXPECT_EQ(200, stored.maxBpm);
}

TEST_F(GenreDialogsTest, ReservedGenresCannotBeDeletedUserGenresAskFirst) {
  ASSERT_EQ(1, Db()->AddSongType("Lounge", "Slow", 70, 110));
  // The answers go to the boxes in the order they appear: OK to the reserved-genre refusal, No to
  // the first delete question, Yes to the second.
  AnswerBoxes({IDOK, IDNO, IDYES});
  OnDialog(IDD_GENRE_LIST, [this](CDialog& dialog) {
    auto* list = static_cast<CListCtrl*>(dialog.GetDlgItem(1028));
    ClickRow(dialog, 1028, RowOf(dialog, "Blues"));
    EXPECT_FALSE(IsEnabled(dialog, 1052)) << "a reserved row disables Delete";
    // The list dialog itself refuses a reserved genre even when asked directly.
    static_cast<CGenreListDlg&>(dialog).DoGenreAction(RowOf(dialog, "Blues"), CGenreListDlg::kDelete);
    ClickRow(dialog, 1028, RowOf(dialog, "Lounge"));
    Click(dialog, 1052);  // No
    EXPECT_GE(RowOf(dialog, "Lounge"), 0);
    Click(dialog, 1052);  // Yes (the row is still selected)
    EXPECT_EQ(-1, RowOf(dialog, "Lounge"));
    EXPECT_GE(RowOf(dialog, "Blues"), 0);
    (void)list;
    Click(dialog, IDOK);
  });
  CGenreListDlg list(Db());
  list.DoModal();
  // The second delete question repeats the first, so only boxTexts[1] is checked.
  ASSERT_EQ(3u, boxTexts.size());
  EXPECT_EQ("The selected Genre [Blues] is reserved and cannot be deleted.", boxTexts[0]);
  EXPECT_EQ("Are you sure you want to delete genre Lounge?", boxTexts[1]);
  EXPECT_FALSE(Stored("Lounge").found);
  EXPECT_TRUE(Stored("Blues").found);
}

// A delete the library refuses (its file and folder immutable) is said with the library's reason, and
// the genre stays listed and stored.
TEST_F(GenreDialogsTest, ADeleteTheLibraryRefusesIsSaid) {
  ASSERT_EQ(1, Db()->AddSongType("Lounge", "Slow", 70, 110));
  // Makes the library file and its folder immutable for this scope. Lift() below restores them
  // before Stored reads the database again.
  qh::testing::ImmutablePaths library(
      {sandbox->HostPath("C/Quaverhouse/Quaverhouse.qhd"), sandbox->HostPath("C/Quaverhouse")});
  if (!library.Active()) GTEST_SKIP() << "the library cannot be made immutable (root and chattr are needed)";
  // Yes answers the delete question and OK closes the failure box that follows it.
  AnswerBoxes({IDYES, IDOK});
  OnDialog(IDD_GENRE_LIST, [this](CDialog& dialog) {
    ClickRow(dialog, 1028, RowOf(dialog, "Lounge"));
    Click(dialog, 1052);
    EXPECT_GE(RowOf(dialog, "Lounge"), 0);
    Click(dialog, IDOK);
  });
  CGenreListDlg list(Db());
  list.DoModal();
  library.Lift();
  ASSERT_EQ(2u, boxTexts.size());
  // rfind with position 0 tests for a prefix, because the library's reason text follows the fixed
  // words.
  EXPECT_EQ(0u, boxTexts[1].rfind("The genre Lounge could not be deleted: Cannot update.", 0)) << boxTexts[1];
  EXPECT_TRUE(Stored("Lounge").found);
}

// ZZNull is inserted by direct SQL with no description, so its column is null. It is placed right
// after a row that has a description; the list must show it empty instead of carrying the text
// over.
TEST_F(GenreDialogsTest, AnEmptyDescriptionIsNotTakenFromTheRowAbove) {
  ASSERT_EQ(1, Db()->AddSongType("ZZFull", "full description", 50, 200));
  Db()->GetDatabase()->Execute(
      "Insert Into SongType (SongTypeCode, MinBpm, MaxBpm, ReservedCode) Values ('ZZNull', 60, 100, False)",
      dbFailOnError);
  OnDialog(IDD_GENRE_LIST, [this](CDialog& dialog) {
    auto rows = RowsOf(dialog, 1028, 3);
    int full = RowOf(dialog, "ZZFull"), empty = RowOf(dialog, "ZZNull");
    // The check is only meaningful when the null row is read directly after the full one.
    ASSERT_EQ(full + 1, empty);
    EXPECT_EQ("full description", rows[static_cast<size_t>(full)][1]);
    EXPECT_EQ("", rows[static_cast<size_t>(empty)][1]);
    Click(dialog, IDOK);
  });
  CGenreListDlg list(Db());
  list.DoModal();
}

}  // namespace
}  // namespace qh::recorder::testing
