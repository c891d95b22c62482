// Why a built-in filter refused the connection of its input: a player's log and the filters' own tests
// name the reason, where the connection's result (VFW_E_INVALID_FILE_FORMAT) is the same for every file
// refused. The wave parser says what of the file's chunks or format the players cannot decode, the ACM
// wrapper which ADPCM fields its decoder cannot take, the MPEG splitter and decoders that they find no
// MPEG audio to play.
#pragma once

#include <string>

#include "platform/media/DShow.h"

namespace qh::media {

// The reason the filter's last connection of its input was refused ("its data chunk holds 4 bytes, less
// than the 882 bytes of a player's first block of its audio (at least 20 ms)"); empty when it was taken,
// or when `filter` is no built-in filter.
std::string FilterRefusal(IBaseFilter* filter);

}  // namespace qh::media
