// Runs statement trees against a run's session: assignments store values, command calls run one of
// the system and device commands. Results: kDone, kActionQueued, or a negative error, all named in
// CStatementExecutor (the numbers are those the control port's callers log).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controller/CommandParser.h"
#include "netlib/NoCaseLess.h"

class CActionClient;
class CControllerLog;
class CMacroManager;
class CProjectDevices;
class CTransaction;
class CXmlStore;
class CSchedEventManager;
class CSession;

using StatementList = std::vector<std::unique_ptr<CStatementNode>>;

class CStatementExecutor {
 public:
  // ---- Results of a statement ----
  static constexpr LONG kDone = 1;
  static constexpr LONG kActionQueued = 0;  // done, and a device action was queued in the run
  // Assignments.
  static constexpr LONG kTargetNotAName = -1;       // the target is neither a name nor an element
  static constexpr LONG kValueNotAssignable = -2;   // the value is no name, element or literal
  static constexpr LONG kNotAssigned = -3;          // no session, or the session refused the value
  static constexpr LONG kElementWithoutIndex = -4;
  static constexpr LONG kIndexNotEvaluated = -5;
  static constexpr LONG kIndexNotUsable = -6;
  static constexpr LONG kElementNotAssigned = -7;
  // Shapes.
  static constexpr LONG kAssignmentIncomplete = -101;  // "A =": no target or no value
  static constexpr LONG kCallWithoutName = -102;
  static constexpr LONG kUnknownStatement = -103;
  // Commands.
  static constexpr LONG kNameNotPlain = -1;            // A[1](X)
  static constexpr LONG kUnknownKeyword = -2;
  static constexpr LONG kNoActionDocument = -2;        // a device command's action document came back empty
  static constexpr LONG kWrongArgumentCount = -3;
  static constexpr LONG kNumberUnusable = -4;          // a number argument of a type no number is read from
  static constexpr LONG kArgumentNotEvaluated = -5;    // also: no session to evaluate in
  static constexpr LONG kVariableNotSet = -5;          // the session did not take SYSNEXTPAGE or an output
  static constexpr LONG kActionNameNotEvaluated = -6;
  static constexpr LONG kNotAString = -7;
  static constexpr LONG kNoSuchDevice = -8;
  static constexpr LONG kNoSuchAction = -9;
  static constexpr LONG kOutputNotAName = -13;
  static constexpr LONG kNoBrowserRequest = -14;       // SYSGETCGIVAR outside a /COMMAND request
  static constexpr LONG kNoSuchEventId = -15;          // SYSQRYSCHEDEVENTID
  // A change the configuration folder could not store (a full disk): nothing changed, in memory or in
  // the files.
  static constexpr LONG kNotStored = -16;
  // A change to macros or events whose file could not be read at start: refused, so that the file,
  // which holds what the controller could not read, is not written over.
  static constexpr LONG kNotRead = -17;
  // Refused with a log line: a field out of range, an end before the start, an empty description,
  // macro name or command text, a zero event id, a sequence below 1, a missing event or macro.
  static constexpr LONG kRefused = -99;

  CStatementExecutor(CControllerLog& log, CProjectDevices& devices, CMacroManager& macros,
                     CSchedEventManager& schedule, CActionClient& actions)
      : m_log(log), m_devices(devices), m_macros(macros), m_schedule(schedule), m_actions(actions) {}

  LONG ExecuteStatement(const CStatementNode& node, CTransaction& run);
  LONG ExecuteAssignment(const CStatementNode& target, const CStatementNode& value, CSession* session);
  // A literal, a session variable or an element of one into `out`; false for none of them, and for
  // a session whose variables were not had in time.
  bool EvaluateNode(const CStatementNode& node, CValueNode& out, CSession* session);
  LONG ExecuteCommand(const CStatementNode& nameNode, const std::vector<std::unique_ptr<CStatementNode>>& arguments,
                      CTransaction& run);

  // Parses `text` statement by statement onto `statements`; on a syntax error `onError` gets the
  // offset reached and the rest of the text is dropped. False on an error.
  static bool ParseText(const CString& text, StatementList& statements,
                        const std::function<void(size_t offset)>& onError);
  // Runs the statements in order, numbering them from 1; `onError` gets each failure. True when a
  // device action was queued.
  bool RunStatements(const StatementList& statements, CTransaction& run,
                     const std::function<void(LONG result, int number)>& onError);

 private:
  // What an evaluation found: a value, none (no such variable or element, no session), or nothing
  // known, since the session's variables were not had in time.
  enum class Evaluation { kValue, kNoValue, kSessionNotHad };
  Evaluation Evaluate(const CStatementNode& node, CValueNode& out, CSession* session);
  struct Arguments;
  LONG QueryDevices(const Arguments& args, CSession* session);
  LONG QueryDeviceCommands(const Arguments& args, CSession* session);
  LONG QueryCommandArgs(const Arguments& args, CSession* session);
  LONG QueryMacros(const Arguments& args, CSession* session);
  LONG QueryScheduleEvents(const Arguments& args, CSession* session);
  LONG QueryScheduleEvent(const Arguments& args, CSession* session);
  LONG Schedule(const Arguments& args, CSession* session, bool update);
  LONG DeviceCommand(const Arguments& args, CTransaction& run, bool subDevice);
  // kRefused with the log line that says what was refused.
  LONG Refuse(const CString& line);
  // kNotStored with a log line naming the change the file could not take, and why.
  LONG NotStored(const char* statement, const CString& what, const std::string& why);
  // kNotRead with a log line naming the change, the file and why it could not be read.
  LONG NotRead(const char* statement, const CString& what, const CXmlStore& store);
  // kRefused with a log line that names what the statement asked for, the id as it was sent.
  LONG NoSuchEvent(const char* statement, const CString& id);
  LONG NoSuchDate(const char* statement, const char* which, long long year, long long month, long long day);

  CControllerLog& m_log;
  CProjectDevices& m_devices;
  CMacroManager& m_macros;
  CSchedEventManager& m_schedule;
  CActionClient& m_actions;
};
