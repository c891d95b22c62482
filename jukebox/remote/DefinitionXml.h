// What the readers of the jukebox's own XML files (project file, own device definition, start-up
// action file) share: walking an element's direct children by upper-cased name, and the keyword test
// by which a child whose name only begins with a keyword counts as that keyword.
#pragma once

#include <initializer_list>

#include "platform/core/CString.h"
#include "platform/xml/XmlDom.h"
#include "platform/xml/XmlStore.h"

namespace definition_xml {

// Calls `visit(upperName, child)` for every direct child of `parent`, text and comment nodes included
// ("#TEXT", "#COMMENT"), in document order.
template <class Visit>
void ForEachChild(const IXMLDOMNode& parent, Visit visit) {
  IXMLDOMNodeList children = parent.childNodes();
  for (long i = 0; i < children.length(); ++i) {
    IXMLDOMNode child = children.item(i);
    if (!child) return;
    CString name = child.nodeName();
    name.MakeUpper();
    visit(name, child);
  }
}

// The index of the first keyword that `upperName` begins with, or -1. Keywords are upper case.
inline int MatchKeyword(const CString& upperName, std::initializer_list<const char*> keywords) {
  int index = 0;
  for (const char* keyword : keywords) {
    if (upperName.view().starts_with(keyword)) return index;
    ++index;
  }
  return -1;
}

}  // namespace definition_xml
