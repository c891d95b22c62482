/*
 * Loads the start-up action list from the XML file in the start directory's config folder into a
 * key-ordered map of owned actions, and writes an edited map back to it. ReadXMLActionList wraps
 * ReadActions, which builds each action through ReadActionChild and ReadXMLActionArguments, and
 * reports a file that exists but could not be read. m_file keeps that unread state between the two
 * directions. WriteStartupActionsXml relies on it: it replaces the list with copies, keeps an
 * unread file aside under a fresh .bad name, builds the text with FormatDocument and replaces the
 * file through a side file.
 */
#include "jukebox/remote/StartupActionList.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "jukebox/services/JukeboxServices.h"
#include "jukebox/remote/WholeNumber.h"
#include "jukebox/remote/DefinitionXml.h"
#include "platform/core/CrtNumbers.h"
#include "platform/core/DateTime.h"
#include "platform/core/File.h"
#include "platform/core/FileApi.h"
#include "platform/core/Paths.h"
#include "platform/core/WorkFiles.h"
#include "platform/xml/XmlDom.h"
#include "platform/xml/XmlText.h"

using definition_xml::ForEachChild;
using definition_xml::MatchKeyword;

namespace {

// The word is taken by value, so MakeUpper leaves the caller's text alone. Only the start is
// compared, so "Input" counts as IN. INOUT is tested first because every INOUT word also starts
// with IN. Anything else, including empty text, gives ARG_DIRECTION_NONE.
BYTE DirectionOfWord(CString word) {
  word.MakeUpper();
  if (word.view().starts_with("INOUT")) return ARG_DIRECTION_INOUT;
  if (word.view().starts_with("IN")) return ARG_DIRECTION_IN;
  if (word.view().starts_with("OUT")) return ARG_DIRECTION_OUT;
  return ARG_DIRECTION_NONE;
}

// Dispatches one child of an action element by the index MatchKeyword gives for its name, and any
// other result is ignored. subDevice goes through ReadSubDevice, so text that is no whole number
// becomes kNoSubDevice, while transID and actionID are read with qh_atol.
void ReadActionChild(const CString& name, const IXMLDOMNode& child, CRemoteAction& action) {
  switch (MatchKeyword(name, {"ACTIONNAME", "TRANSID", "ACTIONID", "SUBDEVICE", "ARGUMENT"})) {
    case 0: action.SetName(child.text()); break;
    case 1: action.SetTransID(qh_atol(child.text().GetString())); break;
    case 2: action.SetActionID(qh_atol(child.text().GetString())); break;
    case 3: action.SetSubDevice(ReadSubDevice(child.text())); break;
    // Called once per argument element, so each such child adds at most one argument.
    case 4: CStartupActionList::ReadXMLActionArguments(child, action); break;
    default: break;
  }
}

// Only the IN bit is tested, so every direction without it is written as out. No seq or hostVar
// element is written.
void AppendArgument(CString& text, const CActionArgument& argument) {
  text += "    <argument>\n";
  text += "      <name>" + XmlEscapeText(argument.GetName()) + "</name>\n";
  text += (argument.GetDirection() & ARG_DIRECTION_IN) ? "      <direction>in</direction>\n"
                                                        : "      <direction>out</direction>\n";
  // An argument that never got a value is written empty, not as the "*NONE*" its text form shows.
  const CString value = argument.GetType() == ARGTYPE_NONE ? CString() : argument.ToText();
  text += "      <value>" + XmlEscapeText(value) + "</value>\n";
  text += "    </argument>\n";
}

// Every action is written with transID 1 and the caller's running id, not the ids it was read
// with. subDevice passes through DWORD, so kNoSubDevice (-1) is written as 4294967295, which
// ReadSubDevice, being over LONG's range, reads back as kNoSubDevice.
void AppendAction(CString& text, CRemoteAction& action, LONG actionId) {
  CString numbers;
  numbers.Format("    <transID>1</transID>\n    <actionID>%ld</actionID>\n    <subDevice>%lu</subDevice>\n",
                 static_cast<long>(actionId), static_cast<unsigned long>(static_cast<DWORD>(action.GetSubDevice())));
  text += "  <action>\n";
  text += "    <actionName>" + XmlEscapeText(action.GetName()) + "</actionName>\n";
  text += numbers;
  // EndArguments is paired only with a BeginArguments that returned true.
  const bool locked = action.BeginArguments();
  while (CActionArgument* argument = action.NextArgument()) AppendArgument(text, *argument);
  if (locked) action.EndArguments();
  text += "  </action>\n";
}

}  // namespace

// Plain concatenation: no separator is added to or removed from startDirectory.
CString CStartupActionList::FilePath(const CString& startDirectory) {
  return startDirectory + "\\config\\jbstartup.xml";
}

// The report depends only on m_file.Unread(), not on the code, which is passed back unchanged.
int CStartupActionList::ReadXMLActionList(const CString& startDirectory) {
  const int read = ReadActions(FilePath(startDirectory));
  if (m_file.Unread()) {
    const CString text = "ReadXMLActionList: " + m_file.Problem() +
                         "; no start-up actions are known, and the file is kept aside before the Startup page "
                         "writes a new list.";
    // The log needs services, but the standard-error line is printed either way, so a start
    // without services still shows the problem.
    if (CJukeboxServices* services = JukeboxServices()) services->WriteErrorLog("E", "Main", text);
    // Said where the operator of a start looks, too.
    std::fprintf(stderr, "Tonebarn: %s\n", text.GetString());
  }
  return read;
}

// Keys start at 1 on every read and follow document order, because getElementsByTagName finds
// action elements at any depth in document order.
int CStartupActionList::ReadActions(const CString& path) {
  try {
    DOMDocument document;
    // Whether a failed load also marks m_file unread is Load's decision; this returns -2 either
    // way.
    if (!m_file.Load(document, path)) return -2;
    IXMLDOMNodeList actions = document.getElementsByTagName("action");
    int key = 1;
    for (long i = 0; i < actions.length(); ++i) {
      IXMLDOMNode element = actions.item(i);
      // Actions stored before this point stay in m_actions; only the return code and the unread
      // mark tell the caller the list is partial.
      if (!element) {
        // A list read in part would be written back in part.
        m_file.ReadFailed(path, "its actions could not be walked");
        return -4;
      }
      auto action = std::make_unique<CRemoteAction>();
      // Every entry gets its name (empty when the file gives none), which also makes it walkable.
      action->SetName("");
      ForEachChild(element, [&action](const CString& name, const IXMLDOMNode& child) {
        ReadActionChild(name, child, *action);
      });
      // The post-increment gives the first action key 1, the second key 2, and so on.
      m_actions[key++] = std::move(action);
    }
    return 0;
  } catch (...) {
    m_file.ReadFailed(path, "the XML layer failed");
    return -99;
  }
}

// The children are collected first and the argument is built only afterwards. A repeated child
// overwrites the earlier one, and a missing seq leaves the sequence at -1.
void CStartupActionList::ReadXMLActionArguments(const IXMLDOMNode& argument, CRemoteAction& action) {
  CString name, value, hostVar;
  bool hasValue = false;
  BYTE direction = ARG_DIRECTION_NONE;
  LONG sequence = -1;
  ForEachChild(argument, [&](const CString& childName, const IXMLDOMNode& child) {
    switch (MatchKeyword(childName, {"NAME", "VALUE", "DIRECTION", "SEQ", "HOSTVAR"})) {
      case 0: name = child.text(); break;
      case 1: value = child.text(); hasValue = true; break;
      case 2: direction = DirectionOfWord(child.text()); break;
      case 3: sequence = qh_atol(child.text().GetString()); break;
      case 4: hostVar = child.text(); break;
      default: break;
    }
  });
  // A nameless argument is dropped before any object is made.
  if (name.IsEmpty()) return;
  auto created = std::make_unique<CActionArgument>();
  created->SetName(name);
  // An empty value element still sets an empty string, while no value element leaves the argument
  // without a value.
  if (hasValue) created->SetString(value);
  created->SetDirection(direction);
  // A hostVar is kept only for OUT and INOUT, so one given on an IN argument is dropped.
  if (direction == ARG_DIRECTION_OUT || direction == ARG_DIRECTION_INOUT) created->SetHostVar(hostVar);
  created->SetSequence(sequence);
  // release hands ownership to the action through AddArgument.
  action.AddArgument(name, created.release());
}

// Both failures return before text.Empty(), so a refused file leaves the caller's text unchanged.
// Each line read gets one line feed, so the last line gains one even when the file ended without
// it.
int CStartupActionList::ReadFileText(const CString& startDirectory, CString& text) {
  const CString path = FilePath(startDirectory);
  CStdioFile file;
  if (!file.Open(path.GetString(), CFile::modeRead | CFile::typeText)) return -1;
  // The limit is inclusive: a 4194304-byte file is read, and a 4194305-byte one is refused.
  if (file.GetLength() > static_cast<ULONGLONG>(kMaxFileSize)) {
    if (CJukeboxServices* services = JukeboxServices())
      services->WriteErrorLog("E", "Main", "RunStartupActions: " + path + " is too large to be a start-up list; "
                                               "nothing runs.");
    return -1;
  }
  text.Empty();
  CString line;
  while (file.ReadString(line)) text += line + "\n";
  return 0;
}

// Ids start at 100 and only non-null actions take one, so keys 1, 5 and 9 are written as actionIDs
// 100, 101 and 102.
CString CStartupActionList::FormatDocument(const StartupActionMap& actions, const CString& timeText) {
  CString text = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n";
  text += "<!-- Last updated " + timeText + " -->\n";
  text += "<actionList>\n";
  LONG actionId = 100;
  for (const auto& [key, action] : actions)
    if (action) AppendAction(text, *action, actionId++);
  text += "</actionList>\n";
  return text;
}

// The list is replaced before any check, so every early return still leaves the edited copies as
// the list.
CString CStartupActionList::WriteStartupActionsXml(const CString& startDirectory, const StartupActionMap& edited,
                                                   CString* keptAside) {
  FreeStartupActions();
  for (const auto& [key, action] : edited) {
    if (!action) continue;
    auto copy = std::make_unique<CRemoteAction>();
    copy->CopyFrom(*action);
    m_actions[key] = std::move(copy);
  }
  const CString path = FilePath(startDirectory);
  // A start directory without its config folder gets one: the user's list is not to be lost for it.
  CreateDirectory((startDirectory + "\\config").GetString(), nullptr);
  const std::string hostPath = qh::HostPathOf(path.GetString());
  if (hostPath.empty()) return path + " names no folder of this computer";
  // A list the user made read-only stays as it is.
  const DWORD attributes = GetFileAttributes(path.GetString());
  // INVALID_FILE_ATTRIBUTES means there is no file yet, which is allowed; only an existing folder
  // or a read-only file stops the write.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return path + " is a folder";
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
    return path + " is read-only; it stays as it is";
  // A file nobody could read is somebody's work all the same: it is kept aside, not overwritten, and
  // so is every copy kept before.
  CString kept;
  if (m_file.Unread()) {
    kept = path + ".bad";
    // If ".bad" exists, ".bad2" is tried, then ".bad3", and so on. CopyFile's TRUE refuses to
    // overwrite, so a copy made between the probe and the copy also stops the write.
    for (int n = 2; GetFileAttributes(kept.GetString()) != INVALID_FILE_ATTRIBUTES; ++n) kept.Format("%s.bad%d", path.GetString(), n);
    if (!CopyFile(path.GetString(), kept.GetString(), TRUE)) {
      CString failure;
      failure.Format("%s, which could not be read, could not be kept aside as %s (error %lu); it stays as it is",
                     path.GetString(), kept.GetString(), static_cast<unsigned long>(GetLastError()));
      return failure;
    }
  }
  // The new text goes beside the file first, so a write that fails half-way (a full disk) leaves the
  // old list in place instead of a cut-off one.
  const CString text = FormatDocument(m_actions, CString(qh::CtimeText(std::time(nullptr))));
  // The text goes through TextModeBytes and is handed to ReplaceFileWhole with the ".new" side
  // path. A nonzero result is an errno value, which strerror turns into words.
  if (const int error = qh::ReplaceFileWhole(hostPath, hostPath + ".new", qh::TextModeBytes(text.view()), 0644); error != 0)
    return path + " could not be written (" + std::strerror(error) + "); the previous list stays";
  // This runs only after a successful write. MarkRead clears the mark so a later write does not
  // keep the new list aside, and keptAside is filled only here.
  if (m_file.Unread()) {
    const CString text = "WriteStartupActionsXml: the start-up list that could not be read (" + m_file.Problem() +
                         ") was kept as " + kept + "; the Startup page's list replaced it.";
    if (CJukeboxServices* services = JukeboxServices()) services->WriteErrorLog("W", "Main", text);
    if (keptAside) *keptAside = kept;
    m_file.MarkRead();
  }
  // An empty string is the one success answer.
  return CString();
}
