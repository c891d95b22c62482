// Why the built-in Wave Parser refused the file it was connected to: a player's log and the parser's
// own tests name the reason, where the connection's result (VFW_E_INVALID_FILE_FORMAT) is the same for
// every file refused.
#pragma once

#include <string>

#include "platform/media/DShow.h"

namespace qh::media {

// The reason the parser's last connection of its input was refused ("its data chunk holds 4 bytes, less
// than the 882 bytes of a player's first block of its audio (at least 20 ms)"); empty when it was taken,
// or when `parser` is no wave parser.
std::string WaveParserRefusal(IBaseFilter* parser);

}  // namespace qh::media
