// The list view in report mode: columns, rows with sub-item texts, item data and state, selection
// and focus, scrolling to an item, sorting, hit testing, and in-place label editing with its begin and
// end notifications. Rows that do not fit scroll with the vertical bar, columns that do not fit with
// the horizontal one (the bars, wheel and arrow keys).
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/Cp1252.h"
#include "platform/ui/CommCtrl.h"
#include "platform/ui/ControlSupport.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/Input.h"
#include "platform/ui/OwnScrollBar.h"
#include "platform/ui/TypeAhead.h"

namespace qh::ui {
namespace {

// Every row is this many pixels tall; row placement, hit testing, paging and horizontal line
// scrolling all derive from it, so changing it moves all of them together.
constexpr int kRowHeight = 17;
// Height of the header band. HeaderHeight returns it only in report view without
// LVS_NOCOLUMNHEADER; otherwise rows start at y = 0.
constexpr int kHeaderHeight = 20;
// Child id of the label editor. ListViewProc swallows the WM_COMMAND messages the editor sends
// with it.
constexpr int kEditorId = 1;

// One header column: caption, width in pixels, and alignment. The format keeps only the low two
// bits of fmt, which select left, right or center.
struct Column {
  std::string text;
  int width = 60;
  int format = LVCFMT_LEFT;
};
// One item. texts is indexed by column and may be shorter than the column count; missing cells
// read as empty through CellText.
struct Row {
  std::vector<std::string> texts;  // [0] is the item's label
  LPARAM data = 0;
  // LVIS_ bits such as selected, focused and drop-highlighted. They are changed through
  // ChangeState so the parent hears of every change.
  UINT state = 0;
  // Index into the small image list; -1 draws no image.
  int image = -1;
};
// Per-window data, attached at WM_NCCREATE and dropped at WM_NCDESTROY. editor and editing are set
// together by BeginEditing and cleared together by EndEditing.
struct ListViewState {
  std::vector<Column> columns;
  std::vector<Row> rows;
  // Index of the first visible row, kept in 0..count-page by SyncBars so the last page is full.
  int top = 0;
  int scrollX = 0;  // how far the columns are scrolled to the left, in pixels
  DWORD exStyle = 0;
  HIMAGELIST images[3] = {nullptr, nullptr, nullptr};
  HWND editor = nullptr;
  // Row whose label is being edited, or -1. InsertRow and DeleteRow shift it so it keeps pointing
  // at the same row.
  int editing = -1;
  COLORREF background = GetSysColor(COLOR_WINDOW);
  COLORREF text = GetSysColor(COLOR_WINDOWTEXT);
  // Type-ahead buffer consulted by TypeInRows.
  TypeAhead typing;
};

// Original window procedure of the edit class, shared by every list view; EditorProc forwards to
// it.
WNDPROC g_editProc = nullptr;

ListViewState* StateFor(HWND hWnd) { return StateOf<ListViewState>(hWnd); }
// Takes INT_PTR so an unsigned WPARAM of -1 arrives negative and is rejected.
bool ValidRow(const ListViewState* state, INT_PTR index) {
  return index >= 0 && static_cast<std::size_t>(index) < state->rows.size();
}
bool SingleSelection(HWND hWnd) { return (StyleOf(hWnd) & LVS_SINGLESEL) != 0; }
int HeaderHeight(HWND hWnd) {
  DWORD style = StyleOf(hWnd);
  return (style & LVS_TYPEMASK) == LVS_REPORT && !(style & LVS_NOCOLUMNHEADER) ? kHeaderHeight : 0;
}
// LVS_NOSCROLL offers no bar; otherwise both bars are offered and SyncBars decides which ones
// show.
DWORD OfferedBars(HWND hWnd) { return (StyleOf(hWnd) & LVS_NOSCROLL) ? 0 : (WS_VSCROLL | WS_HSCROLL); }
// Counts whole rows that fit below the header, but never fewer than 1. Example: height 120 with a
// 20-pixel header gives 100 / 17 = 5 rows.
int RowsIn(HWND hWnd, int height) { return std::max(1, (height - HeaderHeight(hWnd)) / kRowHeight); }
int RowsPerPage(HWND hWnd) {
  // Measures the view that OwnBarsView leaves for the offered bars, so the page shrinks when a
  // horizontal bar takes its strip.
  const RECT view = OwnBarsView(hWnd, OfferedBars(hWnd));
  return RowsIn(hWnd, static_cast<int>(view.bottom - view.top));
}
// Out-of-range columns get a static empty string, so callers never index past texts. The reference
// stays valid only until the row's texts change.
const std::string& CellText(const Row& row, int column) {
  static const std::string empty;
  return column >= 0 && static_cast<std::size_t>(column) < row.texts.size() ? row.texts[column] : empty;
}
// Grows texts up to the column, filling gaps with empty strings. Null and LPSTR_TEXTCALLBACK are
// stored as empty, and a negative column is ignored.
void SetCellText(Row& row, int column, const char* text) {
  if (column < 0) return;
  if (row.texts.size() <= static_cast<std::size_t>(column)) row.texts.resize(static_cast<std::size_t>(column) + 1);
  row.texts[column] = text && text != LPSTR_TEXTCALLBACK ? text : "";
}
// Sums the widths of the columns before column. The loop stops at the column count, so passing the
// count gives the total width.
int ColumnLeft(const ListViewState* state, int column) {
  int left = 0;
  for (int i = 0; i < column && i < static_cast<int>(state->columns.size()); ++i) left += state->columns[i].width;
  return left;
}
// Only report view has a horizontal extent; other view types report 0 and never get a horizontal
// bar.
int ColumnsWidth(HWND hWnd, const ListViewState* state) {
  return (StyleOf(hWnd) & LVS_TYPEMASK) == LVS_REPORT ? ColumnLeft(state, static_cast<int>(state->columns.size())) : 0;
}

// Brings the bars in step with the rows, the columns and the size: a bar shows when its side does not
// fit, and one bar can make room for the other too small.
void SyncBars(HWND hWnd, ListViewState* state) {
  RECT client;
  GetClientRect(hWnd, &client);
  const DWORD offered = OfferedBars(hWnd);
  const int count = static_cast<int>(state->rows.size()), width = ColumnsWidth(hWnd, state);
  const int height = static_cast<int>(client.bottom);
  // The vertical bar is decided first, against the full client height.
  bool vertical = (offered & WS_VSCROLL) && count > RowsIn(hWnd, height);
  // The horizontal bar must fit the columns into the width left beside the vertical bar, if that
  // bar shows.
  const bool horizontal = (offered & WS_HSCROLL) && width > client.right - (vertical ? kOwnBarWidth : 0);
  // Once the horizontal bar takes its strip, the vertical bar is decided again. A list whose rows
  // just fit gains a vertical bar this way.
  if (horizontal && (offered & WS_VSCROLL)) vertical = count > RowsIn(hWnd, height - kOwnBarWidth);
  const int page = RowsIn(hWnd, height - (horizontal ? kOwnBarWidth : 0));
  const int viewWidth = std::max(1, static_cast<int>(client.right) - (vertical ? kOwnBarWidth : 0));
  // Keeps the last page full. Example: 10 rows with a page of 4 allow top 0..6.
  state->top = std::clamp(state->top, 0, std::max(0, count - page));
  // With no horizontal bar the offset resets to 0, so the columns start at the left edge.
  state->scrollX = horizontal ? std::clamp(state->scrollX, 0, std::max(0, width - viewWidth)) : 0;
  // The vertical bar counts rows, with the page set to the visible rows; the horizontal bar counts
  // pixels, with the page set to the view width.
  SetOwnBar(hWnd, SB_VERT, 0, std::max(0, count - 1), page, state->top);
  SetOwnBar(hWnd, SB_HORZ, 0, std::max(0, width - 1), viewWidth, state->scrollX);
}

// Gives the client rectangle of a row relative to top; rows outside the page fall above or below
// the client area. Example: header 20, top 3, index 5 gives a top of 20 + 2 * 17 = 54. The rect is
// at least client-wide so highlights reach the edge, and it is shifted left by scrollX.
RECT RowRect(HWND hWnd, const ListViewState* state, int index) {
  RECT client;
  GetClientRect(hWnd, &client);
  int top = HeaderHeight(hWnd) + (index - state->top) * kRowHeight;
  int width = std::max<int>(client.right, ColumnLeft(state, static_cast<int>(state->columns.size())));
  return RECT{-state->scrollX, top, width - state->scrollX, top + kRowHeight};
}

// Fills iItem, and fills lParam only for a valid row; callers add the rest.
NMLISTVIEW ItemNotice(const ListViewState* state, int index) {
  NMLISTVIEW notice;
  notice.iItem = index;
  if (ValidRow(state, index)) notice.lParam = state->rows[index].data;
  return notice;
}

// Changes an item's state with LVN_ITEMCHANGING (which may refuse) and LVN_ITEMCHANGED.
bool ChangeState(HWND hWnd, ListViewState* state, int index, UINT value, UINT mask) {
  Row& row = state->rows[index];
  // Applies only the masked bits. Example: state SELECTED|FOCUSED, value 0, mask SELECTED gives
  // FOCUSED.
  UINT next = (row.state & ~mask) | (value & mask);
  // An unchanged state sends nothing and counts as success.
  if (next == row.state) return true;
  NMLISTVIEW notice = ItemNotice(state, index);
  notice.uOldState = row.state;
  notice.uNewState = next;
  notice.uChanged = LVIF_STATE;
  // A non-zero reply to LVN_ITEMCHANGING vetoes the change.
  if (NotifyParent(hWnd, notice.hdr, LVN_ITEMCHANGING)) return false;
  // The parent's handler may destroy the window or delete rows, so both are checked again. The
  // earlier row reference is not used after this point because the vector may have changed.
  if (!IsWindow(hWnd) || !ValidRow(state, index)) return false;
  state->rows[index].state = next;
  NotifyParent(hWnd, notice.hdr, LVN_ITEMCHANGED);
  InvalidateRect(hWnd, nullptr, TRUE);
  return true;
}

// Index -1 applies the change to every row in turn, each with its own notifications.
void SetItemState(HWND hWnd, ListViewState* state, int index, UINT value, UINT mask) {
  if (index == -1) {
    for (int i = 0; i < static_cast<int>(state->rows.size()); ++i) SetItemState(hWnd, state, i, value, mask);
    return;
  }
  if (!ValidRow(state, index)) return;
  // One selected item in a single-selection list, one focused item in any list.
  if ((mask & LVIS_SELECTED) && (value & LVIS_SELECTED) && SingleSelection(hWnd)) {
    for (int i = 0; i < static_cast<int>(state->rows.size()); ++i)
      if (i != index && (state->rows[i].state & LVIS_SELECTED)) ChangeState(hWnd, state, i, 0, LVIS_SELECTED);
  }
  if ((mask & LVIS_FOCUSED) && (value & LVIS_FOCUSED)) {
    for (int i = 0; i < static_cast<int>(state->rows.size()); ++i)
      if (i != index && (state->rows[i].state & LVIS_FOCUSED)) ChangeState(hWnd, state, i, 0, LVIS_FOCUSED);
  }
  // Clearing the other rows sends notifications that may delete rows, so the index is checked
  // again. The parent sees the old selection or focus cleared before the new one is set.
  if (ValidRow(state, index)) ChangeState(hWnd, state, index, value, mask);
}

// Syncs the bars first so the page size is current, then scrolls as little as needed. A row above
// the page becomes top; a row below becomes the last row of the page. Example: page 5, top 0,
// index 7 gives top 3. The second sync clamps top and moves the bar.
void EnsureVisible(HWND hWnd, ListViewState* state, int index) {
  SyncBars(hWnd, state);
  if (!ValidRow(state, index)) return;
  int rows = RowsPerPage(hWnd);
  if (index < state->top) state->top = index;
  if (index >= state->top + rows) state->top = index - rows + 1;
  InvalidateRect(hWnd, nullptr, TRUE);
  SyncBars(hWnd, state);
}

// Scans for the first row whose label sorts after the key, case-insensitively in CP1252, so a new
// row goes after equal labels. Descending style reverses the test. The scan assumes the rows are
// already in order. Example: labels "a", "c" with key "b" gives 1.
int SortedPosition(HWND hWnd, const ListViewState* state, const char* text) {
  bool descending = (StyleOf(hWnd) & LVS_SORTDESCENDING) != 0;
  std::string key = text ? text : "";
  auto it = std::find_if(state->rows.begin(), state->rows.end(), [&](const Row& row) {
    int order = Cp1252CompareNoCase(key, CellText(row, 0));
    return descending ? order > 0 : order < 0;
  });
  return static_cast<int>(it - state->rows.begin());
}

int InsertRow(HWND hWnd, ListViewState* state, const LVITEM* item) {
  // Only iSubItem 0 can create a row; sub-item texts come later through LVM_SETITEM or
  // LVM_SETITEMTEXT.
  if (!item || item->iSubItem != 0) return -1;
  Row row;
  if (item->mask & LVIF_TEXT) SetCellText(row, 0, item->pszText);
  if (item->mask & LVIF_PARAM) row.data = item->lParam;
  if (item->mask & LVIF_IMAGE) row.image = item->iImage;
  // The row is inserted with state 0. Its initial state is applied after LVN_INSERTITEM through
  // SetItemState, so the single-selection and single-focus rules and change notifications hold for
  // it too.
  UINT initialState = (item->mask & LVIF_STATE) ? (item->state & item->stateMask) : 0;
  // A negative iItem inserts first and one past the end appends; a sort style replaces the
  // position below.
  int index = std::clamp(item->iItem, 0, static_cast<int>(state->rows.size()));
  if (StyleOf(hWnd) & (LVS_SORTASCENDING | LVS_SORTDESCENDING)) index = SortedPosition(hWnd, state, CellText(row, 0).c_str());
  state->rows.insert(state->rows.begin() + index, row);
  // An edited row at or after the insertion point moves down one, and editing follows it.
  if (state->editing >= index) ++state->editing;
  NMLISTVIEW notice = ItemNotice(state, index);
  NotifyParent(hWnd, notice.hdr, LVN_INSERTITEM);
  // The parent may destroy the window while handling LVN_INSERTITEM.
  if (initialState && IsWindow(hWnd)) SetItemState(hWnd, state, index, initialState, initialState);
  InvalidateRect(hWnd, nullptr, TRUE);
  return index;
}

void EndEditing(HWND hWnd, ListViewState* state, bool accept);

// Cancels an edit of this row first, then sends LVN_DELETEITEM with the row's lParam while the row
// still exists. The index is checked again in case the parent deleted rows meanwhile.
bool DeleteRow(HWND hWnd, ListViewState* state, int index) {
  if (!ValidRow(state, index)) return false;
  if (state->editing == index) EndEditing(hWnd, state, false);
  NMLISTVIEW notice = ItemNotice(state, index);
  NotifyParent(hWnd, notice.hdr, LVN_DELETEITEM);
  if (!ValidRow(state, index)) return false;
  state->rows.erase(state->rows.begin() + index);
  // An edited row after the deleted one moves up one.
  if (state->editing > index) --state->editing;
  // Clamps top to the last remaining row; SyncBars tightens it to a full page later.
  state->top = std::clamp(state->top, 0, std::max(0, static_cast<int>(state->rows.size()) - 1));
  InvalidateRect(hWnd, nullptr, TRUE);
  return true;
}

// A non-zero reply to LVN_DELETEALLITEMS drops the rows without per-item notices. Otherwise rows
// go from last to first, each through DeleteRow, and the loop stops if one deletion fails.
void DeleteAll(HWND hWnd, ListViewState* state) {
  if (state->editing >= 0) EndEditing(hWnd, state, false);
  NMLISTVIEW notice = ItemNotice(state, -1);
  bool quiet = NotifyParent(hWnd, notice.hdr, LVN_DELETEALLITEMS) != 0;
  while (!state->rows.empty()) {
    if (quiet) {
      state->rows.pop_back();
    } else if (!DeleteRow(hWnd, state, static_cast<int>(state->rows.size()) - 1)) {
      break;
    }
  }
  state->top = 0;
  InvalidateRect(hWnd, nullptr, TRUE);
}

// With LVNI_ABOVE, returns the row above start, or -1 at the top or past the end. Otherwise,
// returns the first row after start that has every wanted flag; no flags means simply the next
// row. Start -1 searches from row 0. Example: start 2 of 5 rows with no flags gives 3.
int NextItem(const ListViewState* state, int start, UINT flags) {
  int count = static_cast<int>(state->rows.size());
  if (flags & LVNI_ABOVE) return start > 0 && start <= count ? start - 1 : -1;
  UINT wanted = flags & (LVNI_SELECTED | LVNI_FOCUSED);
  for (int i = std::max(0, start + 1); i < count; ++i) {
    UINT has = state->rows[i].state;
    if ((wanted & LVNI_SELECTED) && !(has & LVIS_SELECTED)) continue;
    if ((wanted & LVNI_FOCUSED) && !(has & LVIS_FOCUSED)) continue;
    return i;
  }
  return -1;
}

// Reports -1 in the header and below the last row. iSubItem becomes the column under x and stays 0
// left of or past the columns. Every row hit reports LVHT_ONITEMLABEL, whatever the x. Example:
// header 20, top 4, y 60 gives 40 / 17 = 2, so row 6.
int HitTest(HWND hWnd, const ListViewState* state, LVHITTESTINFO* info) {
  if (!info) return -1;
  info->iItem = -1;
  info->iSubItem = 0;
  info->flags = LVHT_NOWHERE;
  int y = info->pt.y - HeaderHeight(hWnd);
  if (info->pt.y < HeaderHeight(hWnd) || y < 0) return -1;
  int index = state->top + y / kRowHeight;
  if (!ValidRow(state, index)) return -1;
  int left = -state->scrollX;
  for (int column = 0; column < static_cast<int>(state->columns.size()); ++column) {
    if (info->pt.x >= left && info->pt.x < left + state->columns[column].width) info->iSubItem = column;
    left += state->columns[column].width;
  }
  info->iItem = index;
  info->flags = LVHT_ONITEMLABEL;
  return index;
}

// ---- In-place label editing ----
LRESULT EditorProc(HWND editor, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND listView = GetParent(editor);
  // The editor's parent is the list view; state is null when there is no parent.
  ListViewState* state = listView ? StateFor(listView) : nullptr;
  switch (message) {
    // Asks for all keys so Enter and Escape reach the editor rather than the dialog's default and
    // cancel buttons.
    case WM_GETDLGCODE: return DLGC_WANTALLKEYS | CallWindowProc(g_editProc, editor, message, wParam, lParam);
    case WM_KEYDOWN:
      // Enter accepts and Escape cancels. EndEditing destroys the editor, so the key is not
      // forwarded.
      if (state && (wParam == VK_RETURN || wParam == VK_ESCAPE)) {
        EndEditing(listView, state, wParam == VK_RETURN);
        return 0;
      }
      break;
    case WM_CHAR:
      // The characters that Enter and Escape produce are dropped instead of going to the edit
      // control.
      if (wParam == '\r' || wParam == 0x1B) return 0;
      break;
    case WM_KILLFOCUS:
      // Losing focus accepts the edit. EndEditing clears state->editor before destroying the
      // window, so the focus loss caused by that destruction falls through to plain forwarding.
      if (state && state->editor == editor) {
        // The edit control handles its own focus loss before it is destroyed.
        CallWindowProc(g_editProc, editor, message, wParam, lParam);
        EndEditing(listView, state, true);
        return 0;
      }
      break;
    default: break;
  }
  return CallWindowProc(g_editProc, editor, message, wParam, lParam);
}

// Accepts any edit in progress and scrolls the row into view. Then it offers LVN_BEGINLABELEDIT,
// where a non-zero reply cancels, and opens an edit control over the first cell. Returns the
// editor, or null when nothing opened.
HWND BeginEditing(HWND hWnd, ListViewState* state, int index) {
  if (!ValidRow(state, index)) return nullptr;
  if (state->editing >= 0) EndEditing(hWnd, state, true);
  SetFocus(hWnd);
  EnsureVisible(hWnd, state, index);
  // A local copy, so pszText points at a buffer owned here during the notification.
  std::string label = CellText(state->rows[index], 0);
  NMLVDISPINFO info;
  info.item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_STATE;
  info.item.iItem = index;
  info.item.pszText = label.data();
  info.item.lParam = state->rows[index].data;
  info.item.state = state->rows[index].state;
  if (NotifyParent(hWnd, info.hdr, LVN_BEGINLABELEDIT) || !IsWindow(hWnd)) return nullptr;
  RECT rect = RowRect(hWnd, state, index);
  // The editor covers the first column, or the whole row when there are no columns.
  rect.right = state->columns.empty() ? rect.right : rect.left + state->columns[0].width;
  HWND editor = CreateWindowEx(0, WC_EDIT, label.c_str(), WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, rect.left,
                               rect.top, rect.right - rect.left, rect.bottom - rect.top, hWnd,
                               reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(kEditorId)), nullptr, nullptr);
  if (!editor) return nullptr;
  SendMessage(editor, WM_SETFONT, SendMessage(hWnd, WM_GETFONT, 0, 0), FALSE);
  // Subclasses the editor.
  WNDPROC old = reinterpret_cast<WNDPROC>(SetWindowLongPtr(editor, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&EditorProc)));
  // The old procedure is recorded only when it is not EditorProc itself, so g_editProc never
  // points back at EditorProc.
  if (old != &EditorProc) g_editProc = old;
  state->editor = editor;
  state->editing = index;
  // Focuses the editor and selects its whole text so typing replaces the label.
  SetFocus(editor);
  SendMessage(editor, EM_SETSEL, 0, -1);
  return editor;
}

// Clears editor and editing before destroying the window, so re-entry through WM_KILLFOCUS returns
// early. The text is read before destruction. A cancelled edit sends pszText null; an accepted
// edit is stored as the label only if the parent replies non-zero.
void EndEditing(HWND hWnd, ListViewState* state, bool accept) {
  HWND editor = state->editor;
  int index = state->editing;
  if (!editor) return;
  state->editor = nullptr;
  state->editing = -1;
  std::string text = TextOf(editor);
  DestroyWindow(editor);
  if (!ValidRow(state, index)) return;
  NMLVDISPINFO info;
  info.item.mask = LVIF_TEXT | LVIF_PARAM;
  info.item.iItem = index;
  info.item.pszText = accept ? text.data() : nullptr;
  // Counts the terminator.
  info.item.cchTextMax = static_cast<int>(text.size()) + 1;
  info.item.lParam = state->rows[index].data;
  bool take = NotifyParent(hWnd, info.hdr, LVN_ENDLABELEDIT) != 0;
  if (!IsWindow(hWnd)) return;
  if (accept && take && ValidRow(state, index)) SetCellText(state->rows[index], 0, text.c_str());
  // Focus returns to the list when it went nowhere or still names the destroyed editor.
  if (GetFocus() == nullptr || GetFocus() == editor) SetFocus(hWnd);
  InvalidateRect(hWnd, nullptr, TRUE);
}

// ---- Painting ----
void PaintHeader(HDC dc, HWND hWnd, const ListViewState* state, const RECT& client) {
  // Fills the band across the client width and frames each column, shifted by scrollX like the
  // rows. Captions are inset 4 pixels and end in an ellipsis when too narrow.
  int height = HeaderHeight(hWnd);
  if (!height) return;
  RECT bar{0, 0, client.right, height};
  FillRect(dc, &bar, GetSysColorBrush(COLOR_BTNFACE));
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  int left = -state->scrollX;
  for (const Column& column : state->columns) {
    RECT cell{left, 0, left + column.width, height};
    FrameRect(dc, &cell, GetSysColorBrush(COLOR_BTNSHADOW));
    RECT label = cell;
    InflateRect(&label, -4, 0);
    UINT align = column.format == LVCFMT_RIGHT ? DT_RIGHT : column.format == LVCFMT_CENTER ? DT_CENTER : DT_LEFT;
    DrawText(dc, column.text.c_str(), -1, &label, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS | align);
    left += column.width;
  }
}

// The focus frame marks the row the keys move from: the whole row, or its first cell.
RECT FocusFrame(HWND hWnd, const ListViewState* state, int index) {
  RECT frame = RowRect(hWnd, state, index);
  // With full-row select the frame spans every column; otherwise it covers the first column. With
  // no columns it keeps the whole row.
  if (!state->columns.empty())
    frame.right = frame.left + ((state->exStyle & LVS_EX_FULLROWSELECT) ? ColumnLeft(state, static_cast<int>(state->columns.size()))
                                                                         : state->columns[0].width);
  return frame;
}

// Selection is drawn only while the list or its editor has focus, or with LVS_SHOWSELALWAYS; drop
// highlighting always shows. Without full-row select only the first cell is highlighted.
void PaintRow(HDC dc, HWND hWnd, const ListViewState* state, int index) {
  const Row& row = state->rows[index];
  RECT rect = RowRect(hWnd, state, index);
  bool focused = GetFocus() == hWnd || (state->editor && GetFocus() == state->editor);
  bool selected = (row.state & LVIS_SELECTED) && (focused || (StyleOf(hWnd) & LVS_SHOWSELALWAYS));
  bool dropTarget = (row.state & LVIS_DROPHILITED) != 0;
  bool fullRow = (state->exStyle & LVS_EX_FULLROWSELECT) != 0;
  // Runs at least once, so a list without columns still shows labels in one row-wide cell.
  int columns = std::max<int>(1, static_cast<int>(state->columns.size()));
  int left = rect.left;
  for (int column = 0; column < columns; ++column) {
    int width = state->columns.empty() ? rect.right - rect.left : state->columns[column].width;
    RECT cell{left, rect.top, left + width, rect.bottom};
    bool highlight = (selected || dropTarget) && (fullRow || column == 0);
    if (highlight) FillRect(dc, &cell, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetTextColor(dc, highlight ? GetSysColor(COLOR_HIGHLIGHTTEXT) : state->text);
    RECT label = cell;
    label.left += 3;
    // The image goes in the first cell, and the label moves right by the image width plus 2.
    if (column == 0 && row.image >= 0 && state->images[LVSIL_SMALL]) {
      ImageList_Draw(state->images[LVSIL_SMALL], row.image, dc, label.left, label.top, 0);
      int imageWidth = 0, imageHeight = 0;
      ImageList_GetIconSize(state->images[LVSIL_SMALL], &imageWidth, &imageHeight);
      label.left += imageWidth + 2;
    }
    // The edited cell's text is skipped because the editor covers it.
    if (state->editing != index || column != 0) {
      int format = state->columns.empty() ? LVCFMT_LEFT : state->columns[column].format;
      UINT align = format == LVCFMT_RIGHT ? DT_RIGHT : format == LVCFMT_CENTER ? DT_CENTER : DT_LEFT;
      DrawText(dc, CellText(row, column).c_str(), -1, &label,
               DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS | align);
    }
    if (state->exStyle & LVS_EX_GRIDLINES) FrameRect(dc, &cell, GetSysColorBrush(COLOR_3DLIGHT));
    left += width;
  }
  // The focus frame needs focus on the list itself, not on the editor.
  if ((row.state & LVIS_FOCUSED) && GetFocus() == hWnd) {
    RECT frame = FocusFrame(hWnd, state, index);
    DrawFocusRect(dc, &frame);
  }
}

void Paint(HWND hWnd, ListViewState* state) {
  ControlPaint paint(hWnd, WM_CTLCOLORLISTBOX);
  if (!paint.dc) return;
  // A brush is created from the stored background color and deleted on each paint.
  HBRUSH background = CreateSolidBrush(state->background);
  FillRect(paint.dc, &paint.client, background);
  DeleteObject(background);
  // Transparent text keeps the fills beneath it, which is why LVM_SETTEXTBKCOLOR has nothing to
  // store.
  SetBkMode(paint.dc, TRANSPARENT);
  SyncBars(hWnd, state);
  // Paints one extra row for the partly visible bottom one. Example: top 10, page 5, 12 rows
  // paints rows 10 and 11.
  int last = std::min(static_cast<int>(state->rows.size()), state->top + RowsPerPage(hWnd) + 1);
  for (int i = state->top; i < last; ++i) PaintRow(paint.dc, hWnd, state, i);
  // The keys move from the first row while no row has the focus: the frame shows there, on the place
  // of the first row of an empty list too.
  if (GetFocus() == hWnd && state->top == 0 && NextItem(state, -1, LVNI_FOCUSED) < 0) {
    RECT frame = FocusFrame(hWnd, state, 0);
    DrawFocusRect(paint.dc, &frame);
  }
  // The header is drawn after the rows, on top of anything in its band, and the bars come last.
  PaintHeader(paint.dc, hWnd, state, paint.client);
  PaintOwnBars(hWnd, paint.dc, OfferedBars(hWnd));
}

// ---- Mouse and keys ----
void SelectOnly(HWND hWnd, ListViewState* state, int index) {
  // Clears the selection from every other row, then selects and focuses the row. An invalid index,
  // such as -1 from a click below the rows, leaves nothing selected and the focus unchanged.
  for (int i = 0; i < static_cast<int>(state->rows.size()); ++i)
    if (i != index && (state->rows[i].state & LVIS_SELECTED)) ChangeState(hWnd, state, i, 0, LVIS_SELECTED);
  if (ValidRow(state, index)) SetItemState(hWnd, state, index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

void Click(HWND hWnd, ListViewState* state, POINT point, WPARAM keys) {
  // Focus is read before SetFocus, so label editing starts only on a click into an already focused
  // list. The click must also hit a row that is already selected and focused, in the first column,
  // without Ctrl. So the first click selects and a later one edits.
  bool wasFocusedHere = GetFocus() == hWnd;
  SetFocus(hWnd);
  if (point.y < HeaderHeight(hWnd)) {
    // A header click sends LVN_COLUMNCLICK with the column in iSubItem, unless LVS_NOSORTHEADER.
    // Clicks past the last column do nothing.
    if (StyleOf(hWnd) & LVS_NOSORTHEADER) return;
    int left = -state->scrollX;
    for (int column = 0; column < static_cast<int>(state->columns.size()); ++column) {
      if (point.x >= left && point.x < left + state->columns[column].width) {
        NMLISTVIEW notice = ItemNotice(state, -1);
        notice.iSubItem = column;
        NotifyParent(hWnd, notice.hdr, LVN_COLUMNCLICK);
        return;
      }
      left += state->columns[column].width;
    }
    return;
  }
  LVHITTESTINFO hit;
  hit.pt = point;
  int index = HitTest(hWnd, state, &hit);
  bool editLabel = index >= 0 && wasFocusedHere && (StyleOf(hWnd) & LVS_EDITLABELS) &&
                   (state->rows[index].state & (LVIS_SELECTED | LVIS_FOCUSED)) == (LVIS_SELECTED | LVIS_FOCUSED) &&
                   hit.iSubItem == 0 && !(keys & MK_CONTROL);
  // Ctrl-click toggles the row's selection and moves the focus, in multi-selection lists only. Any
  // other click selects just the hit row, and a click on empty space clears the selection.
  if (index >= 0 && (keys & MK_CONTROL) && !SingleSelection(hWnd)) {
    UINT selected = state->rows[index].state & LVIS_SELECTED;
    SetItemState(hWnd, state, index, (selected ? 0 : LVIS_SELECTED) | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  } else {
    SelectOnly(hWnd, state, index);
  }
  NMITEMACTIVATE notice;
  notice.iItem = index;
  notice.iSubItem = hit.iSubItem;
  notice.ptAction = point;
  // NM_CLICK is sent for empty-space clicks too, with iItem -1.
  NotifyParent(hWnd, notice.hdr, NM_CLICK);
  // Editing begins after NM_CLICK, and only if the window survived it.
  if (editLabel && IsWindow(hWnd)) BeginEditing(hWnd, state, index);
}

void Key(HWND hWnd, ListViewState* state, WPARAM key) {
  NMLVKEYDOWN notice;
  notice.wVKey = static_cast<WORD>(key);
  // LVN_KEYDOWN goes out for every key, even in an empty list.
  NotifyParent(hWnd, notice.hdr, LVN_KEYDOWN);
  if (!IsWindow(hWnd) || state->rows.empty()) return;
  int count = static_cast<int>(state->rows.size());
  // Navigation starts from the focused row; with none, focus is -1, so Down, Up and Home all land
  // on row 0.
  int focus = NextItem(state, -1, LVNI_FOCUSED);
  int next = focus;
  switch (key) {
    case VK_DOWN: next = std::min(count - 1, focus + 1); break;
    case VK_UP: next = std::max(0, focus - 1); break;
    case VK_HOME: next = 0; break;
    case VK_END: next = count - 1; break;
    // Example: focus 2, page 5, 20 rows gives 7; with no focus it gives 5.
    case VK_NEXT: next = std::min(count - 1, std::max(0, focus) + RowsPerPage(hWnd)); break;
    case VK_PRIOR: next = std::max(0, focus - RowsPerPage(hWnd)); break;
    case VK_LEFT:
    case VK_RIGHT:  // columns that do not fit come into view
      // Left and Right scroll the columns one line instead of moving the focus.
      SendMessage(hWnd, WM_HSCROLL, MAKEWPARAM(key == VK_LEFT ? SB_LINEUP : SB_LINEDOWN, 0), 0);
      return;
    case VK_F2:
      if ((StyleOf(hWnd) & LVS_EDITLABELS) && focus >= 0) BeginEditing(hWnd, state, focus);
      return;
    case VK_RETURN: {
      NMHDR header;
      NotifyParent(hWnd, header, NM_RETURN);
      return;
    }
    default: return;
  }
  // Moves when the target differs, or when no row was focused yet, so the first navigation key
  // always focuses a row.
  if (next != focus || focus < 0) {
    SelectOnly(hWnd, state, std::max(next, 0));
    EnsureVisible(hWnd, state, std::max(next, 0));
  }
}

// Typed letters go to the row whose label begins with them.
void TypeInRows(HWND hWnd, ListViewState* state, unsigned char letter) {
  if (!state->typing.Takes(letter)) return;
  // The search starts from the focused row, or -1 with none, and returns -1 when no label matches.
  const int next = state->typing.Next(letter, NextItem(state, -1, LVNI_FOCUSED), static_cast<int>(state->rows.size()),
                                      [state](int i) { return std::string_view(CellText(state->rows[i], 0)); });
  if (next < 0) return;
  SelectOnly(hWnd, state, next);
  EnsureVisible(hWnd, state, next);
}

// Copies the sub-item text, cut to fit the buffer with its terminator, and returns the length
// copied. Bad input returns 0. Example: "Hello" into cchTextMax 4 gives "Hel" and returns 3.
LRESULT GetItemText(const ListViewState* state, WPARAM index, LVITEM* item) {
  if (!item || !ValidRow(state, static_cast<INT_PTR>(index)) || !item->pszText || item->cchTextMax <= 0) return 0;
  const std::string& text = CellText(state->rows[index], item->iSubItem);
  std::size_t length = std::min<std::size_t>(text.size(), static_cast<std::size_t>(item->cchTextMax - 1));
  std::memcpy(item->pszText, text.data(), length);
  item->pszText[length] = '\0';
  return static_cast<LRESULT>(length);
}

BOOL SetItem(HWND hWnd, ListViewState* state, const LVITEM* item) {
  if (!item || !ValidRow(state, item->iItem)) return FALSE;
  Row& row = state->rows[item->iItem];
  // Text may go to any sub-item; lParam, image and state belong to sub-item 0 only.
  if (item->mask & LVIF_TEXT) SetCellText(row, item->iSubItem, item->pszText);
  if (item->iSubItem == 0) {
    if (item->mask & LVIF_PARAM) row.data = item->lParam;
    if (item->mask & LVIF_IMAGE) row.image = item->iImage;
    // State goes through SetItemState so the selection rules and notifications apply.
    if (item->mask & LVIF_STATE) SetItemState(hWnd, state, item->iItem, item->state, item->stateMask);
  }
  InvalidateRect(hWnd, nullptr, TRUE);
  return TRUE;
}

BOOL GetItem(const ListViewState* state, LVITEM* item) {
  if (!item || !ValidRow(state, item->iItem)) return FALSE;
  const Row& row = state->rows[item->iItem];
  if (item->mask & LVIF_TEXT) GetItemText(state, static_cast<WPARAM>(item->iItem), item);
  if (item->mask & LVIF_PARAM) item->lParam = row.data;
  if (item->mask & LVIF_IMAGE) item->iImage = row.image;
  // Reports only the bits asked for in stateMask.
  if (item->mask & LVIF_STATE) item->state = row.state & item->stateMask;
  return TRUE;
}

// Searches only after start and does not wrap. LVFI_PARAM compares lParam; otherwise the label is
// compared case-insensitively, as a prefix with LVFI_PARTIAL. Example: partial "ab" matches "Abc".
int FindItem(const ListViewState* state, int start, const LVFINDINFO* find) {
  if (!find) return -1;
  for (int i = std::max(0, start + 1); i < static_cast<int>(state->rows.size()); ++i) {
    const Row& row = state->rows[i];
    if (find->flags & LVFI_PARAM) {
      if (row.data == find->lParam) return i;
    } else if (find->psz) {
      const std::string& label = CellText(row, 0);
      std::string wanted = find->psz;
      bool match = (find->flags & LVFI_PARTIAL)
                       ? label.size() >= wanted.size() && Cp1252EqualNoCase(label.substr(0, wanted.size()), wanted)
                       : Cp1252EqualNoCase(label, wanted);
      if (match) return i;
    }
  }
  return -1;
}

LRESULT ColumnMessage(HWND hWnd, ListViewState* state, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* column = reinterpret_cast<LVCOLUMN*>(lParam);
  // wParam is the column index for every column message.
  int index = static_cast<int>(static_cast<INT_PTR>(wParam));
  bool valid = index >= 0 && index < static_cast<int>(state->columns.size());
  switch (message) {
    case LVM_INSERTCOLUMN: {
      if (!column) return -1;
      Column made;
      if (column->mask & LVCF_TEXT) made.text = column->pszText ? column->pszText : "";
      if (column->mask & LVCF_WIDTH) made.width = column->cx;
      if (column->mask & LVCF_FMT) made.format = column->fmt & 3;
      // Out-of-range positions are clamped to insert first or append.
      index = std::clamp(index, 0, static_cast<int>(state->columns.size()));
      state->columns.insert(state->columns.begin() + index, made);
      // Rows with cells at the position shift them right one. Inserting at 0 leaves texts in
      // place, so texts[0] stays each row's label.
      for (Row& row : state->rows)
        if (row.texts.size() > static_cast<std::size_t>(index) && index > 0)
          row.texts.insert(row.texts.begin() + index, std::string());
      InvalidateRect(hWnd, nullptr, TRUE);
      return index;
    }
    case LVM_DELETECOLUMN:
      if (!valid) return FALSE;
      state->columns.erase(state->columns.begin() + index);
      // Removes each row's cell at the index, so later cells move under the columns that moved
      // left. Deleting column 0 makes the first sub-item the label.
      for (Row& row : state->rows)
        if (row.texts.size() > static_cast<std::size_t>(index)) row.texts.erase(row.texts.begin() + index);
      InvalidateRect(hWnd, nullptr, TRUE);
      return TRUE;
    case LVM_SETCOLUMN:
      if (!valid || !column) return FALSE;
      if (column->mask & LVCF_TEXT) state->columns[index].text = column->pszText ? column->pszText : "";
      if (column->mask & LVCF_WIDTH) state->columns[index].width = column->cx;
      if (column->mask & LVCF_FMT) state->columns[index].format = column->fmt & 3;
      InvalidateRect(hWnd, nullptr, TRUE);
      return TRUE;
    case LVM_GETCOLUMN:
      if (!valid || !column) return FALSE;
      if (column->mask & LVCF_WIDTH) column->cx = state->columns[index].width;
      if (column->mask & LVCF_FMT) column->fmt = state->columns[index].format;
      if ((column->mask & LVCF_TEXT) && column->pszText && column->cchTextMax > 0) {
        std::string& text = state->columns[index].text;
        std::size_t length = std::min<std::size_t>(text.size(), static_cast<std::size_t>(column->cchTextMax - 1));
        std::memcpy(column->pszText, text.data(), length);
        column->pszText[length] = '\0';
      }
      return TRUE;
    case LVM_GETCOLUMNWIDTH: return valid ? state->columns[index].width : 0;
    case LVM_SETCOLUMNWIDTH:
      if (!valid) return FALSE;
      // The width comes from the signed low word, and negatives become 0. Example: 0xFFFF reads as
      // -1 and stores 0.
      state->columns[index].width = std::max(0, static_cast<int>(static_cast<SHORT>(LOWORD(static_cast<DWORD>(lParam)))));
      InvalidateRect(hWnd, nullptr, TRUE);
      return TRUE;
    default: return 0;
  }
}

LRESULT ListViewProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  ListViewState* state = StateFor(hWnd);
  switch (message) {
    case WM_NCCREATE: AttachState<ListViewState>(hWnd); break;
    case WM_DESTROY:
      // Cancels any edit and deletes every row while the window still exists, so the parent gets
      // the delete notices.
      if (state->editing >= 0) EndEditing(hWnd, state, false);
      DeleteAll(hWnd, state);
      return 0;
    case WM_NCDESTROY: DropState<ListViewState>(hWnd); break;
    case WM_PAINT: Paint(hWnd, state); return 0;
    // Paint fills the background itself.
    case WM_ERASEBKGND: return 1;
    case WM_SIZE: SyncBars(hWnd, state); break;
    case WM_LBUTTONDOWN:
      SyncBars(hWnd, state);
      // Presses on the control's own bars are consumed before they count as clicks.
      if (PressOwnBars(hWnd, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, OfferedBars(hWnd))) return 0;
      Click(hWnd, state, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, wParam);
      return 0;
    case WM_MOUSEMOVE: DragOwnBar(hWnd, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}); return 0;
    case WM_LBUTTONUP:
    // A drag on a bar ends on button release or loss of capture.
    case WM_CAPTURECHANGED: ReleaseOwnBar(hWnd); return 0;
    case WM_VSCROLL:
    case WM_HSCROLL: {
      SyncBars(hWnd, state);
      const int bar = message == WM_VSCROLL ? SB_VERT : SB_HORZ;
      SCROLLINFO info;
      info.fMask = SIF_ALL;
      GetScrollInfo(hWnd, bar, &info);
      // Passes 1 for the row-counted vertical bar and kRowHeight for the pixel-counted horizontal
      // bar.
      const int target = ScrollTarget(info, LOWORD(wParam), static_cast<WORD>(HIWORD(wParam)), bar == SB_VERT ? 1 : kRowHeight);
      // Binds whichever offset the bar controls, so one update path serves both bars.
      int& position = bar == SB_VERT ? state->top : state->scrollX;
      if (target != position) {
        position = target;
        // Syncing again clamps the new position and moves the bar.
        SyncBars(hWnd, state);
        InvalidateRect(hWnd, nullptr, TRUE);
      }
      return 0;
    }
    case WM_LBUTTONDBLCLK:
      SyncBars(hWnd, state);
      if (PressOwnBars(hWnd, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, OfferedBars(hWnd))) return 0;
      // After the bar check, a double click shares the hit-test path below.
      [[fallthrough]];
    case WM_RBUTTONDOWN: {
      LVHITTESTINFO hit;
      hit.pt = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      int index = HitTest(hWnd, state, &hit);
      // Right-clicking an unselected row selects only it; right-clicking a selected row keeps a
      // multi-selection.
      if (message == WM_RBUTTONDOWN && index >= 0 && !(state->rows[index].state & LVIS_SELECTED)) SelectOnly(hWnd, state, index);
      NMITEMACTIVATE notice;
      notice.iItem = index;
      notice.iSubItem = hit.iSubItem;
      notice.ptAction = hit.pt;
      NotifyParent(hWnd, notice.hdr, message == WM_RBUTTONDOWN ? NM_RCLICK : NM_DBLCLK);
      // A double click on a row sends LVN_ITEMACTIVATE after NM_DBLCLK, if the window survived.
      if (message == WM_LBUTTONDBLCLK && index >= 0 && IsWindow(hWnd)) NotifyParent(hWnd, notice.hdr, LVN_ITEMACTIVATE);
      return 0;
    }
    case WM_KEYDOWN: Key(hWnd, state, wParam); return 0;
    case WM_CHAR: TypeInRows(hWnd, state, static_cast<unsigned char>(wParam)); return 0;
    case WM_MOUSEWHEEL: {
      // Three rows a notch; the selection stays.
      SyncBars(hWnd, state);
      // The highest top that still fills the last page.
      const int last = std::max(0, static_cast<int>(state->rows.size()) - RowsPerPage(hWnd));
      const int top = std::clamp(state->top + WheelLines(wParam), 0, last);
      if (top != state->top) {
        state->top = top;
        SyncBars(hWnd, state);
        InvalidateRect(hWnd, nullptr, TRUE);
      }
      return 0;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
      InvalidateRect(hWnd, nullptr, TRUE);
      NMHDR header;
      NotifyParent(hWnd, header, message == WM_SETFOCUS ? NM_SETFOCUS : NM_KILLFOCUS);
      return 0;
    }
    // Without DLGC_WANTALLKEYS, keys such as Tab stay with the dialog.
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_COMMAND: return 0;  // the label editor's notifications stay here
    case LVM_INSERTCOLUMN:
    case LVM_DELETECOLUMN:
    case LVM_SETCOLUMN:
    case LVM_GETCOLUMN:
    case LVM_GETCOLUMNWIDTH:
    case LVM_SETCOLUMNWIDTH: return ColumnMessage(hWnd, state, message, wParam, lParam);
    case LVM_INSERTITEM: return InsertRow(hWnd, state, reinterpret_cast<const LVITEM*>(lParam));
    case LVM_DELETEITEM: return DeleteRow(hWnd, state, static_cast<int>(wParam)) ? TRUE : FALSE;
    case LVM_DELETEALLITEMS: DeleteAll(hWnd, state); return TRUE;
    case LVM_GETITEMCOUNT: return static_cast<LRESULT>(state->rows.size());
    case LVM_SETITEM: return SetItem(hWnd, state, reinterpret_cast<const LVITEM*>(lParam));
    case LVM_GETITEM: return GetItem(state, reinterpret_cast<LVITEM*>(lParam));
    case LVM_SETITEMTEXT: {
      auto* item = reinterpret_cast<const LVITEM*>(lParam);
      if (!item || !ValidRow(state, static_cast<INT_PTR>(wParam))) return FALSE;
      // wParam names the row and iSubItem the cell.
      SetCellText(state->rows[wParam], item->iSubItem, item->pszText);
      InvalidateRect(hWnd, nullptr, TRUE);
      return TRUE;
    }
    case LVM_GETITEMTEXT: return GetItemText(state, wParam, reinterpret_cast<LVITEM*>(lParam));
    case LVM_SETITEMSTATE: {
      auto* item = reinterpret_cast<const LVITEM*>(lParam);
      if (!item) return FALSE;
      SetItemState(hWnd, state, static_cast<int>(static_cast<INT_PTR>(wParam)), item->state, item->stateMask);
      return TRUE;
    }
    case LVM_GETITEMSTATE:
      // lParam masks the state bits returned.
      return ValidRow(state, static_cast<INT_PTR>(wParam)) ? state->rows[wParam].state & static_cast<UINT>(lParam) : 0;
    case LVM_GETNEXTITEM:
      return NextItem(state, static_cast<int>(static_cast<INT_PTR>(wParam)), LOWORD(static_cast<DWORD>(lParam)));
    case LVM_GETSELECTEDCOUNT:
      return std::count_if(state->rows.begin(), state->rows.end(), [](const Row& r) { return (r.state & LVIS_SELECTED) != 0; });
    case LVM_ENSUREVISIBLE: EnsureVisible(hWnd, state, static_cast<int>(wParam)); return TRUE;
    case LVM_GETTOPINDEX: return state->top;
    case LVM_GETCOUNTPERPAGE: return RowsPerPage(hWnd);
    case LVM_GETITEMRECT: {
      auto* rect = reinterpret_cast<RECT*>(lParam);
      if (!rect || !ValidRow(state, static_cast<INT_PTR>(wParam))) return FALSE;
      // On entry, left holds the LVIR_ code. LVIR_LABEL narrows the rect to the first column; any
      // other code gives the whole row.
      int code = rect->left;
      *rect = RowRect(hWnd, state, static_cast<int>(wParam));
      if (code == LVIR_LABEL && !state->columns.empty()) rect->right = rect->left + state->columns[0].width;
      return TRUE;
    }
    case LVM_HITTEST:
    case LVM_SUBITEMHITTEST: return HitTest(hWnd, state, reinterpret_cast<LVHITTESTINFO*>(lParam));
    case LVM_FINDITEM:
      return FindItem(state, static_cast<int>(static_cast<INT_PTR>(wParam)), reinterpret_cast<const LVFINDINFO*>(lParam));
    case LVM_SORTITEMS: {
      auto compare = reinterpret_cast<PFNLVCOMPARE>(lParam);
      if (!compare) return FALSE;
      // Rows move during sorting, so an edit is cancelled before its index could point at another
      // row.
      if (state->editing >= 0) EndEditing(hWnd, state, false);
      // A stable sort keeps rows that compare equal in their order. The callback gets both rows'
      // lParam and the caller's wParam.
      std::stable_sort(state->rows.begin(), state->rows.end(), [&](const Row& a, const Row& b) {
        return compare(a.data, b.data, static_cast<LPARAM>(wParam)) < 0;
      });
      InvalidateRect(hWnd, nullptr, TRUE);
      return TRUE;
    }
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
      DWORD old = state->exStyle;
      // A zero mask changes every bit. The old extended style is returned.
      DWORD mask = wParam ? static_cast<DWORD>(wParam) : 0xFFFFFFFFu;
      state->exStyle = (state->exStyle & ~mask) | (static_cast<DWORD>(lParam) & mask);
      InvalidateRect(hWnd, nullptr, TRUE);
      return old;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE: return state->exStyle;
    case LVM_SETIMAGELIST: {
      // The index selects one of the three image slots; larger values are rejected.
      if (wParam > LVSIL_STATE) return 0;
      HIMAGELIST old = state->images[wParam];
      state->images[wParam] = reinterpret_cast<HIMAGELIST>(lParam);
      InvalidateRect(hWnd, nullptr, TRUE);
      return reinterpret_cast<LRESULT>(old);
    }
    case LVM_GETIMAGELIST: return wParam <= LVSIL_STATE ? reinterpret_cast<LRESULT>(state->images[wParam]) : 0;
    case LVM_EDITLABEL:
      // -1 cancels any edit in progress.
      if (static_cast<INT_PTR>(wParam) == -1) {
        if (state->editing >= 0) EndEditing(hWnd, state, false);
        return 0;
      }
      return reinterpret_cast<LRESULT>(BeginEditing(hWnd, state, static_cast<int>(wParam)));
    case LVM_GETEDITCONTROL: return reinterpret_cast<LRESULT>(state->editor);
    case LVM_SETBKCOLOR: state->background = static_cast<COLORREF>(lParam); return TRUE;
    case LVM_GETBKCOLOR: return state->background;
    case LVM_SETTEXTCOLOR: state->text = static_cast<COLORREF>(lParam); return TRUE;
    // Rows are drawn transparent, so there is nothing to store.
    case LVM_SETTEXTBKCOLOR: return TRUE;
    default: break;
  }
  return DefWindowProc(hWnd, message, wParam, lParam);
}

}  // namespace

void RegisterListView() {
  WNDCLASS wc;
  // CS_DBLCLKS makes the window receive WM_LBUTTONDBLCLK.
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = &ListViewProc;
  wc.lpszClassName = WC_LISTVIEW;
  RegisterClass(&wc);
}

}  // namespace qh::ui
