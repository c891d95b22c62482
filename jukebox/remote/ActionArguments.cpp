/*
 * Reads a request's arguments and writes results back into them, with every lookup going through
 * Find so that the read check sees it. Number readers use a fallback when the argument is absent.
 * The row readers also answer the action with kBadTarget and a refusal text for unreadable or
 * negative values. Result setters write only into an argument the request carried, and only into
 * an out argument when requireOut is set. List appenders add items at the end until
 * CValueNode::kMaxItems is reached.
 */
#include "jukebox/remote/ActionArguments.h"

#include "jukebox/remote/ActionArgumentTable.h"
#include "jukebox/remote/ActionResults.h"

namespace {

// Every read goes through here, so that the tests can hold each read against the action's rows.
CActionArgument* Find(CRemoteAction& action, const char* name) {
  // The lookup is noted before it is made, so both argument reads and result writes through
  // ResultArgument are held against the table.
  NoteArgumentRead(action.GetName(), name);
  return action.FindArgument(name);
}

}  // namespace

bool IsOutArgument(const CActionArgument* argument) {
  // This is a bit test, so any direction that includes the out bit counts as out. A null argument
  // gives false.
  return argument && (argument->GetDirection() & ARG_DIRECTION_OUT) != 0;
}

CString ArgumentText(CRemoteAction& action, const char* name) {
  const CActionArgument* argument = Find(action, name);
  return argument ? argument->GetString() : CString();
}

bool ArgumentNumber(CRemoteAction& action, const char* name, LONG fallback, LONG& value) {
  const CActionArgument* argument = Find(action, name);
  // Only an absent argument takes the fallback; an argument that is present but empty goes to
  // ReadWholeNumber like any other text.
  if (argument == nullptr) {
    value = fallback;
    return true;
  }
  return ReadWholeNumber(argument->GetString(), value);
}

namespace {

bool ArgumentRowNumber(CRemoteAction& action, const char* name, LONG fallback, const char* refusal, int& value) {
  LONG number = 0;
  // Negative values are refused like unreadable ones. For example, RowIndex "-1" answers
  // kBadTarget "Invalid RowIndex" and returns false.
  if (!ArgumentNumber(action, name, fallback, number) || number < 0) {
    action.SetResult(remote_results::kBadTarget, refusal);
    return false;
  }
  value = static_cast<int>(number);
  return true;
}

}  // namespace

bool ArgumentRowIndex(CRemoteAction& action, int& first) {
  return ArgumentRowNumber(action, "RowIndex", 0, "Invalid RowIndex", first);
}

bool ArgumentRowCount(CRemoteAction& action, int& count) {
  return ArgumentRowNumber(action, "RowCount", kDefaultRowCount, "Invalid RowCount", count);
}

bool ArgumentFlag(CRemoteAction& action, const char* name) {
  const CString text = ArgumentText(action, name);
  // The comparison is exact, so "Yes", "Y " and "true" all give false.
  return text == "Y" || text == "y" || text == "1";
}

bool HasArgument(CRemoteAction& action, const char* name) { return Find(action, name) != nullptr; }

CActionArgument* ResultArgument(CRemoteAction& action, const char* name, bool requireOut) {
  CActionArgument* argument = Find(action, name);
  if (!argument || (requireOut && !IsOutArgument(argument))) return nullptr;
  return argument;
}

bool SetResultI4(CRemoteAction& action, const char* name, LONG value, bool requireOut) {
  CActionArgument* argument = ResultArgument(action, name, requireOut);
  if (!argument) return false;
  argument->SetI4(value);
  return true;
}

bool SetResultInt(CRemoteAction& action, const char* name, LONG value, bool requireOut) {
  CActionArgument* argument = ResultArgument(action, name, requireOut);
  if (!argument) return false;
  argument->SetInt(value);
  return true;
}

bool SetResultString(CRemoteAction& action, const char* name, const CString& value, bool requireOut) {
  CActionArgument* argument = ResultArgument(action, name, requireOut);
  if (!argument) return false;
  argument->SetString(value);
  return true;
}

bool AppendResultItem(CActionArgument& argument, const CValueNode& item) {
  const int index = argument.GetItemCount();
  // New items go at the end, at index GetItemCount(). When the list already holds kMaxItems items,
  // the call returns false and leaves the list unchanged.
  if (index >= CValueNode::kMaxItems) return false;
  argument.SetItem(index, item);
  return true;
}

bool AppendResultString(CActionArgument& argument, const CString& text) {
  CValueNode item;
  item.SetString(text);
  return AppendResultItem(argument, item);
}

bool AppendResultI4(CActionArgument& argument, LONG value) {
  CValueNode item;
  item.SetI4(value);
  return AppendResultItem(argument, item);
}
