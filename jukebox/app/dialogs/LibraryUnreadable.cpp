/*
 * Builds the library's unreadable-list text, logs it as an "E" event under source when services
 * exist, and returns it for display.
 */
#include "jukebox/app/dialogs/LibraryUnreadable.h"

#include "dblib/QHDb.h"
#include "jukebox/services/JukeboxServices.h"

CString SayLibraryUnreadable(tQHDb& database, const char* source, const CString& what) {
  const CString text = database.UnreadableText(what);
  if (CJukeboxServices* services = JukeboxServices()) services->LogEvent("E", source, text);
  return text;
}
