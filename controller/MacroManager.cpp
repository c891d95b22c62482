/*
 * Holds the macros in a map keyed by name, each one owned there through a unique_ptr, and mirrors
 * that map to one XML file. ReadMacros fills the map from the file through the store and never
 * writes it. AddMacro and DeleteMacro first refuse while the store is unread, then change the map
 * and rewrite the whole file through DocumentText and ReplaceFileContent; a failed write undoes
 * the change. BeginEnum and GetNextName walk the names with a shared cursor.
 */
#include "controller/ActionClient.h"

#include "controller/AtomicFile.h"
#include "controller/MacroManager.h"
#include "platform/xml/XmlDom.h"
#include "platform/xml/XmlText.h"

// Validates and assigns in one step; on refusal the fields keep their earlier values.
bool CMacro::Set(const CString& name, const CString& description, const CString& commandText) {
  if (name.IsEmpty() || commandText.IsEmpty()) return false;
  m_name = name;
  m_description = description;
  m_commandText = commandText;
  return true;
}

CMacro* CMacroManager::Insert(const CString& name, const CString& description, const CString& commandText) {
  auto macro = std::make_unique<CMacro>();
  // Set runs before the name check, so an invalid macro is refused even under a free name; a taken
  // name keeps its first macro and the new one is freed here.
  if (!macro->Set(name, description, commandText) || m_macros.count(name)) return nullptr;
  CMacro* added = macro.get();
  m_macros.emplace(name, std::move(macro));
  return added;
}

StoredChange CMacroManager::AddMacro(const CString& name, const CString& description, const CString& commandText) {
  // Asked first: an unread file leaves the list empty, so a name would look free.
  if (m_store.Unread()) return StoredChange::NotRead;
  if (!Insert(name, description, commandText)) return StoredChange::Refused;
  // Only -2 and below count as failure: -1 (no path known) keeps the macro in memory and reports
  // Stored.
  if (WriteMacros() <= -2) {
    // Erasing by name removes exactly the macro just inserted, since Insert never replaces an
    // existing one.
    m_macros.erase(name);
    return StoredChange::NotStored;
  }
  return StoredChange::Stored;
}

CMacro* CMacroManager::FindMacro(const CString& name) {
  auto it = m_macros.find(name);
  return it == m_macros.end() ? nullptr : it->second.get();
}

StoredChange CMacroManager::DeleteMacro(const CString& name) {
  if (m_store.Unread()) return StoredChange::NotRead;
  auto it = m_macros.find(name);
  if (it == m_macros.end()) return StoredChange::Refused;
  // The lambda decides whether the erase stands; the cursor goes along because erasing the entry
  // it points at would leave it dangling.
  return EraseStored(m_macros, it, m_cursor, [this] { return WriteMacros() > -2; });
}

CString CMacroManager::GetNextName() {
  // The empty string doubles as the end of the walk; no stored name is empty, because Set refuses
  // empty names.
  if (m_cursor == m_macros.end()) return "";
  return (m_cursor++)->first;
}

int CMacroManager::ReadMacros(const CString& path) {
  // Kept even when the load fails, so later writes know their target; for a missing file they
  // create it.
  m_path = path;
  try {
    DOMDocument document;
    if (!m_store.Load(document, path)) return -2;
    IXMLDOMNodeList macros = document.getElementsByTagName("macro");
    int count = 0;
    for (long i = 0; i < macros.length(); ++i) {
      CString name, description, commandText;
      IXMLDOMNodeList children = macros.item(i).childNodes();
      for (long c = 0; c < children.length(); ++c) {
        IXMLDOMNode child = children.item(c);
        CString childName = child.nodeName();
        // Child tags match regardless of case, so "cmdText" and "CMDTEXT" both fill the command
        // text.
        childName.MakeUpper();
        if (childName == "NAME")
          name = child.text();
        else if (childName == "DESC")
          description = child.text();
        else if (childName == "CMDTEXT")
          commandText = child.text();
      }
      // Entries lacking a name or command text, and repeats of a name, are skipped and not
      // counted; the file keeps them.
      if (Insert(name, description, commandText)) ++count;
    }
    return count;
  } catch (...) {
    m_store.ReadFailed(path, "its macros could not be walked");
    return -99;
  }
}

std::string CMacroManager::DocumentText() const {
  std::string text = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<macrolist>\r\n";
  for (const auto& [name, macro] : m_macros) {
    text += "  <macro>\r\n";
    text += "    <name>" + XmlEscapeText(macro->m_name).str() + "</name>\r\n";
    text += "    <desc>" + XmlEscapeText(macro->m_description).str() + "</desc>\r\n";
    text += "    <cmdText>" + XmlEscapeText(macro->m_commandText).str() + "</cmdText>\r\n";
    text += "  </macro>\r\n";
  }
  text += "</macrolist>\r\n";
  return text;
}

int CMacroManager::WriteMacros() {
  if (m_path.IsEmpty()) return -1;
  if (m_store.Unread()) return -3;
  if (!ReplaceFileContent(m_path, DocumentText(), &m_writeError)) return -2;
  return GetCount();
}
