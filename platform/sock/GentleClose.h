// Closing a connection gently: its sending side is shut first, then what the peer has already sent is
// read and dropped, so the close ends the connection in order; closing with unread bytes would send the
// peer a reset, which can destroy the reply it has not read yet.
#pragma once

#include "platform/sock/WinSock2.h"

// What a closing connection reads and drops at most; the socket is non-blocking, so only what has
// already arrived is read.
inline constexpr int kMostBytesDroppedAtClose = 1 << 20;

// Shuts the sending side of `socket` and reads and drops what has arrived, through `buffer`. The socket
// stays open: closing it is the caller's.
void ShutdownSendAndDrop(SOCKET socket, char* buffer, int bufferSize);
