// Where the focus is shows: the dotted focus frame on push buttons, check boxes, radio buttons, list
// boxes and list views, and the heavier frame on the button Return presses, moving with Tab and with
// clicks and taken off the control the focus left.
#include <gtest/gtest.h>

#include <string>

#include "platform/ui/AfxCmnCtrls.h"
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
  EXPECT_EQ(Cues(), "c r b v o* n");
  const char* const steps[] = {"C r b v o* n", "c R b v o* n", "c r B v o* n", "c r b V o* n", "c r b v O* n", "c r b v o N*"};
  for (const char* expected : steps) {
    Tab();
    EXPECT_EQ(Cues(), expected) << "after Tab to " << expected;
  }
  // From Cancel a click elsewhere gives the default button its frame back, though it never had the focus.
  Click(kCueCheck);
  EXPECT_EQ(Cues(), "C r b v o* n");
  Click(kCueList);
  EXPECT_EQ(Cues(), "c r B v o* n");
  Tab(true);
  EXPECT_EQ(Cues(), "c R b v o* n");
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
