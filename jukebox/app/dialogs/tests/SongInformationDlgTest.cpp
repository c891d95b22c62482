// The song information dialog: filled from the caller's fields, required names, the song types, and
// the fields read back.
#include "jukebox/app/dialogs/JukeboxZoneDialogs.h"
#include "jukebox/app/dialogs/SongInformationDlg.h"
#include "jukebox/app/dialogs/tests/MediaDialogsTestSupport.h"

namespace media_dialogs_test {
namespace {

class SongInformationDlgTest : public MediaDialogsTest {
 protected:
  // Each test starts from these values: a lowercase "jazz" genre, a date of 2001-02-03, and the
  // uncompressed option offered.
  ZoneSongInfo Fields() {
    ZoneSongInfo fields;
    fields.name = "Old Name";
    fields.artist = "Old Artist";
    fields.album = "Old Album";
    fields.comments = "notes";
    fields.genre = "jazz";
    fields.year = 2001;
    fields.month = 2;
    fields.day = 3;
    fields.uncompressedEnabled = TRUE;
    return fields;
  }
  CJukeboxZoneDialogs runner_;
};

// The caller's "jazz" is shown as "Jazz", so the type is matched without regard to case and shown
// with the list's spelling. Ticking the box sets uncompressed, and choosing Blues sets the genre.
// Untouched fields, the date among them, come back unchanged.
TEST_F(SongInformationDlgTest, EditsAreReadBackAndTheTypeIsPreselectedWithoutRegardToCase) {
  OnDialog(CSongInformationDlg::IDD, [](CDialog& dialog) {
    EXPECT_EQ(TextOf(dialog, CSongInformationDlg::kName), "Old Name");
    EXPECT_EQ(TextOf(dialog, CSongInformationDlg::kType), "Jazz");
    EXPECT_TRUE(IsEnabled(dialog, CSongInformationDlg::kDoNotCompress));
    Type(dialog, CSongInformationDlg::kName, "New Name");
    Type(dialog, CSongInformationDlg::kAlbum, "New Album");
    Click(dialog, CSongInformationDlg::kDoNotCompress);
    auto* types = static_cast<CComboBox*>(dialog.GetDlgItem(CSongInformationDlg::kType));
    // Searching from -1 covers the whole list; if Blues is not listed, the ASSERT ends the script
    // early.
    const int blues = types->FindStringExact(-1, "Blues");
    ASSERT_GE(blues, 0);
    Choose(dialog, CSongInformationDlg::kType, blues);
    Click(dialog, IDOK);
  });
  ZoneSongInfo fields = Fields();
  ASSERT_EQ(runner_.EditSongInfo(nullptr, fields, {}), IDOK);
  EXPECT_EQ(fields.name.str(), "New Name");
  EXPECT_EQ(fields.artist.str(), "Old Artist");
  EXPECT_EQ(fields.album.str(), "New Album");
  EXPECT_EQ(fields.comments.str(), "notes");
  EXPECT_EQ(fields.genre.str(), "Blues");
  EXPECT_EQ(fields.year, 2001);
  EXPECT_EQ(fields.month, 2);
  EXPECT_EQ(fields.day, 3);
  EXPECT_TRUE(fields.uncompressed);
}

// With uncompressedEnabled FALSE, the checkbox is disabled. An empty name and then an empty artist
// each show one box and keep the dialog open, and the first failure moves the focus to the name
// field. Cancel leaves the caller's fields untouched, so the name is still "Old Name".
TEST_F(SongInformationDlgTest, NameAndArtistAreRequired) {
  OnDialog(CSongInformationDlg::IDD, [](CDialog& dialog) {
    EXPECT_FALSE(IsEnabled(dialog, CSongInformationDlg::kDoNotCompress)) << "not offered";
    Type(dialog, CSongInformationDlg::kName, "");
    Click(dialog, IDOK);
    EXPECT_TRUE(dialog.ContinueModal());
    EXPECT_EQ(CWnd::GetFocus(), dialog.GetDlgItem(CSongInformationDlg::kName));
    Type(dialog, CSongInformationDlg::kName, "Name");
    Type(dialog, CSongInformationDlg::kArtist, "");
    Click(dialog, IDOK);
    EXPECT_TRUE(dialog.ContinueModal());
    Click(dialog, IDCANCEL);
  });
  ZoneSongInfo fields = Fields();
  fields.uncompressedEnabled = FALSE;
  EXPECT_EQ(runner_.EditSongInfo(nullptr, fields, {}), IDCANCEL);
  EXPECT_EQ(fields.name.str(), "Old Name");
  EXPECT_EQ(boxTexts, (std::vector<std::string>{"Song Name is a required field.", "Artist Name is a required field."}));
}

}  // namespace
}  // namespace media_dialogs_test
