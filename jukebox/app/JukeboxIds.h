// Numbers of the jukebox's application and main window: its command ids, timers, dialogs and string-table
// ids. The messages and zone commands the zone windows and the control port share with it are in
// jukebox/services/JukeboxMessages.h.
#pragma once

#include "jukebox/services/JukeboxMessages.h"
#include "platform/ui/AfxWin.h"

namespace jukebox {

// Main window command ids.
inline constexpr UINT kCmdFirstZone = 100;
inline constexpr UINT kCmdQuit = 109;
inline constexpr UINT kCmdImport = 110;
inline constexpr UINT kCmdRipCd = 111;
inline constexpr UINT kCmdOptions = 112;
inline constexpr UINT kCmdMaximise = 201;
inline constexpr UINT kCmdMinimise = 202;
inline constexpr UINT kCmdAudioMatrix = 203;
inline constexpr UINT kResizeGripId = 200;

// Main window timers.
inline constexpr UINT_PTR kTimerMergeCheck = 1;
inline constexpr UINT_PTR kTimerFirstZone = 2;
inline constexpr UINT_PTR kTimerStartupActions = 3;
inline constexpr UINT_PTR kTimerShutdownFallback = 4;

// Dialogs and the import chooser.
inline constexpr UINT kDlgImportChoice = 234;
inline constexpr UINT kDlgOpenExtension = 166;
inline constexpr UINT kIdImportButton = 1098;
inline constexpr UINT kIdIndexButton = 1099;
inline constexpr UINT kIdDeleteSource = 1046;

// The line that frames the start-up and shut-down entries of the log (57 asterisks).
inline constexpr const char* kLogFrameLine = "*********************************************************";

// The application icon.
inline constexpr UINT kAppIcon = 130;

// String-table ids.
enum StringId : UINT {
  IDS_APP_TITLE = 57344,
  IDS_WINDOW_TITLE = 61204,
  IDS_NO_TIMER = 61206,
  IDS_NO_DB_FOLDER = 61214,
  IDS_OUT_OF_MEMORY = 61217,
  IDS_UNEXPECTED = 61218,
  IDS_QUIT_QUESTION = 61227,
  IDS_RESTART_NOTE = 61228,
  IDS_FATAL = 61230,
  IDS_IMPORT_TITLE = 61237,
  IDS_NO_WINSOCK = 61292,
  IDS_STORAGE_INIT = 61305,
  IDS_DB_INIT = 61309,
  IDS_OLD_BROWSER = 61311,
  IDS_OLD_ENGINE = 61313,
  IDS_OTHER_PROGRAM = 61324,
  IDS_MUTEX_NAME = 61325,
  IDS_IMPORT_DONE = 61327,
  IDS_STARTING = 61332,
  IDS_DB_EXCEPTION = 61344,
  IDS_NO_VERSION = 61345,
  IDS_DB_NOT_FOUND = 61346,
  IDS_DB_IN_USE = 61347,
  IDS_DB_CORRUPT = 61348,
  IDS_DUPLICATE_SERIALS = 61349,
  IDS_SONG_INIT = 61359,
  IDS_OPTIONS_CAPTION = 61379,
  IDS_MUSIC_FOLDER = 61393,
  IDS_INDEX_DONE = 61396,
  IDS_SCAN_ERROR = 61397,
  IDS_WAV_NOT_PCM = 61398,
  IDS_DB_UPDATE = 61399,
  IDS_WAV_COPY = 61401,
  IDS_NO_SPACE = 61402,
  IDS_NO_VOLUME_FOLDER = 61403,
  IDS_NO_FILE_STATUS = 61404,
  IDS_SCREEN_TOO_SMALL = 61407,
  IDS_UPLOAD_SCAN = 61417,
  IDS_UPLOAD_XML = 61418,
  IDS_COPY_FAILED = 61420,
  IDS_UPLOAD_ADDED = 61421,
  IDS_UPLOAD_CHECK = 61422,
  IDS_UPLOAD_DONE = 61423,
  IDS_UPLOAD_DUPLICATE = 61424,
  IDS_SONG_COUNT = 61481,
};

}  // namespace jukebox
