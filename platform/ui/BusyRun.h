// A long piece of work that a window thread runs between its messages (an import of many files, a
// wait on a peer): its windows must keep painting, yet nothing else may run meanwhile, since a click
// dispatched in the middle would start another action on half-done state, and the program's stop
// request (the quit message a stop signal posts, or the stop message it posts to the program's window)
// must not be lost.
#pragma once

#include <initializer_list>
#include <vector>

#include "platform/ui/MessageBox.h"

namespace qh::ui {

// Paints the calling thread's windows that need it; messages other threads send are served on the
// way, input the display brings is routed (a disabled window drops it), and nothing else is dispatched.
void PaintWaitingWindows();

// For its lifetime the thread's top-level windows are disabled (a click or key reaches none of them;
// a message box the work shows still takes them), and between its steps the work calls KeepAnswering.
class BusyRun {
 public:
  // Messages from `first` to `last`, both included.
  struct MessageRange {
    UINT first = 0, last = 0;
  };

  BusyRun() : disabler_(nullptr) {}
  // Between steps also dispatches the messages of the ranges posted to `window` (or to a window inside
  // it): requests of other threads, and the window's own timed steps, that the window's owner answers
  // while the work goes (and knows it goes).
  BusyRun(HWND window, std::initializer_list<MessageRange> served)
      : disabler_(nullptr), window_(window), served_(served) {}
  BusyRun(const BusyRun&) = delete;
  BusyRun& operator=(const BusyRun&) = delete;

  // Paints (PaintWaitingWindows) and serves the messages named at construction; false once a stop
  // request waits (StopSignals.h, StopRequestWaiting), which stays for the loop that owns it: the work
  // stops after the step under way and returns.
  bool KeepAnswering();

 private:
  ModalDisabler disabler_;
  HWND window_ = nullptr;
  std::vector<MessageRange> served_;
};

}  // namespace qh::ui
