// The clipboard the edit controls cut, copy and paste through. On a display it is the desktop's own
// (the X CLIPBOARD selection, shared with every other program there); headless it is the process's.
// Texts are code page 1252 with "\r\n" line breaks, as the controls hold them.
#pragma once

#include <string>
#include <string_view>

namespace qh::ui {

std::string ClipboardText();
// False when the display refused the text (it is then kept in the process's clipboard).
bool SetClipboardText(std::string_view text);

}  // namespace qh::ui
