/*
 * Holds a tagged value: m_type says which typed member is meaningful, and m_text is used only for
 * strings and UUIDs. ParseText turns text into a value of a requested type, checking the range of
 * the narrow integer types, and ToText turns it back into text. A node also holds numbered item
 * nodes, up to kMaxItems of them. SetItem, GetChild and SetArrayItem grow the items on demand,
 * filling any gap up to the index. The argument and subscription setters at the end store fields,
 * ignoring a direction or sequence out of range.
 */
#include "netlib/ValueNode.h"

#include <charconv>
#include <string>
#include <type_traits>

#include "platform/core/CrtNumbers.h"

void CValueNode::SetTag(LONG type) {
  // The text is emptied so that a node turned into a number keeps no old string.
  m_type = type;
  m_text.Empty();
}

void CValueNode::SetUI1(BYTE value) { SetTag(ARGTYPE_UI1); m_ui1 = value; }
void CValueNode::SetUI2(WORD value) { SetTag(ARGTYPE_UI2); m_ui2 = value; }
void CValueNode::SetUI4(DWORD value) { SetTag(ARGTYPE_UI4); m_ui4 = value; }
void CValueNode::SetI1(signed char value) { SetTag(ARGTYPE_I1); m_i1 = value; }
void CValueNode::SetI2(SHORT value) { SetTag(ARGTYPE_I2); m_i2 = value; }
void CValueNode::SetI4(LONG value) { SetTag(ARGTYPE_I4); m_i4 = value; }
// INT shares the m_i4 member with I4; ToText prints both the same way.
void CValueNode::SetInt(LONG value) { SetTag(ARGTYPE_INT); m_i4 = value; }
void CValueNode::SetR4(float value) { SetTag(ARGTYPE_R4); m_r4 = value; }
void CValueNode::SetR8(double value) { SetTag(ARGTYPE_R8); m_r8 = value; }
// A char is stored in m_i1 as a signed char, and ToText casts it back to a char.
void CValueNode::SetChar(char value) { SetTag(ARGTYPE_CHAR); m_i1 = static_cast<signed char>(value); }
void CValueNode::SetBoolean(bool value) { SetTag(ARGTYPE_BOOLEAN); m_boolean = value; }

void CValueNode::SetString(const CString& text) {
  m_type = ARGTYPE_STRING;
  m_text = text;
}

void CValueNode::SetString(const char* text) { SetString(CString(text)); }

void CValueNode::SetUuid(const CString& text) {
  m_type = ARGTYPE_UUID;
  m_text = text;
}

bool CValueNode::ParseText(const CString& text, LONG type) {
  const char* chars = text.GetString();
  switch (type) {
    case ARGTYPE_UI1: {
      ULONG value = qh_strtoul(chars, nullptr, 10);
      // The parsed value is unsigned, so only the top of the range needs a check: "255" is stored
      // and "300" is refused.
      if (value > 255) return false;
      SetUI1(static_cast<BYTE>(value));
      return true;
    }
    case ARGTYPE_UI2: {
      ULONG value = qh_strtoul(chars, nullptr, 10);
      if (value > 65535) return false;
      SetUI2(static_cast<WORD>(value));
      return true;
    }
    case ARGTYPE_UI4: SetUI4(qh_strtoul(chars, nullptr, 10)); return true;
    case ARGTYPE_I1: {
      INT value = qh_atoi(chars);
      // "-128" is stored and "200" is refused. I4 and INT below take qh_atoi's result without any
      // check.
      if (value < -128 || value > 127) return false;
      SetI1(static_cast<signed char>(value));
      return true;
    }
    case ARGTYPE_I2: {
      INT value = qh_atoi(chars);
      if (value < -32768 || value > 32767) return false;
      SetI2(static_cast<SHORT>(value));
      return true;
    }
    case ARGTYPE_I4: SetI4(qh_atoi(chars)); return true;
    case ARGTYPE_INT: SetInt(qh_atoi(chars)); return true;
    // The value is parsed as a double and then narrowed to a float.
    case ARGTYPE_R4: SetR4(static_cast<float>(qh_atof(chars))); return true;
    case ARGTYPE_R8:
    case ARGTYPE_NUMBER:
    // NUMBER and FLOAT are stored through SetR8, so the node's type afterwards is R8, not the type
    // that was asked for.
    case ARGTYPE_FLOAT: SetR8(qh_atof(chars)); return true;
    case ARGTYPE_CHAR:
      // Empty text is refused; otherwise only the first character is kept, so "abc" becomes 'a'.
      if (text.IsEmpty()) return false;
      SetChar(text.GetAt(0));
      return true;
    case ARGTYPE_STRING: SetString(text); return true;
    case ARGTYPE_BOOLEAN: {
      // The comparison ignores case. Any other text, empty text included, gives false, and parsing
      // a boolean always succeeds.
      CString upper = text;
      upper.MakeUpper();
      SetBoolean(upper == "1" || upper == "TRUE" || upper == "Y" || upper == "YES" || upper == "ON");
      return true;
    }
    // The UUID text is stored as given, without any check of its form.
    case ARGTYPE_UUID: SetUuid(text); return true;
    default: return false;
  }
}

namespace {

// Integers in decimal, reals as "%g" writes them (6 significant digits), whatever the locale.
template <class Number>
CString NumberText(Number value) {
  // 64 bytes is room for any integer, and for a real in general format with 6 significant digits;
  // 1234567.0 becomes "1.23457e+06".
  char text[64];
  std::to_chars_result written;
  if constexpr (std::is_floating_point_v<Number>)
    written = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
  else
    written = std::to_chars(text, text + sizeof text, value);
  return CString(std::string(text, written.ptr));
}

}  // namespace

CString CValueNode::ToText() const {
  switch (m_type) {
    case ARGTYPE_UI1: return NumberText(static_cast<unsigned>(m_ui1));
    case ARGTYPE_UI2: return NumberText(static_cast<unsigned>(m_ui2));
    case ARGTYPE_UI4: return NumberText(m_ui4);
    case ARGTYPE_I1: return NumberText(static_cast<int>(m_i1));
    case ARGTYPE_I2: return NumberText(static_cast<int>(m_i2));
    case ARGTYPE_I4:
    case ARGTYPE_INT: return NumberText(m_i4);
    case ARGTYPE_R4: return NumberText(m_r4);
    case ARGTYPE_R8:
    case ARGTYPE_NUMBER:
    case ARGTYPE_FLOAT: return NumberText(m_r8);
    case ARGTYPE_CHAR: return CString(static_cast<char>(m_i1));
    case ARGTYPE_STRING:
    case ARGTYPE_UUID: return m_text;
    // "1" and "0" are written, and ParseText reads both back to the same value.
    case ARGTYPE_BOOLEAN: return m_boolean ? "1" : "0";
    // NONE and any unknown type give marker text instead of failing.
    case ARGTYPE_NONE: return "*NONE*";
    default: return "*ILLEGAL*";
  }
}

void CValueNode::AppendText(std::string& out) const {
  // String and UUID text is appended directly; every other type is formatted through ToText.
  if (m_type == ARGTYPE_STRING || m_type == ARGTYPE_UUID)
    out += m_text.view();
  else
    out += ToText().view();
}

bool CValueNode::SetItem(int index, const CValueNode& value) {
  if (index < 0 || index >= kMaxItems) return false;
  // The copy is taken before resizing, because growing the items may move them and leave a
  // reference into them dangling.
  CValueNode copy = value;  // the value may be one of this node's own items
  bool existed = index < GetItemCount();
  // Growing to index + 1 fills any gap with default nodes. With 2 items, SetItem(4) adds empty
  // items 2 and 3 and returns false.
  if (!existed) m_items.resize(static_cast<size_t>(index) + 1);
  m_items[static_cast<size_t>(index)] = std::move(copy);
  return existed;
}

bool CValueNode::GetItem(int index, CValueNode& out) const {
  if (index < 0 || index >= GetItemCount()) return false;
  out = m_items[static_cast<size_t>(index)];
  return true;
}

CValueNode* CValueNode::GetChild(int index) {
  if (index < 0 || index >= kMaxItems) return nullptr;
  // A missing slot is created here, so GetChild returns null only for an index out of range.
  if (index >= GetItemCount()) m_items.resize(static_cast<size_t>(index) + 1);
  return &m_items[static_cast<size_t>(index)];
}

bool CValueNode::SetArrayItem(int index, const CValueNode& value) {
  if (index < 0 || index >= kMaxItems) return false;
  CValueNode copy = value;  // the value may be one of this node's own items
  bool existed = index < GetItemCount();
  if (!existed) {
    CValueNode empty;
    // Gap slots are empty nodes tagged with the new value's type, so the array stays of one type.
    // With 1 item, SetArrayItem(3, an R8 node) makes items 1 and 2 empty R8 nodes.
    empty.m_type = copy.m_type;
    m_items.resize(static_cast<size_t>(index) + 1, empty);
  }
  m_items[static_cast<size_t>(index)] = std::move(copy);
  return existed;
}

void CActionArgument::SetDirection(BYTE direction) {
  // A direction outside IN to INOUT is ignored and the previous one is kept.
  if (direction >= ARG_DIRECTION_IN && direction <= ARG_DIRECTION_INOUT) m_direction = direction;
}

void CActionArgument::SetSequence(LONG sequence) {
  // A negative sequence is ignored.
  if (sequence >= 0) m_sequence = sequence;
}

void CEventSubscription::SetAll(LONG id, std::time_t subscribeTime, LONG deviceNumber, const CString& eventName,
                                LONG eventType) {
  m_id = id;
  m_subscribeTime = subscribeTime;
  m_deviceNumber = deviceNumber;
  m_eventName = eventName;
  m_eventType = eventType;
}
