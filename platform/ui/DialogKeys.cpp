// The dialog manager's keyboard: Tab and Shift+Tab through the tab stops, Enter to the default button,
// Escape to IDCANCEL, and the mnemonics (the "&" letters of the controls' captions).
#include <algorithm>
#include <string>
#include <vector>

#include "platform/core/Cp1252.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Input.h"

namespace qh::ui {
namespace {

DWORD StyleBits(HWND hWnd) { return static_cast<DWORD>(::GetWindowLongPtr(hWnd, GWL_STYLE)); }

bool HasClass(HWND hWnd, const char* name) {
  char className[32] = {};
  ::GetClassName(hWnd, className, sizeof className);
  return Cp1252EqualNoCase(className, name);
}

// A child dialog (a property page) and a control parent lend their controls to the dialog around them.
bool HoldsControls(HWND child) {
  const auto exStyle = static_cast<DWORD>(::GetWindowLongPtr(child, GWL_EXSTYLE));
  return (exStyle & WS_EX_CONTROLPARENT) || HasClass(child, WC_DIALOG);
}

void CollectItems(HWND parent, std::vector<HWND>& items) {
  for (HWND child = ::GetWindow(parent, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    if (!HoldsControls(child)) {
      items.push_back(child);
    } else if (StyleBits(child) & WS_VISIBLE) {  // a hidden page lends nothing; a hidden dialog its own
      CollectItems(child, items);
    }
  }
}

bool TakesInput(HWND control) { return ::IsWindowVisible(control) && ::IsWindowEnabled(control); }

// The dialog's item that holds `window`: the windows inside a control (a combo box's edit field, a list
// view's label editor) count as the control itself; null when `window` is none of the dialog's.
HWND ItemHolding(const std::vector<HWND>& items, HWND window) {
  for (; window; window = ::GetParent(window))
    if (std::find(items.begin(), items.end(), window) != items.end()) return window;
  return nullptr;
}

LRESULT DialogCode(HWND control, MSG* msg) {
  return control ? ::SendMessage(control, WM_GETDLGCODE, msg ? msg->wParam : 0, reinterpret_cast<LPARAM>(msg)) : 0;
}

// The letter after the single "&" of a caption ("&&" is a plain "&"), lower case; 0 when it has none.
unsigned char MnemonicOf(const std::string& caption) {
  for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != '&') continue;
    if (caption[i + 1] != '&') return Cp1252ToLower(static_cast<unsigned char>(caption[i + 1]));
    ++i;
  }
  return 0;
}

unsigned char ControlMnemonic(HWND control) {
  // A static that shows its "&" as it is has no mnemonic (a message box's text).
  if (HasClass(control, WC_STATIC) && (StyleBits(control) & SS_NOPREFIX)) return 0;
  const int length = ::GetWindowTextLength(control);
  if (length <= 0) return 0;
  std::string caption(static_cast<std::size_t>(length) + 1, '\0');
  caption.resize(static_cast<std::size_t>(std::max(0, ::GetWindowText(control, caption.data(), length + 1))));
  return MnemonicOf(caption);
}

// The control that answers to `letter`: searched from the one after the focus, so that a letter two
// controls share moves on to the next one each time it is pressed.
HWND FindMnemonic(const std::vector<HWND>& items, HWND focus, unsigned char letter) {
  if (items.empty()) return nullptr;
  auto at = std::find(items.begin(), items.end(), ItemHolding(items, focus));
  const std::size_t start = at == items.end() ? 0 : static_cast<std::size_t>(at - items.begin()) + 1;
  for (std::size_t step = 0; step < items.size(); ++step) {
    HWND control = items[(start + step) % items.size()];
    if (TakesInput(control) && ControlMnemonic(control) == letter) return control;
  }
  return nullptr;
}

// A label names the control that follows it: the first tab stop after it that takes input.
HWND ControlAfterLabel(const std::vector<HWND>& items, HWND label) {
  auto at = std::find(items.begin(), items.end(), label);
  if (at == items.end()) return nullptr;
  for (++at; at != items.end(); ++at)
    if ((StyleBits(*at) & WS_TABSTOP) && TakesInput(*at)) return *at;
  return nullptr;
}

// How many controls that take input answer to `letter`.
std::size_t CountMnemonic(const std::vector<HWND>& items, unsigned char letter) {
  return static_cast<std::size_t>(std::count_if(items.begin(), items.end(), [letter](HWND control) {
    return TakesInput(control) && ControlMnemonic(control) == letter;
  }));
}

// A letter of one control acts on it; a letter that several controls share only moves the focus on to
// the next of them (the control a label names), so that each can be reached and none is pressed by
// mistake.
void PressMnemonic(const std::vector<HWND>& items, HWND control, bool shared) {
  const LRESULT code = DialogCode(control, nullptr);
  if (code & DLGC_STATIC) {
    if (HWND named = ControlAfterLabel(items, control)) FocusDialogItem(named);
  } else if (shared) {
    ::SetFocus(control);
  } else if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
    ::SendMessage(control, BM_CLICK, 0, 0);
  } else if (code & DLGC_BUTTON) {
    // A check box ticks and a radio button is chosen where the keyboard now is.
    ::SetFocus(control);
    ::SendMessage(control, BM_CLICK, 0, 0);
  } else {
    ::SetFocus(control);
  }
}

bool IsCharacterMessage(UINT message) { return message == WM_CHAR || message == WM_SYSCHAR; }

}  // namespace

std::vector<HWND> DialogItems(HWND dialog) {
  std::vector<HWND> items;
  if (dialog) CollectItems(dialog, items);
  return items;
}

HWND NextTabItem(HWND dialog, HWND from, bool previous) {
  const std::vector<HWND> items = DialogItems(dialog);
  std::vector<HWND> stops;
  for (HWND item : items) {
    const DWORD style = StyleBits(item);  // the dialog itself may not show yet
    if ((style & WS_TABSTOP) && (style & WS_VISIBLE) && !(style & WS_DISABLED)) stops.push_back(item);
  }
  if (stops.empty()) return nullptr;
  auto it = std::find(stops.begin(), stops.end(), ItemHolding(items, from));
  if (it == stops.end()) return previous ? stops.back() : stops.front();
  std::size_t index = static_cast<std::size_t>(it - stops.begin());
  index = previous ? (index + stops.size() - 1) % stops.size() : (index + 1) % stops.size();
  return stops[index];
}

void FocusDialogItem(HWND control) {
  if (!control) return;
  ::SetFocus(control);
  // The field that now has the focus may be one inside the control (a combo box's edit field).
  HWND focus = ::GetFocus();
  if (focus && (focus == control || ::IsChild(control, focus)) && (DialogCode(focus, nullptr) & DLGC_HASSETSEL))
    ::SendMessage(focus, EM_SETSEL, 0, -1);
}

LRESULT FocusKeyCode(HWND dialog, MSG* msg) {
  HWND focus = ::GetFocus();
  HWND item = ItemHolding(DialogItems(dialog), focus);
  const LRESULT holderCode = item && item != focus ? DialogCode(item, msg) : 0;
  return DialogCode(focus, msg) | holderCode;
}

bool HandleDialogMnemonic(HWND dialog, MSG* msg) {
  if (!IsCharacterMessage(msg->message)) return false;
  const auto letter = Cp1252ToLower(static_cast<unsigned char>(msg->wParam));
  if (letter < 0x20) return false;
  HWND focus = ::GetFocus();
  // Bare letters belong to a field that types them; with Alt they are always the dialog's.
  if (msg->message == WM_CHAR && (DialogCode(focus, msg) & (DLGC_WANTCHARS | DLGC_WANTALLKEYS))) return false;
  const std::vector<HWND> items = DialogItems(dialog);
  HWND control = FindMnemonic(items, focus, letter);
  if (!control) return false;
  PressMnemonic(items, control, CountMnemonic(items, letter) > 1);
  return true;
}

}  // namespace qh::ui

BOOL IsDialogMessage(HWND dialog, MSG* msg) {
  if (!dialog || !msg || (msg->hwnd != dialog && !::IsChild(dialog, msg->hwnd))) return FALSE;
  if (qh::ui::HandleDialogMnemonic(dialog, msg)) return TRUE;
  if (msg->message != WM_KEYDOWN) return FALSE;
  HWND focus = ::GetFocus();
  // The focus may be a window inside a control (a combo box's edit field): what the control wants counts
  // too (a dropped list wants Enter and Escape for itself).
  HWND item = qh::ui::ItemHolding(qh::ui::DialogItems(dialog), focus);
  const LRESULT code = qh::ui::FocusKeyCode(dialog, msg);
  auto click = [&](UINT id) {
    HWND button = ::GetDlgItem(dialog, static_cast<int>(id));
    if (button && !::IsWindowEnabled(button)) return;
    ::SendMessage(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), reinterpret_cast<LPARAM>(button));
  };
  switch (msg->wParam) {
    case VK_ESCAPE:
      if (code & DLGC_WANTALLKEYS) return FALSE;
      click(IDCANCEL);
      return TRUE;
    case VK_RETURN:
      if (code & DLGC_WANTALLKEYS) return FALSE;
      if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
        click(static_cast<UINT>(::GetDlgCtrlID(item ? item : focus)));
      } else {
        click(LOWORD(static_cast<DWORD>(::SendMessage(dialog, DM_GETDEFID, 0, 0))));
      }
      return TRUE;
    case VK_TAB:
      if (code & (DLGC_WANTTAB | DLGC_WANTALLKEYS)) return FALSE;
      qh::ui::FocusDialogItem(qh::ui::NextTabItem(dialog, focus, (::GetKeyState(VK_SHIFT) & 0x8000) != 0));
      return TRUE;
    default: return FALSE;
  }
}
