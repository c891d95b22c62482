// The letter that works on a control shows underlined in its caption, also where the caption wraps onto
// more than one row: in labels and in buttons that wrap their text.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/gdi/Snapshot.h"
#include "platform/ui/tests/UiTestSupport.h"

namespace qh::ui::test {
namespace {

struct CaptionCase {
  const char* what;
  const char* className;
  DWORD style;
};
void PrintTo(const CaptionCase& c, std::ostream* out) { *out << c.what; }

const CaptionCase kCaptionCases[] = {
    {"Label", WC_STATIC, SS_LEFT},
    {"CentredLabel", WC_STATIC, SS_CENTER},
    {"WrappingPushButton", WC_BUTTON, BS_PUSHBUTTON | BS_MULTILINE},
    {"WrappingCheckBox", WC_BUTTON, BS_AUTOCHECKBOX | BS_MULTILINE},
};

// The caption wraps onto three rows in 90 pixels; its letter ("g" of "genre") is below the first.
constexpr const char* kMarked = "Choose for the songs their &genre";
constexpr const char* kPlain = "Choose for the songs their genre";

class CaptionMnemonic : public ::testing::TestWithParam<CaptionCase> {};

// The control's picture with `caption`.
qh::gdi::Surface Drawn(const CaptionCase& c, const char* caption) {
  RecordingWindow parent(nullptr, WS_POPUP | WS_VISIBLE);
  MoveWindow(parent.hwnd(), 0, 0, 200, 120, TRUE);
  HWND control = CreateWindowEx(0, c.className, caption, WS_CHILD | WS_VISIBLE | c.style, 10, 10, 90, 60, parent.hwnd(),
                                nullptr, nullptr, nullptr);
  SendMessage(control, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
  PumpPending();
  std::optional<qh::gdi::Surface> picture = qh::gdi::SnapshotWindow(control);
  DestroyWindow(control);
  return picture ? *picture : qh::gdi::Surface();
}

TEST_P(CaptionMnemonic, TheLetterIsUnderlinedOnTheRowThatShowsIt) {
  const qh::gdi::Surface marked = Drawn(GetParam(), kMarked), plain = Drawn(GetParam(), kPlain);
  ASSERT_FALSE(marked.empty());
  ASSERT_EQ(marked.width(), plain.width());
  ASSERT_EQ(marked.height(), plain.height());
  // The pictures differ only in the underline: one short horizontal stroke, below the first row.
  int top = marked.height(), bottom = -1, left = marked.width(), right = -1;
  for (int y = 0; y < marked.height(); ++y)
    for (int x = 0; x < marked.width(); ++x)
      if (marked.at(x, y) != plain.at(x, y)) {
        top = std::min(top, y), bottom = std::max(bottom, y);
        left = std::min(left, x), right = std::max(right, x);
      }
  ASSERT_GE(bottom, 0) << "no underline drawn";
  EXPECT_LE(bottom - top, 1) << "more than a stroke differs";
  EXPECT_GE(right - left, 2) << "the stroke is too short for a letter";
  EXPECT_LE(right - left, 12) << "the stroke is longer than a letter";
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  TEXTMETRIC metrics{};
  GetTextMetrics(dc, &metrics);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  EXPECT_GT(top, metrics.tmHeight) << "the stroke is not under a later row";
}

INSTANTIATE_TEST_SUITE_P(ByControlKind, CaptionMnemonic, ::testing::ValuesIn(kCaptionCases),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace qh::ui::test
