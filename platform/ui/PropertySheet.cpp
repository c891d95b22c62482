// Property sheets and pages, and the tab control's framework class.
#include "platform/ui/PropertySheet.h"

#include <algorithm>
#include <cstdio>

#include "platform/ui/MessageBox.h"
#include "platform/ui/WinApp.h"

namespace {

// Pixel layout shared by MakeFrame and DoModal, which must agree. For example, pageHeight 200
// gives a client height of 7+24+200+21+23+7 = 282, ending one margin below the buttons that
// MakeFrame places.
constexpr int kMargin = 7;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kTabStrip = 24;

// With the origin at 0,0, right and bottom hold the page's width and height.
RECT PagePixels(const qh::ui::DialogTemplate& page) { return qh::ui::DialogUnitsToPixels(0, 0, page.cx, page.cy); }

}  // namespace

// ---- CPropertyPage -----------------------------------------------------------------------------------
CPropertyPage::CPropertyPage(UINT templateId, UINT captionId) : CDialog(templateId), captionId_(captionId) {}

BOOL CPropertyPage::OnSetActive() { return TRUE; }
// UpdateData(TRUE) pulls control values into members. If it fails, the sheet stays on the page.
BOOL CPropertyPage::OnKillActive() { return UpdateData(TRUE); }
// OnOK is empty here, so a page applies nothing unless it overrides OnApply or OnOK.
BOOL CPropertyPage::OnApply() {
  OnOK();
  return TRUE;
}
void CPropertyPage::OnOK() {}
void CPropertyPage::OnCancel() {}
void CPropertyPage::OnReset() { OnCancel(); }
BOOL CPropertyPage::OnQueryCancel() { return TRUE; }

void CPropertyPage::SetModified(BOOL changed) {
  // Does nothing before the page is made, since CreatePage sets sheet_. Passing FALSE disables
  // Apply for the whole sheet, even if other pages still have changes.
  if (sheet_) sheet_->EnableApply(changed != FALSE);
}

// The sheet handles Enter, Escape and Tab for its pages.
BOOL CPropertyPage::PreTranslateMessage(MSG*) { return FALSE; }

CString CPropertyPage::GetCaption() const {
  CString caption;
  // The caption comes from the string resource first, then from the template's caption, and is
  // otherwise empty.
  if (captionId_ && caption.LoadString(captionId_)) return caption;
  if (auto found = qh::ui::FindDialogTemplate(m_nTemplateId)) return CString(found->caption);
  return caption;
}

BOOL CPropertyPage::CreatePage(CPropertySheet& sheet, const RECT& area) {
  std::optional<qh::ui::DialogTemplate> found = qh::ui::FindDialogTemplate(m_nTemplateId);
  if (!found) {
    std::fprintf(stderr, "property page template %u is not registered\n", m_nTemplateId);
    return FALSE;
  }
  qh::ui::DialogTemplate page = *found;
  // Removes the popup and frame styles and adds WS_CHILD, so the template becomes a frameless
  // child. Because WS_VISIBLE is removed too, the page stays hidden until Activate shows it.
  page.style = (page.style & ~static_cast<DWORD>(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE | WS_THICKFRAME |
                                                 WS_BORDER | WS_DLGFRAME)) |
               WS_CHILD;
  page.x = page.y = 0;
  // Set before the window is made, so SetModified reaches the sheet from then on.
  sheet_ = &sheet;
  if (!CreateFromTemplate(page, sheet.m_hWnd, false)) return FALSE;
  MoveWindow(area.left, area.top, area.right - area.left, area.bottom - area.top, FALSE);
  return TRUE;
}

// ---- CPropertySheet ----------------------------------------------------------------------------------
BEGIN_MESSAGE_MAP(CPropertySheet, CWnd)
ON_WM_CLOSE()
END_MESSAGE_MAP()

CPropertySheet::CPropertySheet(UINT captionId, CWnd* parent, UINT selectPage) : parent_(parent) {
  caption_.LoadString(captionId);
  m_psh.nStartPage = selectPage;
}

CPropertySheet::CPropertySheet(LPCSTR caption, CWnd* parent, UINT selectPage) : caption_(caption), parent_(parent) {
  m_psh.nStartPage = selectPage;
}

void CPropertySheet::AddPage(CPropertyPage* page) {
  if (!page) return;
  pages_.push_back(page);
  // Before the sheet window exists, MakeFrame adds the tab instead. Adding the same page twice is
  // not checked.
  if (tabs_.m_hWnd) tabs_.InsertItem(static_cast<int>(pages_.size()) - 1, page->GetCaption());
}

void CPropertySheet::RemovePage(CPropertyPage* page) {
  // Destroys the page's window but not the page object, and does not ask the page to be left. For
  // example, with pages A, B and C where C is active, removing B moves active_ to 1. Removing the
  // active C instead activates min(2, 1) = 1.
  int index = GetPageIndex(page);
  if (index < 0) return;
  if (page->m_hWnd) page->DestroyWindow();
  pages_.erase(pages_.begin() + index);
  if (tabs_.m_hWnd) tabs_.DeleteItem(index);
  if (active_ == index) {
    active_ = -1;
    if (!pages_.empty() && m_hWnd) Activate(std::min<int>(index, static_cast<int>(pages_.size()) - 1));
  } else if (active_ > index) {
    --active_;
  }
}

CPropertyPage* CPropertySheet::GetPage(int index) const {
  return index >= 0 && index < static_cast<int>(pages_.size()) ? pages_[index] : nullptr;
}
CPropertyPage* CPropertySheet::GetActivePage() const { return GetPage(active_); }
int CPropertySheet::GetPageIndex(CPropertyPage* page) const {
  auto it = std::find(pages_.begin(), pages_.end(), page);
  return it == pages_.end() ? -1 : static_cast<int>(it - pages_.begin());
}

void CPropertySheet::SetTitle(LPCSTR title) {
  caption_ = title;
  if (m_hWnd) SetWindowText(title);
}

// Before DoModal, this only records the start page. Afterwards, the current page may refuse to be
// left.
BOOL CPropertySheet::SetActivePage(int index) {
  if (index < 0 || index >= GetPageCount()) return FALSE;
  if (!m_hWnd) {
    m_psh.nStartPage = static_cast<UINT>(index);
    return TRUE;
  }
  if (index == active_) return TRUE;
  if (!LeaveActivePage()) return FALSE;
  return Activate(index) ? TRUE : FALSE;
}

bool CPropertySheet::Activate(int index) {
  CPropertyPage* page = GetPage(index);
  if (!page) return false;
  // Keys that walk the tabs leave the keyboard on the tab strip (a page made now would take it); otherwise
  // it goes into the page.
  const bool onTabs = ::GetFocus() == tabs_.m_hWnd && tabs_.m_hWnd;
  // The page is made and asked OnSetActive before the old page is hidden. A refusal therefore
  // leaves the old page shown and active_ unchanged.
  if (!page->m_hWnd && !page->CreatePage(*this, pageArea_)) return false;
  if (!page->OnSetActive()) return false;
  if (CPropertyPage* old = GetActivePage(); old && old != page && old->m_hWnd) old->ShowWindow(SW_HIDE);
  active_ = index;
  tabs_.SetCurSel(index);
  // The page lies over the tab control's display area: it must be above it to take the clicks.
  page->BringWindowToTop();
  page->ShowWindow(SW_SHOW);
  if (onTabs)
    tabs_.SetFocus();
  else if (CWnd* first = page->GetNextDlgTabItem(nullptr))
    qh::ui::FocusDialogItem(first->m_hWnd);
  return true;
}

bool CPropertySheet::LeaveActivePage() {
  CPropertyPage* page = GetActivePage();
  // Succeeds when no page is active or the active page was never made.
  return !page || !page->m_hWnd || page->OnKillActive();
}

bool CPropertySheet::ApplyAll() {
  if (!LeaveActivePage()) return false;
  for (CPropertyPage* page : pages_) {
    if (!page->m_hWnd) continue;  // a page never shown has nothing to apply
    if (!page->OnApply()) {
      // The first refusing page is brought forward and applying stops, so pages after it are not
      // applied and Apply stays enabled.
      Activate(GetPageIndex(page));
      return false;
    }
  }
  EnableApply(false);
  return true;
}

void CPropertySheet::Cancel() {
  for (CPropertyPage* page : pages_)
    if (page->m_hWnd && !page->OnQueryCancel()) return;
  for (CPropertyPage* page : pages_)
    if (page->m_hWnd) page->OnReset();
  EndDialog(IDCANCEL);
}

void CPropertySheet::EnableApply(bool enable) {
  if (apply_.m_hWnd) apply_.EnableWindow(enable ? TRUE : FALSE);
}

// EndModalLoop stores the result that DoModal returns.
void CPropertySheet::EndDialog(int result) { EndModalLoop(result); }

BOOL CPropertySheet::PressButton(int button) {
  switch (button) {
    // Posted, not sent, so the action runs after the current handler returns.
    case PSBTN_OK: return PostMessage(WM_COMMAND, IDOK);
    case PSBTN_CANCEL: return PostMessage(WM_COMMAND, IDCANCEL);
    case PSBTN_APPLYNOW: return PostMessage(WM_COMMAND, ID_APPLY_NOW);
    default: return FALSE;
  }
}

BOOL CPropertySheet::OnInitDialog() { return TRUE; }

BOOL CPropertySheet::OnCommand(WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case IDOK:
      // The sheet closes only if every made page applied.
      if (ApplyAll()) EndDialog(IDOK);
      return TRUE;
    case IDCANCEL: Cancel(); return TRUE;
    case ID_APPLY_NOW: ApplyAll(); return TRUE;
    default: return CWnd::OnCommand(wParam, lParam);
  }
}

BOOL CPropertySheet::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  auto* header = reinterpret_cast<NMHDR*>(lParam);
  if (header && header->hwndFrom == tabs_.m_hWnd) {
    if (header->code == TCN_SELCHANGING) {
      *result = LeaveActivePage() ? FALSE : TRUE;  // TRUE keeps the current tab
      return TRUE;
    }
    if (header->code == TCN_SELCHANGE) {
      int wanted = tabs_.GetCurSel();
      // If the new page cannot be activated, the strip is put back on the active tab.
      if (!Activate(wanted)) tabs_.SetCurSel(active_);
      *result = 0;
      return TRUE;
    }
  }
  return CWnd::OnNotify(wParam, lParam, result);
}

void CPropertySheet::OnClose() { Cancel(); }

BOOL CPropertySheet::PreTranslateMessage(MSG* msg) {
  // Messages for windows outside the sheet pass through untouched.
  if (msg->hwnd != m_hWnd && !::IsChild(m_hWnd, msg->hwnd)) return FALSE;
  // The mnemonics of the active page's controls and of the sheet's own buttons.
  if (qh::ui::HandleDialogMnemonic(m_hWnd, msg)) return TRUE;
  if (msg->message != WM_KEYDOWN) return FALSE;
  if (TurnPageByKey(msg->wParam)) return TRUE;
  HWND focus = ::GetFocus();
  const LRESULT code = qh::ui::FocusKeyCode(m_hWnd, msg);
  // A focused control that asks for all keys gets Enter, Escape and Tab itself.
  if (code & DLGC_WANTALLKEYS) return FALSE;
  switch (msg->wParam) {
    case VK_ESCAPE: SendMessage(WM_COMMAND, IDCANCEL); return TRUE;
    case VK_RETURN:
      // Enter clicks a focused push button through its own parent (a page or the sheet). Otherwise
      // it acts as OK.
      if (focus && (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) && ::IsWindowEnabled(focus))
        ::SendMessage(::GetParent(focus), WM_COMMAND, MAKEWPARAM(static_cast<WORD>(::GetDlgCtrlID(focus)), BN_CLICKED),
                      reinterpret_cast<LPARAM>(focus));
      else
        SendMessage(WM_COMMAND, IDOK);
      return TRUE;
    case VK_TAB:
      if (code & DLGC_WANTTAB) return FALSE;
      // Through the active page's controls, the tab strip and the sheet's buttons, as one dialog.
      qh::ui::FocusDialogItem(qh::ui::NextTabItem(m_hWnd, focus, (::GetKeyState(VK_SHIFT) & 0x8000) != 0));
      return TRUE;
    default: return FALSE;
  }
}

// Ctrl+Tab and Ctrl+PageDown go to the next page, Ctrl+Shift+Tab and Ctrl+PageUp to the previous one,
// round from the last to the first and back, wherever the focus is on the sheet: the way a tab click
// goes, so a page that refuses to be left keeps the sheet on it.
bool CPropertySheet::TurnPageByKey(WPARAM key) {
  // Only Ctrl without Alt turns pages.
  if (!(::GetKeyState(VK_CONTROL) & 0x8000) || (::GetKeyState(VK_MENU) & 0x8000)) return false;
  int step = 0;
  if (key == VK_TAB) step = (::GetKeyState(VK_SHIFT) & 0x8000) ? -1 : 1;
  else if (key == VK_NEXT) step = 1;
  else if (key == VK_PRIOR) step = -1;
  if (step == 0) return false;
  const int count = GetPageCount();
  // For example, with 3 pages, Ctrl+Tab on page 2 gives (2+1+3)%3 = 0, and Ctrl+Shift+Tab on page
  // 0 gives 2. The key is consumed even when there is nothing to turn.
  if (count > 1 && active_ >= 0) SetActivePage((active_ + step + count) % count);
  return true;
}

// The sheet's own controls: the tab strip over the page area, OK, Cancel and (unless left out) Apply below.
void CPropertySheet::MakeFrame(int clientWidth, int pageWidth, int pageHeight) {
  auto font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  RECT tabArea{kMargin, kMargin, kMargin + pageWidth + 2 * kMargin, kMargin + kTabStrip + pageHeight + 2 * kMargin};
  tabs_.Create(WS_VISIBLE | WS_TABSTOP, tabArea, this, AFX_IDC_TAB_CONTROL);
  tabs_.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font));
  // The page sits one margin inside the tab control's left edge and just under the strip.
  pageArea_ = RECT{2 * kMargin, kMargin + kTabStrip + kMargin, 2 * kMargin + pageWidth, kMargin + kTabStrip + kMargin + pageHeight};
  for (int i = 0; i < GetPageCount(); ++i) tabs_.InsertItem(i, pages_[i]->GetCaption());
  // The buttons stand at the right, OK, Cancel, Apply from left to right, and are made in that order:
  // it is their tab order.
  const int buttonTop = tabArea.bottom + kMargin;
  const bool withApply = !(m_psh.dwFlags & PSH_NOAPPLYNOW);
  // The button row ends one margin before the right edge. For example, a client width of 300 with
  // Apply gives 300-7-246+7 = 54, so the buttons start at 54, 136 and 218, and the last ends at
  // 293.
  int left = clientWidth - kMargin - (withApply ? 3 : 2) * (kButtonWidth + kMargin) + kMargin;
  auto place = [&] {
    CRect rect(left, buttonTop, left + kButtonWidth, buttonTop + kButtonHeight);
    left += kButtonWidth + kMargin;
    return rect;
  };
  ok_.Create("OK", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, place(), this, IDOK);
  cancel_.Create("Cancel", WS_VISIBLE | WS_TABSTOP, place(), this, IDCANCEL);
  if (withApply) apply_.Create("&Apply", WS_VISIBLE | WS_TABSTOP | WS_DISABLED, place(), this, ID_APPLY_NOW);
  // apply_ has no window when Apply is left out, so it is skipped.
  for (CButton* button : {&ok_, &cancel_, &apply_})
    if (button->m_hWnd) button->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font));
}

INT_PTR CPropertySheet::DoModal() {
  if (pages_.empty()) return -1;
  // The page area holds the largest page.
  int pageWidth = 0, pageHeight = 0;
  for (CPropertyPage* page : pages_) {
    auto found = qh::ui::FindDialogTemplate(page->m_nTemplateId);
    if (!found) {
      std::fprintf(stderr, "property page template %u is not registered\n", page->m_nTemplateId);
      return -1;
    }
    RECT size = PagePixels(*found);
    pageWidth = std::max<int>(pageWidth, size.right);
    pageHeight = std::max<int>(pageHeight, size.bottom);
  }
  // The tab control's width, pageWidth + 2·kMargin, plus one margin on each side.
  int clientWidth = pageWidth + 4 * kMargin;
  int clientHeight = kMargin + kTabStrip + pageHeight + 3 * kMargin + kButtonHeight + kMargin;
  HWND owner = qh::ui::ModalOwner(parent_ ? parent_->m_hWnd : nullptr);
  m_nFlags |= WF_CONTINUEMODAL;
  // Reset so a loop that ends without EndDialog returns -1 rather than an earlier run's result.
  m_nModalResult = -1;
  const bool ran = qh::ui::RunModalWindow(*this, owner, [&] {
    if (!CreateEx(WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT, WC_DIALOG, caption_, WS_POPUP | WS_CAPTION | WS_SYSMENU, 0,
                  0, clientWidth + 6, clientHeight + 6 + 19, owner, nullptr))
      return false;
    MakeFrame(clientWidth, pageWidth, pageHeight);
    CenterWindow();
    OnInitDialog();
    // The start page is clamped to the last page. If that page refuses, page 0 is tried.
    int start = std::min<int>(static_cast<int>(m_psh.nStartPage), GetPageCount() - 1);
    if (!Activate(start)) Activate(0);
    if (GetActivePage())
      if (CWnd* first = GetActivePage()->GetNextDlgTabItem(nullptr)) qh::ui::FocusDialogItem(first->m_hWnd);
    return true;
  });
  // Reset so the sheet no longer reports an active page once the modal run is over.
  active_ = -1;
  if (!ran) return -1;
  return m_nModalResult;
}
