// Where the shared libraries' errors for a person go. A library (the song database, the report viewer)
// composes its text and hands it to the one reporter the program installed at start-up; the program
// decides how it is said: a window program in its message box, the jukebox on standard error and in its
// log instead while a remote request or another thread would wait on the box. With no reporter
// installed (a tool, a service) the text goes to standard error: a library never puts up a box on its
// own, and a text is never lost.
#pragma once

#include <functional>

#include "platform/core/CString.h"

namespace qh {

enum class ReportSeverity {
  kWarning,  // the work went on, or the user can try again (a box with the exclamation mark)
  kStop,     // the work asked for did not happen (a box with the stop sign)
};

// `text` is in code page 1252 and may hold several lines.
using ErrorReporter = std::function<void(ReportSeverity severity, const CString& text)>;

// Installs the process's reporter (an empty one puts the default back) and gives the one it replaces.
// Safe from any thread; a report already under way finishes with the reporter it started with.
ErrorReporter InstallErrorReporter(ErrorReporter reporter);

// Hands the text to the installed reporter, on the calling thread. Without one: "<program>: error:
// <text>" (or "warning:") on standard error, in UTF-8.
void ReportError(ReportSeverity severity, const CString& text);

// Installs a reporter for a scope (a test's) and puts the one before back.
class ScopedErrorReporter {
 public:
  explicit ScopedErrorReporter(ErrorReporter reporter) : previous_(InstallErrorReporter(std::move(reporter))) {}
  ~ScopedErrorReporter() { InstallErrorReporter(std::move(previous_)); }
  ScopedErrorReporter(const ScopedErrorReporter&) = delete;
  ScopedErrorReporter& operator=(const ScopedErrorReporter&) = delete;

 private:
  ErrorReporter previous_;
};

}  // namespace qh
