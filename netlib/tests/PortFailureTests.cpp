#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "netlib/PortFailure.h"
#include "platform/core/FailedStart.h"
#include "platform/sock/WinSock2.h"

namespace {

// A port that cannot be opened for want of descriptors is said with the limit that binds: the
// program's own, or the system's table of open files, as the host's error names it.
TEST(PortFailure, ADescriptorShortageNamesTheLimitThatBinds) {
  struct Case {
    int hostErrno;
    const char* reason;
    const char* limit;  // in the remedy
    const char* other;  // never in it
  };
  const Case cases[] = {
      {EMFILE, "the program may open no more files", "(ulimit -n, a service manager's LimitNOFILE)", "fs.file-max"},
      {ENFILE, "the system may open no more files", "(fs.file-max)", "ulimit"},
  };
  for (const Case& c : cases) {
    const CPortFailure failure = DescribePortFailure(WsaErrorFromErrno(c.hostErrno));
    const std::string remedy = failure.remedy.GetString();
    EXPECT_EQ(std::string(failure.reason.GetString()), c.reason) << c.hostErrno;
    EXPECT_NE(remedy.find(c.limit), std::string::npos) << remedy;
    EXPECT_EQ(remedy.find(c.other), std::string::npos) << remedy;
    EXPECT_FALSE(failure.portAtFault);
    EXPECT_EQ(failure.exitCode, qh::kStartFailedExitCode);
  }
}

}  // namespace
