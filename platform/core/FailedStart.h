// A start that fails, as every program of the system reports it: one line on standard error, whatever
// the program's message boxes and log are set to, and a non-zero exit code. Under a service manager
// standard error is the journal: the one place an operator looks when no screen shows a box and the
// log may be off. The program's own box and log line (its own texts) come beside it, as before.
#pragma once

#include <errno.h>

#include "platform/core/CString.h"
#include "platform/core/WinTypes.h"

namespace qh {

// Exit codes of a failed start. Most failures need a person before another start can work; a port
// that another program holds may be free at the service manager's next try. A program that ends once
// its work is done (the converter) ends with kStartFailedExitCode when that work failed too.
inline constexpr int kStartFailedExitCode = 1;
inline constexpr int kPortTakenExitCode = 2;
// The exit code of a program whose work was stopped (Escape, a close, a stop signal) before its end:
// nothing failed, and a script can run it again to finish.
inline constexpr int kRunStoppedExitCode = 3;

// Writes "<program>: cannot start: <why>" to standard error (`why` in code page 1252: it names the
// file or setting at fault and what to do) and keeps `exitCode` for the program's end. When several
// failures are reported, the first one's code counts.
void ReportFailedStart(const CString& why, int exitCode = kStartFailedExitCode);
// The exit code the first failed start asked for; 0 when no start failed.
int FailedStartExitCode();
// What the program ends with after a run that gave `runCode`: the failed start's code, if any.
int ProgramExitCode(int runCode);

// Why a start is refused while another program of the system holds the named mutex `mutexName`
// (the lock file named, and what to do), for ReportFailedStart. `whoRuns` says who holds it, for a
// program whose lock only a copy of itself takes; by default another program of the system.
CString AnotherProgramRunsText(LPCSTR mutexName, LPCSTR whoRuns = nullptr);

// Why a start is refused when the host would not make a thread the program needs (`what` says what the
// thread is for): the host's reason (errno, as the refusal left it) and ThreadLimitAdvice.
CString ThreadNotMadeText(LPCSTR what);
// What to do when the host would not make a thread: the usual cause is a limit on the user's tasks.
CString ThreadLimitAdvice();
// What to do when the host would give no more descriptors: the limit on the program's open files
// (EMFILE, the default: a caller that cannot tell), or the system's (ENFILE).
CString DescriptorLimitAdvice(int error = EMFILE);
// For a program that runs on: the limit of the host that a refusal with `error` (errno) points at, as
// what to raise ("the user's process limit (ulimit -u, ...)" for EAGAIN, "the open-file limit (ulimit
// -n, ...)" for EMFILE, the system's for ENFILE); empty for any other error.
CString LimitToRaise(int error);

}  // namespace qh
