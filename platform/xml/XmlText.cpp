/*
 * Escapes text for XML and HTML output one byte at a time. XmlEscapeText reserves the input length
 * and hands off to AppendXmlEscaped; HtmlEscapeText has its own loop that also turns the
 * apostrophe into a reference.
 */
#include "platform/xml/XmlText.h"

void AppendXmlEscaped(std::string& out, std::string_view text, XmlQuote quote) {
  for (char c : text) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += quote == XmlQuote::Entity ? "&quot;" : "\""; break;
      default: {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes below 0x20 other than tab, newline and carriage return become a blank. Code page
        // 1252 bytes above 127 are negative as char but 0x80 and up once unsigned, so they pass
        // through.
        const bool allowed = byte >= 0x20 || c == '\t' || c == '\n' || c == '\r';
        out += allowed ? c : ' ';
      }
    }
  }
}

CString HtmlEscapeText(const CString& text) {
  std::string out;
  out.reserve(static_cast<size_t>(text.GetLength()));
  for (char c : text.view()) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return CString(std::move(out));
}

CString XmlEscapeText(const CString& text, XmlQuote quote) {
  std::string out;
  out.reserve(static_cast<size_t>(text.GetLength()));
  AppendXmlEscaped(out, text.view(), quote);
  return CString(std::move(out));
}
