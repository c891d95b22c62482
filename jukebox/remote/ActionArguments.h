// How every action body reads the request's arguments and writes its results into them. Results travel
// back in the request's own argument objects: a result is written only when the request carries an
// argument of that name, and, where the action asks for it, only when that argument is an out argument.
#pragma once

#include "jukebox/remote/RemoteAction.h"
#include "jukebox/remote/WholeNumber.h"
#include "netlib/ValueNode.h"
#include "platform/core/CString.h"
#include "platform/core/WinTypes.h"

// Whether the request asks for the argument to be returned (direction out or in-out).
bool IsOutArgument(const CActionArgument* argument);

// The argument's text; empty when the request does not carry it.
CString ArgumentText(CRemoteAction& action, const char* name);
// The one reader of a number argument: the argument as a whole decimal number (blanks around it allowed),
// `fallback` when the request does not carry it. False, with `value` untouched, for any other text ("abc",
// "3.7", "1e3", "2abc", "4,5", "", beyond 32 bits): such an argument is refused (-1) rather than read as
// the 0 or the leading digits the C run-time would make of it, which would act on another song or row.
bool ArgumentNumber(CRemoteAction& action, const char* name, LONG fallback, LONG& value);
// The paging arguments: RowIndex, the first row from 0 (0 when not given), and RowCount, the number of
// rows (kDefaultRowCount when not given; 0 asks for none). False after answering -1 "Invalid RowIndex" or
// "Invalid RowCount" for a value that is not a whole number of at least 0.
inline constexpr int kDefaultRowCount = 5;
bool ArgumentRowIndex(CRemoteAction& action, int& first);
bool ArgumentRowCount(CRemoteAction& action, int& count);
// True only for the texts "Y", "y" and "1"; false for anything else and for a missing argument.
bool ArgumentFlag(CRemoteAction& action, const char* name);
bool HasArgument(CRemoteAction& action, const char* name);

// The argument a result goes into, or null when the request did not send it (or, with `requireOut`, sent
// it as an in argument). A missing result argument is no error: the value is simply not returned.
CActionArgument* ResultArgument(CRemoteAction& action, const char* name, bool requireOut);
// Single values: i4, int and string. False when nothing was written (no such result argument).
bool SetResultI4(CRemoteAction& action, const char* name, LONG value, bool requireOut = true);
bool SetResultInt(CRemoteAction& action, const char* name, LONG value, bool requireOut = true);
bool SetResultString(CRemoteAction& action, const char* name, const CString& value, bool requireOut = true);
// List results: one item per row, appended after the items already there.
bool AppendResultItem(CActionArgument& argument, const CValueNode& item);
bool AppendResultString(CActionArgument& argument, const CString& text);
bool AppendResultI4(CActionArgument& argument, LONG value);
