// The dialog keyboard by control kind, headless: the keys of the table (DialogKeyCases.h) injected as
// a person types them, on a modeless dialog and on message boxes over a screen-less display back end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ui/DisplayLink.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/gdi/Snapshot.h"
#include "platform/ui/tests/DialogKeyCases.h"
#include "platform/ui/tests/UiTestSupport.h"

using namespace qh::ui::test;
using qh::ui::InjectKey;

namespace {

// The virtual key of a key named as xdotool names it ("Return", "Tab", "Next", "F4", a letter).
UINT KeyNamed(const std::string& name) {
  static const std::map<std::string, UINT> kNamed = {{"Return", VK_RETURN}, {"Escape", VK_ESCAPE}, {"Tab", VK_TAB},
                                                     {"Next", VK_NEXT},     {"Prior", VK_PRIOR},   {"Down", VK_DOWN},
                                                     {"Up", VK_UP},         {"F4", VK_F4}};
  if (auto it = kNamed.find(name); it != kNamed.end()) return it->second;
  return static_cast<UINT>(std::toupper(static_cast<unsigned char>(name.back())));
}

// Presses keys named as xdotool names them (see KeyCase), one after the other.
void Press(const std::string& keys) {
  std::istringstream presses(keys);
  for (std::string press; presses >> press;) {
    std::vector<UINT> held;
    for (std::size_t plus; (plus = press.find('+')) != std::string::npos; press.erase(0, plus + 1))
      held.push_back(press.compare(0, plus, "alt") == 0 ? VK_MENU : press.compare(0, plus, "ctrl") == 0 ? VK_CONTROL : VK_SHIFT);
    const UINT key = KeyNamed(press);
    const char letter = press.size() == 1 ? press[0] : 0;
    for (UINT modifier : held) InjectKey(modifier, true);
    InjectKey(key, true, letter);
    InjectKey(key, false);
    for (UINT modifier : held) InjectKey(modifier, false);
  }
}

class DialogKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(DialogKeys, AMnemonicActsOnItsControlAsTheKindOfControlWants) {
  const KeyCase& c = GetParam();
  KeysDialog dialog;
  ASSERT_TRUE(OpenKeysDialog(dialog, c));
  PumpPending();
  dialog.clicks.clear();

  Press(c.keys);
  PumpPending();

  ExpectKeysResult(dialog, c);
  dialog.DestroyWindow();
}

INSTANTIATE_TEST_SUITE_P(ByControlKind, DialogKeys, ::testing::ValuesIn(kKeyCases),
                         [](const auto& info) { return std::string(info.param.what); });

// A message box on a display (a screen-less one here) answers to its buttons' letters and keys.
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
  qh::ui::SetDialogAnswerer([&](CWnd& box) {
    GuardBox(box, 5000);
    Press(c.keys);
  });
  EXPECT_EQ(MessageBox(nullptr, "Delete the song \"Night Ferry\"?", "Tonebarn", c.type), c.answer);
}

INSTANTIATE_TEST_SUITE_P(ByButton, MessageBoxKeys, ::testing::ValuesIn(kBoxCases),
                         [](const auto& info) { return std::string(info.param.what); });

// A property sheet turns its pages with Ctrl+Tab, Ctrl+Shift+Tab, Ctrl+PageDown and Ctrl+PageUp, round at
// both ends, wherever the focus is on it.
class PageKeys : public ::testing::TestWithParam<PageKeyCase> {
 protected:
  void TearDown() override { qh::ui::SetDialogAnswerer(nullptr); }
};

TEST_P(PageKeys, TheKeysTurnTheSheetsPages) {
  const PageKeyCase& c = GetParam();
  PageKeysSheet pages(c.start);
  ASSERT_TRUE(pages.loaded);
  int shown = -1;
  bool prepared = false, focusKept = false;
  qh::ui::SetDialogAnswerer([&](CWnd&) {
    PumpPending();
    prepared = pages.Prepare(c);
    Press(c.keys);
    PumpPending();
    shown = pages.sheet.GetActiveIndex();
    focusKept = pages.FocusAsWanted(c);
    pages.sheet.EndDialog(IDCANCEL);
  });
  EXPECT_EQ(pages.sheet.DoModal(), IDCANCEL);
  ASSERT_TRUE(prepared) << "the sheet did not open on page " << c.start << " with the focus as wanted";
  EXPECT_EQ(shown, c.pageAfter);
  EXPECT_TRUE(focusKept) << (c.onTabStrip ? "the tab strip lost the focus" : "the focus is not on the page shown");
}

INSTANTIATE_TEST_SUITE_P(ByKey, PageKeys, ::testing::ValuesIn(kPageKeyCases),
                         [](const auto& info) { return std::string(info.param.what); });

// The pixels of the outer line of `control`'s frame in the picture of its top-level window `top`.
std::vector<qh::gdi::Pixel> FrameLine(HWND top, HWND control) {
  const std::optional<qh::gdi::Surface> picture = qh::gdi::SnapshotWindow(top);
  RECT outer, frame;
  if (!picture || !GetWindowRect(top, &outer) || !GetWindowRect(control, &frame)) return {};
  OffsetRect(&frame, -outer.left, -outer.top);
  std::vector<qh::gdi::Pixel> line;
  for (int x = frame.left; x < frame.right; ++x) {
    line.push_back(picture->at(x, frame.top));
    line.push_back(picture->at(x, frame.bottom - 1));
  }
  for (int y = frame.top; y < frame.bottom; ++y) {
    line.push_back(picture->at(frame.left, y));
    line.push_back(picture->at(frame.right - 1, y));
  }
  return line;
}

// The framed controls of a sheet's pages: a text field and a list view.
struct FramedCase {
  const char* what;
  int page;
  int control;
};
const FramedCase kFramedCases[] = {{"TextField", 0, 3501}, {"ListView", 2, 3503}};
void PrintTo(const FramedCase& c, std::ostream* out) { *out << c.what; }

class PageFrames : public ::testing::TestWithParam<FramedCase> {
 protected:
  void TearDown() override { qh::ui::SetDialogAnswerer(nullptr); }
};

// Tab reaching the tab strip repaints the strip, and the page over it with its controls: their frames are
// drawn again too, not painted over by the page's ground.
TEST_P(PageFrames, TabOntoTheTabStripLeavesThePagesControlsFramed) {
  const FramedCase& c = GetParam();
  PageKeysSheet pages(c.page);
  ASSERT_TRUE(pages.loaded);
  std::vector<qh::gdi::Pixel> before, after;
  bool onStrip = false;
  qh::ui::SetDialogAnswerer([&](CWnd& sheet) {
    PumpPending();
    HWND control = pages.sheet.GetActivePage()->GetDlgItem(c.control)->GetSafeHwnd();
    before = FrameLine(sheet.GetSafeHwnd(), control);
    const HWND strip = pages.sheet.GetTabControl()->GetSafeHwnd();
    for (int press = 0; press < 8 && ::GetFocus() != strip; ++press) {
      Press("Tab");
      PumpPending();
    }
    onStrip = ::GetFocus() == strip;
    after = FrameLine(sheet.GetSafeHwnd(), control);
    pages.sheet.EndDialog(IDCANCEL);
  });
  pages.sheet.DoModal();
  ASSERT_TRUE(onStrip) << "Tab never reached the tab strip";
  ASSERT_FALSE(before.empty());
  const qh::gdi::Pixel face = GetSysColor(COLOR_BTNFACE);
  EXPECT_NE(std::count(before.begin(), before.end(), face), static_cast<std::ptrdiff_t>(before.size()))
      << "the control showed no frame to begin with";
  EXPECT_EQ(after, before) << "the control's frame changed once the tab strip had the focus";
}

INSTANTIATE_TEST_SUITE_P(ByControl, PageFrames, ::testing::ValuesIn(kFramedCases),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
