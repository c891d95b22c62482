// The variable store of a session: named typed values, names compared without case, arrays as the
// values' element lists. Every operation holds the session's lock for its whole length.
#include "netlib/Sessions.h"

#include "platform/core/Cp1252.h"

namespace {

// Allows 0 through kMaxArrayItems - 1: index 9999 passes and 10000 is refused.
bool IndexAllowed(int index) { return index >= 0 && index < CSession::kMaxArrayItems; }

}  // namespace

std::string CSession::VariableKey(std::string_view name) { return AsciiLower(name); }

uint64_t CSession::VariableMap::NextLayout() {
  // One counter serves every map, so no two maps ever get the same stamp; relaxed order is enough
  // because only uniqueness matters.
  static std::atomic<uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

CSession::Variable& CSession::VariableMap::Slot(std::string key, bool& added) {
  auto [it, made] = m_ordered.try_emplace(std::move(key));
  added = made;
  // A new stamp is taken only when the key was not there; assigning to an existing variable keeps
  // the stamp, since map nodes do not move.
  if (made) m_layout = NextLayout();
  return it->second;
}

CValueNode& CSession::SlotLocked(const CString& name) {
  bool added = false;
  Variable& slot = m_variables.Slot(VariableKey(name.view()), added);
  // The spelling is kept from the first assignment only: setting "Count" and then "COUNT" stores
  // one variable named "Count".
  if (added) slot.name = name;
  return slot.value;
}

const CValueNode* CSession::FindLocked(const CString& name) const {
  const Variable* found = m_variables.Find(VariableKey(name.view()));
  return found ? &found->value : nullptr;
}

// The lock is taken here and stays held for the reader's whole life, so every Find sees one state
// of the variables.
CSession::Reader::Reader(CSession& session) : m_lock(&session.m_lock), m_variables(session.m_variables) {
  m_lock.Lock(qh::kTableLockTimeout);
}

const CValueNode* CSession::Reader::Find(std::string_view key) const {
  // When the lock was not had, each look-up answers null, as for an absent name.
  if (!IsLocked()) return nullptr;
  const Variable* found = m_variables.Find(key);
  return found ? &found->value : nullptr;
}

BOOL CSession::SetStringVariable(const CString& name, const CString& text) {
  CSingleLock lock(&m_lock);
  if (!lock.Lock(qh::kTableLockTimeout)) return FALSE;
  CValueNode value;
  value.SetString(text);
  SlotLocked(name) = value;
  return TRUE;
}

BOOL CSession::SetNumberVariable(const CString& name, LONG number) {
  CSingleLock lock(&m_lock);
  if (!lock.Lock(qh::kTableLockTimeout)) return FALSE;
  CValueNode value;
  value.SetI4(number);
  SlotLocked(name) = value;
  return TRUE;
}

BOOL CSession::SetVariable(const CString& destination, const CString& source) {
  CSingleLock lock(&m_lock);
  if (!lock.Lock(qh::kTableLockTimeout)) return FALSE;
  const CValueNode* found = FindLocked(source);
  if (!found) return FALSE;
  // The copy is taken before SlotLocked, so copying a variable onto itself, even under another
  // case, assigns from a separate value.
  CValueNode copy = *found;
  SlotLocked(destination) = std::move(copy);
  return TRUE;
}

BOOL CSession::AssignValue(const CString& name, const CValueNode& value) {
  // The size is checked before locking, so an oversized value is refused without waiting for the
  // lock.
  if (value.GetItemCount() > kMaxArrayItems) return FALSE;
  CSingleLock lock(&m_lock);
  if (!lock.Lock(qh::kTableLockTimeout)) return FALSE;
  SlotLocked(name) = value;
  return TRUE;
}

BOOL CSession::AssignArrayItem(const CString& name, int index, const CValueNode& value) {
  if (!IndexAllowed(index)) return FALSE;
  CSingleLock lock(&m_lock);
  if (!lock.Lock(qh::kTableLockTimeout)) return FALSE;
  bool added = false;
  Variable& slot = m_variables.Slot(VariableKey(name.view()), added);
  CValueNode element = value;
  // The stored element is the value after RemoveItems, so the items the value carried are not put
  // into the array.
  element.RemoveItems();
  // For a new name, the variable first becomes the element itself and then gets the item at
  // `index`; an existing variable keeps its value and only the item changes.
  if (added) {
    slot.name = name;
    slot.value = element;
  }
  slot.value.SetArrayItem(index, element);
  return TRUE;
}

BOOL CSession::SetArrayVariable(const CString& name, CValueNode* value) {
  if (!value || value->GetItemCount() > kMaxArrayItems) return FALSE;
  CSingleLock lock(&m_lock);
  if (!lock.Lock(qh::kTableLockTimeout)) return FALSE;
  // The value is moved out and then freed only on success; every earlier return leaves both the
  // pointer and its contents to the caller.
  SlotLocked(name) = std::move(*value);
  delete value;
  return TRUE;
}

BOOL CSession::GetVariable(const CString& name, CValueNode& value) {
  CSingleLock lock(&m_lock);
  if (!lock.Lock(qh::kTableLockTimeout)) return FALSE;
  const CValueNode* found = FindLocked(name);
  if (!found) return FALSE;
  value = *found;
  return TRUE;
}

CString CSession::GetVariableText(const CString& name) {
  CSingleLock lock(&m_lock);
  if (!lock.Lock(qh::kTableLockTimeout)) return "";
  const CValueNode* found = FindLocked(name);
  if (!found || found->GetType() != ARGTYPE_STRING) return "";
  return found->GetString();
}

CString CSession::GetHostVariableText(const CString& name) {
  CSingleLock lock(&m_lock);
  if (!lock.Lock(qh::kTableLockTimeout)) return "";
  const CValueNode* found = FindLocked(name);
  if (!found) return "";
  return found->ToText();
}

BOOL CSession::GetArrayItemText(const CString& name, int index, CString& text) {
  CSingleLock lock(&m_lock);
  if (!lock.Lock(qh::kTableLockTimeout)) return FALSE;
  const CValueNode* found = FindLocked(name);
  // PeekItem reads one element in place; a missing name and a missing index both end in false.
  const CValueNode* item = found ? found->PeekItem(index) : nullptr;
  if (!item) return FALSE;
  text = item->ToText();
  return TRUE;
}

int CSession::CountArrayItems(const CString& name) {
  CSingleLock lock(&m_lock);
  if (!lock.Lock(qh::kTableLockTimeout)) return 0;
  const CValueNode* found = FindLocked(name);
  return found ? found->GetItemCount() : 0;
}

BOOL CSession::BeginEnumVariables() {
  CSingleLock lock(&m_lock);
  if (!lock.Lock(qh::kTableLockTimeout)) return FALSE;
  // The cursor outlives the lock, so other calls may change the variables between steps; additions
  // do not invalidate a map iterator.
  m_variableCursor = m_variables.begin();
  return TRUE;
}

BOOL CSession::GetNextVariable(CString& name, CValueNode& value) {
  CSingleLock lock(&m_lock);
  // A lock time-out and the end of the variables both give false, so a caller cannot tell them
  // apart.
  if (!lock.Lock(qh::kTableLockTimeout) || m_variableCursor == m_variables.end()) return FALSE;
  name = m_variableCursor->second.name;
  value = m_variableCursor->second.value;
  ++m_variableCursor;
  return TRUE;
}

void CSession::ClearVariables() {
  CSingleLock lock(&m_lock);
  if (!lock.Lock(qh::kTableLockTimeout)) return;
  m_variables.clear();
  // Clearing invalidates every iterator, so the cursor is reset to end and the next
  // GetNextVariable gives false.
  m_variableCursor = m_variables.end();
}

int CSession::GetVariableCount() {
  CSingleLock lock(&m_lock);
  if (!lock.Lock(qh::kTableLockTimeout)) return 0;
  return static_cast<int>(m_variables.size());
}
