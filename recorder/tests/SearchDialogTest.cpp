// The song search: each criterion against the rows it must find, sorting by the sort list and by
// column, playlists, viewing, editing and deleting, the report and the export.
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/dao/Dao.h"
#include "platform/ui/CommonDialogs.h"
#include "recorder/RecorderIds.h"
#include "recorder/SearchDlg.h"
#include "recorder/tests/RecorderTestSupport.h"
#include "widgets/tests/ViewerCases.h"
#include "platform/core/testing/ImmutablePaths.h"
#include "platform/core/testing/RunShell.h"

namespace qh::recorder::testing {
namespace {

// Fixture that starts the recorder and adds five songs before each test; ids follow the order of
// adding, which later tests rely on: Load(1) is Danny Boy, and the row updated with SongID = 3
// shows as Blue Train.
class SearchDialogTest : public RecorderTest {
 protected:
  void SetUp() override {
    RecorderTest::SetUp();
    // ASSERT stops the test here when the recorder does not start, so no song is added to a
    // library that is not there.
    ASSERT_TRUE(StartRecorder());
    // The songs carry an apostrophe, a percent sign, brackets and an asterisk for the pattern
    // cases, two Coltrane tracks that share album and year, and one song with an empty genre.
    AddSong({.name = "Danny Boy", .artist = "O'Brien", .album = "Irish", .genre = "Folk", .year = 1985,
             .month = 12, .day = 31, .hour = 23, .comments = "sad", .label = "Green", .attributes = "slow",
             .rotation = "OLD", .cdTrack = 3});
    AddSong({.name = "50% Off [live]", .artist = "Sale*Band", .album = "Deals", .genre = "Rock", .year = 1990,
             .cdTrack = 1});
    AddSong({.name = "Blue Train", .artist = "Coltrane", .album = "Blue Train", .genre = "Jazz", .year = 1957,
             .cdTrack = 1});
    AddSong({.name = "Moment's Notice", .artist = "Coltrane", .album = "Blue Train", .genre = "Jazz", .year = 1957,
             .cdTrack = 2});
    // The empty genre keeps this song out of a search with no criteria, which is why four of the
    // five songs are expected there.
    AddSong({.name = "No Genre", .artist = "Nobody", .genre = ""});
  }
  // Runs one search with the user's typing and returns the names listed.
  std::vector<std::string> Search(const std::function<void(CDialog&)>& criteria) {
    // Filled by the hook while DoModal runs; only the first column of each listed row is kept.
    std::vector<std::string> names;
    // The hook is registered before DoModal because DoModal returns only once the hook has clicked
    // IDCANCEL.
    OnDialog(IDD_SEARCH, [&](CDialog& dialog) {
      criteria(dialog);
      Click(dialog, 1042);
      for (const auto& row : RowsOf(dialog, 1041, 1)) names.push_back(row[0]);
      Click(dialog, IDCANCEL);
    });
    // A new dialog for each call, so nothing typed for one case carries into the next.
    CSearchDlg search(Db(), Storage(), databaseFolder);
    search.DoModal();
    return names;
  }
  using Names = std::vector<std::string>;
};

// Each case pairs a control and its text with the names expected, in list order. "train" and
// "green" find "Blue Train" and "Green", so case does not matter. "?" and "o'" find nothing.
// "1950-1960" finds both 1957 songs, and "1985" finds only the 1985 one.
TEST_F(SearchDialogTest, EachCriterionFindsItsRows) {
  struct Case {
    int control;
    const char* text;
    Names names;
  } cases[] = {
      {1030, "o'", {}},
      {1014, "O'Brien", {"Danny Boy"}},
      {1030, "50%", {"50% Off [live]"}},
      {1030, "[live]", {"50% Off [live]"}},
      {1014, "e*B", {"50% Off [live]"}},
      {1030, "?", {}},
      {1032, "train", {"Blue Train", "Moment's Notice"}},
      {1025, "green", {"Danny Boy"}},
      {1184, "slow", {"Danny Boy"}},
      {1015, "sad", {"Danny Boy"}},
      {1033, "1985", {"Danny Boy"}},
      {1033, "1950-1960", {"Blue Train", "Moment's Notice"}},
      {1030, "Moment's", {"Moment's Notice"}},
  };
  for (const Case& c : cases) {
    // The control and text streamed after the check name the case that failed.
    EXPECT_EQ(c.names, Search([&](CDialog& dialog) { Type(dialog, c.control, c.text); })) << c.control << " " << c.text;
  }
  EXPECT_EQ((Names{"Blue Train", "Moment's Notice"}), Search([](CDialog& dialog) { Choose(dialog, 1029, "Jazz"); }));
  EXPECT_EQ((Names{"Danny Boy"}), Search([](CDialog& dialog) { Choose(dialog, 1031, "OLD"); }));
  // With no criteria, four of the five songs are listed; "No Genre", added with an empty genre, is
  // the one left out.
  EXPECT_EQ(4u, Search([](CDialog&) {}).size()) << "every song with a primary genre";
}

// Neither text is taken as a year: no rows come back and a box goes up. find returning 0 checks
// that its text starts with the hint; "-1985" shows that a leading dash is refused as well.
TEST_F(SearchDialogTest, BadYearsAreRefused) {
  for (const char* years : {"abc", "-1985"}) {
    EXPECT_TRUE(Search([&](CDialog& dialog) { Type(dialog, 1033, years); }).empty());
    ASSERT_FALSE(boxTexts.empty());
    EXPECT_EQ(0u, boxTexts.back().find("You can search by date")) << years;
  }
}

// One dialog run covers both kinds of sorting. The sort list orders the jazz rows by genre,
// artist, album and then track, so Blue Train (track 1) comes before Moment's Notice (track 2).
TEST_F(SearchDialogTest, SortListAndColumnClicks) {
  OnDialog(IDD_SEARCH, [](CDialog& dialog) {
    Choose(dialog, 1263, "Genre, Artist, Album, Track");
    Choose(dialog, 1029, "Jazz");
    Click(dialog, 1042);
    auto rows = RowsOf(dialog, 1041, 6);
    ASSERT_EQ(2u, rows.size());
    EXPECT_EQ("Blue Train", rows[0][0]);
    // Reads the header text of column index 4. The buffer is zeroed first, so a failed GetColumn
    // gives an empty string and the check fails rather than reading stale bytes. cchTextMax is the
    // full 32 bytes, terminator included.
    EXPECT_EQ("CD Track", [&] {
      auto* list = static_cast<CListCtrl*>(dialog.GetDlgItem(1041));
      LVCOLUMN column{};
      char text[32] = {};
      column.mask = LVCF_TEXT;
      column.pszText = text;
      column.cchTextMax = sizeof text;
      list->GetColumn(4, &column);
      return std::string(text);
    }());
    // A column click after a genre search runs the same query again: the dialog stays and sorts.
    auto* list = static_cast<CListCtrl*>(dialog.GetDlgItem(1041));
    // nameX falls inside the first column; idX is 200 + 200 + 200 + 100 + 75 + 20 = 795 pixels
    // from the left.
    int nameX = 20, idX = 200 + 200 + 200 + 100 + 75 + 20;
    (void)list;
    ClickAt(dialog.GetDlgItem(1041)->m_hWnd, nameX, 5);
    rows = RowsOf(dialog, 1041, 1);
    // Only the two jazz rows remain after the click, now in name order, so the genre criterion
    // survived the column click.
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"Blue Train"}, {"Moment's Notice"}}), rows);
    // *ALL* drops the genre criterion, so this search lists the four songs that have a genre.
    Choose(dialog, 1029, "*ALL*");
    Click(dialog, 1042);
    ClickAt(dialog.GetDlgItem(1041)->m_hWnd, idX, 5);
    rows = RowsOf(dialog, 1041, 6);
    ASSERT_EQ(4u, rows.size());
    // After the click at idX, Danny Boy, the first song added, heads the list.
    EXPECT_EQ("Danny Boy", RowsOf(dialog, 1041, 1)[0][0]) << "by song id";
    // The status text counts the rows now listed.
    EXPECT_EQ("4 displayed.", TextOf(dialog, 1232));
    Snapshot(dialog, "recorder-search");
    Click(dialog, IDCANCEL);
  });
  CSearchDlg search(Db(), Storage(), databaseFolder);
  search.DoModal();
  // Neither the searches nor the column clicks may put up a message box.
  EXPECT_TRUE(boxTexts.empty());
}

// Blue Train (id 3) is put on "Bar" first and Danny Boy (id 1) is appended, so the list is
// expected in that order. row[4] holds the positions 1 and 2. The typed name matches no song, so
// any rows at all show that the playlist overrides it.
TEST_F(SearchDialogTest, APlaylistIgnoresTheOtherCriteria) {
  ASSERT_EQ(1, Db()->AddSongToPlaylist("Bar", 3));
  ASSERT_EQ(1, Db()->AppendPlaylistSong("Bar", 1));
  OnDialog(IDD_SEARCH, [](CDialog& dialog) {
    Type(dialog, 1030, "nothing matches this");
    Choose(dialog, 1193, "Bar");
    Click(dialog, 1042);
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"Blue Train", "1"}, {"Danny Boy", "2"}}),
              [&] {
                std::vector<std::vector<std::string>> rows;
                for (auto row : RowsOf(dialog, 1041, 5)) rows.push_back({row[0], row[4]});
                return rows;
              }());
    Click(dialog, IDCANCEL);
  });
  CSearchDlg search(Db(), Storage(), databaseFolder);
  search.DoModal();
}

// An edit shows in its row at once: name, artist, album and genre as saved, no second search needed.
TEST_F(SearchDialogTest, EditFromTheListAndDelete) {
  // This hook answers the song info dialog opened from the list below; the edited values are what
  // the four checked columns must show.
  OnDialog(IDD_SONG_INFO, [](CDialog& dialog) {
    Type(dialog, 1013, "Danny Boy (live)");
    Type(dialog, 1014, "Ann O'Brien");
    Choose(dialog, 1012, "Jazz");
    Click(dialog, IDOK);
  });
  // Queued answers are used in order: the first delete click gets No and keeps the row, the second
  // gets Yes and removes it.
  AnswerBoxes({IDNO, IDYES});
  OnDialog(IDD_SEARCH, [](CDialog& dialog) {
    Type(dialog, 1014, "O'Brien");
    Click(dialog, 1042);
    ClickRow(dialog, 1041, 0);
    Click(dialog, 1046);
    std::vector<std::vector<std::string>> rows = RowsOf(dialog, 1041, 4);
    ASSERT_EQ(1u, rows.size());
    EXPECT_EQ((std::vector<std::string>{"Danny Boy (live)", "Ann O'Brien", "Irish", "Jazz"}), rows[0]);
    Click(dialog, 1153);  // No
    EXPECT_EQ(1u, RowsOf(dialog, 1041, 1).size());
    Click(dialog, 1153);  // Yes
    EXPECT_EQ(0u, RowsOf(dialog, 1041, 1).size());
    Click(dialog, IDCANCEL);
  });
  CSearchDlg search(Db(), Storage(), databaseFolder);
  search.DoModal();
  // Once the row has gone from the list, song 1 is also gone from the library.
  EXPECT_EQ(nullptr, Load(1));
}

// The library edit stores an artist the user changed as the import stores one ("The " dropped) and the
// list shows the row so at once; an edit of another field keeps an artist a row holds with "The " (a
// library older than that rule) as it is.
TEST_F(SearchDialogTest, AnEditedArtistIsStoredAsTheImportStoresIt) {
  // Raw SQL writes an artist with "The " straight into the row, bypassing the edit rule, as an
  // older library would hold it.
  Db()->GetDatabase()->Execute("Update Songs Set SongArtist = 'The Coltranes' Where SongID = 3;", dbFailOnError);
  // The two song info hooks are used in the order the dialogs open: the first edits Danny Boy's
  // artist, the second only the field of Blue Train typed at 1024.
  OnDialog(IDD_SONG_INFO, [](CDialog& dialog) {
    Type(dialog, 1014, "The Quavers");
    Click(dialog, IDOK);
  });
  OnDialog(IDD_SONG_INFO, [](CDialog& dialog) {
    Type(dialog, 1024, "live take");
    Click(dialog, IDOK);
  });
  std::vector<std::vector<std::string>> shown;
  OnDialog(IDD_SEARCH, [&](CDialog& dialog) {
    // Each pass searches before its edit, so "O'Brien" still finds Danny Boy; the row read
    // afterwards shows the saved artist.
    for (const char* artist : {"O'Brien", "The Coltranes"}) {
      Type(dialog, 1014, artist);
      Click(dialog, 1042);
      ASSERT_EQ(1u, RowsOf(dialog, 1041, 1).size()) << artist;
      ClickRow(dialog, 1041, 0);
      Click(dialog, 1046);
      shown.push_back(RowsOf(dialog, 1041, 2).at(0));
    }
    Click(dialog, IDCANCEL);
  });
  CSearchDlg search(Db(), Storage(), databaseFolder);
  search.DoModal();
  ASSERT_EQ(2u, shown.size());
  // "The Quavers" was typed but "Quavers" is shown and stored, while the untouched "The Coltranes"
  // keeps its prefix.
  EXPECT_EQ((std::vector<std::string>{"Danny Boy", "Quavers"}), shown[0]);
  EXPECT_EQ("Quavers", Load(1)->SongArtist.str());
  EXPECT_EQ((std::vector<std::string>{"Blue Train", "The Coltranes"}), shown[1]);
  EXPECT_EQ("The Coltranes", Load(3)->SongArtist.str());
  EXPECT_EQ("live take", Load(3)->SongComments.str());
}

// Edit while the library refuses every write (its file and folder immutable, as a full or read-only
// disk): OK says why in a box and the dialog stays with what was typed; the list and the record keep the
// song as stored. Once the library takes writes again the same OK stores the edit and the list shows it.
TEST_F(SearchDialogTest, AnEditTheLibraryRefusesIsSaidAndTheDialogKeepsIt) {
  // Makes both the library file and its folder immutable; when that cannot be done the test is
  // skipped, not failed.
  qh::testing::ImmutablePaths library(
      {sandbox->HostPath("C/Quaverhouse/Quaverhouse.qhd"), sandbox->HostPath("C/Quaverhouse")});
  if (!library.Active()) GTEST_SKIP() << "the library cannot be made immutable (root and chattr are needed)";
  // The hook records what it sees at the refusal so the checks can run after DoModal returns.
  struct Seen {
    bool openAfterRefusal = false;
    std::string typedAfterRefusal;
    std::vector<std::string> boxesAtRefusal;
  } seen;
  std::vector<std::string> rowAfterSave;
  OnDialog(IDD_SONG_INFO, [&](CDialog& dialog) {
    Type(dialog, 1014, "Ann O'Brien");
    Click(dialog, IDOK);
    // ContinueModal stays true when OK left the dialog open after the failed save.
    seen.openAfterRefusal = dialog.ContinueModal() != FALSE;
    seen.typedAfterRefusal = TextOf(dialog, 1014);
    // The boxes are copied before Lift, so only the refusal box is counted.
    seen.boxesAtRefusal = boxTexts;
    library.Lift();
    // With writes allowed again, the same dialog's OK stores the typed artist.
    Click(dialog, IDOK);
  });
  OnDialog(IDD_SEARCH, [&](CDialog& dialog) {
    Type(dialog, 1014, "O'Brien");
    Click(dialog, 1042);
    ClickRow(dialog, 1041, 0);
    Click(dialog, 1046);
    rowAfterSave = RowsOf(dialog, 1041, 2).at(0);
    Click(dialog, IDCANCEL);
  });
  CSearchDlg search(Db(), Storage(), databaseFolder);
  search.DoModal();
  EXPECT_TRUE(seen.openAfterRefusal) << "the dialog closed as if the edit had been saved";
  EXPECT_EQ("Ann O'Brien", seen.typedAfterRefusal);
  ASSERT_EQ(1u, seen.boxesAtRefusal.size());
  // rfind with position 0 tests that the box text starts with the prefix; the error detail that
  // follows is not checked.
  EXPECT_EQ(0u, seen.boxesAtRefusal[0].rfind("The changes to song 1 could not be saved: ", 0)) << seen.boxesAtRefusal[0];
  EXPECT_EQ((std::vector<std::string>{"Danny Boy", "Ann O'Brien"}), rowAfterSave);
  EXPECT_EQ("Ann O'Brien", Load(1)->SongArtist.str());
}

// Three MP3 songs are added: one stored as MP3 in WAV ('M') and two native ('R'). The first two
// share a name.
TEST_F(SearchDialogTest, ExportWritesTheMp3SongsIntoTheChosenFolder) {
  if (!HaveTool("ffmpeg") || !HaveTool("lame") || !HaveTool("sox")) GTEST_SKIP() << "ffmpeg, lame or sox missing";
  LONG inWav = AddSong({.name = "AC/DC: Live!", .artist = "AC/DC", .album = "Live", .code = 'M'});
  LONG native = AddSong({.name = "AC/DC: Live!", .artist = "AC/DC", .album = "Live", .code = 'R'});
  LONG other = AddSong({.name = "Native Two", .artist = "AC/DC", .album = "Live", .code = 'R'});
  ASSERT_TRUE(MakeMediaFile(inWav, 'M'));
  ASSERT_TRUE(MakeMediaFile(native, 'R'));
  ASSERT_TRUE(MakeMediaFile(other, 'R'));
  std::filesystem::create_directories(sandbox->HostPath("C/Export"));
  // The folder chooser is answered without a window; it is reset to nullptr after DoModal so later
  // tests do not inherit it.
  qh::ui::SetFolderAnswerer([](const qh::ui::FolderRequest& request) {
    EXPECT_EQ("Choose an Export Folder", request.title);
    return std::string("C:\\Export");
  });
  // This hook answers the export dialog, which the search hook below opens with its click on 1154.
  OnDialog(IDD_EXPORT, [](CDialog& dialog) {
    EXPECT_EQ("3", TextOf(dialog, 1293));
    std::string running = TextOf(dialog, 1198);
    EXPECT_EQ(0u, running.find("0:00:0")) << running;  // three songs of about a second
    // Three songs of about a second each come to well under 1 MB, and the total rounds up to 1.
    EXPECT_EQ("1 MB", TextOf(dialog, 1294)) << "the byte total rounded up to whole megabytes";
    EXPECT_FALSE(IsEnabled(dialog, 1154));
    Click(dialog, 1092);
    EXPECT_EQ("C:\\Export", TextOf(dialog, 1303));
    Type(dialog, 1304, "0");
    Click(dialog, 1154);
    EXPECT_EQ("Export operation complete. 3 MP3 files were exported.", TextOf(dialog, 1298));
    Click(dialog, IDCANCEL);
  });
  OnDialog(IDD_SEARCH, [](CDialog& dialog) {
    Type(dialog, 1014, "AC/DC");
    Click(dialog, 1042);
    Click(dialog, 1154);
    Click(dialog, IDCANCEL);
  });
  CSearchDlg search(Db(), Storage(), databaseFolder);
  search.DoModal();
  qh::ui::SetFolderAnswerer(nullptr);
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(sandbox->HostPath("C/Export")))
    files.push_back(entry.path().filename().string());
  std::sort(files.begin(), files.end());
  // The MP3-in-WAV song and the first native one share a name: the copy of the second one is refused.
  EXPECT_EQ((std::vector<std::string>{"AC_DC__Live_.mp3", "Native_Two.mp3"}), files);
  // mpg123 -t decodes the file without playing it, so success shows that the exported file is
  // valid MP3.
  EXPECT_TRUE(qh::testing::ShellSucceeds("mpg123 -q -t '" + sandbox->HostPath("C/Export/AC_DC__Live_.mp3") + "'"));
}

// Each song is made 40 seconds long, about 640 KB, so two cannot share a folder under a 1 MB
// limit.
TEST_F(SearchDialogTest, AFolderLimitSplitsTheExportIntoNumberedFolders) {
  if (!HaveTool("lame") || !HaveTool("sox")) GTEST_SKIP() << "lame or sox missing";
  for (const char* name : {"One", "Two", "Three"}) {
    LONG id = AddSong({.name = name, .artist = "Splitter", .code = 'R'});
    ASSERT_TRUE(MakeMediaFile(id, 'R', 40.0));  // about 640 KB each at 128 kbit/s
  }
  std::filesystem::create_directories(sandbox->HostPath("C/Export"));
  qh::ui::SetFolderAnswerer([](const qh::ui::FolderRequest&) { return std::string("C:\\Export"); });
  OnDialog(IDD_EXPORT, [](CDialog& dialog) {
    Click(dialog, 1092);
    Type(dialog, 1304, "10000");
    // This click puts up the range box; the ASSERT below checks it is the only box in the whole
    // run.
    Click(dialog, 1154);  // outside 0 to 9999: refused
    Type(dialog, 1304, "1");
    Click(dialog, 1154);
    Click(dialog, IDCANCEL);
  });
  OnDialog(IDD_SEARCH, [](CDialog& dialog) {
    Type(dialog, 1014, "Splitter");
    // Sorting by title gives One, Three, Two, the order in which the songs are placed into
    // folders.
    Choose(dialog, 1263, "Title, Artist");
    Click(dialog, 1042);
    Click(dialog, 1154);
    Click(dialog, IDCANCEL);
  });
  CSearchDlg search(Db(), Storage(), databaseFolder);
  search.DoModal();
  qh::ui::SetFolderAnswerer(nullptr);
  ASSERT_EQ(1u, boxTexts.size());
  EXPECT_EQ("Invalid size for export folder. Please enter an amount in the 0 MB to 9999 MB range.", boxTexts[0]);
  // One (640 KB) fills Export001 past half; Three would pass 1 MB there, so it opens Export002, and Two
  // opens Export003.
  EXPECT_TRUE(std::filesystem::exists(sandbox->HostPath("C/Export/Export001/One.mp3")));
  EXPECT_TRUE(std::filesystem::exists(sandbox->HostPath("C/Export/Export002/Three.mp3")));
  EXPECT_TRUE(std::filesystem::exists(sandbox->HostPath("C/Export/Export003/Two.mp3")));
}

// Print hands the report to the real xdg-open. When no viewer starts or the viewer ends with an error,
// a box says where the report is; a viewer that takes it gets the report's path. The report declares
// the code page its texts are in.
TEST_F(SearchDialogTest, PrintNamesAReportNoViewerCouldShowInABox) {
  // Each viewer case starts with no opened file, no report and no boxes, so its checks see only
  // its own run.
  if (!qh::widgets::testing::XdgOpenInstalled()) GTEST_SKIP() << "xdg-open missing";
  // The non-ASCII byte in the name is what makes the declared code page matter.
  AddSong({.name = "Caf\xE9 au lait", .artist = "Printer"});
  const std::string opened = sandbox->HostPath("opened.txt"), empty = sandbox->HostPath("nothing");
  const std::string report = sandbox->HostPath("C/Quaverhouse/Temp/Cover.htm");
  std::filesystem::create_directories(empty);
  for (const qh::widgets::testing::ViewerCase& viewer : qh::widgets::testing::ViewerCases(sandbox->HostPath("browsers"), opened)) {
    SCOPED_TRACE(viewer.what);
    std::filesystem::remove(opened);
    std::filesystem::remove(report);
    boxTexts.clear();
    qh::widgets::testing::ViewerEnvironment environment(viewer, empty);
    OnDialog(IDD_SEARCH, [](CDialog& dialog) {
      Type(dialog, 1014, "Printer");
      Click(dialog, 1042);
      Click(dialog, 1094);
      Click(dialog, IDCANCEL);
    });
    CSearchDlg search(Db(), Storage(), databaseFolder);
    // The timed DoModal is passed on, so the failure check can allow for a viewer whose verdict
    // arrives only after a wait.
    const qh::testing::HandingOver call = qh::testing::TimeHandingOver([&] { search.DoModal(); });
    ASSERT_TRUE(std::filesystem::exists(report));
    // The report must exist in every case, whether or not a viewer showed it.
    EXPECT_NE(std::string::npos, ReadHostFile(report).find("charset=windows-1252"));
    if (viewer.shows) {
      EXPECT_TRUE(boxTexts.empty()) << boxTexts.front();
      EXPECT_TRUE(qh::widgets::testing::ReportReachedTheBrowser(opened, report));
    } else {
      EXPECT_TRUE(qh::widgets::testing::FailureSaidOrVerdictWaitedOut(
          boxTexts,
          "The report could not be shown: no viewer could be started, or the viewer ended with an error.\r\n"
          "The report is in C:\\Quaverhouse\\Temp\\Cover.htm.",
          environment, call));
      EXPECT_FALSE(std::filesystem::exists(opened));
    }
  }
}

// Two 0.3-second previews; the wait below shows whether the end of the first moves the selection
// on by itself.
TEST_F(SearchDialogTest, PreviewsRunOnThroughTheList) {
  if (!HaveTool("sox")) GTEST_SKIP() << "sox missing";
  LONG first = AddSong({.name = "Preview A", .artist = "Listener"});
  LONG second = AddSong({.name = "Preview B", .artist = "Listener"});
  ASSERT_TRUE(MakeMediaFile(first, ' ', 0.3));
  ASSERT_TRUE(MakeMediaFile(second, ' ', 0.3));
  OnDialog(IDD_SEARCH, [](CDialog& dialog) {
    auto& search = static_cast<CSearchDlg&>(dialog);
    Type(dialog, 1014, "Listener");
    Click(dialog, 1042);
    ASSERT_EQ(2u, RowsOf(dialog, 1041, 1).size());
    Click(dialog, 1012);
    EXPECT_TRUE(search.IsPreviewPlaying());
    auto* list = static_cast<CListCtrl*>(dialog.GetDlgItem(1041));
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polls for up to 10 seconds, settling pending work and sleeping 20 ms between checks, until
    // row 1 is selected.
    while (list->GetNextItem(-1, LVNI_SELECTED) != 1 && std::chrono::steady_clock::now() < end) {
      Settle();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(1, list->GetNextItem(-1, LVNI_SELECTED)) << "the end of the first song plays the second";
    Click(dialog, 1013);
    // The click on 1013 must stop the preview that moved on to the second song.
    EXPECT_FALSE(search.IsPreviewPlaying());
    Click(dialog, IDCANCEL);
  });
  CSearchDlg search(Db(), Storage(), databaseFolder);
  search.DoModal();
  // The ternary keeps boxTexts[0] from being read when the vector is empty.
  EXPECT_TRUE(boxTexts.empty()) << (boxTexts.empty() ? "" : boxTexts[0]);
}

// No media file is made for Danny Boy, so the preview puts up exactly one box, whose text begins
// with "DX Err ".
TEST_F(SearchDialogTest, APreviewWithoutItsFileSaysWhy) {
  OnDialog(IDD_SEARCH, [](CDialog& dialog) {
    Type(dialog, 1014, "O'Brien");
    Click(dialog, 1042);
    Click(dialog, 1012);
    Click(dialog, IDCANCEL);
  });
  CSearchDlg search(Db(), Storage(), databaseFolder);
  search.DoModal();
  ASSERT_EQ(1u, boxTexts.size());
  EXPECT_EQ(0u, boxTexts[0].find("DX Err ")) << boxTexts[0];
}

}  // namespace
}  // namespace qh::recorder::testing
