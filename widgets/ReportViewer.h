// Showing a report a program has written (the check report, the song reports) with the desktop's
// viewer. Every program opens its reports through here, so none can leave the user with nothing shown.
#pragma once

#include "platform/core/CString.h"

// Hands the report to the desktop's viewer. When no viewer can be started, or the viewer ends with an
// error (no browser, a browser that refuses to run), a warning to the program's error reporter names
// the file so that the user can open it another way (a window program's box); false then.
bool ShowReport(const CString& filePath, const CString& folder);
