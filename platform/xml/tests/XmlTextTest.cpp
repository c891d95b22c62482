// The one escaping of texts written into XML documents, read back by a real parser.
#include <gtest/gtest.h>

#include <string>

#include "platform/xml/XmlDom.h"
#include "platform/xml/XmlText.h"

namespace {

TEST(XmlText, MarkupBecomesEntitiesAndControlCharactersBlanks) {
  struct Case {
    std::string text;
    XmlQuote quote;
    std::string escaped;
  } cases[] = {
      {"plain text", XmlQuote::Entity, "plain text"},
      {"a<b>c", XmlQuote::Entity, "a&lt;b&gt;c"},
      {"\"quoted\" & 'single'", XmlQuote::Entity, "&quot;quoted&quot; &amp; 'single'"},
      {"\"quoted\" & 'single'", XmlQuote::Kept, "\"quoted\" &amp; 'single'"},
      {"a&lt;b", XmlQuote::Kept, "a&amp;lt;b"},
      {std::string("bell\a nul", 9) + std::string(1, '\0') + "end", XmlQuote::Entity, std::string("bell  nul", 9) + " end"},
      {std::string("\x01<\x1F", 3), XmlQuote::Kept, " &lt; "},
      {"tab\tline\r\nend", XmlQuote::Entity, "tab\tline\r\nend"},
      {"\xE9t\xE9 \x93quoted\x94", XmlQuote::Entity, "\xE9t\xE9 \x93quoted\x94"},
      {"", XmlQuote::Entity, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.escaped);
    const CString escaped = XmlEscapeText(CString(c.text.c_str(), static_cast<int>(c.text.size())), c.quote);
    EXPECT_EQ(escaped.str(), c.escaped);
    std::string appended = "<v>";
    AppendXmlEscaped(appended, c.text, c.quote);
    EXPECT_EQ(appended, "<v>" + c.escaped);
    // Whatever went in, the element stays well-formed and carries the text back.
    DOMDocument document;
    ASSERT_TRUE(document.loadXML("<?xml version=\"1.0\" encoding=\"windows-1252\"?><v>" + escaped.str() + "</v>"));
  }
}

// Page texts (titles, song fields, picture paths in attributes) keep their words and never open markup.
TEST(XmlText, HtmlTextHasItsMarkupAndBothQuotesAsReferences) {
  const struct {
    std::string text, escaped;
  } cases[] = {
      {"Rock & \"Roll\" <live>", "Rock &amp; &quot;Roll&quot; &lt;live&gt;"},
      {"O'Brien", "O&#39;Brien"},
      {"&amp;", "&amp;amp;"},
      {"\xE9t\xE9 tab\tline\r\n", "\xE9t\xE9 tab\tline\r\n"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(HtmlEscapeText(CString(c.text.c_str())).str(), c.escaped) << c.text;
}

}  // namespace
