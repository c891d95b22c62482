# What the demo tests share (sourced): a free control port and the jukebox's word that it listened.

# A free port the options sheet accepts (1 to 32767), below the system's ephemeral ports.
free_port() {
  python3 "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/free_port.py"
}
# How often the jukebox's logs in a folder say it listened on a port.
times_listened() {  # port, log folder
  cat "$2"/*.log 2>/dev/null | grep -c "Server thread listening for incoming connections on port $1\b" || true
}
