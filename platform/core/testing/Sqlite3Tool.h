// The sqlite3 command-line tool on a database file of the host: how a test reads back from outside what
// a program wrote, or changes the file behind a program's back (a trigger that refuses a row, a row made
// odd). The SQL text reaches the tool as one argument, with no shell between, so quotes and shell
// characters in it need no care.
#pragma once

#include <string>

namespace qh::testing {

// What the tool prints for `sql` on the file: one row a line, '|' between columns, no heading. What it
// complains of ("Error: ...") follows in the same text, so that a failed expectation shows it.
std::string Sqlite3(const std::string& hostFile, const std::string& sql);

// Whether the tool ran `sql` on the file to its end without an error.
bool Sqlite3Succeeds(const std::string& hostFile, const std::string& sql);

}  // namespace qh::testing
