// Why a program cannot start on its library, in the words of the line every program of the system
// says on standard error when its start fails (qh::ReportFailedStart): the setting or file at fault and
// which program mends it. The jukebox, the recorder and the converter say the same failure alike; their
// message boxes and logs keep the system's own texts beside it.
#pragma once

#include "platform/core/CString.h"
#include "platform/core/WinTypes.h"

// The setting SongDbPath, the library's folder, is not in the settings store.
CString NoLibraryFolderText();
// The library file `file` (the folder SongDbPath names, with "\Quaverhouse.qhd") could not be opened;
// `code` and `text` as tQHDb::GetLastError gives them: a DAO error's number and description, or one of
// the "QHDB: " texts with 0 (another version, which Shiftover upgrades, or a lost version row, which
// Ledgerkeep's Repair makes again). A library that cannot be written and one the open-file limit keeps
// closed are whole: the text names what to make writable or which limit to raise, never a repair or a
// backup.
CString LibraryNotOpenedText(const CString& file, LONG code, const CString& text);
// What a program's box says of a library it could not open where its own texts (missing, in use,
// damaged, another error) would misjudge it: for a library that cannot be written or the open-file limit,
// LibraryNotOpenedText as a sentence; empty for every other fault.
CString LibraryNotOpenedBoxText(const CString& file, LONG code, const CString& text);
// A database error (`code`, `description`) that stopped a start after the library in `folder` opened.
CString LibraryErrorAtStartText(const CString& folder, LONG code, const CString& description);
// The database engine is older than the 3.5 the library needs.
CString OldEngineText(double engineVersion);
// The storage volumes of the library in `folder` could not be set up (tStorage::Init's `code`).
CString StorageNotSetUpText(const CString& folder, int code);
// The storage volumes of the library in `folder` could not be read, for the library's `reason` (its error
// `code`, as tQHDb::GetLastError gives them).
CString StorageVolumesUnreadText(const CString& folder, const CString& reason, LONG code);
