// The zone windows' texts of the jukebox's string table (resources/jukebox/zone-strings.txt).
#pragma once

#include "platform/core/CString.h"
#include "platform/core/StringTable.h"  // StringTableText
#include "platform/core/WinTypes.h"

// String-table ids that StringTableText looks up; callers format each text with arguments in a
// fixed order.
enum ZoneTextId : UINT {
  IDS_ZONE_NO_TIMER = 61206,
  IDS_ZONE_NO_MEMORY = 61217,
  IDS_ZONE_UNEXPECTED = 61218,
  IDS_ZONE_LOAD_SONG_FIRST = 61330,
  IDS_ZONE_DATABASE_ERROR = 61344,
  IDS_ZONE_SONG_LOCKED = 61408,
  IDS_ZONE_SONG_PLAYING = 61409,
  IDS_ZONE_DELETE_FAILED = 61410,
  IDS_ZONE_DELETED = 61411,
  // Formatted with the song name, then its id.
  IDS_ZONE_CONFIRM_DELETE = 61412,
  IDS_ZONE_JPEG_HEADER = 61425,
  // Formatted with the song id as a long, the playlist name, then the database's reason.
  IDS_ZONE_PLAYLIST_NOT_WRITTEN = 61451,
  IDS_ZONE_COVER_NOT_WRITTEN = 61456,
};
