/*
 * Loads the jukebox's own device definition into the action map. DefinitionPath picks the file,
 * and ParseXMLDeviceDef loads it, runs CheckVersion and passes every "action" element to
 * ReadAction. ReadAction creates a CActionDescription once a NAME child appears, hands each
 * ARGUMENTLIST child to ParseXMLDeviceDefArguments, and stores the description by name. Action
 * children match their names exactly, while argument children match by keyword prefix.
 */
#include "jukebox/remote/OwnDeviceDefinition.h"

#include "jukebox/services/JukeboxServices.h"
#include "jukebox/remote/DefinitionXml.h"
#include "platform/core/CrtNumbers.h"
#include "platform/core/FileApi.h"
#include "platform/core/Module.h"
#include "platform/xml/XmlDom.h"

using definition_xml::ForEachChild;
using definition_xml::MatchKeyword;

namespace {

// Writes to the error log only when the services object exists; otherwise the text is dropped.
void LogOnly(const CString& text) {
  if (CJukeboxServices* services = JukeboxServices()) services->WriteErrorLog("E", "Main", text);
}

// One argument's fields, gathered before anything is stored so that the children may come in any order.
struct ArgumentFields {
  CString name;
  CString description;
  CString direction;
  CString dataType;
  LONG sequence = 0;
};

// The keywords are tried in order, and the first prefix that fits wins. For example, "DESCRIPTION"
// gives 1 and "SEQUENCE" gives 3. "#TEXT" and "#COMMENT" match nothing.
ArgumentFields ReadArgumentFields(const IXMLDOMNode& argument) {
  ArgumentFields fields;
  ForEachChild(argument, [&fields](const CString& name, const IXMLDOMNode& child) {
    switch (MatchKeyword(name, {"NAME", "DESC", "DIRECTION", "SEQ", "DATATYPE"})) {
      case 0: fields.name = child.text(); break;
      case 1: fields.description = child.text(); break;
      case 2: fields.direction = child.text(); break;
      case 3: fields.sequence = qh_atol(child.text().GetString()); break;
      case 4: fields.dataType = child.text(); break;
      default: break;
    }
  });
  return fields;
}

}  // namespace

// The path is "<program folder>\resources\jukebox\sysdevices\<own id>.xml", or empty when
// ProgramFolder gives nothing.
CString COwnDeviceDefinition::InstalledDefinitionPath() {
  const std::string folder = qh::ProgramFolder();
  if (folder.empty()) return CString();
  return CString(folder) + "\\resources\\jukebox\\sysdevices\\" + kOwnDeviceId + ".xml";
}

// A file counts as present when GetFileAttributes succeeds. When neither file is there, the start
// directory's path is returned, so the load failure names that path.
CString COwnDeviceDefinition::DefinitionPath(const CString& startDirectory) {
  const CString here = startDirectory + "\\sysdevices\\" + kOwnDeviceId + ".xml";
  if (GetFileAttributes(here.GetString()) != INVALID_FILE_ATTRIBUTES) return here;
  const CString installed = InstalledDefinitionPath();
  if (!installed.IsEmpty() && GetFileAttributes(installed.GetString()) != INVALID_FILE_ATTRIBUTES) return installed;
  return here;
}

// Returns the number of actions stored, -2 when the file did not load, -4 on a null node and -99
// on any exception. Actions stored before a -4 or -99 stay in the map.
int COwnDeviceDefinition::ParseXMLDeviceDef(const CString& startDirectory, int programMajor, int programMinor) {
  const CString path = DefinitionPath(startDirectory);
  try {
    DOMDocument document;
    if (!document.load(path.GetString())) {
      LogOnly("ParseXMLDeviceDef: Error loading device definition " + path);
      return -2;
    }
    // The version result is not checked here, so a mismatch is logged and reading goes on.
    CheckVersion(document, programMajor, programMinor);
    IXMLDOMNodeList actions = document.getElementsByTagName("action");
    int stored = 0;
    for (long i = 0; i < actions.length(); ++i) {
      IXMLDOMNode action = actions.item(i);
      if (!action) {
        LogOnly("ParseXMLDeviceDef: Error getting node from device definition");
        return -4;
      }
      // ReadAction gives 1 or 0, so a nameless or duplicate action adds nothing to the count.
      stored += ReadAction(action);
    }
    return stored;
  } catch (...) {
    return -99;
  }
}

int COwnDeviceDefinition::CheckVersion(const DOMDocument& document, int programMajor, int programMinor) {
  // The last svcVersion element decides; a file without one reads as version 0.0.
  LONG major = 0, minor = 0;
  IXMLDOMNodeList versions = document.getElementsByTagName("svcVersion");
  for (long i = 0; i < versions.length(); ++i) {
    // The values are reset for each svcVersion element. A last element that has MAJOR but no MINOR
    // therefore reads as minor 0, even if an earlier element gave one.
    major = minor = 0;
    ForEachChild(versions.item(i), [&](const CString& name, const IXMLDOMNode& child) {
      switch (MatchKeyword(name, {"MAJOR", "MINOR"})) {
        case 0: major = qh_atol(child.text().GetString()); break;
        case 1: minor = qh_atol(child.text().GetString()); break;
        default: break;
      }
    });
  }
  // For example, a program at 2.1 with a file at 2.0 logs the mismatch through LogEvent and
  // returns 1.
  if (major == programMajor && minor == programMinor) return 0;
  CString text;
  text.Format(
      "ParseXMLDeviceDef: Version mismatch between program and device definition file: Program %d.%d, Device "
      "definition file: %ld.%ld",
      programMajor, programMinor, static_cast<long>(major), static_cast<long>(minor));
  if (CJukeboxServices* services = JukeboxServices()) services->LogEvent("E", "Main", text);
  return 1;
}

// 1 when the action was stored, 0 when it had no name or its name was taken.
int COwnDeviceDefinition::ReadAction(const IXMLDOMNode& action) {
  CString actionName, actionText;
  std::unique_ptr<CActionDescription> description;
  // NAME and DESC match exactly, not by prefix. A second NAME keeps the same description and
  // replaces the name text.
  ForEachChild(action, [&](const CString& name, const IXMLDOMNode& child) {
    if (name == "NAME") {
      actionName = child.text();
      if (!description) description = std::make_unique<CActionDescription>();
    } else if (name == "DESC") {
      actionText = child.text();
    } else if (name == "ARGUMENTLIST" && description) {
      // A list before the action's name has nothing to go into yet and is passed over.
      ParseXMLDeviceDefArguments(child, *description);
    }
  });
  // Without any NAME child nothing is stored. A NAME whose text is empty still stores an action
  // under the empty name.
  if (!description) return 0;
  description->SetInfo(actionName, actionText);
  // On a repeated name the first action stays, and the later description is dropped after the log
  // line.
  if (!m_actions.emplace(actionName, std::move(description)).second) {
    LogOnly("Duplicate action names detected (" + actionName + "). Check the device definition file.");
    return 0;
  }
  return 1;
}

int COwnDeviceDefinition::ParseXMLDeviceDefArguments(const IXMLDOMNode& list, CActionDescription& description) {
  try {
    // An argument whose direction word is missing or unknown keeps the direction of the one before it.
    bool input = true;
    // Every child of the list is treated as an argument. Any child whose fields hold no NAME, text
    // and comment nodes among them, is skipped.
    ForEachChild(list, [&](const CString&, const IXMLDOMNode& argument) {
      const ArgumentFields fields = ReadArgumentFields(argument);
      if (fields.name.IsEmpty()) return;
      CString direction = fields.direction;
      direction.MakeUpper();
      // The test runs on the upper-cased word, so "InOut" counts as input. The first argument
      // starts as input. For example, directions IN, none, OUT, none give in, in, out, out.
      if (direction.view().starts_with("IN")) input = true;
      else if (direction.view().starts_with("OUT")) input = false;
      auto argumentDescription = std::make_unique<CArgumentDescription>();
      const LONG type = argumentDescription->TypeOfName(fields.dataType);
      argumentDescription->SetInfo(fields.name, fields.description, fields.sequence, input, type);
      // release() hands the argument to the action description.
      description.AddArgument(argumentDescription.release());
    });
  } catch (...) {
    // The arguments read so far stay.
  }
  // Returns 0 whether or not an exception stopped the list early.
  return 0;
}

CActionDescription* COwnDeviceDefinition::FindActionDescription(const CString& name) const {
  // ByteLess makes the lookup exact and case-sensitive, so "Play" does not find "PLAY".
  auto it = m_actions.find(name);
  return it == m_actions.end() ? nullptr : it->second.get();
}
