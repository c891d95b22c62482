// The platform's plain rules, kept headless: a modal window's owner waits from before the window's
// start, owned windows stay above their owner, the focus comes back to the owner's control after a
// message box, and a label expands its tabs.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/PropertySheet.h"
#include "platform/ui/gdi/Snapshot.h"
#include "platform/ui/tests/UiTestSupport.h"

using namespace qh::ui::test;

namespace {

const char* kTemplates = R"(
DIALOG 941 "Volume" 0 0 160 60 STYLE 0x80C80000
  CONTROL 2101 Edit "" 0x50810080 10 10 100 14
  CONTROL 1 Button "OK" 0x50010001 100 40 50 14
END
DIALOG 942 "General" 0 0 120 50 STYLE 0x40000000
  CONTROL 2102 Edit "" 0x50810080 10 10 60 14
END
)";

class HeadlessRules : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    // The templates must load before any test creates dialog 941 or page 942; a fatal failure here
    // keeps the test body from running and prints the parser's error.
    ASSERT_TRUE(qh::ui::LoadDialogTemplates(kTemplates, &error)) << error;
  }
  // Clears both answerers after each test, failed ones too, so no later test meets an answerer
  // that captured this test's locals.
  void TearDown() override {
    qh::ui::SetDialogAnswerer(nullptr);
    qh::ui::SetMessageBoxAnswerer(nullptr);
  }
};

// Whether the owner was enabled while the modal window started; it ends itself once shown.
class StartWatcher {
 public:
  explicit StartWatcher(HWND owner) : owner_(owner) {}
  // Reads the owner's enabled state at the moment of the call. The field starts true, so a window
  // that never calls Started fails the EXPECT_FALSE checks instead of passing them.
  void Started() { ownerEnabledAtStart = ::IsWindowEnabled(owner_) != FALSE; }
  bool ownerEnabledAtStart = true;

 private:
  HWND owner_;
};

class WatchedDialog : public CDialog {
 public:
  WatchedDialog(CWnd* owner, StartWatcher& watcher) : CDialog(941, owner), watcher_(watcher) {}
  // Calls Started before the base class runs, so the owner's state is read at WM_INITDIALOG, the
  // dialog's start.
  BOOL OnInitDialog() override {
    watcher_.Started();
    return CDialog::OnInitDialog();
  }
  // Binds no controls, so the exchange reads and writes nothing.
  void DoDataExchange(CDataExchange*) override {}

 private:
  StartWatcher& watcher_;
};

class WatchedSheet : public CPropertySheet {
 public:
  WatchedSheet(CWnd* owner, StartWatcher& watcher) : CPropertySheet("Options", owner), watcher_(watcher) {}
  BOOL OnInitDialog() override {
    watcher_.Started();
    return CPropertySheet::OnInitDialog();
  }

 private:
  StartWatcher& watcher_;
};

TEST_F(HeadlessRules, TheOwnerIsDisabledBeforeAModalWindowStarts) {
  RecordingWindow owner(nullptr, WS_POPUP | WS_VISIBLE);
  CWnd* ownerWnd = CWnd::FromHandle(owner.hwnd());
  // Posts IDCANCEL to each window shown, so both DoModal calls below end by themselves with
  // IDCANCEL.
  qh::ui::SetDialogAnswerer([](CWnd& shown) { shown.PostMessage(WM_COMMAND, IDCANCEL); });
  {
    StartWatcher watcher(owner.hwnd());
    WatchedDialog dialog(ownerWnd, watcher);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_FALSE(watcher.ownerEnabledAtStart) << "a dialog's WM_INITDIALOG ran with its owner still enabled";
  }
  {
    StartWatcher watcher(owner.hwnd());
    WatchedSheet sheet(ownerWnd, watcher);
    CPropertyPage page(942);
    sheet.AddPage(&page);
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
    EXPECT_FALSE(watcher.ownerEnabledAtStart) << "a sheet's start ran with its owner still enabled";
  }
  {
    StartWatcher watcher(owner.hwnd());
    // The answerer stands for the box's start: Started runs when the box is answered, and IDNO
    // becomes MessageBox's result.
    qh::ui::ScopedMessageBoxAnswerer answerer([&](const qh::ui::MessageBoxRequest&) {
      watcher.Started();
      return IDNO;
    });
    EXPECT_EQ(MessageBox(owner.hwnd(), "Delete the song?", "Trackwright", MB_YESNO), IDNO);
    EXPECT_FALSE(watcher.ownerEnabledAtStart) << "a message box was answered with its owner still enabled";
  }
  // Once all three windows are closed, the owner must be enabled again.
  EXPECT_TRUE(::IsWindowEnabled(owner.hwnd()));
}

std::vector<HWND> TopLevelOrder(HWND any) {
  std::vector<HWND> order;
  // Walks the owner's level from GW_HWNDFIRST through GW_HWNDNEXT, so a lower index means higher
  // in the z-order.
  for (HWND top = ::GetWindow(any, GW_HWNDFIRST); top; top = ::GetWindow(top, GW_HWNDNEXT)) order.push_back(top);
  return order;
}

bool Above(const std::vector<HWND>& order, HWND upper, HWND lower) {
  auto up = std::find(order.begin(), order.end(), upper), down = std::find(order.begin(), order.end(), lower);
  // False when either window is missing from the order, so a lost window fails the check instead
  // of passing it.
  return up != order.end() && down != order.end() && up < down;
}

// A shown popup window owned by `owner` (none: a window of its own).
HWND Popup(HWND owner) {
  return ::CreateWindowEx(0, "Static", "", WS_POPUP | WS_VISIBLE, 0, 0, 100, 60, owner, nullptr, nullptr, nullptr);
}

// The expected order from the top is nested, dialog, owner, other, even though other was raised
// first.
TEST_F(HeadlessRules, RaisingAnOwnerKeepsTheWindowsItOwnsAboveIt) {
  HWND owner = Popup(nullptr);
  HWND dialog = Popup(owner);
  HWND nested = Popup(dialog);
  HWND other = Popup(nullptr);
  ASSERT_EQ(::GetWindow(dialog, GW_OWNER), owner);
  ASSERT_EQ(::GetWindow(nested, GW_OWNER), dialog);
  ::SetWindowPos(other, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

  ::SetWindowPos(owner, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  std::vector<HWND> order = TopLevelOrder(owner);
  EXPECT_TRUE(Above(order, dialog, owner)) << "the owner went above its own modal window";
  EXPECT_TRUE(Above(order, nested, dialog));
  EXPECT_TRUE(Above(order, owner, other));

  ::SetWindowPos(dialog, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  // Even when the owned dialog is pushed to the bottom, the window it owns must stay above it.
  order = TopLevelOrder(owner);
  EXPECT_TRUE(Above(order, nested, dialog));
  // Destroys owned windows before their owners.
  for (HWND window : {nested, dialog, owner, other}) ::DestroyWindow(window);
}

// A box's caption and text echoed to standard error read on a UTF-8 terminal.
TEST_F(HeadlessRules, AMessageBoxEchoedToStandardErrorIsWrittenInUtf8) {
  ::testing::internal::CaptureStderr();
  // The literal is split after "W\xE9" because a following d would otherwise be read as part of
  // the hex escape. The expected echo has the form "[caption] text" plus a newline, with each byte
  // above 0x7F written as a two-byte UTF-8 sequence.
  MessageBox(nullptr, "The song \"W\xE9" "d\xE9\" was saved.", "Cr\xE8me", MB_OK);
  const std::string echoed = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(echoed, "[Cr\xC3\xA8me] The song \"W\xC3\xA9" "d\xC3\xA9\" was saved.\n");
}

// The window programs' error reporter: the text in an OK box with the icon of its severity, and
// whether a scope puts boxes off is known on its own thread only.
TEST_F(HeadlessRules, TheBoxReporterShowsTheTextWithItsSeveritysIcon) {
  std::vector<qh::ui::MessageBoxRequest> boxes;
  // Records each request and returns its default button, so ShowErrorInBox gets an answer without
  // a box on the screen.
  qh::ui::SetMessageBoxAnswerer([&](const qh::ui::MessageBoxRequest& box) {
    boxes.push_back(box);
    return box.defaultButton;
  });
  qh::ui::ShowErrorInBox(qh::ReportSeverity::kStop, "Two\nlines");
  qh::ui::ShowErrorInBox(qh::ReportSeverity::kWarning, "A warning");
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "Two\nlines");
  // kStop is expected to give MB_OK with MB_ICONSTOP and kWarning MB_OK with MB_ICONEXCLAMATION.
  // The text passes through unchanged, newline included.
  EXPECT_EQ(boxes[0].type, UINT(MB_OK | MB_ICONSTOP));
  EXPECT_EQ(boxes[1].text, "A warning");
  EXPECT_EQ(boxes[1].type, UINT(MB_OK | MB_ICONEXCLAMATION));

  EXPECT_FALSE(qh::ui::BoxesPutOff());
  {
    qh::ui::BoxesShownAfterwards request;
    EXPECT_TRUE(qh::ui::BoxesPutOff());
    // Starts true, so a thread that never wrote the value would fail the check. The scope object's
    // effect must show on this thread only and end with its destructor.
    bool putOffElsewhere = true;
    std::thread other([&] { putOffElsewhere = qh::ui::BoxesPutOff(); });
    other.join();
    EXPECT_FALSE(putOffElsewhere);
  }
  EXPECT_FALSE(qh::ui::BoxesPutOff());
}

TEST_F(HeadlessRules, TheFocusComesBackToTheOwnersControlAfterAMessageBox) {
  CDialog owner;
  ASSERT_TRUE(owner.Create(941));
  owner.ShowWindow(SW_SHOW);
  ::SetActiveWindow(owner.m_hWnd);
  CWnd* field = owner.GetDlgItem(2101);
  field->SetFocus();
  ASSERT_EQ(::GetFocus(), field->m_hWnd);
  // The box answered at once, and after it stayed up for a turn of the message loop.
  for (int turnsUp : {0, 1}) {
    SCOPED_TRACE(turnsUp);
    int turns = 0;
    bool ownerWaited = false;
    qh::ui::ScopedMessageBoxAnswerer answerer([&](const qh::ui::MessageBoxRequest&) {
      // Returning 0 leaves the box unanswered for this turn. With turnsUp 1 the first call returns
      // 0 and the second answers, so the box lives through one loop turn. ownerWaited is read only
      // at the answering call.
      if (turns++ < turnsUp) return 0;
      ownerWaited = !::IsWindowEnabled(owner.m_hWnd);
      return IDOK;
    });
    EXPECT_EQ(MessageBox(owner.m_hWnd, "The song was saved.", "Trackwright", MB_OK), IDOK);
    EXPECT_TRUE(ownerWaited);
    // Checked for both turn counts: after the box closes, the focus must be back on field 2101.
    EXPECT_EQ(::GetFocus(), field->m_hWnd) << "the owner's field lost the focus to the box for good";
  }
  owner.DestroyWindow();
}

// The columns of a picture that hold dark ink (text).
std::vector<bool> InkColumns(const qh::gdi::Surface& picture) {
  std::vector<bool> inked(static_cast<std::size_t>(picture.width()), false);
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      const qh::gdi::Pixel p = picture.at(x, y);
      // A column is inked if any pixel's three channels sum below 384. For example, 0x303030 sums
      // to 144 and counts as ink, while 0xC0C0C0 sums to 576 and does not. Channel order does not
      // matter to the sum.
      if (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 3 * 0x80) inked[static_cast<std::size_t>(x)] = true;
    }
  return inked;
}

TEST_F(HeadlessRules, ALabelDrawsATabAsTheGapToTheNextTabStop) {
  RecordingWindow window(nullptr, WS_POPUP | WS_VISIBLE);
  ::MoveWindow(window.hwnd(), 0, 0, 300, 40, FALSE);
  HWND label = ::CreateWindowEx(0, "Static", "Name\tValue", WS_CHILD | WS_VISIBLE, 0, 0, 280, 20, window.hwnd(),
                                nullptr, nullptr, nullptr);
  ASSERT_TRUE(label);
  auto font = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
  ::SendMessage(label, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  HDC dc = ::CreateCompatibleDC(nullptr);
  HGDIOBJ old = ::SelectObject(dc, font);
  SIZE name{};
  ::GetTextExtentPoint32(dc, "Name", 4, &name);
  // With no tab positions given, GetTabbedTextExtent uses the default tab stops. The low word is
  // the width up to the first stop, which is where "Value" should start.
  const int tabStop = LOWORD(::GetTabbedTextExtent(dc, "Name\t", 5, 0, nullptr));
  ::SelectObject(dc, old);
  ::DeleteDC(dc);
  // Requires a gap wide enough to test. For example, with name.cx 26 and tabStop 48, columns 28 to
  // 47 must be blank and columns 48 to 53 must hold ink.
  ASSERT_GT(tabStop, name.cx + 6);

  std::optional<qh::gdi::Surface> picture = qh::gdi::SnapshotWindow(label);
  ASSERT_TRUE(picture.has_value());
  const std::vector<bool> inked = InkColumns(*picture);
  // The two columns after "Name" are left out so the last glyph's edge pixels are not counted as
  // gap ink.
  const auto gapInk = std::count(inked.begin() + name.cx + 2, inked.begin() + tabStop, true);
  const auto valueInk = std::count(inked.begin() + tabStop, inked.begin() + tabStop + 6, true);
  EXPECT_EQ(gapInk, 0) << "something is drawn where the tab should leave a gap";
  EXPECT_GT(valueInk, 0) << "the text after the tab does not start at the tab stop";
  ::DestroyWindow(label);
}

}  // namespace
