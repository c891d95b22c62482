// The three handlers every recorder dialog runs its work under: an engine error goes to the database
// error reporter, a memory failure and anything else to their own stop messages. After one of them
// the wait cursor ends; the caller then closes its dialog with Cancel.
#pragma once

#include <functional>

// True when the work ran to its end; false after a handled failure.
bool RunRecorderGuarded(const std::function<void()>& work);

// The wait cursor for a scope (nothing without an application object).
class CRecorderWaitCursor {
 public:
  CRecorderWaitCursor();
  ~CRecorderWaitCursor();
  CRecorderWaitCursor(const CRecorderWaitCursor&) = delete;
  CRecorderWaitCursor& operator=(const CRecorderWaitCursor&) = delete;
};

// A message box with a string-table text; its answer.
int RecorderMessage(unsigned int stringId, unsigned int type);
