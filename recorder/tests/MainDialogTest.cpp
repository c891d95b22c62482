// The main dialog: the library summary, the disabled capture buttons, hover help, F4, the tip of the
// day at first showing and the Options that it writes back.
#include <algorithm>
#include <optional>

#include "platform/core/testing/FullSettingsDisk.h"
#include "platform/ui/gdi/BitmapResources.h"
#include "platform/ui/gdi/tests/DisplayManager.h"
#include "recorder/RecorderDlg.h"
#include "recorder/RecorderIds.h"
#include "recorder/tests/RecorderTestSupport.h"

namespace qh::recorder::testing {
namespace {

class MainDialogTest : public RecorderTest {
 protected:
  // The assertion in SetUp stops the test before its body when the recorder does not start, so no
  // dialog script runs against a recorder that is not running.
  void SetUp() override {
    RecorderTest::SetUp();
    ASSERT_TRUE(StartRecorder());
  }
};

// Seven songs: two with code ' ', one with 'V' and four with 'A', 'M', 'R' and '3'. The dialog is
// expected to show 7 in all, 3 (the two spaces plus 'V') and 4 for the rest.
TEST_F(MainDialogTest, SummaryCountsSongsByTheirCode) {
  for (char code : {' ', ' ', 'V', 'A', 'M', 'R', '3'}) AddSong({.name = "S", .artist = "A", .code = code});
  // OnDialog queues a script that runs when a dialog of that ID is shown. It is queued before
  // DoModal because DoModal does not return until the script's IDOK click has closed the dialog.
  OnDialog(IDD_RECORDER, [](CDialog& dialog) {
    EXPECT_EQ("7", TextOf(dialog, 1121));
    EXPECT_EQ("3", TextOf(dialog, 1125)) << "' ' and 'V' are uncompressed";
    EXPECT_EQ("4", TextOf(dialog, 1124)) << "'A', 'M', 'R' and '3' are compressed";
    EXPECT_NE(std::string::npos, TextOf(dialog, 1126).find("Megs free on available drives."));
    EXPECT_FALSE(IsEnabled(dialog, 1092)) << "no wave-in device";
    EXPECT_FALSE(IsEnabled(dialog, 1111)) << "no CD drive";
    EXPECT_EQ("Copyright (C) 2026 Tallowmere", TextOf(dialog, 1119));
    Snapshot(dialog, "recorder-main");
    Click(dialog, IDOK);
  });
  CRecorderDlg dialog;
  EXPECT_EQ(IDOK, dialog.DoModal());
}

// The dialog carries the program's icon (the picture the build puts beside the program) as its big and
// small icon and for dragging, and shows it while minimised.
TEST_F(MainDialogTest, HasTheProgramIconAndShowsItMinimised) {
  // An empty optional means the program bitmaps hold no picture under the dialog's icon ID; the
  // assertion then ends the test before any dialog is shown.
  const std::optional<qh::gdi::Surface> picture = qh::gdi::testing::UseProgramBitmaps(QH_PROGRAM_BITMAPS, CRecorderDlg::kIconId);
  ASSERT_TRUE(picture.has_value()) << "no icon " << CRecorderDlg::kIconId << " in " << QH_PROGRAM_BITMAPS;
  const HICON icon = app->LoadIcon(CRecorderDlg::kIconId);
  double shown = 0.0;
  OnDialog(IDD_RECORDER, [&](CDialog& dialog) {
    // The same handle from LoadIcon is expected for the big icon (TRUE), the small icon (FALSE)
    // and the WM_QUERYDRAGICON reply.
    EXPECT_EQ(dialog.GetIcon(TRUE), icon);
    EXPECT_EQ(dialog.GetIcon(FALSE), icon);
    EXPECT_EQ(reinterpret_cast<HICON>(dialog.SendMessage(WM_QUERYDRAGICON)), icon);
    // Measured while the window still exists, but checked only after the modal loop has ended and
    // the bitmap folders are cleared.
    shown = qh::gdi::testing::MinimisedIconShare(dialog.m_hWnd, *picture);
    Click(dialog, IDOK);
  });
  CRecorderDlg dialog;
  EXPECT_EQ(IDOK, dialog.DoModal());
  qh::gdi::ClearBitmapFolders();
  // Exact equality with 1.0: the whole of the icon's share must be found in the minimised window.
  EXPECT_EQ(shown, 1.0) << "the minimised dialog shows the icon centred";
}

TEST_F(MainDialogTest, HelpFollowsTheMouseAndTheStatusLineTheClick) {
  OnDialog(IDD_RECORDER, [](CDialog& dialog) {
    CWnd* search = dialog.GetDlgItem(1113);
    CWnd* help = dialog.GetDlgItem(1140);
    EXPECT_FALSE(help->IsWindowVisible());
    // Settle lets the injected move be handled before visibility is read; help control 1140 must
    // appear while 1147 stays hidden.
    qh::ui::InjectMouseAt(search->m_hWnd, WM_MOUSEMOVE, 5, 5);
    Settle();
    EXPECT_TRUE(help->IsWindowVisible());
    EXPECT_FALSE(dialog.GetDlgItem(1147)->IsWindowVisible());
    // A spot of the dialog's own background, below the summary.
    RECT free = qh::ui::DialogUnitsToPixels(300, 140, 1, 1);
    qh::ui::InjectMouseAt(dialog.m_hWnd, WM_MOUSEMOVE, free.left, free.top);
    Settle();
    EXPECT_FALSE(help->IsWindowVisible());
    ClickAt(dialog.m_hWnd, free.left, free.top);
    EXPECT_EQ("Click the appropriate button on this form to start.", TextOf(dialog, 1119));
    Click(dialog, IDOK);
  });
  CRecorderDlg dialog;
  dialog.DoModal();
}

// Two search scripts are queued because the F4 press and the 1113 click each open IDD_SEARCH once.
// The expected list has exactly two searches, so an F4 press opening the search twice would add a
// third.
TEST_F(MainDialogTest, F4OpensTheSearchOncePerPress) {
  OnDialog(IDD_SEARCH, [](CDialog& dialog) { Click(dialog, IDCANCEL); });
  OnDialog(IDD_SEARCH, [](CDialog& dialog) { Click(dialog, IDCANCEL); });
  OnDialog(IDD_RECORDER, [](CDialog& dialog) {
    PressKey(VK_F4);
    Click(dialog, 1113);
    Click(dialog, IDOK);
  });
  CRecorderDlg dialog;
  dialog.DoModal();
  EXPECT_EQ((std::vector<UINT>{IDD_RECORDER, IDD_SEARCH, IDD_SEARCH}), shownDialogs);
}

TEST_F(MainDialogTest, TipOfTheDayAtFirstShowingUnlessSwitchedOff) {
  // StartUp 0 lets the tip appear. The tip script's 1001 click is expected to leave StartUp at 1
  // (checked after the first dialog).
  EXPECT_TRUE(app->WriteProfileInt("Tip", "StartUp", 0));
  OnDialog(IDD_TIP, [](CDialog& dialog) {
    EXPECT_EQ("Tips file does not exist in the prescribed directory", TextOf(dialog, 1004));
    EXPECT_FALSE(IsEnabled(dialog, 1002));
    Click(dialog, 1001);  // switches the tips off
    Click(dialog, IDOK);
  });
  // One recorder script per DoModal below; the tip appears only before the first.
  OnDialog(IDD_RECORDER, [](CDialog& dialog) { Click(dialog, IDOK); });
  OnDialog(IDD_RECORDER, [](CDialog& dialog) { Click(dialog, IDOK); });
  {
    CRecorderDlg first;
    first.DoModal();
  }
  EXPECT_EQ(1, static_cast<int>(app->GetProfileInt("Tip", "StartUp", 0)));
  CRecorderDlg second;
  second.DoModal();
  // The tip opens as the main dialog first appears, before the user can touch it.
  EXPECT_EQ((std::vector<UINT>{IDD_TIP, IDD_RECORDER, IDD_RECORDER}), shownDialogs);
}

// Options opens twice through button 1115. The first is cancelled after an edit and a 1151 click;
// the second empties the server and is confirmed with OK.
TEST_F(MainDialogTest, OptionsAreWrittenOnOkOnly) {
  OnDialog(IDD_OPTIONS, [](CDialog& dialog) {
    EXPECT_FALSE(IsEnabled(dialog, 1070)) << "no CD drive";
    Type(dialog, 1279, "cddb.example.net");
    Click(dialog, 1151);
    Click(dialog, IDCANCEL);
  });
  OnDialog(IDD_OPTIONS, [](CDialog& dialog) {
    // The cancelled edit is not kept: the second Options shows the default server, not the typed
    // one.
    EXPECT_EQ("gnudb.gnudb.org", TextOf(dialog, 1279));
    Type(dialog, 1279, "");
    Click(dialog, IDOK);
  });
  OnDialog(IDD_RECORDER, [](CDialog& dialog) {
    Click(dialog, 1115);
    Click(dialog, 1115);
    Click(dialog, IDOK);
  });
  CRecorderDlg dialog;
  dialog.DoModal();
  EXPECT_EQ("gnudb.gnudb.org", app->GetProfileString("Recorder", "CddbServer", "").str())
      << "an emptied server stores the default";
  // The fallback 7 tells a missing key apart from a stored 1, so this proves the OK wrote StartUp.
  EXPECT_EQ(1, static_cast<int>(app->GetProfileInt("Tip", "StartUp", 7))) << "the box started unchecked";
}

// The settings store on a full disk: the options chosen are not taken, the box says so and why, and the
// next Options shows what the store still holds.
TEST_F(MainDialogTest, OptionsTheStoreCannotTakeAreSaidAndLeftAsTheyWere) {
  // Written while the disk still has room, so the store holds a known value before it fills.
  ASSERT_TRUE(app->WriteProfileString("Recorder", "CddbServer", "old.example.net"));
  // Without a mounted disk the test is skipped, not failed; before is the store's exact text for
  // the byte comparison at the end.
  qh::testing::FullSettingsDisk disk(sandbox->HostPath("small"));
  if (!disk.Mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
  const std::string before = disk.StoreText();
  OnDialog(IDD_OPTIONS, [](CDialog& dialog) {
    Type(dialog, 1279, "cddb.example.net");
    Click(dialog, IDOK);
  });
  OnDialog(IDD_OPTIONS, [](CDialog& dialog) {
    EXPECT_EQ("old.example.net", TextOf(dialog, 1279));
    Click(dialog, IDCANCEL);
  });
  OnDialog(IDD_RECORDER, [](CDialog& dialog) {
    Click(dialog, 1115);
    Click(dialog, 1115);
    Click(dialog, IDOK);
  });
  // Earlier messages are dropped so that only the box from this run is compared.
  boxTexts.clear();
  CRecorderDlg dialog;
  dialog.DoModal();
  EXPECT_EQ(boxTexts, std::vector<std::string>{"The settings could not be saved in " + disk.StorePath() +
                                               ": the disk is full. They are as they were before."});
  EXPECT_EQ(disk.StoreText(), before);
}

// The capture buttons open their own dialogs: Compress its dialog, Upload the remote server's set-up.
TEST_F(MainDialogTest, CaptureButtonsOpenTheirDialogs) {
  // Captured inside the Compress script and compared after DoModal, once every dialog has closed.
  std::string compressCount;
  OnDialog(IDD_COMPRESS, [&](CDialog& dialog) {
    compressCount = TextOf(dialog, 1101);
    Click(dialog, IDCANCEL);
  });
  OnDialog(IDD_UPLOAD_SETUP, [](CDialog& dialog) { Click(dialog, IDCANCEL); });
  OnDialog(IDD_RECORDER, [](CDialog& dialog) {
    Click(dialog, 1117);
    Click(dialog, 1180);
    Click(dialog, IDOK);
  });
  CRecorderDlg dialog;
  dialog.DoModal();
  EXPECT_TRUE(boxTexts.empty()) << boxTexts.front();
  EXPECT_EQ("0 songs to be compressed", compressCount);
  // std::find over the shown IDs: the upload set-up must appear and the upload itself must not.
  EXPECT_NE(shownDialogs.end(), std::find(shownDialogs.begin(), shownDialogs.end(), static_cast<UINT>(IDD_UPLOAD_SETUP)));
  EXPECT_EQ(shownDialogs.end(), std::find(shownDialogs.begin(), shownDialogs.end(), static_cast<UINT>(IDD_UPLOAD)))
      << "a cancelled set-up uploads nothing";
}

}  // namespace
}  // namespace qh::recorder::testing
