// The values of the options sheet as the main window loads and saves them.
#pragma once

#include <functional>

#include "dblib/ControlPortDefault.h"
#include "platform/core/CString.h"
#include "platform/core/FileApi.h"

// Whether the error log can be written to `folder` (drive form): it names a folder that exists.
// The log of a jukebox whose setting names anything else goes to the start directory's Logs, so
// the Logs page refuses such a folder and the log's opening uses the same test.
inline bool IsErrorLogFolder(const CString& folder) {
  const DWORD attributes = folder.IsEmpty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributes(folder.GetString());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The nine values the options sheet edits. CJukeboxApp::ReadStoredOptions reads them (the numbers'
// defaults are these initial values); the main window writes them after the sheet's OK.
struct JukeboxOptions {
  int webControlEnable = 1;
  int errorMessageBox = 1;
  int errorLog = 0;
  int tvOutput = 0;
  int compressOnExit = 1;
  int socketNumber = kDefaultControlPort;
  CString randomPicPath;
  CString errorLogPath;
  CString cddbServer;
  bool startupListChanged = false;  // the Startup page changed the start-up action list
  // After such an OK: makes the page's list the start-up list and writes its file; empty when written,
  // else why not. A file that could not be read is kept aside first, under the name put in `keptAside`.
  std::function<CString(CString* keptAside)> writeStartupList;
};
