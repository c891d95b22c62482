/*
 * Runs the sqlite3 tool on a file, giving the statement as one argument with no shell, so it needs
 * no quoting.
 */
#include "platform/core/testing/Sqlite3Tool.h"

#include "platform/core/testing/RunShell.h"

namespace qh::testing {
namespace {

ShellRun RunSqlite3(const std::string& hostFile, const std::string& sql) {
  // No header and the list mode give one line per row, with the columns joined by "|".
  return RunProgram({"sqlite3", "-batch", "-noheader", "-list", "-separator", "|", hostFile, sql});
}

}  // namespace

// Standard error is merged into the output, so an error's text comes back too.
std::string Sqlite3(const std::string& hostFile, const std::string& sql) { return RunSqlite3(hostFile, sql).output; }

bool Sqlite3Succeeds(const std::string& hostFile, const std::string& sql) {
  return RunSqlite3(hostFile, sql).exitCode == 0;
}

}  // namespace qh::testing
