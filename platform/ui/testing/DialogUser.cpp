/*
 * Drives dialogs as a user would: clicks and keys are injected as input, then Settle dispatches
 * messages and routes that input until none remains, so each step has taken effect before the
 * next. The click helpers find the control by id and compute a point inside it from its client or
 * item rectangle. They report a missing control as a non-fatal failure and return. The readers
 * only query controls and give empty results when a control is missing.
 */
#include "platform/ui/testing/DialogUser.h"

#include <gtest/gtest.h>

#include "platform/core/testing/WaitUntil.h"
#include "platform/ui/AfxCmnCtrls.h"
#include "platform/ui/AfxControls.h"
#include "platform/ui/Input.h"

namespace qh::ui::testing {

bool DispatchWaitingMessages() {
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // The quit is posted again so the loop that owns the thread still finds it; returning false
    // tells Settle to stop.
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      return false;
    }
    // The framework's pre-translation gets each message first; only the messages it does not take
    // are translated and dispatched.
    if (!PreTranslateThroughFramework(&msg)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
  }
  return true;
}

void Settle() {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < end) {
    // One raw input is routed per turn, and the messages it caused are dispatched before the next
    // one, so input is handled in order; a quit or an empty input queue ends the loop.
    if (!DispatchWaitingMessages() || !HasRawInput()) return;
    RouteOneRawInput();
  }
}

bool SettleUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  return qh::testing::WaitUntil(
      [&] {
        Settle();
        return done();
      },
      limit);
}

namespace {
CWnd* Control(CWnd& dialog, int id) {
  CWnd* control = dialog.GetDlgItem(id);
  // EXPECT rather than ASSERT, so the test goes on and callers return on the null result.
  EXPECT_NE(control, nullptr) << "no control " << id;
  return control;
}
}  // namespace

void ClickAt(HWND window, int x, int y, WPARAM keys) {
  InjectMouseAt(window, WM_LBUTTONDOWN, x, y, MK_LBUTTON | keys);
  InjectMouseAt(window, WM_LBUTTONUP, x, y, keys);
  Settle();
}

void DoubleClickAt(HWND window, int x, int y) {
  ClickAt(window, x, y);
  ClickAt(window, x, y);
}

void Click(CWnd& dialog, int id) {
  CWnd* control = Control(dialog, id);
  if (control == nullptr) return;
  ASSERT_TRUE(control->IsWindowEnabled()) << "control " << id << " cannot be clicked";
  RECT rect{};
  control->GetClientRect(&rect);
  // The middle of the client area: an 80x24 button is clicked at (40, 12).
  ClickAt(control->m_hWnd, rect.right / 2, rect.bottom / 2);
}

void ClickEntry(CWnd& dialog, int listId, int entry, WPARAM keys) {
  auto* list = static_cast<CListBox*>(Control(dialog, listId));
  if (list == nullptr) return;
  RECT rect{};
  ASSERT_NE(LB_ERR, list->GetItemRect(entry, &rect));
  // Modifiers are pressed as key events around the click as well as passed in the mouse flags,
  // then released in reverse order.
  if (keys & MK_SHIFT) InjectKeyOnly(VK_SHIFT, true);
  if (keys & MK_CONTROL) InjectKeyOnly(VK_CONTROL, true);
  // Four pixels in from the entry's left edge, at its vertical middle.
  ClickAt(list->m_hWnd, rect.left + 4, (rect.top + rect.bottom) / 2, keys);
  if (keys & MK_CONTROL) InjectKeyOnly(VK_CONTROL, false);
  if (keys & MK_SHIFT) InjectKeyOnly(VK_SHIFT, false);
  Settle();
}

void DoubleClickEntry(CWnd& dialog, int listId, int entry) {
  auto* list = static_cast<CListBox*>(Control(dialog, listId));
  if (list == nullptr) return;
  RECT rect{};
  ASSERT_NE(LB_ERR, list->GetItemRect(entry, &rect));
  DoubleClickAt(list->m_hWnd, rect.left + 4, (rect.top + rect.bottom) / 2);
}

void ClickRow(CWnd& dialog, int listId, int row, bool twice) {
  auto* list = static_cast<CListCtrl*>(Control(dialog, listId));
  if (list == nullptr) return;
  list->EnsureVisible(row, FALSE);
  RECT rect{};
  ASSERT_TRUE(list->GetItemRect(row, &rect, LVIR_BOUNDS));
  const int x = rect.left + 6, y = (rect.top + rect.bottom) / 2;
  if (twice) {
    DoubleClickAt(list->m_hWnd, x, y);
    return;
  }
  // A right press first, as a user's other button: two single clicks on rows that scrolled to the
  // same spot are then not taken for a double click.
  InjectMouseAt(list->m_hWnd, WM_RBUTTONDOWN, x, y, MK_RBUTTON);
  InjectMouseAt(list->m_hWnd, WM_RBUTTONUP, x, y, 0);
  ClickAt(list->m_hWnd, x, y);
}

void PressKey(UINT key) {
  InjectKey(key, true);
  InjectKey(key, false);
  Settle();
}

void SelectAllText() {
  InjectKey(VK_CONTROL, true);
  PressKey('A');
  InjectKey(VK_CONTROL, false);
}

void Type(CWnd& dialog, int id, const std::string& text) {
  if (Control(dialog, id) == nullptr) return;
  // A click puts the field's caret where it lands; the whole text is selected for typing to replace it.
  Click(dialog, id);
  SelectAllText();
  if (text.empty())
    PressKey(VK_DELETE);
  else
    InjectText(text.c_str());
  Settle();
}

void Choose(CWnd& dialog, int id, int entry) {
  auto* combo = static_cast<CComboBox*>(Control(dialog, id));
  if (combo == nullptr) return;
  Click(dialog, id);  // drops the list down and takes the focus
  PressKey(VK_HOME);
  // Home selects the first entry, then one Down per step: entry 2 is Home, Down, Down, Return;
  // entry 0 is Home and Return alone.
  for (int step = 0; step < entry; ++step) PressKey(VK_DOWN);
  PressKey(VK_RETURN);
  ASSERT_EQ(entry, combo->GetCurSel());
}

void Choose(CWnd& dialog, int id, const std::string& entry) {
  auto* combo = static_cast<CComboBox*>(Control(dialog, id));
  if (combo == nullptr) return;
  const int index = combo->FindStringExact(-1, entry.c_str());
  ASSERT_GE(index, 0) << "no entry " << entry << " in " << id;
  // The low two style bits give the combo's kind; only CBS_DROPDOWN has an edit field, so the
  // other kinds are chosen by index.
  if ((combo->GetStyle() & 3) != CBS_DROPDOWN) {
    Choose(dialog, id, index);
    return;
  }
  // An editable combo takes the entry's text in its field, as a user types it.
  CWnd* edit = combo->GetWindow(GW_CHILD);
  ASSERT_NE(edit, nullptr);
  RECT rect{};
  edit->GetClientRect(&rect);
  ClickAt(edit->m_hWnd, rect.right / 2, rect.bottom / 2);
  SelectAllText();
  InjectText(entry.c_str());
  Settle();
}

std::string TextOf(CWnd& dialog, int id) {
  CString text;
  dialog.GetDlgItemText(id, text);
  return text.str();
}

bool IsEnabled(CWnd& dialog, int id) {
  CWnd* control = dialog.GetDlgItem(id);
  return control != nullptr && control->IsWindowEnabled();
}

std::vector<std::string> EntriesOf(CWnd& dialog, int listId) {
  auto* list = static_cast<CListBox*>(dialog.GetDlgItem(listId));
  std::vector<std::string> entries;
  // A missing list box gives an empty vector, because the loop condition checks list first.
  for (int index = 0; list != nullptr && index < list->GetCount(); ++index) {
    CString text;
    list->GetText(index, text);
    entries.push_back(text.str());
  }
  return entries;
}

std::vector<std::string> ComboEntriesOf(CWnd& dialog, int comboId) {
  auto* combo = static_cast<CComboBox*>(dialog.GetDlgItem(comboId));
  std::vector<std::string> entries;
  for (int index = 0; combo != nullptr && index < combo->GetCount(); ++index) {
    CString text;
    combo->GetLBText(index, text);
    entries.push_back(text.str());
  }
  return entries;
}

std::vector<std::vector<std::string>> RowsOf(CWnd& dialog, int listId, int columns) {
  auto* list = static_cast<CListCtrl*>(dialog.GetDlgItem(listId));
  std::vector<std::vector<std::string>> rows;
  for (int row = 0; list != nullptr && row < list->GetItemCount(); ++row) {
    std::vector<std::string> cells;
    for (int column = 0; column < columns; ++column) cells.push_back(list->GetItemText(row, column).str());
    rows.push_back(cells);
  }
  return rows;
}

}  // namespace qh::ui::testing
