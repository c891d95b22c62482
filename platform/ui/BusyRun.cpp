#include "platform/ui/BusyRun.h"

#include "platform/ui/StopSignals.h"
#include "platform/ui/WinUser.h"

namespace qh::ui {

namespace {
// Served messages dispatched between two steps at most: a peer that keeps sending cannot hold the work.
constexpr int kServedPerStep = 64;
}  // namespace

void PaintWaitingWindows() {
  MSG message;
  while (::PeekMessage(&message, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) ::DispatchMessage(&message);
}

bool BusyRun::KeepAnswering() {
  PaintWaitingWindows();
  MSG message;
  for (int served = 0; served_.window != nullptr && served < kServedPerStep &&
                       ::PeekMessage(&message, served_.window, served_.first, served_.last, PM_REMOVE);
       ++served)
    ::DispatchMessage(&message);
  return !StopRequestWaiting();
}

}  // namespace qh::ui
