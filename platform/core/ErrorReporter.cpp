/*
 * Keeps the process's one reporter behind a mutex. ReportError copies it under the lock and calls
 * the copy after releasing the lock, so a reporter may itself install another. With none
 * installed, the text goes to standard error as UTF-8.
 */
#include "platform/core/ErrorReporter.h"

#include <errno.h>

#include <cstdio>
#include <mutex>
#include <string>

#include "platform/core/Cp1252.h"

namespace qh {
namespace {

std::mutex g_reporterLock;
ErrorReporter g_reporter;

void WriteErrorToStderr(ReportSeverity severity, const CString& text) {
  std::string line = Cp1252ToUtf8(text.str());
  // Adds a newline only when one is missing, so a text that already ends with one is not followed
  // by a blank line.
  if (line.empty() || line.back() != '\n') line += '\n';
  std::fprintf(stderr, "%s: %s: %s", program_invocation_short_name,
               severity == ReportSeverity::kStop ? "error" : "warning", line.c_str());
  std::fflush(stderr);
}

}  // namespace

ErrorReporter InstallErrorReporter(ErrorReporter reporter) {
  std::lock_guard<std::mutex> guard(g_reporterLock);
  ErrorReporter previous = std::move(g_reporter);
  g_reporter = std::move(reporter);
  return previous;
}

void ReportError(ReportSeverity severity, const CString& text) {
  ErrorReporter reporter;
  {
    std::lock_guard<std::mutex> guard(g_reporterLock);
    reporter = g_reporter;
  }
  // Called outside the lock: a box waits for its user, and a reporter may install another.
  if (reporter)
    reporter(severity, text);
  else
    WriteErrorToStderr(severity, text);
}

}  // namespace qh
