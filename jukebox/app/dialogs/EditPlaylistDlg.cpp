/*
 * Loads a playlist's song ids from the database, then each song's details into a four-column list.
 * Each row's item data holds the song id, and a running total length is kept in milliseconds. Up
 * and Down swap the selected row with its neighbour, and Delete removes it and subtracts its
 * length. Each of these marks the playlist modified and enables OK. Save collects the ids in list
 * order and rewrites the playlist. The handlers run through Guarded, so running out of memory is
 * shown as a message.
 */
#include "jukebox/app/dialogs/EditPlaylistDlg.h"

#include <cstdlib>
#include <new>
#include <vector>

#include "dblib/QHDb.h"
#include "dblib/Song.h"
#include "dblib/SongLength.h"
#include "jukebox/app/JukeboxIds.h"
#include "jukebox/app/LibraryEdits.h"
#include "jukebox/app/dialogs/LibraryUnreadable.h"
#include "jukebox/services/JukeboxServices.h"
#include "platform/core/StringTable.h"
#include "platform/ui/MessageBox.h"

namespace {
constexpr UINT kCaption = 61294, kSongNameHeading = 61221, kArtistHeading = 61222, kGenreHeading = 61223,
               kLengthHeading = 61293, kSaveQuestion = 61295, kOutOfMemory = 61217;
// Column 3 holds the song length text that the total is computed from.
constexpr int kColumns = 4, kLengthColumn = 3;
}  // namespace

BEGIN_MESSAGE_MAP(CEditPlaylistDlg, CDialog)
  ON_BN_CLICKED(CEditPlaylistDlg::kMoveUp, OnMoveUp)
  ON_BN_CLICKED(CEditPlaylistDlg::kMoveDown, OnMoveDown)
  ON_BN_CLICKED(CEditPlaylistDlg::kDelete, OnDelete)
END_MESSAGE_MAP()

CEditPlaylistDlg::CEditPlaylistDlg(tQHDb* database, tStorage* storage, CWnd* parent)
    : CDialog(IDD, parent), m_database(database), m_storage(storage) {}

void CEditPlaylistDlg::Guarded(const std::function<void()>& work) {
  try {
    work();
  } catch (const std::bad_alloc&) {
    AfxMessageBox(StringTableText(kOutOfMemory), MB_OK | MB_ICONEXCLAMATION);
  }
}

BOOL CEditPlaylistDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  BOOL focusLeft = TRUE;
  // If LoadSongs fails, the dialog ends with IDCANCEL and focusLeft stays TRUE.
  Guarded([&] {
    SetWindowText(StringTableFormat(kCaption, m_playlistName.GetString()));
    List()->SetExtendedStyle(LVS_EX_FULLROWSELECT);
    const UINT headings[kColumns] = {kSongNameHeading, kArtistHeading, kGenreHeading, kLengthHeading};
    const int widths[kColumns] = {150, 150, 100, 75};
    for (int column = 0; column < kColumns; ++column)
      List()->InsertColumn(column, StringTableText(headings[column]), LVCFMT_LEFT, widths[column]);
    if (!LoadSongs()) {
      EndDialog(IDCANCEL);
      return;
    }
    // Returning FALSE tells the dialog framework that focus was already set, which LoadSongs did
    // with GotoDlgCtrl.
    if (List()->GetItemCount() > 0) focusLeft = FALSE;
  });
  return focusLeft;
}

bool CEditPlaylistDlg::LoadSongs() {
  List()->DeleteAllItems();
  m_totalMs = 0;
  std::vector<LONG> songIds;
  if (m_database != nullptr) {
    // read is 1 if the open succeeded and -1 if not. The loop runs while NextPlaylistSong returns
    // positive values, so for three songs it sees 1, 1, 1, then 0, which ends normally; a negative
    // value is an error.
    int read = m_database->OpenPlaylistSongs(m_playlistName) != 0 ? 1 : -1;
    LONG songId = 0;
    SHORT sequence = 0;
    while (read > 0 && (read = m_database->NextPlaylistSong(songId, sequence)) > 0) songIds.push_back(songId);
    if (read < 0) {
      SayLibraryUnreadable(*m_database, "EditPlaylist", "The play list " + m_playlistName);
      // The song cursor is closed on both the error path and the normal path.
      m_database->ClosePlaylistSongs();
      return false;
    }
    m_database->ClosePlaylistSongs();
  }
  tSong song;
  song.Attach(m_database, m_storage);
  for (LONG songId : songIds) {
    const int loaded = song.LoadById(songId);
    if (loaded == tSong::kLibraryUnreadable) {
      SayLibraryUnreadable(*m_database, "EditPlaylist", "The play list " + m_playlistName);
      return false;
    }
    // Any other result skips that song without a message.
    if (loaded != 1) continue;
    const int item = List()->InsertItem(List()->GetItemCount(), song.SongName);
    List()->SetItemData(item, static_cast<DWORD_PTR>(songId));
    List()->SetItemText(item, 1, song.SongArtist);
    List()->SetItemText(item, 2, song.SongPrimaryGenre);
    List()->SetItemText(item, kLengthColumn, song.SongLength);
    m_totalMs += static_cast<unsigned long>(qh::dblib::SongLengthMilliseconds(song.SongLength));
  }
  // With no songs, nothing is selected and the total label is not updated.
  if (List()->GetItemCount() > 0) {
    List()->SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    GotoDlgCtrl(List());
    ShowTotal();
  }
  return true;
}

void CEditPlaylistDlg::ShowTotal() {
  SetDlgItemText(kTotal, "Total Running Time: " + qh::dblib::FormatRunningTime(m_totalMs));
}

void CEditPlaylistDlg::MarkModified() {
  m_modified = 1;
  GetDlgItem(IDOK)->EnableWindow(TRUE);
}

int CEditPlaylistDlg::FirstSelected() const { return List()->GetNextItem(-1, LVNI_SELECTED); }

void CEditPlaylistDlg::OnDelete() {
  Guarded([&] {
    const int item = FirstSelected();
    if (item < 0) return;
    const unsigned long length =
        static_cast<unsigned long>(qh::dblib::SongLengthMilliseconds(List()->GetItemText(item, kLengthColumn)));
    // The total is clamped at zero; for example, a total of 1000 ms minus a 2500 ms song gives 0.
    m_totalMs = length > m_totalMs ? 0 : m_totalMs - length;
    List()->DeleteItem(item);
    ShowTotal();
    MarkModified();
  });
}

void CEditPlaylistDlg::SwapWithNeighbour(int step) {
  Guarded([&] {
    const int item = FirstSelected();
    const int other = item + step;
    // A step past either end, such as Up on the first row or Down on the last, does nothing.
    if (item < 0 || other < 0 || other >= List()->GetItemCount()) return;
    for (int column = 0; column < kColumns; ++column) {
      const CString mine = List()->GetItemText(item, column), theirs = List()->GetItemText(other, column);
      List()->SetItemText(item, column, theirs);
      List()->SetItemText(other, column, mine);
    }
    // The song ids are swapped along with the text, so the saved order follows what is shown.
    const DWORD_PTR mine = List()->GetItemData(item), theirs = List()->GetItemData(other);
    List()->SetItemData(item, theirs);
    List()->SetItemData(other, mine);
    List()->SetItemState(item, 0, LVIS_SELECTED | LVIS_FOCUSED);
    List()->SetItemState(other, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    List()->EnsureVisible(other, FALSE);
    MarkModified();
  });
}

void CEditPlaylistDlg::OnMoveUp() { SwapWithNeighbour(-1); }
void CEditPlaylistDlg::OnMoveDown() { SwapWithNeighbour(1); }

bool CEditPlaylistDlg::Save() {
  std::vector<LONG> songIds;
  for (int item = 0; item < List()->GetItemCount(); ++item)
    songIds.push_back(static_cast<LONG>(List()->GetItemData(item)));
  // The ids are read in row order, which becomes the playlist's new order.
  if (m_database != nullptr && RewritePlaylist(*m_database, m_playlistName, songIds)) return true;
  // The rewrite is one transaction, so the stored playlist is still the old one.
  CString text;
  text.Format("The playlist %s could not be saved; it keeps its previous songs.", m_playlistName.GetString());
  // The failure is logged when services exist and shown in a message box otherwise.
  if (CJukeboxServices* services = JukeboxServices())
    services->LogEvent("E", "EditPlaylist", text);
  else
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
  return false;
}

void CEditPlaylistDlg::OnOK() {
  Guarded([&] {
    // The dialog ends with IDOK whatever Save returns; Save has already logged or shown any
    // failure.
    Save();
    EndDialog(IDOK);
  });
}

void CEditPlaylistDlg::OnCancel() {
  Guarded([&] {
    // The save question is asked only after a move or delete marked the playlist modified.
    if (m_modified &&
        AfxMessageBox(StringTableText(kSaveQuestion), MB_YESNO | MB_ICONQUESTION) == IDYES)
      Save();
    EndDialog(IDCANCEL);
  });
}
