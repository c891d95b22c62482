#include "platform/ui/BusyRun.h"

#include <chrono>

#include "platform/ui/StopSignals.h"
#include "platform/ui/WinUser.h"

namespace qh::ui {

namespace {
// The time one range's messages may take between two steps: a peer that keeps sending cannot hold the
// work, nor starve the other ranges. A bound by time, not by count: a count served per step falls
// behind whatever comes faster (the notices of hundreds of connections a second), and a request then
// waits behind thousands of them for many steps.
constexpr auto kServingPerStep = std::chrono::milliseconds(50);
}  // namespace

void PaintWaitingWindows() {
  MSG message;
  while (::PeekMessage(&message, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) ::DispatchMessage(&message);
}

bool BusyRun::KeepAnswering() {
  PaintWaitingWindows();
  MSG message;
  for (const MessageRange& range : served_) {
    const auto end = std::chrono::steady_clock::now() + kServingPerStep;
    while (window_ != nullptr && std::chrono::steady_clock::now() < end &&
           ::PeekMessage(&message, window_, range.first, range.last, PM_REMOVE))
      ::DispatchMessage(&message);
  }
  return !StopRequestWaiting();
}

}  // namespace qh::ui
