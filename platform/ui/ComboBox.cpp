// The combo box: a drop-down list (a selection only) or a drop-down with an edit field. Its list
// drops as a popup list box under the control; choosing an item closes it and tells the parent.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/Cp1252.h"
#include "platform/ui/ControlSupport.h"
#include "platform/ui/Input.h"
#include "platform/ui/OwnScrollBar.h"
#include "platform/ui/TypeAhead.h"

namespace qh::ui {
namespace {

// Control IDs of the child edit field and the dropped list; the list reports its choice to the
// combo under kListId.
constexpr int kEditId = 1001;
constexpr int kListId = 1000;
// Width of the arrow strip at the right edge, excluded from the text and edit areas.
constexpr int kButtonWidth = 16;

struct ComboItem {
  std::string text;
  // The value CB_SETITEMDATA stores and CB_GETITEMDATA returns.
  ULONG_PTR data = 0;
};
struct ComboState {
  std::vector<ComboItem> items;
  // Index of the selected item, or CB_ERR when none is selected.
  int current = CB_ERR;
  HWND edit = nullptr;     // CBS_DROPDOWN only
  HWND dropped = nullptr;  // the popup list while the list is down
  int itemHeight = 16;
  int listHeight = 0;  // a template's height for a combo box is the height of its dropped list
  TypeAhead typing;
};

WNDPROC g_fieldProc = nullptr;  // the edit class's own procedure, under a combo box's edit field

// The low two style bits choose the kind: CBS_DROPDOWN and CBS_SIMPLE get an edit field, while a
// drop-down list does not.
bool HasEdit(HWND hWnd) { return (StyleOf(hWnd) & 3) == CBS_DROPDOWN || (StyleOf(hWnd) & 3) == CBS_SIMPLE; }
// WPARAM is unsigned, so CB_ERR cast to it becomes huge, and this one comparison rejects negative
// indices too.
bool ValidItem(const ComboState* state, WPARAM index) { return index < state->items.size(); }

void ShowSelectionInEdit(ComboState* state) {
  if (!state->edit) return;
  const char* text = ValidItem(state, static_cast<WPARAM>(state->current)) ? state->items[state->current].text.c_str() : "";
  // Quietly: the edit's own EN_CHANGE would read as typing.
  DefWindowProc(state->edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
  // The shown selection is then fully selected in the field, so typing replaces it.
  SendMessage(state->edit, EM_SETSEL, 0, -1);
  InvalidateRect(state->edit, nullptr, TRUE);
}

void Select(HWND hWnd, ComboState* state, int index, bool notify) {
  // An out-of-range index becomes CB_ERR. The edit and box repaint either way, but CBN_SELCHANGE
  // goes out only when asked and the index actually changed.
  if (index != CB_ERR && !ValidItem(state, static_cast<WPARAM>(index))) index = CB_ERR;
  bool changed = index != state->current;
  state->current = index;
  ShowSelectionInEdit(state);
  InvalidateRect(hWnd, nullptr, TRUE);
  if (notify && changed) Notify(hWnd, CBN_SELCHANGE);
}

int Find(const ComboState* state, WPARAM after, const char* text, bool exact) {
  return FindItemText(state->items, after, text, exact);  // CB_ERR when none
}

void CloseUp(HWND hWnd, ComboState* state, bool chosen) {
  HWND dropped = state->dropped;
  if (!dropped) return;
  // The pointer is cleared before the list is destroyed. A nested CloseUp then returns at once,
  // and anything the dying list sends no longer matches `state->dropped` in WM_COMMAND.
  state->dropped = nullptr;
  DestroyWindow(dropped);
  // The parent always hears CBN_SELENDOK or CBN_SELENDCANCEL first, then CBN_CLOSEUP.
  Notify(hWnd, chosen ? CBN_SELENDOK : CBN_SELENDCANCEL);
  Notify(hWnd, CBN_CLOSEUP);
  InvalidateRect(hWnd, nullptr, TRUE);
}

// The rows the dropped list shows: up to eight, or as many as the template's height holds.
int ListRows(const ComboState* state) {
  // Three items with no template height give 3 rows, and an empty list still gets 1. A listHeight
  // of 162 with 16-pixel items gives (162 - 2) / 16 = 10 rows.
  const int rows = std::clamp(static_cast<int>(state->items.size()), 1, 8);
  return std::max(rows, (state->listHeight - 2) / state->itemHeight);
}

void DropDown(HWND hWnd, ComboState* state) {
  if (state->dropped) return;
  Notify(hWnd, CBN_DROPDOWN);
  RECT rect;
  GetWindowRect(hWnd, &rect);
  // Two pixels are added for the border, and the template's height is never undercut: 3 items of
  // 16 pixels give 50 pixels.
  int height = std::max(ListRows(state) * state->itemHeight + 2, state->listHeight);
  // The combo's own WS_VSCROLL goes to its list: a long list shows its bar.
  const DWORD bar = StyleOf(hWnd) & WS_VSCROLL;
  // The popup opens at the combo's bottom-left in screen coordinates, with the same width.
  // WS_EX_NOACTIVATE keeps the focus and keyboard with the combo box or its field.
  HWND list = CreateWindowEx(WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, WC_LISTBOX, "", WS_POPUP | WS_BORDER | LBS_NOTIFY | bar, rect.left,
                             rect.bottom, rect.right - rect.left, height, hWnd, nullptr, nullptr, nullptr);
  if (!list) return;
  SetWindowLongPtr(list, GWLP_ID, kListId);
  // The list tells the combo, not the dialog, what was chosen.
  SetWindowLongPtr(list, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(hWnd));
  // The popup gets copies of the texts only; item data stays in `state->items`.
  for (const ComboItem& item : state->items) SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.text.c_str()));
  SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(state->current), 0);
  state->dropped = list;
  ShowWindow(list, SW_SHOWNA);
  InvalidateRect(hWnd, nullptr, TRUE);
}

int InsertItem(HWND hWnd, ComboState* state, int index, const char* text) {
  ComboItem item;
  // A null text is stored as an empty entry.
  item.text = text ? text : "";
  // CBS_UPPERCASE and CBS_LOWERCASE convert the entries as they are added, and the edit what is typed.
  if (StyleOf(hWnd) & CBS_UPPERCASE) Cp1252MakeUpper(item.text);
  if (StyleOf(hWnd) & CBS_LOWERCASE) Cp1252MakeLower(item.text);
  // Index -2 marks CB_ADDSTRING. Case conversion happens first, so a sorted list is ordered by the
  // converted text.
  if (index == -2) {  // CB_ADDSTRING: sorted when asked, else at the end
    index = static_cast<int>(state->items.size());
    if (StyleOf(hWnd) & CBS_SORT) {
      // upper_bound compares without regard to case and places a new entry after existing equal
      // ones.
      auto it = std::upper_bound(state->items.begin(), state->items.end(), item.text,
                                 [](const std::string& a, const ComboItem& b) { return Cp1252CompareNoCase(a, b.text) < 0; });
      index = static_cast<int>(it - state->items.begin());
    }
  }
  // Any other out-of-range index, including -1 from CB_INSERTSTRING, appends.
  if (index < 0 || static_cast<std::size_t>(index) > state->items.size()) index = static_cast<int>(state->items.size());
  state->items.insert(state->items.begin() + index, item);
  // Shifting `current` keeps the same entry selected; CB_ERR stays CB_ERR, since index is never
  // negative here.
  if (state->current >= index) ++state->current;
  return index;
}

void Paint(HWND hWnd, ComboState* state) {
  const bool enabled = IsWindowEnabled(hWnd) != FALSE;
  // A disabled combo box looks like any disabled field: grey ground, grey text, grey arrow.
  ControlPaint paint(hWnd, enabled ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC);
  if (!paint.dc) return;
  FillRect(paint.dc, &paint.client, enabled ? paint.brush : GetSysColorBrush(COLOR_BTNFACE));
  FrameRect(paint.dc, &paint.client, GetSysColorBrush(COLOR_BTNSHADOW));
  RECT button{paint.client.right - kButtonWidth, paint.client.top, paint.client.right, paint.client.bottom};
  FillRect(paint.dc, &button, GetSysColorBrush(COLOR_BTNFACE));
  FrameRect(paint.dc, &button, GetSysColorBrush(COLOR_3DDKSHADOW));
  DrawArrowHead(paint.dc, button, ArrowDirection::Down, GetSysColorBrush(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
  // With an edit field, the field shows the text; only the drop-down list variant draws its
  // selection here.
  if (state->edit) return;
  SetBkMode(paint.dc, TRANSPARENT);
  // The text area starts 3 pixels in and stops 2 pixels before the arrow strip.
  RECT text{3, 0, button.left - 2, paint.client.bottom};
  bool focused = GetFocus() == hWnd;
  if (focused && enabled) {
    FillRect(paint.dc, &text, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetTextColor(paint.dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
  }
  if (!enabled) SetTextColor(paint.dc, GetSysColor(COLOR_GRAYTEXT));
  if (ValidItem(state, static_cast<WPARAM>(state->current)))
    DrawText(paint.dc, state->items[state->current].text.c_str(), -1, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  // The focus frame is left out while the list is dropped.
  if (focused && enabled && !state->dropped) {
    RECT frame = text;
    InflateRect(&frame, 0, -2);
    DrawFocusRect(paint.dc, &frame);
  }
}

// Selects entry `next` (as the user's choice) and shows it in the dropped list too.
void GoTo(HWND hWnd, ComboState* state, int next) {
  // A negative target, such as a type-ahead search with no match, is ignored, and an unchanged
  // index sends no notification.
  if (next < 0 || next == state->current) return;
  Select(hWnd, state, next, true);
  if (state->dropped) SendMessage(state->dropped, LB_SETCURSEL, static_cast<WPARAM>(next), 0);
}

void Key(HWND hWnd, ComboState* state, WPARAM key) {
  int count = static_cast<int>(state->items.size());
  if (key == VK_F4) {
    state->dropped ? CloseUp(hWnd, state, false) : DropDown(hWnd, state);
    return;
  }
  // Return and Escape close the list only while it is down; Return closes it as a choice.
  if (state->dropped && (key == VK_RETURN || key == VK_ESCAPE)) {
    CloseUp(hWnd, state, key == VK_RETURN);
    return;
  }
  if (count == 0) return;
  int next = state->current;
  // A page is one row less than the list shows, at least 1: with 8 rows, PageDown moves 7.
  const int page = std::max(1, ListRows(state) - 1);
  if (key == VK_DOWN || key == VK_RIGHT) next = std::min(count - 1, next + 1);
  if (key == VK_UP || key == VK_LEFT) next = std::max(0, next - 1);
  // std::max(0, next) makes PageDown from no selection start at the first item: with 20 items, it
  // lands on 7. Down and Home from no selection land on 0.
  if (key == VK_NEXT) next = std::min(count - 1, std::max(0, next) + page);
  if (key == VK_PRIOR) next = std::max(0, next - page);
  if (key == VK_HOME) next = 0;
  if (key == VK_END) next = count - 1;
  GoTo(hWnd, state, next);
}

// A drop-down list goes to the entry whose first letters are typed.
void TypeInList(HWND hWnd, ComboState* state, unsigned char letter) {
  // Characters TypeAhead does not take are dropped. Next gets the current index, the count and
  // each item's text, and GoTo ignores a negative result.
  if (!state->typing.Takes(letter)) return;
  GoTo(hWnd, state, state->typing.Next(letter, state->current, static_cast<int>(state->items.size()),
                                       [state](int i) { return std::string_view(state->items[i].text); }));
}

// The keys that step or drop the list, which the combo box takes from its edit field.
bool IsListKey(const ComboState* state, WPARAM key) {
  // Return and Escape count as list keys only while the list is down, so with it closed they reach
  // the field and the dialog as usual.
  return key == VK_UP || key == VK_DOWN || key == VK_PRIOR || key == VK_NEXT || key == VK_F4 ||
         (state->dropped && (key == VK_RETURN || key == VK_ESCAPE));
}

// Alt+Down and Alt+Up open and close the list, as F4 does.
bool IsDropKey(WPARAM key) { return key == VK_DOWN || key == VK_UP; }

// A combo box's edit field types the text; the keys of the list are the combo box's.
LRESULT FieldProc(HWND field, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND combo = GetParent(field);
  // The combo's state is looked up from the field's parent; without it every message goes to the
  // edit procedure.
  auto* state = combo ? StateOf<ComboState>(combo) : nullptr;
  if (state && ((message == WM_KEYDOWN && IsListKey(state, wParam)) || (message == WM_SYSKEYDOWN && IsDropKey(wParam)))) {
    // List keys and Alt+Up or Alt+Down are handled by the combo's own procedure; the field never
    // sees them.
    SendMessage(combo, message, wParam, lParam);
    return 0;
  }
  return CallWindowProc(g_fieldProc, field, message, wParam, lParam);
}

LRESULT ComboProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* state = StateOf<ComboState>(hWnd);
  switch (message) {
    case WM_NCCREATE: AttachState<ComboState>(hWnd); break;
    case WM_CREATE: {
      RECT whole;
      GetClientRect(hWnd, &whole);
      constexpr int kFieldHeight = 21;
      // A combo created taller than 21 pixels keeps the extra as its list height and shrinks to
      // 21. A 150-pixel client gives a listHeight of 129.
      if (whole.bottom > kFieldHeight) {
        state->listHeight = whole.bottom - kFieldHeight;
        SetWindowPos(hWnd, nullptr, 0, 0, whole.right, kFieldHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      }
      if (HasEdit(hWnd)) {
        RECT client;
        GetClientRect(hWnd, &client);
        const DWORD letterCase = ((StyleOf(hWnd) & CBS_UPPERCASE) ? ES_UPPERCASE : 0) |
                                 ((StyleOf(hWnd) & CBS_LOWERCASE) ? ES_LOWERCASE : 0);
        // The field is inset 2 pixels and leaves room for the arrow strip. It carries the combo's
        // letter-case style, so typing is converted as entries are.
        state->edit = CreateWindowEx(0, WC_EDIT, "", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL | letterCase, 2, 2,
                                     client.right - kButtonWidth - 4, client.bottom - 4, hWnd,
                                     reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(kEditId)), nullptr, nullptr);
        auto old = reinterpret_cast<WNDPROC>(SetWindowLongPtr(state->edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&FieldProc)));
        // The saved procedure is replaced only when it is not FieldProc itself, so FieldProc never
        // forwards to itself.
        if (old != &FieldProc) g_fieldProc = old;
      }
      return 0;
    }
    case WM_DESTROY:
      // A list still down at destruction is destroyed without the close-up notifications CloseUp
      // sends.
      if (state->dropped) DestroyWindow(state->dropped);
      state->dropped = nullptr;
      return 0;
    case WM_NCDESTROY: DropState<ComboState>(hWnd); break;
    case WM_PAINT: Paint(hWnd, state); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_SETFONT:
      // The font goes to the field as well; the break lets DefWindowProc handle the message too.
      if (state->edit) SendMessage(state->edit, WM_SETFONT, wParam, lParam);
      break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // A click anywhere on the box toggles the list; the focus goes to the field when there is
      // one.
      SetFocus(state->edit ? state->edit : hWnd);
      state->dropped ? CloseUp(hWnd, state, false) : DropDown(hWnd, state);
      return 0;
    case WM_KEYDOWN: Key(hWnd, state, wParam); return 0;
    case WM_SYSKEYDOWN:
      // Only Alt+Down and Alt+Up are taken as F4; other system keys go on to DefWindowProc.
      if (!IsDropKey(wParam)) break;
      Key(hWnd, state, VK_F4);
      return 0;
    case WM_CHAR:
      if (!state->edit) TypeInList(hWnd, state, static_cast<unsigned char>(wParam));
      return 0;
    case WM_MOUSEWHEEL: {
      // Over a dropped list the wheel scrolls it; over the closed box it steps the selection.
      if (state->dropped) return SendMessage(state->dropped, message, wParam, lParam);
      // Each 3 wheel lines step the selection once, a positive count downwards: 6 lines give two
      // steps, 2 lines none.
      const int lines = WheelLines(wParam);
      for (int i = 0; i < std::abs(lines) / 3; ++i) Key(hWnd, state, lines > 0 ? VK_DOWN : VK_UP);
      return 0;
    }
    case WM_ENABLE:
      if (state->edit) EnableWindow(state->edit, static_cast<BOOL>(wParam));
      // Disabling closes a dropped list as a cancel.
      if (!wParam) CloseUp(hWnd, state, false);
      InvalidateRect(hWnd, nullptr, TRUE);
      return 0;
    case WM_SETFOCUS:
      if (state->edit) SetFocus(state->edit);
      InvalidateRect(hWnd, nullptr, TRUE);
      Notify(hWnd, CBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      InvalidateRect(hWnd, nullptr, TRUE);
      Notify(hWnd, CBN_KILLFOCUS);
      return 0;
    // While the list is down, DLGC_WANTALLKEYS keeps Return and Escape from the dialog's default
    // and cancel handling.
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS | (state->dropped ? DLGC_WANTALLKEYS : 0);
    case WM_COMMAND: {
      HWND from = reinterpret_cast<HWND>(lParam);
      WORD code = HIWORD(wParam);
      if (from && from == state->edit && code == EN_CHANGE) {
        // Each change in the field is reported as CBN_EDITUPDATE, then CBN_EDITCHANGE.
        Notify(hWnd, CBN_EDITUPDATE);
        Notify(hWnd, CBN_EDITCHANGE);
      } else if (from && from == state->dropped && (code == LBN_SELCHANGE || code == LBN_DBLCLK)) {
        // A selection change or double click in the list chooses at once. The parent hears
        // CBN_SELCHANGE, if the index changed, then CBN_SELENDOK and CBN_CLOSEUP.
        Select(hWnd, state, static_cast<int>(SendMessage(from, LB_GETCURSEL, 0, 0)), true);
        CloseUp(hWnd, state, true);
      }
      return 0;
    }
    case WM_SETTEXT:
      if (state->edit) return SendMessage(state->edit, WM_SETTEXT, wParam, lParam);
      // Without an edit field the text cannot be set, and CB_ERR is returned.
      return CB_ERR;
    case WM_GETTEXT:
      if (state->edit) return SendMessage(state->edit, WM_GETTEXT, wParam, lParam);
      if (lParam && wParam > 0) {
        std::string text = ValidItem(state, static_cast<WPARAM>(state->current)) ? state->items[state->current].text : "";
        // The selected text is cut to the buffer size less one, then terminated. A 5-byte buffer
        // and "Hello world" give "Hell", and 4 is returned.
        std::size_t length = std::min<std::size_t>(text.size(), wParam - 1);
        std::memcpy(reinterpret_cast<char*>(lParam), text.data(), length);
        reinterpret_cast<char*>(lParam)[length] = '\0';
        return static_cast<LRESULT>(length);
      }
      return 0;
    case WM_GETTEXTLENGTH:
      if (state->edit) return SendMessage(state->edit, WM_GETTEXTLENGTH, 0, 0);
      return ValidItem(state, static_cast<WPARAM>(state->current)) ? static_cast<LRESULT>(state->items[state->current].text.size()) : 0;
    case CB_ADDSTRING: {
      int index = InsertItem(hWnd, state, -2, reinterpret_cast<const char*>(lParam));
      InvalidateRect(hWnd, nullptr, TRUE);
      return index;
    }
    // An explicit index never sorts; -1 arrives as -1 through INT_PTR, and InsertItem appends it.
    case CB_INSERTSTRING: return InsertItem(hWnd, state, static_cast<int>(static_cast<INT_PTR>(wParam)), reinterpret_cast<const char*>(lParam));
    case CB_DELETESTRING:
      if (!ValidItem(state, wParam)) return CB_ERR;
      state->items.erase(state->items.begin() + static_cast<std::ptrdiff_t>(wParam));
      // Deleting the selected entry clears the selection, and deleting an earlier one shifts it
      // down; the remaining count is returned.
      if (state->current == static_cast<int>(wParam)) state->current = CB_ERR;
      else if (state->current > static_cast<int>(wParam)) --state->current;
      InvalidateRect(hWnd, nullptr, TRUE);
      return static_cast<LRESULT>(state->items.size());
    case CB_RESETCONTENT:
      state->items.clear();
      state->current = CB_ERR;
      ShowSelectionInEdit(state);
      InvalidateRect(hWnd, nullptr, TRUE);
      return CB_OKAY;
    case CB_GETCOUNT: return static_cast<LRESULT>(state->items.size());
    case CB_GETCURSEL: return state->current;
    case CB_SETCURSEL: {
      int index = static_cast<int>(static_cast<INT_PTR>(wParam));
      // Selecting by message sends no CBN_SELCHANGE, and -1 clears the selection but returns
      // CB_ERR.
      Select(hWnd, state, index, false);
      return ValidItem(state, wParam) ? index : CB_ERR;
    }
    case CB_GETLBTEXT: {
      if (!ValidItem(state, wParam) || !lParam) return CB_ERR;
      const std::string& text = state->items[wParam].text;
      // The whole text and its terminator are copied, so the buffer must hold CB_GETLBTEXTLEN + 1
      // bytes.
      std::memcpy(reinterpret_cast<char*>(lParam), text.c_str(), text.size() + 1);
      return static_cast<LRESULT>(text.size());
    }
    case CB_GETLBTEXTLEN: return ValidItem(state, wParam) ? static_cast<LRESULT>(state->items[wParam].text.size()) : CB_ERR;
    case CB_GETITEMDATA: return ValidItem(state, wParam) ? static_cast<LRESULT>(state->items[wParam].data) : CB_ERR;
    case CB_SETITEMDATA:
      if (!ValidItem(state, wParam)) return CB_ERR;
      state->items[wParam].data = static_cast<ULONG_PTR>(lParam);
      return CB_OKAY;
    case CB_FINDSTRING:
    case CB_FINDSTRINGEXACT:
      return Find(state, wParam, reinterpret_cast<const char*>(lParam), message == CB_FINDSTRINGEXACT);
    case CB_SELECTSTRING: {
      int index = Find(state, wParam, reinterpret_cast<const char*>(lParam), false);
      // A found entry is selected without CBN_SELCHANGE, and its index or CB_ERR is returned.
      if (index != CB_ERR) Select(hWnd, state, index, false);
      return index;
    }
    case CB_LIMITTEXT:
      if (!state->edit) return FALSE;
      SendMessage(state->edit, EM_LIMITTEXT, wParam, 0);
      return TRUE;
    case CB_SETEDITSEL:
      if (!state->edit) return CB_ERR;
      // Both words of lParam are taken as signed shorts, so -1 stays -1 on its way to EM_SETSEL.
      SendMessage(state->edit, EM_SETSEL, static_cast<WPARAM>(static_cast<SHORT>(LOWORD(static_cast<DWORD>(lParam)))),
                  static_cast<SHORT>(HIWORD(static_cast<DWORD>(lParam))));
      return TRUE;
    case CB_GETEDITSEL: return state->edit ? SendMessage(state->edit, EM_GETSEL, wParam, lParam) : CB_ERR;
    case CB_SHOWDROPDOWN:
      wParam ? DropDown(hWnd, state) : CloseUp(hWnd, state, false);
      return TRUE;
    case CB_GETDROPPEDSTATE: return state->dropped ? TRUE : FALSE;
    case CB_GETDROPPEDCONTROLRECT:
      if (lParam) {
        GetWindowRect(hWnd, reinterpret_cast<RECT*>(lParam));
        // The bottom is extended by one item height per item, between 1 and 8 items.
        reinterpret_cast<RECT*>(lParam)->bottom += std::clamp(static_cast<int>(state->items.size()), 1, 8) * state->itemHeight;
      }
      return TRUE;
    // The height is kept at 1 or more, so ListRows never divides by zero.
    case CB_SETITEMHEIGHT: state->itemHeight = std::max(1, static_cast<int>(lParam)); return CB_OKAY;
    case CB_GETITEMHEIGHT: return state->itemHeight;
    default: break;
  }
  return DefWindowProc(hWnd, message, wParam, lParam);
}

}  // namespace

void RegisterComboBox() {
  WNDCLASS wc;
  // CS_DBLCLKS lets a double click arrive as WM_LBUTTONDBLCLK, which toggles the list like a
  // click.
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = &ComboProc;
  wc.lpszClassName = WC_COMBOBOX;
  // The background is given as the system colour index plus one, in the WNDCLASS manner.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(COLOR_WINDOW + 1));
  RegisterClass(&wc);
}

}  // namespace qh::ui
