/*
 * Shuts sending, then reads and drops arrived data until none, an error, or the cap.
 */
#include "platform/sock/GentleClose.h"

void ShutdownSendAndDrop(SOCKET socket, char* buffer, int bufferSize) {
  if (shutdown(socket, SD_SEND) != 0) return;
  for (int dropped = 0; dropped <= kMostBytesDroppedAtClose;) {
    const int got = recv(socket, buffer, bufferSize, 0);
    if (got <= 0) return;
    dropped += got;
  }
}
