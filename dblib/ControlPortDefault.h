// The port a jukebox's control port listens on while its setting Remote\SocketNumber names none. The
// jukebox reads its setting with it; the recorder offers it for an upload to a jukebox whose port the
// library's remote-server row does not hold.
#pragma once

inline constexpr int kDefaultControlPort = 12130;
