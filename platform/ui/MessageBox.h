// Message boxes. Headless (the default) a box writes its caption and text to standard error and to
// the log hook, and answers with its default button; a test installs an answerer that sees each box
// and chooses the button (or keeps the box open while the thread's messages and timers flow).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/core/ErrorReporter.h"
#include "platform/ui/AfxWin.h"

int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
// Caption: the application's name.
int AfxMessageBox(LPCSTR text, UINT type = MB_OK, UINT helpId = 0);
// The text of string `stringId` of the program's string table.
int AfxMessageBox(UINT stringId, UINT type = MB_OK, UINT helpId = 0);

namespace qh::ui {

struct MessageBoxRequest {
  HWND owner = nullptr;
  std::string text;
  std::string caption;
  UINT type = 0;
  std::vector<int> buttons;  // the box's buttons, left to right (IDOK, IDCANCEL, IDYES, ...)
  int defaultButton = IDOK;
  int turn = 0;              // how often the answerer was asked about this box before
};

// Returns the button to press, or 0 to keep the box open: the box then dispatches one message of the
// thread (posted messages and timers flow as in any modal loop) and asks again. An answer that is not
// one of the box's buttons counts as its default button.
using MessageBoxAnswerer = std::function<int(const MessageBoxRequest&)>;
void SetMessageBoxAnswerer(MessageBoxAnswerer answerer);
// Sees every box (the program's log, or a test's record).
using MessageBoxLogHook = std::function<void(const MessageBoxRequest&)>;
void SetMessageBoxLogHook(MessageBoxLogHook hook);

std::vector<int> MessageBoxButtons(UINT type);
int MessageBoxDefaultButton(UINT type);
// The button a box answers when nobody answered it: Cancel, else No, else Abort, else OK (a box with OK
// alone). A box shown once a stop signal came (StopSignals.h), or open when one comes, answers this at
// once: the program is ending, and a Yes or an OK its user never gave must not start anything.
int MessageBoxNoAnswer(UINT type);

// While one lives on a thread, a box of that thread waits for nobody: it is written to standard error
// and the log hook at once, answers its default button at once, and is shown (to the answerer or on
// the display, as any box) from the thread's message loop after the last such scope has ended. Work
// that others wait on (a remote request) runs inside one, so its answer never waits on a person.
class BoxesShownAfterwards {
 public:
  BoxesShownAfterwards();
  ~BoxesShownAfterwards();
  BoxesShownAfterwards(const BoxesShownAfterwards&) = delete;
  BoxesShownAfterwards& operator=(const BoxesShownAfterwards&) = delete;
};
// The boxes of this thread still waiting to be shown.
std::size_t BoxesWaitingToBeShown();
// Shows the boxes put off on this thread now, one after another, unless a scope still puts them off:
// work that put its boxes off shows them at its end, before what it says next.
void ShowBoxesPutOff();
// True while a BoxesShownAfterwards lives on this thread: someone waits on the work it runs.
bool BoxesPutOff();

// The window programs' error reporter (platform/core/ErrorReporter.h): the text in the program's box,
// with the stop sign or the exclamation mark as its severity says, waiting for the user's OK.
void ShowErrorInBox(ReportSeverity severity, const CString& text);

// Installs an answerer for the scope of a test and removes it again.
class ScopedMessageBoxAnswerer {
 public:
  explicit ScopedMessageBoxAnswerer(MessageBoxAnswerer answerer) { SetMessageBoxAnswerer(std::move(answerer)); }
  ~ScopedMessageBoxAnswerer() { SetMessageBoxAnswerer(nullptr); }
  ScopedMessageBoxAnswerer(const ScopedMessageBoxAnswerer&) = delete;
  ScopedMessageBoxAnswerer& operator=(const ScopedMessageBoxAnswerer&) = delete;
};

// Disables the thread's other enabled top-level windows for a modal window's lifetime and enables
// them again afterwards (modal means the rest of the thread's windows take no input meanwhile).
class ModalDisabler {
 public:
  explicit ModalDisabler(HWND modal);
  ~ModalDisabler();
  ModalDisabler(const ModalDisabler&) = delete;
  ModalDisabler& operator=(const ModalDisabler&) = delete;

 private:
  std::vector<HWND> disabled_;
};

// Runs a modal window: the thread's other windows are disabled before `start` makes the window (its
// WM_INITDIALOG sees its owner waiting) until its loop ends; then the window goes and `owner` is
// active again. False, with nothing run, when `start` fails.
bool RunModalWindow(CWnd& window, HWND owner, const std::function<bool()>& start);

}  // namespace qh::ui
