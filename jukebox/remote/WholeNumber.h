// How a request's numbers are read: the action bodies' arguments and the subDevice of an action, from a
// request and from the start-up list alike.
#pragma once

#include "platform/core/CString.h"
#include "platform/core/WinTypes.h"

// The one reading of a number of a request: a whole decimal number in 32 bits, blanks around it allowed.
// False, with `value` untouched, for any other text.
bool ReadWholeNumber(const CString& text, LONG& value);
// A subDevice that is no whole number: it names no zone, so the action is answered "Invalid SubDevice"
// rather than run on the zone its leading digits would name.
inline constexpr LONG kNoSubDevice = -1;
LONG ReadSubDevice(const CString& text);
