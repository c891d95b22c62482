// Why a program's server could not open its port, from the error its listener reported (a NOTICE_ERROR
// before it ever listened): the words for the line the program says, and the exit code of its failed
// start. A port another program holds may be free at a service manager's next try; a system that would
// not make the server's thread needs a person first.
#pragma once

#include "platform/core/CString.h"

struct CPortFailure {
  CString reason;      // the words inside "cannot be opened (...)"
  bool portAtFault;    // the port or its setting is what to change, else `remedy` says what
  CString remedy;      // what to do when the port is not at fault
  int exitCode;
};

CPortFailure DescribePortFailure(LONG error);
