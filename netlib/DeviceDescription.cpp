/*
 * Reads a device's description file with the XML DOM into a CDeviceDescription: the first
 * rootDevice's SVCPROGRAM text and every action element, each becoming a CActionDescription whose
 * arguments are sorted by SEQ. Read walks the document, ReadAction handles one action, and
 * ReadArgumentList and ReadArgument build its arguments. Actions live in a name-keyed map owned by
 * the description and guarded by its critical section. Enumerations hold that lock from their
 * Begin call to their End call.
 */
#include "netlib/DeviceDescription.h"

#include <algorithm>

#include "platform/core/CrtNumbers.h"
#include "platform/xml/XmlDom.h"

namespace {

// Upper-casing lets the readers below match element names in any case, e.g. "argumentList" and
// "ARGUMENTLIST" alike.
CString UpperName(const IXMLDOMNode& node) {
  CString name = node.nodeName();
  name.MakeUpper();
  return name;
}

// Calls `visit` with the upper-cased name and the node of every direct child.
template <class Visit>
void ForEachChild(const IXMLDOMNode& parent, Visit visit) {
  IXMLDOMNodeList children = parent.childNodes();
  for (long i = 0; i < children.length(); ++i) {
    IXMLDOMNode child = children.item(i);
    visit(UpperName(child), child);
  }
}

}  // namespace

// ---- Action descriptions ---------------------------------------------------------------------------

CActionDescription::~CActionDescription() {
  if (m_enumLock) m_enumLock->Unlock();
}

void CActionDescription::SetInfo(const CString& name, const CString& description) {
  // The enumeration lock object is made with the first info; until then BeginEnum stays false, so
  // an action whose entry had no DESC after its NAME is never enumerable.
  if (!m_enumLock) m_enumLock = std::make_unique<CSingleLock>(&m_lock);
  m_name = name;
  m_description = description;
}

BOOL CActionDescription::AddArgument(CArgumentDescription* argument) {
  if (argument == nullptr) return FALSE;
  m_ordered.emplace_back(argument);
  m_byName.emplace(argument->GetName(), argument);
  return TRUE;
}

void CActionDescription::SortArguments() {
  // Stable, so arguments with equal SEQ keep file order: SEQ 2, 1, 2 read as A, B, C becomes B, A,
  // C.
  std::stable_sort(m_ordered.begin(), m_ordered.end(),
                   [](const auto& a, const auto& b) { return a->GetSequence() < b->GetSequence(); });
}

CArgumentDescription* CActionDescription::FindArgument(const CString& name) const {
  auto it = m_byName.find(name);
  return it == m_byName.end() ? nullptr : it->second;
}

BOOL CActionDescription::BeginEnum() {
  // Waits at most kDeviceLockTimeout for the lock; the cursor is reset only once the lock is held.
  if (!m_enumLock || !m_enumLock->Lock(qh::kDeviceLockTimeout)) return FALSE;
  m_position = 0;
  return TRUE;
}

CArgumentDescription* CActionDescription::GetNext() {
  if (m_position >= m_ordered.size()) return nullptr;
  return m_ordered[m_position++].get();
}

void CActionDescription::EndEnum() {
  if (m_enumLock) m_enumLock->Unlock();
}

// ---- Device descriptions ---------------------------------------------------------------------------

CDeviceDescription::~CDeviceDescription() {
  if (m_enumLock) m_enumLock->Unlock();
  // When Clear times out on the lock, the maps are emptied without it, so the descriptions are
  // destroyed either way.
  if (!Clear()) {
    m_actions.clear();
    m_secondActions.clear();
  }
}

void CDeviceDescription::SetProjectInfo(LONG deviceNumber, const CString& name, const CString& description,
                                        const CString& uid, const CString& address, LONG port,
                                        const CString& connectionParameters) {
  m_deviceNumber = deviceNumber;
  m_name = name;
  m_description = description;
  m_uid = uid;
  m_serviceAddress = address;
  m_servicePort = port;
  m_connectionParameters = connectionParameters;
  if (!m_lockObject) m_lockObject = std::make_unique<CSingleLock>(&m_lock);
}

// E.g. base folder C:\proj and uid abc give C:\proj\sysdevices\abc.xml.
CString CDeviceDescription::GetDescriptionPath() const { return m_baseFolder + "\\sysdevices\\" + m_uid + ".xml"; }

LONG CDeviceDescription::Read() {
  try {
    DOMDocument document;
    if (!document.load(GetDescriptionPath())) return -2;
    IXMLDOMNodeList roots = document.getElementsByTagName("rootDevice");
    if (roots.length() == 0) return -3;
    ForEachChild(roots.item(0), [this](const CString& name, const IXMLDOMNode& child) {
      if (name == "SVCPROGRAM") m_serviceProgram = child.text();
    });
    // getElementsByTagName searches the whole document, so action elements anywhere are read, not
    // only those under rootDevice.
    IXMLDOMNodeList actions = document.getElementsByTagName("action");
    for (long i = 0; i < actions.length(); ++i) ReadAction(actions.item(i));
    return 0;
  } catch (...) {
    // Any exception, from the DOM or from reading an action, becomes -99; actions already stored
    // stay in the map.
    return -99;
  }
}

void CDeviceDescription::ReadAction(const IXMLDOMNode& action) {
  // An action whose name is already taken is read into a description that is never stored and is
  // dropped at the end, so it neither replaces the first one nor leaks.
  std::unique_ptr<CActionDescription> unstored;
  CActionDescription* current = nullptr;
  CString currentName;
  ForEachChild(action, [&](const CString& name, const IXMLDOMNode& child) {
    if (name == "NAME") {
      currentName = child.text();
      auto description = std::make_unique<CActionDescription>();
      // current points into whichever owner took the description, the map or unstored, so DESC and
      // ARGUMENTLIST below fill it either way.
      current = description.get();
      if (m_actions.count(currentName) == 0) {
        m_actions.emplace(currentName, std::move(description));
        unstored.reset();
      } else {
        unstored = std::move(description);
      }
    } else if (name == "DESC") {
      // SetInfo needs a name read earlier, so DESC counts only after NAME within the action.
      if (current && !currentName.IsEmpty()) current->SetInfo(currentName, child.text());
    } else if (name == "ARGUMENTLIST") {
      if (current) ReadArgumentList(child, *current);
    }
  });
}

void CDeviceDescription::ReadArgumentList(const IXMLDOMNode& list, CActionDescription& action) {
  ForEachChild(list, [&](const CString& name, const IXMLDOMNode& child) {
    if (name != "ARGUMENT") return;
    if (auto argument = ReadArgument(child)) action.AddArgument(argument.release());
  });
  action.SortArguments();
}

std::unique_ptr<CArgumentDescription> CDeviceDescription::ReadArgument(const IXMLDOMNode& node) {
  auto argument = std::make_unique<CArgumentDescription>();
  CString argumentName;
  CString description;
  LONG sequence = 0;
  bool input = false;
  bool valid = false;
  ForEachChild(node, [&](const CString& name, const IXMLDOMNode& child) {
    if (name == "NAME") {
      argumentName = child.text();
    } else if (name == "DESC") {
      description = child.text();
    } else if (name == "SEQ") {
      sequence = qh_atoi(child.text());
    } else if (name == "DIRECTION") {
      CString direction = child.text();
      direction.MakeUpper();
      input = direction == "IN";
    } else if (name == "DATATYPE") {
      // SetInfo is called here with what was read so far, so NAME, DESC, SEQ and DIRECTION count
      // only when they come before DATATYPE. A DATATYPE without a name, or one DataTypeFromText
      // maps to ARGTYPE_NONE, leaves the argument invalid.
      LONG type = DataTypeFromText(child.text());
      if (!argumentName.IsEmpty() && type != ARGTYPE_NONE) {
        argument->SetInfo(argumentName, description, sequence, input, type);
        valid = true;
      }
    } else if (name == "ALLOWEDVALUERANGE") {
      // Range and allowed values are stored whether or not the argument turns out valid; an
      // invalid one is dropped with them.
      ForEachChild(child, [&](const CString& rangeName, const IXMLDOMNode& bound) {
        if (rangeName == "MINIMUM") argument->SetMinimumText(bound.text());
        if (rangeName == "MAXIMUM") argument->SetMaximumText(bound.text());
      });
    } else if (name == "ALLOWEDVALUELIST") {
      ForEachChild(child, [&](const CString& valueName, const IXMLDOMNode& value) {
        if (valueName == "ALLOWEDVALUE") argument->AddAllowedValue(value.text());
      });
    }
  });
  if (!valid) return nullptr;
  return argument;
}

BOOL CDeviceDescription::Clear() {
  if (m_lockObject) {
    // On a time-out nothing is cleared and the lock object stays, so a later Clear can try again.
    if (!m_lockObject->Lock(qh::kDeviceLockTimeout)) return FALSE;
    m_actions.clear();
    m_secondActions.clear();
    m_lockObject->Unlock();
    m_lockObject.reset();
    return TRUE;
  }
  // Before SetProjectInfo there is no lock object, and the maps are emptied without locking.
  m_actions.clear();
  m_secondActions.clear();
  return TRUE;
}

CActionDescription* CDeviceDescription::FindAction(const CString& name) {
  CSingleLock lock(&m_lock);
  if (!lock.Lock(qh::kDeviceLockTimeout)) return nullptr;
  auto it = m_actions.find(name);
  return it == m_actions.end() ? nullptr : it->second.get();
}

BOOL CDeviceDescription::BeginEnumActions() {
  if (!m_enumLock) m_enumLock = std::make_unique<CSingleLock>(&m_lock);
  if (!m_enumLock->Lock(qh::kDeviceLockTimeout)) return FALSE;
  // The lock stays held after return until EndEnumActions.
  m_actionCursor = m_actions.begin();
  return TRUE;
}

CActionDescription* CDeviceDescription::GetNextAction() {
  // Without a held enumeration lock no action is given, so calls outside Begin and End return null
  // at once.
  if (!m_enumLock || !m_enumLock->IsLocked() || m_actionCursor == m_actions.end()) return nullptr;
  return (m_actionCursor++)->second.get();
}

void CDeviceDescription::EndEnumActions() {
  if (m_enumLock) m_enumLock->Unlock();
}
