/*
 * Keeps each run with pending device actions under its transaction number, and the map owns the
 * run, so removing an entry destroys it. Device answers, lost connections and the timeout sweep
 * each shrink a run's pending actions. GiveUpDevice and the sweep send the browser reply before
 * they remove the run, because SendCompletionReply looks the run up by number. The reply is
 * rendered from the session's variables and handed to the connection's handler thread through the
 * sender.
 */
#include "controller/TransactionTable.h"

#include <vector>

#include "controller/ControllerLog.h"
#include "controller/ReplyPage.h"
#include "controller/TemplateHandler.h"
#include "netlib/Sessions.h"
#include "netlib/ThreadBlocks.h"

// Ownership is taken at once, so a record refused for a taken number is freed on return; the
// number is read before the move empties the pointer.
BOOL CTransactionTable::FileTransaction(CTransaction* record) {
  std::unique_ptr<CTransaction> owned(record);
  if (!owned || m_table.count(owned->GetTransactionNumber())) return FALSE;
  DWORD number = owned->GetTransactionNumber();
  m_table.emplace(number, std::move(owned));
  return TRUE;
}

CTransaction* CTransactionTable::FindTransaction(DWORD number) {
  auto it = m_table.find(number);
  return it == m_table.end() ? nullptr : it->second.get();
}

BOOL CTransactionTable::RemoveTransaction(DWORD number) { return m_table.erase(number) > 0; }

int CTransactionTable::CountPendingForAction(DWORD number, DWORD actionId) {
  CTransaction* record = FindTransaction(number);
  // -1 when the run or the action is unknown; otherwise the count of all the run's pending
  // actions, not only that action's.
  if (!record || !record->FindAction(actionId)) return -1;
  return static_cast<int>(record->GetPendingCount());
}

// Returns TRUE even for an unknown run; a run left with no actions is removed here with no reply
// sent.
BOOL CTransactionTable::CompleteAction(DWORD number, DWORD actionId) {
  CTransaction* record = FindTransaction(number);
  if (record) {
    record->RemoveAction(actionId);
    if (record->GetPendingCount() == 0) RemoveTransaction(number);
  }
  return TRUE;
}

int CTransactionTable::DetachHandlerThread(DWORD threadId) {
  int count = 0;
  for (auto& [number, record] : m_table) {
    // Thread id 0 matches nothing; detached runs stay filed.
    if (threadId != 0 && record->GetConnectionThreadId() == threadId) {
      record->DetachConnection();
      ++count;
    }
  }
  return count;
}

int CTransactionTable::FinishTransaction(DWORD device) {
  if (device < 1) return 0;
  // Numbers are copied first because GiveUpDevice may erase map entries, which would break the
  // loop's iterator.
  std::vector<DWORD> numbers;
  for (auto& [number, record] : m_table) numbers.push_back(number);
  int dropped = 0;
  for (DWORD number : numbers) dropped += GiveUpDevice(number, device);
  return dropped;
}

int CTransactionTable::GiveUpDevice(DWORD number, DWORD deviceNumber) {
  CTransaction* record = FindTransaction(number);
  if (!record) return 0;
  int dropped = record->DropDeviceActions(deviceNumber);
  if (dropped > 0 && record->GetPendingCount() == 0) {
    // Replied before removal, since the reply finds the run by its number.
    SendCompletionReply(number);
    RemoveTransaction(number);
  }
  return dropped;
}

void CTransactionTable::CheckTransactionTimeouts(std::time_t now) {
  // Collected first for the same reason as in FinishTransaction: replying and removing erase
  // entries.
  std::vector<DWORD> expired;
  for (auto& [number, record] : m_table)
    if (record->CheckTimeout(kTimeoutSeconds, now)) expired.push_back(number);
  for (DWORD number : expired) {
    SendCompletionReply(number);
    RemoveTransaction(number);
  }
}

int CTransactionTable::SendCompletionReply(DWORD number) {
  int status = 200;
  CTransaction* record = FindTransaction(number);
  // With no run, or no connection (thread 0), nothing is sent and 200 is reported.
  if (!record || record->GetConnectionThreadId() == 0) return status;
  CSession* session = record->GetSession();
  CString body;
  // A run without a variable store has nothing to show.
  status = session ? RenderReplyPage(m_templates, session, body, m_log) : 500;
  auto* reply = new CHttpResponse;
  SetReplyStatus(*reply, status);
  reply->m_body = body;
  reply->m_contentType = "text/html";
  reply->m_close = ReplyClosesConnection(status, record->GetCloseAfterReply());
  reply->m_threadId = record->GetConnectionThreadId();
  auto* command = new CHttpCommand(HTTP_CMD_WRITE_REPLY, reply);
  // On failure the command is still ours and is deleted; the completion line below is logged
  // either way.
  if (!m_sender || !m_sender(record->GetConnectionThreadId(), command)) {
    delete command;
    CString text;
    text.Format("Transaction %lu could not hand its response to handler thread 0x%08lX.", number,
                record->GetConnectionThreadId());
    m_log.WriteLog(text);
  }
  CString text;
  text.Format("Transaction %lu completed. Response code sent: %d", number, status);
  m_log.WriteLog(text);
  return status;
}

void CTransactionTable::RemoveAll() { m_table.clear(); }
