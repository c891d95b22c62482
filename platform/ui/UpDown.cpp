// The up-down control: a position in a range, stepped by its two arrows (or the arrow keys), shown in
// its buddy.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

#include "platform/ui/CommCtrl.h"
#include "platform/ui/ControlSupport.h"
#include "platform/ui/Input.h"
#include "platform/ui/OwnScrollBar.h"

namespace qh::ui {
namespace {

// Per-control state, attached at WM_NCCREATE and dropped at WM_NCDESTROY. `low` and `high` are the
// two ends in the order they were set, and every clamp uses their min and max, so low 100 with
// high 0 still means the range 0..100.
struct SpinState {
  int low = 100;  // the platform's default range runs from 100 down to 0
  int high = 0;
  int position = 0;
  HWND buddy = nullptr;
};

bool Horizontal(HWND hWnd) { return (StyleOf(hWnd) & UDS_HORZ) != 0; }

// The position is written into the buddy only with UDS_SETBUDDYINT and a live buddy; 16 chars hold
// any int with its sign and terminator.
void ShowInBuddy(HWND hWnd, const SpinState* s) {
  if (!s->buddy || !(StyleOf(hWnd) & UDS_SETBUDDYINT) || !IsWindow(s->buddy)) return;
  char text[16];
  std::snprintf(text, sizeof text, "%d", s->position);
  SetWindowText(s->buddy, text);
}

// Reads the buddy's number back: the user may have typed there.
void ReadBuddy(HWND hWnd, SpinState* s) {
  // Text with no leading number (strtol consumes nothing) leaves the position as it is. Otherwise
  // the number is clamped into the range: "250" in 0..100 reads as 100, and "42abc" reads as 42.
  if (!s->buddy || !(StyleOf(hWnd) & UDS_SETBUDDYINT) || !IsWindow(s->buddy)) return;
  char text[32] = {};
  GetWindowText(s->buddy, text, sizeof text);
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  if (end != text) s->position = std::clamp(static_cast<int>(value), std::min(s->low, s->high), std::max(s->low, s->high));
}

// One arrow step. It reads the buddy first, so the step starts from what the user typed. "Towards
// high" means towards `high`, whichever way that lies: with low 0 and high 10 the delta is +1, and
// with the default low 100 and high 0 it is -1. The parent sees the step in UDN_DELTAPOS. It may
// cancel it by returning nonzero, or change iDelta, and the changed iDelta is what gets applied.
void StepSpin(HWND hWnd, SpinState* s, bool towardsHigh) {
  ReadBuddy(hWnd, s);
  int delta = towardsHigh == (s->high >= s->low) ? 1 : -1;
  NMUPDOWN notice;
  notice.iPos = s->position;
  notice.iDelta = delta;
  // The parent's handler may destroy the spin, so nothing touches the state once the window is
  // gone.
  if (NotifyParent(hWnd, notice.hdr, UDN_DELTAPOS) || !IsWindow(hWnd)) return;
  int lowest = std::min(s->low, s->high), highest = std::max(s->low, s->high);
  int next = s->position + notice.iDelta;
  // Past an end, the position wraps to the other end with UDS_WRAP and otherwise stops there: in
  // 0..10, 10 plus 1 gives 0 or 10.
  if (next > highest) next = (StyleOf(hWnd) & UDS_WRAP) ? lowest : highest;
  if (next < lowest) next = (StyleOf(hWnd) & UDS_WRAP) ? highest : lowest;
  s->position = next;
  ShowInBuddy(hWnd, s);
  // The parent then gets the scroll message for the spin's direction twice: thumb position, then
  // end of scroll. The position travels in the high word of wParam, cut to 16 bits.
  HWND parent = GetParent(hWnd);
  UINT scroll = Horizontal(hWnd) ? WM_HSCROLL : WM_VSCROLL;
  if (parent) {
    SendMessage(parent, scroll, MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(next)), reinterpret_cast<LPARAM>(hWnd));
    SendMessage(parent, scroll, MAKEWPARAM(SB_ENDSCROLL, static_cast<WORD>(next)), reinterpret_cast<LPARAM>(hWnd));
  }
}

// UDS_ARROWKEYS: the buddy's Up and Down keys step its spin. The spin takes them by subclassing the
// buddy for as long as it is the buddy.
struct ArrowKeysBuddy {
  HWND spin = nullptr;  // null once the spin let go of a buddy that was subclassed again after it
  WNDPROC previous = nullptr;
};
// Guards g_arrowKeysBuddies. That table maps each subclassed buddy to its spin and to the
// procedure the buddy had before, and one table serves every spin.
std::mutex g_buddiesLock;
std::map<HWND, ArrowKeysBuddy> g_arrowKeysBuddies;

// The procedure put on a buddy. The link is copied and the lock released before anything is
// called, because StepSpin and the previous procedure may reach code that takes the lock again. A
// buddy no longer in the table goes to DefWindowProc. At WM_NCDESTROY the entry is removed, but
// the message still reaches the previous procedure.
LRESULT ArrowKeysBuddyProc(HWND buddy, UINT message, WPARAM wParam, LPARAM lParam) {
  ArrowKeysBuddy link;
  {
    std::lock_guard<std::mutex> guard(g_buddiesLock);
    auto found = g_arrowKeysBuddies.find(buddy);
    if (found == g_arrowKeysBuddies.end()) return DefWindowProc(buddy, message, wParam, lParam);
    link = found->second;
    if (message == WM_NCDESTROY) g_arrowKeysBuddies.erase(found);
  }
  // Up and Down are taken only while the spin exists and is enabled. Otherwise, and for every
  // other message, the buddy's own procedure runs.
  if (message == WM_KEYDOWN && (wParam == VK_UP || wParam == VK_DOWN) && link.spin && IsWindow(link.spin) &&
      IsWindowEnabled(link.spin)) {
    if (auto* s = StateOf<SpinState>(link.spin)) {
      StepSpin(link.spin, s, wParam == VK_UP);
      return 0;
    }
  }
  return CallWindowProc(link.previous, buddy, message, wParam, lParam);
}

void TakeArrowKeys(HWND spin, HWND buddy) {
  if (!buddy || !(StyleOf(spin) & UDS_ARROWKEYS) || !IsWindow(buddy)) return;
  std::lock_guard<std::mutex> guard(g_buddiesLock);
  auto found = g_arrowKeysBuddies.find(buddy);
  // A buddy already in the table only gets the new spin. Subclassing it again would record
  // ArrowKeysBuddyProc as its own previous procedure and make it call itself without end.
  if (found != g_arrowKeysBuddies.end()) {
    found->second.spin = spin;
    return;
  }
  auto previous = reinterpret_cast<WNDPROC>(GetWindowLongPtr(buddy, GWLP_WNDPROC));
  g_arrowKeysBuddies[buddy] = ArrowKeysBuddy{spin, previous};
  SetWindowLongPtr(buddy, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ArrowKeysBuddyProc));
}

// The buddy's keys are its own again: its procedure goes back unless another subclassed it after the
// spin did; then the spin's procedure stays in the chain and only passes messages on.
void ReleaseArrowKeys(HWND spin, HWND buddy) {
  if (!buddy) return;
  std::lock_guard<std::mutex> guard(g_buddiesLock);
  auto found = g_arrowKeysBuddies.find(buddy);
  if (found == g_arrowKeysBuddies.end() || found->second.spin != spin) return;
  // Restoring is possible only while this procedure is still the one installed. Putting `previous`
  // back over a later subclasser would cut that one out of the chain.
  if (IsWindow(buddy) && reinterpret_cast<WNDPROC>(GetWindowLongPtr(buddy, GWLP_WNDPROC)) == &ArrowKeysBuddyProc) {
    SetWindowLongPtr(buddy, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(found->second.previous));
    g_arrowKeysBuddies.erase(found);
    return;
  }
  // The entry stays with no spin, so the procedure keeps forwarding to `previous` until the buddy
  // is destroyed.
  found->second.spin = nullptr;
}

LRESULT SpinProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // The state is null until WM_NCCREATE attaches it.
  auto* s = StateOf<SpinState>(hWnd);
  switch (message) {
    case WM_NCCREATE: AttachState<SpinState>(hWnd); break;
    case WM_CREATE:
      // With UDS_AUTOBUDDY the buddy is the window GW_HWNDPREV gives, the one just before the spin
      // in the z-order; it shows the position at once.
      if (StyleOf(hWnd) & UDS_AUTOBUDDY) {
        s->buddy = GetWindow(hWnd, GW_HWNDPREV);
        TakeArrowKeys(hWnd, s->buddy);
        ShowInBuddy(hWnd, s);
      }
      return 0;
    case WM_NCDESTROY:
      // The buddy gets its keys back before the state goes.
      if (s) ReleaseArrowKeys(hWnd, s->buddy);
      DropState<SpinState>(hWnd);
      break;
    // Returning 1 skips erasing, because WM_PAINT fills the whole client area itself.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      ControlPaint paint(hWnd, WM_CTLCOLORBTN);
      if (!paint.dc) return 0;
      FillRect(paint.dc, &paint.client, GetSysColorBrush(COLOR_BTNFACE));
      // The client area is split into two halves: top and bottom for a vertical spin, left and
      // right for a horizontal one.
      RECT first = paint.client, second = paint.client;
      if (Horizontal(hWnd))
        first.right = second.left = paint.client.right / 2;
      else
        first.bottom = second.top = paint.client.bottom / 2;
      FrameRect(paint.dc, &first, GetSysColorBrush(COLOR_3DDKSHADOW));
      FrameRect(paint.dc, &second, GetSysColorBrush(COLOR_3DDKSHADOW));
      HBRUSH ink = GetSysColorBrush(IsWindowEnabled(hWnd) ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
      // Vertical: up on top, down below; horizontal: left (down) then right (up).
      DrawArrowHead(paint.dc, first, Horizontal(hWnd) ? ArrowDirection::Left : ArrowDirection::Up, ink);
      DrawArrowHead(paint.dc, second, Horizontal(hWnd) ? ArrowDirection::Right : ArrowDirection::Down, ink);
      return 0;
    }
    // Each click and each double click steps once. The half that was hit picks the direction and
    // matches the arrows drawn: the right half of a horizontal spin and the top half of a vertical
    // one go towards high.
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      RECT client;
      GetClientRect(hWnd, &client);
      bool up = Horizontal(hWnd) ? GET_X_LPARAM(lParam) >= client.right / 2 : GET_Y_LPARAM(lParam) < client.bottom / 2;
      StepSpin(hWnd, s, up);
      return 0;
    }
    // Repaints so the arrows switch between text colour and gray.
    case WM_ENABLE: InvalidateRect(hWnd, nullptr, TRUE); return 0;
    case WM_KEYDOWN:
      // Up and Right step towards high; Down and Left step the other way.
      if (wParam == VK_UP || wParam == VK_RIGHT) StepSpin(hWnd, s, true);
      if (wParam == VK_DOWN || wParam == VK_LEFT) StepSpin(hWnd, s, false);
      return 0;
    // The 16-bit form packs the high end in the low word and the low end in the high word, each
    // sign-extended. For example, MAKELONG(100, 0) gives high 100 and low 0.
    case UDM_SETRANGE:
      s->high = static_cast<SHORT>(LOWORD(static_cast<DWORD>(lParam)));
      s->low = static_cast<SHORT>(HIWORD(static_cast<DWORD>(lParam)));
      return 0;
    case UDM_SETRANGE32:
      s->low = static_cast<int>(wParam);
      s->high = static_cast<int>(lParam);
      return 0;
    // Packs the ends the way UDM_SETRANGE reads them, each truncated to 16 bits.
    case UDM_GETRANGE: return MAKELONG(static_cast<WORD>(s->high), static_cast<WORD>(s->low));
    // Either out pointer may be null.
    case UDM_GETRANGE32:
      if (wParam) *reinterpret_cast<int*>(wParam) = s->low;
      if (lParam) *reinterpret_cast<int*>(lParam) = s->high;
      return 0;
    // Both forms clamp the value into the range, show it in the buddy and return the position from
    // before the call. UDM_SETPOS takes a sign-extended 16-bit value from the low word of lParam.
    case UDM_SETPOS:
    case UDM_SETPOS32: {
      int old = s->position;
      int wanted = message == UDM_SETPOS ? static_cast<SHORT>(LOWORD(static_cast<DWORD>(lParam))) : static_cast<int>(lParam);
      s->position = std::clamp(wanted, std::min(s->low, s->high), std::max(s->low, s->high));
      ShowInBuddy(hWnd, s);
      return old;
    }
    // Reads the buddy first, so a number typed there is the answer. The 16-bit form returns it in
    // the low word with a high word of 0.
    case UDM_GETPOS:
    case UDM_GETPOS32:
      ReadBuddy(hWnd, s);
      return message == UDM_GETPOS ? MAKELONG(static_cast<WORD>(s->position), 0) : s->position;
    // The old buddy gets its keys back before the new one is taken, and a null wParam leaves the
    // spin without a buddy. Returns the old buddy.
    case UDM_SETBUDDY: {
      HWND old = s->buddy;
      ReleaseArrowKeys(hWnd, old);
      s->buddy = reinterpret_cast<HWND>(wParam);
      TakeArrowKeys(hWnd, s->buddy);
      ShowInBuddy(hWnd, s);
      return reinterpret_cast<LRESULT>(old);
    }
    case UDM_GETBUDDY: return reinterpret_cast<LRESULT>(s->buddy);
    default: break;
  }
  return DefWindowProc(hWnd, message, wParam, lParam);
}

}  // namespace

// CS_DBLCLKS makes quick repeated clicks arrive as WM_LBUTTONDBLCLK, which SpinProc steps on like
// a single click.
void RegisterUpDown() {
  WNDCLASS wc;
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = &SpinProc;
  wc.lpszClassName = UPDOWN_CLASS;
  RegisterClass(&wc);
}

}  // namespace qh::ui
