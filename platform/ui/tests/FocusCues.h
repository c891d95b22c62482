// A dialog with one control of each kind that shows the focus, and a reading of its pictures that says
// which control wears the focus frame and which button the heavier frame: shared by the headless test
// and the one on a display (where the pictures are read back from the screen).
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/ui/Dialog.h"
#include "platform/ui/gdi/Surface.h"

namespace qh::ui::test {

constexpr UINT kFocusCueDialog = 950;
constexpr UINT kCueEdit = 1001, kCueCheck = 1002, kCueRadio = 1003, kCueList = 1004, kCueView = 1005, kCueSlider = 1006,
               kCueTabs = 1007, kCueEmptyView = 1008, kCueEmptyList = 1009;
extern const char* const kFocusCueTemplate;

// Items in the list box and the list view, tabs on the tab strip, the radio button chosen; the second
// list view and list box stay empty.
void FillFocusCueLists(CDialog& dialog);

// The longest run of pixels from `from`, stepping by `step`, that alternate strictly (each differs from
// the next and equals the one after that), as a dotted line does; at most `count` pixels are looked at.
int DottedRun(const qh::gdi::Surface& picture, POINT from, POINT step, int count);
// Whether a row of `picture` (above row `below`, when given) holds a dotted line: a focus frame (text
// never alternates that long).
bool HasDottedLine(const qh::gdi::Surface& picture, int below = -1);

// One letter a control (c check, r radio, b list box, v list view, s slider, t tab strip, e empty list view,
// l empty list box, o OK, n Cancel), upper case where
// its picture holds a dotted line, '*' after the button that wears the heavier frame; separated by
// blanks. `picture` gives what a control shows (nothing: the control reads as '?').
std::string FocusCueSummary(HWND dialog, const std::function<std::optional<qh::gdi::Surface>(HWND)>& picture);

}  // namespace qh::ui::test
