// The menu window captures the mouse while it is open, so a press anywhere else reaches it and closes it,
// as menus do; losing the capture, or the focus to another window than the one the menu belongs to,
// closes it too.
#include "platform/ui/PopupMenuWindow.h"

#include <algorithm>

#include "platform/ui/Input.h"

namespace qh::ui {
namespace {

// Row heights and the text indent, in pixels. Measure, ItemRect and Paint all use them, so the
// rows that are painted and the rows that are hit-tested stay aligned only while the three agree.
constexpr int kItemHeight = 20;
constexpr int kSeparatorHeight = 8;
constexpr int kTextIndent = 24;
// Posted to itself from WM_KILLFOCUS rather than handled there, so the menu takes the keyboard
// back only after the focus change in progress has been processed.
constexpr UINT kTakeKeyboardBack = WM_USER + 1;  // the menu window's own

// One test, shared by clicks, Enter, mnemonics, arrow keys and painting: the item needs a nonzero
// id and must not be grayed, disabled, a separator or a submenu.
bool Choosable(const MenuItemView& item) {
  return item.id != 0 && !(item.state & (MF_GRAYED | MF_DISABLED | MF_SEPARATOR | MF_POPUP));
}

// Returns the uppercased character after the first '&', or 0 when there is no '&' or it is the
// last character. For example, "Save &As" gives 'A' and "Fish&" gives 0.
char Mnemonic(const std::string& text) {
  const std::size_t amp = text.find('&');
  if (amp == std::string::npos || amp + 1 >= text.size()) return 0;
  return static_cast<char>(std::toupper(static_cast<unsigned char>(text[amp + 1])));
}

// A one-shot menu window. Run sizes and places it, takes focus and capture, and spins a modal loop
// until Close ends it with a command id or 0.
class PopupMenuWindow : public CWnd {
 public:
  explicit PopupMenuWindow(const MenuRequest& request) : request_(request) {}

  UINT Run() {
    CSize size = Measure();
    CRect area(request_.point, size);
    // Alignment moves the rectangle away from the request point. For example, a 150×52 menu at
    // (400,300) with TPM_RIGHTALIGN spans x 250 to 400.
    if (request_.flags & TPM_RIGHTALIGN) area.OffsetRect(-size.cx, 0);
    if (request_.flags & TPM_CENTERALIGN) area.OffsetRect(-size.cx / 2, 0);
    if (request_.flags & TPM_BOTTOMALIGN) area.OffsetRect(0, -size.cy);
    // Owned by the window it belongs to, which is active again with the keyboard once the menu ends.
    HWND owner = request_.owner ? ::GetAncestor(request_.owner, GA_ROOT) : nullptr;
    // If creation fails, Run returns 0, the same result as a dismissed menu.
    if (!CreateEx(WS_EX_TOPMOST, AfxRegisterWndClass(CS_SAVEBITS), "", WS_POPUP | WS_BORDER, area, CWnd::FromHandle(owner), 0))
      return 0;
    ShowWindow(SW_SHOW);
    SetFocus();
    SetCapture();
    // Set only once focus and capture are held, so the WM_KILLFOCUS and WM_CAPTURECHANGED rules
    // cannot close the menu while it is still being opened.
    captured_ = true;
    RunModalLoop();
    // Cleared before releasing capture and destroying the window, because both cause capture and
    // focus notices that would otherwise reach Close again.
    captured_ = false;
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
    DestroyWindow();
    return chosen_;
  }

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    switch (message) {
      case WM_PAINT: Paint(); return 0;
      case WM_ERASEBKGND: return 1;
      case WM_MOUSEMOVE: Highlight(ItemAt(CPoint(lParam))); return 0;
      case WM_LBUTTONDOWN:
      case WM_RBUTTONDOWN:
        // Because of the capture, presses outside the window arrive here too, in client
        // coordinates. Only a press outside the window closes the menu; a press on a separator
        // inside it does nothing.
        if (ItemAt(CPoint(lParam)) < 0 && !InsideWindow(CPoint(lParam))) Close(0);
        return 0;
      case WM_LBUTTONUP:
      case WM_RBUTTONUP: {
        const int index = ItemAt(CPoint(lParam));
        // A choice is made on release, not on press. Releasing over a grayed item, a separator or
        // outside the menu leaves it open.
        if (index >= 0 && Choosable(request_.items[index])) Close(request_.items[index].id);
        return 0;
      }
      case WM_KEYDOWN: Key(static_cast<UINT>(wParam)); return 0;
      case WM_CHAR: Letter(static_cast<char>(wParam)); return 0;
      case WM_CAPTURECHANGED:
        // lParam is the window gaining the capture. Losing the capture to any other window
        // dismisses the menu with 0.
        if (captured_ && reinterpret_cast<HWND>(lParam) != m_hWnd) Close(0);
        return 0;
      case WM_KILLFOCUS:
        // The program moving its focus within the window the menu belongs to (a timer's SetFocus) leaves
        // the menu open with the keyboard; that control has the focus again once the menu ends, as its
        // window's last one. Any other window taking the keyboard closes the menu.
        if (!captured_) return 0;
        if (WithinOwner(reinterpret_cast<HWND>(wParam))) PostMessage(kTakeKeyboardBack);
        else Close(0);
        return 0;
      case kTakeKeyboardBack:
        // captured_ is checked again because the menu may have closed between the post and its
        // delivery.
        if (captured_ && ::GetFocus() != m_hWnd) SetFocus();
        return 0;
      default: break;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }

 private:
  // Width is at least 120, or the widest text (with '&' removed) plus the indent on both sides.
  // For example, two items and one separator give a height of 2+20+20+8 = 50, returned as 52.
  CSize Measure() {
    CClientDC dc(nullptr);
    CFont* old = dc.SelectObject(CFont::FromHandle(static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT))));
    int width = 120, height = 2;
    for (const MenuItemView& item : request_.items) {
      if (item.state & MF_SEPARATOR) {
        height += kSeparatorHeight;
        continue;
      }
      CString text = item.text;
      text.Remove('&');
      width = std::max<int>(width, dc.GetTextExtent(text).cx + kTextIndent * 2);
      height += kItemHeight;
    }
    dc.SelectObject(old);
    return CSize(width + 2, height + 2);
  }

  // Sums the heights of every preceding row, starting 1 pixel inside the client area. Each call
  // costs O(index), so ItemAt and Paint grow with the square of the item count.
  CRect ItemRect(int index) const {
    CRect client;
    GetClientRect(&client);
    int top = 1;
    for (int i = 0; i < index; ++i) top += (request_.items[i].state & MF_SEPARATOR) ? kSeparatorHeight : kItemHeight;
    const int height = (request_.items[index].state & MF_SEPARATOR) ? kSeparatorHeight : kItemHeight;
    return CRect(1, top, client.right - 1, top + height);
  }

  // Separators are never returned: hovering one clears the highlight, and clicking one does
  // nothing.
  int ItemAt(CPoint point) const {
    for (int i = 0; i < static_cast<int>(request_.items.size()); ++i)
      if (ItemRect(i).PtInRect(point) && !(request_.items[i].state & MF_SEPARATOR)) return i;
    return -1;
  }

  // Compares top-level ancestors. The result is false when either window is null, so focus going
  // to no window, or a menu without an owner, leads to closing.
  bool WithinOwner(HWND window) const {
    return window && request_.owner && ::GetAncestor(window, GA_ROOT) == ::GetAncestor(request_.owner, GA_ROOT);
  }

  bool InsideWindow(CPoint point) const {
    CRect client;
    GetClientRect(&client);
    return client.PtInRect(point) != FALSE;
  }

  void Highlight(int index) {
    if (index == hot_) return;
    hot_ = index;
    // No erase is needed, since WM_ERASEBKGND is swallowed and Paint fills the whole client area
    // itself.
    Invalidate(FALSE);
  }

  void Key(UINT key) {
    const int count = static_cast<int>(request_.items.size());
    // Walks cyclically for at most count steps, stopping at the first choosable item. For example,
    // with 4 items and hot_ -1, Down tries index 0; from index 3, it wraps to 0. If no item is
    // choosable, the highlight stays as it was.
    auto step = [&](int direction) {
      for (int n = 0, i = hot_; n < count; ++n) {
        i = (i + direction + count) % count;
        if (Choosable(request_.items[i])) return Highlight(i);
      }
    };
    if (key == VK_ESCAPE) Close(0);
    else if (key == VK_DOWN) step(1);
    else if (key == VK_UP) step(hot_ < 0 ? 0 : -1);
    else if (key == VK_RETURN && hot_ >= 0 && Choosable(request_.items[hot_])) Close(request_.items[hot_].id);
  }

  // The first choosable item, in order, whose mnemonic matches the key wins, ignoring case. Later
  // items with the same letter are never reached.
  void Letter(char ch) {
    const char wanted = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    for (const MenuItemView& item : request_.items)
      if (Choosable(item) && Mnemonic(item.text) == wanted) return Close(item.id);
  }

  void Close(UINT command) {
    // Once the loop is ending, ContinueModal is false. A second Close, for example one caused by
    // the teardown's capture loss, therefore keeps the first result.
    if (!ContinueModal()) return;
    chosen_ = command;
    captured_ = false;
    EndModalLoop(0);
  }

  void Paint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, GetSysColor(COLOR_MENU));
    CFont* old = dc.SelectObject(CFont::FromHandle(static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT))));
    dc.SetBkMode(TRANSPARENT);
    for (int i = 0; i < static_cast<int>(request_.items.size()); ++i) {
      const MenuItemView& item = request_.items[i];
      CRect rect = ItemRect(i);
      if (item.state & MF_SEPARATOR) {
        dc.FillSolidRect(rect.left + 4, rect.CenterPoint().y, rect.Width() - 8, 1, GetSysColor(COLOR_GRAYTEXT));
        continue;
      }
      // A highlighted item that is not choosable is drawn like any other row.
      const bool hot = i == hot_ && Choosable(item);
      if (hot) dc.FillSolidRect(&rect, GetSysColor(COLOR_HIGHLIGHT));
      dc.SetTextColor(!Choosable(item) ? GetSysColor(COLOR_GRAYTEXT)
                                       : GetSysColor(hot ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
      CRect text = rect;
      text.left += kTextIndent;
      dc.DrawText(CString(item.text), &text, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
      if (item.state & MF_CHECKED) {
        // The check mark is a 6×6 square to the left of the text indent, centred on the row.
        CRect mark(rect.left + 6, rect.CenterPoint().y - 3, rect.left + 12, rect.CenterPoint().y + 3);
        dc.FillSolidRect(&mark, GetSysColor(COLOR_MENUTEXT));
      }
    }
    dc.SelectObject(old);
  }

  // Held by reference: the request must outlive the window. This holds in RunPopupMenuWindow,
  // whose window is gone before it returns.
  const MenuRequest& request_;
  // Index of the highlighted row, or -1 for none.
  int hot_ = -1;
  UINT chosen_ = 0;
  bool captured_ = false;
};

}  // namespace

// Blocks until the menu closes, then returns the chosen command id, or 0 when it was dismissed or
// could not be created.
UINT RunPopupMenuWindow(const MenuRequest& request) {
  PopupMenuWindow window(request);
  return window.Run();
}

}  // namespace qh::ui
