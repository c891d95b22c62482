/*
 * Routes remote-control keys to the chooser dialogs and gives them helpers for moving a list's
 * selection and finding the focused control. OnRemoteNavigation drops action ids outside the key
 * range before calling the subclass's OnRemoteKey.
 */
#include "jukebox/app/dialogs/RemoteChooserDlg.h"

BEGIN_MESSAGE_MAP(CRemoteChooserDlg, CDialog)
  ON_MESSAGE(jukebox::kMsgChooserRemoteKey, OnRemoteNavigation)
END_MESSAGE_MAP()

LRESULT CRemoteChooserDlg::OnRemoteNavigation(WPARAM action, LPARAM) {
  const int key = static_cast<int>(action);
  if (key >= kKeyUp && key <= kKeySelect) OnRemoteKey(key);
  // The reply is -1 for every action, handled or not.
  return -1;
}

void CRemoteChooserDlg::StepSelection(int controlId, int step) {
  CWnd* control = GetDlgItem(controlId);
  if (control == nullptr) return;
  char className[32] = {};
  ::GetClassName(control->m_hWnd, className, sizeof className);
  // The window class decides between combo-box and list-box messages. Any class other than
  // ComboBox gets list-box messages.
  const bool combo = CString(className).CompareNoCase("ComboBox") == 0;
  const int count = static_cast<int>(control->SendMessage(combo ? CB_GETCOUNT : LB_GETCOUNT));
  const int current = static_cast<int>(control->SendMessage(combo ? CB_GETCURSEL : LB_GETCURSEL));
  if (current < 0) return;
  const int next = current + step;
  // There is no wrap-around. For example, current 0 with step -1 gives -1, and the selection stays
  // put.
  if (next < 0 || next >= count) return;
  control->SendMessage(combo ? CB_SETCURSEL : LB_SETCURSEL, static_cast<WPARAM>(next));
}

int CRemoteChooserDlg::FocusedControlId() const {
  HWND focus = ::GetFocus();
  // Returns 0 when nothing has the focus, when the dialog itself has it, or when the focus is
  // outside the dialog.
  if (focus == nullptr || focus == m_hWnd || !::IsChild(m_hWnd, focus)) return 0;
  // A drop-down list's own edit or list belongs to its combo box.
  while (::GetParent(focus) != m_hWnd && ::GetParent(focus) != nullptr) focus = ::GetParent(focus);
  return ::GetDlgCtrlID(focus);
}
