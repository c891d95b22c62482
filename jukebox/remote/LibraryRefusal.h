// An action the song library could not serve: a read that failed (never answered as "none") or a change
// it did not store. The answer carries the action's failure text and the library's reason, and the
// jukebox's log says it too, every time: the answer reaches only the peer, the operator reads the log.
#pragma once

#include "jukebox/remote/RemoteAction.h"
#include "platform/core/CString.h"

class CRemoteExecutor;

// Answers `code` "<failure>: <reason>" and logs ("E", "MasterWindow") "<action>: <what>: <reason>", where
// `what` says what the library could not do ("the saved play lists could not be read").
void RefuseForLibrary(CRemoteExecutor& executor, CRemoteAction& action, LONG code, const char* failure,
                      const CString& what);

// A zone's answer: 0 "OK", the library's refusal (RefuseForLibrary with -2 and `what`) when the zone
// could not read the library, else -2 `failure`.
void SetZoneOutcome(CRemoteExecutor& executor, CRemoteAction& action, int result, const char* failure,
                    const CString& what);
