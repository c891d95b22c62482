/*
 * Turns the text of an action request into CRemoteAction objects. ReadActionElements parses the
 * XML and passes each "action" element to ReadAction. ReadAction fills the action's name,
 * transaction id, action id and sub-device from its element children, and passes each ARGUMENT
 * child to ReadActionArguments, which adds one CActionArgument to the action under its name. Every
 * tag test is a case-insensitive prefix test, so a tag such as "ActionNameX" still counts as
 * ACTIONNAME.
 */
#include "jukebox/remote/ActionDocument.h"

#include "jukebox/remote/WholeNumber.h"
#include "platform/core/Cp1252.h"
#include "platform/core/CrtNumbers.h"
#include "platform/xml/XmlDom.h"

namespace {

// "INOUT" is tested before "IN" because it also begins with "IN". For example, "inout" gives
// INOUT, "Input" gives IN, "OUTPUT" gives OUT, and an empty or other word gives NONE.
BYTE DirectionOf(const CString& text) {
  if (AsciiBeginsNoCase(text.view(), "INOUT")) return ARG_DIRECTION_INOUT;
  if (AsciiBeginsNoCase(text.view(), "IN")) return ARG_DIRECTION_IN;
  if (AsciiBeginsNoCase(text.view(), "OUT")) return ARG_DIRECTION_OUT;
  return ARG_DIRECTION_NONE;
}

std::unique_ptr<CRemoteAction> ReadAction(const IXMLDOMNode& element) {
  auto action = std::make_unique<CRemoteAction>();
  const IXMLDOMNodeList children = element.childNodes();
  for (long i = 0; i < children.length(); ++i) {
    const IXMLDOMNode child = children.item(i);
    if (child.nodeType() != NODE_ELEMENT) continue;
    const CString tag = child.nodeName();
    if (AsciiBeginsNoCase(tag.view(), "ACTIONNAME")) {
      action->SetName(child.text());
    } else if (AsciiBeginsNoCase(tag.view(), "TRANSID")) {
      action->SetTransID(qh_atol(child.text()));
    } else if (AsciiBeginsNoCase(tag.view(), "ACTIONID")) {
      action->SetActionID(qh_atol(child.text()));
    } else if (AsciiBeginsNoCase(tag.view(), "SUBDEVICE")) {
      action->SetSubDevice(ReadSubDevice(child.text()));
    } else if (AsciiBeginsNoCase(tag.view(), "ARGUMENT")) {
      // An argument counts only after the action's name.
      if (!action->GetName().IsEmpty()) ReadActionArguments(child, *action);
    }
  }
  return action;
}

}  // namespace

// Collects every field first, so the children may come in any order. The direction is set only
// when a DIRECTION child was present; otherwise the argument keeps the direction it was
// constructed with.
void ReadActionArguments(const IXMLDOMNode& argumentElement, CRemoteAction& action) {
  auto argument = std::make_unique<CActionArgument>();
  CString name, hostVar, directionText;
  bool hasDirection = false;
  const IXMLDOMNodeList children = argumentElement.childNodes();
  for (long i = 0; i < children.length(); ++i) {
    const IXMLDOMNode child = children.item(i);
    if (child.nodeType() != NODE_ELEMENT) continue;
    const CString tag = child.nodeName();
    if (AsciiBeginsNoCase(tag.view(), "NAME")) {
      name = child.text();
    } else if (AsciiBeginsNoCase(tag.view(), "VALUE")) {
      argument->SetString(child.text());
    } else if (AsciiBeginsNoCase(tag.view(), "DIRECTION")) {
      directionText = child.text();
      hasDirection = true;
    } else if (AsciiBeginsNoCase(tag.view(), "SEQ")) {
      argument->SetSequence(qh_atoi(child.text()));
    } else if (AsciiBeginsNoCase(tag.view(), "HOSTVAR")) {
      hostVar = child.text();
    }
  }
  if (hasDirection) argument->SetDirection(DirectionOf(directionText));
  argument->SetName(name);
  // The host variable is kept only when the direction has the ARG_DIRECTION_OUT bit set.
  if (argument->GetDirection() & ARG_DIRECTION_OUT) argument->SetHostVar(hostVar);
  // release() hands the argument to the action, so the unique_ptr does not delete it.
  action.AddArgument(name, argument.release());
}

LONG ReadActionElements(std::string_view text, std::vector<std::unique_ptr<CRemoteAction>>& actions) {
  // The vector is cleared before parsing, so a document that fails to load leaves it empty.
  actions.clear();
  DOMDocument document;
  if (!document.loadXML(text)) return ACTION_DOC_NOT_WELL_FORMED;
  const IXMLDOMNodeList elements = document.getElementsByTagName("action");
  // One action is built per element found. A document without "action" elements returns OK with an
  // empty vector.
  for (long i = 0; i < elements.length(); ++i) actions.push_back(ReadAction(elements.item(i)));
  return ACTION_DOC_OK;
}
