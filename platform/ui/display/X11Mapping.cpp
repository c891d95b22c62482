// Mapping an SDL window on X with a bound. SDL_ShowWindow maps the X window and then waits in XIfEvent
// for its MapNotify with no limit. Under a window manager the map is only a request, and a request can
// go unanswered: a window shown just after openbox came up (it had announced itself on the root) stayed
// an unmapped bare child of the root, openbox idle and never having managed it, while the program waited
// for ever in its first show. The same request made again is answered at once. Here the window is mapped
// first, the request repeated while the window stays unmapped, and SDL is told to show it only once the
// X server says it is mapped (SDL then neither maps nor waits).
#include "platform/ui/display/X11Mapping.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <errno.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace qh::display {
namespace {

int DisplayLost(::Display* display) {
  char line[512];
  const int length = std::snprintf(line, sizeof line, "%s: the display %s went away (its X connection broke); the program ends.\n",
                                   program_invocation_short_name, display ? DisplayString(display) : "?");
  if (length > 0 && write(STDERR_FILENO, line, static_cast<size_t>(std::min<int>(length, sizeof line - 1))) < 0) {
    // Nothing is left to tell it with.
  }
  _exit(kDisplayLostExitCode);
}

bool Mapped(::Display* display, ::Window window) {
  XWindowAttributes attributes;
  return XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state != IsUnmapped;
}

}  // namespace

bool MapWithin(SDL_Window* window, Uint32 limitMs) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;  // SDL's own show
  ::Display* display = info.info.x11.display;
  const ::Window xwindow = info.info.x11.window;
  if (Mapped(display, xwindow)) return true;
  constexpr Uint32 kRequestAgainMs = 250;
  const Uint32 start = SDL_GetTicks();
  Uint32 requested = 0;
  for (bool first = true; SDL_GetTicks() - start < limitMs; first = false) {
    if (first || SDL_GetTicks() - requested >= kRequestAgainMs) {
      XMapRaised(display, xwindow);
      XFlush(display);
      requested = SDL_GetTicks();
    }
    if (Mapped(display, xwindow)) return true;
    SDL_Delay(5);
  }
  return Mapped(display, xwindow);
}

bool HoldsXKeyboard(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  ::Window focus = 0;
  int revert = 0;
  XGetInputFocus(info.info.x11.display, &focus, &revert);
  return focus == info.info.x11.window;
}

void EndProgramWhenDisplayIsLost() { XSetIOErrorHandler(DisplayLost); }

}  // namespace qh::display
