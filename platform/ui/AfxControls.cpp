// The framework's control classes.
#include "platform/ui/AfxControls.h"

#include <string>

#include "platform/ui/gdi/Gdi.h"

// Windows of the standard classes seen through FromHandle (GetDlgItem) get an object of their class.
void qh::ui::RegisterStandardWrappers() {
  // Each registration makes FromHandle wrap a window of that class in a new object of the matching
  // control class (MakeWrapperOf news one), so a GetDlgItem on a button gives a CButton.
  qh::ui::RegisterWrapperClass(WC_BUTTON, &qh::ui::MakeWrapperOf<CButton>);
  qh::ui::RegisterWrapperClass(WC_STATIC, &qh::ui::MakeWrapperOf<CStatic>);
  qh::ui::RegisterWrapperClass(WC_EDIT, &qh::ui::MakeWrapperOf<CEdit>);
  qh::ui::RegisterWrapperClass(WC_LISTBOX, &qh::ui::MakeWrapperOf<CListBox>);
  qh::ui::RegisterWrapperClass(WC_COMBOBOX, &qh::ui::MakeWrapperOf<CComboBox>);
  qh::ui::RegisterWrapperClass(WC_SCROLLBAR, &qh::ui::MakeWrapperOf<CScrollBar>);
}

namespace {

// RegisterStandardControls runs before every creation here; WS_CHILD is always ORed into the
// caller's style, so each control made through this helper is a child of `parent`, and no extended
// style is ever passed.
BOOL CreateControl(CWnd& control, LPCSTR className, LPCSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  qh::ui::RegisterStandardControls();
  return control.CreateEx(0, className, text, style | WS_CHILD, rect, parent, id);
}

}  // namespace

BOOL CButton::Create(LPCSTR caption, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return ::CreateControl(*this, WC_BUTTON, caption, style, rect, parent, id);
}
void CButton::DrawItem(LPDRAWITEMSTRUCT) {}
BOOL CButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  // Only WM_DRAWITEM is handled here, with the default DrawItem doing nothing; *result is set only
  // when the caller gave a place for it, and every other message goes to CWnd's handling.
  if (message == WM_DRAWITEM) {
    DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    if (result) *result = TRUE;
    return TRUE;
  }
  return CWnd::OnChildNotify(message, wParam, lParam, result);
}

BOOL CStatic::Create(LPCSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return ::CreateControl(*this, WC_STATIC, text, style, rect, parent, id);
}

BOOL CEdit::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return ::CreateControl(*this, WC_EDIT, "", style, rect, parent, id);
}
void CEdit::GetSel(int& start, int& end) const {
  DWORD first = 0, last = 0;
  ::SendMessage(m_hWnd, EM_GETSEL, reinterpret_cast<WPARAM>(&first), reinterpret_cast<LPARAM>(&last));
  start = static_cast<int>(first);
  end = static_cast<int>(last);
}

BOOL CListBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return ::CreateControl(*this, WC_LISTBOX, "", style, rect, parent, id);
}
void CListBox::GetText(int index, CString& text) const {
  int length = GetTextLen(index);
  // A negative length, such as LB_ERR for an index out of range, leaves `text` empty instead of
  // sizing a buffer from it.
  if (length < 0) {
    text.Empty();
    return;
  }
  // One extra char holds the terminator the control writes; e.g. length 5 gives a 6-char buffer,
  // then the resize drops the NUL so the CString has 5 chars.
  std::string buffer(static_cast<std::size_t>(length) + 1, '\0');
  GetText(index, buffer.data());
  buffer.resize(static_cast<std::size_t>(length));
  text = CString(buffer);
}
void CListBox::DrawItem(LPDRAWITEMSTRUCT) {}
void CListBox::MeasureItem(LPMEASUREITEMSTRUCT) {}
BOOL CListBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  // Both owner-draw messages are answered with TRUE after the virtual hook runs; anything else
  // falls through to CWnd without touching *result.
  if (message == WM_DRAWITEM) {
    DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
  } else if (message == WM_MEASUREITEM) {
    MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam));
  } else {
    return CWnd::OnChildNotify(message, wParam, lParam, result);
  }
  if (result) *result = TRUE;
  return TRUE;
}

BOOL CComboBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return ::CreateControl(*this, WC_COMBOBOX, "", style, rect, parent, id);
}
void CComboBox::GetLBText(int index, CString& text) const {
  int length = GetLBTextLen(index);
  if (length < 0) {
    text.Empty();
    return;
  }
  std::string buffer(static_cast<std::size_t>(length) + 1, '\0');
  GetLBText(index, buffer.data());
  buffer.resize(static_cast<std::size_t>(length));
  text = CString(buffer);
}

BOOL CScrollBar::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return ::CreateControl(*this, WC_SCROLLBAR, "", style, rect, parent, id);
}

// ---- CCheckListBox ----
namespace {
// The strip at the row's left edge where clicks toggle the check; DrawItem puts the box inside it
// and starts the label 2 px past it.
constexpr int kCheckBoxWidth = 16;
}

BEGIN_MESSAGE_MAP(CCheckListBox, CListBox)
ON_WM_LBUTTONDOWN()
ON_WM_KEYDOWN()
END_MESSAGE_MAP()

BOOL CCheckListBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  // Owner-draw is forced so DrawItem paints the boxes, and LBS_HASSTRINGS keeps item text so
  // GetText can read it back while drawing.
  return CListBox::Create(style | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS, rect, parent, id);
}

void CCheckListBox::SetCheck(int index, int check) { SendMessage(QH_LB_SETCHECK, static_cast<WPARAM>(index), check); }

int CCheckListBox::GetCheck(int index) const {
  return static_cast<int>(::SendMessage(m_hWnd, QH_LB_GETCHECK, static_cast<WPARAM>(index), 0));
}

void CCheckListBox::Toggle(int index) {
  if (index < 0 || index >= GetCount()) return;
  // Two-state styles flip between 0 and 1; three-state styles cycle 0, 1, 2, 0, e.g. a check of 2
  // gives (2 + 1) % 3 = 0.
  int next = GetCheck(index) ? 0 : 1;
  if (checkStyle_ == BS_AUTO3STATE || checkStyle_ == BS_3STATE) next = (GetCheck(index) + 1) % 3;
  SetCheck(index, next);
  // The parent learns of the change through WM_COMMAND with the control id in the low word,
  // CLBN_CHKCHANGE in the high word and this window's handle in lParam.
  if (CWnd* parent = GetParent())
    parent->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID()), CLBN_CHKCHANGE), reinterpret_cast<LPARAM>(m_hWnd));
}

void CCheckListBox::OnLButtonDown(UINT flags, CPoint point) {
  LRESULT hit = SendMessage(LB_ITEMFROMPOINT, 0, MAKELPARAM(static_cast<WORD>(point.x), static_cast<WORD>(point.y)));
  // The high word of the LB_ITEMFROMPOINT result is nonzero when the point lies outside the client
  // area, so only a hit on a row inside the 16-px strip toggles; the base handler still runs
  // afterwards for selection.
  if (!HIWORD(static_cast<DWORD>(hit)) && point.x < kCheckBoxWidth) Toggle(LOWORD(static_cast<DWORD>(hit)));
  CListBox::OnLButtonDown(flags, point);
}

void CCheckListBox::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  // With no selection GetCurSel gives a negative index, which Toggle's range check ignores.
  if (key == VK_SPACE) Toggle(GetCurSel());
  CListBox::OnKeyDown(key, repeat, flags);
}

void CCheckListBox::MeasureItem(LPMEASUREITEMSTRUCT measure) { measure->itemHeight = 16; }

void CCheckListBox::DrawItem(LPDRAWITEMSTRUCT draw) {
  // A negative itemID means there is no item to draw, so nothing is painted.
  if (!draw || static_cast<int>(draw->itemID) < 0) return;
  HDC dc = draw->hDC;
  RECT row = draw->rcItem;
  bool selected = (draw->itemState & ODS_SELECTED) != 0;
  FillRect(dc, &row, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  // A 12-px box centred in the row: a row from top 0 to bottom 16 gives top (16 - 12) / 2 = 2,
  // bottom 14, spanning left+2 to left+14.
  RECT box{row.left + 2, row.top + (row.bottom - row.top - 12) / 2, row.left + 14, 0};
  box.bottom = box.top + 12;
  FillRect(dc, &box, GetSysColorBrush(COLOR_WINDOW));
  FrameRect(dc, &box, GetSysColorBrush(COLOR_BTNSHADOW));
  int check = GetCheck(static_cast<int>(draw->itemID));
  if (check) {
    RECT mark = box;
    // The mark is the box shrunk by 3 px on each side, 6 by 6; state 1 uses the text colour, any
    // other nonzero state the shadow colour.
    InflateRect(&mark, -3, -3);
    FillRect(dc, &mark, GetSysColorBrush(check == 1 ? COLOR_WINDOWTEXT : COLOR_BTNSHADOW));
  }
  CString text;
  GetText(static_cast<int>(draw->itemID), text);
  RECT label{row.left + kCheckBoxWidth + 2, row.top, row.right, row.bottom};
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  ::DrawText(dc, text, -1, &label, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}
