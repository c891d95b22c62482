/*
 * Two dialogs over the playlist names. CPlaylistSelectDlg fills a combo box from the database. It
 * ends with IDOK after the user picks an existing name to edit or gives a valid new name, and
 * GetChoice then returns the name and isNew. Deleting a playlist, and every failure, end it with
 * IDCANCEL. CSongPlaylistsDlg works only on arrays its caller fills before DoModal: m_all minus
 * m_members forms the Available box, selected entries move between the two boxes, and OK copies
 * the Member Of box back into m_members.
 */
#include "recorder/PlaylistSelectDlg.h"

#include "dblib/QHDb.h"
#include "platform/core/StringTable.h"
#include "platform/ui/MessageBox.h"
#include "recorder/RecorderGuard.h"
#include "recorder/RecorderIds.h"
#include "recorder/SongCriteria.h"
#include "recorder/SongPicks.h"

namespace {
constexpr UINT kNames = 1193, kNewName = 1245, kCreate = 1092;
constexpr UINT kMemberOf = 1243, kAvailable = 1242, kSongText = 1013, kGenreText = 1244;
}  // namespace

BEGIN_MESSAGE_MAP(CPlaylistSelectDlg, CDialog)
  ON_BN_CLICKED(1046, OnEdit)
  ON_BN_CLICKED(1052, OnDelete)
  ON_BN_CLICKED(1092, OnCreate)
  ON_EN_CHANGE(1245, OnNameChanged)
END_MESSAGE_MAP()

CPlaylistSelectDlg::CPlaylistSelectDlg(tQHDb* db, CWnd* parent) : CDialog(IDD_PLAYLIST_SELECT, parent), m_pDb(db) {}

BOOL CPlaylistSelectDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // A failure inside the guarded work, where RunRecorderGuarded returns false, also cancels the
  // dialog.
  if (!RunRecorderGuarded([&] {
        // Half the names is not the list, and a name missing from it could be made again over its list:
        // said, and the choice closes.
        if (!m_pDb->ReadPlaylistNames([&](const CString& name) { Names()->AddString(name); })) {
          SayLibraryUnreadable(*m_pDb, "The play lists");
          EndDialog(IDCANCEL);
          return;
        }
        // The first name is preselected so Enter opens something without a click; an empty library
        // leaves no selection, and OnEdit then does nothing.
        if (Names()->GetCount() > 0) Names()->SetCurSel(0);
        // Create stays disabled until OnNameChanged sees text in the new-name box.
        GetDlgItem(kCreate)->EnableWindow(FALSE);
      }))
    EndDialog(IDCANCEL);
  return TRUE;
}

void CPlaylistSelectDlg::OnNameChanged() {
  CString name;
  GetDlgItemText(kNewName, name);
  GetDlgItem(kCreate)->EnableWindow(!name.IsEmpty());
}

void CPlaylistSelectDlg::OnOK() {
  CString name;
  GetDlgItemText(kNewName, name);
  if (!name.IsEmpty()) OnCreate();
  else OnEdit();
}

void CPlaylistSelectDlg::OnEdit() {
  int selected = Names()->GetCurSel();
  // With no selection the dialog simply stays open.
  if (selected < 0) return;
  Names()->GetLBText(selected, m_choice);
  m_isNew = FALSE;
  EndDialog(IDOK);
}

void CPlaylistSelectDlg::OnDelete() {
  int selected = Names()->GetCurSel();
  if (selected < 0) return;
  CString name;
  Names()->GetLBText(selected, name);
  // MB_DEFBUTTON2 makes No the default, so a stray Enter keeps the playlist.
  if (AfxMessageBox(StringTableFormat(IDS_PLAYLIST_DELETE_ASK, name.GetString()), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) !=
      IDYES)
    return;
  // Deleted or not, the selection closes without opening the editor; a refusal is said first.
  RunRecorderGuarded([&] {
    // A negative result is a refusal, and its reason comes from the database's last error.
    if (m_pDb->DeletePlaylist(name) >= 0) return;
    CString reason;
    m_pDb->GetLastError(reason);
    AfxMessageBox(StringTableFormat(IDS_PLAYLIST_NOT_DELETED, name.GetString(), reason.GetString()),
                  MB_OK | MB_ICONEXCLAMATION);
  });
  // Cancel tells the caller there is nothing to edit.
  EndDialog(IDCANCEL);
}

void CPlaylistSelectDlg::OnCreate() {
  CString name;
  GetDlgItemText(kNewName, name);
  auto refuse = [this](const CString& text) {
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    GotoDlgCtrl(GetDlgItem(kNewName));
  };
  // The checks run in order: empty, forbidden characters, then an existing name. Each refusal
  // shows its message and puts focus back on the name box so the user can correct it.
  if (name.IsEmpty()) return refuse(StringTableText(IDS_REQUIRED));
  if (HasForbiddenCharacter(name)) return refuse(StringTableText(IDS_BAD_CHARACTERS));
  // FindStringExact from -1 searches the whole list and ignores case, so "Rock" is refused when
  // "rock" exists.
  if (Names()->FindStringExact(-1, name) >= 0) return refuse(StringTableFormat(IDS_PLAYLIST_EXISTS, name.GetString()));
  m_choice = name;
  m_isNew = TRUE;
  EndDialog(IDOK);
}

BEGIN_MESSAGE_MAP(CSongPlaylistsDlg, CDialog)
  ON_BN_CLICKED(1189, OnAdd)
  ON_BN_CLICKED(1190, OnRemove)
  ON_LBN_DBLCLK(1242, OnAdd)
  ON_LBN_DBLCLK(1243, OnRemove)
END_MESSAGE_MAP()

CSongPlaylistsDlg::CSongPlaylistsDlg(CWnd* parent) : CDialog(IDD_SONG_PLAYLISTS, parent) {}

BOOL CSongPlaylistsDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  auto* members = static_cast<CListBox*>(GetDlgItem(kMemberOf));
  auto* available = static_cast<CListBox*>(GetDlgItem(kAvailable));
  for (INT_PTR index = 0; index < m_members.GetSize(); ++index) members->AddString(m_members[index]);
  for (INT_PTR index = 0; index < m_all.GetSize(); ++index) {
    bool member = false;
    // The inner loop stops at the first match, and names in m_all equal to a member are left out
    // of Available.
    for (INT_PTR j = 0; j < m_members.GetSize() && !member; ++j) member = m_members[j] == m_all[index];
    if (!member) available->AddString(m_all[index]);
  }
  SetDlgItemText(kSongText, m_heading);
  SetDlgItemText(kGenreText, m_genre);
  CString caption;
  if (m_readOnly) {
    // Add, Remove and OK are disabled, but the double-click entries in the message map still reach
    // OnAdd and OnRemove, so Move and OnOK check m_readOnly themselves.
    for (UINT id : {1189u, 1190u, static_cast<UINT>(IDOK)}) GetDlgItem(static_cast<int>(id))->EnableWindow(FALSE);
    caption.Format("View playlists for song %ld (READ-ONLY)", static_cast<long>(m_songId));
  } else {
    caption.Format("Choose playlists for song %ld", static_cast<long>(m_songId));
  }
  SetWindowText(caption);
  return TRUE;
}

void CSongPlaylistsDlg::Move(UINT fromId, UINT toId) {
  if (m_readOnly) return;
  auto* from = static_cast<CListBox*>(GetDlgItem(fromId));
  auto* to = static_cast<CListBox*>(GetDlgItem(toId));
  // Walking from the end keeps the indexes still to visit valid as selected entries are deleted;
  // GetSel is positive only for selected items.
  for (int index = from->GetCount() - 1; index >= 0; --index) {
    if (from->GetSel(index) <= 0) continue;
    CString text;
    from->GetText(index, text);
    to->AddString(text);
    from->DeleteString(static_cast<UINT>(index));
  }
}

void CSongPlaylistsDlg::OnAdd() { Move(kAvailable, kMemberOf); }
void CSongPlaylistsDlg::OnRemove() { Move(kMemberOf, kAvailable); }

void CSongPlaylistsDlg::OnOK() {
  if (m_readOnly) return;
  auto* members = static_cast<CListBox*>(GetDlgItem(kMemberOf));
  // m_members is rebuilt from the box's current order and replaces what the caller passed in.
  m_members.RemoveAll();
  for (int index = 0; index < members->GetCount(); ++index) {
    CString text;
    members->GetText(index, text);
    m_members.Add(text);
  }
  EndDialog(IDOK);
}
