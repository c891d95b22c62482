/*
 * Sends action lists to devices over HTTP and handles what comes back. BuildActionXml turns one
 * action and its argument nodes into an <action> element, reading host variables from the session
 * under one hold of its lock. SendTransactionActions collects a transaction's pending actions into
 * one group per device, wraps each group with ActionListDocument and hands it to m_connections.
 * m_unanswered keeps, for each client thread, a first-in-first-out list of the transactions whose
 * documents are queued on it, and each answer takes the oldest. OnClientNotify owns every notice
 * block it receives: 200 answers go to ProcessActionResponse, which completes actions and stores
 * output arguments in the session; other statuses give up the oldest waiting transaction, and
 * closed or ending threads finish their device's transactions.
 */
#include "controller/ActionClient.h"

#include <memory>
#include <optional>

#include "controller/ControllerLog.h"
#include "controller/LogText.h"
#include "controller/ProjectDevices.h"
#include "controller/Transaction.h"
#include "controller/TransactionTable.h"
#include "netlib/ClientSocketManager.h"
#include "netlib/DeviceDescription.h"
#include "netlib/Sessions.h"
#include "netlib/ThreadBlocks.h"
#include "platform/core/CrtNumbers.h"
#include "platform/xml/XmlDom.h"
#include "platform/xml/XmlText.h"

namespace {

constexpr const char* kControlPath = "/control";

CString ThreadText(DWORD threadId) { return ThreadLabel("Client", threadId); }

// The most of a device's own words a log line carries.
constexpr int kMaxReasonLength = 200;

// A device's words (a refusal's message, the body of an error answer) as a log line carries them: the
// first line, without blanks around it, cut at kMaxReasonLength characters. Empty when it said none.
CString DeviceWords(const CString& text) {
  // Example: "  Busy\r\nretry" gives "Busy". A 250-character first line is cut to 200 characters
  // plus "...", which makes 203.
  const int end = text.FindOneOf("\r\n");
  CString words = end >= 0 ? text.Left(end) : text;
  words.Trim();
  if (words.GetLength() > kMaxReasonLength) words = words.Left(kMaxReasonLength) + "...";
  return words;
}

}  // namespace

// The logging lambda captures this, so m_connections, which holds it, must not outlive the client.
CActionClient::CActionClient(CProjectDevices& devices, CClientSocketManager& clients, CTransactionTable& transactions,
                             CControllerLog& log)
    : m_devices(devices),
      m_transactions(transactions),
      m_log(log),
      m_connections(clients, kControlPath, {"SendXMLCommand", "ReSendXMLCommand"},
                    [this](const CString& text) { m_log.WriteLog(text); }) {}

CString CActionClient::ActionListDocument(const CString& elements) {
  // The elements are put in as they are, with no escaping; they must already be well-formed
  // <action> elements.
  return "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><actionList>" + elements + "</actionList>";
}

CString CActionClient::BuildActionXml(CActionDescription& action, CSession* session, DWORD& actionId,
                                      DWORD transaction, DWORD subDevice, size_t firstArgument,
                                      const std::vector<CActionArgumentNode>& nodes) {
  // The actionID written into the document and the value returned through actionId are the same
  // number. The counter is advanced before the session check, so a call that then returns "" still
  // uses up an id.
  CString xml = "<action><actionName>" + action.GetName() + "</actionName><transID>" + Decimal(transaction) +
                "</transID><actionID>" + Decimal(m_nextActionId) + "</actionID><subDevice>" + Decimal(subDevice) +
                "</subDevice>";
  actionId = m_nextActionId++;
  // The host variables are read under one hold of the session's lock; a device is never sent an empty
  // value for one that could not be read.
  std::optional<CSession::Reader> variables;
  // With no session, name arguments find no variables and go out with empty values; only a session
  // whose lock was not had stops the action.
  if (session) {
    variables.emplace(*session);
    if (!variables->IsLocked()) {
      m_log.WriteLog("Transaction " + Decimal(transaction) + ": the action " + action.GetName() +
                     " was not sent: the session's variables were not had within " + LockWaitText() + ".");
      return "";
    }
  }
  // An empty return means no action; callers must not send it.
  if (!action.BeginEnum()) return "";
  size_t position = firstArgument;
  // Arguments are paired with nodes by position, starting at firstArgument. With firstArgument 2
  // and four nodes, the first two arguments take nodes 2 and 3, and any further ones get an empty
  // value and hostvar.
  while (CArgumentDescription* argument = action.GetNext()) {
    CString value, hostVar;
    if (position < nodes.size()) {
      const CActionArgumentNode& node = nodes[position];
      if (node.m_kind == CActionArgumentNode::kLiteral) {
        value = node.m_literal.ToText();
      } else if (node.m_kind == CActionArgumentNode::kName) {
        // A name node keeps its name as the hostvar whether or not the variable exists; a missing
        // variable leaves the value empty.
        hostVar = node.m_name;
        const CValueNode* found = variables ? variables->Find(CSession::VariableKey(node.m_name.view())) : nullptr;
        if (found) value = found->ToText();
      }
    }
    ++position;
    xml += "<argument><name>" + argument->GetName() + "</name>";
    // Input arguments carry their escaped value. Output arguments carry the hostvar name, and a
    // response's <hostvar> names the variable that ProcessActionResponse then stores into.
    if (argument->IsInput())
      xml += "<direction>in</direction><value>" + XmlEscapeText(value) + "</value>";
    else
      xml += "<direction>out</direction><hostvar>" + hostVar + "</hostvar>";
    xml += "<seq>" + Decimal(static_cast<DWORD>(argument->GetSequence())) + "</seq></argument>";
  }
  action.EndEnum();
  return xml + "</action>";
}

// Returns -1 if any device group had no selected device, even if a send also failed; otherwise -2
// if any send failed; otherwise the number of groups handed to a device. A send result of 0
// neither removes nor drops its group, which stays for ResendActionList.
int CActionClient::SendTransactionActions(CTransaction& record) {
  record.BeginActions();
  // Every pending action's XML is added to its device's group, so each device is sent one document
  // per transaction.
  while (CPendingCommand* pending = record.NextAction())
    record.AddToDeviceGroup(pending->m_deviceNumber, pending->m_actionXml);
  bool missing = false, failed = false;
  int handed = 0;
  std::vector<DWORD> sent, unreachable;
  DWORD deviceNumber = 0;
  record.BeginDeviceGroups();
  // The loop ends at the first empty group.
  for (CString group = record.NextDeviceGroup(deviceNumber); !group.IsEmpty();
       group = record.NextDeviceGroup(deviceNumber)) {
    CDeviceDescription* device = m_devices.GetSelectedDevice(deviceNumber, m_log);
    if (!device) {
      missing = true;
      unreachable.push_back(deviceNumber);
      continue;
    }
    ++handed;
    int result = SendXMLCommand(deviceNumber, device->GetServiceAddress(),
                                static_cast<DWORD>(device->GetServicePort()), ActionListDocument(group),
                                record.GetTransactionNumber());
    if (result == 1) {
      sent.push_back(deviceNumber);
    } else if (result < 0) {
      failed = true;
      unreachable.push_back(deviceNumber);
    }
  }
  for (DWORD number : sent) record.RemoveDeviceGroup(number);
  // A device that cannot be found or sent to would keep its run waiting for the time-out.
  for (DWORD number : unreachable) {
    CString text;
    text.Format("Transaction %lu gave up %d pending commands for DeviceID %lu.", record.GetTransactionNumber(),
                record.DropDeviceActions(number), number);
    m_log.WriteLog(text);
  }
  if (missing) return -1;
  if (failed) return -2;
  return handed;
}

// The connection's thread is noted before Send. If the device has no thread afterwards, or a
// different one, the old thread's waiting list is dropped, and a queued document is recorded on
// the new thread's list.
int CActionClient::SendXMLCommand(DWORD deviceNumber, const CString& address, DWORD port, const CString& document,
                                  DWORD transaction) {
  DWORD before = 0, threadId = 0;
  const bool known = m_connections.Find(deviceNumber, before);
  const LONG result = m_connections.Send(deviceNumber, address, static_cast<WORD>(port), document, &threadId);
  // A connection that was replaced (its thread had ended) will answer nothing sent on it.
  DWORD now = 0;
  if (known && (!m_connections.Find(deviceNumber, now) || now != before)) m_unanswered.erase(before);
  if (result == CDeviceConnections::kQueued) m_unanswered[threadId].push_back(transaction);
  return static_cast<int>(result);
}

int CActionClient::ReSendXMLCommand(DWORD deviceNumber, const CString& document, DWORD transaction) {
  DWORD threadId = 0;
  // Unlike SendXMLCommand, there is no check for a replaced connection here.
  const LONG result = m_connections.Resend(deviceNumber, document, &threadId);
  if (result == CDeviceConnections::kQueued) m_unanswered[threadId].push_back(transaction);
  return static_cast<int>(result);
}

// Called when a thread reports link state 3. Each transaction holding a group for that thread's
// device is resent. Groups that went out are removed; the rest are given up once ForEach has
// finished. Returns how many groups were tried, not how many went out.
int CActionClient::ResendActionList(DWORD clientThreadId) {
  DWORD device = m_connections.DeviceOf(clientThreadId);
  int count = 0;
  std::vector<DWORD> failed;
  m_transactions.ForEach([&](CTransaction& record) {
    CString group = record.GetDeviceGroup(device);
    if (group.IsEmpty()) return;
    ++count;
    if (ReSendXMLCommand(device, ActionListDocument(group), record.GetTransactionNumber()) > 0)
      record.RemoveDeviceGroup(device);
    else
      failed.push_back(record.GetTransactionNumber());
  });
  // A document that cannot go out now never will on this connection: its runs do not wait for it.
  for (DWORD number : failed) m_transactions.GiveUpDevice(number, device);
  return count;
}

void CActionClient::FinishAndLog(DWORD threadId) {
  // Runs before the transactions are finished, so no later answer on this thread is matched to
  // them.
  m_unanswered.erase(threadId);  // nothing sent on it will be answered now
  int dropped = m_transactions.FinishTransaction(m_connections.DeviceOf(threadId));
  CString text;
  text.Format("%s had %d pending commands which were marked complete.", ThreadText(threadId).GetString(), dropped);
  m_log.WriteLog(text);
}

// Each pointer-carrying block is freed here on every path; in NOTICE_INFO the unique_ptr is made
// before the shutdown check, so that notice is freed as well. Only NOTICE_THREAD_ENDING carries a
// thread id in place of a pointer.
void CActionClient::OnClientNotify(WPARAM code, LPARAM block) {
  switch (code) {
    case NOTICE_INFO: {
      std::unique_ptr<CHttpNotice> notice(reinterpret_cast<CHttpNotice*>(block));
      if (!notice || m_shuttingDown) return;
      // Link state 1 means the connection closed; state 3 resends what is waiting for the device;
      // any other state is ignored.
      if (notice->m_linkState == 1) {
        m_log.WriteLog(ThreadText(notice->m_threadId) + " has closed its connection.");
        FinishAndLog(notice->m_threadId);
      } else if (notice->m_linkState == 3) {
        ResendActionList(notice->m_threadId);
      }
      return;
    }
    case NOTICE_ERROR: {
      std::unique_ptr<CHttpNotice> notice(reinterpret_cast<CHttpNotice*>(block));
      if (!notice) return;
      CString text;
      text.Format("%s has generated error code - %ld (%s)", ThreadText(notice->m_threadId).GetString(),
                  notice->m_code, notice->m_text.GetString());
      m_log.WriteLog(text);
      // Counted and shown even while shutting down; only the decision to finish rests with
      // GiveUpAfterError.
      ++m_errors;
      if (m_errorDisplay) m_errorDisplay(text);
      if (m_connections.GiveUpAfterError(notice->m_threadId, notice->m_code)) FinishAndLog(notice->m_threadId);
      return;
    }
    case NOTICE_REQUEST:
      delete reinterpret_cast<CHttpResponse*>(block);
      return;
    case NOTICE_RESPONSE: {
      std::unique_ptr<CHttpResponse> response(reinterpret_cast<CHttpResponse*>(block));
      if (!response) return;
      CString text;
      text.Format("%s received HTTP response %ld", ThreadText(response->m_threadId).GetString(), response->m_status);
      m_log.WriteLog(text);
      ++m_responses;
      if (response->m_status == 200) {
        auto sent = m_unanswered.find(response->m_threadId);
        // The oldest waiting transaction is taken off before parsing. For example, with documents
        // for transactions 7 then 9 queued on one thread, a 200 takes 7 and a later 500 gives up
        // 9.
        if (sent != m_unanswered.end() && !sent->second.empty()) sent->second.pop_front();
        ProcessActionResponse(*response);
      } else {
        GiveUpAnsweredRun(response->m_threadId, response->m_status, response->m_body);
      }
      return;
    }
    case NOTICE_WRITTEN:
    case NOTICE_SESSION:
      delete reinterpret_cast<CHttpNotice*>(block);
      return;
    case NOTICE_THREAD_ENDING: {
      auto threadId = static_cast<DWORD>(block);
      // Thread id 0 is ignored.
      if (threadId == 0 || m_shuttingDown) return;
      m_log.WriteLog(ThreadText(threadId) + " is exiting.");
      // Its actions can no longer be answered, and the device must get a new connection next time.
      if (m_connections.DeviceOf(threadId) > 0) FinishAndLog(threadId);
      m_connections.Forget(threadId);
      m_unanswered.erase(threadId);
      return;
    }
    default:
      m_log.WriteLog("Client thread 0x???????? generated an invalid notification type.");
      return;
  }
}

// Answers are matched to documents in the order they were sent. Only the oldest transaction's
// commands for this device are given up; later ones on the thread keep waiting.
void CActionClient::GiveUpAnsweredRun(DWORD threadId, LONG status, const CString& body) {
  auto sent = m_unanswered.find(threadId);
  if (sent == m_unanswered.end() || sent->second.empty()) {
    // An answer to no document of ours: whatever waits on the connection cannot be told apart.
    FinishAndLog(threadId);
    return;
  }
  const DWORD transaction = sent->second.front();
  sent->second.pop_front();
  const DWORD device = m_connections.DeviceOf(threadId);
  CString text;
  text.Format("Transaction %lu gave up %d pending commands for DeviceID %lu: the device answered HTTP %ld",
              transaction, m_transactions.GiveUpDevice(transaction, device), device, status);
  const CString words = DeviceWords(body);
  m_log.WriteLog(words.IsEmpty() ? text + "." : text + " (" + words + ").");
}

void CActionClient::ProcessActionResponse(const CHttpResponse& response) {
  try {
    DOMDocument document;
    // The actions are neither completed nor given up, so their run waits for its time-out.
    if (!document.loadXML(response.m_body.view())) {
      // Its actions are not answered: their run waits for its time-out.
      CString text;
      text.Format("%s received an answer that cannot be read (%s, line %ld); its actions stay pending.",
                  ThreadText(response.m_threadId).GetString(), document.parseError().reason.GetString(),
                  document.parseError().line);
      m_log.WriteLog(text);
      return;
    }
    IXMLDOMNodeList responses = document.getElementsByTagName("actionResponse");
    for (long i = 0; i < responses.length(); ++i) {
      DWORD actionId = 0, transaction = 0;
      LONG returnCode = 0;
      CString message;
      IXMLDOMNodeList children = responses.item(i).childNodes();
      // Children may come in any order, but each <argument> is handed the transID read so far, so
      // a transID that comes after it is not seen there.
      for (long c = 0; c < children.length(); ++c) {
        IXMLDOMNode child = children.item(c);
        CString name = child.nodeName();
        if (name.CompareNoCase("actionID") == 0)
          actionId = static_cast<DWORD>(qh_atol(child.text()));
        else if (name.CompareNoCase("transID") == 0)
          transaction = static_cast<DWORD>(qh_atol(child.text()));
        else if (name.CompareNoCase("actionReturnCode") == 0)
          returnCode = qh_atol(child.text());
        else if (name.CompareNoCase("actionReturnMsg") == 0)
          message = DeviceWords(child.text());
        else if (name.CompareNoCase("argument") == 0)
          ParseResponseArgument(child, transaction);
      }
      // Read as signed values, an id of 0 or one at or above 2^31 counts as missing and the
      // response is skipped.
      if (static_cast<LONG>(actionId) <= 0 || static_cast<LONG>(transaction) <= 0) continue;
      CString text;
      text.Format("Transaction %lu received completion message for action %lu. Return Code: %ld", transaction,
                  actionId, returnCode);
      // The device's own words for the code: a refusal says why.
      m_log.WriteLog(message.IsEmpty() ? text : text + " (" + message + ")");
      // The count is taken before CompleteAction, so the completion reply goes out only when it is
      // exactly 1 at that moment.
      if (m_transactions.CountPendingForAction(transaction, actionId) == 1)
        m_transactions.SendCompletionReply(transaction);
      m_transactions.CompleteAction(transaction, actionId);
    }
  } catch (...) {
    // A reader failure ends this document; what was stored stays.
  }
}

// Output values are stored only when the transaction has a session. A later <arraycount> replaces
// an array built from earlier ones, and <arrayitem> elements that come before any count are
// ignored.
void CActionClient::ParseResponseArgument(const IXMLDOMNode& argument, DWORD transaction) {
  CTransaction* record = m_transactions.FindTransaction(transaction);
  CSession* session = record ? record->GetSession() : nullptr;
  if (!session) return;
  CString hostVar, value;
  std::unique_ptr<CValueNode> array;
  IXMLDOMNodeList children = argument.childNodes();
  for (long c = 0; c < children.length(); ++c) {
    IXMLDOMNode child = children.item(c);
    CString name = child.nodeName();
    if (name.CompareNoCase("hostvar") == 0) {
      hostVar = child.text();
    } else if (name.CompareNoCase("value") == 0) {
      value = child.text();
    } else if (name.CompareNoCase("arraycount") == 0) {
      int count = qh_atoi(child.text());
      array = std::make_unique<CValueNode>();
      // A count below 1 is an empty array; one beyond the store's limit is cut to it.
      if (count > CSession::kMaxArrayItems) count = CSession::kMaxArrayItems;
      // Setting the last item gives the array its size: a count of 5 sets item 4 to an empty
      // string, and items 0 to 3 are filled by any <arrayitem> elements that follow.
      if (count > 0) {
        CValueNode empty;
        empty.SetString("");
        array->SetArrayItem(count - 1, empty);
      }
    } else if (name.CompareNoCase("arrayitem") == 0 && array) {
      ParseResponseArrayItem(child, *array);
    }
  }
  if (hostVar.IsEmpty()) return;
  bool stored = false;
  if (array) {
    // Once SetArrayVariable returns true, the session owns the array; when it refuses, the array
    // is deleted here.
    CValueNode* owned = array.release();
    stored = session->SetArrayVariable(hostVar, owned) != FALSE;
    if (!stored) delete owned;
  } else {
    stored = session->SetStringVariable(hostVar, value) != FALSE;
  }
  if (!stored)
    m_log.WriteLog("Transaction " + Decimal(transaction) + ": the device's value for " + hostVar +
                   " was not stored: the session's variables were not had within " + LockWaitText() + ".");
}

void CActionClient::ParseResponseArrayItem(const IXMLDOMNode& item, CValueNode& array) {
  int index = -1;
  CString value;
  IXMLDOMNodeList children = item.childNodes();
  for (long c = 0; c < children.length(); ++c) {
    IXMLDOMNode child = children.item(c);
    CString name = child.nodeName();
    if (name.CompareNoCase("arrayindex") == 0)
      index = qh_atoi(child.text());
    else if (name.CompareNoCase("arrayvalue") == 0)
      value = child.text();
  }
  // A missing <arrayindex> leaves -1, so that item is skipped, like any index outside the store's
  // limit.
  if (index < 0 || index >= CSession::kMaxArrayItems) return;
  CValueNode element;
  element.SetString(value);
  array.SetArrayItem(index, element);
}
