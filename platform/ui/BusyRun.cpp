#include "platform/ui/BusyRun.h"

#include <algorithm>
#include <chrono>

#include "platform/ui/Input.h"
#include "platform/ui/StopSignals.h"
#include "platform/ui/WinUser.h"

namespace qh::ui {

namespace {
// The time one range's messages may take between two steps, at the least: a peer that keeps sending
// cannot hold the work, nor starve the other ranges. A bound by time, not by count: a count served per
// step falls behind whatever comes faster (the notices of hundreds of connections a second), and a
// request then waits behind thousands of them for many steps. A step slower than this (a disk that
// takes a second to sync a song's row) gives each range as long as the step took: with a fixed bound
// the port's share of the thread would shrink with every slower step, until the notices piled up.
constexpr auto kServingPerStep = std::chrono::milliseconds(50);
}  // namespace

void PaintWaitingWindows() {
  MSG message;
  while (::PeekMessage(&message, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) ::DispatchMessage(&message);
}

BusyRun::BusyRun() : disabler_(nullptr) { WatchUntakenKeys(true); }

BusyRun::BusyRun(HWND window, std::initializer_list<MessageRange> served)
    : disabler_(nullptr), window_(window), served_(served) {
  WatchUntakenKeys(true);
}

BusyRun::~BusyRun() { WatchUntakenKeys(false); }

void BusyRun::StopAlsoOnKeys(std::initializer_list<UINT> virtualKeys) {
  stopKeys_.insert(stopKeys_.end(), virtualKeys.begin(), virtualKeys.end());
}

bool BusyRun::KeepAnswering() {
  if (stop_ != Stop::kNone) return false;
  const auto stepEnded = std::chrono::steady_clock::now();
  const auto serving = stepStarted_ ? std::max<std::chrono::steady_clock::duration>(kServingPerStep, stepEnded - *stepStarted_)
                                    : std::chrono::steady_clock::duration(kServingPerStep);
  PaintWaitingWindows();
  MSG message;
  // A stop request ends the serving at once: behind a slow step the ranges are served as long as the
  // step took, and a stop must not wait for that.
  for (const MessageRange& range : served_) {
    const auto end = std::chrono::steady_clock::now() + serving;
    while (window_ != nullptr && std::chrono::steady_clock::now() < end && !StopRequestWaiting() &&
           ::PeekMessage(&message, window_, range.first, range.last, PM_REMOVE))
      ::DispatchMessage(&message);
  }
  // A stop request goes first: a close or a key pressed before it must not make the program wait.
  if (StopRequestWaiting()) stop_ = Stop::kStopRequest;
  else if (StopKeyPressed()) stop_ = Stop::kStopKey;
  else if (TakeClose()) stop_ = Stop::kClose;
  stepStarted_ = std::chrono::steady_clock::now();
  return stop_ == Stop::kNone;
}

bool BusyRun::StopKeyPressed() {
  for (const UINT key : TakeUntakenKeys()) {
    if (key == VK_ESCAPE || std::find(stopKeys_.begin(), stopKeys_.end(), key) != stopKeys_.end()) {
      stopKey_ = key;
      return true;
    }
  }
  return false;
}

// The close is taken out of the queue: a box that says how far the work came runs a loop of its own,
// which would otherwise carry it out under the box.
bool BusyRun::TakeClose() {
  MSG message;
  if (!::PeekMessage(&message, nullptr, WM_CLOSE, WM_CLOSE, PM_REMOVE) || message.hwnd == nullptr) return false;
  closed_ = message.hwnd;
  return true;
}

void BusyRun::CarryOutClose() const {
  if (closed_ != nullptr && ::IsWindow(closed_)) ::PostMessage(closed_, WM_CLOSE, 0, 0);
}

CString BusyRun::StopCause() const {
  switch (stop_) {
    case Stop::kNone: return CString();
    case Stop::kStopRequest: return "the program was asked to stop";
    case Stop::kClose: return "the window was closed";
    case Stop::kStopKey: break;
  }
  if (stopKey_ == VK_ESCAPE) return "Escape was pressed";
  CString text;
  if (stopKey_ >= '0' && stopKey_ <= 'Z') text.Format("%c was pressed", static_cast<char>(stopKey_));
  else text.Format("the stop key (%u) was pressed", stopKey_);
  return text;
}

CString ProgressLine(const CString& doing, size_t itemNumber, size_t total, const CString& item) {
  CString line;
  line.Format("%s %zu of %zu", doing.GetString(), itemNumber, total);
  if (!item.IsEmpty()) line += ": " + item;
  return line;
}

}  // namespace qh::ui
