// Small helpers the window layer's tests share: a window class whose procedure records what it gets,
// and pumping the calling thread's queue for a while.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/AfxWin.h"
#include "platform/ui/WinUser.h"
#include "platform/ui/display/Display.h"

namespace qh::ui::test {

struct Received {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// A window whose procedure records every message it gets and runs an optional reaction first.
class RecordingWindow {
 public:
  explicit RecordingWindow(HWND parent = nullptr, DWORD style = WS_OVERLAPPED);
  ~RecordingWindow();
  HWND hwnd() const { return hwnd_; }
  std::vector<Received> received;
  std::function<bool(UINT, WPARAM, LPARAM, LRESULT&)> react;  // true = handled with the result
  std::vector<UINT> MessagesOf(UINT first, UINT last) const;
  int Count(UINT message) const;

 private:
  static LRESULT CALLBACK_Proc(HWND, UINT, WPARAM, LPARAM);
  HWND hwnd_ = nullptr;
};

// Both pump as the framework's loop does (pre-translation first).
// Dispatches the calling thread's messages until `done` holds or the time is up; true when done.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(5));
// Dispatches whatever is queued now (no waiting for timers).
void PumpPending();

// A display back end without a screen that records what the window manager tells it and hands out the
// input a test queues: modal boxes run as they do on a display.
class RecordingDisplay : public qh::display::DisplayBackend {
 public:
  std::string Name() const override { return "recording"; }
  bool Headless() const override { return false; }
  void ShowWindow(HWND window, const RECT& rect, const std::string& title) override {
    calls.push_back("show " + title);
    shownRect = rect;
    (void)window;
  }
  void HideWindow(HWND) override { calls.push_back("hide"); }
  void MoveWindow(HWND, const RECT& rect) override {
    calls.push_back("move");
    shownRect = rect;
  }
  void SetTitle(HWND, const std::string& title) override { calls.push_back("title " + title); }
  void DestroyWindow(HWND) override { calls.push_back("destroy"); }
  void Present(HWND, const qh::gdi::Surface& surface) override {
    ++presents;
    presentedWidth = surface.width();
  }
  std::vector<qh::display::InputMessage> PollInput() override {
    std::vector<qh::display::InputMessage> out;
    out.swap(pending);
    return out;
  }
  std::optional<qh::gdi::Surface> ReadBack(HWND) override { return std::nullopt; }
  void FocusWindow(HWND window) override { keyboard.push_back(window); }
  void SetOwner(HWND window, HWND owner) override { owners.emplace_back(window, owner); }

  std::vector<std::string> calls;
  std::vector<HWND> keyboard;  // the windows given the display's keyboard, oldest first
  std::vector<std::pair<HWND, HWND>> owners;  // each shown window told the window it stays above
  RECT shownRect{};
  int presents = 0;
  int presentedWidth = 0;
  std::vector<qh::display::InputMessage> pending;
};

// The width in pixels of `text` in the controls' default font.
int GuiTextWidth(const std::string& text);

}  // namespace qh::ui::test
