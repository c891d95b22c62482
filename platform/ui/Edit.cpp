// The edit control: single-line fields with a limit and the case and number styles, and multi-line
// edits (the read-only report and log boxes) with their own vertical scroll bar; a multi-line edit
// without horizontal scrolling wraps its lines at word boundaries to its width.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Cp1252.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/CommCtrl.h"
#include "platform/ui/ControlSupport.h"
#include "platform/ui/Controls.h"
#include "platform/ui/EditLayout.h"
#include "platform/ui/Input.h"
#include "platform/ui/gdi/Gdi.h"
#include "platform/ui/OwnScrollBar.h"

namespace qh::ui {
namespace {

// What a multi-line edit's rows were laid out for.
struct EditLayoutKey {
  std::string text;
  int width = 0;  // 0: no wrapping
  HFONT font = nullptr;
  std::vector<int> tabStops;
  bool operator==(const EditLayoutKey&) const = default;
};

struct EditState {
  int firstLine = 0;  // multi-line edits: the row at the top
  EditLayoutKey layoutKey;
  bool laidOut = false;
  std::vector<EditRow> rows;
  std::size_t limit = 30000;
  int selStart = 0;  // the anchor: where a selection made with Shift or a drag began
  int selEnd = 0;    // the caret: the end that Shift+arrows and a drag move
  bool modified = false;
  bool dragging = false;  // the left button went down in the text and selects as it moves
  int scrollX = 0;        // single-line edits: pixels of the text scrolled off to the left
  std::vector<int> tabStops = TabStopPixels(0, nullptr);  // pixels; one value: a stop every that many
};

void ReplaceSelection(HWND hWnd, EditState* state, const std::string& insert, bool notify) {
  std::string text = TextOf(hWnd);
  int length = static_cast<int>(text.size());
  int start = std::clamp(std::min(state->selStart, state->selEnd), 0, length);
  int end = std::clamp(std::max(state->selStart, state->selEnd), 0, length);
  std::string piece = insert;
  DWORD style = StyleOf(hWnd);
  if (style & ES_UPPERCASE) Cp1252MakeUpper(piece);
  if (style & ES_LOWERCASE) Cp1252MakeLower(piece);
  std::size_t room = state->limit - std::min(state->limit, text.size() - static_cast<std::size_t>(end - start));
  bool truncated = piece.size() > room;
  if (truncated) piece.resize(room);
  text.replace(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start), piece);
  state->selStart = state->selEnd = start + static_cast<int>(piece.size());
  DefWindowProc(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  state->modified = true;
  if (notify) {
    Notify(hWnd, EN_UPDATE);
    Notify(hWnd, EN_CHANGE);
  }
  if (truncated) Notify(hWnd, EN_MAXTEXT);
}

// One character to the left or right of `from`; a line break ("\r\n") is one step.
int StepLeft(std::string_view text, int from) {
  if (from <= 0) return 0;
  const bool lineBreak = from >= 2 && text[static_cast<std::size_t>(from) - 1] == '\n' && text[static_cast<std::size_t>(from) - 2] == '\r';
  return from - (lineBreak ? 2 : 1);
}

int StepRight(std::string_view text, int from) {
  const int length = static_cast<int>(text.size());
  if (from >= length) return length;
  const bool lineBreak = from + 1 < length && text[static_cast<std::size_t>(from)] == '\r' && text[static_cast<std::size_t>(from) + 1] == '\n';
  return from + (lineBreak ? 2 : 1);
}

void TypeCharacter(HWND hWnd, EditState* state, unsigned char ch) {
  DWORD style = StyleOf(hWnd);
  if (style & ES_READONLY) return;
  if (ch == 0x08) {  // backspace: the selection, or the character before the caret
    if (state->selStart == state->selEnd) state->selStart = StepLeft(TextOf(hWnd), state->selStart);
    ReplaceSelection(hWnd, state, "", true);
    return;
  }
  if (ch == '\r') {
    if ((style & ES_MULTILINE) && (style & ES_WANTRETURN)) ReplaceSelection(hWnd, state, "\r\n", true);
    return;
  }
  if (ch < 0x20 && ch != '\t') return;
  if ((style & ES_NUMBER) && !std::isdigit(ch)) {
    MessageBeep(0);
    return;
  }
  std::size_t length = TextOf(hWnd).size();
  int selected = std::abs(state->selEnd - state->selStart);
  if (length - static_cast<std::size_t>(selected) >= state->limit) {
    Notify(hWnd, EN_MAXTEXT);
    return;
  }
  ReplaceSelection(hWnd, state, std::string(1, static_cast<char>(ch)), true);
}

constexpr int kEditLineHeight = 16;

bool IsMultiLine(HWND hWnd) { return (StyleOf(hWnd) & ES_MULTILINE) != 0; }

// A multi-line edit without horizontal scrolling breaks its lines to fit its width.
bool Wraps(DWORD style) { return (style & ES_MULTILINE) && !(style & (ES_AUTOHSCROLL | WS_HSCROLL)); }

// The text area: the client less the own scroll bar when it shows.
RECT EditView(HWND hWnd) { return OwnBarsView(hWnd, StyleOf(hWnd)); }

int EditRows(HWND hWnd) {
  const RECT view = EditView(hWnd);
  return std::max(1, static_cast<int>(view.bottom - view.top) / kEditLineHeight);
}

// The width text may take when the text area ends at `viewRight`: as painted, two pixels in from the
// client's left and right edges and one pixel clear of a scroll bar.
int TextWidth(const RECT& client, LONG viewRight) {
  return static_cast<int>(std::min(client.right - 2, viewRight - 1) - (client.left + 2));
}

// Measures rows in the edit's font with its tab stops, as PaintMultiLine draws them.
class RowMeasure {
 public:
  RowMeasure(HWND hWnd, const std::vector<int>& tabStops) : hwnd_(hWnd), dc_(GetDC(hWnd)), tabStops_(tabStops) {
    auto font = reinterpret_cast<HFONT>(SendMessage(hWnd, WM_GETFONT, 0, 0));
    if (dc_) old_ = SelectObject(dc_, font ? static_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT));
  }
  ~RowMeasure() {
    if (!dc_) return;
    SelectObject(dc_, old_);
    ReleaseDC(hwnd_, dc_);
  }
  RowMeasure(const RowMeasure&) = delete;
  RowMeasure& operator=(const RowMeasure&) = delete;

  bool usable() const { return dc_ != nullptr; }
  int operator()(std::string_view piece) const {
    if (piece.empty()) return 0;
    return LOWORD(GetTabbedTextExtent(dc_, piece.data(), static_cast<int>(piece.size()), static_cast<int>(tabStops_.size()),
                                      tabStops_.data()));
  }

 private:
  HWND hwnd_;
  HDC dc_;
  HGDIOBJ old_ = nullptr;
  const std::vector<int>& tabStops_;
};

// The rows for the edit's text, width, font and tab stops, laid out again when one of them changed. A
// wrapping edit whose rows overflow its height wraps again beside the scroll bar that then shows.
const std::vector<EditRow>& Rows(HWND hWnd, EditState* state) {
  EditLayoutKey key;
  key.text = TextOf(hWnd);
  const DWORD style = StyleOf(hWnd);
  RECT client;
  GetClientRect(hWnd, &client);
  key.width = Wraps(style) ? TextWidth(client, client.right) : 0;
  key.font = reinterpret_cast<HFONT>(SendMessage(hWnd, WM_GETFONT, 0, 0));
  key.tabStops = state->tabStops;
  if (state->laidOut && key == state->layoutKey) return state->rows;
  state->layoutKey = key;
  state->laidOut = true;
  RowMeasure measure(hWnd, state->tabStops);
  if (!Wraps(style) || !measure.usable()) {
    state->rows = LayOutRows(key.text, 0, nullptr);
    return state->rows;
  }
  const MeasureRow measuring = [&measure](std::string_view piece) { return measure(piece); };
  state->rows = LayOutRows(key.text, key.width, measuring);
  const int fitting = std::max(1, static_cast<int>(client.bottom - client.top) / kEditLineHeight);
  if ((style & WS_VSCROLL) && static_cast<int>(state->rows.size()) > fitting)
    state->rows = LayOutRows(key.text, TextWidth(client, client.right - kOwnBarWidth), measuring);
  return state->rows;
}

int RowCount(HWND hWnd, EditState* state) { return static_cast<int>(Rows(hWnd, state).size()); }

int CaretRow(HWND hWnd, EditState* state) {
  return RowOf(Rows(hWnd, state), static_cast<std::size_t>(std::max(state->selEnd, 0)));
}

// Keeps the vertical bar's range in step with the rows and the first row shown.
void SyncEditBar(HWND hWnd, EditState* state) {
  if (!IsMultiLine(hWnd)) return;
  const int count = RowCount(hWnd, state);
  RECT client;
  GetClientRect(hWnd, &client);
  const int rows = std::max(1, static_cast<int>(client.bottom - client.top) / kEditLineHeight);
  SetOwnBar(hWnd, SB_VERT, 0, count - 1, rows, state->firstLine);
}

// The first row shown when the last row sits at the bottom (where the wheel stops).
int LastFirstLine(HWND hWnd, EditState* state) { return std::max(0, RowCount(hWnd, state) - EditRows(hWnd)); }

void ScrollToLine(HWND hWnd, EditState* state, int line) {
  state->firstLine = std::clamp(line, 0, std::max(0, RowCount(hWnd, state) - 1));
  SyncEditBar(hWnd, state);
  InvalidateRect(hWnd, nullptr, TRUE);
}

void ScrollCaretIntoView(HWND hWnd, EditState* state) {
  const int caretLine = CaretRow(hWnd, state);
  const int rows = EditRows(hWnd);
  if (caretLine < state->firstLine) ScrollToLine(hWnd, state, caretLine);
  if (caretLine >= state->firstLine + rows) ScrollToLine(hWnd, state, caretLine - rows + 1);
}

// Up, down and the page keys of a multi-line edit move the caret by rows, keeping it as far from the
// left as it was (in pixels: rows of a proportional font hold different counts of characters). With
// Shift the selection's anchor stays.
void MoveCaretByLines(HWND hWnd, EditState* state, int lines, bool extend) {
  const std::string text = TextOf(hWnd);
  const std::vector<EditRow> rows = Rows(hWnd, state);
  const std::size_t caret = static_cast<std::size_t>(std::clamp(state->selEnd, 0, static_cast<int>(text.size())));
  const int line = RowOf(rows, caret);
  const EditRow& from = rows[static_cast<std::size_t>(line)];
  const EditRow& to = rows[static_cast<std::size_t>(std::clamp(line + lines, 0, static_cast<int>(rows.size()) - 1))];
  const std::string_view view(text);
  RowMeasure measure(hWnd, state->tabStops);
  const int x = measure(view.substr(from.start, std::min(caret - from.start, from.length)));
  const MeasureRow measuring = [&measure](std::string_view piece) { return measure(piece); };
  state->selEnd = static_cast<int>(to.start + ColumnAt(view.substr(to.start, to.length), x, measuring));
  if (!extend) state->selStart = state->selEnd;
}

// Home and End of a multi-line edit go to the ends of the caret's row.
int RowEnd(HWND hWnd, EditState* state, bool toEnd) {
  const std::vector<EditRow>& rows = Rows(hWnd, state);
  const EditRow& row = rows[static_cast<std::size_t>(CaretRow(hWnd, state))];
  return static_cast<int>(toEnd ? row.start + row.length : row.start);
}

// The text area: the client less a small margin, where rows start and clicks are measured from.
RECT TextArea(HWND hWnd) {
  RECT area;
  GetClientRect(hWnd, &area);
  InflateRect(&area, -2, -1);
  return area;
}

// The text as drawn: a password edit shows a star for each character.
std::string ShownText(HWND hWnd) {
  std::string text = TextOf(hWnd);
  if (StyleOf(hWnd) & ES_PASSWORD) text.assign(text.size(), '*');
  return text;
}

// Where a single-line edit's text starts: aligned as its style says while it fits, else scrolled just
// enough that the caret shows.
int SingleLineOrigin(HWND hWnd, EditState* state, const RowMeasure& measure, std::string_view shown, const RECT& area) {
  const int width = static_cast<int>(area.right - area.left);
  const int whole = measure(shown);
  if (whole < width) {
    state->scrollX = 0;
    const DWORD style = StyleOf(hWnd);
    if (style & ES_CENTER) return static_cast<int>(area.left) + (width - whole) / 2;
    if (style & ES_RIGHT) return static_cast<int>(area.right) - whole;
    return static_cast<int>(area.left);
  }
  const int caret = measure(shown.substr(0, static_cast<std::size_t>(std::clamp(state->selEnd, 0, static_cast<int>(shown.size())))));
  if (caret - state->scrollX > width - 1) state->scrollX = caret - width + 1;
  if (caret < state->scrollX) state->scrollX = caret;
  state->scrollX = std::clamp(state->scrollX, 0, whole - width + 1);
  return static_cast<int>(area.left) - state->scrollX;
}

// The text offset under a client point: the nearest character edge on the row under it.
int OffsetAt(HWND hWnd, EditState* state, POINT at) {
  const RECT area = TextArea(hWnd);
  RowMeasure measure(hWnd, state->tabStops);
  const MeasureRow measuring = [&measure](std::string_view piece) { return measure(piece); };
  if (!IsMultiLine(hWnd)) {
    const std::string shown = ShownText(hWnd);
    return static_cast<int>(ColumnAt(shown, at.x - SingleLineOrigin(hWnd, state, measure, shown, area), measuring));
  }
  const std::string text = TextOf(hWnd);
  const std::vector<EditRow>& rows = Rows(hWnd, state);
  const int below = static_cast<int>(at.y - area.top);
  const int row = std::clamp(state->firstLine + (below >= 0 ? below / kEditLineHeight : -1), 0, static_cast<int>(rows.size()) - 1);
  const EditRow& span = rows[static_cast<std::size_t>(row)];
  return static_cast<int>(span.start + ColumnAt(std::string_view(text).substr(span.start, span.length), at.x - area.left, measuring));
}

// What the edit marks on its text: the selection and the caret show while it has the focus.
struct EditMarks {
  int low = 0;
  int high = 0;
  bool selection = false;
  bool caret = false;
};

EditMarks MarksOf(HWND hWnd, const EditState* state) {
  EditMarks marks;
  marks.low = std::min(state->selStart, state->selEnd);
  marks.high = std::max(state->selStart, state->selEnd);
  const bool focused = GetFocus() == hWnd && IsWindowEnabled(hWnd);
  marks.selection = marks.low < marks.high && (focused || (StyleOf(hWnd) & ES_NOHIDESEL));
  marks.caret = focused && marks.low == marks.high;
  return marks;
}

// The selected part of a row: its band filled with the highlight and the row drawn again over it in
// the highlight's text colour, clipped to the band, so the glyphs stand exactly where they stood.
template <class DrawRow>
void HighlightBand(HDC dc, const RECT& band, const DrawRow& draw) {
  if (band.right <= band.left) return;
  const int saved = SaveDC(dc);
  IntersectClipRect(dc, band.left, band.top, band.right, band.bottom);
  FillRect(dc, &band, GetSysColorBrush(COLOR_HIGHLIGHT));
  SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
  draw();
  RestoreDC(dc, saved);
}

// One row of text from `left`, with the marks that fall on it; `start` is the row's offset in the text.
void PaintRow(HDC dc, const RowMeasure& measure, std::string_view row, int start, const EditMarks& marks, int caretOffset,
              const RECT& band, int left, const std::function<void()>& draw) {
  draw();
  const int end = start + static_cast<int>(row.size());
  const auto xOf = [&](int offset) { return left + measure(row.substr(0, static_cast<std::size_t>(offset - start))); };
  if (marks.selection && marks.low < end && marks.high > start) {
    const RECT selected{xOf(std::max(marks.low, start)), band.top, xOf(std::min(marks.high, end)), band.bottom};
    HighlightBand(dc, selected, draw);
  }
  if (marks.caret && caretOffset >= start && caretOffset <= end) DrawTextCaret(dc, xOf(caretOffset), band.top, band.bottom);
}

void PaintMultiLine(HDC dc, HWND hWnd, EditState* state, RECT rect) {
  const std::string text = TextOf(hWnd);
  const std::vector<EditRow>& rows = Rows(hWnd, state);
  const EditMarks marks = MarksOf(hWnd, state);
  const int caretRow = CaretRow(hWnd, state);
  RowMeasure measure(hWnd, state->tabStops);
  TEXTMETRIC metrics{};
  GetTextMetrics(dc, &metrics);
  const int offset = std::max(0, (kEditLineHeight - static_cast<int>(metrics.tmHeight)) / 2);
  const RECT view = EditView(hWnd);
  IntersectClipRect(dc, rect.left, rect.top, std::min(rect.right, view.right - 1), rect.bottom);
  for (std::size_t line = static_cast<std::size_t>(state->firstLine); line < rows.size() && rect.top < rect.bottom; ++line) {
    const EditRow& row = rows[line];
    const auto draw = [&] {
      TabbedTextOut(dc, rect.left, rect.top + offset, text.c_str() + row.start, static_cast<int>(row.length),
                    static_cast<int>(state->tabStops.size()), state->tabStops.data(), rect.left);
    };
    const RECT band{rect.left, rect.top, rect.right, rect.top + kEditLineHeight};
    const int caret = static_cast<int>(line) == caretRow ? state->selEnd : -1;
    PaintRow(dc, measure, std::string_view(text).substr(row.start, row.length), static_cast<int>(row.start), marks, caret, band,
             rect.left, draw);
    rect.top += kEditLineHeight;
  }
}

void PaintSingleLine(HDC dc, HWND hWnd, EditState* state, const RECT& area) {
  const std::string shown = ShownText(hWnd);
  RowMeasure measure(hWnd, state->tabStops);
  const int left = SingleLineOrigin(hWnd, state, measure, shown, area);
  TEXTMETRIC metrics{};
  GetTextMetrics(dc, &metrics);
  const int top = static_cast<int>(area.top) + (static_cast<int>(area.bottom - area.top) - static_cast<int>(metrics.tmHeight)) / 2;
  const RECT band{area.left, top, area.right, top + static_cast<int>(metrics.tmHeight)};
  const int saved = SaveDC(dc);
  IntersectClipRect(dc, area.left, area.top, area.right, area.bottom);
  RECT line{left, area.top, std::max<LONG>(area.right, left + measure(shown) + 1), area.bottom};
  const auto draw = [&] { DrawText(dc, shown.c_str(), static_cast<int>(shown.size()), &line, DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER); };
  PaintRow(dc, measure, shown, 0, MarksOf(hWnd, state), state->selEnd, band, left, draw);
  RestoreDC(dc, saved);
}

void PaintEdit(HWND hWnd, EditState* state) {
  ControlPaint paint(hWnd, (StyleOf(hWnd) & ES_READONLY) || !IsWindowEnabled(hWnd) ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT);
  if (!paint.dc) return;
  FillRect(paint.dc, &paint.client, paint.brush);
  const RECT area = TextArea(hWnd);
  SetBkMode(paint.dc, TRANSPARENT);
  if (!IsWindowEnabled(hWnd)) SetTextColor(paint.dc, GetSysColor(COLOR_GRAYTEXT));
  DWORD style = StyleOf(hWnd);
  if (!(style & ES_MULTILINE)) {
    PaintSingleLine(paint.dc, hWnd, state, area);
    return;
  }
  SyncEditBar(hWnd, state);
  const int saved = SaveDC(paint.dc);
  PaintMultiLine(paint.dc, hWnd, state, area);
  RestoreDC(paint.dc, saved);
  PaintOwnBars(hWnd, paint.dc, style);
}

// ---- Editing by keyboard and mouse -------------------------------------------------------------------

void Refresh(HWND hWnd, EditState* state) {
  if (IsMultiLine(hWnd)) ScrollCaretIntoView(hWnd, state);
  InvalidateRect(hWnd, nullptr, TRUE);
}

void PlaceCaret(EditState* state, int offset, bool extend) {
  state->selEnd = offset;
  if (!extend) state->selStart = offset;
}

// Where Home, End, Left and Right put the caret: a selection left without Shift collapses to its side.
std::optional<int> CaretTarget(HWND hWnd, EditState* state, WPARAM key, bool shift, bool control) {
  const std::string text = TextOf(hWnd);
  const int length = static_cast<int>(text.size());
  const int caret = std::clamp(state->selEnd, 0, length);
  const bool collapse = !shift && state->selStart != state->selEnd;
  const bool inRow = IsMultiLine(hWnd) && !control;  // Home and End within the row
  switch (key) {
    case VK_HOME: return inRow ? RowEnd(hWnd, state, false) : 0;
    case VK_END: return inRow ? RowEnd(hWnd, state, true) : length;
    case VK_LEFT:
      if (control) return static_cast<int>(PreviousWordStart(text, static_cast<std::size_t>(caret)));
      return collapse ? std::min(state->selStart, state->selEnd) : StepLeft(text, caret);
    case VK_RIGHT:
      if (control) return static_cast<int>(NextWordStart(text, static_cast<std::size_t>(caret)));
      return collapse ? std::max(state->selStart, state->selEnd) : StepRight(text, caret);
    default: return std::nullopt;
  }
}

std::string SelectedText(HWND hWnd, const EditState* state) {
  const std::string text = TextOf(hWnd);
  const auto low = static_cast<std::size_t>(std::clamp(std::min(state->selStart, state->selEnd), 0, static_cast<int>(text.size())));
  const auto high = static_cast<std::size_t>(std::clamp(std::max(state->selStart, state->selEnd), 0, static_cast<int>(text.size())));
  return text.substr(low, high - low);
}

// A password never leaves its field.
void CopySelection(HWND hWnd, const EditState* state) {
  if (StyleOf(hWnd) & ES_PASSWORD) return;
  const std::string selected = SelectedText(hWnd, state);
  if (!selected.empty()) SetClipboardText(selected);
}

void CutSelection(HWND hWnd, EditState* state) {
  if (StyleOf(hWnd) & (ES_READONLY | ES_PASSWORD)) return;
  CopySelection(hWnd, state);
  if (state->selStart != state->selEnd) ReplaceSelection(hWnd, state, "", true);
}

// A single-line field takes the clipboard's first line; a number field only digits.
void Paste(HWND hWnd, EditState* state) {
  if (StyleOf(hWnd) & ES_READONLY) return;
  std::string text = ClipboardText();
  if (!IsMultiLine(hWnd)) text = text.substr(0, text.find_first_of("\r\n"));
  if ((StyleOf(hWnd) & ES_NUMBER) && !std::all_of(text.begin(), text.end(), [](char ch) { return std::isdigit(static_cast<unsigned char>(ch)); })) {
    MessageBeep(0);
    return;
  }
  if (!text.empty() || state->selStart != state->selEnd) ReplaceSelection(hWnd, state, text, true);
}

// Ctrl+A selects everything; Ctrl+C, Ctrl+X and Ctrl+V (and Ctrl+Insert, Shift+Delete, Shift+Insert)
// copy, cut and paste. False for any other key.
bool ClipboardKey(HWND hWnd, EditState* state, WPARAM key, bool shift, bool control) {
  if (control && key == 'A') {
    state->selStart = 0;
    state->selEnd = GetWindowTextLength(hWnd);
  } else if (control && (key == 'C' || key == VK_INSERT)) {
    CopySelection(hWnd, state);
  } else if ((control && key == 'X') || (shift && key == VK_DELETE)) {
    CutSelection(hWnd, state);
  } else if ((control && key == 'V') || (shift && key == VK_INSERT)) {
    Paste(hWnd, state);
  } else {
    return false;
  }
  return true;
}

void DeleteForward(HWND hWnd, EditState* state) {
  if (StyleOf(hWnd) & ES_READONLY) return;
  if (state->selStart == state->selEnd) state->selEnd = StepRight(TextOf(hWnd), state->selEnd);
  ReplaceSelection(hWnd, state, "", true);
}

void EditKey(HWND hWnd, EditState* state, WPARAM key) {
  const bool shift = GetKeyState(VK_SHIFT) < 0, control = GetKeyState(VK_CONTROL) < 0;
  if (ClipboardKey(hWnd, state, key, shift, control)) {
    Refresh(hWnd, state);
    return;
  }
  if (key == VK_DELETE) {
    DeleteForward(hWnd, state);
  } else if (std::optional<int> target = CaretTarget(hWnd, state, key, shift, control)) {
    PlaceCaret(state, *target, shift);
  } else if (IsMultiLine(hWnd) && (key == VK_UP || key == VK_DOWN || key == VK_PRIOR || key == VK_NEXT)) {
    const int page = EditRows(hWnd);
    const int lines = key == VK_UP ? -1 : key == VK_DOWN ? 1 : key == VK_PRIOR ? -page : page;
    MoveCaretByLines(hWnd, state, lines, shift);
  } else {
    return;
  }
  Refresh(hWnd, state);
}

// A press in the text puts the caret there (Shift: extends the selection to there) and starts a drag
// that selects; a press on a multi-line edit's own scroll bar scrolls instead.
void PressInText(HWND hWnd, EditState* state, POINT at, WPARAM keys) {
  SetFocus(hWnd);
  if (IsMultiLine(hWnd)) {
    SyncEditBar(hWnd, state);
    if (PressOwnBars(hWnd, at, StyleOf(hWnd))) return;
  }
  PlaceCaret(state, OffsetAt(hWnd, state, at), (keys & MK_SHIFT) != 0);
  state->dragging = true;
  SetCapture(hWnd);
  Refresh(hWnd, state);
}

void DragInText(HWND hWnd, EditState* state, POINT at) {
  if (DragOwnBar(hWnd, at) || !state->dragging) return;
  const int offset = OffsetAt(hWnd, state, at);
  if (offset == state->selEnd) return;
  state->selEnd = offset;
  Refresh(hWnd, state);
}

void SelectWordAt(HWND hWnd, EditState* state, POINT at) {
  if (IsMultiLine(hWnd) && PressOwnBars(hWnd, at, StyleOf(hWnd))) return;
  const auto [start, end] = WordAround(TextOf(hWnd), static_cast<std::size_t>(OffsetAt(hWnd, state, at)));
  state->selStart = static_cast<int>(start);
  state->selEnd = static_cast<int>(end);
  state->dragging = false;
  Refresh(hWnd, state);
}

void EndDrag(HWND hWnd, EditState* state) {
  ReleaseOwnBar(hWnd);
  if (!state->dragging) return;
  state->dragging = false;
  if (GetCapture() == hWnd) ReleaseCapture();
}

// The keys a field keeps from its dialog (WM_GETDLGCODE for the key `msg`, or in general for none): it
// types, selects and moves its caret; Tab and Shift+Tab always move on to the next control, so that no
// field traps the keyboard, while Ctrl+Tab types a tab in a multi-line field and Enter starts a new line
// in one that asks for it. Escape stays the dialog's.
LRESULT DialogKeysWanted(HWND hWnd, const MSG* msg) {
  LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
  const DWORD style = StyleOf(hWnd);
  if (!(style & ES_MULTILINE) || !msg || msg->message != WM_KEYDOWN) return code;
  if (msg->wParam == VK_RETURN && (style & ES_WANTRETURN)) code |= DLGC_WANTALLKEYS;
  if (msg->wParam == VK_TAB && !(style & ES_READONLY) && (GetKeyState(VK_CONTROL) & 0x8000)) code |= DLGC_WANTTAB;
  return code;
}

LRESULT EditProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* state = StateOf<EditState>(hWnd);
  switch (message) {
    case WM_NCCREATE: AttachState<EditState>(hWnd); break;
    case WM_NCDESTROY: DropState<EditState>(hWnd); break;
    case WM_PAINT: PaintEdit(hWnd, state); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_SETTEXT: {
      LRESULT result = DefWindowProc(hWnd, message, wParam, lParam);
      int length = GetWindowTextLength(hWnd);
      state->selStart = state->selEnd = length;
      state->modified = false;
      // A shorter text keeps the view on its rows.
      if (IsMultiLine(hWnd)) state->firstLine = std::min(state->firstLine, LastFirstLine(hWnd, state));
      Notify(hWnd, EN_CHANGE);
      return result;
    }
    case WM_CHAR: TypeCharacter(hWnd, state, static_cast<unsigned char>(wParam)); return 0;
    case WM_KEYDOWN: EditKey(hWnd, state, wParam); return 0;
    case WM_LBUTTONDOWN: PressInText(hWnd, state, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, wParam); return 0;
    case WM_LBUTTONDBLCLK: SelectWordAt(hWnd, state, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}); return 0;
    case WM_MOUSEMOVE: DragInText(hWnd, state, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}); return 0;
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED: EndDrag(hWnd, state); return 0;
    case WM_VSCROLL: {
      if (!IsMultiLine(hWnd)) return 0;
      SyncEditBar(hWnd, state);
      SCROLLINFO info;
      info.fMask = SIF_ALL;
      GetScrollInfo(hWnd, SB_VERT, &info);
      ScrollToLine(hWnd, state, ScrollTarget(info, LOWORD(wParam), static_cast<SHORT>(HIWORD(wParam))));
      return 0;
    }
    case WM_MOUSEWHEEL:
      if (!IsMultiLine(hWnd)) break;
      ScrollToLine(hWnd, state, std::min(state->firstLine + WheelLines(wParam), LastFirstLine(hWnd, state)));
      return 0;
    case WM_ENABLE: InvalidateRect(hWnd, nullptr, TRUE); return 0;
    case WM_SIZE: SyncEditBar(hWnd, state); break;
    case EM_SETTABSTOPS: {
      const BOOL taken = TakeTabStops(state->tabStops, wParam, lParam);
      InvalidateRect(hWnd, nullptr, TRUE);
      return taken;
    }
    case WM_SETFOCUS:
      // The caret and selection stay as they were: the dialog selects the text of a field the keyboard
      // moves to (FocusDialogItem), and a field the keyboard comes back to goes on where it was.
      InvalidateRect(hWnd, nullptr, TRUE);
      Notify(hWnd, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      InvalidateRect(hWnd, nullptr, TRUE);
      Notify(hWnd, EN_KILLFOCUS);
      return 0;
    case WM_GETDLGCODE: return DialogKeysWanted(hWnd, reinterpret_cast<const MSG*>(lParam));
    case EM_LIMITTEXT: state->limit = wParam ? static_cast<std::size_t>(wParam) : 0x7FFFFFFE; return 0;
    case EM_GETLIMITTEXT: return static_cast<LRESULT>(state->limit);
    case EM_SETSEL: {
      int length = GetWindowTextLength(hWnd);
      int start = static_cast<int>(static_cast<INT_PTR>(wParam));
      int end = static_cast<int>(lParam);
      if (start < 0) {
        state->selStart = state->selEnd = std::clamp(state->selEnd, 0, length);
      } else {
        state->selStart = std::min(start, length);
        state->selEnd = end < 0 ? length : std::min(end, length);
      }
      InvalidateRect(hWnd, nullptr, TRUE);
      return 0;
    }
    case EM_GETSEL: {
      DWORD start = static_cast<DWORD>(std::min(state->selStart, state->selEnd));
      DWORD end = static_cast<DWORD>(std::max(state->selStart, state->selEnd));
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = start;
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = end;
      return MAKELONG(static_cast<WORD>(start), static_cast<WORD>(end));
    }
    case EM_REPLACESEL:
      ReplaceSelection(hWnd, state, lParam ? reinterpret_cast<const char*>(lParam) : "", true);
      return 0;
    case EM_GETMODIFY: return state->modified ? TRUE : FALSE;
    case EM_SETMODIFY: state->modified = wParam != 0; return 0;
    case EM_SETREADONLY:
      SetWindowLongPtr(hWnd, GWL_STYLE, wParam ? (StyleOf(hWnd) | ES_READONLY) : (StyleOf(hWnd) & ~static_cast<DWORD>(ES_READONLY)));
      return TRUE;
    case EM_GETLINECOUNT: return RowCount(hWnd, state);
    case EM_GETFIRSTVISIBLELINE: return state->firstLine;
    case EM_LINESCROLL: ScrollToLine(hWnd, state, state->firstLine + static_cast<int>(lParam)); return TRUE;
    case EM_SCROLLCARET: ScrollCaretIntoView(hWnd, state); return TRUE;
    case EM_LINEINDEX: {
      const std::vector<EditRow>& rows = Rows(hWnd, state);
      auto line = static_cast<INT_PTR>(wParam);
      if (line < 0) line = CaretRow(hWnd, state);
      return static_cast<std::size_t>(line) < rows.size() ? static_cast<LRESULT>(rows[static_cast<std::size_t>(line)].start) : -1;
    }
    case EM_LINEFROMCHAR: {
      auto offset = static_cast<INT_PTR>(wParam);
      return RowOf(Rows(hWnd, state), static_cast<std::size_t>(offset < 0 ? std::max(state->selEnd, 0) : offset));
    }
    case EM_LINELENGTH: {
      const std::vector<EditRow>& rows = Rows(hWnd, state);
      auto offset = static_cast<INT_PTR>(wParam);
      const std::size_t at = static_cast<std::size_t>(offset < 0 ? std::max(state->selEnd, 0) : offset);
      return static_cast<LRESULT>(rows[static_cast<std::size_t>(RowOf(rows, at))].length);
    }
    case EM_GETLINE: {
      const std::string text = TextOf(hWnd);
      const std::vector<EditRow>& rows = Rows(hWnd, state);
      auto* buffer = reinterpret_cast<char*>(lParam);
      if (!buffer || wParam >= rows.size()) return 0;
      std::size_t room = *reinterpret_cast<WORD*>(buffer);  // the first word of the buffer holds its size
      std::size_t length = std::min(room, rows[wParam].length);
      std::memcpy(buffer, text.data() + rows[wParam].start, length);
      return static_cast<LRESULT>(length);
    }
    default: break;
  }
  return DefWindowProc(hWnd, message, wParam, lParam);
}

}  // namespace

void RegisterEditControl() { RegisterControlClass(WC_EDIT, &EditProc, CS_DBLCLKS, COLOR_WINDOW); }

}  // namespace qh::ui
