// The dialog keyboard's table by control kind, run headless (keys injected) and on a display (keys from
// xdotool): one dialog with a control of each kind, the keys pressed and what the dialog then shows;
// and a message box's buttons with the keys that answer them.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/ui/Dialog.h"

namespace qh::ui::test {

constexpr UINT kKeysDialog = 931;

inline const char* kKeysTemplate = R"(
DIALOG 931 "Keys" 0 0 240 160 STYLE 0x80C80000
  CONTROL 2001 Static "&Name:" 0x50000000 10 10 40 10
  CONTROL 2002 Edit "" 0x50810080 50 8 100 14
  CONTROL 2003 Button "&Loud" 0x50010003 10 28 60 12
  CONTROL 2004 Button "&Quiet" 0x50030009 10 44 60 12
  CONTROL 2005 Button "&Rock" 0x50000009 80 44 60 12
  CONTROL 2006 Static "&Songs:" 0x50000000 10 62 40 10
  CONTROL 2007 ListBox "" 0x50A10001 50 60 100 40
  CONTROL 2008 Button "&Media" 0x50020007 10 104 150 34
  CONTROL 2009 Edit "" 0x50810080 20 116 60 14
  CONTROL 2010 Button "&Play" 0x50010000 170 8 60 14
  CONTROL 2011 Button "Rock && Roll" 0x50010000 170 28 60 14
  CONTROL 1 Button "OK" 0x50010001 170 120 60 14
  CONTROL 2 Button "Cancel" 0x50010000 170 138 60 14
END
)";

// A modeless dialog (the kind a program keeps open beside its main window) that records the clicks
// its buttons report.
class KeysDialog : public CDialog {
 public:
  std::vector<int> clicks;

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    if (HIWORD(wParam) == BN_CLICKED && lParam) {
      clicks.push_back(LOWORD(wParam));
      return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
  }
  void DoDataExchange(CDataExchange*) override {}
};

// Keys as xdotool names them: "alt+p" holds Alt over P, "p" is the letter alone, "Return", "Escape".
struct KeyCase {
  const char* what;
  int focus;         // the control that has the focus before the keys
  const char* keys;
  int clicked;       // the control whose click the dialog hears (0: none)
  int focusAfter;
  int checked = 0;   // a button checked afterwards
  int unchecked = 0; // a button no longer checked
  const char* typed = "";  // the name field's text afterwards
  int disabled = 0;  // a control disabled before the keys
};
inline void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.what << " (" << c.keys << ")"; }

inline const KeyCase kKeyCases[] = {
    {"ButtonAltLetter", 1, "alt+p", 2010, 1},
    {"ButtonBareLetter", 1, "p", 2010, 1},
    {"ButtonAltLetterFromATextField", 2002, "alt+p", 2010, 2002},
    {"BareLetterInATextFieldIsTyped", 2002, "p", 0, 2002, 0, 0, "p"},
    {"CheckBoxAltLetter", 1, "alt+l", 2003, 2003, 2003},
    {"CheckBoxBareLetter", 2010, "l", 2003, 2003, 2003},
    {"RadioAltLetter", 1, "alt+r", 2005, 2005, 2005, 2004},
    {"LabelBeforeAnEdit", 1, "alt+n", 0, 2002},
    {"LabelBeforeAList", 1, "alt+s", 0, 2007},
    {"BareLetterInAListIsTheLists", 2007, "p", 0, 2007},
    {"GroupBox", 1, "alt+m", 0, 2009},
    {"LetterOfNoControl", 1, "alt+z", 0, 1},
    {"DisabledButton", 1, "alt+p", 0, 1, 0, 0, "", 2010},
};

// Makes the table's dialog, shown and active, with the case's focus; false when it could not be made.
inline bool OpenKeysDialog(KeysDialog& dialog, const KeyCase& c) {
  std::string error;
  if (!qh::ui::LoadDialogTemplates(kKeysTemplate, &error) || !dialog.Create(kKeysDialog)) return false;
  dialog.SendDlgItemMessage(2007, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Night Ferry"));
  dialog.SendDlgItemMessage(2007, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Pale Harbour"));
  dialog.CheckDlgButton(2004, BST_CHECKED);
  if (c.disabled) dialog.GetDlgItem(c.disabled)->EnableWindow(FALSE);
  dialog.ShowWindow(SW_SHOW);
  ::SetActiveWindow(dialog.m_hWnd);
  dialog.GetDlgItem(c.focus)->SetFocus();
  return true;
}

// Whether the dialog shows what the case's keys should bring.
inline bool KeysResultShown(KeysDialog& dialog, const KeyCase& c) {
  CString typed;
  dialog.GetDlgItemText(2002, typed);
  return dialog.clicks == (c.clicked ? std::vector<int>{c.clicked} : std::vector<int>{}) &&
         ::GetDlgCtrlID(::GetFocus()) == c.focusAfter && (!c.checked || dialog.IsDlgButtonChecked(c.checked) == 1u) &&
         (!c.unchecked || dialog.IsDlgButtonChecked(c.unchecked) == 0u) && typed == CString(c.typed);
}

// What the dialog shows after the case's keys.
inline void ExpectKeysResult(KeysDialog& dialog, const KeyCase& c) {
  EXPECT_EQ(dialog.clicks, c.clicked ? std::vector<int>{c.clicked} : std::vector<int>{});
  EXPECT_EQ(::GetDlgCtrlID(::GetFocus()), c.focusAfter);
  if (c.checked) {
    EXPECT_EQ(dialog.IsDlgButtonChecked(c.checked), 1u);
  }
  if (c.unchecked) {
    EXPECT_EQ(dialog.IsDlgButtonChecked(c.unchecked), 0u);
  }
  CString typed;
  dialog.GetDlgItemText(2002, typed);
  EXPECT_EQ(typed, CString(c.typed));
}

// A message box's buttons and the keys that answer them.
struct BoxCase {
  const char* what;
  UINT type;
  const char* keys;
  int answer;
};
inline void PrintTo(const BoxCase& c, std::ostream* out) { *out << c.what << " (" << c.keys << ")"; }

inline const BoxCase kBoxCases[] = {
    {"YesLetter", MB_YESNO, "y", IDYES},
    {"NoLetter", MB_YESNO, "n", IDNO},
    {"AltYes", MB_YESNO | MB_DEFBUTTON2, "alt+y", IDYES},
    {"AltNo", MB_YESNO, "alt+n", IDNO},
    {"RetryLetter", MB_RETRYCANCEL, "r", IDRETRY},
    {"OkIsEnter", MB_OKCANCEL, "Return", IDOK},
    {"CancelIsEscape", MB_OKCANCEL, "Escape", IDCANCEL},
    {"EscapeOnYesNoCancel", MB_YESNOCANCEL, "Escape", IDCANCEL},
};

// The answer a box gives when its keys were lost and a guard timer ended it.
constexpr int kNotAnswered = 999;
// Ends the modal box `box` with kNotAnswered after `ms`, should its keys be lost.
inline void GuardBox(CWnd& box, UINT ms) {
  ::SetTimer(box.m_hWnd, 0x6A, ms, [](HWND hWnd, UINT, UINT_PTR, DWORD) {
    if (auto* dialog = dynamic_cast<CDialog*>(CWnd::FromHandlePermanent(hWnd))) dialog->EndDialog(kNotAnswered);
  });
}

}  // namespace qh::ui::test
