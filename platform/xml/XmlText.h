// The one escaping of every text the programs write into an XML element (answers, events, song
// documents, action lists, macros, schedules): "<", ">" and "&" as entities, the double quote too unless
// the document keeps its quotes (the song documents do), an apostrophe as it is; the control characters
// XML 1.0 cannot carry become blanks, so every document stays well-formed whatever a tag, a name or a
// value holds. Code page 1252 bytes above 127 stay as they are.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/CString.h"

enum class XmlQuote { Entity, Kept };

CString XmlEscapeText(const CString& text, XmlQuote quote = XmlQuote::Entity);
// The same, appended to `out`.
void AppendXmlEscaped(std::string& out, std::string_view text, XmlQuote quote = XmlQuote::Entity);

// The one escaping of a text written into an HTML page, as element text or attribute value (the zones'
// cover pages, the recorder's reports): "&", "<", ">", the double quote and the apostrophe as character
// references, every other byte as it is.
CString HtmlEscapeText(const CString& text);
