// The song information dialog: editing a song and reading it back, refused fields, the date form, the
// accuracy colour, secondary genres and the playlists of a song.
#include <gmock/gmock.h>

#include <cstdio>
#include <optional>

#include "dblib/tests/NextDaoStepFails.h"
#include "platform/core/testing/ImmutablePaths.h"
#include "recorder/RecorderIds.h"
#include "recorder/SongInfoDlg.h"
#include "recorder/tests/RecorderTestSupport.h"

namespace qh::recorder::testing {
namespace {

// Fixture that adds the song "Alpha" before each test, with primary genre Rock and rotation code
// FALL.
class SongInfoDialogTest : public RecorderTest {
 protected:
  void SetUp() override {
    RecorderTest::SetUp();
    ASSERT_TRUE(StartRecorder());
    id = AddSong({.name = "Alpha", .artist = "Band", .album = "First", .genre = "Rock", .rotation = "FALL"});
  }
  // In the song information of the song: its playlist choice, where `look` sees the lists first, then
  // "Dance" (the second of the other playlists, by name) joined and "Bar" left; the song dialog is then
  // cancelled, as playlist memberships are written at once.
  void JoinDanceAndLeaveBar(const std::function<void(CDialog&)>& look) {
    // Both scripts are registered before the song dialog runs. The playlist dialog opens from 1239
    // inside it, where 1242 lists the other playlists and 1243 lists the song's own.
    auto song = Load(id);
    OnDialog(IDD_SONG_PLAYLISTS, [look](CDialog& dialog) {
      look(dialog);
      ClickEntry(dialog, 1242, 1);  // Dance
      // 1189 joins the chosen playlist and 1190 leaves the one chosen in the song's list.
      Click(dialog, 1189);
      ClickEntry(dialog, 1243, 0);  // Bar
      Click(dialog, 1190);
      Click(dialog, IDOK);
    });
    OnDialog(IDD_SONG_INFO, [](CDialog& dialog) {
      Click(dialog, 1239);
      Click(dialog, IDCANCEL);
    });
    CSongInfoDlg info(Db());
    info.SetSong(song.get(), CSongInfoDlg::kEdit);
    info.DoModal();
  }
  // Key of the song added in SetUp.
  LONG id = 0;
};

TEST_F(SongInfoDialogTest, EditASongAndReadItBack) {
  auto song = Load(id);
  ASSERT_NE(nullptr, song);
  OnDialog(IDD_SONG_INFO, [&](CDialog& dialog) {
    CString caption;
    dialog.GetWindowText(caption);
    // In edit mode, the caption carries the song's id.
    EXPECT_EQ("Update Song " + std::to_string(id), caption.str());
    EXPECT_EQ("06/15/2001", TextOf(dialog, 1019));
    EXPECT_EQ("FALL", TextOf(dialog, 1227)) << "an unknown rotation code is added and chosen";
    Type(dialog, 1013, "Alpha & Omega");
    Type(dialog, 1014, "O'Brien");
    Choose(dialog, 1012, "Jazz");
    Type(dialog, 1019, "03/04/2004");
    Type(dialog, 1021, "128.5");
    Type(dialog, 1024, "Late <night> set");
    Snapshot(dialog, "recorder-song-info");
    Click(dialog, IDOK);
  });
  CSongInfoDlg info(Db());
  info.SetSong(song.get(), CSongInfoDlg::kEdit);
  // OK only fills the loaded song object. Update writes it and returns 1 for the one row.
  ASSERT_EQ(IDOK, info.DoModal());
  ASSERT_EQ(1, song->Update());
  auto back = Load(id);
  EXPECT_EQ("Alpha & Omega", back->SongName.str());
  EXPECT_EQ("O'Brien", back->SongArtist.str());
  EXPECT_EQ("Jazz", back->SongPrimaryGenre.str());
  EXPECT_EQ("2004-03-04", back->SongDate.Format("%Y-%m-%d").str()) << "shown and read as month/day/year";
  EXPECT_DOUBLE_EQ(128.5, back->SongBPM);
  EXPECT_EQ("Late <night> set", back->SongComments.str());
  EXPECT_EQ("FALL", back->SongRotationCode.str());
}

// "Media Path" is the volume serial and the file the system plays: for a managed MP3 its own name
// under the volume's folder, for an indexed file its path on its drive.
TEST_F(SongInfoDialogTest, MediaPathShowsTheFile) {
  const LONG managed = AddSong({.name = "Kept", .artist = "Band", .code = 'R'});
  auto song = Load(managed);
  ASSERT_NE(nullptr, song);
  const std::string file = song->GetMediaFileName().str();
  ASSERT_FALSE(file.empty());
  char serial[16];
  // The serial is printed as eight uppercase hex digits in brackets followed by a space. For
  // example, 0x0DA7A001 gives "(0DA7A001) ".
  std::snprintf(serial, sizeof serial, "(%08X) ", static_cast<unsigned>(song->SongVolser));
  // Opens the dialog in view mode on the given song and returns the text of control 1260.
  auto shown = [&](tSong& which) {
    std::string text;
    OnDialog(IDD_SONG_INFO, [&](CDialog& dialog) {
      text = TextOf(dialog, 1260);
      Click(dialog, IDCANCEL);
    });
    CSongInfoDlg info(Db());
    info.SetSong(&which, CSongInfoDlg::kView);
    info.DoModal();
    return text;
  };
  EXPECT_EQ(serial + file, shown(*song));
  EXPECT_THAT(file, ::testing::EndsWith(".mp3"));
  auto indexed = Load(AddSong({.name = "Where It Lies", .artist = "Band", .code = 'V'}));
  ASSERT_NE(nullptr, indexed);
  indexed->SetSongPath("Music\\Where It Lies.wav");
  // The song's volume must have a drive letter, which is shown in front of the stored path.
  char drive = Storage()->GetDriveLetter(indexed->SongVolser);
  ASSERT_NE(0, drive);
  std::snprintf(serial, sizeof serial, "(%08X) ", static_cast<unsigned>(indexed->SongVolser));
  EXPECT_EQ(serial + std::string(1, drive) + ":\\Music\\Where It Lies.wav", shown(*indexed));
}

// Each refused OK shows one message and leaves the dialog open, so the script fixes one field and
// then tries the next. Both a malformed date and an empty date are refused.
TEST_F(SongInfoDialogTest, RefusedFieldsKeepTheDialogOpen) {
  auto song = Load(id);
  OnDialog(IDD_SONG_INFO, [](CDialog& dialog) {
    Type(dialog, 1013, "");
    Click(dialog, IDOK);
    Type(dialog, 1013, "Name");
    Type(dialog, 1014, "");
    Click(dialog, IDOK);
    Type(dialog, 1014, "Artist");
    Type(dialog, 1019, "13/45/2001");
    Click(dialog, IDOK);
    Type(dialog, 1019, "");
    Click(dialog, IDOK);
    Click(dialog, IDCANCEL);
  });
  CSongInfoDlg info(Db());
  info.SetSong(song.get(), CSongInfoDlg::kEdit);
  // Only the final Cancel closes the dialog.
  EXPECT_EQ(IDCANCEL, info.DoModal());
  EXPECT_EQ((std::vector<std::string>{"You MUST enter the name of the song before saving.",
                                      "You MUST enter the name of the artist before saving.",
                                      "Please enter a valid date in MM/DD/YYYY format",
                                      "Please enter a valid date in MM/DD/YYYY format"}),
            boxTexts);
}

TEST_F(SongInfoDialogTest, AccuracyIsShownAndColoured) {
  struct Case {
    double stored;
    const char* shown;
    double kept;
  } cases[] = {{1.5, "0.00%", 0.0}, {-0.2, "0.00%", 0.0}, {0.75, "75.00%", 0.75}, {0.5, "50.00%", 0.5},
               {0.4999, "49.99%", 0.4999}};
  for (const Case& c : cases) {
    auto song = Load(id);
    song->SongBPMAccuracy = c.stored;
    OnDialog(IDD_SONG_INFO, [&](CDialog& dialog) {
      EXPECT_EQ(c.shown, TextOf(dialog, 1224));
      Click(dialog, IDOK);
    });
    CSongInfoDlg info(Db());
    info.SetSong(song.get(), CSongInfoDlg::kEdit);
    info.DoModal();
    // After OK, both the dialog's value and the song's field hold the same kept value.
    EXPECT_DOUBLE_EQ(c.kept, info.GetShownAccuracy());
    EXPECT_DOUBLE_EQ(c.kept, song->SongBPMAccuracy);
  }
}

TEST_F(SongInfoDialogTest, ViewModeChangesNothing) {
  auto song = Load(id);
  // In view mode, the secondary genres dialog opened by 1240 offers no OK or 1189.
  OnDialog(IDD_SECONDARY_GENRES, [](CDialog& dialog) {
    EXPECT_FALSE(IsEnabled(dialog, IDOK));
    EXPECT_FALSE(IsEnabled(dialog, 1189));
    Click(dialog, IDCANCEL);
  });
  OnDialog(IDD_SONG_INFO, [](CDialog& dialog) {
    // Controls 1012 and 1250 are disabled and the name is read-only.
    EXPECT_FALSE(IsEnabled(dialog, 1012));
    EXPECT_FALSE(IsEnabled(dialog, 1250));
    EXPECT_TRUE(dialog.GetDlgItem(1013)->GetStyle() & ES_READONLY);
    Click(dialog, 1240);
    Click(dialog, IDOK);
  });
  CSongInfoDlg info(Db());
  info.SetSong(song.get(), CSongInfoDlg::kView);
  EXPECT_EQ(IDOK, info.DoModal());
}

TEST_F(SongInfoDialogTest, SecondaryGenresRefuseThePrimaryOne) {
  auto song = Load(id);
  OnDialog(IDD_SECONDARY_GENRES, [](CDialog& dialog) {
    // Rock is the song's primary genre from SetUp, so adding it gives the only message. The other
    // two genres are added.
    Choose(dialog, 1267, "Rock");
    Click(dialog, 1189);  // the primary genre: refused
    Choose(dialog, 1267, "Rock & Roll");
    Click(dialog, 1189);
    Choose(dialog, 1267, "Jazz");
    Click(dialog, 1189);
    Click(dialog, IDOK);
  });
  OnDialog(IDD_SONG_INFO, [](CDialog& dialog) {
    Click(dialog, 1240);
    Click(dialog, IDOK);
  });
  CSongInfoDlg info(Db());
  info.SetSong(song.get(), CSongInfoDlg::kEdit);
  ASSERT_EQ(IDOK, info.DoModal());
  ASSERT_EQ(1, song->Update());
  EXPECT_EQ((std::vector<std::string>{"Selected genre already exists for this song"}), boxTexts);
  auto back = Load(id);
  std::vector<std::string> genres;
  for (const CString& genre : back->SongGenres) genres.push_back(genre.str());
  // The genres are sorted first, so the order SongGenres keeps is not part of the check.
  std::sort(genres.begin(), genres.end());
  EXPECT_EQ((std::vector<std::string>{"Jazz", "Rock & Roll"}), genres);
}

TEST_F(SongInfoDialogTest, PlaylistsOfASongAreWrittenAtOnce) {
  LONG other = AddSong({.name = "Other", .artist = "X"});
  // Bar holds this song. Dance and Chill hold only the other song, so the choice should show one
  // joined list and two others.
  ASSERT_EQ(1, Db()->AddSongToPlaylist("Bar", id));
  ASSERT_EQ(1, Db()->AddSongToPlaylist("Dance", other));
  ASSERT_EQ(1, Db()->AddSongToPlaylist("Chill", other));
  JoinDanceAndLeaveBar([](CDialog& dialog) {
    EXPECT_EQ((std::vector<std::string>{"Bar"}), EntriesOf(dialog, 1243));
    EXPECT_EQ((std::vector<std::string>{"Chill", "Dance"}), EntriesOf(dialog, 1242));
  });
  EXPECT_EQ(0, Db()->IsSongInPlaylist("Bar", id));
  EXPECT_EQ(1, Db()->IsSongInPlaylist("Dance", id)) << "kept although the song dialog was cancelled";
  // The song is placed after the song already in Dance.
  EXPECT_EQ((std::vector<LONG>{other, id}), PlaylistSongs("Dance"));
}

// The playlist choice while the library refuses every write (its file and folder immutable): the
// refusal is said with the library's reason and the memberships stay as they were.
TEST_F(SongInfoDialogTest, PlaylistChangesTheLibraryRefusesAreSaid) {
  LONG other = AddSong({.name = "Other", .artist = "X"});
  ASSERT_EQ(1, Db()->AddSongToPlaylist("Bar", id));
  ASSERT_EQ(1, Db()->AddSongToPlaylist("Dance", other));
  ASSERT_EQ(1, Db()->AddSongToPlaylist("Chill", other));
  // Makes both the library file and its folder immutable. Active is false when that cannot be
  // done.
  qh::testing::ImmutablePaths library(
      {sandbox->HostPath("C/Quaverhouse/Quaverhouse.qhd"), sandbox->HostPath("C/Quaverhouse")});
  if (!library.Active()) GTEST_SKIP() << "the library cannot be made immutable (root and chattr are needed)";
  JoinDanceAndLeaveBar([](CDialog&) {});
  // The immutability is lifted before the checks, so the library is writable again once this step
  // is done.
  library.Lift();
  ASSERT_EQ(1u, boxTexts.size());
  // An rfind at position 0 checks a prefix: the song's id followed by the library's read-only
  // reason.
  EXPECT_EQ(0u, boxTexts[0].rfind("The playlists of song " + std::to_string(id) +
                                      " could not all be changed: Cannot update. Database or object is read-only "
                                      "(no file can be made in the folder of ",
                                  0))
      << boxTexts[0];
  // Neither change took effect.
  EXPECT_EQ(1, Db()->IsSongInPlaylist("Bar", id));
  EXPECT_EQ(0, Db()->IsSongInPlaylist("Dance", id));
}

// The library fails each step of the playlist choice in turn (the song's memberships, the playlists'
// names, the checks OK makes): each failure is said with the library's reason, no choice is offered on
// part of a list, and OK never takes the song out of a list it did not show: the song stays in each.
TEST_F(SongInfoDialogTest, PlaylistsTheLibraryCannotReadAreSaidAndNoMembershipIsLost) {
  using qh::dblib::testing::NextDaoStepFails;
  const LONG other = AddSong({.name = "Other", .artist = "X"});
  const char* const lists[] = {"Bar", "Chill", "Dance"};
  // The song is in all three lists, while only the other song is in Party.
  for (const char* list : lists) ASSERT_EQ(1, Db()->AddSongToPlaylist(list, id));
  ASSERT_EQ(1, Db()->AddSongToPlaylist("Party", other));
  auto song = Load(id);
  int refusedBeforeTheChoice = 0;
  // Each pass lets stepsFirst library steps succeed and fails the next one. The loop ends at the
  // first pass whose fault is never taken.
  for (int stepsFirst = 0;; ++stepsFirst) {
    SCOPED_TRACE("the step after " + std::to_string(stepsFirst) + " fails");
    boxTexts.clear();
    bool choiceShown = false, taken = false;
    OnDialog(IDD_SONG_PLAYLISTS, [&](CDialog& dialog) {
      choiceShown = true;
      Click(dialog, IDOK);  // what was shown, taken as it is
    });
    OnDialog(IDD_SONG_INFO, [&](CDialog& dialog) {
      // The fault is armed only while 1239 is clicked. It is reset before Cancel, so closing the
      // song dialog runs unharmed.
      std::optional<NextDaoStepFails> fault(stepsFirst);
      Click(dialog, 1239);
      taken = fault->Taken();
      fault.reset();
      Click(dialog, IDCANCEL);
    });
    CSongInfoDlg info(Db());
    info.SetSong(song.get(), CSongInfoDlg::kEdit);
    info.DoModal();
    // When the choice never opened, its unused script is dropped so that it does not run in the
    // next pass.
    if (!choiceShown) ForgetScripts(IDD_SONG_PLAYLISTS);
    // Every pass, failing ones included, must leave the song in all three lists.
    for (const char* list : lists) EXPECT_EQ(1, Db()->IsSongInPlaylist(list, id)) << list;
    // An untaken fault means every step succeeded: the choice was shown with no message, so the
    // test ends.
    if (!taken) {
      EXPECT_TRUE(choiceShown);
      EXPECT_TRUE(boxTexts.empty()) << boxTexts.front();
      break;
    }
    // Counts the failures that stopped the dialog before any choice appeared.
    if (!choiceShown) ++refusedBeforeTheChoice;
    ASSERT_EQ(1u, boxTexts.size());
    EXPECT_THAT(boxTexts[0], ::testing::HasSubstr(NextDaoStepFails::kReason));
  }
  EXPECT_GE(refusedBeforeTheChoice, 4) << "the memberships' open and each of the song's three rows";
}

}  // namespace
}  // namespace qh::recorder::testing
