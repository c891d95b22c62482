// The frame of dialog data exchange; the DDX_ and DDV_ functions build on it.
#include "platform/ui/DataExchange.h"

#include "platform/ui/Dialog.h"

HWND CDataExchange::PrepareCtrl(int id) {
  HWND control = ::GetDlgItem(m_pDlgWnd->m_hWnd, id);
  m_hWndLastControl = control;
  m_bEditLastControl = FALSE;
  return control;
}

HWND CDataExchange::PrepareEditCtrl(int id) {
  HWND control = PrepareCtrl(id);
  m_bEditLastControl = TRUE;
  return control;
}

void CDataExchange::Fail() {
  if (m_bSaveAndValidate && m_hWndLastControl && ::IsWindow(m_hWndLastControl)) {
    // A field that refused its text is given the keyboard with that text selected, to be typed over.
    if (m_bEditLastControl) qh::ui::FocusDialogItem(m_hWndLastControl);
    else ::SetFocus(m_hWndLastControl);
  }
  throw DataExchangeFailure{};
}

void CWnd::DoDataExchange(CDataExchange*) {}

BOOL CWnd::UpdateData(BOOL saveAndValidate) {
  CDataExchange exchange(this, saveAndValidate);
  try {
    DoDataExchange(&exchange);
  } catch (const DataExchangeFailure&) {
    return FALSE;
  }
  return TRUE;
}
