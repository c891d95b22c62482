// The dialog keyboard's table by control kind, run headless (keys injected) and on a display (keys from
// xdotool): one dialog with a control of each kind, the keys pressed and what the dialog then shows;
// and a message box's buttons with the keys that answer them.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/ui/Dialog.h"
#include "platform/ui/PropertySheet.h"

namespace qh::ui::test {

constexpr UINT kKeysDialog = 931;

inline const char* kKeysTemplate = R"(
DIALOG 931 "Keys" 0 0 240 250 STYLE 0x80C80000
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
  CONTROL 2012 Static "&Genre:" 0x50000000 10 146 40 10
  CONTROL 2013 ComboBox "" 0x50210003 50 144 100 100
  CONTROL 2014 Static "Ro&tation:" 0x50000000 10 164 40 10
  CONTROL 2015 ComboBox "" 0x50210002 50 162 100 60
  CONTROL 2016 Button "&New" 0x50010000 170 162 60 14
  CONTROL 2017 SysListView32 "" 0x5081000D 10 182 140 60
  CONTROL 2018 Edit "" 0x50811044 170 182 60 24
  CONTROL 1 Button "OK" 0x50010001 170 210 60 14
  CONTROL 2 Button "Cancel" 0x50010000 170 228 60 14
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

// Long lists: the genres of a drop-down list and the songs of a list box and a list view.
inline const char* const kGenres[] = {
    "Acapella", "Acid",    "Acid Jazz", "Alternative", "Ambient", "Bass",   "Blues",  "Chanson", "Classical",
    "Club",     "Country", "Dance",     "Disco",       "Dream",   "Folk",   "Funk",   "Fusion",  "Gospel",
    "Grunge",   "Hip-Hop", "House",     "Humour",      "Jazz",    "Metal",  "New Age", "Noise",  "Oldies",
    "Opera",    "Polka",   "Pop",       "Punk",        "R&B",     "Rap",    "Rave",   "Reggae",  "Retro",
    "Rock",     "Rock & Roll", "Samba", "Ska",         "Soul",    "Swing",  "Techno", "Trance",  "Vocal"};
inline const char* const kSongs[] = {"Amber Road", "Blue Lantern", "Cold Mill",  "Dark Water",  "Night Ferry",
                                     "Pale Harbour", "Pale Moon",  "Quiet Lanes", "Red Orchard", "Salt Marsh",
                                     "Tin Roof",     "Wide Fields"};
inline const char* const kRotations[] = {"Heavy", "Light", "Medium"};

// Keys as xdotool names them, one press after the other: "alt+p" holds Alt over P, "p" is the letter
// alone, "shift+Tab", "Return", "Escape", "Tab", "Next" (Page Down), "F4".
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
  int list = 0;      // a list whose selection the keys move
  const char* selected = "";  // the text selected in `list` afterwards
  int field = 2002;  // the text field whose text `typed` is
  const char* text = "";  // that field's text before the keys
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
    {"BareLetterInAListIsTheLists", 2007, "p", 0, 2007, 0, 0, "", 0, 2007, "Pale Harbour"},
    {"SameLetterAgainInAList", 2007, "p p", 0, 2007, 0, 0, "", 0, 2007, "Pale Moon"},
    {"PageDownInAList", 2007, "Next", 0, 2007, 0, 0, "", 0, 2007, "Dark Water"},
    {"LetterInADropDownList", 2013, "r", 0, 2013, 0, 0, "", 0, 2013, "R&B"},
    {"SameLetterAgainInADropDownList", 2013, "r r r", 0, 2013, 0, 0, "", 0, 2013, "Rave"},
    {"WordInADropDownList", 2013, "r o", 0, 2013, 0, 0, "", 0, 2013, "Rock"},
    {"PageDownInADropDownList", 2013, "Next", 0, 2013, 0, 0, "", 0, 2013, "Chanson"},
    {"LetterInADroppedList", 2013, "F4 s", 0, 2013, 0, 0, "", 0, 2013, "Samba"},
    {"LetterInAListView", 2017, "p", 0, 2017, 0, 0, "", 0, 2017, "Pale Harbour"},
    {"PageDownInAListView", 2017, "Next", 0, 2017, 0, 0, "", 0, 2017, "Night Ferry"},
    {"TabOutOfAnEditableCombo", 2015, "Tab", 0, 2016},
    {"ShiftTabOutOfAnEditableCombo", 2015, "shift+Tab", 0, 2013},
    {"TabIntoAnEditableCombo", 2013, "Tab", 0, 2015},
    {"DownInAnEditableCombo", 2015, "Down", 0, 2015, 0, 0, "", 0, 2015, "Heavy"},
    {"EnterInADroppedEditableComboIsTheLists", 2015, "F4 Down Return", 0, 2015, 0, 0, "", 0, 2015, "Heavy"},
    {"LetterFromInsideAnEditableCombo", 2015, "alt+n", 0, 2016},
    {"SharedLetterMovesOnWithoutPressing", 2002, "alt+n", 0, 2016},
    {"SharedLetterComesBackRound", 2016, "alt+n", 0, 2002},
    {"GroupBox", 1, "alt+m", 0, 2009},
    {"LetterOfNoControl", 1, "alt+z", 0, 1},
    {"DisabledButton", 1, "alt+p", 0, 1, 0, 0, "", 2010},
    // An open list takes Escape for itself, as it takes Enter: the dialog stays, with the list's choice.
    {"EscapeInADroppedListClosesOnlyTheList", 2013, "F4 Escape", 0, 2013, 0, 0, "", 0, 2013, "Acapella"},
    {"EscapeInADroppedEditableComboClosesOnlyTheList", 2015, "F4 Escape", 0, 2015},
    {"EscapeInAClosedListIsTheDialogs", 2013, "Escape", 2, 2013},
    // Alt+Down opens a drop-down list as F4 does (Enter then closes it, pressing no button).
    {"AltDownDropsTheList", 2013, "alt+Down Return", 0, 2013, 0, 0, "", 0, 2013, "Acapella"},
    {"AltDownDropsAnEditableCombosList", 2015, "alt+Down Down Return", 0, 2015, 0, 0, "", 0, 2015, "Heavy"},
    // A multi-line field lets Tab and Shift+Tab move on (Ctrl+Tab types a tab) and keeps Enter for its
    // lines; Escape stays the dialog's.
    {"TabLeavesAMultiLineField", 2018, "Tab", 0, 1, 0, 0, "", 0, 0, "", 2018},
    {"ShiftTabLeavesAMultiLineField", 2018, "shift+Tab", 0, 2017, 0, 0, "", 0, 0, "", 2018},
    {"CtrlTabTypesATabInAMultiLineField", 2018, "ctrl+Tab", 0, 2018, 0, 0, "\t", 0, 0, "", 2018},
    {"EnterStartsALineInAMultiLineField", 2018, "a Return b", 0, 2018, 0, 0, "a\r\nb", 0, 0, "", 2018},
    {"EscapeInAMultiLineFieldIsTheDialogs", 2018, "Escape", 2, 2018, 0, 0, "", 0, 0, "", 2018},
    // The keyboard moving to a field selects its text, to be typed over.
    {"ShiftTabIntoAFieldSelectsItsText", 2003, "shift+Tab x", 0, 2002, 0, 0, "x", 0, 0, "", 2002, "abc"},
    {"TabIntoAMultiLineFieldSelectsItsText", 2017, "Tab x", 0, 2018, 0, 0, "x", 0, 0, "", 2018, "abc"},
    {"ALabelsLetterSelectsItsFieldsText", 1, "alt+n x", 0, 2002, 0, 0, "x", 0, 0, "", 2002, "abc"},
};

// Makes the table's dialog, shown and active, with the case's focus; false when it could not be made.
inline bool OpenKeysDialog(KeysDialog& dialog, const KeyCase& c) {
  std::string error;
  if (!qh::ui::LoadDialogTemplates(kKeysTemplate, &error) || !dialog.Create(kKeysDialog)) return false;
  for (const char* genre : kGenres) dialog.SendDlgItemMessage(2013, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(genre));
  dialog.SendDlgItemMessage(2013, CB_SETCURSEL, 0, 0);
  for (const char* rotation : kRotations) dialog.SendDlgItemMessage(2015, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(rotation));
  auto* songs = static_cast<CListCtrl*>(dialog.GetDlgItem(2017));
  songs->InsertColumn(0, "Song", LVCFMT_LEFT, 150);
  for (const char* song : kSongs) {
    dialog.SendDlgItemMessage(2007, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(song));
    songs->InsertItem(songs->GetItemCount(), song);
  }
  dialog.CheckDlgButton(2004, BST_CHECKED);
  if (c.disabled) dialog.GetDlgItem(c.disabled)->EnableWindow(FALSE);
  dialog.SetDlgItemText(c.field, c.text);
  dialog.ShowWindow(SW_SHOW);
  ::SetActiveWindow(dialog.m_hWnd);
  dialog.GetDlgItem(c.focus)->SetFocus();
  return true;
}

// The dialog's control that has the focus (a combo box for its edit field); 0 for none.
inline int FocusedControl(KeysDialog& dialog) {
  HWND focus = ::GetFocus();
  while (focus && ::GetParent(focus) != dialog.m_hWnd) focus = ::GetParent(focus);
  return focus ? ::GetDlgCtrlID(focus) : 0;
}

// The text a list, a combo box or a list view shows selected.
inline std::string SelectedText(KeysDialog& dialog, int list) {
  char text[128] = {};
  HWND control = ::GetDlgItem(dialog.m_hWnd, list);
  char kind[32] = {};
  ::GetClassName(control, kind, sizeof kind);
  const std::string name = kind;
  if (name == WC_LISTBOX) {
    ::SendMessage(control, LB_GETTEXT, ::SendMessage(control, LB_GETCURSEL, 0, 0), reinterpret_cast<LPARAM>(text));
  } else if (name == WC_COMBOBOX) {
    ::SendMessage(control, CB_GETLBTEXT, ::SendMessage(control, CB_GETCURSEL, 0, 0), reinterpret_cast<LPARAM>(text));
  } else {
    auto* view = static_cast<CListCtrl*>(CWnd::FromHandle(control));
    const int row = view->GetNextItem(-1, LVNI_SELECTED);
    if (row >= 0) return std::string(view->GetItemText(row, 0));
  }
  return text;
}

// Whether the dialog shows what the case's keys should bring.
inline bool KeysResultShown(KeysDialog& dialog, const KeyCase& c) {
  CString typed;
  dialog.GetDlgItemText(c.field, typed);
  return dialog.clicks == (c.clicked ? std::vector<int>{c.clicked} : std::vector<int>{}) &&
         FocusedControl(dialog) == c.focusAfter && (!c.checked || dialog.IsDlgButtonChecked(c.checked) == 1u) &&
         (!c.unchecked || dialog.IsDlgButtonChecked(c.unchecked) == 0u) && typed == CString(c.typed) &&
         (!c.list || SelectedText(dialog, c.list) == c.selected);
}

// What the dialog shows after the case's keys.
inline void ExpectKeysResult(KeysDialog& dialog, const KeyCase& c) {
  EXPECT_EQ(dialog.clicks, c.clicked ? std::vector<int>{c.clicked} : std::vector<int>{});
  EXPECT_EQ(FocusedControl(dialog), c.focusAfter);
  if (c.list) {
    EXPECT_EQ(SelectedText(dialog, c.list), c.selected);
  }
  if (c.checked) {
    EXPECT_EQ(dialog.IsDlgButtonChecked(c.checked), 1u);
  }
  if (c.unchecked) {
    EXPECT_EQ(dialog.IsDlgButtonChecked(c.unchecked), 0u);
  }
  CString typed;
  dialog.GetDlgItemText(c.field, typed);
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

// A property sheet's page keys: the sheet of three pages opens on `start` with the focus on the page's
// first control (or on the tab strip), the keys are pressed, and the sheet shows page `pageAfter`. The
// second page's field takes every key itself and the third page's list is empty.
constexpr UINT kZonesPage = 935, kNotesPage = 936, kSongsPage = 937;

inline const char* kPageKeysTemplate = R"(
DIALOG 935 "Zones" 0 0 160 80 STYLE 0x40000000
  CONTROL 3501 Edit "" 0x50810080 10 10 100 14
END
DIALOG 936 "Notes" 0 0 160 80 STYLE 0x40000000
  CONTROL 3502 Edit "" 0x50A11004 10 10 140 50
END
DIALOG 937 "Songs" 0 0 160 80 STYLE 0x40000000
  CONTROL 3503 SysListView32 "" 0x5081000D 10 10 140 60
END
)";

struct PageKeyCase {
  const char* what;
  int start;
  bool onTabStrip;  // the focus on the tab strip before the keys (it keeps it), else on the page
  const char* keys;
  int pageAfter;
};
inline void PrintTo(const PageKeyCase& c, std::ostream* out) { *out << c.what << " (" << c.keys << ")"; }

inline const PageKeyCase kPageKeyCases[] = {
    {"CtrlTabToTheNextPage", 0, false, "ctrl+Tab", 1},
    {"CtrlTabFromTheLastPageToTheFirst", 2, false, "ctrl+Tab", 0},
    {"CtrlShiftTabToThePreviousPage", 2, false, "ctrl+shift+Tab", 1},
    {"CtrlShiftTabFromTheFirstPageToTheLast", 0, false, "ctrl+shift+Tab", 2},
    {"CtrlPageDownToTheNextPage", 0, false, "ctrl+Next", 1},
    {"CtrlPageDownFromTheLastPageToTheFirst", 2, false, "ctrl+Next", 0},
    {"CtrlPageUpToThePreviousPage", 1, false, "ctrl+Prior", 0},
    {"CtrlPageUpFromTheFirstPageToTheLast", 0, false, "ctrl+Prior", 2},
    {"CtrlTabTwiceGoesOnTwoPages", 0, false, "ctrl+Tab ctrl+Tab", 2},
    {"CtrlTabInAFieldThatTakesEveryKey", 1, false, "ctrl+Tab", 2},
    {"CtrlShiftTabInAFieldThatTakesEveryKey", 1, false, "ctrl+shift+Tab", 0},
    {"CtrlPageUpInAnEmptyList", 2, false, "ctrl+Prior", 1},
    {"CtrlTabOnTheTabStrip", 0, true, "ctrl+Tab", 1},
    {"CtrlPageUpOnTheTabStrip", 0, true, "ctrl+Prior", 2},
    {"PageDownAloneStaysOnThePage", 0, false, "Next", 0},
};

class PageKeysSheet {
 public:
  explicit PageKeysSheet(int start) {
    std::string error;
    loaded = qh::ui::LoadDialogTemplates(kPageKeysTemplate, &error);
    for (CPropertyPage* page : {&zones, &notes, &songs}) sheet.AddPage(page);
    sheet.SetActivePage(start);
  }
  // Puts the focus where the case wants it; false when the sheet is not as the case starts from.
  bool Prepare(const PageKeyCase& c) {
    if (c.onTabStrip) sheet.GetTabControl()->SetFocus();
    return sheet.GetActiveIndex() == c.start && FocusAsWanted(c);
  }
  // The focus on the tab strip when the case started there, else inside the page shown.
  bool FocusAsWanted(const PageKeyCase& c) {
    HWND focus = ::GetFocus();
    CPropertyPage* page = sheet.GetActivePage();
    return c.onTabStrip ? focus == sheet.GetTabControl()->m_hWnd : page && focus && ::IsChild(page->m_hWnd, focus);
  }

  bool loaded = false;
  CPropertyPage zones{kZonesPage}, notes{kNotesPage}, songs{kSongsPage};
  CPropertySheet sheet{"Pages"};
};

}  // namespace qh::ui::test
