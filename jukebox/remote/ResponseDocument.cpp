/*
 * Builds the control port's XML answers as single-line text under an ISO-8859-1 declaration. A
 * ResponseText writer appends elements to one std::string: texts such as names, messages and
 * argument values go through AppendXmlEscaped, and numbers through to_chars.
 * BuildActionResponseList walks the command's actions with First and Next and appends one
 * actionResponse for each. The empty list and the upload reply are fixed texts, with only the
 * upload path escaped.
 */
#include "jukebox/remote/ResponseDocument.h"

#include <charconv>
#include <string>
#include <string_view>

#include "jukebox/remote/RemoteAction.h"
#include "jukebox/remote/RemoteCommand.h"
#include "platform/xml/XmlText.h"

namespace {

// The list, the empty list and the upload reply start with this declaration; a lone actionResponse
// from BuildActionResponse has none.
constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>";

// The document is appended piece by piece to one buffer: a reply is made for every request the
// control port answers.
class ResponseText {
 public:
  explicit ResponseText(std::string& out) : m_out(out) {}
  void Raw(std::string_view text) { m_out += text; }
  void Escaped(const char* name, std::string_view text) {
    Open(name);
    AppendXmlEscaped(m_out, text);
    Close(name);
  }
  void Signed(const char* name, LONG value) { Number(name, static_cast<long long>(value)); }
  // Identifiers travel as unsigned: -1 reads 4294967295 on the other side.
  void Unsigned(const char* name, LONG value) { Number(name, static_cast<long long>(static_cast<DWORD>(value))); }

 private:
  void Open(const char* name) {
    m_out += '<';
    m_out += name;
    m_out += '>';
  }
  void Close(const char* name) {
    m_out += "</";
    m_out += name;
    m_out += '>';
  }
  // 24 characters hold any long long (at most 19 digits and a sign), so to_chars cannot run out of
  // room here.
  void Number(const char* name, long long value) {
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    Open(name);
    m_out.append(digits, end);
    Close(name);
  }
  std::string& m_out;
};

// The count is the full item count while only present items are written: items 0 and 2 of three,
// with 1 null, give arrayCount 3 and arrayIndex 0 and 2. One value buffer serves all items and is
// cleared before each.
void AppendArray(ResponseText& out, const CActionArgument& argument) {
  const int count = argument.GetItemCount();
  out.Signed("arrayCount", count);
  std::string value;
  for (int i = 0; i < count; ++i) {
    const CValueNode* item = argument.PeekItem(i);
    if (item == nullptr) continue;  // left out, the count still counts it
    out.Raw("<arrayItem>");
    out.Signed("arrayIndex", i);
    value.clear();
    item->AppendText(value);
    out.Escaped("arrayValue", value);
    out.Raw("</arrayItem>");
  }
}

// An argument with items is written as an array and gets no value element; one without items
// always gets a value element, even an empty one.
void AppendOutArgument(ResponseText& out, const CActionArgument& argument) {
  out.Raw("<argument>");
  out.Escaped("name", argument.GetName().view());
  out.Signed("seq", argument.GetSequence());
  out.Escaped("hostvar", argument.GetHostVar().view());
  if (argument.GetItemCount() > 0) {
    AppendArray(out, argument);
  } else {
    std::string value;
    argument.AppendText(value);
    out.Escaped("value", value);
  }
  out.Raw("</argument>");
}

// Only arguments whose direction has the OUT bit are written; in-only arguments never appear in
// the answer.
void AppendActionResponse(std::string& text, CRemoteAction& action) {
  ResponseText out(text);
  out.Raw("<actionResponse>");
  out.Escaped("actionName", action.GetName().view());
  out.Unsigned("transID", action.GetTransID());
  out.Unsigned("actionID", action.GetActionID());
  out.Signed("actionReturnCode", action.GetReturnCode());
  out.Escaped("actionReturnMsg", action.GetReturnMessage().view());
  // The walk goes on without the lock when another thread holds it past the time-out: the answer is due.
  const bool locked = action.BeginArguments();
  // Without the lock, RewindArguments puts the walk at its start, and only a lock that was taken
  // is released afterwards.
  if (!locked) action.RewindArguments();
  while (CActionArgument* argument = action.NextArgument())
    if (argument->GetDirection() & ARG_DIRECTION_OUT) AppendOutArgument(out, *argument);
  if (locked) action.EndArguments();
  out.Raw("</actionResponse>");
}

// Element escapes nothing: callers pass fixed texts or text already escaped, as the upload path
// is.
CString Element(const char* name, const CString& text) {
  return CString("<") + name + ">" + text + "</" + name + ">";
}

}  // namespace

CString BuildActionResponse(CRemoteAction& action) {
  std::string text;
  AppendActionResponse(text, action);
  return CString(std::move(text));
}

CString BuildActionResponseList(CRemoteCommand& command) {
  std::string text = kDeclaration;
  text += "<actionResponseList>";
  for (CRemoteAction* action = command.First(); action; action = command.Next()) AppendActionResponse(text, *action);
  text += "</actionResponseList>";
  return CString(std::move(text));
}

CString EmptyActionResponseList() { return CString(kDeclaration) + "<actionResponseList></actionResponseList>"; }

// The identifiers and return code are fixed (1, 1 and 0); only the escaped path changes between
// uploads.
CString BuildUploadReply(const CString& path) {
  CString text = kDeclaration;
  text += "<actionResponse>";
  text += Element("actionName", "UploadAudioFiles");
  text += Element("transID", "1");
  text += Element("actionID", "1");
  text += Element("actionReturnCode", "0");
  text += Element("actionReturnMsg", "File Uploaded OK");
  text += "<argument>" + Element("name", "UploadFileName") + Element("seq", "1");
  text += Element("value", XmlEscapeText(path)) + "</argument>";
  return text + "</actionResponse>";
}
