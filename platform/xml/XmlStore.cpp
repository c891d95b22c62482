/*
 * Keeps track of whether an XML store's file was read. Load clears the problem and sets it only
 * when the failed load found a file that is there, so a missing file counts as an empty, read
 * store. The problem text is the path followed by the reason.
 */
#include "platform/xml/XmlStore.h"

bool CXmlStore::Load(DOMDocument& document, const CString& path) {
  m_problem.Empty();
  if (document.load(path.GetString())) return true;
  if (IsUnreadableDocument(document)) m_problem = DescribeLoadFailure(path, document);
  return false;
}

void CXmlStore::ReadFailed(const CString& path, const CString& why) { m_problem = path + " cannot be read (" + why + ")"; }

bool IsUnreadableDocument(const DOMDocument& document) {
  return document.parseError().errorCode != 0 && document.parseError().errorCode != XML_ERROR_FILE_NOT_FOUND;
}

CString DescribeLoadFailure(const CString& path, const DOMDocument& document) {
  const IXMLDOMParseError& error = document.parseError();
  CString text;
  if (error.line > 0)
    text.Format("%s cannot be read (line %ld: %s)", path.GetString(), error.line, error.reason.GetString());
  else
    text.Format("%s cannot be read (%s)", path.GetString(), error.reason.GetString());
  return text;
}
