// The private messages of the recorder's dialogs, each posted by a dialog (or its worker) to itself.
// The capture library's own messages are in recorder/capture/CaptureMessages.h.
#pragma once

#include "platform/core/WinTypes.h"

// Export: the next song is copied.
inline constexpr UINT kMsgExportStep = 0x464;
// Record: the capture thread has kept audio for the dialog to take.
inline constexpr UINT kMsgRecordBuffer = 0x465;
// Main dialog: F4 opens the search.
inline constexpr UINT kMsgRecorderSearch = 0x465;
// Compress: the worker finished the songs.
inline constexpr UINT kMsgCompressDone = 0x465;
// CD rip: the next track may start.
inline constexpr UINT kMsgRipTrack = 0x466;
// The song preview's player events.
inline constexpr UINT kMsgPreviewEvent = 0x720;
// Upload: the connection's notices, then the steps of the upload (each follows the request in hand).
inline constexpr UINT kMsgUploadSocket = 0x81C2;
inline constexpr UINT kMsgUploadCheckVersion = 0x81C3;
inline constexpr UINT kMsgUploadNextSong = 0x81C4;
inline constexpr UINT kMsgUploadSongAudio = 0x81C5;
