// The options sheet driven as staff use it: pages switched by their tabs, values typed and ticked, the
// Edit Stream dialog, storage volumes added; the settings written and the refusals with their messages.
#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <utility>
#include <functional>
#include <map>

#include "dblib/Song.h"
#include "dblib/Storage.h"
#include "jukebox/app/LibraryEdits.h"
#include "jukebox/app/dialogs/DlgOptMain.h"
#include "jukebox/app/dialogs/EditStreamDlg.h"
#include "jukebox/app/dialogs/JukeboxProfile.h"
#include "jukebox/app/dialogs/tests/MediaDialogsTestSupport.h"
#include "platform/core/FileApi.h"
#include "platform/dao/DaoDatabase.h"
#include "platform/media/DShow.h"
#include "platform/media/DeviceEnum.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Input.h"
#include "platform/ui/gdi/Png.h"
#include "platform/ui/gdi/Snapshot.h"
#include "platform/ui/tests/FocusCues.h"
#include "platform/core/testing/RunShell.h"

namespace media_dialogs_test {
namespace {

// The positions of the six pages in tab order, as GetActiveIndex and GetPage number them.
constexpr int kGeneral = 0, kStreams = 1, kExternal = 2, kStorage = 3, kLogs = 4, kStartup = 5;

// Two wave-file renderers give the Edit Stream dialog sound devices to list. The dialog answerer
// runs `sheetScript` on the options sheet and `streamScript` on the Edit Stream dialog. A window a
// script leaves open is cancelled so that the run can return.
class OptionsSheetTest : public MediaDialogsTest {
 protected:
  void SetUp() override {
    MediaDialogsTest::SetUp();
    qh::media::RegisterWaveFileRenderer("Bar Speakers", Host("bar.wav"));
    qh::media::RegisterWaveFileRenderer("Patio Speakers", Host("patio.wav"));
    qh::ui::SetDialogAnswerer([this](CWnd& window) {
      Settle();
      // The answerer is called for each modal window. The sheet is recognised by its own class;
      // any other dialog must be Edit Stream.
      if (auto* sheet = dynamic_cast<CDlgOptMain*>(&window)) {
        sheetScript(*sheet);
        Settle();
        if (sheet->ContinueModal()) {
          ADD_FAILURE() << "the sheet script left the sheet open";
          sheet->EndDialog(IDCANCEL);
        }
      } else if (auto* dialog = dynamic_cast<CDialog*>(&window)) {
        ASSERT_EQ(dialog->m_nTemplateId, CEditStreamDlg::IDD);
        ASSERT_TRUE(streamScript) << "the Edit Stream dialog opened without a script";
        // `std::exchange` clears the script before it runs. An unexpected second Edit Stream then
        // fails the check above instead of replaying the first script.
        auto script = std::exchange(streamScript, nullptr);
        script(*dialog);
        Settle();
        // A dialog the script left open is cancelled, so the sheet script that clicked Edit
        // carries on.
        if (dialog->ContinueModal()) dialog->EndDialog(IDCANCEL);
      }
    });
  }
  void TearDown() override {
    // The renderers are removed so later tests start without these devices.
    qh::media::ClearWaveFileRenderers();
    MediaDialogsTest::TearDown();
  }

  // Each call builds a fresh sheet from `options`. The OK and Cancel test shows values are copied
  // back only on OK.
  INT_PTR RunSheet() {
    CDlgOptMain sheet;
    return sheet.Run(options);
  }
  static void ClickTab(CDlgOptMain& sheet, int index) {
    CTabCtrl* tabs = sheet.GetTabControl();
    RECT rect{};
    ASSERT_TRUE(tabs->GetItemRect(index, &rect));
    // Injects a real press and release 5 pixels inside the tab. This makes the sheet's own page
    // change run, including any refusal to leave an invalid page.
    qh::ui::InjectMouseAt(tabs->m_hWnd, WM_LBUTTONDOWN, rect.left + 5, rect.top + 5, MK_LBUTTON);
    qh::ui::InjectMouseAt(tabs->m_hWnd, WM_LBUTTONUP, rect.left + 5, rect.top + 5);
    Settle();
  }
  static CPropertyPage& Page(CDlgOptMain& sheet, int index) { return *sheet.GetPage(index); }
  static void PressOk(CDlgOptMain& sheet) {
    sheet.SendMessage(WM_COMMAND, IDOK);
    Settle();
  }
  // "<unset>" tells an entry that was never written apart from one written as empty.
  static CString Profile(const char* entry) { return JukeboxProfile().GetProfileString("Jukebox", entry, "<unset>"); }

  JukeboxOptions options;
  std::function<void(CDlgOptMain&)> sheetScript;
  std::function<void(CDialog&)> streamScript;
};

// Every page shows its controls in the sheet's picture as soon as its tab is clicked: each visible
// control's place holds more than the page's face colour, lists and empty boxes too (the Startup page's
// list). With QH_DIALOG_SNAPSHOT_DIR set, the
// pictures go there (scripts/dialog-snapshots.sh refreshes docs/images that way).
TEST_F(OptionsSheetTest, EveryPageShowsItsControlsInTheSheetsPicture) {
  // Non-empty values give the General and External pages text to draw in their boxes.
  options.cddbServer = "cddb.example.org";
  options.socketNumber = 12130;
  options.webControlEnable = 1;
  options.errorMessageBox = 1;
  int pagesSeen = 0;
  sheetScript = [&](CDlgOptMain& sheet) {
    for (int index = 0; index < sheet.GetPageCount(); ++index) {
      ClickTab(sheet, index);
      ASSERT_EQ(sheet.GetActiveIndex(), index);
      std::optional<qh::gdi::Surface> picture = qh::gdi::SnapshotWindow(sheet.m_hWnd);
      ASSERT_TRUE(picture);
      CPropertyPage& page = Page(sheet, index);
      RECT sheetRect{};
      sheet.GetWindowRect(&sheetRect);
      const qh::gdi::Pixel face = qh::gdi::PixelFromColor(GetSysColor(COLOR_BTNFACE));
      int controls = 0, blank = 0;
      for (HWND control = ::GetWindow(page.m_hWnd, GW_CHILD); control; control = ::GetWindow(control, GW_HWNDNEXT)) {
        // Every visible control draws something (a frame, a box, its text), but a label without text.
        char className[32] = {};
        ::GetClassName(control, className, sizeof className);
        // Static labels with no text draw nothing on the page's face colour, so they are left out
        // of both counts.
        const bool emptyLabel = strcasecmp(className, "Static") == 0 && ::GetWindowTextLength(control) == 0;
        if (!::IsWindowVisible(control) || emptyLabel) continue;
        RECT rect{};
        ::GetWindowRect(control, &rect);
        ++controls;
        int ink = 0;
        // The control's screen rectangle is shifted by the sheet's screen origin to get picture
        // coordinates. `contains` drops any pixels that fall outside the picture.
        for (int y = rect.top - sheetRect.top; y < rect.bottom - sheetRect.top; ++y)
          for (int x = rect.left - sheetRect.left; x < rect.right - sheetRect.left; ++x)
            ink += picture->contains(x, y) && picture->at(x, y) != face;
        // A control counts as blank only when every pixel in its place is the face colour.
        blank += ink == 0;
      }
      EXPECT_GT(controls, 0) << "page " << index;
      EXPECT_EQ(blank, 0) << "page " << index << ": " << blank << " of " << controls << " controls not drawn";
      ++pagesSeen;
      if (const char* folder = std::getenv("QH_DIALOG_SNAPSHOT_DIR")) {
        CString caption = page.GetCaption();
        // For example, page index 1 with a caption "A/B" is written as "options-2-A-B.png".
        // Spaces, ampersands and slashes all become dashes.
        std::string name = "options-" + std::to_string(index + 1) + "-" + std::string(caption.GetString()) + ".png";
        std::replace_if(name.begin(), name.end(), [](char c) { return c == ' ' || c == '&' || c == '/'; }, '-');
        std::string error;
        EXPECT_TRUE(qh::gdi::WritePng(*picture, std::string(folder) + "/" + name, &error)) << error;
      }
    }
    sheet.EndDialog(IDCANCEL);
  };
  RunSheet();
  // All six pages must have been clicked and checked. Fewer would mean an assertion cut the loop
  // short.
  EXPECT_EQ(pagesSeen, 6);
}

// The page keys turn the sheet's pages from whatever control of a page holds the focus, round at both
// ends; the tab strip, the Streams list with no row chosen and the Startup page's empty list show the
// focus when they hold it.
TEST_F(OptionsSheetTest, ThePageKeysTurnThePagesRoundAndTheFocusShowsOnTheTabsAndTheLists) {
  options.cddbServer = "cddb.example.org";
  options.socketNumber = 12130;
  options.webControlEnable = 1;
  struct PageKey {
    const char* name;
    bool shift;
    UINT key;
    int pageAfter;
  };
  // Starting on General: Ctrl+Tab goes to Streams, Ctrl+PageDown to External, Ctrl+Shift+Tab back
  // to Streams and Ctrl+PageUp to General. The last four keys wrap: Ctrl+PageUp to Startup,
  // Ctrl+Tab to General, Ctrl+Shift+Tab to Startup and Ctrl+PageDown to General.
  const PageKey keys[] = {
      {"Ctrl+Tab", false, VK_TAB, kStreams},        {"Ctrl+PageDown", false, VK_NEXT, kExternal},
      {"Ctrl+Shift+Tab", true, VK_TAB, kStreams},   {"Ctrl+PageUp", false, VK_PRIOR, kGeneral},
      {"Ctrl+PageUp", false, VK_PRIOR, kStartup},   {"Ctrl+Tab", false, VK_TAB, kGeneral},
      {"Ctrl+Shift+Tab", true, VK_TAB, kStartup},   {"Ctrl+PageDown", false, VK_NEXT, kGeneral},
  };
  // Ctrl, and Shift when needed, are held around the key and released in reverse order, as a
  // keyboard would send them.
  const auto press = [](const PageKey& key) {
    qh::ui::InjectKey(VK_CONTROL, true);
    if (key.shift) qh::ui::InjectKey(VK_SHIFT, true);
    qh::ui::InjectKey(key.key, true);
    qh::ui::InjectKey(key.key, false);
    if (key.shift) qh::ui::InjectKey(VK_SHIFT, false);
    qh::ui::InjectKey(VK_CONTROL, false);
    Settle();
  };
  // The tab control's picture holds the page over its display area too: its tabs are the rows above.
  const auto showsFocus = [](HWND control, int below = -1) {
    std::optional<qh::gdi::Surface> picture = qh::gdi::SnapshotWindow(control);
    return picture && qh::ui::test::HasDottedLine(*picture, below);
  };
  sheetScript = [&](CDlgOptMain& sheet) {
    ASSERT_EQ(sheet.GetActiveIndex(), kGeneral);
    for (std::size_t i = 0; i < std::size(keys); ++i) {
      press(keys[i]);
      EXPECT_EQ(sheet.GetActiveIndex(), keys[i].pageAfter) << "after key " << i << ", " << keys[i].name;
    }
    // On the Streams page the keyboard is on its list, whose rows carry no device on a fresh store and
    // none of which has been chosen: the frame shows on the first row.
    press(keys[0]);
    ASSERT_EQ(sheet.GetActiveIndex(), kStreams);
    HWND streams = Page(sheet, kStreams).GetDlgItem(DlgOptZones::kList)->GetSafeHwnd();
    ASSERT_EQ(::GetFocus(), streams);
    EXPECT_TRUE(showsFocus(streams)) << "the Streams list shows no focus";
    // `keys[3]` (Ctrl+PageUp) returns to General, and `keys[4]` (Ctrl+PageUp again) wraps round to
    // Startup.
    press(keys[3]);
    // On the Startup page the keyboard is on its list, empty on a fresh store.
    press(keys[4]);
    ASSERT_EQ(sheet.GetActiveIndex(), kStartup);
    HWND list = Page(sheet, kStartup).GetDlgItem(DlgOptStartup2::kList)->GetSafeHwnd();
    ASSERT_EQ(::GetFocus(), list);
    ASSERT_EQ(::SendMessage(list, LVM_GETITEMCOUNT, 0, 0), 0);
    EXPECT_TRUE(showsFocus(list)) << "the empty list shows no focus";
    // On the tab strip the chosen tab shows it, and keeps it while the keys turn the pages.
    HWND tabs = sheet.GetTabControl()->GetSafeHwnd();
    RECT tab{};
    ASSERT_TRUE(sheet.GetTabControl()->GetItemRect(0, &tab));
    // Before it has the focus, the tab strip must show no dotted frame. This guards against the
    // check passing on any picture.
    EXPECT_FALSE(showsFocus(tabs, tab.bottom)) << "the tab strip shows a focus it does not have";
    ::SetFocus(tabs);
    Settle();
    EXPECT_TRUE(showsFocus(tabs, tab.bottom)) << "the tab strip shows no focus";
    EXPECT_FALSE(showsFocus(list)) << "the list still shows the focus it lost";
    // Ctrl+Tab from Startup wraps round to General, while the focus stays on the tab strip rather
    // than moving to the new page.
    press(keys[0]);
    EXPECT_EQ(sheet.GetActiveIndex(), kGeneral);
    EXPECT_EQ(::GetFocus(), tabs);
    EXPECT_TRUE(showsFocus(tabs, tab.bottom)) << "the tab strip lost its focus mark with the page";
    sheet.EndDialog(IDCANCEL);
  };
  EXPECT_EQ(RunSheet(), IDCANCEL);
}

TEST_F(OptionsSheetTest, OkCopiesThePagesValuesBackAndCancelLeavesThemAlone) {
  options.cddbServer = "cddb.example.org";
  options.socketNumber = 12130;
  options.webControlEnable = 1;
  options.errorMessageBox = 1;
  options.compressOnExit = 0;
  sheetScript = [](CDlgOptMain& sheet) {
    EXPECT_EQ(sheet.GetPageCount(), 6);
    EXPECT_EQ(TextOf(Page(sheet, kGeneral), DlgOptGeneral::kCddbServer), "cddb.example.org");
    Type(Page(sheet, kGeneral), DlgOptGeneral::kCddbServer, "freedb.venue.lan");
    // `compressOnExit` starts at 0, so one click ticks it and OK writes 1.
    Click(Page(sheet, kGeneral), DlgOptGeneral::kCompressOnExit);
    ClickTab(sheet, kExternal);
    ASSERT_EQ(sheet.GetActiveIndex(), kExternal);
    Type(Page(sheet, kExternal), DlgOptWeb::kSocketNumber, "8080");
    PressOk(sheet);
  };
  ASSERT_EQ(RunSheet(), IDOK);
  EXPECT_EQ(options.cddbServer.str(), "freedb.venue.lan");
  EXPECT_EQ(options.compressOnExit, 1);
  EXPECT_EQ(options.socketNumber, 8080);

  // The second run starts from the options the first run wrote back, so Cancel must leave
  // "freedb.venue.lan" in place.
  sheetScript = [](CDlgOptMain& sheet) {
    Type(Page(sheet, kGeneral), DlgOptGeneral::kCddbServer, "elsewhere");
    sheet.SendMessage(WM_COMMAND, IDCANCEL);
  };
  ASSERT_EQ(RunSheet(), IDCANCEL);
  EXPECT_EQ(options.cddbServer.str(), "freedb.venue.lan");
}

TEST_F(OptionsSheetTest, AnEmptyCddbServerKeepsTheUserOnTheGeneralPage) {
  options.cddbServer = "cddb.example.org";
  sheetScript = [](CDlgOptMain& sheet) {
    Type(Page(sheet, kGeneral), DlgOptGeneral::kCddbServer, "");
    // The empty server blocks leaving General, which shows the box once. Pressing OK blocks again
    // and shows it a second time, hence the two identical texts below.
    ClickTab(sheet, kLogs);
    EXPECT_EQ(sheet.GetActiveIndex(), kGeneral);
    PressOk(sheet);
    EXPECT_TRUE(sheet.ContinueModal());
    // Cancel closes the sheet without running the page's validation.
    sheet.SendMessage(WM_COMMAND, IDCANCEL);
  };
  ASSERT_EQ(RunSheet(), IDCANCEL);
  // The default the recorder shares (recorder/capture/CddbProtocol.h).
  const std::string expected = "You must provide the address of the FreeDB server (defaults to gnudb.gnudb.org)";
  EXPECT_EQ(boxTexts, (std::vector<std::string>{expected, expected}));
}

struct PortCase {
  const char* typed;
  bool accepted;
};

class PortNumberTest : public OptionsSheetTest, public ::testing::WithParamInterface<PortCase> {};

// The bounds 1 and 32767 are taken. 0 and 32768 are each refused with exactly one box, and the old
// 12130 is kept.
TEST_P(PortNumberTest, OnlyPortsFrom1To32767AreTaken) {
  options.webControlEnable = 1;
  options.socketNumber = 12130;
  options.cddbServer = "cddb.example.org";
  sheetScript = [](CDlgOptMain& sheet) {
    ClickTab(sheet, kExternal);
    Type(Page(sheet, kExternal), DlgOptWeb::kSocketNumber, GetParam().typed);
    PressOk(sheet);
    // A refused port leaves the sheet open, so Cancel is sent to let RunSheet return.
    if (sheet.ContinueModal()) sheet.SendMessage(WM_COMMAND, IDCANCEL);
  };
  const INT_PTR result = RunSheet();
  if (GetParam().accepted) {
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(options.socketNumber, std::atoi(GetParam().typed));
    EXPECT_TRUE(boxTexts.empty());
  } else {
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(options.socketNumber, 12130);
    ASSERT_EQ(boxTexts.size(), 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(Ports, PortNumberTest,
                         ::testing::Values(PortCase{"0", false}, PortCase{"32768", false}, PortCase{"1", true},
                                           PortCase{"32767", true}));

TEST_F(OptionsSheetTest, ThePortFollowsTheExternalControlCheck) {
  options.webControlEnable = 0;
  options.cddbServer = "cddb.example.org";
  sheetScript = [](CDlgOptMain& sheet) {
    ClickTab(sheet, kExternal);
    // The port box is disabled while external control is off, and a single click on the check
    // enables it.
    EXPECT_FALSE(IsEnabled(Page(sheet, kExternal), DlgOptWeb::kSocketNumber));
    Click(Page(sheet, kExternal), DlgOptWeb::kWebEnable);
    EXPECT_TRUE(IsEnabled(Page(sheet, kExternal), DlgOptWeb::kSocketNumber));
    PressOk(sheet);
  };
  ASSERT_EQ(RunSheet(), IDOK);
  EXPECT_EQ(options.webControlEnable, 1);
}

TEST_F(OptionsSheetTest, TheLogPageRefusesAShortPathAndNoWayToReportErrors) {
  options.cddbServer = "cddb.example.org";
  options.errorLog = 1;
  options.errorMessageBox = 1;
  options.errorLogPath = "C:";
  sheetScript = [](CDlgOptMain& sheet) {
    ClickTab(sheet, kLogs);
    CPropertyPage& logs = Page(sheet, kLogs);
    PressOk(sheet);  // two characters: refused
    EXPECT_TRUE(sheet.ContinueModal());
    Type(logs, DlgOptLog::kErrorLogPath, "C:\\");
    // Unticking the error log disables both its path box and Browse.
    Click(logs, DlgOptLog::kErrorLog);
    EXPECT_FALSE(IsEnabled(logs, DlgOptLog::kErrorLogPath));
    EXPECT_FALSE(IsEnabled(logs, DlgOptLog::kBrowse));
    // With the message box also unticked there is no way left to report errors, so OK is refused.
    Click(logs, DlgOptLog::kErrorMessageBox);
    PressOk(sheet);  // neither way of reporting: refused
    EXPECT_TRUE(sheet.ContinueModal());
    // Ticking the log again makes OK succeed with the log alone, which is why `errorMessageBox`
    // ends at 0.
    Click(logs, DlgOptLog::kErrorLog);
    PressOk(sheet);
  };
  ASSERT_EQ(RunSheet(), IDOK);
  EXPECT_EQ(options.errorLog, 1);
  EXPECT_EQ(options.errorMessageBox, 0);
  EXPECT_EQ(options.errorLogPath.str(), "C:\\");
  ASSERT_EQ(boxTexts.size(), 2u);
  EXPECT_EQ(boxTexts[0], "You must provide a path for the error log");
  // `rfind(text, 0) == 0` is a starts-with check, so only the first sentence of the longer message
  // is pinned down.
  EXPECT_EQ(boxTexts[1].rfind("You have disabled both the Message Box and Error Log options.", 0), 0u);
}

// A folder that does not exist would send the log to the start directory's Logs without a word:
// refused on OK with a message that names it, taken once it exists.
TEST_F(OptionsSheetTest, TheLogPageRefusesAFolderThatDoesNotExist) {
  options.cddbServer = "cddb.example.org";
  options.errorLog = 1;
  options.errorMessageBox = 1;
  options.errorLogPath = "C:\\";
  sheetScript = [this](CDlgOptMain& sheet) {
    ClickTab(sheet, kLogs);
    CPropertyPage& logs = Page(sheet, kLogs);
    Type(logs, DlgOptLog::kErrorLogPath, "C:\\Venue\\Logs");
    PressOk(sheet);
    EXPECT_TRUE(sheet.ContinueModal());
    EXPECT_EQ(sheet.GetActiveIndex(), kLogs);
    // Host maps the sheet's C: drive onto a directory of the test sandbox. Creating the folder
    // there makes the same typed path pass on the second OK.
    std::filesystem::create_directories(Host("C/Venue/Logs"));
    PressOk(sheet);
  };
  ASSERT_EQ(RunSheet(), IDOK);
  EXPECT_EQ(options.errorLogPath.str(), "C:\\Venue\\Logs");
  // Only the first OK shows a box; the second is accepted without one.
  EXPECT_EQ(boxTexts, (std::vector<std::string>{
                         "The error log folder C:\\Venue\\Logs does not exist. Create it first, or choose an existing folder."}));
}

TEST_F(OptionsSheetTest, BrowseFillsTheSlideshowFolderAndACancelKeepsIt) {
  options.cddbServer = "cddb.example.org";
  options.randomPicPath = "C:\\Pictures";
  std::vector<std::string> titles;
  std::filesystem::create_directories(Host("C/Slides"));
  // The answers are taken in order. The empty first answer stands for a cancelled browse and
  // leaves "C:\Pictures"; the second fills "C:\Slides". Once the answers run out, further browses
  // also get an empty answer.
  std::vector<std::string> answers = {"", "C:\\Slides"};
  qh::ui::SetFolderAnswerer([&](const qh::ui::FolderRequest& request) {
    titles.push_back(request.title);
    if (answers.empty()) return std::string();
    std::string answer = answers.front();
    answers.erase(answers.begin());
    return answer;
  });
  sheetScript = [](CDlgOptMain& sheet) {
    Click(Page(sheet, kGeneral), DlgOptGeneral::kBrowse);
    EXPECT_EQ(TextOf(Page(sheet, kGeneral), DlgOptGeneral::kRandomPicPath), "C:\\Pictures");
    Click(Page(sheet, kGeneral), DlgOptGeneral::kBrowse);
    PressOk(sheet);
  };
  ASSERT_EQ(RunSheet(), IDOK);
  qh::ui::SetFolderAnswerer(nullptr);
  EXPECT_EQ(options.randomPicPath.str(), "C:\\Slides");
  // Both browses, the cancelled one included, open the chooser with the same title.
  EXPECT_EQ(titles, (std::vector<std::string>{"Choose a Slideshow Folder", "Choose a Slideshow Folder"}));
}

// ---- Streams ----

class StreamsPageTest : public OptionsSheetTest {
 protected:
  // Streams 1 and 2 are filled, 3 is left empty and 4 is filled. The page stops reading at stream
  // 3, so stream 4 is never loaded.
  void SetUp() override {
    OptionsSheetTest::SetUp();
    options.cddbServer = "cddb.example.org";
    EXPECT_TRUE(JukeboxProfile().WriteProfileString("Jukebox", "Zone1", "Bar Speakers"));
    EXPECT_TRUE(JukeboxProfile().WriteProfileString("Jukebox", "ZoneDesc1", "Bar"));
    EXPECT_TRUE(JukeboxProfile().WriteProfileString("Jukebox", "Zone2", "__XS:10.0.0.20"));
    EXPECT_TRUE(JukeboxProfile().WriteProfileString("Jukebox", "ZoneDesc2", "Patio"));
    // Read no further than the first empty stream.
    EXPECT_TRUE(JukeboxProfile().WriteProfileString("Jukebox", "Zone4", "Patio Speakers"));
  }
  // Each row has three columns: the stream number, its device or address, and its description.
  static std::vector<std::vector<std::string>> Rows(CDlgOptMain& sheet) {
    return RowsOf(Page(sheet, kStreams), DlgOptZones::kList, 3);
  }
};

TEST_F(StreamsPageTest, ListsTheStreamsUpToTheFirstEmptyOne) {
  sheetScript = [](CDlgOptMain& sheet) {
    ClickTab(sheet, kStreams);
    const auto rows = Rows(sheet);
    // The list holds eight rows whether or not the streams are filled.
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"1", "Bar Speakers", "Bar"}));
    EXPECT_EQ(rows[1], (std::vector<std::string>{"2", "__XS:10.0.0.20", "Patio"}));
    // Row 4 is blank although the profile holds Zone4, because reading stopped at the empty stream
    // 3.
    EXPECT_EQ(rows[3], (std::vector<std::string>{"4", "", ""}));
    sheet.SendMessage(WM_COMMAND, IDCANCEL);
  };
  EXPECT_EQ(RunSheet(), IDCANCEL);
  EXPECT_EQ(Profile("Zone4").str(), "Patio Speakers");  // cancel writes nothing
}

TEST_F(StreamsPageTest, ABoxAddressIsCheckedAndStoredBehindItsPrefix) {
  int shown = 0;
  sheetScript = [this, &shown](CDlgOptMain& sheet) {
    ClickTab(sheet, kStreams);
    // Row index 2 is stream 3, the empty one.
    ClickRow(Page(sheet, kStreams), DlgOptZones::kList, 2);
    streamScript = [&shown](CDialog& dialog) {
      ++shown;
      CString caption;
      dialog.GetWindowText(caption);
      EXPECT_EQ(caption.str(), "Edit Stream 3");
      EXPECT_TRUE(IsEnabled(dialog, CEditStreamDlg::kRenderers));  // a new stream starts on a sound device
      Click(dialog, CEditStreamDlg::kExstreamer);
      EXPECT_FALSE(IsEnabled(dialog, CEditStreamDlg::kRenderers));
      // An address with only three parts is refused with the invalid-address box, and the dialog
      // stays open.
      Type(dialog, CEditStreamDlg::kAddress, "10.0.0");  // six characters
      Type(dialog, CEditStreamDlg::kDescription, "Terrace");
      Click(dialog, IDOK);
      EXPECT_TRUE(dialog.ContinueModal());
      Type(dialog, CEditStreamDlg::kAddress, "10.0.0.7");
      // "|" is one of the refused characters, so this gives the second box.
      Type(dialog, CEditStreamDlg::kDescription, "Terrace | Bar");
      Click(dialog, IDOK);
      EXPECT_TRUE(dialog.ContinueModal());
      Type(dialog, CEditStreamDlg::kDescription, "Terrace 2");
      Click(dialog, IDOK);
    };
    Click(Page(sheet, kStreams), DlgOptZones::kEdit);
    // A box address is shown and stored with the "__XS:" prefix in front of what was typed.
    EXPECT_EQ(Rows(sheet)[2], (std::vector<std::string>{"3", "__XS:10.0.0.7", "Terrace 2"}));
    PressOk(sheet);
  };
  ASSERT_EQ(RunSheet(), IDOK);
  // Both refusals kept the same Edit Stream window open; it was never closed and reopened.
  EXPECT_EQ(shown, 1);
  ASSERT_EQ(boxTexts.size(), 2u);
  EXPECT_EQ(boxTexts[0].rfind("An invalid IP address was entered.", 0), 0u);
  EXPECT_EQ(boxTexts[1], "The following characters are not allowed: < > & ' \" * | ?");
  EXPECT_EQ(Profile("Zone3").str(), "__XS:10.0.0.7");
  EXPECT_EQ(Profile("ZoneDesc3").str(), "Terrace 2");
  EXPECT_EQ(Profile("Zone1").str(), "Bar Speakers");
  // OK writes out the list as the page shows it. Stream 4 was never read, so Zone4 is written
  // empty.
  EXPECT_EQ(Profile("Zone4").str(), "");  // the list as shown: nothing was read past stream 2
}

TEST_F(StreamsPageTest, ASoundDeviceIsChosenFromTheRenderersAndAnEmptyDescriptionRefused) {
  sheetScript = [this](CDlgOptMain& sheet) {
    ClickTab(sheet, kStreams);
    // Row 1 is stream 2, which holds a box address. The device list stays disabled until the
    // sound-device option is clicked.
    ClickRow(Page(sheet, kStreams), DlgOptZones::kList, 1);
    streamScript = [](CDialog& dialog) {
      EXPECT_EQ(TextOf(dialog, CEditStreamDlg::kAddress), "10.0.0.20");
      EXPECT_FALSE(IsEnabled(dialog, CEditStreamDlg::kRenderers));
      const auto names = ComboEntriesOf(dialog, CEditStreamDlg::kRenderers);
      EXPECT_NE(std::find(names.begin(), names.end(), "Patio Speakers"), names.end());
      Click(dialog, CEditStreamDlg::kDirectX);
      // The device's combo index is taken from the entries themselves rather than assumed.
      const int patio = static_cast<int>(std::find(names.begin(), names.end(), "Patio Speakers") - names.begin());
      Choose(dialog, CEditStreamDlg::kRenderers, patio);
      Type(dialog, CEditStreamDlg::kDescription, "");
      Click(dialog, IDOK);
      EXPECT_TRUE(dialog.ContinueModal());
      Type(dialog, CEditStreamDlg::kDescription, "Patio");
      Click(dialog, IDOK);
    };
    Click(Page(sheet, kStreams), DlgOptZones::kEdit);
    PressOk(sheet);
  };
  ASSERT_EQ(RunSheet(), IDOK);
  EXPECT_EQ(boxTexts, (std::vector<std::string>{"You must enter a description for each stream."}));
  // A sound device is stored as its plain name, without a prefix.
  EXPECT_EQ(Profile("Zone2").str(), "Patio Speakers");
}

TEST_F(StreamsPageTest, AGapBetweenStreamsIsRefusedAndTheOldListKept) {
  sheetScript = [this](CDlgOptMain& sheet) {
    ClickTab(sheet, kStreams);
    // Row 3 is stream 4. Filling it while stream 3 is empty leaves a gap, so OK is refused.
    ClickRow(Page(sheet, kStreams), DlgOptZones::kList, 3);
    streamScript = [](CDialog& dialog) {
      Type(dialog, CEditStreamDlg::kDescription, "Lounge");
      Click(dialog, IDOK);  // the first renderer
    };
    Click(Page(sheet, kStreams), DlgOptZones::kEdit);
    PressOk(sheet);
    EXPECT_TRUE(sheet.ContinueModal());
    ClickRow(Page(sheet, kStreams), DlgOptZones::kList, 3);
    Click(Page(sheet, kStreams), DlgOptZones::kClear);
    // Clearing the row removes the gap in the list, but Cancel still writes nothing. The profile
    // keeps the old Zone4, and ZoneDesc4, which was never written, stays unset.
    EXPECT_EQ(Rows(sheet)[3], (std::vector<std::string>{"4", "", ""}));
    sheet.SendMessage(WM_COMMAND, IDCANCEL);
  };
  ASSERT_EQ(RunSheet(), IDCANCEL);
  EXPECT_EQ(boxTexts, (std::vector<std::string>{"Stream Entries MUST be contiguous (with no blank entries in the middle)."}));
  EXPECT_EQ(Profile("Zone2").str(), "__XS:10.0.0.20");
  EXPECT_EQ(Profile("Zone4").str(), "Patio Speakers");
  EXPECT_EQ(Profile("ZoneDesc4").str(), "<unset>");
}

// ValidateStreamName returns true for a refused name and false for one that is taken.
TEST(StreamNameTest, RefusesTheCharactersThatBreakDocumentsAndPaths) {
  for (const char* refused : {"a<b", "a>b", "R&B", "Joe's", "say \"hi\"", "a*", "a|b", "why?"})
    EXPECT_TRUE(ValidateStreamName(refused)) << refused;
  for (const char* taken : {"Bar 2", "Patio", "Room 101"}) EXPECT_FALSE(ValidateStreamName(taken)) << taken;
}

// ---- Storage ----

class StoragePageTest : public OptionsSheetTest {
 protected:
  // The music drive's serial appears in the list as the eight hex digits "1234ABCD".
  static constexpr DWORD kMusicSerial = 0x1234ABCD;
  void SetUp() override {
    OptionsSheetTest::SetUp();
    options.cddbServer = "cddb.example.org";
    sandbox_->AddDrive('D', kMusicSerial, "MUSIC");
    // A CD drive is added so the listing test can show it is not offered as storage.
    sandbox_->AddDrive('R', 0x0000BEEF, "CDROM", DRIVE_CDROM);
    ASSERT_EQ(storage_->ScanDrives() >= 2, true);
  }
  // Opens the Storage page, runs `act`, reads the eight-column rows and cancels. Add takes effect
  // at once, so the tests below see it in the database and storage even after Cancel.
  std::vector<std::vector<std::string>> ShowStorage(std::function<void(CPropertyPage&)> act = nullptr) {
    std::vector<std::vector<std::string>> rows;
    sheetScript = [&](CDlgOptMain& sheet) {
      ClickTab(sheet, kStorage);
      if (act) act(Page(sheet, kStorage));
      rows = RowsOf(Page(sheet, kStorage), DlgOptStorage::kList, 8);
      sheet.SendMessage(WM_COMMAND, IDCANCEL);
    };
    EXPECT_EQ(RunSheet(), IDCANCEL);
    return rows;
  }
  // Chooses the music drive's row and presses Add.
  static void AddMusicDrive(CPropertyPage& page) {
    // If no row has the music serial, Add is pressed with no row chosen.
    const auto before = RowsOf(page, DlgOptStorage::kList, 8);
    for (size_t row = 0; row < before.size(); ++row)
      if (before[row][0] == "1234ABCD") ClickRow(page, DlgOptStorage::kList, static_cast<int>(row));
    Click(page, DlgOptStorage::kAdd);
  }
  // Returns a pointer into `rows`, or null when no row has that serial. It stays valid only while
  // `rows` lives.
  static const std::vector<std::string>* RowOf(const std::vector<std::vector<std::string>>& rows, const char* volser) {
    for (const auto& row : rows)
      if (row[0] == volser) return &row;
    return nullptr;
  }
};

TEST_F(StoragePageTest, ListsAvailableInUseAndMissingVolumes) {
  // 104857600 bytes is 100 × 1048576, so the missing volume's column 4 shows "100". Column 5 shows
  // "N/A" because a missing volume has nothing to measure.
  ASSERT_EQ(database_.SaveVolume(0x0BADF00D, "E", "OLD", "QHVolume", 0, 104857600), 0);
  storage_->AddVolume(0x0BADF00D, "E", "OLD", "QHVolume", 0, 104857600);
  const auto rows = ShowStorage();
  const auto* music = RowOf(rows, "1234ABCD");
  ASSERT_NE(music, nullptr);
  EXPECT_EQ((*music)[1], "D");
  EXPECT_EQ((*music)[2], "AVAIL");
  EXPECT_EQ((*music)[6], "");
  EXPECT_EQ((*music)[7], "MUSIC");
  const auto* missing = RowOf(rows, "0BADF00D");
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ((*missing)[1], "E");
  EXPECT_EQ((*missing)[2], "MISSING");
  EXPECT_EQ((*missing)[4], "100");
  EXPECT_EQ((*missing)[5], "N/A");
  EXPECT_EQ((*missing)[6], "E:\\QHVolume");
  EXPECT_EQ(RowOf(rows, "0000BEEF"), nullptr);  // a CD drive is no storage
  int inUse = 0;
  // Exactly one row is the library's own folder, marked in use.
  for (const auto& row : rows) inUse += row[2] == "INUSE" && row[6] == "C:\\Quaverhouse";
  EXPECT_EQ(inUse, 1);
}

TEST_F(StoragePageTest, AddRegistersAnAvailableDriveWithItsFolders) {
  const auto rows = ShowStorage(AddMusicDrive);
  const auto* music = RowOf(rows, "1234ABCD");
  ASSERT_NE(music, nullptr);
  EXPECT_EQ((*music)[2], "INUSE");
  EXPECT_EQ((*music)[6], "D:\\QHVolume");
  EXPECT_EQ(boxTexts, (std::vector<std::string>{"Added volume 1234ABCD (D:\\QHVolume) to the available storage device list"}));
  // Add creates the Songs, Covers and Temp folders under the new QHVolume folder.
  for (const char* folder : {"D/QHVolume/Songs", "D/QHVolume/Covers", "D/QHVolume/Temp"})
    EXPECT_TRUE(std::filesystem::is_directory(Host(folder))) << folder;
  CString letter, label, path;
  LONG high = 0, low = 0;
  ASSERT_EQ(database_.GetVolume(kMusicSerial, letter, label, path, high, low), 1);
  // The library keeps the folder below the drive's root; the root is the letter with it.
  EXPECT_EQ(letter.str(), "D");
  EXPECT_EQ(path.str(), "QHVolume");
  EXPECT_EQ(storage_->GetRootPath(kMusicSerial).str(), "D:\\QHVolume");
}

TEST_F(StoragePageTest, AVolumeAddedOnThePageHoldsSongsThatPlayAfterARestart) {
  ShowStorage(AddMusicDrive);
  ASSERT_EQ(boxTexts.size(), 1u);
  // The restart: the library opened again and its volumes read as start-up reads them.
  storage_.reset();
  database_.Close();
  tQHDb database;
  ASSERT_EQ(database.Open("C:\\Quaverhouse\\Quaverhouse.qhd", FALSE, FALSE), 1);
  tStorage storage(database.GetDatabase());
  ASSERT_EQ(storage.Init(database.GetExpectedVersion(), "C:\\Quaverhouse"), 0);
  ASSERT_TRUE(AddLibraryVolumes(database, storage));
  ASSERT_EQ(storage.GetRootPath(kMusicSerial).str(), "D:\\QHVolume");
  // A song stored on the volume is found where it was written and its sound opens for playing.
  const std::string wav = Host("C/tone.wav");
  // Shell tools make a one-second 440 Hz stereo tone as a wave file, then encode it to an MP3 at
  // 128 kbit/s.
  ASSERT_TRUE(qh::testing::ShellSucceeds("sox -q -n -r 44100 -c 2 '" + wav + "' synth 1 sine 440 && lame --quiet -b 128 '" + wav +
                         "' '" + Host("C/tone.mp3") + "'"));
  tSong song;
  song.Attach(&database, &storage);
  ASSERT_EQ(song.ScanMp3File("C:\\tone.mp3", TRUE), 0);
  // Compression 'R' with this volume's serial places the song file on the new volume.
  // "D:\QHVolume\Songs\" is 18 characters, hence Left(18) and Mid(18).
  song.SetSongCompression('R');
  song.SetSongVolser(kMusicSerial);
  ASSERT_GT(song.Add(), 0);
  const CString stored = song.GetMediaFileName();
  EXPECT_EQ(stored.Left(18).str(), "D:\\QHVolume\\Songs\\");
  // With TRUE, CopyFile will not overwrite, so it must succeed at a name the library has not
  // already used.
  ASSERT_TRUE(CopyFile("C:\\tone.mp3", stored.GetString(), TRUE)) << stored.str();
  EXPECT_TRUE(std::filesystem::is_regular_file(Host("D/QHVolume/Songs/" + stored.Mid(18).str())));
  void* object = nullptr;
  // A DirectShow filter graph that adds the stored file as a source shows the path the library
  // gave opens for playing.
  ASSERT_EQ(CoCreateMediaObject(CLSID_FilterGraph, IID_IGraphBuilder, &object), S_OK);
  auto* graph = static_cast<IGraphBuilder*>(object);
  IBaseFilter* source = nullptr;
  EXPECT_EQ(graph->AddSourceFilter(stored.GetString(), stored.GetString(), &source), S_OK);
  if (source != nullptr) source->Release();
  graph->Release();
  database.Close();
}

TEST_F(StoragePageTest, ADriveWithTheFolderAlreadyThereIsNotRegistered) {
  // A QHVolume folder already on the drive makes Add fail. Neither the database nor the storage
  // keeps the volume.
  std::filesystem::create_directories(Host("D/QHVolume"));
  ShowStorage(AddMusicDrive);
  EXPECT_EQ(boxTexts, (std::vector<std::string>{"Error when adding storage device."}));
  CString letter, label, path;
  LONG high = 0, low = 0;
  EXPECT_EQ(database_.GetVolume(kMusicSerial, letter, label, path, high, low), 0);
  EXPECT_TRUE(storage_->GetRootPath(kMusicSerial).IsEmpty());
}

TEST_F(StoragePageTest, AFailedDatabaseSaveLeavesTheVolumeUnregisteredEverywhere) {
  // The volume list cannot be written any more.
  database_.GetDatabase()->Execute("DROP TABLE VolserList");
  ShowStorage(AddMusicDrive);
  EXPECT_EQ(boxTexts, (std::vector<std::string>{"Error when adding storage device."}));
  EXPECT_TRUE(storage_->GetRootPath(kMusicSerial).IsEmpty());
}

TEST_F(StoragePageTest, AnInUseRowCannotBeAdded) {
  ShowStorage([](CPropertyPage& page) {
    const auto before = RowsOf(page, DlgOptStorage::kList, 8);
    for (size_t row = 0; row < before.size(); ++row)
      if (before[row][2] == "INUSE") ClickRow(page, DlgOptStorage::kList, static_cast<int>(row));
    Click(page, DlgOptStorage::kAdd);
  });
  EXPECT_EQ(boxTexts, (std::vector<std::string>{"Please choose a device in AVAILABLE status."}));
}

}  // namespace
}  // namespace media_dialogs_test
