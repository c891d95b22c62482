/*
 * Lets the user pick one genre from the library, with a check box for sorting by album. The genre
 * comes either from a list of every genre with its song count, or from shortcut buttons for the
 * genres with the most songs. OnInitDialog fills both from the database, and each control's entry
 * index maps to a genre in a parallel vector (m_shortcutGenres, m_genres). A shortcut sets
 * m_result itself and then goes through OnOK, which otherwise takes the list's selection.
 * OnRemoteKey maps remote-control keys onto these same handlers.
 */
#include "jukebox/app/dialogs/GenreChooserDlg.h"

#include "dblib/QHDb.h"
#include "dblib/TextUtil.h"
#include "jukebox/app/dialogs/LibraryUnreadable.h"

BEGIN_MESSAGE_MAP(CGenreChooserDlg, CRemoteChooserDlg)
  ON_COMMAND_RANGE(1005, 1010, OnShortcut)
  ON_BN_CLICKED(CGenreChooserDlg::kSortCheck, OnSortCheck)
END_MESSAGE_MAP()

CGenreChooserDlg::CGenreChooserDlg(tQHDb* database, CWnd* parent)
    : CRemoteChooserDlg(IDD, parent), m_database(database) {}

BOOL CGenreChooserDlg::OnInitDialog() {
  CRemoteChooserDlg::OnInitDialog();
  CheckDlgButton(kSortCheck, m_sortByAlbum ? BST_CHECKED : BST_UNCHECKED);
  FillShortcuts();
  FillGenreList();
  return TRUE;
}

void CGenreChooserDlg::FillShortcuts() {
  // Cleared first so a shortcut whose genre was not read does nothing in OnShortcut.
  m_shortcutGenres.clear();
  if (m_database == nullptr) return;
  // The genres with the most songs, one per shortcut. Only a list read whole is offered: a failed read
  // is said, and the shortcuts stay off then.
  std::vector<std::pair<CString, LONG>> rows;
  const bool read = m_database->ReadCategoryCounts(1, nullptr, [&](const CString& genre, const CString&, LONG count) {
    // Rows past the number of shortcut buttons are ignored, so rows never holds more entries than
    // kShortcuts.
    if (rows.size() < kShortcuts.size()) rows.emplace_back(genre, count);
  });
  if (!read) {
    SayLibraryUnreadable(*m_database, "GenreChooser", "The genres with the most songs");
    return;
  }
  // Buttons are changed only after the whole read succeeded; buttons beyond the rows read keep
  // their state from the dialog resource.
  for (size_t row = 0; row < rows.size(); ++row) {
    const auto& [genre, count] = rows[row];
    CString label;
    // For example, row 0 for "Rock" with 42 songs gives "&1: Rock\r\n(42 Songs)"; the single &
    // makes 1 the button's mnemonic.
    label.Format("&%d: %s\r\n(%ld Songs)", static_cast<int>(row + 1), DoubleAmpersands(genre).GetString(), count);
    CWnd* button = GetDlgItem(kShortcuts[row]);
    button->SetWindowText(label);
    button->EnableWindow(TRUE);
    // Pushed in button order, so index i here belongs to the button kShortcuts[i].
    m_shortcutGenres.push_back(genre);
  }
}

void CGenreChooserDlg::FillGenreList() {
  m_genres.clear();
  if (m_database == nullptr) return;
  const bool read = m_database->ReadCategoryCounts(0, nullptr, [&](const CString& genre, const CString&, LONG count) {
    CString line;
    line.Format("%s - (%ld Songs)", genre.GetString(), count);
    GenreList()->AddString(line);
    // OnOK uses a list entry's index as the m_genres index, so the two are filled together.
    m_genres.push_back(genre);
  });
  if (!read) {
    // Half a list is not the list: its text says why, and nothing of it can be chosen.
    GenreList()->ResetContent();
    m_genres.clear();
    GenreList()->AddString(SayLibraryUnreadable(*m_database, "GenreChooser", "The genres"));
  }
  // After a failed read m_genres is empty, so the error line is never selected and OnOK's range
  // check refuses it.
  if (!m_genres.empty()) GenreList()->SetCurSel(0);
}

int CGenreChooserDlg::ShortcutIndex(int controlId) {
  for (size_t index = 0; index < kShortcuts.size(); ++index)
    if (kShortcuts[index] == controlId) return static_cast<int>(index);
  return -1;
}

void CGenreChooserDlg::OnShortcut(UINT id) {
  const int index = ShortcutIndex(static_cast<int>(id));
  // Ids outside kShortcuts, or buttons past the genres actually read, do nothing.
  if (index < 0 || index >= static_cast<int>(m_shortcutGenres.size())) return;
  m_result = m_shortcutGenres[static_cast<size_t>(index)];
  OnOK();
}

void CGenreChooserDlg::OnSortCheck() { m_sortByAlbum = IsDlgButtonChecked(kSortCheck) == BST_CHECKED; }

void CGenreChooserDlg::OnOK() {
  // A non-empty m_result means a shortcut has already chosen; m_comboText is filled only on the
  // list path.
  if (m_result.IsEmpty()) {
    const int entry = GenreList()->GetCurSel();
    if (entry < 0 || entry >= static_cast<int>(m_genres.size())) return;
    m_result = m_genres[static_cast<size_t>(entry)];
    GenreList()->GetLBText(entry, m_comboText);
  }
  EndDialog(IDOK);
}

void CGenreChooserDlg::OnRemoteKey(int key) {
  const int focused = FocusedControlId();
  switch (key) {
    case kKeyUp: StepSelection(kGenreList, -1); break;
    case kKeyDown: StepSelection(kGenreList, 1); break;
    case kKeyLeft: PrevDlgCtrl(); break;
    case kKeyRight:
      if (focused != 0) NextDlgCtrl();
      break;
    case kKeyExit: EndDialog(IDCANCEL); break;
    case kKeySelect:
      // With a focused id of zero, Select has nothing to act on.
      if (focused == 0) break;
      if (ShortcutIndex(focused) >= 0) {
        OnShortcut(static_cast<UINT>(focused));
      } else if (focused == kSortCheck) {
        // CheckDlgButton sends no click notification, so the check is flipped by hand and
        // OnSortCheck is called to keep m_sortByAlbum in step.
        CheckDlgButton(kSortCheck, IsDlgButtonChecked(kSortCheck) == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
        OnSortCheck();
      } else {
        OnOK();
      }
      break;
    default: break;
  }
}
