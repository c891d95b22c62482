// Posting, sending and retrieving messages, and the timers of each user-interface thread.
//
// Retrieval order follows the platform: messages sent by other threads are handled first, then
// posted messages in order, then WM_QUIT, then WM_PAINT for a window that needs painting, and WM_TIMER
// last, so a busy queue delays timers but never loses them.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/core/DateTime.h"
#include "platform/core/Thread.h"
#include "platform/ui/DisplayLink.h"
#include "platform/ui/Input.h"
#include "platform/ui/UiTesting.h"
#include "platform/ui/WindowRecord.h"

namespace qh::ui {
namespace {

using Clock = std::chrono::steady_clock;

// SetTimer refuses a new timer with ERROR_NO_SYSTEM_RESOURCES once the calling thread's queue
// holds this many. Tests lower the cap through testing::SetTimerLimit and restore it with
// ResetTimerLimit; the value is atomic because a test may change it while other threads call
// SetTimer.
constexpr std::size_t kDefaultTimerLimit = 10000;
// WaitForWork never sleeps longer than this while a display is active, because display input
// arrives without notifying the queue's condition variable.
constexpr auto kDisplayPollInterval = std::chrono::milliseconds(10);
std::atomic<std::size_t> g_timerLimit{kDefaultTimerLimit};

// Whether a message for `hwnd` is one a retrieval filtered on `filter` takes: every message for a null
// filter, thread messages alone for -1, else the filter's window and the windows inside it.
bool WindowMatches(HWND hwnd, HWND filter) {
  if (filter == reinterpret_cast<HWND>(-1)) return hwnd == nullptr;
  return !filter || hwnd == filter || IsChild(filter, hwnd);
}

// The window filter is checked first, then the message range; a range of 0 to 0 means every
// message.
bool Matches(const MSG& msg, HWND filter, UINT first, UINT last) {
  if (!WindowMatches(msg.hwnd, filter)) return false;
  if (first == 0 && last == 0) return true;
  return msg.message >= first && msg.message <= last;
}

// The range rule of Matches without the window part, so quit, paint and timer retrieval can skip
// their work when their kind is filtered out.
bool InRange(UINT message, UINT first, UINT last) {
  return (first == 0 && last == 0) || (message >= first && message <= last);
}

// Time and cursor position are taken when the message is made. For posts that is the moment of
// posting; for quit, paint and timer messages it is the moment of retrieval.
MSG Stamp(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG msg;
  msg.hwnd = hwnd;
  msg.message = message;
  msg.wParam = wParam;
  msg.lParam = lParam;
  msg.time = TickNow();
  msg.pt = CursorPosition();
  return msg;
}

// Fails once the queue is no longer alive, which PostMessage and PostThreadMessage turn into their
// error codes. The wake comes after the lock is released, so a woken thread does not block
// straight away on it.
bool PushPosted(const std::shared_ptr<ThreadQueue>& queue, const MSG& msg) {
  {
    std::lock_guard<std::mutex> guard(queue->lock);
    if (!queue->alive) return false;
    queue->posted.PushBack(msg);
  }
  queue->wake.notify_all();
  return true;
}

// Takes the first posted message that matches; messages for windows destroyed since they were posted
// are dropped on the way (their parameters belong to whoever posted them).
bool TakePosted(ThreadQueue& queue, MSG* out, HWND filter, UINT first, UINT last, bool remove) {
  PostedQueue::Filter wanted{first, last, nullptr};
  // Without a window filter the predicate stays null and only the range is applied.
  if (filter) wanted.wanted = [filter](HWND hwnd) { return WindowMatches(hwnd, filter); };
  std::lock_guard<std::mutex> guard(queue.lock);
  return queue.posted.Take(out, wanted, [](HWND hwnd) { return IsWindow(hwnd) != FALSE; }, remove);
}

// Quit is a flag, not a queued message: at most one is pending, and it carries the code of the
// last PostQuitMessage. A peek without removal leaves the flag set.
bool TakeQuit(ThreadQueue& queue, MSG* out, UINT first, UINT last, bool remove) {
  std::lock_guard<std::mutex> guard(queue.lock);
  if (!queue.quitPosted || !InRange(WM_QUIT, first, last)) return false;
  *out = Stamp(nullptr, WM_QUIT, static_cast<WPARAM>(queue.quitCode), 0);
  if (remove) queue.quitPosted = false;
  return true;
}

// There is no remove flag because the paint message is made anew while the window needs painting;
// DispatchMessage validates the window so it stops coming.
bool TakePaint(ThreadQueue& queue, MSG* out, HWND filter, UINT first, UINT last) {
  if (!InRange(WM_PAINT, first, last)) return false;
  WindowPtr window = NextWindowNeedingPaint(queue.threadId);
  if (!window) return false;
  MSG msg = Stamp(window->handle, WM_PAINT, 0, 0);
  if (!Matches(msg, filter, first, last)) return false;
  *out = msg;
  return true;
}

// Among the timers already due that match the filter, the one due earliest wins. Its lParam
// carries the callback so DispatchMessage can call it.
bool TakeTimer(ThreadQueue& queue, MSG* out, HWND filter, UINT first, UINT last, bool remove) {
  if (!InRange(WM_TIMER, first, last)) return false;
  std::lock_guard<std::mutex> guard(queue.lock);
  auto now = Clock::now();
  TimerRecord* earliest = nullptr;
  for (TimerRecord& timer : queue.timers) {
    if (timer.due > now) continue;
    MSG probe;
    probe.hwnd = timer.hwnd;
    probe.message = WM_TIMER;
    if (!Matches(probe, filter, first, last)) continue;
    if (!earliest || timer.due < earliest->due) earliest = &timer;
  }
  if (!earliest) return false;
  *out = Stamp(earliest->hwnd, WM_TIMER, earliest->id, reinterpret_cast<LPARAM>(earliest->proc));
  // Removal reschedules from now rather than from the old due time, so a late timer fires once and
  // never in a burst. Example: elapse 100, due at 1000, retrieved at 1350: one WM_TIMER, next due
  // 1450.
  if (remove) earliest->due = now + std::chrono::milliseconds(earliest->elapse);
  return true;
}

// Sends from other threads are served first, inside the retrieval itself, so they run even when a
// filter would reject every posted message.
bool Retrieve(ThreadQueue& queue, MSG* out, HWND filter, UINT first, UINT last, bool remove) {
  ServeIncomingSends(queue);
  const bool display = DisplayActive();
  if (display) {
    PumpDisplayInput();
    FlushDisplayPresents(false);
  }
  if (TakePosted(queue, out, filter, first, last, remove)) return true;
  // Raw input is routed one event at a time; what it posts comes out next.
  while (RouteOneRawInput())
    if (TakePosted(queue, out, filter, first, last, remove)) return true;
  // Quit comes after the posted messages, so work queued before PostQuitMessage is still
  // retrieved.
  if (TakeQuit(queue, out, first, last, remove)) return true;
  if (TakePaint(queue, out, filter, first, last)) return true;
  if (TakeTimer(queue, out, filter, first, last, remove)) return true;
  // Nothing left to do now: what was painted goes to the screen in one present.
  if (display) FlushDisplayPresents(true);
  return false;
}

// Sleeps until something may have arrived: a post, a send, or the next timer's time.
void WaitForWork(ThreadQueue& queue) {
  if (HasRawInput()) return;
  // These checks mirror what Retrieve would find, made under the queue lock so that a post landing
  // between Retrieve and this point is seen rather than slept through.
  std::unique_lock<std::mutex> lock(queue.lock);
  if (!queue.posted.Empty() || !queue.incoming.empty() || queue.quitPosted) return;
  if (NextWindowNeedingPaintExists(queue.threadId)) return;
  auto next = Clock::time_point::max();
  // Timers are considered whatever the caller's filter. A spurious or early wake is harmless
  // because every caller calls Retrieve again.
  for (const TimerRecord& timer : queue.timers) next = std::min(next, timer.due);
  // A display delivers input without waking the queue: look again soon.
  if (DisplayActive()) next = std::min(next, Clock::now() + kDisplayPollInterval);
  if (next == Clock::time_point::max()) {
    queue.wake.wait(lock);
  } else if (next > Clock::now()) {
    queue.wake.wait_until(lock, next);
  }
}

}  // namespace

DWORD TickNow() { return GetTickCount(); }

// Each send is popped under the lock, but the procedure runs without it, so the procedure may
// itself post or send to this thread. While it runs, sendDepth makes InSendMessage true. A window
// that is gone still gets an answer of 0, so the sender is not left waiting.
void ServeIncomingSends(ThreadQueue& queue) {
  for (;;) {
    std::shared_ptr<SentMessage> sent;
    {
      std::lock_guard<std::mutex> guard(queue.lock);
      if (queue.incoming.empty()) return;
      sent = queue.incoming.front();
      queue.incoming.pop_front();
    }
    LRESULT result = 0;
    if (WindowPtr window = FindWindow(sent->hwnd)) {
      ++queue.sendDepth;
      result = CallProcedure(window, sent->message, sent->wParam, sent->lParam);
      --queue.sendDepth;
    }
    AnswerSend(*sent, result);
  }
}

// Jumps ahead of every message already posted. Unlike PostMessage, it does not refuse a window
// that is being destroyed and sets no last error.
BOOL PostMessageFirst(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowPtr window = FindWindow(hWnd);
  if (!window) return FALSE;
  {
    std::lock_guard<std::mutex> guard(window->queue->lock);
    if (!window->queue->alive) return FALSE;
    window->queue->posted.PushFront(Stamp(hWnd, message, wParam, lParam));
  }
  window->queue->wake.notify_all();
  return TRUE;
}

namespace testing {
void SetTimerLimit(std::size_t limit) { g_timerLimit = limit; }
void ResetTimerLimit() { g_timerLimit = kDefaultTimerLimit; }
}  // namespace testing

}  // namespace qh::ui

using namespace qh::ui;

// ---- Posting ---------------------------------------------------------------------------------------
BOOL PostMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // A null window makes this a thread message on the calling thread.
  if (!hWnd) return PostThreadMessage(GetCurrentThreadId(), message, wParam, lParam);
  WindowPtr window = FindWindow(hWnd);
  if (!window || window->destroying || !PushPosted(window->queue, Stamp(hWnd, message, wParam, lParam))) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return TRUE;
}

BOOL PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<ThreadQueue> queue =
      threadId == GetCurrentThreadId() ? CurrentQueue() : QueueOfThread(threadId);
  if (!queue || !PushPosted(queue, Stamp(nullptr, message, wParam, lParam))) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  return TRUE;
}

// Only the calling thread's queue is marked. A second call before retrieval keeps one pending quit
// with the newer code.
void PostQuitMessage(int exitCode) {
  auto queue = CurrentQueue();
  std::lock_guard<std::mutex> guard(queue->lock);
  queue->quitPosted = true;
  queue->quitCode = exitCode;
}

// ---- Sending ---------------------------------------------------------------------------------------
LRESULT SendMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowPtr window = FindWindow(hWnd);
  if (!window) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  auto own = CurrentQueue();
  // On the window's own thread a send is a plain call and never queues.
  if (window->queue == own) return CallProcedure(window, message, wParam, lParam);

  auto sent = std::make_shared<SentMessage>();
  sent->hwnd = hWnd;
  sent->message = message;
  sent->wParam = wParam;
  sent->lParam = lParam;
  sent->sender = own;
  {
    std::lock_guard<std::mutex> guard(window->queue->lock);
    // A queue that has ended answers 0 without setting a last error.
    if (!window->queue->alive) return 0;
    window->queue->incoming.push_back(sent);
  }
  window->queue->wake.notify_all();
  // While waiting, answer whatever the other side (or anyone) sends us, so two threads sending to
  // each other do not deadlock.
  std::unique_lock<std::mutex> lock(own->lock);
  // The wait ends once sent->done is set by AnswerSend on the receiving thread. Meanwhile sends
  // arriving here are served with the own lock released, since a served procedure may lock the
  // queue again.
  while (!sent->done) {
    if (!own->incoming.empty()) {
      lock.unlock();
      ServeIncomingSends(*own);
      lock.lock();
      continue;
    }
    own->wake.wait(lock);
  }
  return sent->result;
}

BOOL InSendMessage() { return CurrentQueue()->sendDepth > 0 ? TRUE : FALSE; }

// ---- Retrieving ------------------------------------------------------------------------------------
BOOL GetMessage(LPMSG msg, HWND hWnd, UINT filterMin, UINT filterMax) {
  // Errors return -1. FALSE is returned only for WM_QUIT, which ends the usual loop.
  if (!msg) return -1;
  if (hWnd && hWnd != reinterpret_cast<HWND>(-1) && !IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return -1;
  }
  auto queue = CurrentQueue();
  while (!Retrieve(*queue, msg, hWnd, filterMin, filterMax, true)) WaitForWork(*queue);
  queue->lastMessageTime = msg->time;
  return msg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL PeekMessage(LPMSG msg, HWND hWnd, UINT filterMin, UINT filterMax, UINT removeMsg) {
  if (!msg) return FALSE;
  auto queue = CurrentQueue();
  if (!Retrieve(*queue, msg, hWnd, filterMin, filterMax, (removeMsg & PM_REMOVE) != 0)) return FALSE;
  // Only a removed message becomes the one GetMessageTime reports.
  if (removeMsg & PM_REMOVE) queue->lastMessageTime = msg->time;
  return TRUE;
}

BOOL WaitMessage() {
  auto queue = CurrentQueue();
  MSG probe;
  // Returns after a single wait even if nothing matching arrived; callers loop.
  if (!Retrieve(*queue, &probe, nullptr, 0, 0, false)) WaitForWork(*queue);
  return TRUE;
}

DWORD GetMessageTime() { return CurrentQueue()->lastMessageTime; }

// The flags are ignored, and only posted messages count: the result is 1 or 0, never a mask of
// kinds.
DWORD GetQueueStatus(UINT) {
  auto queue = CurrentQueue();
  std::lock_guard<std::mutex> guard(queue->lock);
  return queue->posted.Empty() ? 0u : 1u;
}

LRESULT DispatchMessage(const MSG* msg) {
  if (!msg) return 0;
  // A timer with a callback goes to the callback alone, never to a window procedure; this is how
  // thread timers with a null window run.
  if (msg->message == WM_TIMER && msg->lParam) {
    auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
    proc(msg->hwnd, WM_TIMER, static_cast<UINT_PTR>(msg->wParam), TickNow());
    return 0;
  }
  // Thread messages without a callback reach no procedure and are dropped here.
  if (!msg->hwnd) return 0;
  WindowPtr window = OwnWindow(msg->hwnd);
  if (!window) return 0;
  LRESULT result = CallProcedure(window, msg->message, msg->wParam, msg->lParam);
  // A window procedure that ignored WM_PAINT must not get it again and again.
  if (msg->message == WM_PAINT) ValidateRect(msg->hwnd, nullptr);
  return result;
}

// ---- Timers ----------------------------------------------------------------------------------------
UINT_PTR SetTimer(HWND hWnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  if (hWnd && !OwnWindow(hWnd)) return 0;
  auto queue = CurrentQueue();
  // Example: an elapse of 0 becomes USER_TIMER_MINIMUM.
  elapse = std::clamp<UINT>(elapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
  std::lock_guard<std::mutex> guard(queue->lock);
  auto existing = std::find_if(queue->timers.begin(), queue->timers.end(),
                               [&](const TimerRecord& t) { return hWnd && t.hwnd == hWnd && t.id == id; });
  // A thread timer is reused only for a nonzero id that already exists; id 0 always makes a new
  // one.
  if (!hWnd) {
    existing = std::find_if(queue->timers.begin(), queue->timers.end(),
                            [&](const TimerRecord& t) { return !t.hwnd && t.id == id && id != 0; });
  }
  if (existing == queue->timers.end()) {
    if (queue->timers.size() >= g_timerLimit.load()) {
      SetLastError(ERROR_NO_SYSTEM_RESOURCES);
      return 0;
    }
    TimerRecord timer;
    timer.hwnd = hWnd;
    // A new thread timer takes its id from the queue's counter, not from the caller, so callers
    // must keep the returned id for KillTimer.
    timer.id = hWnd ? id : ++queue->nextThreadTimerId;
    queue->timers.push_back(timer);
    existing = queue->timers.end() - 1;
  }
  existing->elapse = elapse;
  existing->proc = proc;
  // Setting an existing timer again re-arms it from now, with the new elapse and callback.
  existing->due = std::chrono::steady_clock::now() + std::chrono::milliseconds(elapse);
  // A window timer set with id 0 still returns a nonzero value.
  return hWnd && id == 0 ? 1 : existing->id;
}

BOOL KillTimer(HWND hWnd, UINT_PTR id) {
  auto queue = CurrentQueue();
  std::lock_guard<std::mutex> guard(queue->lock);
  // Both the window and the id must match exactly, so a thread timer is killed with a null window
  // and the id SetTimer returned.
  auto removed = std::erase_if(queue->timers, [&](const TimerRecord& t) { return t.hwnd == hWnd && t.id == id; });
  return removed ? TRUE : FALSE;
}
