// Runs statement trees against a run's session: assignments store values, command calls run one of
// the system and device commands. Results: 1 done, 0 done with a device action queued, negative an
// error (-1..-7 assignments, -101..-103 shapes, the command codes otherwise).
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
class CSchedEventManager;
class CSession;

using StatementList = std::vector<std::unique_ptr<CStatementNode>>;

class CStatementExecutor {
 public:
  // The result of a statement whose change the configuration folder could not store (a full disk):
  // nothing changed, in memory or in the files.
  static constexpr LONG kNotStored = -16;

  CStatementExecutor(CControllerLog& log, CProjectDevices& devices, CMacroManager& macros,
                     CSchedEventManager& schedule, CActionClient& actions)
      : m_log(log), m_devices(devices), m_macros(macros), m_schedule(schedule), m_actions(actions) {}

  LONG ExecuteStatement(const CStatementNode& node, CTransaction& run);
  LONG ExecuteAssignment(const CStatementNode& target, const CStatementNode& value, CSession* session);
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
  struct Arguments;
  LONG QueryDevices(const Arguments& args, CSession* session);
  LONG QueryDeviceCommands(const Arguments& args, CSession* session);
  LONG QueryCommandArgs(const Arguments& args, CSession* session);
  LONG QueryMacros(const Arguments& args, CSession* session);
  LONG QueryScheduleEvents(const Arguments& args, CSession* session);
  LONG QueryScheduleEvent(const Arguments& args, CSession* session);
  LONG Schedule(const Arguments& args, CSession* session, bool update);
  LONG DeviceCommand(const Arguments& args, CTransaction& run, bool subDevice);
  // -99 with the log line that says what was refused.
  LONG Refuse(const CString& line);
  // kNotStored with a log line naming the change the file could not take, and why.
  LONG NotStored(const char* statement, const CString& what, const std::string& why);
  // -99 with a log line that names what the statement asked for, the id as it was sent.
  LONG NoSuchEvent(const char* statement, const CString& id);
  LONG NoSuchDate(const char* statement, const char* which, long long year, long long month, long long day);

  CControllerLog& m_log;
  CProjectDevices& m_devices;
  CMacroManager& m_macros;
  CSchedEventManager& m_schedule;
  CActionClient& m_actions;
};
