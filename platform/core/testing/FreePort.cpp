#include "platform/core/testing/FreePort.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <random>

namespace qh::testing {

namespace {

// The recorder's upload settings take a port up to 32000, the jukebox's options up to 32767: a port a
// test gives the jukebox may be typed into the recorder too.
constexpr int kLowest = 20000;
constexpr int kHighest = 32000;

// Where the kernel starts picking the local ports of outgoing connections.
int EphemeralStart() {
  std::ifstream ranges("/proc/sys/net/ipv4/ip_local_port_range");
  int start = 0;
  return ranges >> start ? start : kHighest + 1;
}

bool BindsOnLoopback(int port) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  const bool bound = ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(s);
  return bound;
}

}  // namespace

int FreePort() {
  int highest = std::min(kHighest, EphemeralStart() - 1);
  if (highest < kLowest) highest = kHighest;  // no range is safe from the kernel's picks there
  std::random_device entropy;
  std::uniform_int_distribution<int> pick(kLowest, highest);
  for (int attempt = 0; attempt < 1000; ++attempt)
    if (const int port = pick(entropy); BindsOnLoopback(port)) return port;
  return 0;
}

}  // namespace qh::testing
