/*
 * Reads and replaces the clipboard text through SDL, refusing both while SDL's video subsystem is
 * not up; a read copies SDL's buffer into a string and then frees it.
 */
#include "platform/ui/display/SdlClipboard.h"

#include <SDL.h>

namespace qh::display {

std::optional<std::string> SdlClipboardText() {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return std::nullopt;
  char* text = SDL_GetClipboardText();  // "" (never null) when nobody offers text
  if (!text) return std::string();
  std::string copy = text;
  SDL_free(text);
  return copy;
}

bool SetSdlClipboardText(const std::string& utf8, std::string* error) {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) {
    if (error) *error = "no display is open";
    return false;
  }
  // SDL reports success as 0; any other result leaves its reason in SDL_GetError.
  if (SDL_SetClipboardText(utf8.c_str()) == 0) return true;
  if (error) *error = SDL_GetError();
  return false;
}

}  // namespace qh::display
