#include "platform/ui/StopSignals.h"

#include <signal.h>

#include <mutex>

#include "platform/core/FailedStart.h"
#include "platform/core/HostThread.h"
#include "platform/core/Thread.h"
#include "platform/ui/Input.h"

namespace qh::ui {
namespace {

std::mutex g_lock;
HWND g_window = nullptr;
UINT g_message = 0;
DWORD g_mainThread = 0;
int g_signal = 0;

sigset_t StopSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGHUP);
  return signals;
}

void WaitForStopSignals() {
  const sigset_t signals = StopSignals();
  for (;;) {
    int signal = 0;
    if (sigwait(&signals, &signal) != 0) continue;
    std::lock_guard lock(g_lock);
    g_signal = signal;
    if (g_window != nullptr) {
      // Ahead of whatever waits: a flood of notices (hundreds of connections a second) must not hold
      // the stop behind it.
      PostMessageFirst(g_window, g_message, static_cast<WPARAM>(signal), 0);
    } else if (g_mainThread != 0) {
      // Start-up may sit in a message box, a dialog program in its dialog: their loops end at the
      // quit message, and the program goes on to its end (or finds the request when it names its window).
      ::PostThreadMessage(g_mainThread, WM_QUIT, 0, 0);
    }
  }
}

}  // namespace

bool InstallStopSignals() {
  sigset_t signals = StopSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
  // The main thread's queue exists before the waiting thread may post to it.
  MSG probe;
  ::PeekMessage(&probe, nullptr, 0, 0, PM_NOREMOVE);
  {
    std::lock_guard lock(g_lock);
    g_mainThread = GetCurrentThreadId();
  }
  if (qh::StartDetachedThread(WaitForStopSignals)) return true;
  const CString why = qh::ThreadNotMadeText("its stop signals");
  pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
  qh::ReportFailedStart(why);
  return false;
}

void NoteStopWindow(HWND window, UINT message) {
  std::lock_guard lock(g_lock);
  g_window = window;
  g_message = message;
  if (window != nullptr && g_signal != 0) {
    // The quit message meant for a start-up box is not to end the program before its orderly stop.
    MSG pending;
    while (::PeekMessage(&pending, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    PostMessageFirst(window, message, static_cast<WPARAM>(g_signal), 0);
  }
}

int StopSignalReceived() {
  std::lock_guard lock(g_lock);
  return g_signal;
}

bool StopRequestWaiting() {
  HWND window = nullptr;
  UINT message = 0;
  {
    std::lock_guard lock(g_lock);
    window = g_window;
    message = g_message;
  }
  MSG waiting;
  if (::PeekMessage(&waiting, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE)) return true;
  return window != nullptr && ::PeekMessage(&waiting, window, message, message, PM_NOREMOVE);
}

}  // namespace qh::ui
