// The button control: push buttons, check boxes, radio buttons and group boxes, drawn plainly; a
// click tells the parent with BN_CLICKED.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/Cp1252.h"
#include "platform/ui/CommCtrl.h"
#include "platform/ui/ControlSupport.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Input.h"
#include "platform/ui/gdi/Gdi.h"

namespace qh::ui {
namespace {

// Per-window state, attached at WM_NCCREATE and dropped at WM_NCDESTROY. `check` is BST_UNCHECKED,
// BST_CHECKED or, for three-state boxes, 2. `pushed` is whether the button is drawn pressed.
// `tracking` is whether a left-button press is being followed under mouse capture. `image` is the
// handle BM_SETIMAGE last gave, which BM_SETIMAGE and BM_GETIMAGE return.
struct ButtonState {
  UINT check = BST_UNCHECKED;
  bool pushed = false;
  bool tracking = false;
  HANDLE image = nullptr;
};

// The kind is only the BS_TYPEMASK bits of the style; flags such as BS_PUSHLIKE, BS_BITMAP,
// BS_MULTILINE and BS_NOTIFY are tested on the whole style where they matter.
DWORD ButtonKind(HWND hWnd) { return StyleOf(hWnd) & BS_TYPEMASK; }
// Owner-drawn buttons count as push kinds here, so WM_GETDLGCODE reports them as non-default push
// buttons.
bool IsPushKind(DWORD kind) { return kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON || kind == BS_OWNERDRAW; }
bool IsRadioKind(DWORD kind) { return kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON; }

// Group unchecking and default-frame repaints touch only real button controls. The class name is
// compared without regard to case, and GetClassName truncates a longer name to fit the 16-byte
// buffer.
bool IsButtonClass(HWND hWnd) {
  char name[16] = {};
  GetClassName(hWnd, name, sizeof name);
  return Cp1252EqualNoCase(name, WC_BUTTON);
}

// The other auto radio buttons of the group lose their check when one is clicked.
void UncheckGroup(HWND button) {
  // The group is the run of siblings from the last WS_GROUP child at or before `button` up to the
  // next WS_GROUP child. For children A(WS_GROUP), B, C, D(WS_GROUP) and button C, `group`
  // collects [A, B, C]; at D the button is already in it, so the walk stops.
  HWND parent = GetParent(button);
  std::vector<HWND> group;
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (StyleOf(child) & WS_GROUP) {
      if (std::find(group.begin(), group.end(), button) != group.end()) break;
      group.clear();
    }
    group.push_back(child);
  }
  // Plain BS_RADIOBUTTON siblings and other controls are left as they are. BM_SETCHECK goes
  // through each sibling's own procedure, so each stores its check and repaints.
  for (HWND other : group) {
    if (other != button && IsButtonClass(other) && ButtonKind(other) == BS_AUTORADIOBUTTON)
      SendMessage(other, BM_SETCHECK, BST_UNCHECKED, 0);
  }
}

// An auto check box flips to unchecked only from BST_CHECKED, so an indeterminate 2 becomes
// checked. An auto three-state box cycles 0, 1, 2, 0. Every other non-radio kind keeps its check
// for the parent to set, and BN_CLICKED goes out for every kind.
void ClickButton(HWND hWnd, ButtonState* state) {
  DWORD kind = ButtonKind(hWnd);
  if (kind == BS_AUTOCHECKBOX) state->check = state->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
  if (kind == BS_AUTO3STATE) state->check = (state->check + 1) % 3;
  if (kind == BS_AUTORADIOBUTTON) {
    state->check = BST_CHECKED;
    UncheckGroup(hWnd);
  }
  InvalidateRect(hWnd, nullptr, TRUE);
  Notify(hWnd, BN_CLICKED);
}

// A BS_BITMAP push button shows its picture centred instead of its text; a disabled one greys it by
// blending every other pixel with the face colour.
void DrawButtonBitmap(HDC dc, const RECT& area, HBITMAP bitmap, bool enabled) {
  BITMAP info{};
  // Nothing is drawn when the handle does not describe a bitmap.
  if (!GetObject(bitmap, sizeof info, &info)) return;
  HDC memory = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(memory, bitmap);
  // The offset is negative when the bitmap is larger than the area, so a big picture overhangs the
  // area on both sides by equal amounts.
  const int x = area.left + (area.right - area.left - info.bmWidth) / 2;
  const int y = area.top + (area.bottom - area.top - info.bmHeight) / 2;
  BitBlt(dc, x, y, info.bmWidth, info.bmHeight, memory, 0, 0, SRCCOPY);
  SelectObject(memory, old);
  DeleteDC(memory);
  if (enabled) return;
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  // Row 0 covers columns 0, 2, 4…, row 1 covers columns 1, 3, 5…, and so on, so half the pixels
  // take the face colour in a checkerboard.
  for (int row = 0; row < info.bmHeight; ++row)
    for (int column = row % 2; column < info.bmWidth; column += 2) SetPixel(dc, x + column, y + row, face);
}

// A push button that Return would press when it has the focus.
bool IsFocusablePush(HWND hWnd) {
  // Owner-drawn buttons are excluded here even though IsPushKind counts them.
  const DWORD kind = ButtonKind(hWnd);
  return IsButtonClass(hWnd) && (kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON);
}

// The heavier frame marks the button that Return presses: the push button with the focus, else the
// default button while no other push button beside it has the focus.
bool WearsDefaultFrame(HWND hWnd) {
  // With OK as default and Cancel focused, Cancel wears the frame and OK does not. With an edit
  // field focused, OK wears it.
  const HWND focus = GetFocus();
  if (focus == hWnd) return IsFocusablePush(hWnd);
  if (ButtonKind(hWnd) != BS_DEFPUSHBUTTON) return false;
  return !(focus && GetParent(focus) == GetParent(hWnd) && IsFocusablePush(focus));
}

// The default buttons beside a push button that takes or loses the focus change their frame too.
void RepaintDefaultSiblings(HWND hWnd) {
  // A focus change elsewhere can move the heavy frame on or off a default button, so each default
  // sibling is repainted and asks WearsDefaultFrame again.
  if (!IsFocusablePush(hWnd)) return;
  for (HWND sibling = GetWindow(GetParent(hWnd), GW_CHILD); sibling; sibling = GetWindow(sibling, GW_HWNDNEXT))
    if (sibling != hWnd && IsButtonClass(sibling) && ButtonKind(sibling) == BS_DEFPUSHBUTTON) InvalidateRect(sibling, nullptr, TRUE);
}

// A check box's tick: a short stroke down and a long one up, three pixels thick, in the 13-pixel box.
void DrawTick(HDC dc, const RECT& box, COLORREF ink) {
  // The pen created here is deleted once it is selected back out at the end.
  HGDIOBJ old = SelectObject(dc, CreatePen(PS_SOLID, 1, ink));
  for (int dy = 0; dy < 3; ++dy) {
    // Each pass draws the stroke from (3,5) via (5,7) to (10,2) in the box, one pixel lower each
    // time; three passes give the three-pixel thickness.
    const POINT tick[] = {{box.left + 3, box.top + 5 + dy}, {box.left + 5, box.top + 7 + dy}, {box.left + 10, box.top + 2 + dy}};
    Polyline(dc, tick, 3);
  }
  DeleteObject(SelectObject(dc, old));
}

// The dotted focus frame around a check box's or radio button's caption (its text as drawn).
void DrawCaptionFocus(HDC dc, const std::string& text, const RECT& label, UINT format, const RECT& client) {
  RECT extent = label;
  // DT_CALCRECT measures the caption with the same format it was drawn with, so the frame fits the
  // drawn text.
  DrawText(dc, text.c_str(), -1, &extent, format | DT_CALCRECT);
  const int height = static_cast<int>(extent.bottom - extent.top);
  // This centres the measured text as DT_VCENTER did: in a 20-pixel label with 13-pixel text,
  // `top` is label.top + 3. The frame then spans top - 1 to top + 14, clipped to the client area.
  const int top = static_cast<int>(label.top) + (static_cast<int>(label.bottom - label.top) - height) / 2;
  RECT frame{label.left - 2, std::max<LONG>(client.top, top - 1), std::min<LONG>(client.right, extent.right + 2),
             std::min<LONG>(client.bottom, top + height + 1)};
  DrawFocusRect(dc, &frame);
}

// Fills `rect` of a window that lies under its siblings (a group box round its fields) with `brush`,
// except where a shown sibling covers it.
void FillAroundSiblings(HWND hWnd, HDC dc, const RECT& rect, HBRUSH brush) {
  // SaveDC and RestoreDC undo the excluded rectangles, so the frame and caption drawn afterwards
  // are not clipped.
  const int saved = SaveDC(dc);
  RECT mine;
  GetWindowRect(hWnd, &mine);
  for (HWND sibling = GetWindow(GetParent(hWnd), GW_CHILD); sibling; sibling = GetWindow(sibling, GW_HWNDNEXT)) {
    RECT other;
    if (sibling == hWnd || !IsWindowVisible(sibling) || !GetWindowRect(sibling, &other)) continue;
    // Sibling rectangles arrive in screen coordinates and are shifted by this window's own
    // top-left corner before being cut out.
    ExcludeClipRect(dc, other.left - mine.left, other.top - mine.top, other.right - mine.left, other.bottom - mine.top);
  }
  FillRect(dc, &rect, brush);
  RestoreDC(dc, saved);
}

void PaintButton(HWND hWnd, ButtonState* state) {
  DWORD kind = ButtonKind(hWnd);
  // Owner-drawn buttons draw nothing themselves. The parent gets WM_DRAWITEM with the whole client
  // area and the pressed, disabled and focus states, and only when BeginPaint gave a DC; EndPaint
  // runs either way.
  if (kind == BS_OWNERDRAW) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(hWnd, &paint);
    DRAWITEMSTRUCT draw;
    draw.CtlType = ODT_BUTTON;
    draw.CtlID = static_cast<UINT>(GetDlgCtrlID(hWnd));
    draw.itemAction = ODA_DRAWENTIRE;
    draw.itemState = (state->pushed ? ODS_SELECTED : 0) | (IsWindowEnabled(hWnd) ? 0 : ODS_DISABLED) |
                     (GetFocus() == hWnd ? ODS_FOCUS : 0);
    draw.hwndItem = hWnd;
    draw.hDC = dc;
    GetClientRect(hWnd, &draw.rcItem);
    if (dc) SendMessage(GetParent(hWnd), WM_DRAWITEM, draw.CtlID, reinterpret_cast<LPARAM>(&draw));
    EndPaint(hWnd, &paint);
    return;
  }
  // Group boxes, check boxes and radio buttons ask the parent for static colours so they sit on
  // the dialog's ground; push buttons ask with WM_CTLCOLORBTN.
  ControlPaint paint(hWnd, kind == BS_GROUPBOX || !IsPushKind(kind) ? WM_CTLCOLORSTATIC : WM_CTLCOLORBTN);
  if (!paint.dc) return;
  HDC dc = paint.dc;
  std::string text = TextOf(hWnd);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(IsWindowEnabled(hWnd) ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
  RECT rect = paint.client;
  if (kind == BS_GROUPBOX) {
    // On the dialog's own ground (the parent's brush), leaving the controls inside the group as they are.
    FillAroundSiblings(hWnd, dc, rect, paint.brush);
    // The frame starts 7 pixels down, so the 15-pixel caption strip at the top crosses its upper
    // line.
    RECT frame{rect.left, rect.top + 7, rect.right, rect.bottom};
    FrameRect(dc, &frame, GetSysColorBrush(COLOR_BTNSHADOW));
    RECT label{rect.left + 8, rect.top, rect.right - 8, rect.top + 15};
    SIZE extent{};
    GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    // The label is narrowed to the text width plus 4, so the fill that breaks the frame line stays
    // behind the caption. With 40-pixel text it runs from left + 8 to left + 52.
    label.right = std::min<LONG>(label.right, label.left + extent.cx + 4);
    FillRect(dc, &label, paint.brush);
    DrawText(dc, text.c_str(), -1, &label, DT_SINGLELINE | DT_LEFT | DT_VCENTER);
    return;
  }
  if (IsPushKind(kind) || (StyleOf(hWnd) & BS_PUSHLIKE)) {
    // A checked BS_PUSHLIKE check box or radio button stays drawn down, like a pressed push
    // button.
    bool down = state->pushed || state->check == BST_CHECKED;
    FillRect(dc, &rect, GetSysColorBrush(COLOR_BTNFACE));
    FrameRect(dc, &rect, GetSysColorBrush(COLOR_3DDKSHADOW));
    if (WearsDefaultFrame(hWnd)) {
      RECT inner = rect;
      InflateRect(&inner, -1, -1);
      FrameRect(dc, &inner, GetSysColorBrush(COLOR_3DDKSHADOW));
    }
    if (GetFocus() == hWnd) {
      RECT focus = rect;
      InflateRect(&focus, -3, -3);
      DrawFocusRect(dc, &focus);
    }
    // The frames and focus rectangle are drawn before the shift; only the picture or text moves
    // one pixel right and down.
    if (down) OffsetRect(&rect, 1, 1);
    // A BS_BITMAP button with no image set falls back to drawing its text.
    if ((StyleOf(hWnd) & BS_BITMAP) && state->image) {
      DrawButtonBitmap(dc, rect, reinterpret_cast<HBITMAP>(state->image), IsWindowEnabled(hWnd) != FALSE);
      return;
    }
    DrawText(dc, text.c_str(), -1, &rect,
             DT_CENTER | DT_VCENTER | ((StyleOf(hWnd) & BS_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE));
    return;
  }
  // Check boxes: a 13-pixel square; radio buttons: a 13-pixel circle; then the text. A disabled one
  // has a grey ground and a grey mark.
  FillRect(dc, &rect, paint.brush);
  const bool enabled = IsWindowEnabled(hWnd) != FALSE;
  // The box is centred on the client height: with a 20-pixel client, boxTop is 3.
  int boxTop = (rect.bottom - rect.top - 13) / 2;
  RECT box{rect.left, boxTop, rect.left + 13, boxTop + 13};
  HBRUSH ground = GetSysColorBrush(enabled ? COLOR_WINDOW : COLOR_BTNFACE);
  // This brush is only the radio dot's fill. A checked, enabled button gets window text; an
  // indeterminate or disabled one gets shadow grey.
  HBRUSH markInk = GetSysColorBrush(state->check == BST_CHECKED && enabled ? COLOR_WINDOWTEXT : COLOR_BTNSHADOW);
  if (IsRadioKind(kind)) {
    HGDIOBJ oldPen = SelectObject(dc, CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW)));
    HGDIOBJ oldBrush = SelectObject(dc, ground);
    Ellipse(dc, box.left, box.top, box.right, box.bottom);
    if (state->check != BST_UNCHECKED) {
      SelectObject(dc, markInk);
      SelectObject(dc, GetStockObject(NULL_PEN));
      // With the null pen only the brush fills, giving a dot inset 4 pixels at the top left and 3
      // at the bottom right.
      Ellipse(dc, box.left + 4, box.top + 4, box.right - 3, box.bottom - 3);
    }
    SelectObject(dc, oldBrush);
    DeleteObject(SelectObject(dc, oldPen));
  } else {
    FillRect(dc, &box, ground);
    FrameRect(dc, &box, GetSysColorBrush(COLOR_BTNSHADOW));
    // Indeterminate boxes show the tick too, but in grey.
    if (state->check != BST_UNCHECKED) DrawTick(dc, box, GetSysColor(state->check == BST_CHECKED && enabled ? COLOR_WINDOWTEXT : COLOR_BTNSHADOW));
  }
  // The caption starts 4 pixels right of the box.
  RECT label{box.right + 4, rect.top, rect.right, rect.bottom};
  const UINT format = DT_LEFT | DT_VCENTER | ((StyleOf(hWnd) & BS_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE);
  DrawText(dc, text.c_str(), -1, &label, format);
  if (GetFocus() == hWnd) DrawCaptionFocus(dc, text, label, format, rect);
}

LRESULT ButtonProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // `state` is read before the switch, so it is null on WM_NCCREATE, which attaches it; every
  // other case below uses it.
  auto* state = StateOf<ButtonState>(hWnd);
  switch (message) {
    case WM_NCCREATE: AttachState<ButtonState>(hWnd); break;
    case WM_NCDESTROY: DropState<ButtonState>(hWnd); break;
    case WM_PAINT: PaintButton(hWnd, state); return 0;
    // Every paint path fills its own ground, so the erase is skipped.
    case WM_ERASEBKGND: return 1;
    case WM_NCHITTEST:
      // HTTRANSPARENT hands mouse input over a group box to the windows beneath it, such as the
      // controls inside the group.
      if (ButtonKind(hWnd) == BS_GROUPBOX) return HTTRANSPARENT;
      break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      SetFocus(hWnd);
      // Capture keeps the release reaching this button even when the pointer leaves it. A double
      // click is handled as a second press.
      SetCapture(hWnd);
      state->pushed = state->tracking = true;
      InvalidateRect(hWnd, nullptr, TRUE);
      return 0;
    case WM_MOUSEMOVE:
      if (state->tracking) {
        RECT client;
        GetClientRect(hWnd, &client);
        bool inside = PtInRect(&client, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        // A repaint happens only when the pointer crosses the client edge, and `pushed` follows
        // it, so releasing outside is no click.
        if (inside != state->pushed) {
          state->pushed = inside;
          InvalidateRect(hWnd, nullptr, TRUE);
        }
      }
      return 0;
    case WM_LBUTTONUP:
      if (state->tracking) {
        bool click = state->pushed;
        // The flags are cleared before ReleaseCapture, so the WM_CAPTURECHANGED it brings finds
        // tracking off.
        state->pushed = state->tracking = false;
        ReleaseCapture();
        InvalidateRect(hWnd, nullptr, TRUE);
        if (click) ClickButton(hWnd, state);
      }
      return 0;
    case WM_CAPTURECHANGED:
      // When another window takes the capture, the press is abandoned without a click.
      if (state->tracking && reinterpret_cast<HWND>(lParam) != hWnd) {
        state->pushed = state->tracking = false;
        InvalidateRect(hWnd, nullptr, TRUE);
      }
      return 0;
    case WM_KEYDOWN:
      // Auto-repeated key-downs keep `pushed` set. The click comes on the key-up, and only while
      // `pushed` is still set, for example if BM_SETSTATE did not clear it.
      if (wParam == VK_SPACE) {
        state->pushed = true;
        InvalidateRect(hWnd, nullptr, TRUE);
        return 0;
      }
      break;
    case WM_KEYUP:
      if (wParam == VK_SPACE && state->pushed) {
        state->pushed = false;
        ClickButton(hWnd, state);
        return 0;
      }
      break;
    case WM_GETDLGCODE: {
      DWORD kind = ButtonKind(hWnd);
      if (kind == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
      if (IsPushKind(kind)) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
      if (IsRadioKind(kind)) return DLGC_BUTTON | DLGC_RADIOBUTTON;
      if (kind == BS_GROUPBOX) return DLGC_STATIC;
      return DLGC_BUTTON;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      InvalidateRect(hWnd, nullptr, TRUE);
      RepaintDefaultSiblings(hWnd);
      // Focus notifications reach the parent only with BS_NOTIFY.
      if (StyleOf(hWnd) & BS_NOTIFY) Notify(hWnd, message == WM_SETFOCUS ? BN_SETFOCUS : BN_KILLFOCUS);
      return 0;
    case WM_ENABLE: InvalidateRect(hWnd, nullptr, TRUE); return 0;
    case BM_GETCHECK: return state->check;
    case BM_SETCHECK:
      // Masking keeps `check` within 0 to 3.
      state->check = static_cast<UINT>(wParam) & 3u;
      InvalidateRect(hWnd, nullptr, TRUE);
      return 0;
    case BM_GETSTATE:
      return state->check | (state->pushed ? BST_PUSHED : 0) | (GetFocus() == hWnd ? BST_FOCUS : 0);
    case BM_SETSTATE:
      state->pushed = wParam != 0;
      InvalidateRect(hWnd, nullptr, TRUE);
      return 0;
    case BM_SETSTYLE:
      // Only the low 16 style bits, which hold the BS_ flags, are replaced; the window style bits
      // above them are kept.
      SetWindowLongPtr(hWnd, GWL_STYLE, (StyleOf(hWnd) & ~0xFFFFul) | (wParam & 0xFFFF));
      return 0;
    // BM_CLICK runs the click path directly, without drawing the button pressed.
    case BM_CLICK: ClickButton(hWnd, state); return 0;
    case BM_SETIMAGE: {
      HANDLE old = state->image;
      state->image = reinterpret_cast<HANDLE>(lParam);
      InvalidateRect(hWnd, nullptr, TRUE);
      // The previous handle is returned to the caller.
      return reinterpret_cast<LRESULT>(old);
    }
    case BM_GETIMAGE: return reinterpret_cast<LRESULT>(state->image);
    default: break;
  }
  return DefWindowProc(hWnd, message, wParam, lParam);
}

}  // namespace

// CS_DBLCLKS lets double clicks arrive as WM_LBUTTONDBLCLK, which counts as a press. CS_HREDRAW
// and CS_VREDRAW repaint the whole button after each resize.
void RegisterButtonControl() { RegisterControlClass(WC_BUTTON, &ButtonProc, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, COLOR_BTNFACE); }

}  // namespace qh::ui
