/*
 * Builds the import file dialog with one extra check box from a dialog template held as text,
 * registered once per process. The constructor points the dialog at that template. OnInitDialog
 * copies m_bDeleteSource into the box, and OnFileNameOK copies it back when the user confirms.
 * DoModal turns a chooser failure into a message box and Failure() text.
 */
#include "recorder/capture/MyOpen.h"

#include <mutex>

#include "platform/ui/MessageBox.h"

namespace {

const char* const kTemplate = R"QHDLG(
DIALOG 166 "" 0 0 200 20 STYLE 0x50000000
  CONTROL 1046 Button "&Delete Source Audio File" 0x50010003 6 4 160 10
END
)QHDLG";

CString ChooserFailureText(DWORD error) {
  CString text;
  switch (error) {
    case FNERR_BUFFERTOOSMALL:
      text = "The file chooser could not hold the names of all the files selected, and nothing was taken. "
             "Select fewer files at a time.";
      break;
    case CDERR_FINDRESFAILURE: text = "The file chooser could not be opened: its form could not be made."; break;
    default: text.Format("The file chooser failed (error 0x%04lX), and nothing was taken.", static_cast<unsigned long>(error));
  }
  return text;
}

}  // namespace

bool RegisterOpenExtensionTemplate(std::string* error) {
  static std::once_flag once;
  static bool loaded = false;
  static std::string failure;
  // call_once runs the load a single time even across threads; its result and failure text are
  // kept for every later call.
  std::call_once(once, [] { loaded = qh::ui::LoadDialogTemplates(kTemplate, &failure); });
  if (!loaded && error != nullptr) *error = failure;
  return loaded;
}

CMyOpen::CMyOpen(BOOL openFileDialog, LPCSTR defaultExt, LPCSTR fileName, DWORD flags, LPCSTR filter, CWnd* parent)
    : CFileDialog(openFileDialog, defaultExt, fileName, flags | OFN_EXPLORER | OFN_ENABLETEMPLATE, filter, parent) {
  RegisterOpenExtensionTemplate();
  m_ofn.lpTemplateName = MAKEINTRESOURCE(IDD_OPEN_EXTENSION);
}

INT_PTR CMyOpen::DoModal() {
  m_failure.Empty();
  const INT_PTR result = CFileDialog::DoModal();
  // CommDlgExtendedError returns 0 when the user cancels, so a plain cancel shows no box.
  const DWORD error = result == IDOK ? 0 : CommDlgExtendedError();
  if (error != 0) {
    m_failure = ChooserFailureText(error);
    ::MessageBox(m_pParentWnd ? m_pParentWnd->GetSafeHwnd() : nullptr, m_failure.GetString(),
                 m_ofn.lpstrTitle ? m_ofn.lpstrTitle : "Open", MB_OK | MB_ICONEXCLAMATION);
  }
  return result;
}

BOOL CMyOpen::OnInitDialog() {
  CFileDialog::OnInitDialog();
  CheckDlgButton(IDC_DELETE_SOURCE, m_bDeleteSource ? BST_CHECKED : BST_UNCHECKED);
  return TRUE;
}

BOOL CMyOpen::OnFileNameOK() {
  m_bDeleteSource = IsDlgButtonChecked(IDC_DELETE_SOURCE) == BST_CHECKED ? TRUE : FALSE;
  // Returning FALSE lets the dialog accept the chosen names. The box is read only here, so a
  // cancel leaves m_bDeleteSource as it was.
  return FALSE;
}
