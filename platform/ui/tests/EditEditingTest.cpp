// Text fields edit as text fields do on any desktop: a table of keys and clicks, each with the text and
// the selection it must leave; the selection drawn in the highlight, the clipboard keys, and the combo
// box's edit part doing the same.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/AfxControls.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/Input.h"
#include "platform/ui/gdi/Gdi.h"
#include "platform/ui/gdi/Snapshot.h"
#include "platform/ui/tests/UiTestSupport.h"

namespace qh::ui::test {
namespace {

// Pixel width of `text` as the field draws it; the script player uses it to place clicks at
// character edges, and the paint test uses it to find where a word begins and ends on screen.
int Width(const std::string& text) { return GuiTextWidth(text); }

// Holds or lets go of a key without typing any character; the script player uses it for the Shift
// and Control modifiers.
void Press(UINT key, bool down) { InjectKey(key, down); }

// Plays a script on the focused edit. Plain characters are typed; {Name} presses a key, with S- for
// Shift and C- for Control before the name (CS- for both); {click:N}, {shiftclick:N} and {dblclick:N}
// press at the left edge of character N of `text` (a single-line edit); {drag:A-B} drags from A to B.
void Play(HWND edit, const std::string& text, const std::string& script) {
  // Column N maps to 2 pixels of inset plus the width of the first N characters of `text`; for
  // "alpha beta gamma", column 6 is 2 + Width("alpha "), the left edge of "beta".
  const auto xOf = [&](int column) { return 2 + Width(text.substr(0, static_cast<std::size_t>(column))); };
  // A row inside the text of a single-line field, since the fields here are 20 pixels tall.
  const int y = 8;
  std::size_t i = 0;
  while (i < script.size()) {
    if (script[i] != '{') {
      InjectText(script.substr(i, 1).c_str());
      ++i;
      continue;
    }
    // The token is the text between the braces, and `i` moves past the closing one.
    const std::size_t close = script.find('}', i);
    std::string token = script.substr(i + 1, close - i - 1);
    i = close + 1;
    if (const auto colon = token.find(':'); colon != std::string::npos) {
      const std::string what = token.substr(0, colon), where = token.substr(colon + 1);
      // std::stoi stops at the '-', so for "drag:11-16" `at` is 11.
      const int at = std::stoi(where);
      if (what == "drag") {
        const int to = std::stoi(where.substr(where.find('-') + 1));
        InjectMouseAt(edit, WM_LBUTTONDOWN, xOf(at), y);
        // A move halfway between the two points, then one at the end, makes the press a drag with
        // motion rather than a click; for "drag:5-0" it goes from column 5 back to column 0.
        InjectMouseAt(edit, WM_MOUSEMOVE, (xOf(at) + xOf(to)) / 2, y);
        InjectMouseAt(edit, WM_MOUSEMOVE, xOf(to), y);
        InjectMouseAt(edit, WM_LBUTTONUP, xOf(to), y);
        continue;
      }
      // A shift-click holds Shift as a key and also carries MK_SHIFT in the mouse messages' flags.
      const WPARAM keys = what == "shiftclick" ? MK_SHIFT : 0;
      if (keys) Press(VK_SHIFT, true);
      // A double click is two press-and-release pairs at the same point; the cases expect it to
      // select the word under it.
      for (int n = what == "dblclick" ? 2 : 1; n > 0; --n) {
        InjectMouseAt(edit, WM_LBUTTONDOWN, xOf(at), y, keys);
        InjectMouseAt(edit, WM_LBUTTONUP, xOf(at), y, keys);
      }
      if (keys) Press(VK_SHIFT, false);
      continue;
    }
    // rfind(prefix, 0) == 0 tests for a prefix; "CS-" is checked separately because "S-" is not a
    // prefix of "CS-Left".
    const bool control = token.rfind("C-", 0) == 0 || token.rfind("CS-", 0) == 0;
    const bool shift = token.rfind("S-", 0) == 0 || token.rfind("CS-", 0) == 0;
    // The key's name follows the first '-', or is the whole token when there is none, so "CS-Left"
    // gives "Left" and "Home" stays "Home".
    const std::string name = token.substr(token.find('-') == std::string::npos ? 0 : token.find('-') + 1);
    static const std::vector<std::pair<std::string, UINT>> kKeys = {
        {"Home", VK_HOME}, {"End", VK_END},    {"Left", VK_LEFT},     {"Right", VK_RIGHT}, {"Up", VK_UP},
        {"Down", VK_DOWN}, {"Del", VK_DELETE}, {"Ins", VK_INSERT},    {"A", 'A'},          {"C", 'C'},
        {"X", 'X'},        {"V", 'V'},         {"BS", VK_BACK}};
    UINT key = 0;
    for (const auto& [n, k] : kKeys)
      if (n == name) key = k;
    // An unknown name fails the test and returns from Play before any key is pressed.
    ASSERT_NE(key, 0u) << "no key " << name;
    // Modifiers go down before the key and come up after it, in reverse order, as a person holds
    // them.
    if (control) Press(VK_CONTROL, true);
    if (shift) Press(VK_SHIFT, true);
    // Only Backspace carries a character; Control+A, C, X and V carry none, so they are not typed
    // into the field as text.
    InjectKey(key, true, key == VK_BACK ? '\b' : 0);
    InjectKey(key, false);
    if (shift) Press(VK_SHIFT, false);
    if (control) Press(VK_CONTROL, false);
  }
  // A single pump after the whole script, so every injected key and click is handled before the
  // caller reads the text or the selection.
  PumpPending();
}

std::pair<int, int> Selection(HWND edit) {
  DWORD start = 0, end = 0;
  // EM_GETSEL writes the start and end offsets through the two pointers.
  SendMessage(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  return {static_cast<int>(start), static_cast<int>(end)};
}

class EditEditing : public ::testing::Test {
 protected:
  // The parent is given room to hold every control at the rectangle the tests create it with.
  EditEditing() { MoveWindow(parent.hwnd(), 0, 0, 600, 300, TRUE); }
  // Each test ends by setting the clipboard to empty text, so nothing one test copied is seen by
  // the next.
  ~EditEditing() override { SetClipboardText(""); }
  CWnd* Parent() { return CWnd::FromHandle(parent.hwnd()); }
  RecordingWindow parent{nullptr, WS_POPUP | WS_VISIBLE};
};

// Worked case: "{Home}{C-Right}{CS-Right}{C-X}{Home}{C-V}" moves to 6, selects "beta " (6 to 11),
// cuts it to leave "alpha gamma", then pastes it at 0, giving "beta alpha gamma" with the caret at
// 5.
TEST_F(EditEditing, KeysAndClicksLeaveTheTextAndSelectionADesktopWould) {
  struct Case {
    const char* start;
    const char* script;
    const char* text;
    std::pair<int, int> selection;
  } cases[] = {
      // Ledgerkeep's chooser: Home, then Shift+End selects the whole path, and typing replaces it.
      {"C:\\Quaverhouse", "{Home}{S-End}D:\\Music", "D:\\Music", {8, 8}},
      {"C:\\Quaverhouse", "{Home}{S-End}", "C:\\Quaverhouse", {0, 14}},
      {"alpha beta gamma", "{End}{S-Left}{S-Left}", "alpha beta gamma", {14, 16}},
      {"alpha beta gamma", "{End}{S-Home}", "alpha beta gamma", {0, 16}},
      {"alpha beta gamma", "{End}{S-Home}{Left}", "alpha beta gamma", {0, 0}},   // a selection collapses to its side
      {"alpha beta gamma", "{Home}{S-End}{Right}", "alpha beta gamma", {16, 16}},
      {"alpha beta gamma", "{Home}{S-Right}{S-Right}{S-Left}", "alpha beta gamma", {0, 1}},
      {"alpha beta gamma", "{Home}{CS-Right}", "alpha beta gamma", {0, 6}},
      {"alpha beta gamma", "{Home}{C-Right}{C-Right}", "alpha beta gamma", {11, 11}},
      {"alpha beta gamma", "{End}{C-Left}", "alpha beta gamma", {11, 11}},
      {"alpha beta gamma", "{End}{CS-Left}{CS-Left}", "alpha beta gamma", {6, 16}},
      {"alpha beta gamma", "{End}{CS-Left}{Del}", "alpha beta ", {11, 11}},
      {"alpha beta gamma", "{Home}{S-Right}{S-Right}{BS}", "pha beta gamma", {0, 0}},
      {"alpha beta gamma", "{Home}{Del}{Del}", "pha beta gamma", {0, 0}},
      {"alpha beta gamma", "{End}{C-A}X", "X", {1, 1}},
      {"alpha beta gamma", "{Home}{S-End}{C-C}{End} {C-V}", "alpha beta gamma alpha beta gamma", {33, 33}},
      {"alpha beta gamma", "{Home}{C-Right}{CS-Right}{C-X}{Home}{C-V}", "beta alpha gamma", {5, 5}},
      {"alpha beta gamma", "{Home}{S-End}{S-Del}{S-Ins}{S-Ins}", "alpha beta gammaalpha beta gamma", {32, 32}},
      {"alpha beta gamma", "{click:6}", "alpha beta gamma", {6, 6}},
      {"alpha beta gamma", "{click:6}Z", "alpha Zbeta gamma", {7, 7}},
      {"alpha beta gamma", "{click:2}{shiftclick:8}", "alpha beta gamma", {2, 8}},
      {"alpha beta gamma", "{dblclick:8}", "alpha beta gamma", {6, 10}},
      {"alpha beta gamma", "{dblclick:8}delta", "alpha delta gamma", {11, 11}},
      {"alpha beta gamma", "{drag:11-16}", "alpha beta gamma", {11, 16}},
      {"alpha beta gamma", "{drag:5-0}first", "first beta gamma", {5, 5}},
  };
  // Each case gets a new field, destroyed at its end, so no text or selection carries over from
  // one case to the next.
  for (const Case& c : cases) {
    CEdit edit;
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, CRect(10, 10, 400, 30), Parent(), 101));
    edit.SetWindowText(c.start);
    edit.SetFocus();
    // Click columns are counted in the starting text, the text the field shows when the script
    // begins.
    Play(edit.GetSafeHwnd(), c.start, c.script);
    CString text;
    edit.GetWindowText(text);
    EXPECT_EQ(std::string(text), c.text) << c.script;
    EXPECT_EQ(Selection(edit.GetSafeHwnd()), c.selection) << c.script;
    edit.DestroyWindow();
  }
}

// "one\r\ntwo\r\nsix" is 13 characters long; a line break takes two offsets but one Right step, so
// End then Shift+Right goes from 3 to 5.
TEST_F(EditEditing, MultiLineSelectionFollowsRowsAndLineBreaks) {
  struct Case {
    const char* script;
    std::pair<int, int> selection;
  } cases[] = {
      {"{C-Home}{S-Down}", {0, 5}},          // "one\r\n" then the same column of "two"
      {"{C-Home}{S-End}", {0, 3}},           // Shift+End keeps to the row
      {"{C-Home}{CS-End}", {0, 13}},         // Ctrl+Shift+End to the text's end
      {"{C-Home}{End}{S-Right}", {3, 5}},    // a line break is one step
      {"{C-End}{S-Up}{S-Up}", {3, 13}},
  };
  for (const Case& c : cases) {
    CEdit edit;
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | ES_MULTILINE | ES_WANTRETURN | WS_VSCROLL,
                            CRect(10, 10, 400, 100), Parent(), 102));
    edit.SetWindowText("one\r\ntwo\r\nsix");
    edit.SetFocus();
    // These scripts use keys only, so no text is needed to place clicks.
    Play(edit.GetSafeHwnd(), "", c.script);
    EXPECT_EQ(Selection(edit.GetSafeHwnd()), c.selection) << c.script;
    edit.DestroyWindow();
  }
}

TEST_F(EditEditing, ReadOnlyAndPasswordFieldsKeepTheirTextFromTheClipboard) {
  CEdit report, password, number;
  ASSERT_TRUE(report.Create(WS_CHILD | WS_VISIBLE | ES_READONLY, CRect(10, 10, 300, 30), Parent(), 103));
  ASSERT_TRUE(password.Create(WS_CHILD | WS_VISIBLE | ES_PASSWORD, CRect(10, 40, 300, 60), Parent(), 104));
  ASSERT_TRUE(number.Create(WS_CHILD | WS_VISIBLE | ES_NUMBER, CRect(10, 70, 300, 90), Parent(), 105));
  report.SetWindowText("Backup saved");
  password.SetWindowText("secret");
  number.SetWindowText("12");
  SetClipboardText("before");
  report.SetFocus();
  // A read-only field keeps its text and leaves the clipboard as it was through cut, paste and
  // delete.
  Play(report.GetSafeHwnd(), "", "{C-A}{C-X}{C-V}{Del}");  // read-only: nothing is cut, pasted or deleted
  EXPECT_EQ(ClipboardText(), "before");
  Play(report.GetSafeHwnd(), "", "{C-C}");  // but its text can be copied
  EXPECT_EQ(ClipboardText(), "Backup saved");
  CString text;
  report.GetWindowText(text);
  EXPECT_EQ(std::string(text), "Backup saved");
  password.SetFocus();
  Play(password.GetSafeHwnd(), "", "{C-A}{C-C}{C-X}");
  EXPECT_EQ(ClipboardText(), "Backup saved");  // a password never reaches the clipboard
  password.GetWindowText(text);
  EXPECT_EQ(std::string(text), "secret");
  SetClipboardText("3\r\n4");
  number.SetFocus();
  // After "12", pasting "3\r\n4" at the end adds only the "3", giving "123".
  Play(number.GetSafeHwnd(), "", "{End}{C-V}");  // a number field takes the first line's digits
  number.GetWindowText(text);
  EXPECT_EQ(std::string(text), "123");
  SetClipboardText("x9");
  // A paste that starts with a letter must leave the number field unchanged.
  Play(number.GetSafeHwnd(), "", "{C-V}");
  number.GetWindowText(text);
  EXPECT_EQ(std::string(text), "123");
}

TEST_F(EditEditing, TheSelectionIsDrawnInTheHighlightAndTheCaretAsALine) {
  CEdit edit;
  ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, CRect(10, 10, 300, 30), Parent(), 106));
  edit.SetWindowText("alpha beta gamma");
  edit.SetFocus();
  Play(edit.GetSafeHwnd(), "alpha beta gamma", "{dblclick:8}");
  ASSERT_EQ(Selection(edit.GetSafeHwnd()), (std::pair<int, int>{6, 10}));
  auto picture = qh::gdi::SnapshotWindow(edit.GetSafeHwnd());
  ASSERT_TRUE(picture);
  // Each colour is turned into the pixel form the snapshot uses, so the two can be compared
  // directly.
  const auto highlight = qh::gdi::PixelFromColor(GetSysColor(COLOR_HIGHLIGHT));
  const auto window = qh::gdi::PixelFromColor(GetSysColor(COLOR_WINDOW));
  const int left = 2 + Width("alpha "), right = 2 + Width("alpha beta");
  int highlighted = 0, outside = 0;
  // A column counts as highlighted when any pixel in it has the highlight colour; the count inside
  // the word must equal its pixel width, and the count outside it must be zero.
  for (int x = 0; x < picture->width(); ++x) {
    bool selected = false;
    for (int y = 0; y < picture->height(); ++y) selected = selected || picture->at(x, y) == highlight;
    (x >= left && x < right ? highlighted : outside) += selected ? 1 : 0;
  }
  EXPECT_EQ(highlighted, right - left) << "the selected word is not highlighted";
  EXPECT_EQ(outside, 0);
  // Away from the focus the selection hides; the caret shows only in a focused field.
  SetFocus(parent.hwnd());
  PumpPending();
  picture = qh::gdi::SnapshotWindow(edit.GetSafeHwnd());
  // Once the focus has gone to the parent, the middle of the word shows the plain window colour.
  EXPECT_EQ(picture->at((left + right) / 2, 10), window);
  edit.SetFocus();
  Play(edit.GetSafeHwnd(), "alpha beta gamma", "{click:5}");
  picture = qh::gdi::SnapshotWindow(edit.GetSafeHwnd());
  const auto ink = qh::gdi::PixelFromColor(GetSysColor(COLOR_WINDOWTEXT));
  // After the click at column 5 the caret sits at the left edge of the blank, and rows 4 and 15
  // show its line in the text colour.
  const int caretX = 2 + Width("alpha");
  EXPECT_EQ(picture->at(caretX, 4), ink) << "no caret before the blank";
  EXPECT_EQ(picture->at(caretX, 15), ink);
}

TEST_F(EditEditing, ALongTextScrollsSoTheCaretShows) {
  CEdit edit;
  // The field is only 100 pixels wide, far narrower than the path.
  ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, CRect(10, 10, 110, 30), Parent(), 107));
  const std::string path = "C:\\Quaverhouse\\Songs\\Song0000000001.wav";
  edit.SetWindowText(path.c_str());
  edit.SetFocus();
  Play(edit.GetSafeHwnd(), "", "{End}");
  auto picture = qh::gdi::SnapshotWindow(edit.GetSafeHwnd());
  ASSERT_TRUE(picture);
  const auto ink = qh::gdi::PixelFromColor(GetSysColor(COLOR_WINDOWTEXT));
  int caretColumns = 0;
  // Right of x = 60 on row 4, exactly one column of ink is expected: the caret, scrolled into view
  // at the end of the path.
  for (int x = 60; x < picture->width(); ++x) caretColumns += picture->at(x, 4) == ink ? 1 : 0;
  EXPECT_EQ(caretColumns, 1) << "the caret at the end of a long path is out of sight";
  // A click near the right edge lands on the shown end of the text, not on its hidden start.
  InjectMouseAt(edit.GetSafeHwnd(), WM_LBUTTONDOWN, 97, 8);
  // A click at x = 97, near the right edge, must land within the last four characters of the path.
  InjectMouseAt(edit.GetSafeHwnd(), WM_LBUTTONUP, 97, 8);
  PumpPending();
  EXPECT_GT(Selection(edit.GetSafeHwnd()).first, static_cast<int>(path.size()) - 4);
}

TEST_F(EditEditing, AComboBoxEditPartSelectsAndReplacesLikeAnyField) {
  CComboBox combo;
  ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWN, CRect(10, 10, 300, 200), Parent(), 108));
  combo.AddString("C:\\Quaverhouse");
  combo.SetCurSel(0);
  // The combo box's first child window is its edit part, and the keys go straight to it.
  HWND edit = GetWindow(combo.GetSafeHwnd(), GW_CHILD);
  ASSERT_NE(edit, nullptr);
  SetFocus(edit);
  // Trace: Home and Shift+End select the whole entry, typing replaces it with "D:\My Songs",
  // Ctrl+Shift+Left selects "Songs", which is copied, and pasting it at Home gives "SongsD:\My
  // Songs" with the caret at 5.
  Play(edit, "", "{Home}{S-End}D:\\My Songs{CS-Left}{C-C}{Home}{C-V}");
  CString text;
  combo.GetWindowText(text);
  EXPECT_EQ(std::string(text), "SongsD:\\My Songs");
  DWORD start = 0, end = 0;
  // CB_GETEDITSEL reports the edit part's selection through the two pointers, the same way
  // EM_GETSEL does.
  SendMessage(combo.GetSafeHwnd(), CB_GETEDITSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, 5u);
}

}  // namespace
}  // namespace qh::ui::test
