/*
 * Defines the focus-cue dialog, fills its lists, and turns each control's picture into a
 * one-letter reading. FillFocusCueLists reaches the controls through GetDlgItem, so it only works
 * once the dialog has been created. FocusCueSummary asks the caller's picture function for each
 * control in a fixed order. It upper-cases a letter when HasDottedLine finds a row whose pixels
 * alternate strictly for twelve or more steps. It adds '*' after OK or Cancel when the pixel one
 * in from the left edge at mid-height has the dark 3D shadow colour.
 */
#include "platform/ui/tests/FocusCues.h"

#include <algorithm>
#include <cctype>

#include "platform/ui/AfxCmnCtrls.h"
#include "platform/ui/CommCtrl.h"

namespace qh::ui::test {

// The control ids must match the kCue constants in FocusCues.h; 1008 (list view) and 1009 (list
// box) are the controls FillFocusCueLists leaves empty.
const char* const kFocusCueTemplate = R"(# one control of each kind that shows the focus
DIALOG 950 "Focus" 0 0 330 140 STYLE 0x80C80000
  CONTROL 1001 Edit "" 0x50810080 10 10 90 14
  CONTROL 1002 Button "&Check" 0x50010003 10 30 80 12
  CONTROL 1003 Button "Radio" 0x50030009 10 45 80 12
  CONTROL 1004 ListBox "" 0x50A10001 10 62 90 40
  CONTROL 1005 SysListView32 "" 0x50810001 110 10 100 60
  CONTROL 1006 msctls_trackbar32 "" 0x50010000 110 78 100 20
  CONTROL 1007 SysTabControl32 "" 0x50010000 220 10 100 30
  CONTROL 1008 SysListView32 "" 0x50810001 220 46 100 34
  CONTROL 1009 ListBox "" 0x50A10001 220 84 100 20
  CONTROL 1 Button "OK" 0x50010001 110 110 45 14
  CONTROL 2 Button "Cancel" 0x50010000 160 110 45 14
END
)";

void FillFocusCueLists(CDialog& dialog) {
  dialog.CheckDlgButton(kCueRadio, BST_CHECKED);
  auto* tabs = static_cast<CTabCtrl*>(dialog.GetDlgItem(kCueTabs));
  tabs->InsertItem(0, "Zones");
  tabs->InsertItem(1, "Songs");
  auto* empty = static_cast<CListCtrl*>(dialog.GetDlgItem(kCueEmptyView));
  empty->InsertColumn(0, "Stream", LVCFMT_LEFT, 90);
  auto* list = static_cast<CListBox*>(dialog.GetDlgItem(kCueList));
  list->AddString("Jazz");
  list->AddString("Blues");
  HWND view = dialog.GetDlgItem(kCueView)->GetSafeHwnd();
  LVCOLUMN column{};
  column.mask = LVCF_TEXT | LVCF_WIDTH;
  column.pszText = const_cast<char*>("Zone");
  column.cx = 120;
  SendMessage(view, LVM_INSERTCOLUMN, 0, reinterpret_cast<LPARAM>(&column));
  for (const char* name : {"Lounge", "Bar"}) {
    LVITEM item{};
    item.mask = LVIF_TEXT;
    // Each name goes in at the current item count, so the names append in order: "Lounge" at 0,
    // then "Bar" at 1.
    item.iItem = static_cast<int>(SendMessage(view, LVM_GETITEMCOUNT, 0, 0));
    item.pszText = const_cast<char*>(name);
    SendMessage(view, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item));
  }
  LVITEM focused{};
  focused.stateMask = LVIS_FOCUSED;
  focused.state = LVIS_FOCUSED;
  // wParam 0 sets the focused state on the first row only, with no selection, so the view has a
  // row for its focus frame to sit on.
  SendMessage(view, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&focused));
}

// A run starts at 3 when pixels i, i+1 and i+2 alternate, then grows by one per further step. For
// example, A B A B A gives 3, 4 and 5, so the result is 5. The loop stops at the first pixel
// outside the picture, and a result can equal count.
int DottedRun(const qh::gdi::Surface& picture, POINT from, POINT step, int count) {
  const auto inside = [&](int i) {
    const int x = static_cast<int>(from.x + step.x * i), y = static_cast<int>(from.y + step.y * i);
    return x >= 0 && y >= 0 && x < picture.width() && y < picture.height();
  };
  const auto at = [&](int i) { return picture.at(static_cast<int>(from.x + step.x * i), static_cast<int>(from.y + step.y * i)); };
  int best = 0, run = 0;
  for (int i = 0; i + 2 < count && inside(i + 2); ++i) {
    run = at(i) != at(i + 1) && at(i) == at(i + 2) ? (run ? run + 1 : 3) : 0;
    best = std::max(best, run);
  }
  return best;
}

bool HasDottedLine(const qh::gdi::Surface& picture, int below) {
  constexpr int kDotted = 12;  // longer than any strict alternation that text draws
  // A negative `below` means every row; otherwise only the rows above it, clipped to the picture's
  // height.
  const int rows = below < 0 ? picture.height() : std::min(below, picture.height());
  for (int y = 0; y < rows; ++y)
    if (DottedRun(picture, POINT{0, y}, POINT{1, 0}, picture.width()) >= kDotted) return true;
  return false;
}

namespace {

// Pictures two pixels wide or narrower never count as framed.
bool WearsHeavierFrame(const qh::gdi::Surface& picture) {
  const qh::gdi::Pixel frame = qh::gdi::PixelFromColor(GetSysColor(COLOR_3DDKSHADOW));
  return picture.width() > 2 && picture.at(1, picture.height() / 2) == frame;
}

}  // namespace

std::string FocusCueSummary(HWND dialog, const std::function<std::optional<qh::gdi::Surface>(HWND)>& picture) {
  const std::pair<UINT, char> controls[] = {{kCueCheck, 'c'}, {kCueRadio, 'r'}, {kCueList, 'b'}, {kCueView, 'v'}, {kCueSlider, 's'}, {kCueTabs, 't'}, {kCueEmptyView, 'e'}, {kCueEmptyList, 'l'}, {IDOK, 'o'}, {IDCANCEL, 'n'}};
  std::string summary;
  for (const auto& [id, letter] : controls) {
    if (!summary.empty()) summary += ' ';
    const std::optional<qh::gdi::Surface> shown = picture(GetDlgItem(dialog, static_cast<int>(id)));
    // A control whose picture could not be taken reads as '?' and gets no '*'.
    if (!shown) {
      summary += '?';
      continue;
    }
    summary += HasDottedLine(*shown) ? static_cast<char>(std::toupper(letter)) : letter;
    if ((id == IDOK || id == IDCANCEL) && WearsHeavierFrame(*shown)) summary += '*';
  }
  return summary;
}

}  // namespace qh::ui::test
