// A TCP port of the loopback address that no one listens on at the moment of asking: for a server or a
// program a test starts, or a port a test wants refused. It lies in 20000..32000, below the system's
// ephemeral range, where every outgoing connection of every test takes its local port (a port picked
// there may be taken by a client before the program binds it), and within the ports the programs'
// options accept; tests side by side pick at random. A test bound to it itself holds it.
// scripts/free_port.py picks by the same rule for the scripted tests.
#pragma once

namespace qh::testing {

// The port, or 0 when the machine gave none.
int FreePort();

}  // namespace qh::testing
