// A long piece of work that a window thread runs between its messages (an import of many files, a
// wait on a peer): its windows must keep painting, yet nothing else may run meanwhile, since a click
// dispatched in the middle would start another action on half-done state, and the program's stop
// request (the quit message a stop signal posts, or the stop message it posts to the program's window)
// must not be lost. The person who started it can still end it: Escape (or the program's own quit key)
// and a close of one of the thread's windows end the run after the step under way, as a stop request
// does, and the work says how far it came.
#pragma once

#include <chrono>
#include <initializer_list>
#include <optional>
#include <vector>

#include "platform/core/CString.h"
#include "platform/ui/MessageBox.h"

namespace qh::ui {

// Paints the calling thread's windows that need it; messages other threads send are served on the
// way, input the display brings is routed (a disabled window drops it), and nothing else is dispatched.
void PaintWaitingWindows();

// For its lifetime the thread's top-level windows are disabled (a click reaches none of them; a
// message box the work shows still takes them), and between its steps the work calls KeepAnswering.
class BusyRun {
 public:
  // Messages from `first` to `last`, both included.
  struct MessageRange {
    UINT first = 0, last = 0;
  };
  // What ended the run before its last step.
  enum class Stop {
    kNone,         // nothing: the run goes on, or went to its end
    kStopRequest,  // the program is asked to stop (a stop signal): the request waits for its loop
    kStopKey,      // Escape or a stop key named with StopAlsoOnKeys, typed into the waiting windows
    kClose,        // a window of the thread was asked to close (ClosedWindow)
  };

  BusyRun();
  // Between steps also dispatches the messages of the ranges posted to `window` (or to a window inside
  // it): requests of other threads, and the window's own timed steps, that the window's owner answers
  // while the work goes (and knows it goes).
  BusyRun(HWND window, std::initializer_list<MessageRange> served);
  ~BusyRun();
  BusyRun(const BusyRun&) = delete;
  BusyRun& operator=(const BusyRun&) = delete;

  // Keys besides Escape that stop the run (the program's quit key), by virtual key whatever the shift.
  void StopAlsoOnKeys(std::initializer_list<UINT> virtualKeys);

  // Paints (PaintWaitingWindows) and serves the messages named at construction, each range for as long
  // as the step before took (50 ms at the least) while it has messages; false once the run is
  // to stop (StoppedBy): a stop request waits (StopSignals.h, StopRequestWaiting), which stays for the
  // loop that owns it; a stop key was pressed; or a window was asked to close (WM_CLOSE posted to it,
  // a window manager's close included), which the run takes out of the queue, so that no loop the
  // work's end runs (its summary's box) carries it out before the work has said how far it came. The
  // work stops after the step under way and returns. Once false, false for good.
  bool KeepAnswering();

  Stop StoppedBy() const { return stop_; }
  // The key that stopped the run (kStopKey), else 0.
  UINT StopKey() const { return stopKey_; }
  // How the run came to stop, for the sentence that says how far it came: "Escape was pressed" (or the
  // stop key's letter), "the window was closed", "the program was asked to stop"; empty while none.
  CString StopCause() const;
  // The window whose close stopped the run, null otherwise: its owner carries the close out (posts
  // WM_CLOSE again, CarryOutClose) once the work has ended and said how far it came.
  HWND ClosedWindow() const { return closed_; }
  void CarryOutClose() const;

 private:
  bool StopKeyPressed();
  bool TakeClose();

  ModalDisabler disabler_;
  HWND window_ = nullptr;
  std::vector<MessageRange> served_;
  std::vector<UINT> stopKeys_;
  Stop stop_ = Stop::kNone;
  UINT stopKey_ = 0;
  HWND closed_ = nullptr;
  // When the work's step under way began: the end of the last KeepAnswering.
  std::optional<std::chrono::steady_clock::time_point> stepStarted_;
};

// "Importing 3 of 120: C:\Music\a.mp3": the progress line a run shows while it works on its
// `itemNumber`-th item (from 1) of `total`; `doing` names the work. An empty item leaves the colon out.
CString ProgressLine(const CString& doing, size_t itemNumber, size_t total, const CString& item);

}  // namespace qh::ui
