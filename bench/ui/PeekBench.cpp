// What a window thread's look into its queue costs while notices it does not take pile up, as they do
// behind a long run (an index of thousands of files while clients keep the control port busy): the
// run serves a few ranges of messages between its files and leaves the rest for its end.
//
//   bench_ui_peek [looks]      (default 2000 per figure)
//
// For 0, 1,000, 10,000 and 100,000 notices waiting (posted to the run's window, of a number it does not
// serve), in microseconds, the median and the 99th percentile of:
//   - one PeekMessage for one message number of the window (there is none of it);
//   - one step's turn of a BusyRun over four ranges (BusyRun::KeepAnswering: painting, the served ranges,
//     the stop check).
// Flat columns are the point: the cost of a look must not grow with what waits.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/ui/BusyRun.h"
#include "platform/ui/WinUser.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr UINT kUnserved = WM_APP + 8;  // a notice the run leaves waiting
constexpr UINT kServed = WM_APP + 1;

struct Figures {
  double median = 0, p99 = 0;
};

template <typename Look>
Figures Measure(int looks, Look look) {
  std::vector<double> micros;
  micros.reserve(static_cast<size_t>(looks));
  for (int i = 0; i < looks; ++i) {
    const auto start = Clock::now();
    look();
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  std::sort(micros.begin(), micros.end());
  return {micros[micros.size() / 2], micros[micros.size() * 99 / 100]};
}

HWND MakeWindow() {
  WNDCLASS wc{};
  wc.lpfnWndProc = DefWindowProc;
  wc.lpszClassName = "QhPeekBench";
  RegisterClass(&wc);
  return CreateWindowEx(0, "QhPeekBench", "run", WS_OVERLAPPED, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  const int looks = argc > 1 ? std::max(10, std::atoi(argv[1])) : 2000;
  const HWND window = MakeWindow();
  if (!window) {
    std::fprintf(stderr, "bench_ui_peek: no window could be made\n");
    return 1;
  }
  std::printf("%10s  %14s %14s  %16s %16s\n", "waiting", "peek median", "peek p99", "step median", "step p99");
  int waiting = 0;
  for (const int target : {0, 1000, 10000, 100000}) {
    for (; waiting < target; ++waiting) {
      if (!PostMessage(window, kUnserved, static_cast<WPARAM>(waiting), 0)) {
        std::fprintf(stderr, "bench_ui_peek: post %d refused\n", waiting);
        return 1;
      }
    }
    MSG msg;
    const Figures peek = Measure(looks, [&] { PeekMessage(&msg, window, kServed, kServed, PM_REMOVE); });
    qh::ui::BusyRun run(window, {{WM_CLOSE, WM_CLOSE}, {kServed, kServed + 1}, {kServed + 2, kServed + 5},
                                 {WM_APP + 20, WM_APP + 21}});
    const Figures step = Measure(looks, [&] { run.KeepAnswering(); });
    std::printf("%10d  %11.2f us %11.2f us  %13.2f us %13.2f us\n", target, peek.median, peek.p99, step.median,
                step.p99);
  }
  DestroyWindow(window);
  return 0;
}
