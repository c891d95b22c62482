// Kept apart from the back end: the X headers' macros (None, Bool, Status) clash with other code.
#pragma once

#include <SDL.h>

namespace qh::display {

// Maps the SDL window's X window and waits until the X server has it mapped, for at most `limitMs`;
// false when it is still unmapped then (a window manager that never maps it). True at once for a window
// that is mapped already or not on X.
bool MapWithin(SDL_Window* window, Uint32 limitMs);

// Whether the SDL window's X window has the X keyboard focus now (asked of the X server, not of SDL's
// events, which may not have come in yet).
bool HoldsXKeyboard(SDL_Window* window);

// From now on a lost X connection (the X server ended, the network to it broke) ends the program at
// once with a line on standard error that names the display, and exit code kDisplayLostExitCode.
// Xlib's own handler would call exit(), whose exit handlers run the destructors of what is still shown:
// they talk to the lost connection again and wait on it for ever.
inline constexpr int kDisplayLostExitCode = 1;
void EndProgramWhenDisplayIsLost();

}  // namespace qh::display
