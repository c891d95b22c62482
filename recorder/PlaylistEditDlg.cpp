/*
 * Edits one playlist. A finder fills a multi-select pick list with songs matching song, artist,
 * album and genre text, and picked songs are inserted into an ordered row list; OK rewrites the
 * playlist's rows inside one transaction. Each pick owns a heap tSong through its item data, freed
 * by ClearPicks, while each row keeps only its texts and the song id. m_totalMs follows the
 * running time as rows are added and removed, and OK is enabled only after a change. Preview plays
 * the selected row, reloaded by id, or the caret pick, and is stopped before saving, cancelling or
 * destruction.
 */
#include "recorder/PlaylistEditDlg.h"

#include "dblib/QHDb.h"
#include "dblib/SongLength.h"
#include "platform/core/StringTable.h"
#include "platform/ui/MessageBox.h"
#include "recorder/HtmlReport.h"
#include "recorder/RecorderGuard.h"
#include "recorder/RecorderIds.h"
#include "recorder/SongCriteria.h"

namespace {
// kAdd and kDelete are the same ids the message map routes to OnAdd and OnDelete.
constexpr UINT kRows = 1180, kRunningTime = 1198, kSongText = 1080, kArtistText = 1014, kAlbumText = 1032,
               kGenreList = 1187, kPicks = 1181, kPickCount = 1199, kAdd = 1189, kDelete = 1190, kReportKind = 1095;

// One pick line, in the form "Title (Artist) - Album".
CString PickText(const tSong& song) {
  CString text;
  text.Format("%s (%s) - %s", song.SongName.GetString(), song.SongArtist.GetString(), song.SongAlbumName.GetString());
  return text;
}
}  // namespace

BEGIN_MESSAGE_MAP(CPlaylistEditDlg, CDialog)
  ON_BN_CLICKED(1092, OnFind)
  ON_LBN_SELCHANGE(1181, OnPickChanged)
  ON_BN_CLICKED(1163, OnSelectAll)
  ON_BN_CLICKED(1197, OnClearAll)
  ON_BN_CLICKED(1189, OnAdd)
  ON_BN_CLICKED(1190, OnDelete)
  ON_BN_CLICKED(1105, OnUp)
  ON_BN_CLICKED(1104, OnDown)
  ON_BN_CLICKED(1213, OnPreviewRow)
  ON_BN_CLICKED(1214, OnPreviewPick)
  ON_BN_CLICKED(1015, OnStopPreview)
  ON_BN_CLICKED(1094, OnPrintReport)
  ON_NOTIFY(LVN_ITEMCHANGED, 1180, OnRowChanged)
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CPlaylistEditDlg::CPlaylistEditDlg(tQHDb* db, tStorage* storage, const CString& databaseFolder, CWnd* parent)
    : CDialog(IDD_PLAYLIST_EDIT, parent), m_pDb(db), m_pStorage(storage), m_databaseFolder(databaseFolder) {}

CPlaylistEditDlg::~CPlaylistEditDlg() = default;

// Runs work under RunRecorderGuarded and closes the dialog with IDCANCEL when that returns false.
void CPlaylistEditDlg::Guarded(const std::function<void()>& work) {
  if (!RunRecorderGuarded(work)) EndDialog(IDCANCEL);
}

// Reads all of the playlist's ids and closes the cursor before loading any song. Returns false
// when the ids or any song cannot be read; songs whose Attach fails or that are not found are
// skipped.
bool CPlaylistEditDlg::LoadPlaylistRows() {
  // read starts at 1 when the list opened, so the loop runs; -1 makes a failed open return false
  // like a failed read.
  int read = m_pDb->OpenPlaylistSongs(m_name) != 0 ? 1 : -1;
  std::vector<LONG> ids;
  LONG songId = 0;
  SHORT sequence = 0;
  while (read > 0 && (read = m_pDb->NextPlaylistSong(songId, sequence)) > 0) ids.push_back(songId);
  m_pDb->ClosePlaylistSongs();
  if (read < 0) return false;
  for (LONG id : ids) {
    auto song = std::make_unique<tSong>();
    if (song->Attach(m_pDb, m_pStorage) < 0) continue;
    const int loaded = song->LoadById(id);
    // An unreadable library fails the whole load, while a song that is not found (loaded 0 or
    // less) is just left out.
    if (loaded == tSong::kLibraryUnreadable) return false;
    if (loaded > 0) InsertRow(Rows()->GetItemCount(), *song);
  }
  return true;
}

BOOL CPlaylistEditDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  Guarded([&] {
    // m_isNew and m_name must be set before the dialog runs, since the caption, the loading and
    // the save all depend on them.
    SetWindowText(StringTableFormat(m_isNew ? IDS_CREATE_PLAYLIST : IDS_EDIT_PLAYLIST, m_name.GetString()));
    Rows()->SetExtendedStyle(LVS_EX_FULLROWSELECT);
    // OK, Add and Delete start disabled; MarkChanged, ShowPickCount and row selection enable them
    // later.
    for (UINT id : {static_cast<UINT>(IDOK), kAdd, kDelete}) GetDlgItem(static_cast<int>(id))->EnableWindow(FALSE);
    const UINT headings[] = {IDS_COL_NAME, IDS_COL_ARTIST, IDS_COL_ALBUM, IDS_COL_GENRE, IDS_COL_LENGTH};
    const int widths[] = {150, 150, 150, 100, 75};
    for (int column = 0; column < 5; ++column)
      Rows()->InsertColumn(column, StringTableText(headings[column]), LVCFMT_LEFT, widths[column]);
    FillGenreCombo(m_pDb, static_cast<CComboBox*>(GetDlgItem(kGenreList)), StringTableText(IDS_ALL));
    FillReportKinds(static_cast<CComboBox*>(GetDlgItem(kReportKind)));
    if (!m_isNew && !LoadPlaylistRows()) {
      // A play list shown half would be saved half: it is not edited.
      SayLibraryUnreadable(*m_pDb, "The play list " + m_name);
      EndDialog(IDCANCEL);
      return;
    }
    if (Rows()->GetItemCount() > 0) {
      Rows()->SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
      GetDlgItem(kDelete)->EnableWindow(TRUE);
    }
    ShowRunningTime();
    ShowPickCount();
    m_songsFolder = m_databaseFolder + "\\Songs";
    SetDefID(1092);  // Enter runs the finder
    GotoDlgCtrl(GetDlgItem(kSongText));
  });
  // FALSE because GotoDlgCtrl has already set the focus.
  return FALSE;
}

void CPlaylistEditDlg::InsertRow(int index, const tSong& song) {
  int row = Rows()->InsertItem(index, song.SongName);
  Rows()->SetItemText(row, 1, song.SongArtist);
  Rows()->SetItemText(row, 2, song.SongAlbumName);
  Rows()->SetItemText(row, 3, song.SongPrimaryGenre);
  Rows()->SetItemText(row, 4, song.SongLength);
  // Item data holds the song id, read back by preview, report and save; the length text is parsed
  // into milliseconds for the running time.
  Rows()->SetItemData(row, static_cast<DWORD_PTR>(song.SongID));
  m_totalMs += qh::dblib::SongLengthMilliseconds(song.SongLength);
}

CString CPlaylistEditDlg::GetRunningTimeText() const {
  // A negative total is shown as zero.
  return qh::dblib::FormatRunningTime(m_totalMs > 0 ? m_totalMs : 0);
}

void CPlaylistEditDlg::ShowRunningTime() { SetDlgItemText(kRunningTime, "TRT: " + GetRunningTimeText()); }

void CPlaylistEditDlg::ShowPickCount() {
  int selected = Picks()->GetSelCount();
  // GetSelCount gives -1 for a single-selection list box, which is shown as 0 here.
  SetDlgItemText(kPickCount, StringTableFormat(IDS_SONGS_SELECTED, selected < 0 ? 0 : selected));
  GetDlgItem(kAdd)->EnableWindow(selected > 0);
}

void CPlaylistEditDlg::MarkChanged() {
  m_changed = true;
  GetDlgItem(IDOK)->EnableWindow(TRUE);
}

// Frees each pick's tSong before emptying the list, so every refill or close of the list must go
// through here.
void CPlaylistEditDlg::ClearPicks() {
  for (int index = 0; index < Picks()->GetCount(); ++index)
    delete reinterpret_cast<tSong*>(Picks()->GetItemData(index));
  Picks()->ResetContent();
}

void CPlaylistEditDlg::OnFind() {
  Guarded([&] {
    CString song, artist, album, genre;
    GetDlgItemText(kSongText, song);
    GetDlgItemText(kArtistText, artist);
    GetDlgItemText(kAlbumText, album);
    GetDlgItemText(kGenreList, genre);
    CString where = BuildFinderWhere(song, genre, artist, album);
    bool byGenre = !genre.IsEmpty() && genre != StringTableText(IDS_ALL);
    // A genre filter uses the genre query, with the order clause passed separately; otherwise the
    // clause is appended to the where text.
    int opened = byGenre ? m_pDb->OpenSongListByPrimaryGenre(where, " Order By SongAlbumName ")
                         : m_pDb->OpenSongList(where + " Order By SongAlbumName ");
    ClearPicks();
    // unreadable ends true when the list could not open or the last NextSong returned below 0; a
    // return of 0 is the normal end.
    bool unreadable = !opened;
    if (opened) {
      while (true) {
        auto record = std::make_unique<tSong>();
        record->Attach(m_pDb, m_pStorage);
        const LONG read = m_pDb->NextSong(record.get());
        unreadable = read < 0;
        if (read < 1) break;
        int item = Picks()->AddString(PickText(*record));
        // release hands the tSong to the list item, and ClearPicks deletes it later.
        Picks()->SetItemData(item, reinterpret_cast<DWORD_PTR>(record.release()));
      }
      m_pDb->CloseSongList();
    }
    if (unreadable) {
      // Partial results are dropped so the user never picks from an incomplete list.
      ClearPicks();
      SayLibraryUnreadable(*m_pDb, "The songs found");
    }
    if (Picks()->GetCount() > 0) Picks()->SetFocus();
    ShowPickCount();
  });
}

void CPlaylistEditDlg::OnPickChanged() { ShowPickCount(); }

void CPlaylistEditDlg::OnSelectAll() {
  if (Picks()->GetCount() > 0) Picks()->SelItemRange(TRUE, 0, Picks()->GetCount() - 1);
  ShowPickCount();
}

void CPlaylistEditDlg::OnClearAll() {
  if (Picks()->GetCount() > 0) Picks()->SelItemRange(FALSE, 0, Picks()->GetCount() - 1);
  ShowPickCount();
}

void CPlaylistEditDlg::OnAdd() {
  int at = Rows()->GetNextItem(-1, LVNI_SELECTED);
  // Picks go after the selected row, or at the end when no row is selected; at advances so the
  // picks keep their list order.
  at = at < 0 ? Rows()->GetItemCount() : at + 1;
  for (int index = 0; index < Picks()->GetCount(); ++index) {
    if (Picks()->GetSel(index) <= 0) continue;
    // InsertRow copies the texts and the id, so the pick still owns its tSong.
    InsertRow(at++, *reinterpret_cast<tSong*>(Picks()->GetItemData(index)));
  }
  ShowRunningTime();
  OnClearAll();
  MarkChanged();
}

void CPlaylistEditDlg::OnDelete() {
  int row = Rows()->GetNextItem(-1, LVNI_SELECTED);
  if (row < 0) return;
  // Subtracts the same length text InsertRow added, parsed the same way.
  m_totalMs -= qh::dblib::SongLengthMilliseconds(Rows()->GetItemText(row, 4));
  Rows()->DeleteItem(row);
  ShowRunningTime();
  MarkChanged();
  GetDlgItem(kDelete)->EnableWindow(Rows()->GetNextItem(-1, LVNI_SELECTED) >= 0);
}

// Swaps the five texts and the song ids, then selects second, so repeated Up or Down presses keep
// moving the same song.
void CPlaylistEditDlg::SwapRows(int first, int second) {
  for (int column = 0; column < 5; ++column) {
    CString a = Rows()->GetItemText(first, column), b = Rows()->GetItemText(second, column);
    Rows()->SetItemText(first, column, b);
    Rows()->SetItemText(second, column, a);
  }
  DWORD_PTR a = Rows()->GetItemData(first), b = Rows()->GetItemData(second);
  Rows()->SetItemData(first, b);
  Rows()->SetItemData(second, a);
  Rows()->SetItemState(second, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  Rows()->EnsureVisible(second, FALSE);
  MarkChanged();
}

void CPlaylistEditDlg::OnUp() {
  int row = Rows()->GetNextItem(-1, LVNI_SELECTED);
  // Row 0 cannot move up; OnDown likewise stops at the last row.
  if (row > 0) SwapRows(row, row - 1);
}

void CPlaylistEditDlg::OnDown() {
  int row = Rows()->GetNextItem(-1, LVNI_SELECTED);
  if (row >= 0 && row + 1 < Rows()->GetItemCount()) SwapRows(row, row + 1);
}

void CPlaylistEditDlg::OnRowChanged(NMHDR*, LRESULT* result) {
  *result = 0;
  GetDlgItem(kDelete)->EnableWindow(Rows()->GetNextItem(-1, LVNI_SELECTED) >= 0);
}

void CPlaylistEditDlg::OnPreviewRow() {
  Guarded([&] {
    int row = Rows()->GetNextItem(-1, LVNI_SELECTED);
    if (row < 0) return;
    // Rows keep no tSong, so the song is reloaded by its id; nothing plays when the load returns
    // none.
    if (auto song = LoadSongById(m_pDb, m_pStorage, static_cast<LONG>(Rows()->GetItemData(row))))
      m_preview.Play(*song, this);
  });
}

void CPlaylistEditDlg::OnPreviewPick() {
  Guarded([&] {
    // The caret pick is previewed whether or not it is selected.
    int caret = Picks()->GetCaretIndex();
    if (caret < 0 || caret >= Picks()->GetCount()) return;
    m_preview.Play(*reinterpret_cast<tSong*>(Picks()->GetItemData(caret)), this);
  });
}

void CPlaylistEditDlg::OnStopPreview() { m_preview.Stop(); }

void CPlaylistEditDlg::OnOK() {
  m_preview.Stop();
  // The playlist is written whole or not at all: a failure part way leaves the rows as they were.
  bool written = false;
  // handled is false when RunRecorderGuarded returns false, and then no message is shown here.
  bool handled = RunRecorderGuarded([&] {
    // A transaction that cannot begin leaves written false.
    if (m_pDb->BeginTrans() <= 0) return;
    // An existing playlist's rows are deleted first, then re-added in row order.
    written = m_isNew || m_pDb->DeletePlaylistDetail(m_name) >= 0;
    for (int row = 0; written && row < Rows()->GetItemCount(); ++row) {
      LONG songId = static_cast<LONG>(Rows()->GetItemData(row));
      // For a new playlist the first row goes through AddSongToPlaylist and later rows are
      // appended; an existing playlist appends every row after the delete.
      int result = (row == 0 && m_isNew) ? m_pDb->AddSongToPlaylist(m_name, songId)
                                         : m_pDb->AppendPlaylistSong(m_name, songId);
      written = result > 0;
    }
    if (written) written = m_pDb->CommitTrans() > 0;
  });
  if (!written) {
    // Rolls back only while a transaction is still open, e.g. after a failed add.
    if (m_pDb->IsInTransaction()) m_pDb->Rollback();
    if (handled) {
      CString text;
      LONG code = m_pDb->GetLastError(text);
      CString message;
      message.Format("The playlist could not be saved; it was left as it was. Error message: %s (Code %ld).",
                     text.GetString(), static_cast<long>(code));
      AfxMessageBox(message, MB_OK | MB_ICONEXCLAMATION);
    }
    // The editor stays open with the user's picks: Save may be tried again, or Cancel chosen.
    return;
  }
  EndDialog(IDOK);
}

void CPlaylistEditDlg::OnCancel() {
  // An unchanged list closes at once; a changed one asks first, with No as the default.
  if (m_changed && AfxMessageBox(IDS_PLAYLIST_ABORT_ASK, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) return;
  m_preview.Stop();
  EndDialog(IDCANCEL);
}

void CPlaylistEditDlg::OnPrintReport() {
  Guarded([&] {
    tReportRequest request;
    // Index 1 of the report kind combo means Detail; any other selection means Summary.
    request.kind = static_cast<CComboBox*>(GetDlgItem(kReportKind))->GetCurSel() == 1 ? ReportKind::Detail
                                                                                         : ReportKind::Summary;
    request.title.Format("Report for playlist %s", m_name.GetString());
    request.secondHeading = GetRunningTimeText();
    request.playlist = true;
    // songs owns the loaded records until the report is written, and order holds the same pointers
    // in row order for WriteAndShowReport.
    std::vector<std::unique_ptr<tSong>> songs;
    std::vector<tSong*> order;
    for (int row = 0; row < Rows()->GetItemCount(); ++row) {
      auto song = std::make_unique<tSong>();
      if (song->Attach(m_pDb, m_pStorage) < 0) continue;
      const int loaded = song->LoadById(static_cast<LONG>(Rows()->GetItemData(row)));
      if (loaded == tSong::kLibraryUnreadable) {
        // A report without some of the list's songs would pass for the whole list.
        SayLibraryUnreadable(*m_pDb, "The songs of the play list " + m_name);
        return;
      }
      // Songs that are not found are left out, but the heading still shows the whole list's
      // running time.
      if (loaded <= 0) continue;
      order.push_back(song.get());
      songs.push_back(std::move(song));
    }
    WriteAndShowReport(request, order, m_databaseFolder);
  });
}

void CPlaylistEditDlg::OnDestroy() {
  // Stops the preview and frees the picks' tSongs before the window goes away.
  m_preview.Stop();
  ClearPicks();
  CDialog::OnDestroy();
}
