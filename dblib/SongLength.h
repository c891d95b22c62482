// A song's play length as the library keeps it beside the milliseconds: the text of the `SongLength`
// field, written by the scanners and read back by the dialogs that add lengths up, and the running time
// of a list of songs.
#pragma once

#include "platform/core/CString.h"
#include "platform/core/WinTypes.h"

namespace qh::dblib {

// "%02u:%02u.%03u" (minutes, seconds, milliseconds) of a play length; a negative length is 0. The
// minutes are not bounded: 100 minutes or more give three digits or more.
CString FormatSongLength(LONG lengthMs);

// The longest play length the `SongLength` field holds (its 10 characters: 999:59.999), and why a song
// that plays longer is refused ("it plays for 1000:00.000, longer than the 999:59.999 a song's length
// field holds"); empty for a length that fits. Every scan refuses such a file: its row could not be
// written.
inline constexpr LONG kLongestSongLengthMs = 999 * 60000 + 59999;
CString SongTooLongRefusal(LONG lengthMs);

// The milliseconds a length text stands for: minutes, ':', two digits of seconds, '.', three digits of
// milliseconds, as FormatSongLength writes it (the minutes are what stands before the first ':', at
// least their two places; the separators are not read). A text too short to hold all three parts
// counts 0; a part that is not all digits counts 0, so no text gives a negative length. A length past
// the 32-bit range gives 2147483647.
LONG SongLengthMilliseconds(const CString& text);

// "%02d:%02d:%02d" of the whole hours, minutes and seconds of a total play time (what is left of a
// second is dropped; the hours are not bounded).
CString FormatRunningTime(unsigned long long milliseconds);

}  // namespace qh::dblib
