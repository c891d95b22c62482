// Every caption of every program's dialogs shows whole: the text of each push button, check box and
// radio button fits the control that the dialog's template makes for it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/gdi/BitmapResources.h"
#include "platform/ui/tests/ProgramTemplates.h"
#include "platform/ui/tests/UiTestSupport.h"

namespace qh::ui::test {
namespace {

// The text as drawn: "&&" shows one ampersand, a single "&" only underlines the next letter.
std::string Shown(const std::string& caption) {
  std::string out;
  for (std::size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&' && i + 1 < caption.size()) ++i;
    out += caption[i];
  }
  return out;
}

// The room a button's text has: a push button's face less the frames and the focus frame's margin; a
// check box or radio button's width after its mark.
int TextRoom(DWORD style, int width) {
  const DWORD kind = style & BS_TYPEMASK;
  const bool push = kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON || (style & BS_PUSHLIKE);
  return push ? width - 8 : width - 13 - 4 - 2;
}

// Bitmap buttons that their program gives a picture (the rest show their caption).
struct PicturedButton {
  const char* program;
  UINT control;
  UINT bitmap;
};
constexpr PicturedButton kPictured[] = {{"jukebox", 1059, 222}};

const PicturedButton* PictureOf(const std::string& program, const DialogItemTemplate& item) {
  if (!(item.style & BS_BITMAP)) return nullptr;
  for (const PicturedButton& pictured : kPictured)
    if (program == pictured.program && item.id == pictured.control) return &pictured;
  return nullptr;
}

TEST(CaptionsFit, EveryButtonCaptionOfEveryProgramShowsWhole) {
  int buttons = 0;
  RecordingWindow owner(nullptr, WS_POPUP);  // the parent of the property pages' child templates
  std::string error;
  const bool read = ForEachProgramTemplate([&](const ProgramTemplate& found) {
    const std::string& name = found.program;
    const UINT id = found.id;
    // Only the buttons that show text: pictured, owner-drawn and wrapping ones draw otherwise.
    DialogTemplate captions = found.dialog;
    captions.style &= ~static_cast<DWORD>(WS_VISIBLE);
    std::erase_if(captions.items, [&](const DialogItemTemplate& item) {
      const DWORD kind = item.style & BS_TYPEMASK;
      return item.className != "Button" || item.text.empty() || kind == BS_GROUPBOX || kind == BS_OWNERDRAW ||
             (item.style & (BS_ICON | BS_MULTILINE));
    });
    CDialog dialog;
    ASSERT_TRUE(dialog.CreateIndirect(captions, CWnd::FromHandle(owner.hwnd()))) << found.file << " " << id;
    for (const DialogItemTemplate& item : captions.items) {
      HWND control = GetDlgItem(dialog.GetSafeHwnd(), static_cast<int>(item.id));
      ASSERT_NE(control, nullptr);
      RECT client;
      GetClientRect(control, &client);
      if (const PicturedButton* pictured = PictureOf(name, item)) {
        const auto picture = qh::gdi::ReadImageFile(
            (std::filesystem::path(QH_TEST_SOURCE_DIR) / "resources" / name / "bitmaps" / (std::to_string(pictured->bitmap) + ".png")).string());
        ASSERT_TRUE(picture) << name << " bitmap " << pictured->bitmap;
        EXPECT_LE(picture->width(), client.right - 4) << name << " control " << item.id;
        EXPECT_LE(picture->height(), client.bottom - 4) << name << " control " << item.id;
        continue;
      }
      HDC dc = GetDC(control);
      HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessage(control, WM_GETFONT, 0, 0)));
      const std::string text = Shown(item.text);
      SIZE size{};
      GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.size()), &size);
      SelectObject(dc, old);
      ReleaseDC(control, dc);
      EXPECT_LE(size.cx, TextRoom(item.style, static_cast<int>(client.right)))
          << name << " dialog " << id << ": \"" << text << "\" (control " << item.id << ") is cut off";
      ++buttons;
    }
    dialog.DestroyWindow();
  }, &error);
  ASSERT_TRUE(read) << error;
  EXPECT_GT(buttons, 100);  // the programs' dialogs were all read
}

}  // namespace
}  // namespace qh::ui::test
