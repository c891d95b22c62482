// Numbers the application, the zone windows and the control port share: the private messages of the
// main window and its dialogs, the zone windows' command ids and the number of zones.
#pragma once

#include "platform/core/WinTypes.h"

namespace jukebox {

inline constexpr int kMaxZones = 8;

// Private messages of the main window.
inline constexpr UINT kMsgQuitRequest = 0x464;
inline constexpr UINT kMsgImport = 0x465;
inline constexpr UINT kMsgRipCd = 0x466;
inline constexpr UINT kMsgOptions = 0x467;
inline constexpr UINT kMsgServerNotice = 0x468;
inline constexpr UINT kMsgConnectionNotice = 0x469;
inline constexpr UINT kMsgOutboundNotice = 0x46A;
inline constexpr UINT kMsgCommandQueued = 0x46B;
inline constexpr UINT kMsgActionFinished = 0x46C;
inline constexpr UINT kMsgPlayerShutDown = 0x4C8;
// To every zone window before the compress-on-exit dialog.
inline constexpr UINT kMsgBeforeCompress = 0x46F;
// A stop signal (SIGTERM, SIGINT, SIGHUP) came; wParam is its number.
inline constexpr UINT kMsgStopRequest = 0x470;
// Songs were added to the library (import, index, upload merge): the totals on show are counted again.
inline constexpr UINT kMsgLibraryChanged = 0x471;

// Private messages of the main window's dialogs.
// To an open chooser the remote control drives: the action id (the key) in wParam.
inline constexpr UINT kMsgChooserRemoteKey = 0x8334;
// The CD rip dialog: the next track may start.
inline constexpr UINT kMsgRipNextTrack = 0x466;
// The compress dialog: no song is left to start.
inline constexpr UINT kMsgCompressComplete = 0x465;
// The command arguments dialog: the next row is edited.
inline constexpr UINT kMsgEditNextRow = 0x465;

// Zone window command ids.
inline constexpr UINT kZoneArtist = 100;
inline constexpr UINT kZoneStop = 101;
inline constexpr UINT kZonePlayPause = 102;
inline constexpr UINT kZoneGenre = 103;
inline constexpr UINT kZonePlaylist = 104;
inline constexpr UINT kZoneSearch = 105;
inline constexpr UINT kZoneRewind = 107;
inline constexpr UINT kZonePause = 109;
inline constexpr UINT kZoneShuffle = 111;
inline constexpr UINT kZoneRepeat = 112;
inline constexpr UINT kZoneListMove = 115;
inline constexpr UINT kZoneVolumeUp = 121;
inline constexpr UINT kZoneVolumeDown = 122;
inline constexpr UINT kZonePlaySelected = 123;
inline constexpr UINT kZoneNext = 124;
inline constexpr UINT kZoneAlbum = 125;
inline constexpr UINT kZoneMute = 126;

}  // namespace jukebox
