/*
 * Runs parsed script statements against a session. Assignments copy a literal, a variable or an
 * array element into a variable or an array element, and calls dispatch on an upper-cased keyword
 * to handlers that query or change macros, schedule events, devices and request parameters.
 * ParseText turns text into a statement list, and RunStatements executes each statement in order
 * through ExecuteStatement. The Arguments helper evaluates a call's argument nodes on demand, and
 * each handler returns the first negative code it meets. Handlers that change the macro or
 * schedule store turn the store's StoredChange outcome into a log line and a result code through
 * Refuse, NotRead and NotStored. Query handlers fill parallel arrays and store them under output
 * names, while DeviceCommand builds an action document and queues it on the transaction.
 */
#include "controller/StatementExecutor.h"

#include <cstdlib>
#include <ctime>

#include "controller/ActionClient.h"
#include "controller/ControllerLog.h"
#include "controller/LogText.h"
#include "controller/MacroManager.h"
#include "controller/ProjectDevices.h"
#include "controller/Transaction.h"
#include "controller/Scheduler.h"
#include "netlib/DeviceDescription.h"
#include "netlib/Sessions.h"
#include "platform/core/CrtNumbers.h"

namespace {

// Says how a string argument becomes a number in Arguments::Number: through qh_atoi, through
// qh_atol, or through qh_strtoul cut to DWORD; with Refused a text is not converted and gives
// kNumberUnusable.
enum class NumberText { Atoi, Atol, Strtoul, Refused };

// An index value read as an integer: integer types by their field, real types truncated toward
// zero; false for other types, negative indexes and values no array can reach.
bool IndexOf(const CValueNode& value, int& index) {
  double number = 0;
  switch (value.GetType()) {
    case ARGTYPE_UI1: number = value.GetUI1(); break;
    case ARGTYPE_UI2: number = value.GetUI2(); break;
    case ARGTYPE_UI4: number = value.GetUI4(); break;
    case ARGTYPE_I1: number = value.GetI1(); break;
    case ARGTYPE_I2: number = value.GetI2(); break;
    case ARGTYPE_I4:
    case ARGTYPE_INT: number = value.GetI4(); break;
    case ARGTYPE_R4: number = value.GetR4(); break;
    case ARGTYPE_R8:
    case ARGTYPE_NUMBER:
    case ARGTYPE_FLOAT: number = value.GetR8(); break;
    default: return false;
  }
  // The negated test also rejects NaN, and values between -1 and 0 pass and truncate to 0, so -0.5
  // gives index 0 and 3.9 gives index 3.
  if (!(number > -1.0) || number >= CSession::kMaxArrayItems) return false;
  index = static_cast<int>(number);  // in range: truncation toward zero is defined
  return true;
}

// Zero means no time and gives an empty text, as does a time localtime_r cannot convert; otherwise
// the local time is written as year-month-day-hour:minute:second.
CString DateText(std::time_t when) {
  if (when == 0) return "";
  std::tm local{};
  if (!localtime_r(&when, &local)) return "";
  char text[255];
  std::strftime(text, sizeof(text), "%Y-%m-%d-%H:%M:%S", &local);
  return text;
}

// Wraps a text in a string-typed value for the query arrays.
CValueNode StringValue(const CString& text) {
  CValueNode value;
  value.SetString(text);
  return value;
}

// Stores the arrays a query built, each under its output name: the query's result, kDone, or
// kVariableNotSet once the session has not taken one of them.
LONG StoreArrays(CSession* session, const std::vector<CString>& names, std::vector<CValueNode>& arrays) {
  // Each array is copied to the heap and only the copy the session refused is deleted here; arrays
  // stored before a refusal stay set.
  for (size_t i = 0; i < names.size(); ++i) {
    auto* value = new CValueNode(arrays[i]);
    if (!session->SetArrayVariable(names[i], value)) {
      delete value;
      return CStatementExecutor::kVariableNotSet;
    }
  }
  return CStatementExecutor::kDone;
}

void Append(CValueNode& array, const CValueNode& element) {
  // Items go at the next index until the array holds kMaxArrayItems, and later elements are
  // dropped without notice, so a query result is cut at that size.
  if (array.GetItemCount() < CSession::kMaxArrayItems) array.SetItem(array.GetItemCount(), element);
}

}  // namespace

// The argument list of one command call, read in the order the checks need.
struct CStatementExecutor::Arguments {
  // Holds references to the executor and the call's nodes, so it must not outlive the
  // ExecuteCommand call that builds it; no accessor checks its index, so every handler checks the
  // argument count first.
  CStatementExecutor& executor;
  const std::vector<std::unique_ptr<CStatementNode>>& nodes;
  CSession* session;

  size_t Count() const { return nodes.size(); }
  LONG Value(size_t i, CValueNode& out) const {
    return executor.EvaluateNode(*nodes[i], out, session) ? kDone : kArgumentNotEvaluated;
  }
  // Any non-string value gives kNotAString; numbers are not turned into text.
  LONG String(size_t i, CString& out) const {
    CValueNode value;
    if (!executor.EvaluateNode(*nodes[i], value, session)) return kArgumentNotEvaluated;
    if (value.GetType() != ARGTYPE_STRING) return kNotAString;
    out = value.GetString();
    return kDone;
  }
  // The number, and in `sent` the argument as it was sent: a literal's token or a text as written, so
  // a log line never shows the value a conversion clamped it to.
  LONG Number(size_t i, NumberText text, long long& out, CString* sent = nullptr) const {
    CValueNode value;
    if (!executor.EvaluateNode(*nodes[i], value, session)) return kArgumentNotEvaluated;
    // Only 4-byte integer types and strings are accepted, so a real value such as 2.5 gives
    // kNumberUnusable rather than being truncated.
    switch (value.GetType()) {
      case ARGTYPE_UI4: out = value.GetUI4(); break;
      case ARGTYPE_I4:
      case ARGTYPE_INT: out = value.GetI4(); break;
      case ARGTYPE_STRING:
        if (text == NumberText::Atoi) out = qh_atoi(value.GetString());
        else if (text == NumberText::Atol) out = qh_atol(value.GetString());
        else if (text == NumberText::Strtoul) out = static_cast<DWORD>(qh_strtoul(value.GetString(), nullptr, 10));
        else return kNumberUnusable;
        break;
      default: return kNumberUnusable;
    }
    if (sent != nullptr) {
      if (value.GetType() == ARGTYPE_STRING) *sent = value.GetString();
      else if (nodes[i]->m_kind == STATEMENT_LITERAL) *sent = nodes[i]->m_text;
      else *sent = Decimal(out);
    }
    return kDone;
  }
  LONG OutputName(size_t i, CString& out) const {
    // An output argument must be a bare name, because the name itself is the variable written; the
    // node is never evaluated.
    if (nodes[i]->m_kind != STATEMENT_NAME) return kOutputNotAName;
    out = nodes[i]->m_name;
    return kDone;
  }
};

// ---- Statements ----

LONG CStatementExecutor::ExecuteStatement(const CStatementNode& node, CTransaction& run) {
  // A statement missing the parts its kind needs gives a negative code and runs nothing.
  if (node.m_kind == STATEMENT_ASSIGNMENT) {
    if (!node.m_left || !node.m_right) return kAssignmentIncomplete;
    return ExecuteAssignment(*node.m_left, *node.m_right, run.GetSession());
  }
  if (node.m_kind == STATEMENT_CALL) {
    if (!node.m_left) return kCallWithoutName;
    return ExecuteCommand(*node.m_left, node.m_arguments, run);
  }
  return kUnknownStatement;
}

LONG CStatementExecutor::ExecuteAssignment(const CStatementNode& target, const CStatementNode& value,
                                           CSession* session) {
  // Both sides are checked before the session is touched, so a malformed assignment never reads a
  // variable.
  if (target.m_kind != STATEMENT_NAME && target.m_kind != STATEMENT_ELEMENT) return kTargetNotAName;
  if (value.m_kind != STATEMENT_NAME && value.m_kind != STATEMENT_ELEMENT && value.m_kind != STATEMENT_LITERAL) return kValueNotAssignable;
  if (!session) return kNotAssigned;
  CValueNode result;
  // A value that is not there assigns nothing and is no error; one that could not be read is.
  const Evaluation evaluated = Evaluate(value, result, session);
  // kSessionNotHad means the session's variables could not be locked for reading.
  if (evaluated == Evaluation::kSessionNotHad) return kNotAssigned;
  if (evaluated == Evaluation::kNoValue) return kDone;
  // A plain name is assigned whole. An element target needs its index expression in m_right, which
  // is evaluated after the value.
  if (target.m_kind == STATEMENT_NAME) return session->AssignValue(target.m_name, result) ? kDone : kNotAssigned;
  if (!target.m_right) return kElementWithoutIndex;
  CValueNode indexValue;
  if (!EvaluateNode(*target.m_right, indexValue, session)) return kIndexNotEvaluated;
  int index = 0;
  // An index of a non-numeric type, or outside 0 to kMaxArrayItems - 1, is refused before the
  // session is asked.
  if (!IndexOf(indexValue, index)) return kIndexNotUsable;
  return session->AssignArrayItem(target.m_name, index, result) ? kDone : kElementNotAssigned;
}

bool CStatementExecutor::EvaluateNode(const CStatementNode& node, CValueNode& out, CSession* session) {
  // Folds Evaluate's three outcomes into found or not, so callers that need a value treat a
  // missing variable and an unlockable session alike.
  return Evaluate(node, out, session) == Evaluation::kValue;
}

CStatementExecutor::Evaluation CStatementExecutor::Evaluate(const CStatementNode& node, CValueNode& out,
                                                            CSession* session) {
  switch (node.m_kind) {
    case STATEMENT_LITERAL:
      // Literals need no session. Names and elements are read under a CSession::Reader, whose lock
      // must be held for the lookup.
      out = node.m_value;
      return Evaluation::kValue;
    case STATEMENT_NAME: {
      CString upper = UpperAscii(node.m_name);
      // TRUE and FALSE match in any case, take precedence over a variable of that name, and
      // resolve even without a session.
      if (upper == "TRUE" || upper == "FALSE") {
        out = CValueNode();
        out.SetBoolean(upper == "TRUE");
        return Evaluation::kValue;
      }
      if (!session) return Evaluation::kNoValue;
      CSession::Reader variables(*session);
      if (!variables.IsLocked()) return Evaluation::kSessionNotHad;
      const CValueNode* found = variables.Find(CSession::VariableKey(node.m_name.view()));
      if (!found) return Evaluation::kNoValue;
      out = *found;
      return Evaluation::kValue;
    }
    case STATEMENT_ELEMENT: {
      if (!node.m_right || !session) return Evaluation::kNoValue;
      CValueNode indexValue;
      // A failure of the index expression, including an unlockable session, is passed up
      // unchanged.
      if (const Evaluation index = Evaluate(*node.m_right, indexValue, session); index != Evaluation::kValue)
        return index;
      int index = 0;
      // An unusable index reads as no value rather than an error, so an assignment from it assigns
      // nothing and still reports kDone.
      if (!IndexOf(indexValue, index)) return Evaluation::kNoValue;
      CSession::Reader variables(*session);
      if (!variables.IsLocked()) return Evaluation::kSessionNotHad;
      const CValueNode* array = variables.Find(CSession::VariableKey(node.m_name.view()));
      // A missing array, or an item GetArrayItem does not give, yields kNoValue.
      return array && array->GetArrayItem(index, out) ? Evaluation::kValue : Evaluation::kNoValue;
    }
    default:
      return Evaluation::kNoValue;
  }
}

bool CStatementExecutor::ParseText(const CString& text, StatementList& statements,
                                   const std::function<void(size_t offset)>& onError) {
  // Parses statements one after another until only space is left. On the first statement that
  // fails, onError gets the offset as ParseStatement left it, and the list keeps the statements
  // parsed before it. Empty or all-space text gives true with no statements.
  size_t offset = 0;
  while (!CCommandParser::OnlySpaceFrom(text, offset)) {
    auto statement = CCommandParser::ParseStatement(text, offset);
    if (!statement) {
      onError(offset);
      return false;
    }
    statements.push_back(std::move(statement));
  }
  return true;
}

bool CStatementExecutor::RunStatements(const StatementList& statements, CTransaction& run,
                                       const std::function<void(LONG result, int number)>& onError) {
  bool queued = false;
  int number = 0;
  // Every statement runs even after one fails. onError gets each negative result with the
  // statement's 1-based position, so a failing third statement reports 3. The return value says
  // whether any statement queued a device action.
  for (const auto& statement : statements) {
    ++number;
    LONG result = ExecuteStatement(*statement, run);
    if (result < 0) onError(result, number);
    if (result == kActionQueued) queued = true;
  }
  return queued;
}

// ---- Commands ----

LONG CStatementExecutor::ExecuteCommand(const CStatementNode& nameNode,
                                        const std::vector<std::unique_ptr<CStatementNode>>& nodes,
                                        CTransaction& run) {
  // The keyword is matched in any case by upper-casing it. Without a session no argument can be
  // evaluated, hence the code returned for that case.
  if (nameNode.m_kind != STATEMENT_NAME) return kNameNotPlain;
  CSession* session = run.GetSession();
  if (!session) return kArgumentNotEvaluated;
  Arguments args{*this, nodes, session};
  const CString keyword = UpperAscii(nameNode.m_name);
  const size_t count = args.Count();
  LONG r = kDone;
  if (keyword == "SYSNEXTPAGE") {
    CString page;
    // With no argument, an empty page text is stored.
    if (count > 0 && (r = args.String(0, page)) < 0) return r;
    return session->SetStringVariable("SYSNEXTPAGE", page) ? kDone : kVariableNotSet;
  }
  if (keyword == "SYSWRITETOLOG") {
    // Only the first argument is read; any further arguments are ignored.
    if (count < 1) return kWrongArgumentCount;
    CString text;
    if ((r = args.String(0, text)) < 0) return r;
    m_log.WriteLog(text);
    return kDone;
  }
  if (keyword == "SYSADDSCHEDULE" || keyword == "SYSUPDSCHEDULE") {
    // Fourteen arguments are needed; Schedule lists what each position holds.
    if (count != 14) return kWrongArgumentCount;
    return Schedule(args, session, keyword == "SYSUPDSCHEDULE");
  }
  if (keyword == "SYSADDSCHEDULEMACRO") {
    if (count != 3) return kWrongArgumentCount;
    long long id = 0, sequence = 0;
    CString name, idText;
    // Argument 0 is the event id, argument 1 the sequence number and argument 2 the macro name;
    // idText keeps the id as sent for the no-such-event line.
    if ((r = args.Number(0, NumberText::Atol, id, &idText)) < 0 ||
        (r = args.Number(1, NumberText::Atoi, sequence)) < 0 || (r = args.String(2, name)) < 0)
      return r;
    // An id of 0, a sequence below 1 or an empty name is refused without a log line.
    if (id == 0 || sequence < 1 || name.IsEmpty()) return kRefused;
    const int added = m_schedule.AddEventMacro(static_cast<DWORD>(id), static_cast<int>(sequence), name);
    const CString what = "Macro [" + name + "] of event " + std::to_string(id);
    // AddEventMacro's -4 is taken as a store that could not be read and -3 as a failed write; any
    // other negative result is reported as an unknown event.
    if (added == -4) return NotRead("SYSADDSCHEDULEMACRO", what, m_schedule.Store());
    if (added == -3) return NotStored("SYSADDSCHEDULEMACRO", what, m_schedule.WriteError());
    if (added < 0) return NoSuchEvent("SYSADDSCHEDULEMACRO", idText);
    return kDone;
  }
  if (keyword == "SYSQRYMACROS") {
    if (count != 2) return kWrongArgumentCount;
    return QueryMacros(args, session);
  }
  if (keyword == "SYSQRYDEVICES") {
    if (count != 2) return kWrongArgumentCount;
    return QueryDevices(args, session);
  }
  if (keyword == "SYSQRYDEVICECOMMANDS") {
    if (count != 3) return kWrongArgumentCount;
    return QueryDeviceCommands(args, session);
  }
  if (keyword == "SYSQRYCOMMANDARGS") {
    if (count != 5) return kWrongArgumentCount;
    return QueryCommandArgs(args, session);
  }
  if (keyword == "SYSQRYSCHEDEVENTS") {
    if (count != 6) return kWrongArgumentCount;
    return QueryScheduleEvents(args, session);
  }
  if (keyword == "SYSQRYSCHEDEVENTID") {
    if (count != 7) return kWrongArgumentCount;
    return QueryScheduleEvent(args, session);
  }
  if (keyword == "SYSDELSCHEDULE") {
    if (count != 1) return kWrongArgumentCount;
    long long id = 0;
    CString idText;
    if ((r = args.Number(0, NumberText::Atol, id, &idText)) < 0) return r;
    // An id of 0 is refused without a log line; the id as sent is quoted only when the event does
    // not exist.
    if (id == 0) return kRefused;
    const StoredChange deleted = m_schedule.DeleteEvent(static_cast<DWORD>(id));
    if (deleted == StoredChange::NotRead)
      return NotRead("SYSDELSCHEDULE", "The deletion of event " + std::to_string(id), m_schedule.Store());
    if (deleted == StoredChange::Refused) return NoSuchEvent("SYSDELSCHEDULE", idText);
    if (deleted == StoredChange::NotStored)
      return NotStored("SYSDELSCHEDULE", "The deletion of event " + std::to_string(id), m_schedule.WriteError());
    return kDone;
  }
  if (keyword == "SYSDELMACRO") {
    if (count != 1) return kWrongArgumentCount;
    CString name;
    if ((r = args.String(0, name)) < 0) return r;
    if (name.IsEmpty()) return kRefused;
    const StoredChange deleted = m_macros.DeleteMacro(name);
    if (deleted == StoredChange::NotRead)
      return NotRead("SYSDELMACRO", "The deletion of macro [" + name + "]", m_macros.Store());
    if (deleted == StoredChange::Refused) return Refuse("SYSDELMACRO: Macro [" + name + "] does not exist.");
    if (deleted == StoredChange::NotStored)
      return NotStored("SYSDELMACRO", "The deletion of macro [" + name + "]", m_macros.WriteError());
    return kDone;
  }
  if (keyword == "SYSADDMACRO") {
    if (count != 3) return kWrongArgumentCount;
    CString name, description, text;
    if ((r = args.String(0, name)) < 0 || (r = args.String(1, description)) < 0 || (r = args.String(2, text)) < 0)
      return r;
    // An empty name or text is refused before the manager is asked, without a log line; an empty
    // description is allowed.
    if (name.IsEmpty() || text.IsEmpty()) return kRefused;
    // With a name and a text, the manager refuses only a name that is taken.
    switch (m_macros.AddMacro(name, description, text)) {
      case StoredChange::Stored: return kDone;
      case StoredChange::NotRead: return NotRead("SYSADDMACRO", "Macro [" + name + "]", m_macros.Store());
      case StoredChange::Refused:
        return Refuse("SYSADDMACRO: Macro [" + name + "] already exists; it stays as it was (SYSDELMACRO deletes it).");
      // NotStored leaves the switch and reaches the shared line below, so every outcome has a
      // return.
      case StoredChange::NotStored: break;
    }
    return NotStored("SYSADDMACRO", "Macro [" + name + "]", m_macros.WriteError());
  }
  if (keyword == "SYSGETCGIVAR") {
    if (count != 2) return kWrongArgumentCount;
    CString name, output;
    if ((r = args.String(0, name)) < 0 || (r = args.OutputName(1, output)) < 0) return r;
    // A script run without a browser request cannot read its parameters. A parameter the request
    // lacks leaves the output variable untouched and still gives kDone.
    if (!run.HasRequest()) return kNoBrowserRequest;
    CString value;
    if (run.GetRequestParam(name, value) && !session->SetStringVariable(output, value)) return kVariableNotSet;
    return kDone;
  }
  if (keyword == "DEVICECMD") {
    // The device number and the action name are required; the arguments after them are given to
    // DeviceCommand as the action's arguments.
    if (count < 2) return kWrongArgumentCount;
    return DeviceCommand(args, run, false);
  }
  if (keyword == "SUBDEVICECMD") {
    if (count < 3) return kWrongArgumentCount;
    return DeviceCommand(args, run, true);
  }
  return kUnknownKeyword;
}

// Argument 0 is the description when adding and the event id when updating. Arguments 1 to 6 are
// the start year, month, day, hour, minute and second, 7 the repeat type text, 8 the repeat
// amount, 9 the weekday mask, and 10 to 12 the end year, month and day. Argument 13 is the output
// name when adding and the description when updating.
LONG CStatementExecutor::Schedule(const Arguments& args, CSession* session, bool update) {
  LONG r = kDone;
  long long id = 0;
  CString description, typeText, outputName;
  long long field[13] = {};
  CString sent[13];  // each number as it was sent, for the log
  if (update) {
    // An update reads its id through strtoul into id, and sent[0] keeps it as sent for the
    // no-such-event line.
    if ((r = args.Number(0, NumberText::Strtoul, id, &sent[0])) < 0) return r;
  } else if ((r = args.String(0, description)) < 0) {
    return r;
  }
  for (size_t i = 1; i <= 12; ++i) {
    // Position 7 is the repeat type, a text, so it is read into typeText and field[7] stays 0.
    if (i == 7) {
      if ((r = args.String(7, typeText)) < 0) return r;
      continue;
    }
    if ((r = args.Number(i, NumberText::Atoi, field[i], &sent[i])) < 0) return r;
  }
  if ((r = args.String(13, update ? description : outputName)) < 0) return r;
  const char* const statement = update ? "SYSUPDSCHEDULE" : "SYSADDSCHEDULE";
  const long long year = field[1], month = field[2], day = field[3], hour = field[4], minute = field[5],
                  second = field[6];
  // Each range keeps a reference to the text as sent, so a month sent as "13" logs
  // "SYSADDSCHEDULE: Start month 13 refused: it is 1 to 12."
  const struct {
    const char* name;
    long long value;
    const CString& sent;
    long long low, high;
  } ranges[] = {
      {"Start year", year, sent[1], CSchedEventManager::kMinYear, CSchedEventManager::kMaxYear},
      {"Start month", month, sent[2], 1, 12}, {"Start day", day, sent[3], 1, 31}, {"Start hour", hour, sent[4], 0, 23},
      {"Start minute", minute, sent[5], 0, 59}, {"Start second", second, sent[6], 0, 59},
      {"Repeat amount", field[8], sent[8], 0, CSchedEvent::kMaxRepeatAmount},
  };
  for (const auto& range : ranges) {
    if (range.value >= range.low && range.value <= range.high) continue;
    CString text;
    text.Format("%s: %s %s refused: it is %lld to %lld.", statement, range.name, range.sent.GetString(), range.low,
                range.high);
    return Refuse(text);
  }
  // The description is checked after the ranges, so a bad number is reported before an empty
  // description.
  if (description.IsEmpty()) return Refuse(CString(statement) + ": The description is empty.");
  // mktime would take 30 February as 2 March: an event would run on a day nobody asked for.
  if (!DateExists(static_cast<int>(year), static_cast<int>(month), static_cast<int>(day)))
    return NoSuchDate(statement, "Start", year, month, day);
  std::time_t start = LocalTime(static_cast<int>(year), static_cast<int>(month), static_cast<int>(day),
                                static_cast<int>(hour), static_cast<int>(minute), static_cast<int>(second));
  std::time_t end = 0;
  const long long endYear = field[10], endMonth = field[11], endDay = field[12];
  // End fields out of range ask for no end date.
  if (endYear >= CSchedEventManager::kMinYear && endYear <= CSchedEventManager::kMaxYear && endMonth >= 1 &&
      endMonth <= 12 && endDay >= 1 && endDay <= 31) {
    if (!DateExists(static_cast<int>(endYear), static_cast<int>(endMonth), static_cast<int>(endDay)))
      return NoSuchDate(statement, "End", endYear, endMonth, endDay);
    end = LocalTime(static_cast<int>(endYear), static_cast<int>(endMonth), static_cast<int>(endDay), 0, 0, 0);
    // The end is midnight of its day, so an end on the start's own day with a start after midnight
    // falls before the start and is refused.
    if (end < start) {
      CString text;
      text.Format("%s: End date %04lld-%02lld-%02lld is before the start %s.", statement, endYear, endMonth, endDay,
                  FormatScheduleDate(start).GetString());
      return Refuse(text);
    }
  }
  // Only the first character of the type text counts; an empty text gives a zero character for
  // ValidRepeat to judge.
  char type = typeText.IsEmpty() ? '\0' : typeText.GetAt(0);
  auto amount = static_cast<DWORD>(field[8]);
  const long long maskNumber = field[9];
  // A repetition the scheduler cannot run would be stored as a single run: refused, nothing stored.
  if (maskNumber < 0 || !CSchedEvent::ValidRepeat(type, static_cast<DWORD>(maskNumber))) {
    CString text;
    text.Format("%s: Repeat type [%s] or weekday mask %s refused: the type is one of N H D W M Y (upper case), "
                "the mask from 0 (any day) to 127.",
                statement, typeText.GetString(), sent[9].GetString());
    return Refuse(text);
  }
  // The cast comes only after the sign check above, so a negative mask never wraps to a large
  // value.
  auto mask = static_cast<DWORD>(maskNumber);
  if (update) {
    // On an update, Refused means no event has that id, and the id is quoted as it was sent.
    const StoredChange updated =
        m_schedule.UpdateEvent(static_cast<DWORD>(id), start, type, amount, mask, end, description);
    if (updated == StoredChange::NotRead)
      return NotRead(statement, "The change of event " + std::to_string(id), m_schedule.Store());
    if (updated == StoredChange::Refused) return NoSuchEvent(statement, sent[0]);
    if (updated == StoredChange::NotStored)
      return NotStored(statement, "The change of event " + std::to_string(id), m_schedule.WriteError());
    return kDone;
  }
  // Everything the scheduler refuses was refused above: no new id is a file that could not be read or
  // written.
  DWORD newId = m_schedule.AddEvent(description, start, type, amount, mask, end);
  // When AddEvent gives no id, Unread tells a store that could not be read apart from a failed
  // write.
  if (newId == 0 && m_schedule.Store().Unread())
    return NotRead(statement, "Event [" + description + "]", m_schedule.Store());
  if (newId == 0) return NotStored(statement, "Event [" + description + "]", m_schedule.WriteError());
  // The event is stored; a session that did not take its id is still said.
  return session->SetNumberVariable(outputName, static_cast<LONG>(newId)) ? kDone : kVariableNotSet;
}

LONG CStatementExecutor::Refuse(const CString& line) {
  // Each refusal that is logged goes through here, so its log line and kRefused always go
  // together.
  m_log.WriteLog(line);
  return kRefused;
}

LONG CStatementExecutor::NotStored(const char* statement, const CString& what, const std::string& why) {
  // The why text is the store's write error, quoted in parentheses.
  m_log.WriteLog(CString(statement) + ": " + what + " could not be stored (" + CString(why) +
                 "); nothing was changed.");
  return kNotStored;
}

LONG CStatementExecutor::NotRead(const char* statement, const CString& what, const CXmlStore& store) {
  // Used when a change is asked of a store that could not be read; the log line carries the
  // store's own problem text.
  m_log.WriteLog(CString(statement) + ": " + what + " was refused: " + store.Problem() +
                 "; nothing is changed until the file is mended and Hallwarden started again.");
  return kNotRead;
}

LONG CStatementExecutor::NoSuchEvent(const char* statement, const CString& id) {
  // id is the text as sent, not the converted number.
  return Refuse(CString(statement) + ": Event " + id + " does not exist.");
}

LONG CStatementExecutor::NoSuchDate(const char* statement, const char* which, long long year, long long month,
                                    long long day) {
  CString text;
  text.Format("%s: %s date %04lld-%02lld-%02lld does not exist.", statement, which, year, month, day);
  return Refuse(text);
}

LONG CStatementExecutor::QueryMacros(const Arguments& args, CSession* session) {
  // Two output arrays are filled in step, names in the first and descriptions in the second, so
  // index i of both belongs to one macro. Enumeration ends at the first empty name, and a name
  // FindMacro no longer finds gets an empty description, which keeps the arrays aligned.
  std::vector<CString> names(2);
  LONG r = kDone;
  if ((r = args.OutputName(0, names[0])) < 0 || (r = args.OutputName(1, names[1])) < 0) return r;
  std::vector<CValueNode> arrays(2);
  m_macros.BeginEnum();
  for (CString name = m_macros.GetNextName(); !name.IsEmpty(); name = m_macros.GetNextName()) {
    CMacro* macro = m_macros.FindMacro(name);
    Append(arrays[0], StringValue(name));
    Append(arrays[1], StringValue(macro ? macro->m_description : CString()));
  }
  return StoreArrays(session, names, arrays);
}

LONG CStatementExecutor::QueryDevices(const Arguments& args, CSession* session) {
  // Device numbers go in the first array as UI4 and names in the second, one index per device in
  // enumeration order.
  std::vector<CString> names(2);
  LONG r = kDone;
  if ((r = args.OutputName(0, names[0])) < 0 || (r = args.OutputName(1, names[1])) < 0) return r;
  std::vector<CValueNode> arrays(2);
  m_devices.BeginDeviceEnum();
  while (CDeviceDescription* device = m_devices.GetNextDevice()) {
    CValueNode number;
    number.SetUI4(static_cast<DWORD>(device->GetDeviceNumber()));
    Append(arrays[0], number);
    Append(arrays[1], StringValue(device->GetName()));
  }
  return StoreArrays(session, names, arrays);
}

LONG CStatementExecutor::QueryDeviceCommands(const Arguments& args, CSession* session) {
  long long number = 0;
  std::vector<CString> names(2);
  LONG r = kDone;
  if ((r = args.Number(0, NumberText::Strtoul, number)) < 0 || (r = args.OutputName(1, names[0])) < 0 ||
      (r = args.OutputName(2, names[1])) < 0)
    return r;
  // A device number of 0 gives kDone without setting either output array.
  if (number == 0) return kDone;
  std::vector<CValueNode> arrays(2);
  CDeviceDescription* device = m_devices.GetSelectedDevice(static_cast<DWORD>(number), m_log);
  // Actions are listed only when the device opens its action enumeration, which is closed after
  // the loop; an unknown device still stores the output arrays with nothing appended.
  if (device && device->BeginEnumActions()) {
    while (CActionDescription* action = device->GetNextAction()) {
      Append(arrays[0], StringValue(action->GetName()));
      Append(arrays[1], StringValue(action->GetDescription()));
    }
    device->EndEnumActions();
  }
  return StoreArrays(session, names, arrays);
}

LONG CStatementExecutor::QueryCommandArgs(const Arguments& args, CSession* session) {
  long long number = 0;
  CString actionName;
  std::vector<CString> names(3);
  LONG r = kDone;
  if ((r = args.Number(0, NumberText::Strtoul, number)) < 0 || (r = args.String(1, actionName)) < 0 ||
      (r = args.OutputName(2, names[0])) < 0 || (r = args.OutputName(3, names[1])) < 0 ||
      (r = args.OutputName(4, names[2])) < 0)
    return r;
  // A device number of 0 gives kDone without setting any output array.
  if (number == 0) return kDone;
  std::vector<CValueNode> arrays(3);
  CDeviceDescription* device = m_devices.GetSelectedDevice(static_cast<DWORD>(number), m_log);
  CActionDescription* action = device ? device->FindAction(actionName) : nullptr;
  if (action && action->BeginEnum()) {
    while (CArgumentDescription* argument = action->GetNext()) {
      // Only input arguments are listed, so the indexes of all three arrays count input arguments
      // alone.
      if (!argument->IsInput()) continue;
      Append(arrays[0], StringValue(argument->GetName()));
      Append(arrays[1], StringValue(argument->GetDescription()));
      Append(arrays[2], StringValue(GetDataTypeDisplayName(*argument)));
    }
    action->EndEnum();
  }
  return StoreArrays(session, names, arrays);
}

LONG CStatementExecutor::QueryScheduleEvents(const Arguments& args, CSession* session) {
  // The six output names take, in order, id, description, start, repeat type, repeat amount and
  // end date; an event without an end date gets an empty end text.
  std::vector<CString> names(6);
  LONG r = kDone;
  for (size_t i = 0; i < 6; ++i)
    if ((r = args.OutputName(i, names[i])) < 0) return r;
  std::vector<CValueNode> arrays(6);
  m_schedule.BeginEnum();
  while (CSchedEvent* event = m_schedule.NextEvent()) {
    CValueNode id, amount;
    id.SetI4(static_cast<LONG>(event->m_id));
    amount.SetInt(static_cast<LONG>(event->m_repeatAmount));
    Append(arrays[0], id);
    Append(arrays[1], StringValue(event->m_description));
    Append(arrays[2], StringValue(DateText(event->m_start)));
    Append(arrays[3], StringValue(CString(event->m_repeatType, 1)));
    Append(arrays[4], amount);
    Append(arrays[5], StringValue(event->m_hasEndDate ? DateText(event->m_endDate) : CString()));
  }
  return StoreArrays(session, names, arrays);
}

LONG CStatementExecutor::QueryScheduleEvent(const Arguments& args, CSession* session) {
  long long id = 0;
  std::vector<CString> names(6);
  LONG r = kDone;
  // Argument 0 is the event id, and arguments 1 to 6 name the outputs for description, start,
  // repeat type, repeat amount, end date and first macro.
  if ((r = args.Number(0, NumberText::Atol, id)) < 0) return r;
  for (size_t i = 0; i < 6; ++i)
    if ((r = args.OutputName(i + 1, names[i])) < 0) return r;
  if (id == 0) return kDone;
  CSchedEvent* event = m_schedule.FindEvent(static_cast<DWORD>(id));
  // An unknown id is an error here, while an id of 0 above is not.
  if (!event) return kNoSuchEventId;
  CString first;
  // Only the event's first macro is read, and Unlock is called only when BeginMacros succeeded; an
  // event without macros gives an empty text.
  if (event->BeginMacros()) {
    first = event->NextMacro();
    event->Unlock();
  }
  // Variables are set in order and stop at the first one the session refuses, leaving the earlier
  // ones set.
  const bool set = session->SetStringVariable(names[0], event->m_description) &&
                   session->SetStringVariable(names[1], DateText(event->m_start)) &&
                   session->SetStringVariable(names[2], CString(event->m_repeatType, 1)) &&
                   session->SetNumberVariable(names[3], static_cast<LONG>(event->m_repeatAmount)) &&
                   session->SetStringVariable(names[4], event->m_hasEndDate ? DateText(event->m_endDate) : CString()) &&
                   session->SetStringVariable(names[5], first);
  return set ? kDone : kVariableNotSet;
}

LONG CStatementExecutor::DeviceCommand(const Arguments& args, CTransaction& run, bool subDevice) {
  long long deviceNumber = 0, subDeviceNumber = 0;
  LONG r = kDone;
  // Argument 0 is the device number and, for a sub-device command, argument 1 is the sub-device
  // number; both must be integer values, because texts are refused.
  if ((r = args.Number(0, NumberText::Refused, deviceNumber)) < 0) return r;
  if (subDevice && (r = args.Number(1, NumberText::Refused, subDeviceNumber)) < 0) return r;
  const size_t nameIndex = subDevice ? 2 : 1;
  CValueNode nameValue;
  // The action name is evaluated directly so that a failure gives its own code,
  // kActionNameNotEvaluated.
  if (!EvaluateNode(*args.nodes[nameIndex], nameValue, args.session)) return kActionNameNotEvaluated;
  if (nameValue.GetType() != ARGTYPE_STRING) return kNotAString;
  CString actionName = nameValue.GetString();
  CDeviceDescription* device = m_devices.GetSelectedDevice(static_cast<DWORD>(deviceNumber), m_log);
  if (!device) return kNoSuchDevice;
  CActionDescription* action = device->FindAction(actionName);
  if (!action) return kNoSuchAction;
  // One node is made per argument, the leading ones included: literals carry their value, names
  // carry their variable name, and other kinds stay default-constructed. nameIndex + 1 tells
  // BuildActionXml where the action's own arguments start, which is 2 for DEVICECMD and 3 for
  // SUBDEVICECMD.
  std::vector<CActionArgumentNode> nodes(args.nodes.size());
  for (size_t i = 0; i < args.nodes.size(); ++i) {
    const CStatementNode& node = *args.nodes[i];
    if (node.m_kind == STATEMENT_LITERAL) {
      nodes[i].m_kind = CActionArgumentNode::kLiteral;
      nodes[i].m_literal = node.m_value;
    } else if (node.m_kind == STATEMENT_NAME) {
      nodes[i].m_kind = CActionArgumentNode::kName;
      nodes[i].m_name = node.m_name;
    }
  }
  DWORD actionId = 0;
  CString xml = m_actions.BuildActionXml(*action, args.session, actionId, run.GetTransactionNumber(),
                                         static_cast<DWORD>(subDeviceNumber), nameIndex + 1, nodes);
  // An empty document means the action could not be built, and nothing is logged or queued.
  if (xml.IsEmpty()) return kNoActionDocument;
  CString line;
  line.Format("Transaction %lu added action %lu: %s - Dev: %lu", run.GetTransactionNumber(), actionId,
              actionName.GetString(), static_cast<DWORD>(deviceNumber));
  m_log.WriteLog(line);
  // The pending command is passed to AddAction as a raw pointer, with the action id BuildActionXml
  // assigned, and it is not deleted here.
  auto* pending = new CPendingCommand;
  pending->m_actionXml = xml;
  pending->m_deviceNumber = static_cast<DWORD>(deviceNumber);
  pending->m_actionId = actionId;
  pending->m_transactionNumber = run.GetTransactionNumber();
  pending->m_deviceAddress = device->GetServiceAddress();
  pending->m_devicePort = static_cast<DWORD>(device->GetServicePort());
  run.AddAction(actionId, pending);
  // RunStatements watches for kActionQueued to report that the run has device actions pending.
  return kActionQueued;
}
