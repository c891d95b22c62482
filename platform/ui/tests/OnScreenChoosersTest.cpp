// The file dialog and the folder browser as dialogs of their own (what a display shows), driven as a
// user would: the folder list, the name, the filter, the program's extra check box, and cancel.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "platform/core/FileApi.h"
#include "platform/core/Paths.h"
#include "platform/core/testing/TestSandbox.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/OnScreenChoosers.h"
#include "platform/ui/tests/UiTestSupport.h"

namespace {

using namespace qh::ui;

// Every test sees the same tree on drive D with the on-screen choosers switched on. The helpers
// read and drive the chooser's list box with plain window messages, the way a user's clicks would
// reach it.
class OnScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    // Drive D is the one every path below uses. Its folders are made through the drive form, and
    // its files through the host path of the same tree.
    sandbox.AddDrive('D', 0x0D15C0DE, "MUSIC");
    CreateDirectory("D:\\Music", nullptr);
    CreateDirectory("D:\\Music\\Live", nullptr);
    // Three files of which the audio filter keeps two, so filtering shows in the list. Their
    // contents do not matter.
    for (const char* name : {"b.wav", "a.mp3", "notes.txt"})
      qh::testing::WriteHostFile(sandbox.HostPath(std::string("D/Music/") + name), "x");
    // Live gets a file of its own so a test can tell it has really entered the sub-folder.
    qh::testing::WriteHostFile(sandbox.HostPath("D/Music/Live/c.mp3"), "x");
    qh::ui::testing::SetOnScreenChoosers(true);
  }
  void TearDown() override {
    // Switched back so later suites get the default choosers.
    qh::ui::testing::SetOnScreenChoosers(false);
    // Cleared so that a later dialog cannot run a lambda that still refers to a finished test's
    // locals.
    SetDialogAnswerer(nullptr);
  }
  // Returns the entries in the list box's own order, so tests can compare positions as well as
  // contents.
  static std::vector<std::string> Lines(CWnd& dialog) {
    std::vector<std::string> lines;
    HWND list = ::GetDlgItem(dialog.GetSafeHwnd(), kChooserList);
    const auto count = ::SendMessage(list, LB_GETCOUNT, 0, 0);
    for (int i = 0; i < count; ++i) {
      char text[300] = {};
      ::SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
      lines.emplace_back(text);
    }
    return lines;
  }
  // Looks for an exact text match and returns its position; the first match wins, and -1 means the
  // line is absent.
  static int IndexOf(CWnd& dialog, const std::string& line) {
    const auto lines = Lines(dialog);
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i] == line) return static_cast<int>(i);
    return -1;
  }
  // LB_SETCURSEL alone notifies nobody, so the notification the list would send its parent is sent
  // by hand. LBN_DBLCLK opens a folder entry, while LBN_SELCHANGE only selects.
  static void Pick(CWnd& dialog, const std::string& line, UINT notification) {
    HWND list = ::GetDlgItem(dialog.GetSafeHwnd(), kChooserList);
    ::SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(IndexOf(dialog, line)), 0);
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(kChooserList, notification), reinterpret_cast<LPARAM>(list));
  }
  // Returns the text of the control with this id, read into a 512-byte buffer. The tests use it
  // for the note under the list.
  static std::string GetWindowTextOf(CWnd& dialog, UINT id) {
    char text[512] = {};
    ::GetWindowText(::GetDlgItem(dialog.GetSafeHwnd(), static_cast<int>(id)), text, sizeof text);
    return text;
  }
  // Owns the drive table for the test's whole lifetime.
  qh::testing::TestSandbox sandbox;
};

// A file dialog with one extra check box, as programs extend it.
class ExtendedOpen : public CFileDialog {
 public:
  // OFN_ENABLETEMPLATE merges template 977 into the dialog. In the filter, index 0 is the audio
  // types and index 1 is All Files, and the tests pick them by that position.
  ExtendedOpen(DWORD flags) : CFileDialog(TRUE, nullptr, nullptr, flags | OFN_ENABLETEMPLATE, "Audio files|*.wav;*.mp3|All Files|*.*||") {
    m_ofn.lpTemplateName = MAKEINTRESOURCE(977);
    m_ofn.lpstrInitialDir = "D:\\Music";
    m_ofn.lpstrTitle = "Import Song";
  }
  // Runs when OK accepts a name, so the box is read while the dialog still exists. Under MFC's
  // convention, returning FALSE lets the name through rather than rejecting it.
  BOOL OnFileNameOK() override {
    checked = IsDlgButtonChecked(1046) == BST_CHECKED;
    return FALSE;
  }
  bool checked = false;
};

TEST_F(OnScreen, TheFileDialogListsTheFolderWalksItAndReturnsTheChosenFile) {
  // Template 977 holds only check box 1046, which is the id that OnFileNameOK reads.
  ASSERT_TRUE(LoadDialogTemplates("DIALOG 977 \"\" 0 0 200 20 STYLE 0x50000000\n"
                                  "  CONTROL 1046 Button \"&Delete Source Audio File\" 0x50010003 6 4 160 10\nEND\n"));
  std::vector<std::string> seen;
  // The answerer runs while the dialog is up, so every step in it happens before DoModal returns.
  SetDialogAnswerer([&](CWnd& dialog) {
    CString caption;
    dialog.GetWindowText(caption);
    EXPECT_EQ(caption, "Import Song");
    // Captured before any move, so this is the listing of the initial folder.
    seen = Lines(dialog);
    Pick(dialog, "[Live]", LBN_DBLCLK);  // into the sub-folder and back up
    char folder[MAX_PATH] = {};
    dialog.GetDlgItemText(kChooserFolderEdit, folder, sizeof folder);
    EXPECT_STREQ(folder, "D:\\Music\\Live");
    EXPECT_NE(IndexOf(dialog, "c.mp3"), -1);
    // Back in D:\Music, so the chosen a.mp3 resolves there.
    Pick(dialog, "[..]", LBN_DBLCLK);
    Pick(dialog, "a.mp3", LBN_SELCHANGE);
    dialog.CheckDlgButton(1046, BST_CHECKED);
    // IDOK with a file selected goes through OnFileNameOK, which sees the box checked.
    dialog.SendMessage(WM_COMMAND, IDOK, 0);
  });
  ExtendedOpen open(OFN_FILEMUSTEXIST);
  ASSERT_EQ(open.DoModal(), IDOK);
  EXPECT_EQ(open.GetPathName(), "D:\\Music\\a.mp3");
  EXPECT_TRUE(open.checked);
  // Folders come first, led by [..], then files by name. So a.mp3 comes before b.wav, even though
  // b.wav was written first.
  ASSERT_GE(seen.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(seen.begin(), seen.begin() + 4),
            (std::vector<std::string>{"[..]", "[Live]", "a.mp3", "b.wav"}));  // notes.txt is filtered out
  // Drive entries follow in the same list, so the list's full size is not fixed.
  EXPECT_NE(std::find(seen.begin(), seen.end(), "[-D-]"), seen.end());
}

// Names code page 1252 cannot hold (Japanese ones) cannot be offered: the chooser says which files of
// the folder and filter it leaves out, with '?' for what it cannot hold, and lists the others.
TEST_F(OnScreen, TheFileDialogSaysWhichFilesItCannotTake) {
  // Three names the code page cannot hold; the audio filter keeps two of them.
  for (const char* name : {"\xE6\x97\xA5\xE6\x9C\xAC.mp3", "\xE6\x9D\xB1.wav", "\xE6\x9D\xB1.txt"})
    qh::testing::WriteHostFile(sandbox.HostPath(std::string("D/Music/") + name), "x");
  // A sub-folder the list cannot offer either: named as one, never counted among the files.
  ASSERT_TRUE(std::filesystem::create_directory(sandbox.HostPath("D/Music/\xE6\x97\xA5")));
  // note is read under the audio filter, noteForAll after switching to All Files, and noteInLive
  // inside the sub-folder.
  std::string note, noteInLive, noteForAll;
  std::vector<std::string> seen;
  SetDialogAnswerer([&](CWnd& dialog) {
    seen = Lines(dialog);
    note = GetWindowTextOf(dialog, kChooserUnlisted);
    // Setting the combo box's selection sends no notification, so the CBN_SELCHANGE the dialog
    // reacts to is sent next.
    dialog.SendDlgItemMessage(kChooserTypes, CB_SETCURSEL, 1, 0);  // All Files
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(kChooserTypes, CBN_SELCHANGE),
                       reinterpret_cast<LPARAM>(::GetDlgItem(dialog.GetSafeHwnd(), kChooserTypes)));
    noteForAll = GetWindowTextOf(dialog, kChooserUnlisted);
    Pick(dialog, "[Live]", LBN_DBLCLK);
    noteInLive = GetWindowTextOf(dialog, kChooserUnlisted);
    dialog.SendMessage(WM_COMMAND, IDCANCEL, 0);
  });
  ExtendedOpen open(OFN_FILEMUSTEXIST);
  EXPECT_EQ(open.DoModal(), IDCANCEL);
  // The audio filter drops the .txt name, which leaves 2 files and the one folder. The folder is
  // named first, in brackets.
  EXPECT_EQ(note, "1 folder and 2 files here cannot be taken (code page 1252 cannot hold their names; ? marks what "
                  "it cannot hold): [?], ?.wav, ??.mp3");
  // All Files adds the .txt name, giving 3 files; only the start of the text is checked.
  EXPECT_EQ(noteForAll.rfind("1 folder and 3 files here cannot be taken", 0), 0u) << noteForAll;
  EXPECT_EQ(noteInLive, "") << "a folder without such names says nothing";
  // The names left out do not change the entries that are listed.
  EXPECT_EQ(std::vector<std::string>(seen.begin(), seen.begin() + 4),
            (std::vector<std::string>{"[..]", "[Live]", "a.mp3", "b.wav"}));
}

TEST_F(OnScreen, SeveralFilesAndCancel) {
  SetDialogAnswerer([&](CWnd& dialog) {
    // LB_SETSEL takes the index in lParam, unlike LB_SETCURSEL, and adds to the selection rather
    // than replacing it.
    HWND list = ::GetDlgItem(dialog.GetSafeHwnd(), kChooserList);
    ::SendMessage(list, LB_SETSEL, TRUE, IndexOf(dialog, "a.mp3"));
    ::SendMessage(list, LB_SETSEL, TRUE, IndexOf(dialog, "b.wav"));
    dialog.SendMessage(WM_COMMAND, IDOK, 0);
  });
  ExtendedOpen several(OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST);
  ASSERT_EQ(several.DoModal(), IDOK);
  // GetNextPathName moves position on and leaves it null after the last path, which ends the loop.
  POSITION position = several.GetStartPosition();
  std::vector<std::string> paths;
  while (position) paths.push_back(several.GetNextPathName(position).str());
  EXPECT_EQ(paths, (std::vector<std::string>{"D:\\Music\\a.mp3", "D:\\Music\\b.wav"}));

  SetDialogAnswerer([](CWnd& dialog) { dialog.SendMessage(WM_COMMAND, IDCANCEL, 0); });
  ExtendedOpen cancelled(0);
  EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
  // A cancel by the user must leave the extended error at 0, which tells it apart from a failure.
  EXPECT_EQ(CommDlgExtendedError(), 0u);
}

TEST_F(OnScreen, TheFolderBrowserOpensATypedFolderAndReturnsTheOneChosen) {
  SetDialogAnswerer([&](CWnd& dialog) {
    dialog.SetDlgItemText(kChooserFolderEdit, "D:\\Music");
    dialog.SendMessage(WM_COMMAND, IDOK, 0);  // opens the typed folder
    // Opening the typed folder lists it afresh, so [..] leads.
    EXPECT_EQ(Lines(dialog).front(), "[..]");
    Pick(dialog, "[Live]", LBN_DBLCLK);
    // This IDOK accepts the folder now shown, D:\Music\Live, reached by the double click.
    dialog.SendMessage(WM_COMMAND, IDOK, 0);
  });
  BROWSEINFO info{};
  info.lpszTitle = "Choose the Music Folder";
  // Returns an item list that the caller frees with ILFree, or null on cancel.
  LPITEMIDLIST chosen = SHBrowseForFolder(&info);
  ASSERT_NE(chosen, nullptr);
  char path[MAX_PATH] = {};
  ASSERT_TRUE(SHGetPathFromIDList(chosen, path));
  ILFree(chosen);
  EXPECT_STREQ(path, "D:\\Music\\Live");

  SetDialogAnswerer([](CWnd& dialog) { dialog.SendMessage(WM_COMMAND, IDCANCEL, 0); });
  // The same info is used again; a cancel yields null.
  EXPECT_EQ(SHBrowseForFolder(&info), nullptr);
}

// A person replaces the folder the chooser shows by keys alone: Home, then Shift+End selects all of it,
// and what is typed takes its place (it was put in front of it).
// The folder browser leaves out the sub-folders whose names code page 1252 cannot hold (Japanese ones)
// as the file dialog does, and says so under its list in the same words; files it never lists.
TEST_F(OnScreen, TheFolderBrowserSaysWhichFoldersItCannotTake) {
  // Two unholdable folders in Music and one in Live. A file with such a name is added too, and the
  // browser never counts it because it lists no folders but folders.
  for (const char* name : {"\xE6\x97\xA5\xE6\x9C\xAC", "\xE6\x9D\xB1", "Live/\xE6\x9D\xB1"})
    ASSERT_TRUE(std::filesystem::create_directory(sandbox.HostPath(std::string("D/Music/") + name)));
  qh::testing::WriteHostFile(sandbox.HostPath("D/Music/\xE6\x97\xA5.mp3"), "x");
  // One snapshot of the folder box, the list and the note after each move.
  struct Look {
    std::string folder;
    std::vector<std::string> lines;
    std::string note;
  };
  std::vector<Look> looks;
  SetDialogAnswerer([&](CWnd& dialog) {
    const auto look = [&] {
      char folder[MAX_PATH] = {};
      dialog.GetDlgItemText(kChooserFolderEdit, folder, sizeof folder);
      looks.push_back({folder, Lines(dialog), GetWindowTextOf(dialog, kChooserUnlisted)});
    };
    dialog.SetDlgItemText(kChooserFolderEdit, "D:\\Music");
    dialog.SendMessage(WM_COMMAND, IDOK, 0);  // opens the typed folder
    look();
    Pick(dialog, "[Live]", LBN_DBLCLK);
    look();
    Pick(dialog, "[..]", LBN_DBLCLK);
    // Two steps up: from Live to Music, then from Music to the root D:\.
    Pick(dialog, "[..]", LBN_DBLCLK);
    look();
    dialog.SendMessage(WM_COMMAND, IDCANCEL, 0);
  });
  BROWSEINFO info;
  info.lpszTitle = "Choose the Music Folder";
  EXPECT_EQ(SHBrowseForFolder(&info), nullptr);
  ASSERT_EQ(looks.size(), 3u);
  // The wording is shared; only the count and the bracketed names differ from folder to folder.
  const std::string why = " here cannot be taken (code page 1252 cannot hold their names; ? marks what it cannot hold): ";
  EXPECT_EQ(looks[0].folder, "D:\\Music");
  // Two of the three unholdable folders sit directly in Music, and the file is not counted.
  EXPECT_EQ(looks[0].note, "2 folders" + why + "[?], [??]");
  EXPECT_EQ(std::vector<std::string>(looks[0].lines.begin(), looks[0].lines.begin() + 2),
            (std::vector<std::string>{"[..]", "[Live]"}));
  EXPECT_EQ(looks[1].folder, "D:\\Music\\Live");
  // Live holds the third folder, so the count is singular.
  EXPECT_EQ(looks[1].note, "1 folder" + why + "[?]");
  EXPECT_EQ(looks[2].folder, "D:\\");
  EXPECT_EQ(looks[2].note, "") << "a folder without such names says nothing";
}

TEST_F(OnScreen, TheFolderBrowserTakesATypedFolderInPlaceOfTheOneShown) {
  std::string typed;
  SetDialogAnswerer([&](CWnd& dialog) {
    // A starting text that the test must see replaced, not added to.
    dialog.SetDlgItemText(kChooserFolderEdit, "C:\\Quaverhouse");
    ::SetFocus(dialog.GetDlgItem(kChooserFolderEdit)->GetSafeHwnd());
    // Home, then End pressed while Shift is held, selects the whole text. The keys are then
    // released in reverse order.
    for (UINT key : {VK_HOME, VK_SHIFT, VK_END}) InjectKey(key, true);
    for (UINT key : {VK_END, VK_SHIFT}) InjectKey(key, false);
    InjectText("D:\\Music");
    // Lets the injected key and character messages reach the edit before its text is read.
    qh::ui::test::PumpPending();
    char folder[MAX_PATH] = {};
    dialog.GetDlgItemText(kChooserFolderEdit, folder, sizeof folder);
    typed = folder;
    dialog.SendMessage(WM_COMMAND, IDCANCEL, 0);
  });
  BROWSEINFO info{};
  info.lpszTitle = "Choose the Music Folder";
  EXPECT_EQ(SHBrowseForFolder(&info), nullptr);
  EXPECT_EQ(typed, "D:\\Music");
}

}  // namespace

namespace {

// The choosers show the folders of the system in drive form, as the drive table maps the host: the
// current directory, a host folder typed into "Look in" and a host path typed as the file name. A
// folder no drive holds shows the drive list. A Save As chooser's boxes carry its own title.
class OnScreenDrives : public OnScreen {
 protected:
  // Keeps the process's working directory so TearDown can return to it. getcwd with a null buffer
  // allocates, which is released with free.
  void SetUp() override {
    OnScreen::SetUp();
    char* here = getcwd(nullptr, 0);
    if (here) previous = here;
    std::free(here);
  }
  void TearDown() override {
    if (!previous.empty()) {
      EXPECT_EQ(chdir(previous.c_str()), 0);
    }
    // Paired with every chdir here, both in WorkIn and on the way back.
    qh::ForgetCurrentDirectory();
    SetMessageBoxAnswerer(nullptr);
    OnScreen::TearDown();
  }
  // An ASSERT in a void helper only returns from the helper; the test itself goes on.
  static void WorkIn(const std::string& hostFolder) {
    ASSERT_EQ(chdir(hostFolder.c_str()), 0) << hostFolder;
    qh::ForgetCurrentDirectory();
  }
  static std::string LookIn(CWnd& dialog) {
    char folder[MAX_PATH] = {};
    dialog.GetDlgItemText(kChooserFolderEdit, folder, sizeof folder);
    return folder;
  }
  std::string previous;
};

TEST_F(OnScreenDrives, LookInShowsTheDrivePathOfTheCurrentDirectoryOrTheDrives) {
  struct Case {
    std::string hostFolder;
    std::string lookIn;
  };
  const std::string outside = sandbox.HostPath("elsewhere");
  std::filesystem::create_directories(outside);
  // Three working folders: inside Music, the drive's root, and a host folder that no drive holds.
  // The last shows the drive list, with an empty Look in and no [..].
  for (const Case& c : {Case{sandbox.HostPath("D/Music"), "D:\\Music"}, Case{sandbox.HostPath("D"), "D:\\"},
                        Case{outside, ""}}) {
    WorkIn(c.hostFolder);
    std::string shown;
    std::vector<std::string> lines;
    SetDialogAnswerer([&](CWnd& dialog) {
      shown = LookIn(dialog);
      lines = Lines(dialog);
      dialog.SendMessage(WM_COMMAND, IDCANCEL, 0);
    });
    CFileDialog open(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST, "All Files|*.*||");
    EXPECT_EQ(open.DoModal(), IDCANCEL);
    EXPECT_EQ(shown, c.lookIn) << "working in " << c.hostFolder;
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "[..]") != lines.end(), !c.lookIn.empty()) << c.hostFolder;
    // Drive entries are listed in all three cases.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "[-D-]"), lines.end()) << c.hostFolder;

    // Starts non-empty, so an answerer that never ran is told apart from an empty Look in.
    std::string browsed = "(not shown)";
    SetDialogAnswerer([&](CWnd& dialog) {
      browsed = LookIn(dialog);
      dialog.SendMessage(WM_COMMAND, IDCANCEL, 0);
    });
    BROWSEINFO info{};
    EXPECT_EQ(SHBrowseForFolder(&info), nullptr);
    EXPECT_EQ(browsed, c.lookIn) << "the folder browser, working in " << c.hostFolder;
  }
}

TEST_F(OnScreenDrives, HostPathsTypedIntoTheChooserAreTakenInDriveForm) {
  std::string afterFolder;
  SetDialogAnswerer([&](CWnd& dialog) {
    // A host path rather than a drive path; the chooser must show it in drive form.
    dialog.SetDlgItemText(kChooserFolderEdit, sandbox.HostPath("D/Music/Live").c_str());
    dialog.SendMessage(WM_COMMAND, IDOK, 0);  // opens the typed folder
    afterFolder = LookIn(dialog);
    // The file name is also given as a host path; the returned name must be in drive form.
    dialog.SetDlgItemText(kChooserNameEdit, sandbox.HostPath("D/Music/a.mp3").c_str());
    dialog.SendMessage(WM_COMMAND, IDOK, 0);
  });
  CFileDialog open(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST, "Audio files|*.mp3||");
  ASSERT_EQ(open.DoModal(), IDOK);
  EXPECT_EQ(afterFolder, "D:\\Music\\Live");
  EXPECT_EQ(open.GetPathName(), "D:\\Music\\a.mp3");
}

TEST_F(OnScreenDrives, ASaveAsChoosersBoxesCarryItsTitle) {
  struct Case {
    const char* title;
    BOOL open;
    std::string caption;
  };
  // A Save As chooser without a title is captioned Save As and an Open one Open, while a title
  // that is set wins in both the dialog and its message boxes.
  for (const Case& c : {Case{nullptr, FALSE, "Save As"}, Case{nullptr, TRUE, "Open"}, Case{"Export List", FALSE, "Export List"}}) {
    std::vector<std::string> captions;
    // Answers each message box with its default button and records its caption.
    SetMessageBoxAnswerer([&](const MessageBoxRequest& box) {
      captions.push_back(box.caption);
      return box.defaultButton;
    });
    std::string dialogCaption;
    SetDialogAnswerer([&](CWnd& dialog) {
      CString caption;
      dialog.GetWindowText(caption);
      dialogCaption = caption.str();
      // With OFN_PATHMUSTEXIST, a folder that does not exist makes the IDOK raise one message box
      // instead of closing the dialog. The IDCANCEL after it then closes.
      dialog.SetDlgItemText(kChooserNameEdit, "D:\\Missing\\Quaverhouse.qhd");  // a folder that is not there
      dialog.SendMessage(WM_COMMAND, IDOK, 0);
      dialog.SendMessage(WM_COMMAND, IDCANCEL, 0);
    });
    CFileDialog chooser(c.open, ".qhd", "Quaverhouse", OFN_PATHMUSTEXIST, "Libraries|*.qhd||");
    if (c.title) chooser.m_ofn.lpstrTitle = c.title;
    EXPECT_EQ(chooser.DoModal(), IDCANCEL);
    EXPECT_EQ(dialogCaption, c.caption);
    // Exactly one box per case, so the IDOK raised just one.
    ASSERT_EQ(captions.size(), 1u) << c.caption;
    EXPECT_EQ(captions[0], c.caption);
  }
}

}  // namespace
