/*
 * Keeps a process-wide copy of every text set. While a display is active, texts are also exchanged
 * with the display's clipboard through SDL, converting between the controls' code page 1252 with
 * "\r\n" and UTF-8 with "\n". Reads prefer the display's text and fall back to the local copy;
 * writes always update the local copy first.
 */
#include "platform/ui/Clipboard.h"

#include <cstdio>
#include <mutex>
#include <optional>

#include "platform/core/Cp1252.h"
#include "platform/ui/DisplayLink.h"
#include "platform/ui/display/SdlClipboard.h"

namespace qh::ui {
namespace {

// Every read and write of g_text holds this lock.
std::mutex g_mutex;
std::string g_text;  // the process's clipboard: headless, or when the display refused a text

// X programs break lines with "\n"; the controls with "\r\n".
std::string WithLineFeeds(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
  return out;
}

// "a\nb\r\nc" becomes "a\r\nb\r\nc": a line feed already preceded by a carriage return is not
// doubled.
std::string WithLineBreaks(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

}  // namespace

std::string ClipboardText() {
  if (DisplayActive())
    if (std::optional<std::string> shared = qh::display::SdlClipboardText()) return WithLineBreaks(Utf8ToCp1252(*shared));
  std::lock_guard lock(g_mutex);
  return g_text;
}

bool SetClipboardText(std::string_view text) {
  {
    std::lock_guard lock(g_mutex);
    // The local copy is stored even when the display later refuses the text.
    g_text = text;
  }
  if (!DisplayActive()) return true;
  std::string why;
  if (qh::display::SetSdlClipboardText(Cp1252ToUtf8(WithLineFeeds(text)), &why)) return true;
  std::fprintf(stderr, "the display's clipboard refused the text (%s); it is kept in this program only\n", why.c_str());
  return false;
}

}  // namespace qh::ui
