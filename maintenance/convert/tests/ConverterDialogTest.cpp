// The converter as its user meets it: the dialog that converts as it opens and shows the log, a picture
// of it, and the program itself refusing to start beside another program of the system.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "maintenance/convert/ConvertResources.h"
#include "maintenance/convert/CvtApp.h"
#include "maintenance/convert/CvtDlg.h"
#include "maintenance/convert/tests/OldLibraryBuilder.h"
#include "maintenance/files/tests/MaintenanceTestSupport.h"
#include "maintenance/files/tests/ProgramRun.h"
#include "platform/core/Handle.h"
#include "platform/core/NamedMutex.h"
#include "platform/core/Registry.h"
#include "platform/core/SingleInstance.h"
#include "platform/core/StringTable.h"
#include "platform/core/testing/RunShell.h"
#include "platform/core/testing/ScopedEnv.h"
#include "platform/core/testing/Sqlite3Tool.h"
#include "platform/core/testing/TestSandbox.h"
#include "platform/core/testing/WaitUntil.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/WinApp.h"
#include "platform/ui/gdi/BitmapResources.h"
#include "platform/ui/gdi/Snapshot.h"
#include "platform/ui/gdi/tests/DisplayManager.h"

extern char** environ;

using namespace qh::maint::testing;
using qh::testing::Sqlite3;

namespace {

// The program run as a service runs it: headless, its standard output dropped, its standard error kept.
// Its dialog stops it (QH_MODAL_STOP_AT) the moment it would wait for a click, so a program that must end
// by itself fails then; the deadline only bounds one that neither ends nor waits.
struct ServiceRun {
  std::optional<int> exitCode;  // none: it waited, or still ran at the deadline (killed either way)
  bool waited = false;          // stopped where its dialog would wait for a click
  std::string errors;
};

ServiceRun RunAsAService(const std::string& program, std::chrono::seconds limit) {
  ServiceRun run;
  char file[] = "/tmp/qh-service-run-XXXXXX";
  const int fd = mkstemp(file);
  if (fd < 0) {
    run.errors = std::string("no file for its standard error: ") + std::strerror(errno);
    return run;
  }
  close(fd);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, file, O_WRONLY | O_TRUNC, 0);
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  pid_t pid = -1;
  int spawned = 0;
  {
    qh::testing::ScopedEnv stop("QH_MODAL_STOP_AT", "waiting");
    spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  }
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    run.errors = program + " cannot be started: " + std::strerror(spawned);
    unlink(file);
    return run;
  }
  int status = 0;
  const bool changed = qh::testing::WaitUntil([&] { return waitpid(pid, &status, WNOHANG | WUNTRACED) == pid; },
                                              limit, std::chrono::milliseconds(10));
  run.waited = changed && WIFSTOPPED(status);
  if (changed && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  if (changed && WIFSIGNALED(status)) run.exitCode = 128 + WTERMSIG(status);
  if (!run.exitCode) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  run.errors = qh::testing::ReadHostFile(file);
  unlink(file);
  return run;
}

TEST(ConverterDialog, ConvertsWhenItOpensAndShowsTheLog) {
  qh::testing::TestSandbox sandbox;
  std::filesystem::create_directories(sandbox.HostPath("C/Quaverhouse/Backup"));
  OldLibrary library = ManySongsLibrary(3);
  BuildOldLibrary("C:\\Quaverhouse\\Quaverhouse.qhd", library);
  RegisterShiftoverDialogs();
  CCvtDlg dialog("C:\\Quaverhouse");
  CString shown;
  std::string error;
  bool pictured = false;
  qh::ui::SetDialogAnswerer([&](CWnd& window) {
    window.GetDlgItemText(IDC_LOG, shown);
    pictured = qh::gdi::WriteWindowPng(window.m_hWnd, SnapshotFolder() + "/shiftover.png", &error);
    static_cast<CDialog&>(window).EndDialog(IDOK);
  });
  EXPECT_EQ(dialog.DoModal(), IDOK);
  qh::ui::SetDialogAnswerer(nullptr);
  EXPECT_TRUE(pictured) << error;
  EXPECT_EQ(dialog.Outcome(), CDatabaseConverter::kUpgraded);
  EXPECT_EQ(shown, dialog.LogText());
  std::vector<std::string> lines = Lines(std::string(shown.GetString()));
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Song Database Path: C:\\Quaverhouse\r");
  EXPECT_EQ(lines[1], "\r");
  EXPECT_EQ(lines[lines.size() - 2], "Quaverhouse database successfully upgraded to 04.00\r");
  EXPECT_EQ(Sqlite3(sandbox.HostPath("C/Quaverhouse/Quaverhouse.qhd"), "select count(*) from Songs;"), "3\n");
}

// A library whose version row was deleted with sqlite3 (a row the system makes itself, lost): the
// conversion stops, the box and the log say what is wrong and what mends it, not only a code, and the
// dialog ends by itself: the program's start failed.
TEST(ConverterDialog, ALibraryWithoutItsVersionRowIsSaidToLackIt) {
  qh::testing::TestSandbox sandbox;
  std::filesystem::create_directories(sandbox.HostPath("C/Quaverhouse/Backup"));
  BuildCurrentLibrary("C:\\Quaverhouse\\Quaverhouse.qhd", {{1, "Alpha", "Artist", 'R', qh::testing::TestSandbox::kSystemSerial, "", "Rock"}});
  const std::string host = sandbox.HostPath("C/Quaverhouse/Quaverhouse.qhd");
  Sqlite3(host, "DELETE FROM QuavParms WHERE ParmName = 'DatabaseVersion';");
  const std::string before = qh::testing::ReadHostFile(host);
  std::vector<std::string> boxes;
  qh::ui::SetMessageBoxLogHook([&](const qh::ui::MessageBoxRequest& box) { boxes.push_back(box.text); });
  RegisterShiftoverDialogs();
  CCvtDlg dialog("C:\\Quaverhouse");
  bool waited = false;
  qh::ui::SetDialogAnswerer([&](CWnd& window) {
    // A dialog still running here would wait for a click: it is ended, and the test fails.
    waited = window.ContinueModal() != FALSE;
    if (waited) static_cast<CDialog&>(window).EndDialog(IDOK);
  });
  EXPECT_EQ(dialog.DoModal(), IDABORT);
  qh::ui::SetDialogAnswerer(nullptr);
  qh::ui::SetMessageBoxLogHook(nullptr);
  EXPECT_FALSE(waited) << "the dialog waits for a click after a failed start";
  EXPECT_EQ(dialog.Outcome(), CDatabaseConverter::kNotOpened);
  const std::string lacking =
      "The database has no version row (DatabaseVersion in QuavParms): a row the system makes itself was lost, so its "
      "version cannot be told. The Administrator's Repair makes the row again; then run this program again.";
  EXPECT_EQ(boxes, std::vector<std::string>{"An error (code 1) has occurred. Please check message log to find out what went "
                                            "wrong.\r\n" + lacking});
  const std::string log = dialog.LogText().GetString();
  EXPECT_NE(log.find("**ERROR! Could not check the database version.\r\n\r\n" + lacking + "\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("**ERROR! Nothing was converted: the library C:\\Quaverhouse\\Quaverhouse.qhd (" + host +
                     ") has lost its system rows"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("left in place"), std::string::npos) << log;
  EXPECT_EQ(qh::testing::ReadHostFile(host), before);
}

// The dialog carries the program's icon (the picture the build puts beside the program) as its big and
// small icon and for dragging, and shows it while minimised.
TEST(ConverterDialog, HasTheProgramIconAndShowsItMinimised) {
  qh::testing::TestSandbox sandbox;
  std::filesystem::create_directories(sandbox.HostPath("C/Quaverhouse/Backup"));
  BuildOldLibrary("C:\\Quaverhouse\\Quaverhouse.qhd", ManySongsLibrary(1));
  RegisterShiftoverDialogs();
  const std::optional<qh::gdi::Surface> picture = qh::gdi::testing::UseProgramBitmaps(QH_PROGRAM_BITMAPS, CCvtDlg::kIconId);
  ASSERT_TRUE(picture.has_value()) << "no icon " << CCvtDlg::kIconId << " in " << QH_PROGRAM_BITMAPS;
  CWinApp app{"Quaverhouse"};  // the program's application object loads its icon
  const HICON icon = app.LoadIcon(CCvtDlg::kIconId);
  CCvtDlg dialog("C:\\Quaverhouse");
  double shown = 0.0;
  qh::ui::SetDialogAnswerer([&](CWnd& window) {
    EXPECT_EQ(window.GetIcon(TRUE), icon);
    EXPECT_EQ(window.GetIcon(FALSE), icon);
    EXPECT_EQ(reinterpret_cast<HICON>(window.SendMessage(WM_QUERYDRAGICON)), icon);
    shown = qh::gdi::testing::MinimisedIconShare(window.m_hWnd, *picture);
    static_cast<CDialog&>(window).EndDialog(IDOK);
  });
  EXPECT_EQ(dialog.DoModal(), IDOK);
  qh::ui::SetDialogAnswerer(nullptr);
  qh::gdi::ClearBitmapFolders();
  EXPECT_EQ(shown, 1.0) << "the minimised dialog shows the icon's picture centred";
}

TEST(ConverterProgram, RefusesToStartBesideAnotherProgramOfTheSystem) {
  qh::testing::TestSandbox sandbox;
  HANDLE held = CreateMutex(nullptr, TRUE, "QuaverhouseGlobalMutex");
  ASSERT_NE(held, nullptr);
  // The refusal ends non-zero, so a script or a service manager sees it, and standard error says it in
  // one line (the box beside it is not said there again).
  const qh::testing::ShellRun run = qh::testing::RunShell(std::string("'") + QH_SHIFTOVER + "' 2>&1 >/dev/null");
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_EQ(run.output.rfind("Shiftover: cannot start: another program of the system runs", 0), 0u) << run.output;
  EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
  ReleaseMutex(held);
  CloseHandle(held);
}

// The program takes the name from its string table: any other text there would let it run beside the
// other programs of the song library.
TEST(ConverterProgram, ItsStringTableNamesTheMutexOfTheSongLibraryPrograms) {
  EXPECT_STREQ(StringTableText(IDS_CVT_MUTEX_NAME).GetString(), kSongLibraryMutexName);
}

// The song library's errors are Shiftover's boxes while it runs, as they always were: a library that
// is no database is said in a box with the stop sign as the conversion opens it. Once the program has
// ended the library says its errors on standard error, with no box.
// The program's start and end run once in a process, as they do for a user: in a child process of
// their own, so what the run leaves behind (the damaged library met by the database engine) never
// reaches the tests after it; a later converter dialog of this program failed on it.
TEST(ConverterProgram, TheLibrarysErrorsAreItsBoxesWhileItRuns) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto run = [] {
    qh::testing::TestSandbox sandbox;
    std::filesystem::create_directories(sandbox.HostPath("C/Quaverhouse/Backup"));
    qh::testing::WriteHostFile(sandbox.HostPath("C/Quaverhouse/Quaverhouse.qhd"), std::string(4096, 'x'));
    CCvtApp app;
    char name[] = "Shiftover";
    char* argv[] = {name};
    app.SetCommandLine(1, argv);
    app.SetRegistryKey("Tallowmere");
    if (!app.WriteProfileString("", "SongDbPath", "C:\\Quaverhouse")) {
      std::fprintf(stderr, "the settings store refused SongDbPath\n");
      return 1;
    }
    const std::vector<qh::ui::MessageBoxRequest> boxes = BoxesOfAProgramRun(app, [](CWnd&) {});
    if (::testing::Test::HasFailure()) return 1;
    if (boxes.size() != 1) {
      std::fprintf(stderr, "%zu boxes instead of one\n", boxes.size());
      return 1;
    }
    if (boxes[0].text != "The database may be corrupted. Please run the 'Repair' option of the Quaverhouse Administrator." ||
        boxes[0].type != UINT(MB_OK | MB_ICONSTOP)) {
      std::fprintf(stderr, "the box: \"%s\", type %u\n", boxes[0].text.c_str(), boxes[0].type);
      return 1;
    }
    return 0;
  };
  EXPECT_EXIT(std::_Exit(run()), ::testing::ExitedWithCode(0), "");
}

// A library Shiftover cannot open, met by the program itself as a service runs it (headless, so its boxes
// go to standard error and wait for nobody): one line says why, nothing claims a database was left in
// place, the library is as it was, and the program ends at once with exit code 1 instead of waiting for
// a click on its dialog.
struct UnopenedLibrary {
  const char* name;
  // Makes the library at C:\Quaverhouse\Quaverhouse.qhd (host path given), or none.
  std::function<void(const std::string&)> make;
  const char* why;  // what the line on standard error says of the library
};

TEST(ConverterProgram, ALibraryItCannotOpenEndsItAtOnceSayingWhy) {
  const UnopenedLibrary cases[] = {
      {"no library in the folder SongDbPath names", [](const std::string&) {}, "is not there"},
      {"a damaged file", [](const std::string& host) { qh::testing::WriteHostFile(host, std::string(4096, 'x')); },
       "is damaged. Run Repair Database in Ledgerkeep"},
      {"a library without its version row",
       [](const std::string&) {
         OldLibrary library = ManySongsLibrary(2);
         library.version.clear();
         BuildOldLibrary("C:\\Quaverhouse\\Quaverhouse.qhd", library);
       },
       "has lost its system rows (no DatabaseVersion row in QuavParms). Run Repair Database in Ledgerkeep"},
  };
  for (const UnopenedLibrary& library : cases) {
    SCOPED_TRACE(library.name);
    qh::testing::TestSandbox sandbox;
    std::filesystem::create_directories(sandbox.HostPath("C/Quaverhouse/Backup"));
    const std::string host = sandbox.HostPath("C/Quaverhouse/Quaverhouse.qhd");
    library.make(host);
    const bool exists = std::filesystem::exists(host);
    const std::string before = exists ? qh::testing::ReadHostFile(host) : std::string();
    {
      CWinApp settings{"Quaverhouse"};
      settings.SetRegistryKey("Tallowmere");
      ASSERT_TRUE(settings.WriteProfileString("", "SongDbPath", "C:\\Quaverhouse"));
    }
    // The deadline is far beyond the second or two it takes on a loaded machine.
    const ServiceRun run = RunAsAService(QH_SHIFTOVER, std::chrono::seconds(60));
    if (!run.exitCode) {
      ADD_FAILURE() << (run.waited ? "it waits for a click after a failed start:\n" : "still running after 60 s:\n")
                    << run.errors;
      continue;
    }
    EXPECT_EQ(*run.exitCode, 1) << run.errors;
    const std::string said = "Shiftover: cannot start: the library C:\\Quaverhouse\\Quaverhouse.qhd (" + host + ")";
    const std::size_t at = run.errors.find(said);
    ASSERT_NE(at, std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.find("Shiftover: cannot start:", at + 1), std::string::npos) << "said once:\n" << run.errors;
    const std::string line = run.errors.substr(at, run.errors.find('\n', at) - at);
    EXPECT_NE(line.find(library.why), std::string::npos) << line;
    EXPECT_EQ(run.errors.find("left in place"), std::string::npos) << run.errors;
    EXPECT_EQ(std::filesystem::exists(host), exists);
    if (exists) {
      EXPECT_EQ(qh::testing::ReadHostFile(host), before);
    }
    EXPECT_TRUE(std::filesystem::is_empty(sandbox.HostPath("C/Quaverhouse/Backup")));
  }
}

TEST(ConverterProgram, WithoutADatabaseFolderItSaysSoAndEnds) {
  qh::testing::TestSandbox sandbox;
  const std::string errors = qh::testing::RunShell(std::string("'") + QH_SHIFTOVER + "' 2>&1 >/dev/null").output;
  EXPECT_EQ(errors.rfind("Shiftover: cannot start: the setting SongDbPath (the library's folder) is not in the settings store", 0),
            0u)
      << errors;
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << "one line:\n" << errors;
}

}  // namespace
