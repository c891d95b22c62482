// A list a jukebox dialog could not read from the library is never shown as an empty one: the failure
// is said in the jukebox's log (and a box, as the log's switches say) with the library's reason, and the
// dialog shows the same text where its list would be.
#pragma once

#include "platform/core/CString.h"

class tQHDb;

// "<what> could not be read from the library: <reason>", said through LogEvent under `source`.
CString SayLibraryUnreadable(tQHDb& database, const char* source, const CString& what);
