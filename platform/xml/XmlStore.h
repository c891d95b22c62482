// What a program knows of an XML store it reads whole at start and writes whole at each change (the
// controller's macros and schedule, the jukebox's start-up list): whether the file was read. A file
// that is there but could not be read (a typo of a hand edit, a file that cannot be opened) is
// somebody's work all the same, so its store is not written over until it has been read; a file that
// is not there is an empty store, read.
//
//   CXmlStore store;
//   DOMDocument document;
//   if (!store.Load(document, path)) return -2;      // store.Unread() tells the two failures apart
//   ...
//   if (store.Unread()) return Refuse(store.Problem());  // before every write
#pragma once

#include "platform/core/CString.h"
#include "platform/xml/XmlDom.h"

class CXmlStore {
 public:
  // Loads `path` into `document`: false when it gave no document, and the store is then unread unless
  // the file is not there.
  bool Load(DOMDocument& document, const CString& path);
  // The document was loaded but could not be walked to its end (`why` in words).
  void ReadFailed(const CString& path, const CString& why);
  // The store was read after all, or written anew with the file kept aside.
  void MarkRead() { m_problem.Empty(); }
  bool Unread() const { return !m_problem.IsEmpty(); }
  // "<path> cannot be read (line 3: <reason>)"; empty while the store is read.
  const CString& Problem() const { return m_problem; }

 private:
  CString m_problem;
};

// True when the last load failed on a file that is there but is no readable document (as against a
// missing file, which simply means the installation has none).
bool IsUnreadableDocument(const DOMDocument& document);

// "<path> cannot be read (line 3: <reason>)", or "<path> cannot be read (<reason>)" for a failure with
// no place in the text: the words that tell the user which file to mend and where.
CString DescribeLoadFailure(const CString& path, const DOMDocument& document);
