#include "jukebox/app/dialogs/LibraryUnreadable.h"

#include "dblib/QHDb.h"
#include "jukebox/services/JukeboxServices.h"

CString SayLibraryUnreadable(tQHDb& database, const char* source, const CString& what) {
  CString reason;
  database.GetLastError(reason);
  const CString text = what + " could not be read from the library: " + reason;
  if (CJukeboxServices* services = JukeboxServices()) services->LogEvent("E", source, text);
  return text;
}
