#include "netlib/PortFailure.h"

#include <cerrno>

#include "platform/core/FailedStart.h"
#include "platform/core/CrtNumbers.h"
#include "platform/sock/WinSock2.h"

CPortFailure DescribePortFailure(LONG error) {
  switch (error) {
    case WSAEADDRINUSE: return {"another program uses it", true, {}, qh::kPortTakenExitCode};
    case WSAEACCES: return {"this user may not open it (below 1024 it takes privileges)", true, {}, qh::kPortTakenExitCode};
    // What the server reports when the system would not make its thread (or the socket watcher's).
    case WSAENOBUFS:
      return {"the system would not give its server a thread or the memory it needs", false, qh::ThreadLimitAdvice(),
              qh::kStartFailedExitCode};
    // The socket, or what the server keeps for its connections, found no descriptor.
    case WSAEMFILE:
      return {"the program may open no more files", false, qh::DescriptorLimitAdvice(EMFILE), qh::kStartFailedExitCode};
    case WSAENFILE:
      return {"the system may open no more files", false, qh::DescriptorLimitAdvice(ENFILE), qh::kStartFailedExitCode};
    // Only a port another program holds may be free at a service manager's next try.
    default: return {"error code " + Decimal(error), true, {}, qh::kStartFailedExitCode};
  }
}
