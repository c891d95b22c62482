#!/usr/bin/env python3
"""A TCP port for a program a test starts, printed when run as a script.

The port lies in 20000..32000: below the system's ephemeral range, where the kernel picks the local port of
every outgoing connection (a port picked there may be taken by any test's client before the program
binds it), and within 1..32000, the ports every program's options accept (the recorder's upload settings
take up to 32000, the jukebox's options up to 32767). It is free on the loopback
address at the moment of asking; tests running side by side pick at random, so two rarely meet."""
import random
import socket

LOWEST = 20000
HIGHEST = 32000


def ephemeral_start():
    try:
        with open("/proc/sys/net/ipv4/ip_local_port_range") as ranges:
            return int(ranges.read().split()[0])
    except (OSError, ValueError, IndexError):
        return 32768


def free_port():
    highest = min(HIGHEST, ephemeral_start() - 1)
    if highest < LOWEST:  # a system whose ephemeral range starts low: no range is safe from it
        highest = HIGHEST
    while True:
        port = random.randint(LOWEST, highest)
        with socket.socket() as probe:
            try:
                probe.bind(("127.0.0.1", port))
            except OSError:
                continue
        return port


if __name__ == "__main__":
    print(free_port())
