// The IP address control: four parts of 0..255, each of which may be blank, edited as every text field
// is: entering a part (by the keyboard or a click) selects it, so typing replaces it; typing goes in at
// the caret; '.' and a full part move on; Home, End, the arrows, Backspace and Delete move and erase
// across the parts as through one line of text; Ctrl+A selects the whole address.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <string>

#include "platform/ui/CommCtrl.h"
#include "platform/ui/ControlSupport.h"
#include "platform/ui/Input.h"

namespace qh::ui {
namespace {

constexpr int kParts = 4;
constexpr std::size_t kPartDigits = 3;

struct AddressState {
  std::array<std::string, kParts> digits;  // empty = blank
  std::array<std::pair<int, int>, kParts> ranges{{{0, 255}, {0, 255}, {0, 255}, {0, 255}}};
  int current = 0;
  int caret = 0;          // in the current part's digits
  bool selected = false;  // the current part is selected whole
  bool all = false;       // the whole address is selected
  int focusPart = 0;      // the part the next focus enters (IPM_SETFOCUS)
};

int ValueOf(const std::string& digits) { return digits.empty() ? -1 : std::stoi(digits); }
std::string DigitsOf(int value) { return value < 0 ? std::string() : std::to_string(value); }

// The address as shown, up to the end of part `last`.
std::string Shown(const AddressState* s, int last = kParts - 1) {
  std::string text;
  for (int i = 0; i <= last; ++i) {
    if (i) text += '.';
    text += s->digits[i];
  }
  return text;
}

// Where part `part` begins in the shown text.
std::size_t PartStart(const AddressState* s, int part) { return part == 0 ? 0 : Shown(s, part - 1).size() + 1; }

void Enter(AddressState* s, int part, bool select) {
  s->all = false;
  s->current = part;
  s->caret = static_cast<int>(s->digits[part].size());
  s->selected = select && !s->digits[part].empty();
}

int TextWidth(HDC dc, const std::string& text) {
  SIZE size{};
  GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.size()), &size);
  return static_cast<int>(size.cx);
}

// The left edge of the shown text: it stands centred in the box.
int TextLeft(HDC dc, const RECT& client, const std::string& shown) {
  return (static_cast<int>(client.right) - TextWidth(dc, shown)) / 2;
}

void Paint(HWND hWnd, const AddressState* s) {
  ControlPaint paint(hWnd, WM_CTLCOLOREDIT);
  if (!paint.dc) return;
  FillRect(paint.dc, &paint.client, paint.brush);
  FrameRect(paint.dc, &paint.client, GetSysColorBrush(COLOR_BTNSHADOW));
  SetBkMode(paint.dc, TRANSPARENT);
  RECT text = paint.client;
  const std::string shown = Shown(s);
  DrawText(paint.dc, shown.c_str(), -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  if (GetFocus() != hWnd || !IsWindowEnabled(hWnd)) return;
  const int left = TextLeft(paint.dc, paint.client, shown);
  const std::string before = shown.substr(0, PartStart(s, s->current));
  const int top = 3, bottom = static_cast<int>(paint.client.bottom) - 3;
  if (s->selected || s->all) {
    // The selection: its band in the highlight, its text drawn again over it in the highlight's ink.
    const int from = s->all ? left : left + TextWidth(paint.dc, before);
    const int width = TextWidth(paint.dc, s->all ? shown : s->digits[s->current]);
    const RECT band{from, top, from + width, bottom};
    const int saved = SaveDC(paint.dc);
    IntersectClipRect(paint.dc, band.left, band.top, band.right, band.bottom);
    FillRect(paint.dc, &band, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetTextColor(paint.dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    RECT again = paint.client;
    DrawText(paint.dc, shown.c_str(), -1, &again, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    RestoreDC(paint.dc, saved);
    return;
  }
  const std::string upToCaret = before + s->digits[s->current].substr(0, static_cast<std::size_t>(s->caret));
  DrawTextCaret(paint.dc, left + TextWidth(paint.dc, upToCaret), top, bottom);
}

// The part under a click at `x`: the one whose text (with the dot after it) the point falls on.
int PartAt(HWND hWnd, const AddressState* s, int x) {
  HDC dc = GetDC(hWnd);
  if (!dc) return s->current;
  auto font = reinterpret_cast<HFONT>(SendMessage(hWnd, WM_GETFONT, 0, 0));
  HGDIOBJ old = SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT));
  RECT client{};
  GetClientRect(hWnd, &client);
  const int left = TextLeft(dc, client, Shown(s));
  int part = kParts - 1;
  for (int i = 0; i < kParts - 1; ++i) {
    if (x < left + TextWidth(dc, Shown(s, i) + ".")) {
      part = i;
      break;
    }
  }
  SelectObject(dc, old);
  ReleaseDC(hWnd, dc);
  return part;
}

void PartChanged(HWND hWnd, AddressState* s, int part) {
  NMIPADDRESS notice;
  notice.iField = part;
  notice.iValue = ValueOf(s->digits[part]);
  NotifyParent(hWnd, notice.hdr, IPN_FIELDCHANGED);
  if (IsWindow(hWnd) && notice.iValue != ValueOf(s->digits[part])) {  // the parent may correct the value
    s->digits[part] = DigitsOf(std::clamp(notice.iValue, -1, 255));
    if (part == s->current) s->caret = std::min<int>(s->caret, static_cast<int>(s->digits[part].size()));
  }
  Notify(hWnd, EN_CHANGE);
}

// Every part blanked, the caret at the start: what typing over the whole address selected begins with.
void EraseAll(HWND hWnd, AddressState* s) {
  for (int part = 0; part < kParts; ++part) {
    if (s->digits[part].empty()) continue;
    s->digits[part].clear();
    PartChanged(hWnd, s, part);
  }
  Enter(s, 0, false);
}

// The selection, or `count` digits from `at` of the current part, erased.
void Erase(HWND hWnd, AddressState* s, int at, int count) {
  if (s->all) {
    EraseAll(hWnd, s);
    return;
  }
  std::string& digits = s->digits[s->current];
  if (s->selected) {
    at = 0;
    count = static_cast<int>(digits.size());
    s->selected = false;
  }
  if (count <= 0 || at < 0 || at >= static_cast<int>(digits.size())) return;
  digits.erase(static_cast<std::size_t>(at), static_cast<std::size_t>(count));
  s->caret = at;
  PartChanged(hWnd, s, s->current);
}

void TypeDigit(HWND hWnd, AddressState* s, char digit) {
  std::string& digits = s->digits[s->current];
  if (s->selected) {
    digits.clear();
    s->caret = 0;
    s->selected = false;
  }
  if (digits.size() >= kPartDigits) {
    // A full part at its end: the digit begins the next part, as after a '.'.
    if (s->caret == static_cast<int>(digits.size()) && s->current < kParts - 1) {
      Enter(s, s->current + 1, true);
      TypeDigit(hWnd, s, digit);
    } else {
      MessageBeep(0);
    }
    return;
  }
  std::string typed = digits;
  typed.insert(static_cast<std::size_t>(s->caret), 1, digit);
  const int value = std::stoi(typed);
  if (value > s->ranges[s->current].second) {
    MessageBeep(0);
    return;
  }
  // A leading zero goes as the next digit comes: "05" is the part 5.
  const std::string kept = std::to_string(value);
  s->caret = std::max(0, s->caret + 1 - static_cast<int>(typed.size() - kept.size()));
  digits = kept;
  PartChanged(hWnd, s, s->current);
  if (digits.size() >= kPartDigits && s->caret == static_cast<int>(digits.size()) && s->current < kParts - 1)
    Enter(s, s->current + 1, true);
}

void Type(HWND hWnd, AddressState* s, unsigned char ch) {
  if (s->all && (std::isdigit(ch) || ch == 0x08)) {
    EraseAll(hWnd, s);
    if (ch == 0x08) return;
  }
  if (std::isdigit(ch)) {
    TypeDigit(hWnd, s, static_cast<char>(ch));
  } else if (ch == '.') {
    if (s->current < kParts - 1 && !s->digits[s->current].empty())
      Enter(s, s->current + 1, true);
    else
      MessageBeep(0);
  } else if (ch == 0x08) {
    if (s->selected || s->caret > 0)
      Erase(hWnd, s, s->caret - 1, 1);
    else if (s->current > 0)
      Enter(s, s->current - 1, false);
  } else if (ch >= 0x20) {
    MessageBeep(0);
  }
}

void Key(HWND hWnd, AddressState* s, WPARAM key) {
  if (key == 'A' && GetKeyState(VK_CONTROL) < 0) {
    s->all = true;
    s->selected = false;
    InvalidateRect(hWnd, nullptr, TRUE);
    return;
  }
  if (s->all && (key == VK_LEFT || key == VK_RIGHT)) {
    // As in a text field: an arrow leaves the selection at its end.
    Enter(s, key == VK_LEFT ? 0 : kParts - 1, false);
    if (key == VK_LEFT) s->caret = 0;
    InvalidateRect(hWnd, nullptr, TRUE);
    return;
  }
  const int length = static_cast<int>(s->digits[s->current].size());
  switch (key) {
    case VK_LEFT:
      if (s->selected) {
        s->selected = false;
        s->caret = 0;
      } else if (s->caret > 0) {
        --s->caret;
      } else if (s->current > 0) {
        Enter(s, s->current - 1, false);
      }
      break;
    case VK_RIGHT:
      if (s->selected) {
        s->selected = false;
      } else if (s->caret < length) {
        ++s->caret;
      } else if (s->current < kParts - 1) {
        Enter(s, s->current + 1, false);
        s->caret = 0;
      }
      break;
    case VK_HOME:
      Enter(s, 0, false);
      s->caret = 0;
      break;
    case VK_END: Enter(s, kParts - 1, false); break;
    case VK_DELETE: Erase(hWnd, s, s->caret, 1); break;
    default: return;
  }
  InvalidateRect(hWnd, nullptr, TRUE);
}

bool Parse(const char* text, std::array<int, 4>& fields) {
  std::array<int, 4> parsed{-1, -1, -1, -1};
  int index = 0;
  std::string part;
  for (const char* p = text;; ++p) {
    if (*p == '.' || *p == '\0') {
      if (index > 3) return false;
      if (!part.empty()) {
        int value = std::stoi(part);
        if (value > 255) return false;
        parsed[index] = value;
      }
      ++index;
      part.clear();
      if (*p == '\0') break;
    } else if (std::isdigit(static_cast<unsigned char>(*p)) && part.size() < 3) {
      part += *p;
    } else {
      return false;
    }
  }
  fields = parsed;
  return true;
}

// A whole address set from outside: the caret goes to the start, nothing selected.
void SetParts(AddressState* s, const std::array<int, kParts>& values) {
  for (int i = 0; i < kParts; ++i) s->digits[i] = DigitsOf(values[i]);
  s->current = 0;
  s->caret = 0;
  s->selected = false;
  s->all = false;
}

LRESULT AddressProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* s = StateOf<AddressState>(hWnd);
  switch (message) {
    case WM_NCCREATE: AttachState<AddressState>(hWnd); break;
    case WM_NCDESTROY: DropState<AddressState>(hWnd); break;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: Paint(hWnd, s); return 0;
    case WM_LBUTTONDOWN:
      s->focusPart = PartAt(hWnd, s, GET_X_LPARAM(lParam));
      if (GetFocus() == hWnd) Enter(s, s->focusPart, true);
      SetFocus(hWnd);
      InvalidateRect(hWnd, nullptr, TRUE);
      return 0;
    case WM_SETFOCUS:
      Enter(s, s->focusPart, true);
      s->focusPart = 0;
      InvalidateRect(hWnd, nullptr, TRUE);
      return 0;
    case WM_KILLFOCUS: InvalidateRect(hWnd, nullptr, TRUE); return 0;
    case WM_CHAR:
      Type(hWnd, s, static_cast<unsigned char>(wParam));
      InvalidateRect(hWnd, nullptr, TRUE);  // the caret moves on with the field
      return 0;
    case WM_KEYDOWN: Key(hWnd, s, wParam); return 0;
    case WM_GETDLGCODE: return DLGC_WANTCHARS | DLGC_WANTARROWS;
    case WM_SETTEXT: {
      std::array<int, 4> fields;
      if (!lParam || !Parse(reinterpret_cast<const char*>(lParam), fields)) return FALSE;
      SetParts(s, fields);
      InvalidateRect(hWnd, nullptr, TRUE);
      return TRUE;
    }
    case WM_GETTEXT: {
      if (!lParam || wParam == 0) return 0;
      int copied = std::snprintf(reinterpret_cast<char*>(lParam), wParam, "%s", Shown(s).c_str());
      return std::min<LRESULT>(copied, static_cast<LRESULT>(wParam) - 1);
    }
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(Shown(s).size());
    case IPM_CLEARADDRESS:
      SetParts(s, {-1, -1, -1, -1});
      InvalidateRect(hWnd, nullptr, TRUE);
      return 0;
    case IPM_SETADDRESS: {
      auto address = static_cast<DWORD>(lParam);
      SetParts(s, {FIRST_IPADDRESS(address), SECOND_IPADDRESS(address), THIRD_IPADDRESS(address), FOURTH_IPADDRESS(address)});
      InvalidateRect(hWnd, nullptr, TRUE);
      return TRUE;
    }
    case IPM_GETADDRESS: {
      DWORD address = 0;
      int filled = 0;
      for (const std::string& digits : s->digits) {
        address = (address << 8) | static_cast<DWORD>(std::max(0, ValueOf(digits)));
        filled += !digits.empty();
      }
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = address;
      return filled;
    }
    case IPM_SETRANGE:
      if (wParam > 3) return FALSE;
      s->ranges[wParam] = {LOBYTE(static_cast<WORD>(lParam)), HIBYTE(static_cast<WORD>(lParam))};
      return TRUE;
    case IPM_SETFOCUS:
      s->focusPart = std::clamp(static_cast<int>(wParam), 0, kParts - 1);
      if (GetFocus() == hWnd) {
        Enter(s, s->focusPart, true);
        s->focusPart = 0;
        InvalidateRect(hWnd, nullptr, TRUE);
      }
      SetFocus(hWnd);
      return 0;
    case IPM_ISBLANK:
      return std::all_of(s->digits.begin(), s->digits.end(), [](const std::string& d) { return d.empty(); }) ? TRUE : FALSE;
    default: break;
  }
  return DefWindowProc(hWnd, message, wParam, lParam);
}

}  // namespace

void RegisterIpAddressControl() {
  WNDCLASS wc;
  wc.lpfnWndProc = &AddressProc;
  wc.lpszClassName = WC_IPADDRESS;
  RegisterClass(&wc);
}

}  // namespace qh::ui
