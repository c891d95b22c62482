#include "platform/ui/BusyRun.h"

#include "platform/ui/StopSignals.h"
#include "platform/ui/WinUser.h"

namespace qh::ui {

namespace {
// Served messages of one range dispatched between two steps at most: a peer that keeps sending cannot
// hold the work, nor starve the other ranges.
constexpr int kServedPerStep = 64;
}  // namespace

void PaintWaitingWindows() {
  MSG message;
  while (::PeekMessage(&message, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) ::DispatchMessage(&message);
}

bool BusyRun::KeepAnswering() {
  PaintWaitingWindows();
  MSG message;
  for (const MessageRange& range : served_) {
    for (int served = 0; window_ != nullptr && served < kServedPerStep &&
                         ::PeekMessage(&message, window_, range.first, range.last, PM_REMOVE);
         ++served)
      ::DispatchMessage(&message);
  }
  return !StopRequestWaiting();
}

}  // namespace qh::ui
