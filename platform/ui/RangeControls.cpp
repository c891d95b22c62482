// The progress bar and the track bar (slider): a position within a range, shown as a filled bar or
// a thumb on a channel; the track bar reports its moves to the parent with WM_HSCROLL / WM_VSCROLL.
#include <algorithm>
#include <mutex>

#include "platform/ui/CommCtrl.h"
#include "platform/ui/ControlSupport.h"
#include "platform/ui/Input.h"

namespace qh::ui {

// Each of these registers one more control class; RegisterCommonControls calls them all inside its
// once-only block.
void RegisterListView();
void RegisterTabControl();
void RegisterTreeView();
void RegisterDatePicker();
void RegisterUpDown();
void RegisterIpAddressControl();

namespace {

// ---- Progress bar ----
struct ProgressState {
  // low, high and position are in the caller's units; ClampTo keeps position between the smaller
  // and the larger end, so a reversed range still holds it.
  int low = 0;
  int high = 100;
  int position = 0;
  // What PBM_STEPIT adds each time; it may be negative, and that handler wraps in both directions.
  int step = 10;
  COLORREF bar = CLR_DEFAULT_BAR;
  // A marker meaning no colour was chosen: painting then uses the system highlight brush instead
  // of making a solid one.
  static constexpr COLORREF CLR_DEFAULT_BAR = 0xFF000000u;
};

// std::clamp needs its lower bound not above its upper, so the ends are ordered first; with low
// 100 and high 0, a value of 150 becomes 100.
int ClampTo(const ProgressState* s, int value) { return std::clamp(value, std::min(s->low, s->high), std::max(s->low, s->high)); }

LRESULT ProgressProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* s = StateOf<ProgressState>(hWnd);
  // Shared by PBM_SETPOS, PBM_DELTAPOS and PBM_STEPIT: clamps, repaints only on a real change, and
  // returns the previous position.
  auto moveTo = [&](int value) {
    int old = s->position;
    s->position = ClampTo(s, value);
    if (old != s->position) InvalidateRect(hWnd, nullptr, TRUE);
    return static_cast<LRESULT>(old);
  };
  switch (message) {
    case WM_NCCREATE: AttachState<ProgressState>(hWnd); break;
    case WM_NCDESTROY: DropState<ProgressState>(hWnd); break;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      ControlPaint paint(hWnd, WM_CTLCOLORSTATIC);
      if (!paint.dc) return 0;
      FillRect(paint.dc, &paint.client, GetSysColorBrush(COLOR_BTNFACE));
      FrameRect(paint.dc, &paint.client, GetSysColorBrush(COLOR_BTNSHADOW));
      // A zero or negative span draws only the empty frame, which also keeps the division below
      // from dividing by zero.
      int span = s->high - s->low;
      if (span > 0) {
        RECT filled = paint.client;
        InflateRect(&filled, -1, -1);
        bool vertical = (StyleOf(hWnd) & PBS_VERTICAL) != 0;
        // Worked in 64 bits so pixel extent times progress cannot overflow. Example: inner width
        // 200, range 0..100, position 25 fills 200*25/100 = 50 pixels from the left; vertical bars
        // fill from the bottom up.
        long long done = static_cast<long long>(s->position - s->low);
        if (vertical)
          filled.top = filled.bottom - static_cast<LONG>((filled.bottom - filled.top) * done / span);
        else
          filled.right = filled.left + static_cast<LONG>((filled.right - filled.left) * done / span);
        // Only a brush made here is deleted afterwards; the system colour brush is not the
        // control's to free.
        HBRUSH brush = s->bar == ProgressState::CLR_DEFAULT_BAR ? GetSysColorBrush(COLOR_HIGHLIGHT) : CreateSolidBrush(s->bar);
        FillRect(paint.dc, &filled, brush);
        if (s->bar != ProgressState::CLR_DEFAULT_BAR) DeleteObject(brush);
      }
      return 0;
    }
    case PBM_SETRANGE:
    case PBM_SETRANGE32: {
      // The previous range comes back as two 16-bit words, low end in the low word, so 32-bit ends
      // lose their upper bits in this reply.
      LRESULT old = MAKELONG(static_cast<WORD>(s->low), static_cast<WORD>(s->high));
      if (message == PBM_SETRANGE) {
        // The 16-bit form reads both ends as unsigned words (0..65535); PBM_SETRANGE32 takes full
        // ints from wParam and lParam.
        s->low = LOWORD(static_cast<DWORD>(lParam));
        s->high = HIWORD(static_cast<DWORD>(lParam));
      } else {
        s->low = static_cast<int>(wParam);
        s->high = static_cast<int>(lParam);
      }
      // Repainted even if the position did not move, since the filled fraction changed with the
      // range.
      s->position = ClampTo(s, s->position);
      InvalidateRect(hWnd, nullptr, TRUE);
      return old;
    }
    case PBM_GETRANGE: {
      // The PBRANGE is optional; the return value gives one end alone, the low end when wParam is
      // nonzero and the high end otherwise.
      if (auto* range = reinterpret_cast<PBRANGE*>(lParam)) {
        range->iLow = s->low;
        range->iHigh = s->high;
      }
      return wParam ? s->low : s->high;
    }
    case PBM_SETPOS: return moveTo(static_cast<int>(wParam));
    case PBM_DELTAPOS: return moveTo(s->position + static_cast<int>(wParam));
    case PBM_GETPOS: return s->position;
    case PBM_SETSTEP: {
      int old = s->step;
      s->step = static_cast<int>(wParam);
      return old;
    }
    case PBM_STEPIT: {
      int next = s->position + s->step;
      // Past the end the bar starts over, as the platform's does.
      if (next > s->high) next = s->low + (next - s->high);
      // A negative step wraps the other way: in 0..100, position 3 with step -10 gives -7, which
      // becomes 100 - 7 = 93; forward, 95 + 10 = 105 becomes 0 + 5 = 5.
      if (next < s->low) next = s->high - (s->low - next);
      return moveTo(next);
    }
    case PBM_SETBARCOLOR: {
      COLORREF old = s->bar;
      s->bar = static_cast<COLORREF>(lParam);
      InvalidateRect(hWnd, nullptr, TRUE);
      return old;
    }
    default: break;
  }
  return DefWindowProc(hWnd, message, wParam, lParam);
}

// ---- Track bar ----
constexpr int kInset = 8;
// The thumb's thickness along the channel; a press within half of it (5 pixels) of the thumb's
// centre starts a drag. kInset above keeps 8 pixels free at each end so the thumb fits at either
// extreme.
constexpr int kThumb = 10;

struct TrackState {
  int low = 0;
  int high = 100;
  int position = 0;
  int page = 20;
  int line = 1;
  int tickFrequency = 1;
  // True only between a press on the thumb and the button release, while the mouse is captured.
  bool dragging = false;
};

bool Vertical(HWND hWnd) { return (StyleOf(hWnd) & TBS_VERT) != 0; }

// Usable channel length: client width, or height when vertical, minus the inset at both ends,
// never below 1 so it can be a divisor. A client 216 pixels wide gives 200.
int Length(HWND hWnd) {
  RECT client;
  GetClientRect(hWnd, &client);
  return std::max(1, static_cast<int>(Vertical(hWnd) ? client.bottom : client.right) - 2 * kInset);
}

// Maps the position to a pixel; span is at least 1, so an empty or reversed range puts the thumb
// at the start. Example: length 200, range 0..100, position 50 gives 8 + 100 = 108.
int PixelOf(HWND hWnd, const TrackState* s) {
  int span = std::max(1, s->high - s->low);
  return kInset + static_cast<int>(static_cast<long long>(s->position - s->low) * Length(hWnd) / span);
}

// Inverse of PixelOf, rounded to the nearest position by adding half the length before dividing:
// length 200, range 0..100, pixel 111 gives offset 103 and (10300 + 100) / 200 = 52. Pixels off
// the channel clamp to its ends.
int PositionAt(HWND hWnd, const TrackState* s, int pixel) {
  int span = s->high - s->low;
  int offset = std::clamp(pixel - kInset, 0, Length(hWnd));
  return s->low + static_cast<int>((static_cast<long long>(offset) * span + Length(hWnd) / 2) / Length(hWnd));
}

// Only thumb codes carry the position, cut to 16 bits, in the high word of wParam; lParam names
// the control. Without a parent nothing is sent.
void Report(HWND hWnd, const TrackState* s, WORD code) {
  HWND parent = GetParent(hWnd);
  if (!parent) return;
  WPARAM wParam = MAKEWPARAM(code, (code == TB_THUMBTRACK || code == TB_THUMBPOSITION) ? static_cast<WORD>(s->position) : 0);
  SendMessage(parent, Vertical(hWnd) ? WM_VSCROLL : WM_HSCROLL, wParam, reinterpret_cast<LPARAM>(hWnd));
}

// The code is reported even when the position did not change, so the parent hears a key or click
// at an end of the range too.
void MoveThumb(HWND hWnd, TrackState* s, int position, WORD code) {
  position = std::clamp(position, s->low, s->high);
  if (position != s->position) {
    s->position = position;
    InvalidateRect(hWnd, nullptr, TRUE);
  }
  Report(hWnd, s, code);
}

LRESULT TrackProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* s = StateOf<TrackState>(hWnd);
  // Read for every message but meaningful only for mouse messages, where lParam holds the point.
  int along = Vertical(hWnd) ? GET_Y_LPARAM(lParam) : GET_X_LPARAM(lParam);
  switch (message) {
    case WM_NCCREATE: AttachState<TrackState>(hWnd); break;
    case WM_NCDESTROY: DropState<TrackState>(hWnd); break;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      ControlPaint paint(hWnd, WM_CTLCOLORSTATIC);
      if (!paint.dc) return 0;
      FillRect(paint.dc, &paint.client, paint.brush);
      bool vertical = Vertical(hWnd);
      int middle = (vertical ? paint.client.right : paint.client.bottom) / 2;
      // A channel 4 pixels thick, centred across the control over the inset length; the thumb is
      // 16 pixels across and kThumb along, centred on PixelOf.
      RECT channel = vertical ? RECT{middle - 2, kInset, middle + 2, kInset + Length(hWnd)}
                              : RECT{kInset, middle - 2, kInset + Length(hWnd), middle + 2};
      FillRect(paint.dc, &channel, GetSysColorBrush(COLOR_WINDOW));
      FrameRect(paint.dc, &channel, GetSysColorBrush(COLOR_BTNSHADOW));
      int at = PixelOf(hWnd, s);
      RECT thumb = vertical ? RECT{middle - 8, at - kThumb / 2, middle + 8, at + kThumb / 2}
                            : RECT{at - kThumb / 2, middle - 8, at + kThumb / 2, middle + 8};
      FillRect(paint.dc, &thumb, GetSysColorBrush(COLOR_BTNFACE));
      FrameRect(paint.dc, &thumb, GetSysColorBrush(COLOR_3DDKSHADOW));
      // The arrows move a focused slider: the dotted frame round it says which one.
      if (GetFocus() == hWnd) {
        RECT frame = paint.client;
        InflateRect(&frame, -1, -1);
        DrawFocusRect(paint.dc, &frame);
      }
      return 0;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS: InvalidateRect(hWnd, nullptr, TRUE); return 0;
    case WM_LBUTTONDOWN: {
      SetFocus(hWnd);
      int thumb = PixelOf(hWnd, s);
      // Capture lets moves and the release arrive even when the pointer leaves the control during
      // the drag.
      if (std::abs(along - thumb) <= kThumb / 2) {
        s->dragging = true;
        SetCapture(hWnd);
      } else {
        // A click beside the thumb pages toward the click and closes the track at once, since no
        // drag release follows it.
        MoveThumb(hWnd, s, s->position + (along < thumb ? -s->page : s->page), along < thumb ? TB_PAGEUP : TB_PAGEDOWN);
        Report(hWnd, s, TB_ENDTRACK);
      }
      return 0;
    }
    case WM_MOUSEMOVE:
      if (s->dragging) MoveThumb(hWnd, s, PositionAt(hWnd, s, along), TB_THUMBTRACK);
      return 0;
    case WM_LBUTTONUP:
      if (s->dragging) {
        s->dragging = false;
        ReleaseCapture();
        // The final position is reported as TB_THUMBPOSITION before TB_ENDTRACK closes the drag.
        MoveThumb(hWnd, s, PositionAt(hWnd, s, along), TB_THUMBPOSITION);
        Report(hWnd, s, TB_ENDTRACK);
      }
      return 0;
    case WM_KEYDOWN: {
      switch (wParam) {
        case VK_LEFT:
        case VK_UP: MoveThumb(hWnd, s, s->position - s->line, TB_LINEUP); break;
        case VK_RIGHT:
        case VK_DOWN: MoveThumb(hWnd, s, s->position + s->line, TB_LINEDOWN); break;
        case VK_PRIOR: MoveThumb(hWnd, s, s->position - s->page, TB_PAGEUP); break;
        case VK_NEXT: MoveThumb(hWnd, s, s->position + s->page, TB_PAGEDOWN); break;
        case VK_HOME: MoveThumb(hWnd, s, s->low, TB_TOP); break;
        case VK_END: MoveThumb(hWnd, s, s->high, TB_BOTTOM); break;
        default: break;
      }
      return 0;
    }
    case WM_KEYUP:
      // Only releases of the keys that move the thumb close the track.
      if (wParam == VK_LEFT || wParam == VK_RIGHT || wParam == VK_UP || wParam == VK_DOWN || wParam == VK_PRIOR ||
          wParam == VK_NEXT || wParam == VK_HOME || wParam == VK_END)
        Report(hWnd, s, TB_ENDTRACK);
      return 0;
    // Asks the dialog manager to pass arrow keys here instead of using them to move focus.
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case TBM_GETPOS: return s->position;
    case TBM_GETRANGEMIN: return s->low;
    case TBM_GETRANGEMAX: return s->high;
    // Positions set by the program are clamped and repainted but not reported to the parent.
    case TBM_SETPOS:
      s->position = std::clamp(static_cast<int>(lParam), s->low, s->high);
      InvalidateRect(hWnd, nullptr, TRUE);
      return 0;
    case TBM_SETRANGE:
      // Both ends are signed 16-bit words of lParam; the upper bound is max(low, high) so
      // std::clamp never gets reversed bounds.
      s->low = static_cast<SHORT>(LOWORD(static_cast<DWORD>(lParam)));
      s->high = static_cast<SHORT>(HIWORD(static_cast<DWORD>(lParam)));
      s->position = std::clamp(s->position, s->low, std::max(s->low, s->high));
      InvalidateRect(hWnd, nullptr, TRUE);
      return 0;
    case TBM_SETRANGEMIN:
      // Only the position is adjusted here, pulled up to the new minimum; TBM_SETRANGEMAX pulls it
      // down the same way.
      s->low = static_cast<int>(lParam);
      s->position = std::max(s->position, s->low);
      return 0;
    case TBM_SETRANGEMAX:
      s->high = static_cast<int>(lParam);
      s->position = std::min(s->position, s->high);
      return 0;
    case TBM_SETTICFREQ: s->tickFrequency = static_cast<int>(wParam); return 0;
    case TBM_SETTIC:
    case TBM_CLEARTICS: return TRUE;
    case TBM_SETPAGESIZE: {
      int old = s->page;
      s->page = static_cast<int>(lParam);
      return old;
    }
    case TBM_GETPAGESIZE: return s->page;
    case TBM_SETLINESIZE: {
      int old = s->line;
      s->line = static_cast<int>(lParam);
      return old;
    }
    case TBM_GETLINESIZE: return s->line;
    default: break;
  }
  return DefWindowProc(hWnd, message, wParam, lParam);
}

}  // namespace

// call_once makes repeat calls harmless: every class listed is registered on the first call only.
void RegisterCommonControls() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASS wc;
    wc.lpfnWndProc = &ProgressProc;
    wc.lpszClassName = PROGRESS_CLASS;
    RegisterClass(&wc);
    wc.lpfnWndProc = &TrackProc;
    wc.lpszClassName = TRACKBAR_CLASS;
    RegisterClass(&wc);
    RegisterListView();
    RegisterTabControl();
    RegisterTreeView();
    RegisterDatePicker();
    RegisterUpDown();
    RegisterIpAddressControl();
  });
}

}  // namespace qh::ui
