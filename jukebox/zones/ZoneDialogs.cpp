/*
 * Supplies the default dialog runner. Each dialog member logs a warning under the source
 * "StreamWindow" naming the dialog and leaves its out-parameters untouched; every member except
 * ShowAbout then answers IDCANCEL. ZoneDialogs() gives the installed runner or, when none is
 * installed, a file-scope default instance.
 */
#include "jukebox/zones/ZoneDialogs.h"

#include "jukebox/services/JukeboxServices.h"

namespace {

CZoneDialogs g_waiting;
CZoneDialogs* g_dialogs = nullptr;

}  // namespace

INT_PTR CZoneDialogs::NotAvailable(const char* dialog) {
  CString text;
  text.Format("The %s is not available in this build.", dialog);
  // Without installed services the notice is dropped and only IDCANCEL remains.
  if (CJukeboxServices* app = JukeboxServices()) app->WriteErrorLog("W", "StreamWindow", text);
  return IDCANCEL;
}

INT_PTR CZoneDialogs::ChooseArtist(CWnd*, bool listAlbums, CString&) {
  return NotAvailable(listAlbums ? "album chooser" : "artist chooser");
}
INT_PTR CZoneDialogs::ChooseGenre(CWnd*, CString&) { return NotAvailable("genre chooser"); }
INT_PTR CZoneDialogs::ChoosePlaylist(CWnd*, CString&) { return NotAvailable("playlist chooser"); }
INT_PTR CZoneDialogs::ChooseSavedPlaylist(CWnd*, const std::vector<CString>&, const CString&, int&) {
  return NotAvailable("existing-playlist chooser");
}
INT_PTR CZoneDialogs::Search(CWnd*, ZoneSearchCriteria&) { return NotAvailable("search dialog"); }
INT_PTR CZoneDialogs::EditPlaylist(CWnd*, const CString&) { return NotAvailable("playlist editor"); }
INT_PTR CZoneDialogs::EditSongInfo(CWnd*, ZoneSongInfo&, const ZoneSongSave&) {
  return NotAvailable("song information dialog");
}
// The about box has no result to give, so the IDCANCEL is discarded.
void CZoneDialogs::ShowAbout(CWnd*, const CString&, const CString&) { NotAvailable("about box"); }

// Never refers to nothing, so callers use the reference without a check.
CZoneDialogs& ZoneDialogs() { return g_dialogs ? *g_dialogs : g_waiting; }

CZoneDialogs* SetZoneDialogs(CZoneDialogs* dialogs) {
  CZoneDialogs* previous = g_dialogs;
  g_dialogs = dialogs;
  return previous;
}
