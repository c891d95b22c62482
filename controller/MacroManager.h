// Stored macros: named texts of the statement language, kept by name (case counts) and mirrored to
// "\config\macros.xml". Every change rewrites the file whole and atomically; reading the file at
// start-up never writes it, so a file with entries the manager refuses keeps them. A file that is there
// but could not be read is never written: every change is refused (NotRead) until it has been read.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "controller/AtomicFile.h"
#include "platform/core/CString.h"
#include "platform/xml/XmlStore.h"

struct CMacro {
  // False for an empty name or an empty command text.
  bool Set(const CString& name, const CString& description, const CString& commandText);
  CString m_name;
  CString m_description;
  CString m_commandText;
};

class CMacroManager {
 public:
  CMacroManager() = default;
  CMacroManager(const CMacroManager&) = delete;
  CMacroManager& operator=(const CMacroManager&) = delete;

  // Refused: an empty name or command text, or the name is taken (the first one stays). NotStored:
  // the file could not be written (WriteError says why); the macro is not kept either. NotRead: the
  // file could not be read (Store() says why); nothing is changed.
  StoredChange AddMacro(const CString& name, const CString& description, const CString& commandText);
  CMacro* FindMacro(const CString& name);
  // Refused: no such macro. NotStored: the file could not be written; the macro stays. NotRead: as
  // AddMacro.
  StoredChange DeleteMacro(const CString& name);
  void BeginEnum() { m_cursor = m_macros.begin(); }
  CString GetNextName();
  int GetCount() const { return static_cast<int>(m_macros.size()); }
  // The number of macros loaded; -2 the file cannot be loaded (a file that is there is then left
  // unread, Store() says why; a missing one is an empty list); -99 the reader failed (unread too).
  int ReadMacros(const CString& path);
  // The number written; -1 no path known (the macros are kept in memory only); -2 the file cannot be
  // written (WriteError says why); -3 the file could not be read and is not written over.
  int WriteMacros();
  const CXmlStore& Store() const { return m_store; }
  const std::string& WriteError() const { return m_writeError; }
  void Clear() { m_macros.clear(); }
  // The file's text as WriteMacros writes it.
  std::string DocumentText() const;

 private:
  CMacro* Insert(const CString& name, const CString& description, const CString& commandText);

  std::map<CString, std::unique_ptr<CMacro>> m_macros;
  std::map<CString, std::unique_ptr<CMacro>>::iterator m_cursor = m_macros.end();
  CString m_path;
  CXmlStore m_store;
  std::string m_writeError;
};
