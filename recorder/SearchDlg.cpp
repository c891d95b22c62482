/*
 * Lists songs from the song database, either by a where text built from the search fields or by
 * the entries of one play list, and acts on the listed songs. Each row owns a tSong kept in
 * m_songs at the same index as the row, and the row's item data points at that song. View, edit,
 * delete, play, print and export all reach songs through that pairing. A column click re-runs the
 * kept where text with another order. Each handler's work runs through Guarded, so a failure ends
 * the dialog with IDCANCEL.
 */
#include "recorder/SearchDlg.h"

#include "dblib/QHDb.h"
#include "dblib/Storage.h"
#include "platform/core/CrtNumbers.h"
#include "platform/core/FileApi.h"
#include "platform/core/StringTable.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/WinApp.h"
#include "recorder/ExportDlg.h"
#include "recorder/HtmlReport.h"
#include "recorder/RecorderGuard.h"
#include "recorder/RecorderIds.h"
#include "recorder/SongCriteria.h"
#include "recorder/SongInfoDlg.h"

namespace {
constexpr UINT kName = 1030, kArtist = 1014, kAlbum = 1032, kLabel = 1025, kAttrib = 1184, kComm = 1015,
               kYears = 1033, kGenre = 1029, kPlaylist = 1193, kRotation = 1031, kSort = 1263, kStatus = 1232,
               kReportKind = 1095, kTitle = 1096;
// Added to the rotation box in this order; OnInitDialog and OnReset select index 0.
constexpr const char* kRotations[] = {"*ALL*", "GENERAL", "NEW", "HOT", "WARM", "COLD", "OLD", "CLASSIC", "DON'T PLAY"};

CString Text(CWnd* dialog, UINT id) {
  CString text;
  dialog->GetDlgItemText(static_cast<int>(id), text);
  return text;
}

// Only the text is set (mask LVCF_TEXT), so the column keeps its width; the const_cast is needed
// because LVCOLUMN's pszText is a non-const pointer.
void SetColumnHeading(CListCtrl* list, int column, const char* heading) {
  LVCOLUMN info{};
  info.mask = LVCF_TEXT;
  info.pszText = const_cast<char*>(heading);
  list->SetColumn(column, &info);
}
}  // namespace

BEGIN_MESSAGE_MAP(CSearchDlg, CDialog)
  ON_BN_CLICKED(1042, OnSearch)
  ON_BN_CLICKED(1230, OnReset)
  ON_BN_CLICKED(1045, OnView)
  ON_BN_CLICKED(1046, OnEdit)
  ON_BN_CLICKED(1153, OnDelete)
  ON_BN_CLICKED(1154, OnExport)
  ON_BN_CLICKED(1012, OnPlay)
  ON_BN_CLICKED(1013, OnStop)
  ON_BN_CLICKED(1094, OnPrint)
  ON_NOTIFY(NM_DBLCLK, 1041, OnDoubleClick)
  ON_NOTIFY(LVN_COLUMNCLICK, 1041, OnColumnClick)
  ON_WM_DESTROY()
  ON_MESSAGE(kMsgPreviewEvent, OnPreviewEvent)
END_MESSAGE_MAP()

CSearchDlg::CSearchDlg(tQHDb* db, tStorage* storage, const CString& databaseFolder, CWnd* parent)
    : CDialog(IDD_SEARCH, parent), m_pDb(db), m_pStorage(storage), m_databaseFolder(databaseFolder) {}

CSearchDlg::~CSearchDlg() = default;

void CSearchDlg::Guarded(const std::function<void()>& work) {
  if (!RunRecorderGuarded(work)) EndDialog(IDCANCEL);
}

// Returns null for -1 (what SelectedRow gives when no row is selected) and for any row past the
// end, so callers check for null instead of checking the range.
tSong* CSearchDlg::GetListedSong(int row) const {
  return row >= 0 && row < static_cast<int>(m_songs.size()) ? m_songs[static_cast<size_t>(row)].get() : nullptr;
}

BOOL CSearchDlg::OnInitDialog() {
  // The base class runs first so the dialog's controls exist before they are filled.
  CDialog::OnInitDialog();
  Guarded([&] {
    List()->SetExtendedStyle(LVS_EX_FULLROWSELECT);
    const UINT headings[] = {IDS_COL_NAME, IDS_COL_ARTIST, IDS_COL_ALBUM, IDS_COL_GENRE, IDS_COL_TRACK, IDS_COL_ID};
    const int widths[] = {200, 200, 200, 100, 75, 75};
    for (int column = 0; column < 6; ++column)
      List()->InsertColumn(column, StringTableText(headings[column]), LVCFMT_LEFT, widths[column]);
    FillReportKinds(static_cast<CComboBox*>(GetDlgItem(kReportKind)));
    auto* sorts = static_cast<CComboBox*>(GetDlgItem(kSort));
    for (int index = 0; index < kSearchSortCount; ++index) sorts->AddString(SearchSort(index).entry);
    sorts->SetCurSel(0);
    auto* rotations = static_cast<CComboBox*>(GetDlgItem(kRotation));
    for (const char* code : kRotations) rotations->AddString(code);
    rotations->SetCurSel(0);
    static_cast<CEdit*>(GetDlgItem(kYears))->LimitText(9);
    FillGenreCombo(m_pDb, static_cast<CComboBox*>(GetDlgItem(kGenre)), StringTableText(IDS_ALL));
    auto* playlists = static_cast<CComboBox*>(GetDlgItem(kPlaylist));
    playlists->AddString(StringTableText(IDS_ALL));
    // If the names cannot be read, the box is reset to just the all entry, so a partly read list
    // is never offered.
    if (!m_pDb->ReadPlaylistNames([&](const CString& name) { playlists->AddString(name); })) {
      playlists->ResetContent();
      playlists->AddString(StringTableText(IDS_ALL));
      SayLibraryUnreadable(*m_pDb, "The play lists");
    }
    playlists->SetCurSel(0);
  });
  return TRUE;
}

void CSearchDlg::ClearList() {
  // Rows go before the songs, so no row is left with item data pointing at a freed song.
  List()->DeleteAllItems();
  m_songs.clear();
}

// The columns a song's record gives (the fourth, track or play-list position, is the fill's own).
void CSearchDlg::ShowSongColumns(int row, const tSong& song) {
  List()->SetItemText(row, 0, song.SongName);
  List()->SetItemText(row, 1, song.SongArtist);
  List()->SetItemText(row, 2, song.SongAlbumName);
  List()->SetItemText(row, 3, song.SongPrimaryGenre);
}

void CSearchDlg::AddRow(std::unique_ptr<tSong> song, const CString& trackText) {
  // Rows are always added at the end, which keeps the row index equal to the song's index in
  // m_songs.
  int row = List()->InsertItem(List()->GetItemCount(), song->SongName);
  ShowSongColumns(row, *song);
  List()->SetItemText(row, 4, trackText);
  CString id;
  id.Format("%ld", static_cast<long>(song->SongID));
  List()->SetItemText(row, 5, id);
  // The pointer is taken before the move below; m_songs then owns the song for as long as the row
  // lists it.
  List()->SetItemData(row, reinterpret_cast<DWORD_PTR>(song.get()));
  m_songs.push_back(std::move(song));
}

void CSearchDlg::FinishFill() {
  SetDlgItemText(kStatus, StringTableFormat(IDS_DISPLAYED, static_cast<long>(m_songs.size())));
  if (!m_songs.empty()) {
    List()->SetFocus();
    List()->SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  }
}

void CSearchDlg::FillFromQuery(bool opened) {
  CRecorderWaitCursor wait;
  SetColumnHeading(List(), 4, "CD Track");
  ClearList();
  bool unreadable = !opened;
  if (opened) {
    List()->SetRedraw(FALSE);
    while (true) {
      auto song = std::make_unique<tSong>();
      song->Attach(m_pDb, m_pStorage);
      const LONG read = m_pDb->NextSong(song.get());
      // NextSong gives below 0 when the library is unreadable, 0 at the end and 1 or more for a
      // song; hitting the cap leaves the value of the last good read, so the songs already listed
      // stay.
      unreadable = read < 0;
      if (read < 1) break;
      if (static_cast<int>(m_songs.size()) >= kMaxListedSongs) {
        // Redraw comes back on before the message box, so the rows filled so far show behind it.
        List()->SetRedraw(TRUE);
        AfxMessageBox(StringTableFormat(IDS_TOO_MANY_SONGS, static_cast<long>(kMaxListedSongs)), MB_OK | MB_ICONEXCLAMATION);
        break;
      }
      CString track;
      track.Format("%d", static_cast<int>(song->SongCdTrack));
      AddRow(std::move(song), track);
    }
    List()->SetRedraw(TRUE);
  }
  // Half the songs found are not what was searched for: none is listed (nor reported), and the box says why.
  if (unreadable) {
    ClearList();
    SayLibraryUnreadable(*m_pDb, "The songs found");
  }
  // Only a list that was opened is closed.
  if (opened) m_pDb->CloseSongList();
  // Marks the list as a query result, which is what lets OnColumnClick sort it.
  m_listsPlaylist = false;
  FinishFill();
}

void CSearchDlg::ListPlaylist(const CString& playlist) {
  CRecorderWaitCursor wait;
  SetColumnHeading(List(), 4, "Sequence");
  ClearList();
  std::vector<std::pair<LONG, SHORT>> entries;
  // read starts at 1 when the play list opened and at -1 when it did not; a failed open then lists
  // nothing and reports the list as unreadable.
  int read = m_pDb->OpenPlaylistSongs(playlist) != 0 ? 1 : -1;
  LONG listed = 0;
  SHORT position = 0;
  while (read > 0 && (read = m_pDb->NextPlaylistSong(listed, position)) > 0) entries.emplace_back(listed, position);
  m_pDb->ClosePlaylistSongs();
  for (auto [songId, sequence] : entries) {
    if (read < 0) break;
    if (static_cast<int>(m_songs.size()) >= kMaxListedSongs) {
      AfxMessageBox(StringTableFormat(IDS_TOO_MANY_SONGS, static_cast<long>(kMaxListedSongs)), MB_OK | MB_ICONEXCLAMATION);
      break;
    }
    auto song = std::make_unique<tSong>();
    song->Attach(m_pDb, m_pStorage);
    const int loaded = song->LoadById(songId);
    // An unreadable library stops the loop at the next entry; any other result of 0 or less just
    // skips that entry.
    if (loaded == tSong::kLibraryUnreadable) read = -1;
    if (loaded <= 0) continue;
    CString text;
    text.Format("%hd", sequence);
    AddRow(std::move(song), text);
  }
  if (read < 0) {
    ClearList();
    SayLibraryUnreadable(*m_pDb, "The play list " + playlist);
  }
  m_listsPlaylist = true;
  FinishFill();
}

void CSearchDlg::OnSearch() {
  Guarded([&] {
    // A chosen play list other than the all entry takes precedence, and the other search fields
    // are ignored.
    CString playlist = Text(this, kPlaylist);
    if (!playlist.IsEmpty() && playlist != StringTableText(IDS_ALL)) {
      ListPlaylist(playlist);
      return;
    }
    tSearchCriteria criteria;
    criteria.name = Text(this, kName);
    criteria.artist = Text(this, kArtist);
    criteria.album = Text(this, kAlbum);
    criteria.label = Text(this, kLabel);
    criteria.attributes = Text(this, kAttrib);
    criteria.comments = Text(this, kComm);
    criteria.genre = Text(this, kGenre);
    criteria.rotation = Text(this, kRotation);
    criteria.years = Text(this, kYears);
    bool badYears = false;
    CString where = BuildSearchWhere(criteria, badYears);
    // On bad years the previous where text and list are kept, and focus goes to the years field.
    if (badYears) {
      AfxMessageBox(IDS_BAD_YEARS, MB_OK | MB_ICONEXCLAMATION);
      GotoDlgCtrl(GetDlgItem(kYears));
      return;
    }
    // Kept for column clicks, and the sort description for the printed report.
    m_where = where;
    const tSongSort& sort = SearchSort(static_cast<CComboBox*>(GetDlgItem(kSort))->GetCurSel());
    m_sortDescription = sort.description;
    FillFromQuery(m_pDb->OpenSongListByPrimaryGenre(m_where, sort.order) != 0);
  });
}

void CSearchDlg::OnColumnClick(NMHDR* header, LRESULT* result) {
  *result = 0;
  // A play-list listing keeps its sequence order, and an empty list has nothing to sort.
  if (m_listsPlaylist || m_songs.empty()) return;
  int column = reinterpret_cast<NMLISTVIEW*>(header)->iSubItem;
  // The kept where text may name the primary genre (B.SongGenre): it is always run again through the
  // query that made it, so every column sorts the same rows.
  Guarded([&] { FillFromQuery(m_pDb->OpenSongListByPrimaryGenre(m_where, ColumnOrder(column)) != 0); });
}

void CSearchDlg::OnReset() {
  // The sort choice is left as it is, and the listed songs stay.
  for (UINT id : {kReportKind, kRotation, kGenre, kPlaylist}) static_cast<CComboBox*>(GetDlgItem(id))->SetCurSel(0);
  for (UINT id : {kName, kArtist, kAlbum, kLabel, kAttrib, kComm, kYears, kTitle}) SetDlgItemText(id, "");
}

// The first selected row, or -1 when none is selected.
int CSearchDlg::SelectedRow() { return List()->GetNextItem(-1, LVNI_SELECTED); }

void CSearchDlg::OpenSong(int mode) {
  // The row is taken before the dialog opens, so an edit refreshes the row that was selected then.
  int row = SelectedRow();
  tSong* song = GetListedSong(row);
  if (song == nullptr) return;
  Guarded([&] {
    CSongInfoDlg info(m_pDb, this);
    info.SetSong(song, mode);
    // An edit's OK comes only once the dialog has written the row.
    if (info.DoModal() == IDOK && mode == CSongInfoDlg::kEdit) ShowSongColumns(row, *song);
  });
}

void CSearchDlg::OnView() { OpenSong(CSongInfoDlg::kView); }
void CSearchDlg::OnEdit() { OpenSong(CSongInfoDlg::kEdit); }

void CSearchDlg::OnDoubleClick(NMHDR*, LRESULT* result) {
  *result = 0;
  OnView();
}

void CSearchDlg::OnDelete() {
  int row = SelectedRow();
  tSong* song = GetListedSong(row);
  if (song == nullptr) return;
  Guarded([&] {
    // No is the default button, so an accidental Enter deletes nothing.
    if (AfxMessageBox(IDS_DELETE_SONG_ASK, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) return;
    // A non-zero result is shown to the user, and the row and its song stay.
    int result = song->Delete();
    if (result != 0) {
      AfxMessageBox(StringTableFormat(IDS_DELETE_SONG_FAILED, result), MB_OK | MB_ICONEXCLAMATION);
      return;
    }
    List()->DeleteItem(row);
    // Erasing at the same index as the row keeps rows and m_songs aligned.
    m_songs.erase(m_songs.begin() + row);
  });
}

void CSearchDlg::OnPlay() {
  tSong* song = GetListedSong(SelectedRow());
  if (song != nullptr) Guarded([&] { m_preview.Play(*song, this); });
}

void CSearchDlg::OnStop() { m_preview.Stop(); }

LRESULT CSearchDlg::OnPreviewEvent(WPARAM, LPARAM) {
  int happened = m_preview.TakeEvents();
  // Event 2 pauses the preview; only event 1 moves on to the next row.
  if (happened == 2) m_preview.Pause();
  if (happened != 1 || m_songs.empty()) return 0;
  // Previews run on through the list: the next row, after the last one the first.
  int next = SelectedRow() + 1;
  if (next >= static_cast<int>(m_songs.size())) next = 0;
  List()->SetItemState(next, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  List()->EnsureVisible(next, FALSE);
  OnPlay();
  return 0;
}

void CSearchDlg::OnPrint() {
  Guarded([&] {
    tReportRequest request;
    // Index 1 of the report box is the detail report; every other choice prints the summary.
    request.kind = static_cast<CComboBox*>(GetDlgItem(kReportKind))->GetCurSel() == 1 ? ReportKind::Detail
                                                                                         : ReportKind::Summary;
    request.title = Text(this, kTitle);
    // The description is the one from the last search; column clicks do not change it.
    request.secondHeading = m_sortDescription;
    std::vector<tSong*> rows;
    // Rows are read in their displayed order, so the report follows the current sort.
    for (int row = 0; row < List()->GetItemCount(); ++row)
      rows.push_back(reinterpret_cast<tSong*>(List()->GetItemData(row)));
    WriteAndShowReport(request, rows, m_databaseFolder);
  });
}

void CSearchDlg::OnExport() {
  Guarded([&] {
    std::vector<tSong*> mp3;
    for (int row = 0; row < List()->GetItemCount(); ++row) {
      auto* song = reinterpret_cast<tSong*>(List()->GetItemData(row));
      // Only songs with compression code 'M' or 'R' are passed to the export dialog.
      if (song->SongCompression == 'M' || song->SongCompression == 'R') mp3.push_back(song);
    }
    CExportDlg exporter(std::move(mp3), this);
    exporter.DoModal();
  });
}

void CSearchDlg::OnDestroy() {
  // The preview is stopped first, so playback does not carry on once the dialog is gone.
  m_preview.Stop();
  CDialog::OnDestroy();
}
