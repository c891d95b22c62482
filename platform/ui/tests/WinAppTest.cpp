// The application object: start and end, the main window's end ending the loop, the profile, and
// headless message boxes.
#include <gtest/gtest.h>

#include "platform/core/testing/TestSandbox.h"
#include "platform/core/testing/WaitUntil.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/WinApp.h"
#include "platform/ui/tests/UiTestSupport.h"

using namespace qh::ui::test;

namespace {

// Records each InitInstance and ExitInstance call in order in `calls`. When init succeeds it makes
// a popup main window and posts WM_CLOSE to it, so the message loop ends with no outside input
// once it starts.
class ScriptedApp : public CWinApp {
 public:
  // `initSucceeds` decides whether InitInstance returns FALSE before any window is made.
  explicit ScriptedApp(bool initSucceeds) : CWinApp("Scripted"), initSucceeds_(initSucceeds) {}
  BOOL InitInstance() override {
    calls.push_back("init");
    if (!initSucceeds_) return FALSE;
    // Heap-made and also kept in `mainWindow`, because the test expects `m_pMainWnd` to be cleared
    // once the window is destroyed; the test deletes it through `mainWindow` at its end.
    auto* main = new CWnd;
    main->CreateEx(0, AfxRegisterWndClass(0), "main", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr);
    m_pMainWnd = main;
    mainWindow = main;
    // Posted rather than sent, so the close waits in the queue until the run loop takes it.
    main->PostMessage(WM_CLOSE);
    return TRUE;
  }
  int ExitInstance() override {
    calls.push_back("exit");
    // 17 differs from any quit code, so a test can tell whether AfxWinMain returned this value or
    // the loop's.
    return 17;
  }
  std::vector<std::string> calls;
  CWnd* mainWindow = nullptr;

 private:
  bool initSucceeds_;
};

// After a failed init, ExitInstance still runs and AfxWinMain returns its 17 unchanged.
TEST(WinApp, ExitInstanceRunsAfterAFailedInitInstance) {
  ScriptedApp app(false);
  char name[] = "scripted";
  char* argv[] = {name};
  EXPECT_EQ(AfxWinMain(1, argv), 17);
  std::vector<std::string> expected = {"init", "exit"};
  EXPECT_EQ(app.calls, expected);
}

// ExitInstance still runs here, but AfxWinMain gives 0 rather than its 17: when the loop has run,
// its quit code is the result.
TEST(WinApp, DestroyingTheMainWindowEndsRunThroughExitInstance) {
  ScriptedApp app(true);
  char name[] = "scripted";
  // "12abc" checks that `m_lpCmdLine` holds the argument after the program name and leaves the
  // name out.
  char arg[] = "12abc";
  char* argv[] = {name, arg};
  EXPECT_EQ(AfxWinMain(2, argv), 0);  // the quit code of the main window's end
  std::vector<std::string> expected = {"init", "exit"};
  EXPECT_EQ(app.calls, expected);
  EXPECT_EQ(app.m_pMainWnd, nullptr);
  EXPECT_STREQ(app.m_lpCmdLine, "12abc");
  EXPECT_EQ(AfxGetApp(), &app);
  delete app.mainWindow;
}

// Reading with nothing written gives the default, and writing fails until SetRegistryKey names the
// store. A second object with the same names reads the values back, so they live in the shared
// store and not in the object. The sandbox keeps that store apart from other tests.
TEST(WinApp, ProfileGoesToTheRegistryStoreUnderCompanyAndApplication) {
  qh::testing::TestSandbox sandbox;
  CWinApp app("Quaverhouse");
  EXPECT_EQ(app.GetProfileInt("Jukebox", "Port", 5), 5u);
  EXPECT_FALSE(app.WriteProfileInt("Jukebox", "Port", 1));  // no registry key yet
  app.SetRegistryKey("Tallowmere");
  EXPECT_TRUE(app.WriteProfileInt("Jukebox", "Port", 12130));
  EXPECT_TRUE(app.WriteProfileString("", "SongDbPath", "C:\\Quaverhouse"));
  CWinApp reader("Quaverhouse");
  reader.SetRegistryKey("Tallowmere");
  EXPECT_EQ(reader.GetProfileInt("Jukebox", "Port", 0), 12130u);
  EXPECT_EQ(reader.GetProfileString("", "SongDbPath", ""), CString("C:\\Quaverhouse"));
  // A section that was never written gives the default.
  EXPECT_EQ(reader.GetProfileString("Remote", "Missing", "dflt"), CString("dflt"));
}

// With no answerer, the box returns its default button. MB_DEFBUTTON2 and MB_DEFBUTTON3 choose the
// second or third button of the set, and icon flags play no part. MB_OK with MB_DEFBUTTON3 has
// only one button, so it falls back to IDOK.
TEST(MessageBoxes, HeadlessBoxReturnsItsDefaultButton) {
  struct Case {
    UINT type;
    int expected;
  };
  for (Case c : {Case{MB_OK, IDOK}, Case{MB_YESNO, IDYES}, Case{MB_YESNO | MB_DEFBUTTON2, IDNO},
                 Case{MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2, IDCANCEL}, Case{MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
                 Case{MB_OK | MB_DEFBUTTON3, IDOK}}) {
    // `std::hex` prints the failing type flags in hex.
    EXPECT_EQ(MessageBox(nullptr, "text", "caption", c.type), c.expected) << std::hex << c.type;
  }
}

// The answerer gets each box's text, caption, type and button list, and its return value picks the
// button. A value that is none of the box's buttons leads to the default.
TEST(MessageBoxes, AnswererSeesEachBoxAndChoosesTheButton) {
  std::vector<qh::ui::MessageBoxRequest> seen;
  qh::ui::ScopedMessageBoxAnswerer answerer([&](const qh::ui::MessageBoxRequest& box) {
    seen.push_back(box);
    return box.text == "Quit?" ? IDNO : 12345;  // 12345 is no button: the default is taken
  });
  // The application object is made so that AfxMessageBox has a caption; `seen[0].caption` shows it
  // is the application's name.
  CWinApp app("Quaverhouse");
  EXPECT_EQ(AfxMessageBox("Quit?", MB_YESNO | MB_ICONQUESTION), IDNO);
  EXPECT_EQ(AfxMessageBox("Done", MB_OK), IDOK);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].caption, "Quaverhouse");
  EXPECT_EQ(seen[0].type, MB_YESNO | MB_ICONQUESTION);
  EXPECT_EQ(seen[0].buttons, (std::vector<int>{IDYES, IDNO}));
}

// The answerer is called again and again while the box is open, and returning 0 keeps it open.
// Meanwhile WM_TIMER keeps reaching the window, the window is disabled, and it is enabled again
// once the box returns.
TEST(MessageBoxes, AnOpenBoxKeepsTimersFlowingAndDisablesTheThreadsWindows) {
  RecordingWindow window(nullptr, WS_POPUP | WS_VISIBLE);
  // A 10 ms timer, so three ticks need about 30 ms of the box staying open.
  SetTimer(window.hwnd(), 1, 10, nullptr);
  bool disabledWhileOpen = false;
  qh::ui::ScopedMessageBoxAnswerer answerer([&](const qh::ui::MessageBoxRequest&) {
    if (window.Count(WM_TIMER) < 3) return 0;  // keep it open
    // Checked inside the answerer, while the box is still open.
    disabledWhileOpen = !IsWindowEnabled(window.hwnd());
    return IDOK;
  });
  EXPECT_EQ(MessageBox(window.hwnd(), "wait", "box", MB_OK), IDOK);
  EXPECT_GE(window.Count(WM_TIMER), 3);
  EXPECT_TRUE(disabledWhileOpen);
  EXPECT_TRUE(IsWindowEnabled(window.hwnd()));
  KillTimer(window.hwnd(), 1);
}

}  // namespace

#include <atomic>
#include <thread>

#include "platform/core/Handle.h"

namespace {

// Run hands the thread to AfxRunThreadMessageLoop, and ExitInstance's 5 becomes the thread's exit
// code. `exited` is atomic because the worker thread sets it and the test thread reads it.
class WorkerUiThread : public CWinThread {
 public:
  std::atomic<bool> exited{false};
  BOOL InitInstance() override { return TRUE; }
  int Run() override { return AfxRunThreadMessageLoop(*this); }
  int ExitInstance() override {
    exited = true;
    return 5;
  }
};

TEST(UiThreads, AThreadRunsItsOwnLoopUntilQuit) {
  WorkerUiThread thread;
  // The object lives on the stack and its `m_hThread` is used after the thread ends, so it must
  // not delete itself.
  thread.m_bAutoDelete = FALSE;
  ASSERT_TRUE(thread.CreateThread());
  // The loop makes its queue first thing; until then posts to the thread fail.
  ASSERT_TRUE(qh::testing::WaitUntil([&] { return PostThreadMessage(thread.m_nThreadID, WM_NULL, 0, 0) != FALSE; }))
      << "the thread made no queue within 30 s";
  // WM_QUIT ends the loop, which then goes through ExitInstance.
  EXPECT_TRUE(PostThreadMessage(thread.m_nThreadID, WM_QUIT, 0, 0));
  // A 5 s bound keeps a loop that never ends from hanging the test.
  EXPECT_EQ(WaitForSingleObject(thread.m_hThread, 5000), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_TRUE(thread.exited);
  DWORD code = 0;
  GetExitCodeThread(thread.m_hThread, &code);
  EXPECT_EQ(code, 5u);
}

}  // namespace
