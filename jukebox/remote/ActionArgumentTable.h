// The arguments of every action of the control port: the one list the action bodies read their arguments
// by and write their results into, and the one docs/CONTROL-PORT.md is written from
// (scripts/control_port_doc.py reads the rows of ActionArgumentTable.cpp, and checks the jukebox's own
// device definition against them). An argument a body reads that its action's rows do not name is a
// fault the tests find: they switch the check on and read the reads it noted.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "platform/core/CString.h"

enum class ArgumentWay { In, Out };

struct ActionArgumentRow {
  const char* action;
  const char* name;
  ArgumentWay way;
  const char* type;     // the definition's data type: i4, int or string
  const char* meaning;  // for the reference
};

// One row per argument, grouped by action, in the order a request lists them; an action without
// arguments has no row.
std::span<const ActionArgumentRow> ActionArgumentTable();
// Whether the table gives `action` an argument `name` (both compared without case, as requests are read).
bool IsActionArgument(const CString& action, const char* name);

// The check of the bodies' reads against the table, for tests: while on, every read of an argument
// the table does not give its action is noted as "Action.Argument".
void CheckArgumentReads(bool on);
void NoteArgumentRead(const CString& action, const char* name);
std::vector<std::string> UndeclaredArgumentReads();
