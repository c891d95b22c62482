// The cue-point editor: offsets and names as texts, cue points added at the playing position, named
// safely, edited, saved and reloaded, moved up and down, deleted, refused when out of the song, the
// unsaved-offset question, a cue point deleted behind the editor's back, and the door from the song
// information dialog.
#include <cstdlib>

#include "platform/core/testing/ImmutablePaths.h"
#include "recorder/CueOffset.h"
#include "recorder/CuePointsDlg.h"
#include "recorder/RecorderIds.h"
#include "recorder/SongInfoDlg.h"
#include "recorder/tests/RecorderTestSupport.h"

namespace qh::recorder::testing {
namespace {

// Ids of the cue editor's controls used by these tests. They must match the ids the dialog uses.
constexpr int kList = 1073, kName = 1077, kNew = 1050, kEdit = 1046, kDelete = 1052, kUp = 1105, kDown = 1104,
              kSave = 1076, kMinutes = 1106, kSeconds = 1088, kMillis = 1089, kSetCurrent = 1087, kPlay = 1012,
              kStop = 1005, kToEnd = 1065, kMode = 1149, kPosition = 1083, kHelp = 1080;

// Stored offsets read as minutes:seconds.millis. For example, "03:25.007" gives 3·60000 + 25·1000
// + 7 = 205007, and "3:5.7" gives 185007. A failed parse must set ms to 0, even though ms starts
// at -1.
TEST(CueOffsetTexts, ReadBack) {
  struct Stored {
    const char* text;
    bool ok;
    LONG ms;
  } stored[] = {{"03:25.007", true, 205007}, {"3:5.7", true, 185007}, {"", false, 0},
                {"03-25.007", false, 0},     {"03:25", false, 0},       {"03:2x.007", false, 0}};
  for (const auto& c : stored) {
    LONG ms = -1;
    EXPECT_EQ(c.ok, ParseStoredCueOffset(c.text, ms)) << c.text;
    EXPECT_EQ(c.ms, ms) << c.text;
  }
  struct Fields {
    const char *minutes, *seconds, *millis;
    bool ok;
    LONG ms;
  } fields[] = {{"1", "5", "7", true, 65007},     {"01", "05", "007", true, 65007}, {"00", "00", "000", true, 0},
                {"02", "00", "000", true, 120000}, {"02", "00", "001", false, 0},   {"", "00", "000", false, 0},
                {"0a", "00", "000", false, 0},    {"00", "-1", "000", false, 0},    {"00", "00", "0000", false, 0},
                {"99999", "00", "000", false, 0}};
  // The fields are checked against a 120000 ms song. "02","00","000" is exactly the end and is
  // accepted; "001" is 120001 and is refused. Empty fields, non-digits, a minus sign, four
  // millisecond digits and 99999 minutes are refused as well.
  for (const auto& c : fields) {
    LONG ms = 0;
    EXPECT_EQ(c.ok, ReadCueOffsetFields(c.minutes, c.seconds, c.millis, 120000, ms))
        << c.minutes << ":" << c.seconds << "." << c.millis;
    if (c.ok) {
      EXPECT_EQ(c.ms, ms);
    }
  }
}

// Quote, brackets, braces, bar, exclamation mark and percent each become '_', and a 40-character
// name is cut to 32.
TEST(CueOffsetTexts, NamesLoseTheCharactersStatementsAndListsTripOver) {
  EXPECT_EQ("Verse_s _1_ _b_ _c_ 100_", CleanCueName("Verse's [1] {b} |c! 100%").str());
  EXPECT_EQ(std::string(32, 'x'), CleanCueName(std::string(40, 'x').c_str()).str());
  EXPECT_EQ("Intro", CleanCueName("Intro").str());
}

class CuePointsDlgTest : public RecorderTest {
 protected:
  void SetUp() override {
    RecorderTest::SetUp();
    // Set before the recorder starts and removed in TearDown, so it does not reach the tests that
    // follow.
    setenv("QH_CLOCK_RATE", "4", 1);
    ASSERT_TRUE(StartRecorder());
    // The recorder is already running when sox is found missing, so TearDown still has something
    // to stop.
    if (!HaveTool("sox")) GTEST_SKIP() << "sox makes the song";
    songId = AddSong({.name = "Cued", .artist = "Band"});
    // A 20 s song, so the song's end reads "00:20.000".
    ASSERT_TRUE(MakeMediaFile(songId, ' ', 20.0));
  }
  void TearDown() override {
    unsetenv("QH_CLOCK_RATE");
    RecorderTest::TearDown();
  }
  // OK is clicked only if the script left the dialog open.
  void RunEditor(std::function<void(CDialog&)> script) {
    OnDialog(IDD_CUE_POINTS, [script](CDialog& dialog) {
      script(dialog);
      if (dialog.ContinueModal()) Click(dialog, IDOK);
    });
    CCuePointsDlg editor(Db(), Storage());
    editor.SetSong(songId);
    editor.DoModal();
  }
  // The name box's text field is its child window. It is cleared, clicked in its middle to take
  // focus, and then typed into as keystrokes, so the dialog sees the typing a user would do.
  static void TypeName(CDialog& dialog, const std::string& name) {
    CWnd* edit = dialog.GetDlgItem(kName)->GetWindow(GW_CHILD);
    ASSERT_NE(edit, nullptr);
    edit->SetWindowText("");
    RECT rect{};
    edit->GetClientRect(&rect);
    ClickAt(edit->m_hWnd, rect.right / 2, rect.bottom / 2);
    qh::ui::InjectText(name.c_str());
    Settle();
  }
  static void TypeOffset(CDialog& dialog, const char* minutes, const char* seconds, const char* millis) {
    Type(dialog, kMinutes, minutes);
    Type(dialog, kSeconds, seconds);
    Type(dialog, kMillis, millis);
  }
  static std::string OffsetFields(CDialog& dialog) {
    return TextOf(dialog, kMinutes) + ":" + TextOf(dialog, kSeconds) + "." + TextOf(dialog, kMillis);
  }
  // "(none)" stands for a cue the database does not return with 1.
  std::string StoredOffset(const char* name) {
    CString offset;
    return Db()->GetCueOffset(songId, name, offset) == 1 ? offset.str() : "(none)";
  }
  // -1 stands for a cue the database does not return with 1.
  int StoredNumber(const char* name) {
    SHORT number = 0;
    return Db()->GetCueNumber(songId, name, number) == 1 ? number : -1;
  }
  LONG songId = 0;
};

// The second "Intro" is refused with a box and adds no row. "Verse's [1]" is stored under its
// cleaned name. The millisecond field "5" shows as 005.
TEST_F(CuePointsDlgTest, CuePointsAreAddedEditedAndStoredForTheNextOpening) {
  RunEditor([&](CDialog& dialog) {
    EXPECT_EQ("Cued - Band", TextOf(dialog, 1006));
    EXPECT_EQ("00:20.000", TextOf(dialog, 1079)) << "the song's length is its end";
    EXPECT_TRUE(RowsOf(dialog, kList, 3).empty());
    TypeName(dialog, "Intro");
    Click(dialog, kNew);
    TypeName(dialog, "Verse's [1]");
    Click(dialog, kNew);
    TypeName(dialog, "Intro");
    Click(dialog, kNew);
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"Intro", "00:00.000", "1"}, {"Verse_s _1_", "00:00.000", "2"}}),
              RowsOf(dialog, kList, 3));
    ClickRow(dialog, kList, 1);
    EXPECT_EQ("Click one of the buttons to EDIT, DELETE or move the cue point up or down.", TextOf(dialog, kHelp));
    Click(dialog, kEdit);
    TypeOffset(dialog, "0", "12", "5");
    Click(dialog, kSave);
    EXPECT_EQ("00:12.005", RowsOf(dialog, kList, 3)[1][1]);
  });
  ASSERT_EQ(1u, boxTexts.size());
  EXPECT_EQ("Cue Name already exists. Please choose a different name.", boxTexts[0]);
  EXPECT_EQ("00:12.005", StoredOffset("Verse_s _1_"));
  RunEditor([&](CDialog& dialog) {
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"Intro", "00:00.000", "1"}, {"Verse_s _1_", "00:12.005", "2"}}),
              RowsOf(dialog, kList, 3));
    // The fourth argument makes this a double click.
    ClickRow(dialog, kList, 1, true);
    EXPECT_EQ("00:12.005", OffsetFields(dialog)) << "a double click loads the cue";
    Snapshot(dialog, "recorder-cue-points");
  });
}

// A library text with '&' in the header is shown as it is, not as a keyboard shortcut's mark.
TEST_F(CuePointsDlgTest, TheHeaderShowsTheSongAsItIs) {
  // Latin-1 bytes with an '&' in the artist. The '&' must be painted, not taken as a shortcut
  // mark.
  songId = AddSong({.name = "Cr\xE8me Br\xFBl\xE9" "e", .artist = "Bj\xF6rk \xC5ngstr\xF6m & Zo\xEB Se\xF1or"});
  ASSERT_TRUE(MakeMediaFile(songId, ' ', 2.0));
  RunEditor([&](CDialog& dialog) {
    EXPECT_TRUE(PaintsAsIs(dialog, 1006, "Cr\xE8me Br\xFBl\xE9" "e - Bj\xF6rk \xC5ngstr\xF6m & Zo\xEB Se\xF1or"))
        << TextOf(dialog, 1006);
  });
}

TEST_F(CuePointsDlgTest, OffsetsOutsideTheSongAreRefusedAndTheStoredOneShownAgain) {
  ASSERT_EQ(1, Db()->AddCuePoint(songId, "Drop", "00:05.000"));
  RunEditor([&](CDialog& dialog) {
    ClickRow(dialog, kList, 0, true);
    // 21 s is past the 20 s song, so Save refuses it and the fields show the stored offset again.
    TypeOffset(dialog, "00", "21", "000");
    Click(dialog, kSave);
    EXPECT_EQ("00:05.000", OffsetFields(dialog));
    // SetDlgItemText bypasses the typing limits and puts a non-digit in the field, which Save must
    // also refuse.
    dialog.SetDlgItemText(kSeconds, "1x");  // pasted past the digits-only field
    Click(dialog, kSave);
    EXPECT_EQ("00:05.000", OffsetFields(dialog));
    // Exactly the song's end is accepted and stored.
    TypeOffset(dialog, "00", "20", "000");
    Click(dialog, kSave);
  });
  EXPECT_EQ("00:20.000", StoredOffset("Drop")) << "the end itself is inside the song";
}

TEST_F(CuePointsDlgTest, AnUnsavedOffsetIsAskedAboutBeforeItIsLost) {
  ASSERT_EQ(1, Db()->AddCuePoint(songId, "A", "00:01.000"));
  ASSERT_EQ(1, Db()->AddCuePoint(songId, "B", "00:02.000"));
  // Answers are used in order. Cancel keeps the typed offset, Yes saves 00:03 to A before B loads,
  // and No drops B's typed 00:04.
  AnswerBoxes({IDCANCEL, IDYES, IDNO});
  RunEditor([&](CDialog& dialog) {
    ClickRow(dialog, kList, 0, true);
    TypeOffset(dialog, "00", "03", "000");
    ClickRow(dialog, kList, 1);
    Click(dialog, kEdit);  // Cancel: the typed offset stays
    EXPECT_EQ("00:03.000", OffsetFields(dialog));
    ClickRow(dialog, kList, 0);
    Click(dialog, kEdit);  // Yes: saved, then the chosen cue loads
    ClickRow(dialog, kList, 1, true);
    TypeOffset(dialog, "00", "04", "000");
    ClickRow(dialog, kList, 0);
    Click(dialog, kEdit);  // No: dropped
    EXPECT_EQ("00:03.000", OffsetFields(dialog));
  });
  // Three questions are asked, and B keeps its stored 00:02.
  ASSERT_EQ(3u, boxTexts.size());
  EXPECT_EQ("New Cue Point value has not been saved. Do you want to save the new value?", boxTexts[0]);
  EXPECT_EQ("00:03.000", StoredOffset("A"));
  EXPECT_EQ("00:02.000", StoredOffset("B"));
}

// Starts with A, B, C numbered 1, 2, 3. Up on C gives A C B, and Down on A gives C A B.
TEST_F(CuePointsDlgTest, UpAndDownExchangeNumbersAndAVanishedCueIsReported) {
  for (const char* name : {"A", "B", "C"}) ASSERT_EQ(1, Db()->AddCuePoint(songId, name, "00:00.000"));
  RunEditor([&](CDialog& dialog) {
    ClickRow(dialog, kList, 2);
    Click(dialog, kUp);
    EXPECT_EQ("C", RowsOf(dialog, kList, 1)[1][0]);
    ClickRow(dialog, kList, 0);
    Click(dialog, kDown);
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"C"}, {"A"}, {"B"}}), RowsOf(dialog, kList, 1));
    // B is removed straight from the database, so the editor's list is out of date.
    EXPECT_EQ(1, Db()->DeleteCuePoint(songId, "B"));  // another user deletes it
    ClickRow(dialog, kList, 1);
    Click(dialog, kDown);
    // Moving A down onto the vanished B reports it and drops it from the list. C and A keep the
    // numbers 1 and 2.
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"C"}, {"A"}}), RowsOf(dialog, kList, 1));
  });
  ASSERT_EQ(1u, boxTexts.size());
  EXPECT_EQ("Cue Name no longer exists. It may have been deleted by another user.", boxTexts[0]);
  EXPECT_EQ(1, StoredNumber("C"));
  EXPECT_EQ(2, StoredNumber("A"));
}

TEST_F(CuePointsDlgTest, DeleteAsksFirst) {
  for (const char* name : {"Keep", "Gone"}) ASSERT_EQ(1, Db()->AddCuePoint(songId, name, "00:00.000"));
  // No to the first question keeps "Gone"; Yes to the second deletes it.
  AnswerBoxes({IDNO, IDYES});
  RunEditor([&](CDialog& dialog) {
    ClickRow(dialog, kList, 1);
    Click(dialog, kDelete);
    EXPECT_EQ(2u, RowsOf(dialog, kList, 1).size());
    ClickRow(dialog, kList, 1);
    Click(dialog, kDelete);
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"Keep"}}), RowsOf(dialog, kList, 1));
  });
  ASSERT_EQ(2u, boxTexts.size());
  EXPECT_EQ("Are you sure you want to delete cue point Gone?", boxTexts[1]);
  EXPECT_EQ("(none)", StoredOffset("Gone"));
}

// New and Delete while the library refuses every write (its file and folder immutable): each says the
// library's reason, not that the name is taken, and nothing changes; a name that is taken is still said so.
TEST_F(CuePointsDlgTest, AWriteTheLibraryRefusesIsSaidWithItsReason) {
  ASSERT_EQ(1, Db()->AddCuePoint(songId, "Kept", "00:00.000"));
  // The database file and its folder are made immutable. This needs root and chattr.
  qh::testing::ImmutablePaths library(
      {sandbox->HostPath("C/Quaverhouse/Quaverhouse.qhd"), sandbox->HostPath("C/Quaverhouse")});
  if (!library.Active()) GTEST_SKIP() << "the library cannot be made immutable (root and chattr are needed)";
  // Answers, in order: the duplicate-name box, the refused add, the delete question, and the
  // refused delete.
  AnswerBoxes({IDOK, IDOK, IDYES, IDOK});
  RunEditor([&](CDialog& dialog) {
    TypeName(dialog, "Kept");
    Click(dialog, kNew);
    TypeName(dialog, "Bridge");
    Click(dialog, kNew);
    ClickRow(dialog, kList, 0);
    Click(dialog, kDelete);
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"Kept"}}), RowsOf(dialog, kList, 1));
  });
  // The paths are made writable again before the stored values are read.
  library.Lift();
  const std::string refused =
      "The cue points could not be changed: Cannot update. Database or object is read-only (no file can be made in "
      "the folder of ";
  ASSERT_EQ(4u, boxTexts.size());
  EXPECT_EQ("Cue Name already exists. Please choose a different name.", boxTexts[0]);
  EXPECT_EQ(0u, boxTexts[1].rfind(refused, 0)) << boxTexts[1];
  EXPECT_EQ("Are you sure you want to delete cue point Kept?", boxTexts[2]);
  EXPECT_EQ(0u, boxTexts[3].rfind(refused, 0)) << boxTexts[3];
  EXPECT_EQ("00:00.000", StoredOffset("Kept"));
  EXPECT_EQ("(none)", StoredOffset("Bridge"));
}

TEST_F(CuePointsDlgTest, TheCurrentPositionOfThePlayingSongBecomesTheOffset) {
  RunEditor([&](CDialog& dialog) {
    EXPECT_EQ("stopped", TextOf(dialog, kMode));
    Click(dialog, kPlay);
    // The zero-padded mm:ss.mmm text compares in time order, so a string comparison tells when two
    // seconds have passed.
    ASSERT_TRUE(SettleUntil([&] { return TextOf(dialog, kPosition) >= "00:02.000"; }, std::chrono::seconds(20)));
    EXPECT_EQ("playing", TextOf(dialog, kMode));
    TypeName(dialog, "Here");
    // A new cue takes the playing position as its offset.
    Click(dialog, kNew);
    Click(dialog, kStop);
    ASSERT_TRUE(SettleUntil([&] { return TextOf(dialog, kMode) == "stopped"; }, std::chrono::seconds(20)));
    Click(dialog, kToEnd);
    ASSERT_TRUE(SettleUntil([&] { return TextOf(dialog, kPosition) == "00:20.000"; }, std::chrono::seconds(20)));
    ClickRow(dialog, kList, 0, true);
    // Sets the loaded cue's fields to the current position, which is the song's end after the
    // jump.
    Click(dialog, kSetCurrent);
    EXPECT_EQ("00:20.000", OffsetFields(dialog));
    Click(dialog, kSave);
  });
  EXPECT_TRUE(boxTexts.empty());
  EXPECT_EQ("00:20.000", StoredOffset("Here"));
}

// In edit mode, the song information dialog's control 1241 opens the cue editor for the song.
TEST_F(CuePointsDlgTest, TheSongInformationOfAStoredSongOpensTheEditor) {
  OnDialog(IDD_CUE_POINTS, [](CDialog& dialog) {
    EXPECT_EQ("Cued - Band", TextOf(dialog, 1006));
    Click(dialog, IDOK);
  });
  OnDialog(IDD_SONG_INFO, [](CDialog& dialog) {
    Click(dialog, 1241);
    Click(dialog, IDCANCEL);
  });
  auto song = Load(songId);
  ASSERT_TRUE(song);
  CSongInfoDlg edit(Db());
  edit.SetSong(song.get(), CSongInfoDlg::kEdit);
  edit.DoModal();
  // In view and new modes the same control is disabled.
  for (int mode : {CSongInfoDlg::kView, CSongInfoDlg::kNew}) {
    OnDialog(IDD_SONG_INFO, [](CDialog& dialog) {
      EXPECT_FALSE(IsEnabled(dialog, 1241));
      Click(dialog, IDCANCEL);
    });
    CSongInfoDlg other(Db());
    other.SetSong(song.get(), mode);
    other.DoModal();
  }
}

}  // namespace
}  // namespace qh::recorder::testing
