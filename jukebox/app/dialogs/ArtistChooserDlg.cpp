#include "jukebox/app/dialogs/ArtistChooserDlg.h"

#include "dblib/QHDb.h"
#include "jukebox/app/JukeboxIds.h"
#include "jukebox/app/dialogs/LibraryUnreadable.h"
#include "platform/core/Cp1252.h"
#include "platform/core/StringTable.h"

namespace {
constexpr UINT kArtistCaption = 61406, kAlbumCaption = 61405;

// A letter button has the names that begin with its letter, accented or not ("\xC9dith" under E,
// "\xD8rjan" under O). "NUM" has the names that begin with no letter: digits, punctuation, signs.
// The filing is done here rather than by a pattern of the query, which knows no base letters.
char FiledUnder(const CString& name) { return name.IsEmpty() ? '\0' : Cp1252BaseLetter(static_cast<unsigned char>(name[0])); }
}  // namespace

BEGIN_MESSAGE_MAP(CArtistChooserDlg, CRemoteChooserDlg)
  ON_COMMAND_RANGE(CArtistChooserDlg::kFirstLetter, CArtistChooserDlg::kNumbers, OnLetter)
  ON_BN_CLICKED(CArtistChooserDlg::kAlbumCheck, OnAlbumCheck)
  ON_LBN_DBLCLK(CArtistChooserDlg::kList, OnOK)
END_MESSAGE_MAP()

CArtistChooserDlg::CArtistChooserDlg(tQHDb* database, CWnd* parent)
    : CRemoteChooserDlg(IDD, parent), m_database(database) {}

BOOL CArtistChooserDlg::OnInitDialog() {
  CRemoteChooserDlg::OnInitDialog();
  SetWindowText(StringTableText(m_mode == kAlbums ? kAlbumCaption : kArtistCaption));
  CheckDlgButton(kAlbumCheck, m_album ? BST_CHECKED : BST_UNCHECKED);
  return TRUE;
}

void CArtistChooserDlg::OnLetter(UINT id) {
  m_filter = id == kNumbers ? CString("9") : CString(static_cast<char>('A' + (id - kFirstLetter)));
  Refill();
}

void CArtistChooserDlg::OnAlbumCheck() { m_album = IsDlgButtonChecked(kAlbumCheck) == BST_CHECKED; }

void CArtistChooserDlg::Refill() {
  List()->ResetContent();
  m_names.clear();
  m_rows = 0;
  if (m_database == nullptr) return;
  const bool albums = m_mode == kAlbums;
  const bool others = m_filter == "9";
  const char letter = others ? '\0' : m_filter[0];
  const bool read = m_database->ReadCategoryCounts(
      albums ? 5 : 3, "@", [&](const CString& name, const CString& artist, LONG count) {
        if (FiledUnder(name) != letter) return;
        CString line;
        if (albums)
          line.Format("%s (%s) - %ld Songs", name.GetString(), artist.GetString(), count);
        else
          line.Format("%s - (%ld Songs)", name.GetString(), count);
        List()->AddString(line);
        m_names.push_back(name);
        ++m_rows;
      });
  if (!read) {
    // Half a list is not the list: its text says why, and nothing of it can be chosen.
    List()->ResetContent();
    m_names.clear();
    m_rows = 0;
    List()->AddString(SayLibraryUnreadable(*m_database, "ArtistChooser", albums ? "The albums" : "The artists"));
  }
  if (m_rows > 0) {
    List()->SetCurSel(0);
    List()->SetFocus();
  }
}

void CArtistChooserDlg::OnOK() {
  const int row = List()->GetCurSel();
  if (row < 0 || row >= static_cast<int>(m_names.size())) return;
  m_result = m_names[static_cast<size_t>(row)];
  EndDialog(IDOK);
}

void CArtistChooserDlg::OnRemoteKey(int key) {
  switch (key) {
    case kKeyUp: StepSelection(kList, -1); break;
    case kKeyDown: StepSelection(kList, 1); break;
    case kKeyLeft: PrevDlgCtrl(); break;
    case kKeyRight:
      if (FocusedControlId() == kList)
        GotoDlgCtrl(GetDlgItem(kFirstLetter));
      else if (FocusedControlId() != 0)
        NextDlgCtrl();
      break;
    case kKeyExit: EndDialog(IDCANCEL); break;
    case kKeySelect: {
      const int focused = FocusedControlId();
      if (focused == 0) break;
      if (focused >= kFirstLetter && focused <= kNumbers) {
        OnLetter(static_cast<UINT>(focused));
      } else if (focused == kAlbumCheck) {
        CheckDlgButton(kAlbumCheck, IsDlgButtonChecked(kAlbumCheck) == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
        OnAlbumCheck();
      } else {
        OnOK();
      }
      break;
    }
    default: break;
  }
}
