#include "platform/ui/BusyRun.h"

#include "platform/ui/WinUser.h"

namespace qh::ui {

void PaintWaitingWindows() {
  MSG message;
  while (::PeekMessage(&message, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) ::DispatchMessage(&message);
}

bool BusyRun::KeepAnswering() {
  PaintWaitingWindows();
  MSG quit;
  return !::PeekMessage(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE);
}

}  // namespace qh::ui
