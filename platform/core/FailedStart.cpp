/*
 * Records the exit code of the first failed start in an atomic and writes each failure as a UTF-8
 * line on standard error. ProgramExitCode lets that code override the run's own code. The
 * remaining functions compose code-page-1252 explanations naming the lock file or the host limit
 * to raise.
 */
#include "platform/core/FailedStart.h"

#include <errno.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "platform/core/Cp1252.h"
#include "platform/core/NamedMutex.h"

namespace qh {
namespace {
std::atomic<int> g_failedStartExitCode{0};
}  // namespace

void ReportFailedStart(const CString& why, int exitCode) {
  int none = 0;
  // The exchange succeeds only while the stored code is still 0, so the first failure's code
  // stays. A requested 0 becomes kStartFailedExitCode, so a reported failure never ends with 0.
  g_failedStartExitCode.compare_exchange_strong(none, exitCode != 0 ? exitCode : kStartFailedExitCode);
  // The texts are code page 1252; a journal and a terminal read UTF-8.
  std::fprintf(stderr, "%s: cannot start: %s\n", program_invocation_short_name, Cp1252ToUtf8(why.str()).c_str());
  std::fflush(stderr);
}

int FailedStartExitCode() { return g_failedStartExitCode.load(); }

int ProgramExitCode(int runCode) {
  const int failed = FailedStartExitCode();
  // A run that returned 0 after a start failure with code 2 ends with 2.
  return failed != 0 ? failed : runCode;
}

CString AnotherProgramRunsText(LPCSTR mutexName, LPCSTR whoRuns) {
  const std::string folder = LockDirectory();
  // "?" stands in for the folder when LockDirectory gives none. A null mutexName is treated as "".
  const std::string lock = (folder.empty() ? std::string("?") : folder) + "/" + LockFileNameFor(mutexName ? mutexName : "");
  CString text;
  text.Format("%s: it holds the lock %s (only one runs at a time). End that program, then start this one again.",
              whoRuns ? whoRuns : "another program of the system runs", Utf8ToCp1252(lock).c_str());
  return text;
}

CString ThreadNotMadeText(LPCSTR what) {
  // errno is saved at once, before Format or strerror could change it.
  const int error = errno;
  CString text;
  text.Format("the system would not make a thread for %s (%s). ", what ? what : "its work", std::strerror(error));
  return text + ThreadLimitAdvice();
}

CString ThreadLimitAdvice() {
  return "A limit on this user's processes and threads (ulimit -u, a service manager's TasksMax) may be too "
         "low: raise it, then start the program again.";
}

CString DescriptorLimitAdvice(int error) {
  if (error == ENFILE)
    return "The system's table of open files is full: raise " + LimitToRaise(ENFILE) +
           " or end programs that hold many files, then start the program again.";
  return "A limit on the files this program may open (ulimit -n, a service manager's LimitNOFILE) may be too "
         "low: raise it, then start the program again.";
}

CString LimitToRaise(int error) {
  switch (error) {
    case EAGAIN: return "the user's process limit (ulimit -u, a service manager's TasksMax)";
    case EMFILE: return "the open-file limit (ulimit -n, a service manager's LimitNOFILE)";
    case ENFILE: return "the system's open-file limit (fs.file-max)";
    default: return {};
  }
}

}  // namespace qh
