/*
 * Collects the search criteria: song, artist, album, years and one genre. Row 0 of the genre list
 * is the all-genres entry, and m_genres runs parallel to the list, so row n maps to m_genres[n].
 * OnOK turns row 0, no selection or the failure row into an empty genre.
 */
#include "jukebox/app/dialogs/SearchCriteriaDlg.h"

#include "dblib/QHDb.h"
#include "jukebox/app/dialogs/LibraryUnreadable.h"

namespace {
constexpr const char* kAllGenres = "*ALL GENRES*";
}

CSearchCriteriaDlg::CSearchCriteriaDlg(tQHDb* database, CWnd* parent) : CDialog(IDD, parent), m_database(database) {}

BOOL CSearchCriteriaDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  for (int id : {kSong, kArtist, kAlbum}) GetDlgItem(id)->SendMessage(EM_LIMITTEXT, kTextLimit);
  GetDlgItem(kYears)->SendMessage(EM_LIMITTEXT, kYearsLimit);
  // Row 0 and m_genres[0] are both the all-genres entry, which keeps list rows and m_genres
  // indexes aligned.
  GenreList()->AddString(kAllGenres);
  m_genres.assign(1, CString(kAllGenres));
  m_genreCount = 0;
  if (m_database != nullptr) {
    const bool read = m_database->ReadCategoryCounts(1, nullptr, [&](const CString& genre, const CString&, LONG count) {
      CString line;
      line.Format("%s (%ld Songs)", genre.GetString(), count);
      GenreList()->AddString(line);
      m_genres.push_back(genre);
      ++m_genreCount;
    });
    if (!read) {
      // The genres are not offered as none: the list says why, and all genres stay the one choice.
      GenreList()->ResetContent();
      GenreList()->AddString(kAllGenres);
      m_genres.assign(1, CString(kAllGenres));
      m_genreCount = 0;
      GenreList()->AddString(SayLibraryUnreadable(*m_database, "SearchCriteria", "The genres"));
    }
  }
  // When no genre was read, or the read failed, no row starts selected.
  if (m_genreCount > 0) GenreList()->SetCurSel(0);
  return TRUE;
}

// Cuts the text to limit characters even if the edit control holds more.
CString CSearchCriteriaDlg::ReadEdit(int id, int limit) const {
  CString text;
  GetDlgItemText(id, text);
  return text.Left(limit);
}

void CSearchCriteriaDlg::OnOK() {
  m_song = ReadEdit(kSong, kTextLimit);
  m_artist = ReadEdit(kArtist, kTextLimit);
  m_album = ReadEdit(kAlbum, kTextLimit);
  m_years = ReadEdit(kYears, kYearsLimit);
  m_genre.Empty();
  const int entry = GenreList()->GetCurSel();
  // Row 0 (all genres), no selection (-1) and the failure row at index 1, which has no m_genres
  // entry, all leave the genre empty.
  if (entry > 0 && entry < static_cast<int>(m_genres.size())) m_genre = m_genres[static_cast<size_t>(entry)];
  EndDialog(IDOK);
}
