// The X CLIPBOARD selection through SDL, for as long as the SDL display is open. SDL answers other
// programs' requests for it while the display's events are pumped. Texts here are UTF-8 with "\n" breaks.
#pragma once

#include <optional>
#include <string>

namespace qh::display {

// Nothing when the SDL display is not open.
std::optional<std::string> SdlClipboardText();
// False (with the reason in `error`) when the display is not open or refused the text.
bool SetSdlClipboardText(const std::string& utf8, std::string* error);

}  // namespace qh::display
