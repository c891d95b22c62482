/*
 * Checks the platform error layer: host errno values reading back as platform numbers, the two
 * error groups that decide when a connection or peer is given up, the number WSASetLastError
 * stores until a host call fails, and WSAStartup's version check.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/sock/WinSock2.h"

namespace {

struct ErrnoCase {
  int hostErrno;
  int expected;
};

class ErrnoMapping : public testing::TestWithParam<ErrnoCase> {};

TEST_P(ErrnoMapping, HostErrorReadsAsPlatformNumber) {
  // WSAGetLastError maps errno itself unless errno holds the stored-error marker, so setting errno
  // acts as a failed host call.
  errno = GetParam().hostErrno;
  EXPECT_EQ(WSAGetLastError(), GetParam().expected);
}

// EINPROGRESS reads as would-block, as a connect under way must; EPIPE reads as reset;
// ENOTRECOVERABLE is in no pair, so it falls to 10107.
INSTANTIATE_TEST_SUITE_P(Table, ErrnoMapping,
                         testing::Values(ErrnoCase{0, 0}, ErrnoCase{EAGAIN, 10035}, ErrnoCase{EWOULDBLOCK, 10035},
                                         ErrnoCase{EINPROGRESS, 10035}, ErrnoCase{ENETDOWN, 10050},
                                         ErrnoCase{ENETUNREACH, 10051}, ErrnoCase{ENETRESET, 10052},
                                         ErrnoCase{ECONNABORTED, 10053}, ErrnoCase{ECONNRESET, 10054},
                                         ErrnoCase{EPIPE, 10054}, ErrnoCase{EISCONN, 10056},
                                         ErrnoCase{ENOTCONN, 10057}, ErrnoCase{ECONNREFUSED, 10061},
                                         ErrnoCase{EHOSTUNREACH, 10065}, ErrnoCase{EADDRINUSE, 10048},
                                         ErrnoCase{ENOTSOCK, 10038}, ErrnoCase{EMFILE, 10024},
                                         ErrnoCase{ENFILE, 10023}, ErrnoCase{ENOTRECOVERABLE, 10107}));

// Every owner of a connection (the device connections, the audio box's threads) closes it on the same
// errors; a peer that cannot be reached at all adds the failed connects and name lookups.
TEST(WsaErrorKinds, LostConnectionsAndUnreachablePeers) {
  struct Case {
    int error;
    bool lost;
    bool unreachable;
  };
  // The last four rows fall in neither group, 0 among them.
  const Case cases[] = {
      {WSAENETDOWN, true, true},         {WSAENETUNREACH, true, true},     {WSAENETRESET, true, true},
      {WSAECONNABORTED, true, true},     {WSAECONNRESET, true, true},      {WSAECONNREFUSED, true, true},
      {WSAEHOSTUNREACH, true, true},     {WSAEADDRNOTAVAIL, false, true},  {WSAETIMEDOUT, false, true},
      {WSAEHOSTDOWN, false, true},       {WSAHOST_NOT_FOUND, false, true}, {WSATRY_AGAIN, false, true},
      {WSANO_RECOVERY, false, true},     {WSANO_DATA, false, true},        {0, false, false},
      {WSAEWOULDBLOCK, false, false},    {WSAEACCES, false, false},        {WSAEISCONN, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsConnectionLostError(c.error), c.lost) << c.error;
    EXPECT_EQ(IsPeerUnreachableError(c.error), c.unreachable) << c.error;
  }
}

TEST(WsaLastError, StoredNumberIsReadBackUntilAHostCallFails) {
  // WSAECONNRESET first pairs with ECONNRESET, so errno gets that and maps back.
  WSASetLastError(WSAECONNRESET);
  EXPECT_EQ(WSAGetLastError(), WSAECONNRESET);
  // With no pair in the table, the number is stored and errno gets the marker.
  WSASetLastError(WSA_INVALID_HANDLE);  // no host errno stands for it
  EXPECT_EQ(WSAGetLastError(), WSA_INVALID_HANDLE);
  errno = ECONNREFUSED;  // a later host failure replaces it
  EXPECT_EQ(WSAGetLastError(), WSAECONNREFUSED);
  // 0 has no pair; errno is cleared and reads back as 0.
  WSASetLastError(0);
  EXPECT_EQ(WSAGetLastError(), 0);
}

TEST(WsaStartup, VersionTwoIsOffered) {
  WSADATA data;
  // Any request whose low byte is at least 2 succeeds; wVersion echoes it.
  EXPECT_EQ(WSAStartup(MAKEWORD(2, 0), &data), 0);
  EXPECT_EQ(data.wVersion, MAKEWORD(2, 0));
  EXPECT_EQ(WSAStartup(MAKEWORD(2, 0), nullptr), WSAEFAULT);
  EXPECT_EQ(WSACleanup(), 0);
}

}  // namespace
