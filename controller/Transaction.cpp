/*
 * CTransaction keeps pending device actions by action id and unsent action text by device number,
 * each map with a cursor that the Begin and Next methods walk. Every removal first moves the
 * cursor past the entry it erases, so a walk can go on while entries are dropped. The timeout
 * check measures from the construction time unless SetTimeStamp replaced it.
 */
#include "controller/Transaction.h"

#include "netlib/Sessions.h"

CTransaction::CTransaction() : m_timeStamp(std::time(nullptr)) {}

void CTransaction::SetBody(const CString& body, std::shared_ptr<CSession> session) {
  m_body = body;
  m_session = std::move(session);
}

BOOL CTransaction::AddAction(DWORD actionId, CPendingCommand* command) {
  // Owned first, so a null or duplicate command is still freed on the refusal.
  std::unique_ptr<CPendingCommand> owned(command);
  if (!owned || m_actions.count(actionId)) return FALSE;
  m_actions.emplace(actionId, std::move(owned));
  return TRUE;
}

CPendingCommand* CTransaction::FindAction(DWORD actionId) {
  auto it = m_actions.find(actionId);
  return it == m_actions.end() ? nullptr : it->second.get();
}

BOOL CTransaction::RemoveAction(DWORD actionId) {
  auto it = m_actions.find(actionId);
  if (it == m_actions.end()) return FALSE;
  // Erasing the cursor's entry would invalidate the cursor; stepping it first lets the walk resume
  // at the next action.
  if (m_actionCursor == it) ++m_actionCursor;
  m_actions.erase(it);
  return TRUE;
}

int CTransaction::DropDeviceActions(DWORD deviceNumber) {
  int dropped = 0;
  for (auto it = m_actions.begin(); it != m_actions.end();) {
    if (it->second->m_deviceNumber != deviceNumber) {
      ++it;
      continue;
    }
    if (m_actionCursor == it) ++m_actionCursor;
    it = m_actions.erase(it);
    ++dropped;
  }
  RemoveDeviceGroup(deviceNumber);
  return dropped;
}

CPendingCommand* CTransaction::NextAction() {
  if (m_actionCursor == m_actions.end()) return nullptr;
  return (m_actionCursor++)->second.get();
}

void CTransaction::AddToDeviceGroup(DWORD deviceNumber, const CString& text) { m_groups[deviceNumber] += text; }

CString CTransaction::GetDeviceGroup(DWORD deviceNumber) const {
  auto it = m_groups.find(deviceNumber);
  return it == m_groups.end() ? CString() : it->second;
}

BOOL CTransaction::RemoveDeviceGroup(DWORD deviceNumber) {
  auto it = m_groups.find(deviceNumber);
  if (it == m_groups.end()) return FALSE;
  if (m_groupCursor == it) ++m_groupCursor;
  m_groups.erase(it);
  return TRUE;
}

CString CTransaction::NextDeviceGroup(DWORD& deviceNumber) {
  // At the end `deviceNumber` is left unchanged.
  if (m_groupCursor == m_groups.end()) return "";
  deviceNumber = m_groupCursor->first;
  return (m_groupCursor++)->second;
}

bool CTransaction::CheckTimeout(double limitSeconds, std::time_t now) {
  // Strict: with stamp 100 and limit 30, now 130 gives 30 and is not timed out; 131 is.
  if (std::difftime(now, m_timeStamp) <= limitSeconds) return false;
  ClearPending();
  return true;
}

void CTransaction::ClearPending() {
  m_actions.clear();
  // clear() invalidates every iterator, so the cursor is reset to end.
  m_actionCursor = m_actions.end();
}
