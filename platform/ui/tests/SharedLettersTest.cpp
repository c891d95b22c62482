// Letters that two controls of one dialog share: every dialog of every program is made from its
// template, the letters that more than one of its controls answer to are listed, and pressing such a
// letter again and again must reach each of its controls in turn (the control a label names).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/core/Cp1252.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Input.h"
#include "platform/ui/tests/ProgramTemplates.h"
#include "platform/ui/tests/UiTestSupport.h"

namespace qh::ui::test {
namespace {

std::string ClassOf(HWND control) {
  char name[64] = {};
  ::GetClassName(control, name, sizeof name);
  return name;
}

// The letter after a caption's single "&", lower case; 0 for none (a label that shows "&" has none).
unsigned char LetterOf(HWND control) {
  if (ClassOf(control) == WC_STATIC && (::GetWindowLongPtr(control, GWL_STYLE) & SS_NOPREFIX)) return 0;
  char text[256] = {};
  ::GetWindowText(control, text, sizeof text);
  const std::string caption = text;
  for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != '&') continue;
    if (caption[i + 1] != '&') return Cp1252ToLower(static_cast<unsigned char>(caption[i + 1]));
    ++i;
  }
  return 0;
}

bool TakesInput(HWND control) { return ::IsWindowVisible(control) && ::IsWindowEnabled(control); }

// Where a control's letter should lead: a label or group box to the tab stop after it, any other
// control to itself. Null when a label names nothing.
HWND Target(HWND control) {
  if (!(::SendMessage(control, WM_GETDLGCODE, 0, 0) & DLGC_STATIC)) return control;
  for (HWND next = ::GetWindow(control, GW_HWNDNEXT); next; next = ::GetWindow(next, GW_HWNDNEXT))
    if ((::GetWindowLongPtr(next, GWL_STYLE) & WS_TABSTOP) && TakesInput(next)) return next;
  return nullptr;
}

// The dialog's control that holds the focus (a combo box for its edit field).
HWND FocusedControl(HWND dialog) {
  HWND focus = ::GetFocus();
  while (focus && ::GetParent(focus) != dialog) focus = ::GetParent(focus);
  return focus;
}

void PressAlt(unsigned char letter) {
  const UINT key = static_cast<UINT>(std::toupper(letter));
  InjectKey(VK_MENU, true);
  InjectKey(key, true, static_cast<char>(letter));
  InjectKey(key, false);
  InjectKey(VK_MENU, false);
  PumpPending();
}

std::string Caption(HWND control) {
  char text[256] = {};
  ::GetWindowText(control, text, sizeof text);
  return text;
}

TEST(SharedLetters, EachControlOfALetterThatControlsShareIsReachedByPressingItAgain) {
  RecordingWindow owner(nullptr, WS_POPUP);
  int dialogs = 0;
  std::vector<std::string> shared;
  std::string error;
  const bool read = ForEachProgramTemplate([&](const ProgramTemplate& found) {
    // Property pages are made as dialogs of their own; controls of other programs' classes stay out.
    DialogTemplate made = found.dialog;
    made.style = (made.style & ~static_cast<DWORD>(WS_CHILD | WS_VISIBLE)) | WS_POPUP;
    std::erase_if(made.items, [](const DialogItemTemplate& item) { return item.className.starts_with("{"); });
    CDialog dialog;
    ASSERT_TRUE(dialog.CreateIndirect(made, CWnd::FromHandle(owner.hwnd()))) << found.file << " " << found.id;
    dialog.ShowWindow(SW_SHOW);
    ::SetActiveWindow(dialog.m_hWnd);
    ++dialogs;
    std::map<unsigned char, std::vector<HWND>> byLetter;
    for (HWND control = ::GetWindow(dialog.m_hWnd, GW_CHILD); control; control = ::GetWindow(control, GW_HWNDNEXT))
      if (const unsigned char letter = LetterOf(control); letter && TakesInput(control)) byLetter[letter].push_back(control);
    for (const auto& [letter, controls] : byLetter) {
      if (controls.size() < 2) continue;
      std::string line = found.program + " \"" + found.dialog.caption + "\" (" + std::to_string(found.id) + ") '" +
                         static_cast<char>(letter) + "':";
      std::set<HWND> wanted;
      for (HWND control : controls) {
        line += " \"" + Caption(control) + "\"";
        HWND target = Target(control);
        EXPECT_NE(target, nullptr) << line << ": \"" << Caption(control) << "\" names no control";
        if (target) wanted.insert(target);
      }
      shared.push_back(line);
      std::set<HWND> reached;
      for (std::size_t press = 0; press < controls.size(); ++press) {
        PressAlt(letter);
        reached.insert(FocusedControl(dialog.m_hWnd));
      }
      EXPECT_EQ(reached, wanted) << line;
    }
    dialog.DestroyWindow();
  }, &error);
  ASSERT_TRUE(read) << error;
  for (const std::string& line : shared) std::cout << "shared letter: " << line << "\n";
  EXPECT_GT(dialogs, 40);  // every program's dialogs were read
}

}  // namespace
}  // namespace qh::ui::test
