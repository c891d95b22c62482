/*
 * Implements the zone dialog runner. Each method builds one dialog, fills its public fields from
 * the arguments, runs it modally and copies its fields back into the caller's out-parameters, in
 * most cases only on IDOK. The song database and storage manager are fetched from the services at
 * each call, and are null when there are no services. The artist, genre, playlist and
 * saved-playlist choosers run through RunRegistered. Search, playlist editing, song information
 * and the about box call DoModal directly. InstallJukeboxZoneDialogs hands one static instance to
 * SetZoneDialogs.
 */
#include "jukebox/app/dialogs/JukeboxZoneDialogs.h"

#include "jukebox/app/dialogs/AboutDlg.h"
#include "jukebox/app/dialogs/ArtistChooserDlg.h"
#include "jukebox/app/dialogs/EditPlaylistDlg.h"
#include "jukebox/app/dialogs/ExistingPlaylistDlg.h"
#include "jukebox/app/dialogs/GenreChooserDlg.h"
#include "jukebox/app/dialogs/PlaylistChooserDlg.h"
#include "jukebox/app/dialogs/SearchCriteriaDlg.h"
#include "jukebox/app/dialogs/SongInformationDlg.h"
#include "jukebox/services/JukeboxServices.h"

namespace {

tQHDb* SongDatabase() {
  CJukeboxServices* services = JukeboxServices();
  return services != nullptr ? services->GetSongDatabase() : nullptr;
}

tStorage* Storage() {
  CJukeboxServices* services = JukeboxServices();
  return services != nullptr ? services->GetStorageManager() : nullptr;
}

}  // namespace

// Registers the dialog with the services for exactly the span of DoModal and clears the
// registration afterwards, whatever the result. With no services the dialog simply runs
// unregistered.
INT_PTR CJukeboxZoneDialogs::RunRegistered(CDialog& dialog) {
  CJukeboxServices* services = JukeboxServices();
  if (services != nullptr) services->SetModalDialog(&dialog);
  const INT_PTR result = dialog.DoModal();
  if (services != nullptr) services->SetModalDialog(nullptr);
  return result;
}

// The zone windows' choosers have no parent: they stand on their own over the zone.
INT_PTR CJukeboxZoneDialogs::ChooseArtist(CWnd*, bool listAlbums, CString& chosen) {
  // The chooser's m_mode selects the album list or the artist list. chosen is left untouched
  // unless the user confirms with IDOK.
  CArtistChooserDlg dialog(SongDatabase());
  dialog.m_mode = listAlbums ? CArtistChooserDlg::kAlbums : CArtistChooserDlg::kArtists;
  const INT_PTR result = RunRegistered(dialog);
  if (result == IDOK) chosen = dialog.m_result;
  return result;
}

INT_PTR CJukeboxZoneDialogs::ChooseGenre(CWnd*, CString& chosen) {
  CGenreChooserDlg dialog(SongDatabase());
  const INT_PTR result = RunRegistered(dialog);
  // Any result other than IDCANCEL copies the chooser's result, so chosen can be written on
  // results besides IDOK.
  if (result != IDCANCEL) chosen = dialog.m_result;
  return result;
}

INT_PTR CJukeboxZoneDialogs::ChoosePlaylist(CWnd*, CString& chosen) {
  CPlaylistChooserDlg dialog(SongDatabase());
  const INT_PTR result = RunRegistered(dialog);
  if (result == IDOK) chosen = dialog.m_result;
  return result;
}

INT_PTR CJukeboxZoneDialogs::ChooseSavedPlaylist(CWnd* parent, const std::vector<CString>& names,
                                                 const CString& preset, int& chosenIndex) {
  CExistingPlaylistDlg dialog(parent);
  dialog.m_names = names;
  dialog.m_preselect = preset;
  const INT_PTR result = RunRegistered(dialog);
  // chosenIndex is copied whatever the result, so the caller must check the returned value before
  // trusting it.
  chosenIndex = dialog.m_result;
  return result;
}

INT_PTR CJukeboxZoneDialogs::Search(CWnd*, ZoneSearchCriteria& criteria) {
  CSearchCriteriaDlg dialog(SongDatabase());
  const INT_PTR result = dialog.DoModal();
  // The five criteria are copied together and only on IDOK. On any other result, criteria keeps
  // what it held.
  if (result == IDOK) {
    criteria.song = dialog.m_song;
    criteria.artist = dialog.m_artist;
    criteria.album = dialog.m_album;
    criteria.years = dialog.m_years;
    criteria.genre = dialog.m_genre;
  }
  return result;
}

INT_PTR CJukeboxZoneDialogs::EditPlaylist(CWnd* parent, const CString& playlistName) {
  CEditPlaylistDlg dialog(SongDatabase(), Storage(), parent);
  dialog.m_playlistName = playlistName;
  return dialog.DoModal();
}

namespace {

// The year, month and day are written only for a valid date. A null date therefore leaves the
// previous date numbers in fields unchanged.
void ReadSongInformation(const CSongInformationDlg& dialog, ZoneSongInfo& fields) {
  fields.name = dialog.m_name;
  fields.artist = dialog.m_artist;
  fields.album = dialog.m_album;
  fields.comments = dialog.m_notes;
  fields.genre = dialog.m_type;
  if (dialog.m_date.GetStatus() == COleDateTime::valid) {
    fields.year = dialog.m_date.GetYear();
    fields.month = dialog.m_date.GetMonth();
    fields.day = dialog.m_date.GetDay();
  }
  fields.uncompressed = dialog.m_doNotCompress;
}

}  // namespace

INT_PTR CJukeboxZoneDialogs::EditSongInfo(CWnd* parent, ZoneSongInfo& fields, const ZoneSongSave& save) {
  CSongInformationDlg dialog(SongDatabase(), parent);
  dialog.m_name = fields.name;
  dialog.m_artist = fields.artist;
  dialog.m_album = fields.album;
  dialog.m_notes = fields.comments;
  dialog.m_currentType = fields.genre;
  COleDateTime date(fields.year, fields.month, fields.day, 0, 0, 0);
  // A song without a date shows none (not today's, which OK would then store).
  if (date.GetStatus() == COleDateTime::valid)
    dialog.m_date = date;
  else
    dialog.m_date.SetStatus(COleDateTime::null);
  dialog.m_doNotCompress = fields.uncompressed;
  dialog.m_offerDoNotCompress = fields.uncompressedEnabled;
  // typed is the working copy. The save callback refills it from the dialog before each save, and
  // only on IDOK is it copied into fields, so a cancel after a save leaves fields unchanged.
  ZoneSongInfo typed = fields;
  if (save) {
    // Captures dialog and typed by reference, so it may only be called while DoModal runs inside
    // this function.
    dialog.m_save = [&] {
      ReadSongInformation(dialog, typed);
      return save(typed);
    };
  }
  const INT_PTR result = dialog.DoModal();
  if (result != IDOK) return result;
  // Read again on OK because the user may have edited after the last save, or because no save
  // callback was set.
  ReadSongInformation(dialog, typed);
  fields = typed;
  return result;
}

void CJukeboxZoneDialogs::ShowAbout(CWnd* parent, const CString& versionLine, const CString& legalLine) {
  CJukeboxAboutDlg dialog(parent);
  dialog.m_version = versionLine;
  dialog.m_legal = legalLine;
  dialog.DoModal();
}

void InstallJukeboxZoneDialogs() {
  // Built on the first call. Every call passes the same instance to SetZoneDialogs.
  static CJukeboxZoneDialogs dialogs;
  SetZoneDialogs(&dialogs);
}
