// The messages the capture library posts to the window that owns its work (the recorder's dialogs and
// the jukebox's CD rip and compress dialogs).
#pragma once

#include "platform/ui/WinUser.h"

// A worker failed: the error code in wParam, a heap CString with the text in lParam (ReportWorkerError).
inline constexpr UINT kMsgWorkerError = WM_APP + 0x112;
// The CDDB lookup's connection is open, and its reply came (CddbClient).
inline constexpr UINT kMsgCddbConnected = 0x467;
inline constexpr UINT kMsgCddbReply = 0x468;
