// A user at the keyboard and mouse of a dialog: each step is input injected as the display gives it
// and dispatched through the framework's message path (pre-translation, dialog keys, notifications),
// so a test meets the dialog as its user does. The readers look at the controls without touching them.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/AfxWin.h"

namespace qh::ui::testing {

// Dispatches whatever is queued on the calling thread now, as the framework's loop does (pre-translation
// first); false when it met a quit message, which it puts back for the loop that owns it.
bool DispatchWaitingMessages();
// Dispatches the calling thread's messages and routes the waiting input until neither is left (the
// queue of a modal loop, timers included once due; at most ten seconds).
void Settle();
// Settles until `done` holds or `limit` has passed, resting a moment between looks (a spinning wait
// would take the processor from the thread it waits for); the result of `done`.
bool SettleUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(30));

// A left click at a point of `window`'s client area, with the keys (MK_SHIFT, MK_CONTROL) held as given.
void ClickAt(HWND window, int x, int y, WPARAM keys = 0);
void DoubleClickAt(HWND window, int x, int y);
// Clicks the middle of a control, which must be enabled.
void Click(CWnd& dialog, int id);
// Clicks a list box's entry (toggles it in a multiple-selection list); MK_SHIFT and MK_CONTROL in
// `keys` are held down as a user holds them.
void ClickEntry(CWnd& dialog, int listId, int entry, WPARAM keys = 0);
void DoubleClickEntry(CWnd& dialog, int listId, int entry);
// Clicks a list view's row, scrolled into view first; a double click when `twice`.
void ClickRow(CWnd& dialog, int listId, int row, bool twice = false);
void PressKey(UINT key);
// Ctrl+A in the focused field: its whole text selected, for typing to replace.
void SelectAllText();
// Replaces a field's text by typing.
void Type(CWnd& dialog, int id, const std::string& text);
// Picks a drop-down list's entry with the keyboard: by its place in the list, or by its text (an
// editable combo box takes the text typed into its field).
void Choose(CWnd& dialog, int id, int entry);
void Choose(CWnd& dialog, int id, const std::string& entry);

std::string TextOf(CWnd& dialog, int id);
bool IsEnabled(CWnd& dialog, int id);
// A list box's entries.
std::vector<std::string> EntriesOf(CWnd& dialog, int listId);
// A combo box's entries.
std::vector<std::string> ComboEntriesOf(CWnd& dialog, int comboId);
// A list view's rows, the first `columns` cells of each.
std::vector<std::vector<std::string>> RowsOf(CWnd& dialog, int listId, int columns);

}  // namespace qh::ui::testing
