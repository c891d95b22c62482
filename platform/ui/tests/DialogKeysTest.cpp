// The dialog keyboard by control kind: mnemonics (Alt+letter, and the bare letter where the focus
// types no characters) on push buttons, check boxes, radio buttons, labels before fields and lists,
// group boxes, and a message box's buttons; the rules a modal window keeps with its owner.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

#include "platform/ui/DisplayLink.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/gdi/Snapshot.h"
#include "platform/ui/tests/UiTestSupport.h"
#include "platform/ui/Dialog.h"

using namespace qh::ui::test;
using qh::ui::InjectKey;

namespace {

constexpr UINT kKeysDialog = 931;

const char* kKeysTemplate = R"(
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

// Presses keys as a person does: "alt+p" holds Alt over P, "p" is the letter alone, "return" and
// "escape" the keys of those names.
void Press(const std::string& keys) {
  if (keys == "return" || keys == "escape") {
    const UINT key = keys == "return" ? VK_RETURN : VK_ESCAPE;
    InjectKey(key, true);
    InjectKey(key, false);
    return;
  }
  const bool alt = keys.rfind("alt+", 0) == 0;
  const char letter = keys.back();
  const UINT key = static_cast<UINT>(std::toupper(static_cast<unsigned char>(letter)));
  if (alt) InjectKey(VK_MENU, true);
  InjectKey(key, true, letter);
  InjectKey(key, false);
  if (alt) InjectKey(VK_MENU, false);
}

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

void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.what << " (" << c.keys << ")"; }

class DialogKeys : public ::testing::TestWithParam<KeyCase> {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(qh::ui::LoadDialogTemplates(kKeysTemplate, &error)) << error;
  }
};

TEST_P(DialogKeys, AMnemonicActsOnItsControlAsTheKindOfControlWants) {
  const KeyCase& c = GetParam();
  KeysDialog dialog;
  ASSERT_TRUE(dialog.Create(kKeysDialog));
  dialog.SendDlgItemMessage(2007, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Night Ferry"));
  dialog.SendDlgItemMessage(2007, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Pale Harbour"));
  dialog.CheckDlgButton(2004, BST_CHECKED);
  if (c.disabled) dialog.GetDlgItem(c.disabled)->EnableWindow(FALSE);
  dialog.ShowWindow(SW_SHOW);
  ::SetActiveWindow(dialog.m_hWnd);
  dialog.GetDlgItem(c.focus)->SetFocus();
  PumpPending();
  dialog.clicks.clear();

  Press(c.keys);
  PumpPending();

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
  dialog.DestroyWindow();
}

INSTANTIATE_TEST_SUITE_P(
    ByControlKind, DialogKeys,
    ::testing::Values(KeyCase{"ButtonAltLetter", 1, "alt+p", 2010, 1},
                      KeyCase{"ButtonBareLetter", 1, "p", 2010, 1},
                      KeyCase{"ButtonAltLetterFromATextField", 2002, "alt+p", 2010, 2002},
                      KeyCase{"BareLetterInATextFieldIsTyped", 2002, "p", 0, 2002, 0, 0, "p"},
                      KeyCase{"CheckBoxAltLetter", 1, "alt+l", 2003, 2003, 2003},
                      KeyCase{"CheckBoxBareLetter", 2010, "l", 2003, 2003, 2003},
                      KeyCase{"RadioAltLetter", 1, "alt+r", 2005, 2005, 2005, 2004},
                      KeyCase{"LabelBeforeAnEdit", 1, "alt+n", 0, 2002},
                      KeyCase{"LabelBeforeAList", 1, "alt+s", 0, 2007},
                      KeyCase{"BareLetterInAListIsTheLists", 2007, "p", 0, 2007},
                      KeyCase{"GroupBox", 1, "alt+m", 0, 2009},
                      KeyCase{"LetterOfNoControl", 1, "alt+z", 0, 1},
                      KeyCase{"DisabledButton", 1, "alt+p", 0, 1, 0, 0, "", 2010}),
    [](const auto& info) { return std::string(info.param.what); });

// A message box on a display (a screen-less one here) answers to its buttons' letters and keys.
struct BoxCase {
  const char* what;
  UINT type;
  const char* keys;
  int answer;
};

void PrintTo(const BoxCase& c, std::ostream* out) { *out << c.what << " (" << c.keys << ")"; }

class MessageBoxKeys : public ::testing::TestWithParam<BoxCase> {
 protected:
  void SetUp() override { qh::ui::testing::SetDisplayBackend(std::make_unique<RecordingDisplay>()); }
  void TearDown() override {
    qh::ui::SetDialogAnswerer(nullptr);
    qh::ui::testing::SetDisplayBackend(nullptr);
  }
};

TEST_P(MessageBoxKeys, AButtonAnswersToItsKey) {
  const BoxCase& c = GetParam();
  constexpr int kNotAnswered = 999;
  qh::ui::SetDialogAnswerer([&](CWnd& box) {
    // Should the keys be lost, the box ends with an answer of no button's.
    ::SetTimer(box.m_hWnd, 1, 5000, [](HWND hWnd, UINT, UINT_PTR, DWORD) {
      if (auto* dialog = dynamic_cast<CDialog*>(CWnd::FromHandlePermanent(hWnd))) dialog->EndDialog(kNotAnswered);
    });
    Press(c.keys);
  });
  EXPECT_EQ(MessageBox(nullptr, "Delete the song \"Night Ferry\"?", "Tonebarn", c.type), c.answer);
}

INSTANTIATE_TEST_SUITE_P(ByButton, MessageBoxKeys,
                         ::testing::Values(BoxCase{"YesLetter", MB_YESNO, "y", IDYES},
                                           BoxCase{"NoLetter", MB_YESNO, "n", IDNO},
                                           BoxCase{"AltYes", MB_YESNO | MB_DEFBUTTON2, "alt+y", IDYES},
                                           BoxCase{"AltNo", MB_YESNO, "alt+n", IDNO},
                                           BoxCase{"RetryLetter", MB_RETRYCANCEL, "r", IDRETRY},
                                           BoxCase{"OkIsEnter", MB_OKCANCEL, "return", IDOK},
                                           BoxCase{"CancelIsEscape", MB_OKCANCEL, "escape", IDCANCEL},
                                           BoxCase{"EscapeOnYesNoCancel", MB_YESNOCANCEL, "escape", IDCANCEL}),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
