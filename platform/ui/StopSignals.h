// The stop signals of every program of the system. SIGTERM (a service manager's stop), SIGINT (Ctrl+C)
// and SIGHUP (the terminal or the session went away) all stop a program through its orderly shut-down,
// never at once: they are blocked in every thread and taken by one waiting thread, which posts the
// request to the window the program named, ahead of every message waiting there, or ends the main thread's message loops (every modal
// loop, a start-up box included) with WM_QUIT while there is none. SIGPIPE is ignored: a write to a
// closed pipe or socket fails with EPIPE where it is made, and the writer handles it.
#pragma once

#include "platform/ui/WinUser.h"

namespace qh::ui {

// First thing in main, on the main thread, before any other thread exists: every later thread
// inherits the blocked set. Starts the waiting thread. When the system will not make it, the signals
// are let through again (they end the program at once, as without this call), the start is reported as
// failed (qh::ReportFailedStart) and false is returned: the program ends.
[[nodiscard]] bool InstallStopSignals();
// The window that gets a stop request as `message`, the signal number as wParam; a request that came
// before it is posted to it at once. Null again once the window is gone (requests then end the main
// thread's message loops).
void NoteStopWindow(HWND window, UINT message);
// The stop signal that came (0 while none has).
int StopSignalReceived();
// True while a stop request waits in the calling thread's queue: the quit message, or the stop message
// posted to the window NoteStopWindow named. Nothing is taken out: the request stays for the loop that
// owns it, so long work that asks between its steps stops and returns to that loop.
bool StopRequestWaiting();

}  // namespace qh::ui
