// Lists and songs the library fails to read part-way, in the dialogs that show them: each failure is
// said in a box with the library's reason, and no dialog goes on with part of its list or without its
// song.
#include <gmock/gmock.h>

#include <optional>

#include "dblib/tests/NextDaoStepFails.h"
#include "platform/core/testing/Sqlite3Tool.h"
#include "recorder/CuePointsDlg.h"
#include "recorder/GenreListDlg.h"
#include "recorder/PlaylistEditDlg.h"
#include "recorder/PlaylistSelectDlg.h"
#include "recorder/RecorderDlg.h"
#include "recorder/RecorderIds.h"
#include "recorder/tests/RecorderTestSupport.h"

namespace qh::recorder::testing {
namespace {

using qh::dblib::testing::NextDaoStepFails;

constexpr int kGenreRows = 1028, kGenreEdit = 1046, kTotalSongs = 1121, kCompressed = 1124, kUncompressed = 1125,
              kPlaylistRows = 1180, kPreviewRow = 1213;

class LibraryReadsTest : public RecorderTest {
 protected:
  void SetUp() override {
    RecorderTest::SetUp();
    ASSERT_TRUE(StartRecorder());
  }
  std::optional<NextDaoStepFails> fault;
};

// Each case arms the fault (the step after `stepsFirst` fails: a row after the first, where the list
// has one) just before the read, and checks that nothing of the list is offered.
TEST_F(LibraryReadsTest, AListReadPartWayIsSaidAndNotShown) {
  LONG barSong = 0;
  for (const char* list : {"Bar", "Dance", "Lounge"}) {
    const LONG song = AddSong({.name = list, .artist = "Band"});
    ASSERT_EQ(1, Db()->AddSongToPlaylist(list, song));
    if (barSong == 0) barSong = song;
  }
  const std::string barSongText = "Song " + std::to_string(barSong);
  ASSERT_EQ(1, Db()->AddSongType("Lounge", "Slow", 70, 110));
  struct Case {
    const char* label;
    std::function<void()> run;
    std::string said;
  };
  const Case cases[] = {
      {"the play list choice",
       [&] {
         fault.emplace(2);  // the open and the first name are read
         CPlaylistSelectDlg select(Db());
         EXPECT_EQ(IDCANCEL, select.DoModal()) << "the choice closes: a name it lacks could be made again";
       },
       "The play lists"},
      {"the genre list",
       [&] {
         OnDialog(IDD_GENRE_LIST, [](CDialog& dialog) {
           EXPECT_TRUE(RowsOf(dialog, kGenreRows, 3).empty());
           Click(dialog, IDOK);
         });
         fault.emplace(2);
         CGenreListDlg genres(Db());
         genres.DoModal();
       },
       "The genres"},
      {"the genre to edit",
       [&] {
         OnDialog(IDD_GENRE_LIST, [&](CDialog& dialog) {
           const auto rows = RowsOf(dialog, kGenreRows, 3);
           for (size_t row = 0; row < rows.size(); ++row)
             if (rows[row][0] == "Lounge") ClickRow(dialog, kGenreRows, static_cast<int>(row));
           fault.emplace(1);  // the open of its range, then its row
           Click(dialog, kGenreEdit);  // no editor opens: its defaults would be saved over the range
           Click(dialog, IDOK);
         });
         CGenreListDlg genres(Db());
         genres.DoModal();
       },
       "The genre Lounge"},
      {"the main dialog's numbers of songs",
       [&] {
         OnDialog(IDD_RECORDER, [](CDialog& dialog) {
           for (int field : {kTotalSongs, kCompressed, kUncompressed}) EXPECT_EQ("?", TextOf(dialog, field)) << field;
           Click(dialog, IDOK);
         });
         fault.emplace(1);  // the first count is read, the second fails
         CRecorderDlg main;
         main.DoModal();
       },
       "The numbers of songs"},
      {"the cue editor's song",
       [&] {
         CCuePointsDlg editor(Db(), Storage());
         editor.SetSong(barSong);
         fault.emplace(0);
         EXPECT_EQ(IDCANCEL, editor.DoModal()) << "no editor opens on a song it could not read";
       },
       barSongText},
      {"the play list editor's preview",
       [&] {
         OnDialog(IDD_PLAYLIST_EDIT, [&](CDialog& dialog) {
           ClickRow(dialog, kPlaylistRows, 0);
           fault.emplace(0);
           Click(dialog, kPreviewRow);
           Click(dialog, IDCANCEL);
         });
         CPlaylistEditDlg editor(Db(), Storage(), databaseFolder);
         editor.SetPlaylist("Bar", FALSE);
         editor.DoModal();
       },
       barSongText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    boxTexts.clear();
    c.run();
    EXPECT_TRUE(fault && fault->Taken());
    fault.reset();
    EXPECT_EQ(std::vector<std::string>{c.said + " could not be read from the library: " + NextDaoStepFails::kReason},
              boxTexts);
  }
  CString description, code;
  SHORT minBpm = 0, maxBpm = 0;
  LONG reserved = 0;
  ASSERT_NE(0, Db()->OpenSongTypes("Lounge"));
  ASSERT_EQ(1, Db()->NextSongType(code, description, minBpm, maxBpm, reserved));
  Db()->CloseSongTypes();
  EXPECT_EQ(70, minBpm);
  EXPECT_EQ(110, maxBpm);
}

// A library whose storage volumes cannot be read is no library to work on: the recorder does not start,
// and says why, rather than running without the songs of its volumes.
class UnreadableVolumesTest : public RecorderTest {};

TEST_F(UnreadableVolumesTest, TheRecorderDoesNotStartOnVolumesItCannotRead) {
  ASSERT_TRUE(qh::testing::Sqlite3Succeeds(sandbox->HostPath("C/Quaverhouse/Quaverhouse.qhd"),
                                           "ALTER TABLE VolserList RENAME TO VolserListAway;"));
  EXPECT_FALSE(StartRecorder());
  ASSERT_EQ(1u, boxTexts.size());
  EXPECT_THAT(boxTexts[0], ::testing::StartsWith("The storage volumes could not be read from the library: "));
}

}  // namespace
}  // namespace qh::recorder::testing
