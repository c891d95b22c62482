// The administrator as its user meets it: the main dialog with and without a database folder, the help
// texts under the mouse, the functions reached by their buttons, the storage dialog, pictures of both,
// and the program refusing to start beside another program of the system.
#include <gtest/gtest.h>

#include <algorithm>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <type_traits>

#include "maintenance/admin/AdminApp.h"
#include "maintenance/admin/AdminDlg.h"
#include "maintenance/admin/AdminResources.h"
#include "maintenance/admin/StorageUpdateDlg.h"
#include "dblib/DaoErrorReport.h"
#include "dblib/QHDb.h"
#include "dblib/Song.h"
#include "dblib/SongDbSchema.h"
#include "maintenance/files/tests/MaintenanceTestSupport.h"
#include "maintenance/files/tests/ProgramRun.h"
#include "platform/core/DateTime.h"
#include "platform/core/Handle.h"
#include "platform/core/NamedMutex.h"
#include "platform/core/SingleInstance.h"
#include "platform/core/StringTable.h"
#include "platform/core/testing/FullSettingsDisk.h"
#include "platform/core/testing/RefusingSettingsStore.h"
#include "platform/core/testing/RunShell.h"
#include "platform/core/testing/Sqlite3Tool.h"
#include "platform/core/testing/TestSandbox.h"
#include "platform/dao/DaoException.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/WinApp.h"
#include "platform/ui/gdi/Snapshot.h"
#include "platform/ui/gdi/BitmapResources.h"
#include "platform/ui/gdi/tests/DisplayManager.h"
#include "widgets/tests/ViewerCases.h"

using namespace qh::maint::testing;
using qh::testing::Sqlite3;
using qh::testing::ReadHostFile;
using qh::testing::WriteHostFile;

namespace {

constexpr DWORD kC = qh::testing::TestSandbox::kSystemSerial;
constexpr DWORD kOld = 0x11111111;
constexpr DWORD kNew = 0x9ABCDEF0;

void Pump(CWnd& dialog) {
  MSG msg;
  for (int round = 0; round < 50; ++round) {
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (!dialog.PreTranslateMessage(&msg)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
      }
    }
    if (!qh::ui::HasRawInput()) break;
  }
}

void Click(CWnd& dialog, UINT id) { dialog.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

// Ends a modal dialog however the checks made in it end: a failed assertion must not leave it open.
class EndsDialog {
 public:
  explicit EndsDialog(CWnd& window) : m_window(window) {}
  ~EndsDialog() { static_cast<CDialog&>(m_window).EndDialog(IDCANCEL); }

 private:
  CWnd& m_window;
};

class AdminDialogTest : public ::testing::Test {
 protected:
  // The library's errors as Ledgerkeep reports them: its start installs the box reporter.
  qh::ScopedErrorReporter reporter{qh::ui::ShowErrorInBox};
  void SetUp() override {
    std::filesystem::create_directories(sandbox.HostPath("C/Quaverhouse/Songs"));
    std::filesystem::create_directories(sandbox.HostPath("C/Quaverhouse/Backup"));
    host = sandbox.HostPath("C/Quaverhouse/Quaverhouse.qhd");
    RegisterLedgerkeepDialogs();
    app.SetRegistryKey("Tallowmere");
    qh::ui::SetMessageBoxAnswerer([this](const qh::ui::MessageBoxRequest& box) {
      boxes.push_back(box.text);
      return answer != 0 ? answer : box.defaultButton;
    });
  }
  void TearDown() override {
    qh::ui::SetMessageBoxAnswerer(nullptr);
    qh::ui::SetFileDialogAnswerer(nullptr);
    qh::ui::SetDialogAnswerer(nullptr);
  }
  bool Visible(CWnd& dialog, UINT id) { return IsWindowVisible(dialog.GetDlgItem(id)->m_hWnd) != FALSE; }
  template <typename Store>
  void ChangePrimaryOnAStoreThatTakesNoWrite(const char* reason);
  std::string CutAChangeShort();
  bool Enabled(CWnd& dialog, UINT id) { return IsWindowEnabled(dialog.GetDlgItem(id)->m_hWnd) != FALSE; }

  qh::testing::TestSandbox sandbox;
  CWinApp app{"Quaverhouse"};
  std::string host;
  std::vector<std::string> boxes;
  int answer = 0;
};

TEST_F(AdminDialogTest, WithoutAFolderOnlyEraseAndPrimaryCanBePressed) {
  CAdminDlg dialog("");
  ASSERT_TRUE(dialog.Create(IDD_ADMIN));
  CString path;
  dialog.GetDlgItemText(IDC_DB_PATH, path);
  EXPECT_EQ(path, CString("*NONE*"));
  EXPECT_EQ(dialog.StatusText(), CString("Click one of the buttons above."));
  for (UINT id : {IDC_CHECK, IDC_REPAIR, IDC_BACKUP, IDC_UPDATE_STORAGE}) EXPECT_FALSE(Enabled(dialog, id)) << id;
  for (UINT id : {static_cast<UINT>(IDC_ERASE), static_cast<UINT>(IDC_CHANGE_PRIMARY), static_cast<UINT>(IDOK)}) EXPECT_TRUE(Enabled(dialog, id)) << id;
  dialog.DestroyWindow();
}

// The keyboard starts on the first button that can be pressed, as in any dialog: "Check Database" with
// a library, "Erase Database" without one (Check, Backup and Repair are off then); Space presses it.
TEST_F(AdminDialogTest, TheKeyboardStartsOnTheFirstButtonThatCanBePressed) {
  struct Case {
    const char* folder;
    UINT focused;
  };
  for (const Case& c : {Case{"C:\\Quaverhouse", IDC_CHECK}, Case{"", IDC_ERASE}}) {
    CAdminDlg dialog(c.folder);
    ASSERT_TRUE(dialog.Create(IDD_ADMIN));
    dialog.ShowWindow(SW_SHOW);
    ASSERT_NE(GetFocus(), nullptr) << c.folder;
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), static_cast<int>(c.focused)) << "folder \"" << c.folder << "\"";
    dialog.DestroyWindow();
  }
  std::vector<std::string> choosers;
  qh::ui::SetFileDialogAnswerer([&](const qh::ui::FileDialogRequest& request, CFileDialog&) {
    choosers.push_back(request.title);
    qh::ui::FileDialogAnswer cancel;
    cancel.cancel = true;
    return cancel;
  });
  CAdminDlg dialog("");
  ASSERT_TRUE(dialog.Create(IDD_ADMIN));
  dialog.ShowWindow(SW_SHOW);
  qh::ui::InjectKey(VK_SPACE, true);
  qh::ui::InjectKey(VK_SPACE, false);
  Pump(dialog);
  EXPECT_EQ(choosers, std::vector<std::string>{"Save As"}) << "Space pressed Erase Database, which asks where";
  dialog.DestroyWindow();
}

// The dialog carries the program's icon (the picture the build puts beside the program) as its big and
// small icon and for dragging, and shows it while minimised.
TEST_F(AdminDialogTest, HasTheProgramIconAndShowsItMinimised) {
  const std::optional<qh::gdi::Surface> picture = qh::gdi::testing::UseProgramBitmaps(QH_PROGRAM_BITMAPS, CAdminDlg::kIconId);
  ASSERT_TRUE(picture.has_value()) << "no icon " << CAdminDlg::kIconId << " in " << QH_PROGRAM_BITMAPS;
  CAdminDlg dialog("C:\\Quaverhouse");
  ASSERT_TRUE(dialog.Create(IDD_ADMIN));
  dialog.ShowWindow(SW_SHOW);
  const HICON icon = app.LoadIcon(CAdminDlg::kIconId);
  EXPECT_EQ(dialog.GetIcon(TRUE), icon);
  EXPECT_EQ(dialog.GetIcon(FALSE), icon);
  EXPECT_EQ(reinterpret_cast<HICON>(dialog.SendMessage(WM_QUERYDRAGICON)), icon);
  EXPECT_EQ(qh::gdi::testing::MinimisedIconShare(dialog.m_hWnd, *picture), 1.0) << "the minimised dialog shows the icon centred";
  EXPECT_FALSE(dialog.IsIconic());
  dialog.DestroyWindow();
  qh::gdi::ClearBitmapFolders();
}

TEST_F(AdminDialogTest, HelpTextsFollowTheMouseOverTheButtons) {
  CAdminDlg dialog("C:\\Quaverhouse");
  ASSERT_TRUE(dialog.Create(IDD_ADMIN));
  dialog.ShowWindow(SW_SHOW);
  for (UINT help : {IDC_HELP_CHECK, IDC_HELP_BACKUP}) EXPECT_FALSE(Visible(dialog, help));
  qh::ui::InjectMouseAt(dialog.GetDlgItem(IDC_CHECK)->m_hWnd, WM_MOUSEMOVE, 5, 5);
  Pump(dialog);
  EXPECT_TRUE(Visible(dialog, IDC_HELP_CHECK));
  qh::ui::InjectMouseAt(dialog.GetDlgItem(IDC_BACKUP)->m_hWnd, WM_MOUSEMOVE, 5, 5);
  Pump(dialog);
  // Moving from one button to the next leaves both texts shown.
  EXPECT_TRUE(Visible(dialog, IDC_HELP_CHECK));
  EXPECT_TRUE(Visible(dialog, IDC_HELP_BACKUP));
  // The help texts are blue on the dialog's face.
  auto picture = qh::gdi::SnapshotWindow(dialog.m_hWnd);
  ASSERT_TRUE(picture.has_value());
  RECT window, help;
  dialog.GetWindowRect(&window);
  dialog.GetDlgItem(IDC_HELP_CHECK)->GetWindowRect(&help);
  int blue = 0, face = 0;
  for (int y = help.top; y < help.bottom; ++y)
    for (int x = help.left; x < help.right; ++x) {
      auto pixel = picture->at(x - window.left, y - window.top);
      int red = (pixel >> 16) & 0xFF, green = (pixel >> 8) & 0xFF, bluePart = pixel & 0xFF;
      blue += bluePart > red + 80 && bluePart > green + 80;  // the text's pixels, smoothed or not
      face += pixel == qh::gdi::PixelFromColor(GetSysColor(COLOR_BTNFACE));
    }
  EXPECT_GT(blue, 20);
  EXPECT_GT(face, (help.right - help.left) * (help.bottom - help.top) / 2);
  std::string error;
  EXPECT_TRUE(qh::gdi::WriteWindowPng(dialog.m_hWnd, SnapshotFolder() + "/ledgerkeep.png", &error)) << error;
  RECT exitButton;
  dialog.GetDlgItem(IDOK)->GetWindowRect(&exitButton);
  POINT below{exitButton.left - 40, exitButton.top + 2};
  qh::ui::InjectMouse(WM_MOUSEMOVE, below);
  Pump(dialog);
  for (UINT help : {IDC_HELP_CHECK, IDC_HELP_BACKUP, IDC_HELP_REPAIR}) EXPECT_FALSE(Visible(dialog, help)) << help;
  dialog.SetDlgItemText(IDC_STATUS, "something else");
  qh::ui::InjectMouse(WM_LBUTTONDOWN, below);
  qh::ui::InjectMouse(WM_LBUTTONUP, below);
  qh::ui::InjectMouse(WM_LBUTTONDOWN, below);
  qh::ui::InjectMouse(WM_LBUTTONUP, below);
  Pump(dialog);
  EXPECT_EQ(dialog.StatusText(), CString("Click one of the buttons above."));
  dialog.DestroyWindow();
}

// The status line wraps its longest texts (a backup's or a damaged file's path at the end) and shows
// every line of them.
TEST_F(AdminDialogTest, TheStatusLineShowsTheWholeOfItsLongestTexts) {
  CAdminDlg dialog("C:\\Quaverhouse Library");
  ASSERT_TRUE(dialog.Create(IDD_ADMIN));
  CWnd* status = dialog.GetDlgItem(IDC_STATUS);
  RECT room;
  status->GetClientRect(&room);
  for (const CString& text : {StringTableFormat(IDS_BACKED_UP_TO, "C:\\Quaverhouse Library\\Backup\\BK2026346115322.qhd"),
                              StringTableFormat(IDS_SALVAGED, "C:\\Quaverhouse Library\\Quaverhouse.qhd.damaged.1"),
                              StringTableText(IDS_REPAIRED_NOT_ALL)}) {
    dialog.SetDlgItemText(IDC_STATUS, text);
    HDC dc = ::GetDC(status->m_hWnd);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(status->SendMessage(WM_GETFONT)));
    RECT needed = room;
    DrawText(dc, text.GetString(), -1, &needed, DT_WORDBREAK | DT_CALCRECT);
    SelectObject(dc, old);
    ::ReleaseDC(status->m_hWnd, dc);
    EXPECT_GT(needed.bottom - needed.top, 20) << "the text takes more than one line";
    EXPECT_LE(needed.bottom, room.bottom) << text.GetString();
  }
  dialog.DestroyWindow();
}

TEST_F(AdminDialogTest, EraseWithoutAFolderAsksWhereAndMakesTheLibraryThere) {
  std::filesystem::create_directories(sandbox.HostPath("C/NewLibrary"));
  qh::ui::SetFileDialogAnswerer([](const qh::ui::FileDialogRequest& request, CFileDialog&) {
    qh::ui::FileDialogAnswer chosen;
    chosen.paths = {"C:\\NewLibrary\\Quaverhouse.qhd"};
    EXPECT_FALSE(request.open);
    EXPECT_EQ(request.fileName, "Quaverhouse");
    return chosen;
  });
  answer = IDYES;
  CAdminDlg dialog("");
  ASSERT_TRUE(dialog.Create(IDD_ADMIN));
  Click(dialog, IDC_ERASE);
  EXPECT_EQ(dialog.DatabaseFolder(), CString("C:\\NewLibrary"));
  EXPECT_EQ(app.GetProfileString("", "SongDbPath", ""), CString("C:\\NewLibrary"));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind("Creating a new database will delete the existing database", 0), 0u);
  EXPECT_EQ(dialog.StatusText(), CString("Database created successfully."));
  EXPECT_EQ(Sqlite3(sandbox.HostPath("C/NewLibrary/Quaverhouse.qhd"), "select count(*) from SongType;"), "148\n");
  for (UINT id : {IDC_CHECK, IDC_REPAIR, IDC_BACKUP}) EXPECT_TRUE(Enabled(dialog, id)) << id;
  dialog.DestroyWindow();
}

TEST_F(AdminDialogTest, EraseAnsweredNoChangesNothing) {
  BuildCurrentLibrary("C:\\Quaverhouse\\Quaverhouse.qhd", {{1, "Alpha", "Artist", 'R', kC, "", "Rock"}});
  std::string before = ReadHostFile(host);
  CAdminDlg dialog("C:\\Quaverhouse");
  ASSERT_TRUE(dialog.Create(IDD_ADMIN));
  Click(dialog, IDC_ERASE);  // the default button of the question is No
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(ReadHostFile(host), before);
  dialog.DestroyWindow();
}

// Without a library the erase first asks where; answering No to the question that follows keeps the
// program as it was: no setting written, no folder shown, the functions that need a database still off.
TEST_F(AdminDialogTest, EraseWithoutAFolderAnsweredNoKeepsTheSettingAndTheButtons) {
  std::filesystem::create_directories(sandbox.HostPath("C/NewLibrary"));
  EXPECT_TRUE(app.WriteProfileString("", "SongDbPath", ""));
  qh::ui::SetFileDialogAnswerer([](const qh::ui::FileDialogRequest&, CFileDialog&) {
    qh::ui::FileDialogAnswer chosen;
    chosen.paths = {"C:\\NewLibrary\\Quaverhouse.qhd"};
    return chosen;
  });
  CAdminDlg dialog("");
  ASSERT_TRUE(dialog.Create(IDD_ADMIN));
  Click(dialog, IDC_ERASE);  // the default button of the question is No
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind("Creating a new database will delete the existing database", 0), 0u);
  EXPECT_EQ(dialog.DatabaseFolder(), CString(""));
  EXPECT_EQ(app.GetProfileString("", "SongDbPath", "unset"), CString(""));
  CString path;
  dialog.GetDlgItemText(IDC_DB_PATH, path);
  EXPECT_EQ(path, CString("*NONE*"));
  for (UINT id : {IDC_CHECK, IDC_REPAIR, IDC_BACKUP, IDC_UPDATE_STORAGE}) EXPECT_FALSE(Enabled(dialog, id)) << id;
  EXPECT_FALSE(std::filesystem::exists(sandbox.HostPath("C/NewLibrary/Quaverhouse.qhd")));
  dialog.DestroyWindow();
}

TEST_F(AdminDialogTest, ChangePrimaryTakesTheFolderOfTheChosenFile) {
  qh::ui::SetFileDialogAnswerer([](const qh::ui::FileDialogRequest& request, CFileDialog&) {
    qh::ui::FileDialogAnswer chosen;
    chosen.paths = {"C:\\Elsewhere\\Quaverhouse.qhd"};
    EXPECT_TRUE(request.open);
    EXPECT_TRUE(request.flags & OFN_FILEMUSTEXIST);
    return chosen;
  });
  std::filesystem::create_directories(sandbox.HostPath("C/Elsewhere"));
  WriteHostFile(sandbox.HostPath("C/Elsewhere/Quaverhouse.qhd"), "not checked here");
  CAdminDlg dialog("");
  ASSERT_TRUE(dialog.Create(IDD_ADMIN));
  Click(dialog, IDC_CHANGE_PRIMARY);
  CString path;
  dialog.GetDlgItemText(IDC_DB_PATH, path);
  EXPECT_EQ(path, CString("C:\\Elsewhere"));
  EXPECT_EQ(app.GetProfileString("", "SongDbPath", ""), CString("C:\\Elsewhere"));
  EXPECT_TRUE(Enabled(dialog, IDC_CHECK));
  EXPECT_FALSE(Enabled(dialog, IDC_UPDATE_STORAGE));  // keeps its state
  dialog.DestroyWindow();
}

// Change PRIMARY on a settings store that takes no write: it says the folder could not be saved and
// why, and the dialog keeps showing the folder the store still holds; the store and the buttons stay as
// they were. `Store` is made once the library's folder is in the store.
template <typename Store>
void AdminDialogTest::ChangePrimaryOnAStoreThatTakesNoWrite(const char* reason) {
  ASSERT_TRUE(app.WriteProfileString("", "SongDbPath", "C:\\Quaverhouse"));
  qh::ui::SetFileDialogAnswerer([](const qh::ui::FileDialogRequest&, CFileDialog&) {
    qh::ui::FileDialogAnswer chosen;
    chosen.paths = {"C:\\Elsewhere\\Quaverhouse.qhd"};
    return chosen;
  });
  std::filesystem::create_directories(sandbox.HostPath("C/Elsewhere"));
  WriteHostFile(sandbox.HostPath("C/Elsewhere/Quaverhouse.qhd"), "not checked here");
  Store store(sandbox.HostPath("store"));
  if constexpr (std::is_same_v<Store, qh::testing::FullSettingsDisk>) {
    if (!store.Mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
  } else {
    ASSERT_TRUE(store.Ready()) << "the store that refuses writes could not be made";
  }
  const std::string before = store.StoreText();
  CAdminDlg dialog("C:\\Quaverhouse");
  ASSERT_TRUE(dialog.Create(IDD_ADMIN));
  Click(dialog, IDC_CHANGE_PRIMARY);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "The settings could not be saved in " + store.StorePath() + ": " + reason + ". They are as they were before.");
  CString path;
  dialog.GetDlgItemText(IDC_DB_PATH, path);
  EXPECT_EQ(path, CString("C:\\Quaverhouse"));
  EXPECT_EQ(store.StoreText(), before);
  EXPECT_EQ(app.GetProfileString("", "SongDbPath", ""), CString("C:\\Quaverhouse"));
  dialog.DestroyWindow();
}

// A store whose writes are refused whoever runs the test (a folder where its lock file belongs).
TEST_F(AdminDialogTest, ChangePrimaryOnAStoreThatRefusesWritesKeepsTheFolderTheStoreHolds) {
  ChangePrimaryOnAStoreThatTakesNoWrite<qh::testing::RefusingSettingsStore>("access was denied");
}

// The store on a full disk (a tmpfs, which only root can mount).
TEST_F(AdminDialogTest, ChangePrimaryOnAFullDiskKeepsTheFolderTheStoreHolds) {
  ChangePrimaryOnAStoreThatTakesNoWrite<qh::testing::FullSettingsDisk>("the disk is full");
}

TEST_F(AdminDialogTest, CheckBacksUpWritesTheReportAndOffersIt) {
  BuildCurrentLibrary("C:\\Quaverhouse\\Quaverhouse.qhd", {{1, "Alpha", "Artist", 'R', kC, "", "NoSuchGenre"}});
  answer = IDNO;
  CAdminDlg dialog("C:\\Quaverhouse");
  ASSERT_TRUE(dialog.Create(IDD_ADMIN));
  Click(dialog, IDC_CHECK);
  EXPECT_EQ(dialog.StatusText(), CString("Database check completed. Log file is in C:\\Quaverhouse\\DbCheck.txt"));
  ASSERT_EQ(boxes.size(), 1u);  // one fault and one missing file: the report is offered
  EXPECT_EQ(boxes[0].rfind("Errors were detected when checking the Quaverhouse database.", 0), 0u);
  EXPECT_NE(ReadHostFile(sandbox.HostPath("C/Quaverhouse/DbCheck.txt")).find("  Total Errors Detected 2\r\n"), std::string::npos);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(sandbox.HostPath("C/Quaverhouse/Backup")),
                          std::filesystem::directory_iterator()),
            1);
  dialog.DestroyWindow();
}

// A change cut short in the library of one song, Alpha, that gives it a new name and a new table. The
// journal's host path.
std::string AdminDialogTest::CutAChangeShort() {
  BuildCurrentLibrary("C:\\Quaverhouse\\Quaverhouse.qhd", {{1, "Alpha", "Artist", 'R', kC, "", "Rock"}});
  return qh::maint::testing::CutAChangeShort(host, "UPDATE Songs SET SongName = upper(SongName);");
}

// A change cut short in a library that cannot be written (the file made unchangeable, as a disk remounted
// read-only after an I/O error leaves it): Check, Backup, Repair and Erase each say what cannot be written
// and that nothing is damaged, and change nothing: no backup, no work file, no folder made, no song file
// deleted, the library and its journal as they were. Once writable the change is rolled back and the
// library is whole.
TEST_F(AdminDialogTest, CheckBackupRepairAndEraseOnALibraryThatCannotBeWrittenChangeNothingAndSaySo) {
  if (geteuid() != 0) GTEST_SKIP() << "skipped: making a file unchangeable (chattr +i) needs root";
  const std::string journal = CutAChangeShort();
  ASSERT_TRUE(std::filesystem::exists(journal)) << "no change was cut short";
  WriteHostFile(sandbox.HostPath("C/Quaverhouse/Songs/Song0000000001.mp3"), "audio");
  ASSERT_TRUE(qh::testing::ShellSucceeds("chattr +i '" + host + "'"));
  auto writable = std::shared_ptr<void>(nullptr, [&](void*) { qh::testing::RunShell("chattr -i '" + host + "'"); });
  const std::string file = ReadHostFile(host), held = ReadHostFile(journal);
  const auto folder = [&] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(sandbox.HostPath("C/Quaverhouse")))
      names.push_back(entry.path().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> before = folder();
  CAdminDlg dialog("C:\\Quaverhouse");
  ASSERT_TRUE(dialog.Create(IDD_ADMIN));
  const struct {
    UINT button;
    const char* status;
    bool asks;  // its question first, answered Yes
  } steps[] = {{IDC_CHECK, "The database check did not run: its safety backup failed.", false},
               {IDC_BACKUP, "The backup failed. The database was left as it was.", false},
               {IDC_REPAIR, "The repair failed. The database was left as it was.", false},
               {IDC_ERASE, "The erase failed. The database and the song files were left as they were.", true}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.status);
    boxes.clear();
    answer = step.asks ? IDYES : 0;
    Click(dialog, step.button);
    EXPECT_EQ(dialog.StatusText(), CString(step.status));
    ASSERT_EQ(boxes.size(), step.asks ? 2u : 1u);
    if (step.asks) {
      EXPECT_EQ(boxes[0].rfind("Creating a new database will delete the existing database", 0), 0u) << boxes[0];
      boxes.erase(boxes.begin());
    }
    EXPECT_EQ(boxes[0].rfind("The library C:\\Quaverhouse\\Quaverhouse.qhd (" + host + ") cannot be opened", 0), 0u) << boxes[0];
    EXPECT_NE(boxes[0].find("because the file " + host + " cannot be written (Operation not permitted)"), std::string::npos)
        << boxes[0];
    EXPECT_NE(boxes[0].find("Nothing in the library is damaged"), std::string::npos) << boxes[0];
    for (const char* unsaid : {"is damaged.", "corrupt", "Repair", "backup", "restore"})
      EXPECT_EQ(boxes[0].find(unsaid), std::string::npos) << unsaid << ": " << boxes[0];
    EXPECT_EQ(ReadHostFile(host), file);
    EXPECT_EQ(ReadHostFile(journal), held);
    EXPECT_EQ(folder(), before);
  }
  dialog.DestroyWindow();
  writable.reset();
  tQHDb library;
  ASSERT_EQ(library.Open("C:\\Quaverhouse\\Quaverhouse.qhd", TRUE, FALSE), 1);
  library.Close();
  EXPECT_EQ(qh::testing::Sqlite3(host, "SELECT SongName FROM Songs; SELECT count(*) FROM sqlite_master WHERE name = 'Unfinished';"),
            "Alpha\n0\n");
  EXPECT_FALSE(std::filesystem::exists(journal));
}

// A change cut short in a library that can be written: the erase rolls it back before it copies the
// library to its backup, so the backup is the library as it was before the change, whole, and no journal
// of the old file is left beside the new one, where the next open would roll the old pages into it.
TEST_F(AdminDialogTest, EraseRollsBackAChangeCutShortSoItsBackupAndTheNewLibraryAreWhole) {
  const std::string journal = CutAChangeShort();
  ASSERT_TRUE(std::filesystem::exists(journal)) << "no change was cut short";
  answer = IDYES;
  CAdminDlg dialog("C:\\Quaverhouse");
  ASSERT_TRUE(dialog.Create(IDD_ADMIN));
  Click(dialog, IDC_ERASE);
  EXPECT_EQ(dialog.StatusText(), CString("Database created successfully."));
  EXPECT_EQ(boxes.size(), 1u) << boxes.back();  // its question alone
  EXPECT_FALSE(std::filesystem::exists(journal));
  std::vector<std::string> backups;
  for (const auto& entry : std::filesystem::directory_iterator(sandbox.HostPath("C/Quaverhouse/Backup")))
    backups.push_back(entry.path().string());
  ASSERT_EQ(backups.size(), 1u);
  const std::string asBefore = "PRAGMA integrity_check; SELECT SongName FROM Songs; "
                               "SELECT count(*) FROM sqlite_master WHERE name = 'Unfinished';";
  EXPECT_EQ(Sqlite3(backups[0], asBefore), "ok\nAlpha\n0\n");
  EXPECT_EQ(Sqlite3(host, "PRAGMA integrity_check; SELECT count(*) FROM Songs; SELECT count(*) FROM SongType;"), "ok\n0\n148\n");
  dialog.DestroyWindow();
}

// A Backup and then a Check within one second: the check's safety backup takes a free name beside the
// first backup's and the check runs. Every backup name of the next seconds is taken beforehand, so both
// backups meet a taken name whatever second they run in.
TEST_F(AdminDialogTest, BackupThenCheckInTheSameSecondBothRun) {
  BuildCurrentLibrary("C:\\Quaverhouse\\Quaverhouse.qhd", {{1, "Alpha", "Artist", 'R', kC, "", "Rock"}});
  WriteHostFile(sandbox.HostPath("C/Quaverhouse/Songs/Song0000000001.mp3"), "audio");
  const CTime now = CTime::GetCurrentTime();
  for (int second = 0; second < 5; ++second)
    WriteHostFile(sandbox.HostPath("C/Quaverhouse/Backup/BK" +
                                   std::string((now + CTimeSpan(0, 0, 0, second)).Format("%Y%j%H%M%S").GetString()) + ".qhd"),
                  "an older backup");
  CAdminDlg dialog("C:\\Quaverhouse");
  ASSERT_TRUE(dialog.Create(IDD_ADMIN));
  Click(dialog, IDC_BACKUP);
  EXPECT_EQ(dialog.StatusText().Left(49), CString("Database compacted successfully. Backup saved as "));
  Click(dialog, IDC_CHECK);
  EXPECT_EQ(dialog.StatusText(), CString("Database check completed. Log file is in C:\\Quaverhouse\\DbCheck.txt"));
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  int made = 0;
  for (const auto& entry : std::filesystem::directory_iterator(sandbox.HostPath("C/Quaverhouse/Backup")))
    if (qh::testing::ReadHostFile(entry.path().string()) != "an older backup") ++made;
  EXPECT_EQ(made, 2);
  dialog.DestroyWindow();
}

// Yes to viewing the check report hands it to the real xdg-open. When no viewer starts or the viewer
// ends with an error, a box says where the report is; a viewer that takes it gets the report's path.
TEST_F(AdminDialogTest, AReportNoViewerCouldShowIsNamedInABox) {
  if (!qh::widgets::testing::XdgOpenInstalled()) GTEST_SKIP() << "xdg-open missing";
  const std::string opened = sandbox.HostPath("opened.txt"), empty = sandbox.HostPath("nothing");
  std::filesystem::create_directories(empty);
  for (const qh::widgets::testing::ViewerCase& viewer : qh::widgets::testing::ViewerCases(sandbox.HostPath("browsers"), opened)) {
    SCOPED_TRACE(viewer.what);
    std::filesystem::remove(host);
    BuildCurrentLibrary("C:\\Quaverhouse\\Quaverhouse.qhd", {{1, "Alpha", "Artist", 'R', kC, "", "NoSuchGenre"}});
    std::filesystem::remove(opened);
    boxes.clear();
    answer = IDYES;
    qh::widgets::testing::ViewerEnvironment environment(viewer, empty);
    CAdminDlg dialog("C:\\Quaverhouse");
    ASSERT_TRUE(dialog.Create(IDD_ADMIN));
    const qh::testing::HandingOver call = qh::testing::TimeHandingOver([&] { Click(dialog, IDC_CHECK); });
    dialog.DestroyWindow();
    ASSERT_GE(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("Errors were detected when checking the Quaverhouse database.", 0), 0u);
    const std::vector<std::string> said(boxes.begin() + 1, boxes.end());
    if (viewer.shows) {
      EXPECT_TRUE(said.empty()) << said.front();
      EXPECT_TRUE(qh::widgets::testing::ReportReachedTheBrowser(opened, sandbox.HostPath("C/Quaverhouse/DbCheck.txt")));
    } else {
      EXPECT_TRUE(qh::widgets::testing::FailureSaidOrVerdictWaitedOut(
          said,
          "The report could not be shown: no viewer could be started, or the viewer ended with an error.\r\n"
          "The report is in C:\\Quaverhouse\\DbCheck.txt.",
          environment, call));
      EXPECT_FALSE(std::filesystem::exists(opened));
    }
  }
}

// Fifteen songs with their MP3 files (made by lame, tags and all), each with a genre row and a cue
// point; every page of the song table zeroed by dd on the library file, so not one song row can be read.
// Repair makes the fifteen rows again from the files, under the files' SongIDs and with the tags' texts,
// and says so; the Check that follows keeps the songs' genres and cue points and finds no file without
// its row.
TEST_F(AdminDialogTest, RepairMakesLostSongsAgainFromTheirFilesAndTheCheckKeepsWhatIsTheirs) {
  if (!qh::testing::HaveTool("lame") || !qh::testing::HaveTool("sox")) GTEST_SKIP() << "lame or sox missing";
  const std::string tone = sandbox.HostPath("tone.wav");
  ASSERT_TRUE(qh::testing::ShellSucceeds("sox -n -r 44100 -c 2 -b 16 '" + tone + "' synth 0.3 sine 440"));
  std::vector<LibrarySong> songs;
  std::vector<std::string> cues;
  for (long id = 101; id <= 115; ++id) {
    const std::string n = std::to_string(id);
    songs.push_back({id, "Title " + n, "Artist " + n, 'R', kC, "", "Rock"});
    cues.push_back("INSERT INTO CueList (SongID, CueDescription, CueNumber, CueOffset) VALUES (" + n + ", 'Drop', 1, '00:00.100')");
    char name[64];
    std::snprintf(name, sizeof name, "C/Quaverhouse/Songs/Song%010ld.mp3", id);
    // The last one's tag names its artist with "The ": the row made again holds it as the import would.
    const std::string artist = (id == 115 ? "The Artist " : "Artist ") + n;
    ASSERT_TRUE(qh::testing::ShellSucceeds("lame --quiet --tt 'Title " + n + "' --ta '" + artist + "' --tl 'Album " + n + "' --tg Jazz '" +
                           tone + "' '" + sandbox.HostPath(name) + "'"));
  }
  BuildCurrentLibrary("C:\\Quaverhouse\\Quaverhouse.qhd", songs, cues);
  const std::string pageSize = Lines(Sqlite3(host, "PRAGMA page_size;")).at(0);
  for (const std::string& page : Lines(Sqlite3(host, "select pageno from dbstat where name = 'Songs';")))
    ASSERT_TRUE(qh::testing::ShellSucceeds("dd if=/dev/zero of='" + host + "' bs=" + pageSize + " seek=" + std::to_string(std::stol(page) - 1) +
                           " count=1 conv=notrunc status=none"));
  ASSERT_NE(Sqlite3(host, "PRAGMA integrity_check;"), "ok\n");

  CAdminDlg dialog("C:\\Quaverhouse");
  ASSERT_TRUE(dialog.Create(IDD_ADMIN));
  Click(dialog, IDC_REPAIR);
  ASSERT_EQ(boxes.size(), 1u);
  std::string lost;
  for (long id = 101; id <= 115; ++id) lost += (lost.empty() ? "" : ", ") + std::to_string(id) + " (Title " + std::to_string(id) + ")";
  EXPECT_NE(boxes[0].find("\r\nSongs: no row could be read; the rows of these songs were lost: " + lost + ".\r\n"), std::string::npos) << boxes[0];
  std::string made;
  for (long id = 101; id <= 115; ++id) made += (made.empty() ? "" : ", ") + std::string("C:\\Quaverhouse\\Songs\\Song0000000") + std::to_string(id) + ".mp3";
  EXPECT_NE(boxes[0].find("\r\n15 songs were made again from their song files in the library: " + made + "."), std::string::npos) << boxes[0];
  std::vector<std::string> rows;
  for (long id = 101; id <= 115; ++id) {
    const std::string n = std::to_string(id);
    rows.push_back(n + "|Title " + n + "|Artist " + n + "|Album " + n + "|R||" + std::to_string(static_cast<int32_t>(kC)));
  }
  EXPECT_EQ(Lines(Sqlite3(host, "select SongID, SongName, SongArtist, SongAlbumName, SongCompression, SongPath, SongVolser "
                                "from Songs order by SongID;")),
            rows);
  // The genre rows outlived the song rows: they stay the songs' genres, the tags' genre does not replace them.
  EXPECT_EQ(Sqlite3(host, "select count(*), min(SongGenre), max(SongGenre) from SongGenre where SongID between 101 and 115;"),
            "15|Rock|Rock\n");

  boxes.clear();
  Click(dialog, IDC_CHECK);
  EXPECT_EQ(dialog.StatusText(), CString("Database check completed. Log file is in C:\\Quaverhouse\\DbCheck.txt"));
  EXPECT_EQ(Sqlite3(host, "select count(*) from SongGenre where SongID between 101 and 115;"), "15\n");
  EXPECT_EQ(Sqlite3(host, "select count(*) from CueList;"), "15\n");
  const std::string report = ReadHostFile(sandbox.HostPath("C/Quaverhouse/DbCheck.txt"));
  EXPECT_NE(report.find("Searching for song files with no Song entry...\r\n**No Records Found**\r\n"), std::string::npos) << report;
  EXPECT_NE(report.find("Deleting orphaned genre entries...\r\n0 records affected."), std::string::npos) << report;
  dialog.DestroyWindow();
}

// Copies of a library whose rows the system makes itself were deleted or spoilt with sqlite3: the version
// row, every parameter row, the stored queries, one query's text, the whole stored-query table. Before:
// the song database object cannot open the library or cannot read a song through its stored query. The
// Check lists what is missing in its report; Repair makes the rows again as a new library has them and
// says which, after which the library opens and reads its songs, and a second Repair has nothing to say.
TEST_F(AdminDialogTest, RepairMakesTheSystemsOwnRowsAgainAndTheCheckReportsThemMissing) {
  struct Damage {
    const char* what;
    const char* sql;
    std::vector<std::string> missing;
    std::vector<std::string> made;
  };
  const std::string version = "The parameter row DatabaseVersion (the library's version) is missing.";
  const std::string versionMade = "The parameter row DatabaseVersion was made again as 04.00, the version the layout of the songs shows.";
  std::vector<std::string> queriesMissing, queriesMade;
  for (const StoredQuery& query : kSongDbQueries) {
    queriesMissing.push_back(std::string("The stored query ") + query.name + " is missing.");
    queriesMade.push_back(std::string("The stored query ") + query.name + " was made again.");
  }
  const Damage damages[] = {
      {"version row", "DELETE FROM QuavParms WHERE ParmName = 'DatabaseVersion';", {version}, {versionMade}},
      {"parameter rows", "DELETE FROM QuavParms;", {version, "The parameter row VersionJukebox is missing."},
       {versionMade, "The parameter row VersionJukebox was made again."}},
      {"stored queries", "DELETE FROM DaoSysQueries;", queriesMissing, queriesMade},
      {"one query's text", "UPDATE DaoSysQueries SET sql = 'SELECT garbage' WHERE name = 'qryGetSongDetail';",
       {"The stored query qryGetSongDetail is damaged."}, {"The stored query qryGetSongDetail was made again."}},
      {"stored-query table", "DROP TABLE DaoSysQueries;", queriesMissing, queriesMade},
  };
  BuildCurrentLibrary("C:\\reference.qhd", {});
  const std::string reference = sandbox.HostPath("C/reference.qhd");
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.what);
    std::filesystem::remove(host);
    BuildCurrentLibrary("C:\\Quaverhouse\\Quaverhouse.qhd", {{1, "Alpha", "Artist", 'R', kC, "", "Rock"}, {2, "Beta", "Artist", 'R', kC, "", "Jazz"}});
    for (const char* name : {"Song0000000001.mp3", "Song0000000002.mp3"})
      WriteHostFile(sandbox.HostPath(std::string("C/Quaverhouse/Songs/") + name), "audio");
    Sqlite3(host, damage.sql);
    auto readsSong = [&] {
      tQHDb songDb;
      if (!songDb.Open("C:\\Quaverhouse\\Quaverhouse.qhd", FALSE, TRUE)) return false;
      tSong song;
      const bool read = songDb.GetSongDetail(2, &song) > 0 && song.SongName == "Beta";
      songDb.Close();
      return read;
    };
    ASSERT_FALSE(readsSong());

    boxes.clear();
    answer = IDNO;
    CAdminDlg dialog("C:\\Quaverhouse");
    ASSERT_TRUE(dialog.Create(IDD_ADMIN));
    Click(dialog, IDC_CHECK);
    EXPECT_EQ(dialog.StatusText(), CString("Database check completed. Log file is in C:\\Quaverhouse\\DbCheck.txt"));
    ASSERT_EQ(boxes.size(), 1u);  // the report is offered
    EXPECT_EQ(boxes[0].rfind("Errors were detected when checking the Quaverhouse database.", 0), 0u) << boxes[0];
    std::string listed = "The rows the system makes itself that are missing or damaged (Repair makes them again):\r\n";
    for (const std::string& line : damage.missing) listed += line + "\r\n";
    const std::string report = ReadHostFile(sandbox.HostPath("C/Quaverhouse/DbCheck.txt"));
    EXPECT_NE(report.find(listed), std::string::npos) << report;
    EXPECT_NE(report.find("  Total Errors Detected " + std::to_string(damage.missing.size()) + "\r\n"), std::string::npos) << report;

    boxes.clear();
    Click(dialog, IDC_REPAIR);
    EXPECT_EQ(dialog.StatusText(), CString("Database successfully repaired."));
    std::string made;
    for (const std::string& line : damage.made) made += "\r\n" + line;
    EXPECT_EQ(boxes, std::vector<std::string>{"The repaired database is in place:" + made});
    EXPECT_TRUE(readsSong());
    EXPECT_EQ(Sqlite3(host, "select * from QuavParms order by 1;"), Sqlite3(reference, "select * from QuavParms order by 1;"));
    EXPECT_EQ(Sqlite3(host, "select * from DaoSysQueries order by 1;"), Sqlite3(reference, "select * from DaoSysQueries order by 1;"));
    EXPECT_EQ(Sqlite3(host, "select count(*) from Songs;"), "2\n");

    boxes.clear();
    Click(dialog, IDC_REPAIR);
    EXPECT_EQ(dialog.StatusText(), CString("Database successfully repaired."));
    EXPECT_TRUE(boxes.empty()) << boxes[0];
    dialog.DestroyWindow();
  }
}

// The check on a library that lost one song's row but kept its file: the song's genre and cue point are
// kept, and the file is listed.
TEST_F(AdminDialogTest, TheCheckKeepsTheRowsOfASongWhoseFileIsInTheLibrary) {
  BuildCurrentLibrary("C:\\Quaverhouse\\Quaverhouse.qhd", {{1, "Alpha", "Artist", 'R', kC, "", "Rock"}, {2, "Beta", "Artist", 'R', kC, "", "Jazz"}},
                      {"INSERT INTO CueList (SongID, CueDescription, CueNumber, CueOffset) VALUES (2, 'Drop', 1, '00:00.100')",
                       "DELETE FROM Songs WHERE SongID = 2"});
  for (const char* name : {"Song0000000001.mp3", "Song0000000002.mp3"})
    WriteHostFile(sandbox.HostPath(std::string("C/Quaverhouse/Songs/") + name), "audio");
  answer = IDNO;
  CAdminDlg dialog("C:\\Quaverhouse");
  ASSERT_TRUE(dialog.Create(IDD_ADMIN));
  Click(dialog, IDC_CHECK);
  EXPECT_EQ(dialog.StatusText(), CString("Database check completed. Log file is in C:\\Quaverhouse\\DbCheck.txt"));
  ASSERT_EQ(boxes.size(), 1u);  // the file without its row is an error: the report is offered
  EXPECT_EQ(Lines(Sqlite3(host, "select SongID, SongGenre from SongGenre order by SongID;")), (std::vector<std::string>{"1|Rock", "2|Jazz"}));
  EXPECT_EQ(Sqlite3(host, "select SongID from CueList;"), "2\n");
  EXPECT_NE(ReadHostFile(sandbox.HostPath("C/Quaverhouse/DbCheck.txt"))
                .find("Song file C:\\Quaverhouse\\Songs\\Song0000000002.mp3 has no Song entry for song 2; the song's genre, "
                      "cue list and playlist entries were kept.\r\n"),
            std::string::npos);
  dialog.DestroyWindow();
}

// Files at the next three song numbers that no row has: an MP3 made by lame, a file that is no song and
// an old file a compression set aside (and a name with a sign, which is no song's). The check lists the
// three. Repair makes the song of the MP3 again, leaves the other two where they are and says which and
// why, and its status does not say the library was mended whole; the next check lists the two it left.
// No file is changed.
TEST_F(AdminDialogTest, StrayFilesAreListedByTheCheckAndRepairMakesTheSongsItCanAndNamesTheRest) {
  if (!qh::testing::HaveTool("lame") || !qh::testing::HaveTool("sox")) GTEST_SKIP() << "lame or sox missing";
  BuildCurrentLibrary("C:\\Quaverhouse\\Quaverhouse.qhd", {{1, "Alpha", "Artist", 'R', kC, "", "Rock"}, {2, "Beta", "Artist", 'R', kC, "", "Jazz"}});
  for (const char* name : {"Song0000000001.mp3", "Song0000000002.mp3"})
    WriteHostFile(sandbox.HostPath(std::string("C/Quaverhouse/Songs/") + name), "audio");
  const std::string songs = sandbox.HostPath("C/Quaverhouse/Songs/");
  const std::string tone = sandbox.HostPath("tone.wav");
  ASSERT_TRUE(qh::testing::ShellSucceeds("sox -n -r 44100 -c 2 -b 16 '" + tone + "' synth 0.3 sine 440"));
  ASSERT_TRUE(qh::testing::ShellSucceeds("lame --quiet --tt 'Stray Title' --ta 'Stray Artist' '" + tone + "' '" + songs + "Song0000000003.mp3'"));
  WriteHostFile(songs + "Song0000000004.mp3", "no song in here");
  WriteHostFile(songs + "Song0000000005.wav.old", "set aside");
  WriteHostFile(songs + "Song-000000006.mp3", "not a song's name");
  std::map<std::string, std::string> before;
  for (const auto& entry : std::filesystem::directory_iterator(songs)) before[entry.path().filename()] = ReadHostFile(entry.path());
  const std::string folder = "C:\\Quaverhouse\\Songs\\";
  const auto listed = [&](const char* name, long id) {
    return "Song file " + folder + name + " has no Song entry for song " + std::to_string(id) +
           "; the song's genre, cue list and playlist entries were kept.\r\n";
  };
  const std::string report = sandbox.HostPath("C/Quaverhouse/DbCheck.txt");

  answer = IDNO;
  CAdminDlg dialog("C:\\Quaverhouse");
  ASSERT_TRUE(dialog.Create(IDD_ADMIN));
  Click(dialog, IDC_CHECK);
  EXPECT_EQ(dialog.StatusText(), CString("Database check completed. Log file is in C:\\Quaverhouse\\DbCheck.txt"));
  EXPECT_NE(ReadHostFile(report).find("Searching for song files with no Song entry...\r\n" + listed("Song0000000003.mp3", 3) +
                                      listed("Song0000000004.mp3", 4) + listed("Song0000000005.wav.old", 5) + "\r\n"),
            std::string::npos)
      << ReadHostFile(report);
  EXPECT_NE(ReadHostFile(report).find("  Total Errors Detected 3\r\n"), std::string::npos) << ReadHostFile(report);

  boxes.clear();
  Click(dialog, IDC_REPAIR);
  EXPECT_EQ(dialog.StatusText(),
            CString("Database repaired, but not everything could be mended: the message says what was left and why."));
  EXPECT_EQ(boxes, std::vector<std::string>{
                       "The repaired database is in place:\r\n"
                       "1 songs were made again from their song files in the library: " + folder + "Song0000000003.mp3.\r\n"
                       "1 song files could not be read to make their songs again; they were left where they are: " + folder +
                       "Song0000000004.mp3.\r\n"
                       "1 files carry the number of a song that has no row, but no song can be made from them (an old file a "
                       "compression set aside, a compression's work file, or a second file of one song); they were left where "
                       "they are, and new songs take other numbers: " + folder + "Song0000000005.wav.old."});
  EXPECT_EQ(Lines(Sqlite3(host, "select SongID, SongName, SongArtist, SongCompression, SongPath, SongVolser from Songs order by SongID;")),
            (std::vector<std::string>{"1|Alpha|Artist|R||" + std::to_string(static_cast<int32_t>(kC)),
                                      "2|Beta|Artist|R||" + std::to_string(static_cast<int32_t>(kC)),
                                      "3|Stray Title|Stray Artist|R||" + std::to_string(static_cast<int32_t>(kC))}));

  boxes.clear();
  Click(dialog, IDC_CHECK);
  EXPECT_NE(ReadHostFile(report).find("Searching for song files with no Song entry...\r\n" + listed("Song0000000004.mp3", 4) +
                                      listed("Song0000000005.wav.old", 5) + "\r\n"),
            std::string::npos)
      << ReadHostFile(report);
  std::map<std::string, std::string> after;
  for (const auto& entry : std::filesystem::directory_iterator(songs)) after[entry.path().filename()] = ReadHostFile(entry.path());
  EXPECT_EQ(after, before) << "no file was written, moved or deleted";
  dialog.DestroyWindow();
}

// The check deletes rows it finds at fault: when its safety backup fails it stops before touching any.
TEST_F(AdminDialogTest, CheckStopsWhenItsBackupFails) {
  BuildCurrentLibrary("C:\\Quaverhouse\\Quaverhouse.qhd", {{1, "Alpha", "Artist", 'R', kC, "", "NoSuchGenre"}});
  const std::string host = sandbox.HostPath("C/Quaverhouse/Quaverhouse.qhd");
  const std::string before = ReadHostFile(host);
  FailingFileSteps steps(FailingFileSteps::kCopy, 1);
  CAdminDlg dialog("C:\\Quaverhouse");
  dialog.SetFileSteps(&steps);
  ASSERT_TRUE(dialog.Create(IDD_ADMIN));
  Click(dialog, IDC_CHECK);
  EXPECT_EQ(dialog.StatusText(), CString("The database check did not run: its safety backup failed."));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind("An error occurred while trying to copy a file.\r\nC:\\Quaverhouse\\Backup\\BK", 0), 0u) << boxes[0];
  EXPECT_EQ(ReadHostFile(host), before);
  EXPECT_FALSE(std::filesystem::exists(sandbox.HostPath("C/Quaverhouse/DbCheck.txt")));
  dialog.DestroyWindow();
}

TEST_F(AdminDialogTest, StorageDialogMovesTheChosenSongsAndRefusesMismatchedTypes) {
  sandbox.AddDrive('D', kOld, "OLDDISK");
  sandbox.AddDrive('E', kNew, "NEWDISK");
  std::vector<LibrarySong> songs;
  for (long id = 1; id <= 4; ++id) {
    songs.push_back({id, "Song", "Artist", 'R', kOld, "", "Rock"});
    char name[64];
    std::snprintf(name, sizeof name, "QHVolume/Songs/Song%010ld.mp3", id);
    for (char drive : {'D', 'E'}) {
      std::filesystem::create_directories(sandbox.HostPath(std::string(1, drive) + "/QHVolume/Songs"));
      if (drive == 'D' || id <= 3) WriteHostFile(sandbox.HostPath(std::string(1, drive) + "/" + name), "audio");
    }
  }
  BuildCurrentLibrary("C:\\Quaverhouse\\Quaverhouse.qhd", songs,
                      {"INSERT INTO VolserList VALUES (" + std::to_string(static_cast<int32_t>(kOld)) +
                       ", 'D', 'OLDDISK', 'QHVolume', 0, 0)"});
  answer = IDYES;
  std::string error;
  qh::ui::SetDialogAnswerer([&](CWnd& window) {
    EndsDialog ends(window);
    auto* sources = static_cast<CListCtrl*>(window.GetDlgItem(IDC_SOURCE_LIST));
    auto* destinations = static_cast<CListCtrl*>(window.GetDlgItem(IDC_DESTINATION_LIST));
    ASSERT_EQ(sources->GetItemCount(), 1);
    // C primary and unmanaged, D storage and unmanaged, E (its QHVolume folder) storage and unmanaged
    ASSERT_EQ(destinations->GetItemCount(), 6);
    EXPECT_EQ(sources->GetItemText(0, 0), CString("11111111"));
    EXPECT_EQ(sources->GetItemText(0, 1), CString("STORAGE"));
    EXPECT_EQ(sources->GetItemText(0, 3), CString("4"));
    Click(window, IDC_RELOCATE);  // nothing chosen yet
    sources->SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    Click(window, IDC_RELOCATE);
    destinations->SetItemState(5, LVIS_SELECTED, LVIS_SELECTED);  // E, unmanaged: the wrong type
    Click(window, IDC_RELOCATE);
    EXPECT_TRUE(IsWindowEnabled(window.GetDlgItem(IDC_RELOCATE)->m_hWnd));
    EXPECT_TRUE(qh::gdi::WriteWindowPng(window.m_hWnd, SnapshotFolder() + "/ledgerkeep-storage.png", &error)) << error;
  });
  CAdminDlg dialog("C:\\Quaverhouse");
  ASSERT_TRUE(dialog.Create(IDD_ADMIN));
  Click(dialog, IDC_UPDATE_STORAGE);
  EXPECT_EQ(boxes, (std::vector<std::string>{"You must select a source volume before proceeding.",
                                             "You must select a destination volume before proceeding.",
                                             "The type of the source location does not match the destination"}));
  EXPECT_EQ(Sqlite3(host, "select count(*) from Songs where SongVolser = " + std::to_string(static_cast<int32_t>(kOld)) + ";"),
            "4\n");
  dialog.DestroyWindow();
}

TEST_F(AdminDialogTest, StorageDialogUpdateReportsTheSongsWhoseFilesWereMissing) {
  sandbox.AddDrive('D', kOld, "OLDDISK");
  sandbox.AddDrive('E', kNew, "NEWDISK");
  std::vector<LibrarySong> songs;
  for (char drive : {'D', 'E'}) std::filesystem::create_directories(sandbox.HostPath(std::string(1, drive) + "/QHVolume/Songs"));
  for (long id = 1; id <= 10; ++id) {
    songs.push_back({id, "Song", "Artist", 'R', kOld, "", "Rock"});
    char name[64];
    std::snprintf(name, sizeof name, "/QHVolume/Songs/Song%010ld.mp3", id);
    WriteHostFile(sandbox.HostPath(std::string("D") + name), "audio");
    if (id <= 7) WriteHostFile(sandbox.HostPath(std::string("E") + name), "audio");
  }
  BuildCurrentLibrary("C:\\Quaverhouse\\Quaverhouse.qhd", songs,
                      {"INSERT INTO VolserList VALUES (" + std::to_string(static_cast<int32_t>(kOld)) +
                           ", 'D', 'OLDDISK', 'QHVolume', 0, 0)",
                       "INSERT INTO VolserList VALUES (" + std::to_string(static_cast<int32_t>(kNew)) +
                           ", 'E', 'NEWDISK', 'QHVolume', 0, 0)"});
  answer = IDYES;
  bool disabledAfter = false;
  qh::ui::SetDialogAnswerer([&](CWnd& window) {
    EndsDialog ends(window);
    auto* sources = static_cast<CListCtrl*>(window.GetDlgItem(IDC_SOURCE_LIST));
    auto* destinations = static_cast<CListCtrl*>(window.GetDlgItem(IDC_DESTINATION_LIST));
    int storage = -1;
    for (int item = 0; item < destinations->GetItemCount(); ++item)
      if (destinations->GetItemText(item, 2) == CString("E") && destinations->GetItemText(item, 1) == CString("STORAGE"))
        storage = item;
    ASSERT_GE(storage, 0);
    sources->SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    destinations->SetItemState(storage, LVIS_SELECTED, LVIS_SELECTED);
    Click(window, IDC_RELOCATE);
    disabledAfter = !IsWindowEnabled(window.GetDlgItem(IDC_RELOCATE)->m_hWnd);
  });
  CAdminDlg dialog("C:\\Quaverhouse");
  ASSERT_TRUE(dialog.Create(IDD_ADMIN));
  Click(dialog, IDC_UPDATE_STORAGE);
  EXPECT_EQ(boxes, (std::vector<std::string>{
                       "10 songs on source volume 11111111 (QHVolume) will be updated to destination volume 9ABCDEF0 "
                       "(QHVolume).\r\nAre you sure you want to continue?",
                       "7 of a total of 10 songs were updated. Some files did not exist in the destination folder. "
                       "Please make sure all files were moved properly to the destination folder."}));
  EXPECT_TRUE(disabledAfter);
  EXPECT_EQ(Sqlite3(host, "select count(*) from Songs where SongVolser = " + std::to_string(static_cast<int32_t>(kNew)) + ";"),
            "7\n");
  dialog.DestroyWindow();
}

// A restore: the storage volume's QHVolume folder was copied to another disk, which the library has never
// registered, and the old disk is gone. The dialog offers that disk as a storage destination; the update
// moves every song to it and registers it, so the songs are found there from now on.
TEST_F(AdminDialogTest, StorageDialogMovesTheSongsToAStorageFolderRestoredOnAnotherDisk) {
  sandbox.AddDrive('E', kNew, "NEWDISK");
  std::filesystem::create_directories(sandbox.HostPath("E/QHVolume/Songs"));
  std::vector<LibrarySong> songs;
  for (long id = 1; id <= 4; ++id) {
    songs.push_back({id, "Song", "Artist", 'R', kOld, "", "Rock"});
    char name[64];
    std::snprintf(name, sizeof name, "E/QHVolume/Songs/Song%010ld.mp3", id);
    WriteHostFile(sandbox.HostPath(name), "audio");
  }
  BuildCurrentLibrary("C:\\Quaverhouse\\Quaverhouse.qhd", songs,
                      {"INSERT INTO VolserList VALUES (" + std::to_string(static_cast<int32_t>(kOld)) +
                       ", 'D', 'OLDDISK', 'QHVolume', 0, 0)"});
  answer = IDYES;
  std::vector<std::string> destinationRows;
  qh::ui::SetDialogAnswerer([&](CWnd& window) {
    EndsDialog ends(window);
    auto* sources = static_cast<CListCtrl*>(window.GetDlgItem(IDC_SOURCE_LIST));
    auto* destinations = static_cast<CListCtrl*>(window.GetDlgItem(IDC_DESTINATION_LIST));
    for (int item = 0; item < destinations->GetItemCount(); ++item)
      destinationRows.push_back(std::string(destinations->GetItemText(item, 2).GetString()) + " " +
                                destinations->GetItemText(item, 1).GetString());
    ASSERT_EQ(sources->GetItemCount(), 1);
    ASSERT_EQ(destinationRows.size(), 4u);
    sources->SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    destinations->SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
    Click(window, IDC_RELOCATE);
  });
  CAdminDlg dialog("C:\\Quaverhouse");
  ASSERT_TRUE(dialog.Create(IDD_ADMIN));
  Click(dialog, IDC_UPDATE_STORAGE);
  EXPECT_EQ(destinationRows, (std::vector<std::string>{"C PRIMARY", "C UNMANAGED", "E STORAGE", "E UNMANAGED"}));
  EXPECT_EQ(boxes, (std::vector<std::string>{"4 songs on source volume 11111111 (QHVolume) will be updated to destination "
                                             "volume 9ABCDEF0 (QHVolume).\r\nAre you sure you want to continue?"}));
  EXPECT_EQ(Sqlite3(host, "select count(*) from Songs where SongVolser = " + std::to_string(static_cast<int32_t>(kNew)) + ";"),
            "4\n");
  EXPECT_EQ(Sqlite3(host, "select DriveLetter, DriveLabel, DrivePath from VolserList where DriveVolser = " +
                              std::to_string(static_cast<int32_t>(kNew)) + ";"),
            "E|NEWDISK|QHVolume\n");
  dialog.DestroyWindow();
}

// The libraries' errors are Ledgerkeep's boxes while it runs, as they always were; once it has ended
// the library says them on standard error, with no box.
TEST(LedgerkeepProgram, TheLibrarysErrorsAreItsBoxesWhileItRuns) {
  qh::testing::TestSandbox sandbox;
  CAdminApp app;
  char name[] = "Ledgerkeep";
  char* argv[] = {name};
  app.SetCommandLine(1, argv);
  app.m_startDelay = 0;
  const std::vector<qh::ui::MessageBoxRequest> boxes = BoxesOfAProgramRun(
      app, [](CWnd&) { ReportDaoException(new CDaoException(3045, "in use", "DAO.Database")); });
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "The database is being used by another program. Please exit the other program before continuing.");
  EXPECT_EQ(boxes[0].type, UINT(MB_OK | MB_ICONSTOP));
}

TEST(LedgerkeepProgram, RefusesToStartBesideAnotherProgramOfTheSystem) {
  qh::testing::TestSandbox sandbox;
  HANDLE held = CreateMutex(nullptr, TRUE, "QuaverhouseGlobalMutex");
  ASSERT_NE(held, nullptr);
  // The refusal ends non-zero, so a script or a service manager sees it, and standard error says it in
  // one line (the box beside it is not said there again).
  const qh::testing::ShellRun run = qh::testing::RunShell(std::string("'") + QH_LEDGERKEEP + "' 2>&1 >/dev/null");
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_EQ(run.output.rfind("Ledgerkeep: cannot start: another program of the system runs", 0), 0u) << run.output;
  EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
  ReleaseMutex(held);
  CloseHandle(held);
}

// The program takes the name from its string table: any other text there would let it run beside the
// other programs of the song library.
TEST(LedgerkeepProgram, ItsStringTableNamesTheMutexOfTheSongLibraryPrograms) {
  EXPECT_STREQ(StringTableText(IDS_MUTEX_NAME).GetString(), kSongLibraryMutexName);
}

}  // namespace
