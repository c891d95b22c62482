// A message box and a stop signal: a box shown once the signal came, or open when it comes, is answered
// with the button that asks for nothing (Cancel, No, ...), never with its default Yes or OK. A stop
// signal stays with the process that took it, so each case runs in a process of its own.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/core/testing/WaitUntil.h"
#include "platform/ui/DisplayLink.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/StopSignals.h"
#include "platform/ui/tests/UiTestSupport.h"

using namespace qh::ui::test;

namespace {

struct BoxCase {
  UINT type;
  int noAnswer;
};
// Each box's default is the button that would act; the stop answers the one that does not.
constexpr BoxCase kBoxes[] = {
    {MB_YESNO | MB_ICONQUESTION, IDNO},         {MB_OKCANCEL, IDCANCEL},      {MB_YESNOCANCEL, IDCANCEL},
    {MB_RETRYCANCEL, IDCANCEL},                 {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, IDABORT},
    {MB_OK | MB_ICONSTOP, IDOK},
};

// In the child: a box that never ends fails the case at its deadline (SIGALRM ends the child) rather
// than hanging it; then the program's stop signals.
void InstallWithDeadline() {
  alarm(30);
  if (!qh::ui::InstallStopSignals()) _exit(90);
}

// In the child: the program's stop signals, then a SIGTERM sent to the process as a service manager
// sends it, taken once the waiting thread has it.
void InstallAndSignal() {
  InstallWithDeadline();
  kill(getpid(), SIGTERM);
  if (!qh::testing::WaitUntil([] { return qh::ui::StopSignalReceived() == SIGTERM; }, std::chrono::seconds(10),
                              std::chrono::milliseconds(1)))
    _exit(91);
}

// The answer as the child's exit code: 0 when it is `expected`, else 10 + the answer.
[[noreturn]] void ExitWith(int answer, int expected) { _exit(answer == expected ? 0 : 10 + answer); }

class StopSignalBox : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST(MessageBoxNoAnswer, IsTheButtonThatAsksForNothing) {
  for (const BoxCase& box : kBoxes) EXPECT_EQ(qh::ui::MessageBoxNoAnswer(box.type), box.noAnswer) << std::hex << box.type;
}

TEST_F(StopSignalBox, ABoxShownAfterTheSignalAsksNobodyAndAnswersNothing) {
  for (const BoxCase& box : kBoxes) {
    // Headless, where a box answers its default at once.
    EXPECT_EXIT(
        {
          InstallAndSignal();
          ExitWith(MessageBox(nullptr, "Would you like to view the error report?", "Q", box.type), box.noAnswer);
        },
        ::testing::ExitedWithCode(0), "")
        << std::hex << box.type;
    // With an answerer that would press the default: it is never asked.
    EXPECT_EXIT(
        {
          InstallAndSignal();
          bool asked = false;
          qh::ui::SetMessageBoxAnswerer([&](const qh::ui::MessageBoxRequest& request) {
            asked = true;
            return request.defaultButton;
          });
          const int answer = MessageBox(nullptr, "Go on?", "Q", box.type);
          if (asked) _exit(92);
          ExitWith(answer, box.noAnswer);
        },
        ::testing::ExitedWithCode(0), "")
        << std::hex << box.type;
  }
}

// A dialog program names no stop window: the signal ends the open box's loop with the quit message,
// which stays for the program's own loop.
TEST_F(StopSignalBox, ABoxOpenWhenTheSignalComesAnswersNothingAndLeavesTheQuit) {
  EXPECT_EXIT(
      {
        InstallWithDeadline();
        qh::ui::SetMessageBoxAnswerer([](const qh::ui::MessageBoxRequest& request) {
          if (request.turn == 0) kill(getpid(), SIGTERM);
          return 0;  // the user has not answered yet
        });
        const int answer = MessageBox(nullptr, "View the report?", "Q", MB_YESNO | MB_ICONQUESTION);
        MSG quit;
        if (!PeekMessage(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE)) _exit(93);
        ExitWith(answer, IDNO);
      },
      ::testing::ExitedWithCode(0), "");
}

// A program that names its stop window (the jukebox, the controller) gets the signal as a message the
// box's loop dispatches: the box ends all the same, and the window had its message.
TEST_F(StopSignalBox, ABoxOpenWhenTheStopMessageComesToTheProgramsWindowAnswersNothing) {
  EXPECT_EXIT(
      {
        InstallWithDeadline();
        RecordingWindow main(nullptr, WS_POPUP | WS_VISIBLE);
        constexpr UINT kStop = WM_APP + 7;
        qh::ui::NoteStopWindow(main.hwnd(), kStop);
        qh::ui::SetMessageBoxAnswerer([](const qh::ui::MessageBoxRequest& request) {
          if (request.turn == 0) kill(getpid(), SIGTERM);
          return 0;
        });
        const int answer = MessageBox(main.hwnd(), "Compress the new songs?", "Q", MB_YESNO);
        if (qh::ui::StopSignalReceived() == SIGTERM && main.Count(kStop) == 0) {
          // The message may still wait behind the box's end: it is the program's, not the box's.
          MSG stop;
          if (!PeekMessage(&stop, main.hwnd(), kStop, kStop, PM_NOREMOVE)) _exit(94);
        }
        ExitWith(answer, IDNO);
      },
      ::testing::ExitedWithCode(0), "");
}

// A stop signal is the next message the program's window takes, whatever waits before it (the notices of
// a flood of connections): a stop that waited behind them made the program's end wait on the flood. So is
// a signal that came before the program named its window.
TEST_F(StopSignalBox, TheStopMessageGoesAheadOfEverythingWaiting) {
  for (bool signalFirst : {false, true}) {
    EXPECT_EXIT(
        {
          InstallWithDeadline();
          if (signalFirst) {
            kill(getpid(), SIGTERM);
            if (!qh::testing::WaitUntil([] { return qh::ui::StopSignalReceived() == SIGTERM; },
                                        std::chrono::seconds(10), std::chrono::milliseconds(1)))
              _exit(91);
          }
          RecordingWindow main(nullptr, WS_POPUP | WS_VISIBLE);
          constexpr UINT kStop = WM_APP + 7;
          constexpr UINT kNotice = WM_APP + 8;
          PumpPending();
          for (WPARAM i = 0; i < 10000; ++i)
            if (!PostMessage(main.hwnd(), kNotice, i, 0)) _exit(96);
          qh::ui::NoteStopWindow(main.hwnd(), kStop);
          // The waiting thread posts the request under the lock StopSignalReceived takes: once it says
          // SIGTERM, the request waits in the queue.
          if (!signalFirst) {
            kill(getpid(), SIGTERM);
            if (!qh::testing::WaitUntil([] { return qh::ui::StopSignalReceived() == SIGTERM; },
                                        std::chrono::seconds(10), std::chrono::milliseconds(1)))
              _exit(91);
          }
          MSG next;
          if (!PeekMessage(&next, nullptr, 0, 0, PM_REMOVE)) _exit(97);
          _exit(next.message == kStop && next.wParam == SIGTERM ? 0 : 98);
        },
        ::testing::ExitedWithCode(0), "")
        << (signalFirst ? "the signal before the window was named" : "the signal with the window named");
  }
}

// On a display the box is a real modal box: a signal while it is up ends it with No, not its default.
TEST_F(StopSignalBox, ABoxOnTheDisplayEndsWithNoAnswerWhenTheSignalComes) {
  for (bool stopWindow : {false, true}) {
    EXPECT_EXIT(
        {
          InstallWithDeadline();
          qh::ui::testing::SetDisplayBackend(std::make_unique<RecordingDisplay>());
          RecordingWindow main(nullptr, WS_POPUP | WS_VISIBLE);
          if (stopWindow) qh::ui::NoteStopWindow(main.hwnd(), WM_APP + 7);
          bool shown = false;
          qh::ui::SetDialogAnswerer([&](CWnd&) {
            shown = true;
            kill(getpid(), SIGTERM);
          });
          const int answer = MessageBox(main.hwnd(), "View the report?", "Q", MB_YESNO | MB_ICONQUESTION);
          if (!shown) _exit(95);
          ExitWith(answer, IDNO);
        },
        ::testing::ExitedWithCode(0), "")
        << (stopWindow ? "stop window" : "quit message");
  }
}

}  // namespace
