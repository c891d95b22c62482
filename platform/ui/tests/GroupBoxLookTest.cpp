// A group box is drawn on its dialog's own background: inside its frame the ground is the dialog's,
// and the labels within it stand on that same ground.
#include <gtest/gtest.h>

#include <string>

#include "platform/ui/Dialog.h"
#include "platform/ui/gdi/Snapshot.h"
#include "platform/ui/tests/UiTestSupport.h"

namespace qh::ui::test {
namespace {

const char* kGroupTemplate = R"(
DIALOG 961 "Media" 0 0 200 90 STYLE 0x80C80000
  CONTROL 3001 Button "Media Management" 0x50000007 4 4 190 60
  CONTROL 3002 Static "Database:" 0x50000000 12 20 60 10
  CONTROL 3003 Button "&Update" 0x50010000 12 40 60 14
  CONTROL 1 Button "OK" 0x50010001 140 70 50 14
END
)";

TEST(GroupBoxLook, TheGroupAndTheLabelsInItStandOnTheDialogsGround) {
  std::string error;
  ASSERT_TRUE(LoadDialogTemplates(kGroupTemplate, &error)) << error;
  CDialog dialog;
  ASSERT_TRUE(dialog.Create(961));
  dialog.ShowWindow(SW_SHOW);
  PumpPending();
  std::optional<qh::gdi::Surface> picture = qh::gdi::SnapshotWindow(dialog.m_hWnd);
  ASSERT_TRUE(picture);
  // A point of the dialog's client area as it stands in the picture (which holds the frame too).
  RECT window;
  ::GetWindowRect(dialog.m_hWnd, &window);
  const auto at = [&](HWND control, int x, int y) {
    POINT point{x, y};
    ::ClientToScreen(control, &point);
    return picture->at(point.x - window.left, point.y - window.top);
  };
  RECT client;
  ::GetClientRect(dialog.m_hWnd, &client);
  const qh::gdi::Pixel ground = at(dialog.m_hWnd, 8, client.bottom - 4);  // below the group, beside OK
  RECT group, label;
  ::GetClientRect(dialog.GetDlgItem(3001)->m_hWnd, &group);
  ::GetClientRect(dialog.GetDlgItem(3002)->m_hWnd, &label);
  EXPECT_EQ(at(dialog.GetDlgItem(3001)->m_hWnd, group.right - 20, group.bottom - 10), ground) << "inside the group";
  EXPECT_EQ(at(dialog.GetDlgItem(3002)->m_hWnd, label.right - 2, label.bottom - 2), ground) << "behind the label";
  // The controls inside the group show over it.
  EXPECT_NE(at(dialog.GetDlgItem(3003)->m_hWnd, 1, 1), ground) << "the button in the group is covered";
  dialog.DestroyWindow();
}

}  // namespace
}  // namespace qh::ui::test
