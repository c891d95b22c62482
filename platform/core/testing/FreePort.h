// A TCP port of the loopback address that no one listens on at the moment of asking (the kernel's pick
// of an ephemeral port, released at once): for a server or a program a test starts, or a port a test
// wants refused. Another program may take it meanwhile; a test bound to it itself holds it.
#pragma once

namespace qh::testing {

// The port, or 0 when the machine gave none.
int FreePort();

}  // namespace qh::testing
