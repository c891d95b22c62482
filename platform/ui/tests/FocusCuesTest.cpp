// Where the focus is shows: the dotted focus frame on push buttons, check boxes, radio buttons, list
// boxes and list views (an empty one on its first row's place), the tab strip's chosen tab, and the heavier frame on the button Return presses, moving with Tab and with
// clicks and taken off the control the focus left.
#include <gtest/gtest.h>

#include <string>

#include "platform/ui/AfxCmnCtrls.h"
#include "platform/ui/CommCtrl.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Input.h"
#include "platform/ui/gdi/Snapshot.h"
#include "platform/ui/tests/FocusCues.h"
#include "platform/ui/tests/UiTestSupport.h"

namespace qh::ui::test {
namespace {

class FocusCues : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(LoadDialogTemplates(kFocusCueTemplate, &error)) << error;
    ASSERT_TRUE(dialog.Create(kFocusCueDialog));
    FillFocusCueLists(dialog);
    dialog.ShowWindow(SW_SHOW);
    PumpPending();
  }
  void TearDown() override { dialog.DestroyWindow(); }

  std::string Cues() { return FocusCueSummary(dialog.GetSafeHwnd(), [](HWND control) { return qh::gdi::SnapshotWindow(control); }); }
  void Tab(bool back = false) {
    if (back) InjectKey(VK_SHIFT, true);
    InjectKey(VK_TAB, true);
    InjectKey(VK_TAB, false);
    if (back) InjectKey(VK_SHIFT, false);
    PumpPending();
  }
  void Click(UINT id) {
    RECT rect;
    ::GetClientRect(dialog.GetDlgItem(id)->GetSafeHwnd(), &rect);
    InjectMouseAt(dialog.GetDlgItem(id)->GetSafeHwnd(), WM_LBUTTONDOWN, 4, rect.bottom / 2);
    InjectMouseAt(dialog.GetDlgItem(id)->GetSafeHwnd(), WM_LBUTTONUP, 4, rect.bottom / 2);
    PumpPending();
  }

  CDialog dialog{kFocusCueDialog};
};

TEST_F(FocusCues, TheFocusFrameAndTheDefaultFrameFollowTabAndClicks) {
  dialog.GetDlgItem(kCueEdit)->SetFocus();
  PumpPending();
  // Each letter is a control (check, radio, list box, list view, OK, Cancel): upper case where the
  // focus frame shows; '*' marks the button with the heavier frame.
  EXPECT_EQ(Cues(), "c r b v s t e l o* n");
  const char* const steps[] = {"C r b v s t e l o* n", "c R b v s t e l o* n", "c r B v s t e l o* n", "c r b V s t e l o* n",
                               "c r b v S t e l o* n", "c r b v s T e l o* n", "c r b v s t E l o* n", "c r b v s t e L o* n",
                               "c r b v s t e l O* n", "c r b v s t e l o N*"};
  for (const char* expected : steps) {
    Tab();
    EXPECT_EQ(Cues(), expected) << "after Tab to " << expected;
  }
  // From Cancel a click elsewhere gives the default button its frame back, though it never had the focus.
  Click(kCueCheck);
  EXPECT_EQ(Cues(), "C r b v s t e l o* n");
  Click(kCueList);
  EXPECT_EQ(Cues(), "c r B v s t e l o* n");
  Tab(true);
  EXPECT_EQ(Cues(), "c R b v s t e l o* n");
  // A click on an empty list gives it the focus and its frame.
  Click(kCueEmptyView);
  EXPECT_EQ(Cues(), "c r b v s t E l o* n");
}

// A list of several choices shows its focus frame on the first row before any row is chosen: the first
// Space ticks that row.
TEST_F(FocusCues, TheFirstSpaceInAListOfSeveralChoicesTicksTheRowTheFrameIsOn) {
  RecordingWindow parent(nullptr, WS_POPUP | WS_VISIBLE);
  HWND list = CreateWindowEx(0, WC_LISTBOX, "", WS_CHILD | WS_VISIBLE | LBS_MULTIPLESEL | LBS_NOTIFY, 0, 0, 120, 80,
                             parent.hwnd(), nullptr, nullptr, nullptr);
  for (const char* song : {"Night Ferry", "Pale Harbour"}) SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(song));
  SetActiveWindow(parent.hwnd());
  SetFocus(list);
  InjectKey(VK_SPACE, true, ' ');
  InjectKey(VK_SPACE, false);
  PumpPending();
  EXPECT_EQ(SendMessage(list, LB_GETSEL, 0, 0), 1);
  EXPECT_EQ(SendMessage(list, LB_GETSELCOUNT, 0, 0), 1);
  DestroyWindow(list);
}

// The column of a one-pixel caret in a field's picture (a bar of text colour over the field's rows);
// -1 when none shows.
int CaretColumn(const qh::gdi::Surface& picture) {
  const qh::gdi::Pixel ink = qh::gdi::PixelFromColor(GetSysColor(COLOR_WINDOWTEXT));
  for (int x = 1; x + 1 < picture.width(); ++x) {
    bool bar = true;
    for (int y = 3; y < picture.height() - 3 && bar; ++y) bar = picture.at(x, y) == ink;
    if (bar) return x;
  }
  return -1;
}

// The address box shows where typing goes: a caret at the end of the current field, while it has the focus.
TEST_F(FocusCues, TheAddressBoxShowsItsCaretWhereTypingGoes) {
  RecordingWindow parent(nullptr, WS_POPUP | WS_VISIBLE);
  HWND box = CreateWindowEx(0, WC_IPADDRESS, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 120, 21, parent.hwnd(), nullptr,
                            nullptr, nullptr);
  SetActiveWindow(parent.hwnd());
  PumpPending();
  EXPECT_EQ(CaretColumn(*qh::gdi::SnapshotWindow(box)), -1) << "a caret without the focus";
  SetFocus(box);
  PumpPending();
  const int blank = CaretColumn(*qh::gdi::SnapshotWindow(box));
  EXPECT_GT(blank, 0) << "no caret in the focused box";
  InjectText("192");
  PumpPending();
  const int typed = CaretColumn(*qh::gdi::SnapshotWindow(box));
  EXPECT_GT(typed, blank) << "the caret did not move on with the typing";
  DestroyWindow(box);
}

TEST_F(FocusCues, AFocusFrameIsDottedAndInvertsWhatItCrosses) {
  RecordingWindow parent(nullptr, WS_POPUP | WS_VISIBLE);
  MoveWindow(parent.hwnd(), 0, 0, 100, 60, TRUE);
  HDC dc = GetDC(parent.hwnd());
  RECT ground{0, 0, 100, 60};
  FillRect(dc, &ground, GetSysColorBrush(COLOR_BTNFACE));
  RECT frame{10, 10, 50, 30};
  DrawFocusRect(dc, &frame);
  ReleaseDC(parent.hwnd(), dc);
  auto picture = qh::gdi::SnapshotWindow(parent.hwnd());
  ASSERT_TRUE(picture);
  const qh::gdi::Pixel face = qh::gdi::PixelFromColor(GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(picture->at(10, 10), face ^ 0xFFFFFFu);
  EXPECT_EQ(picture->at(11, 10), face);
  EXPECT_EQ(picture->at(49, 29), face ^ 0xFFFFFFu);
  EXPECT_EQ(picture->at(30, 20), face);  // inside: untouched
  EXPECT_EQ(DottedRun(*picture, POINT{10, 10}, POINT{1, 0}, 40), 40);
}

}  // namespace
}  // namespace qh::ui::test
