/*
 * Lists the saved playlists with their song counts, so the user or the remote can pick one.
 * m_names holds each row's playlist name in list order, so a row index maps straight to a name.
 * When reading fails, m_names is empty and the list holds only the failure text. OK, a
 * double-click and the remote's select key all go through OnOK, which fills m_listText and
 * m_result.
 */
#include "jukebox/app/dialogs/PlaylistChooserDlg.h"

#include "dblib/QHDb.h"
#include "jukebox/app/JukeboxIds.h"
#include "platform/core/StringTable.h"
#include "platform/ui/MessageBox.h"
#include "jukebox/app/dialogs/LibraryUnreadable.h"

namespace {
constexpr UINT kSelectAnItem = 61288;
constexpr int kPlaylistSizes = 6;
}  // namespace

BEGIN_MESSAGE_MAP(CPlaylistChooserDlg, CRemoteChooserDlg)
  ON_LBN_DBLCLK(CPlaylistChooserDlg::kList, OnOK)
END_MESSAGE_MAP()

CPlaylistChooserDlg::CPlaylistChooserDlg(tQHDb* database, CWnd* parent)
    : CRemoteChooserDlg(IDD, parent), m_database(database) {}

BOOL CPlaylistChooserDlg::OnInitDialog() {
  CRemoteChooserDlg::OnInitDialog();
  m_names.clear();
  if (m_database != nullptr) {
    // Each callback adds one row such as "Party - (12 Songs)" and pushes the bare name, keeping
    // rows and m_names aligned.
    const bool read =
        m_database->ReadCategoryCounts(kPlaylistSizes, nullptr, [&](const CString& name, const CString&, LONG count) {
          CString line;
          line.Format("%s - (%ld Songs)", name.GetString(), count);
          List()->AddString(line);
          m_names.push_back(name);
        });
    if (!read) {
      // Half a list is not the list: its text says why, and nothing of it can be chosen.
      List()->ResetContent();
      m_names.clear();
      List()->AddString(SayLibraryUnreadable(*m_database, "PlaylistChooser", "The saved play lists"));
    }
  }
  // Returning FALSE after GotoDlgCtrl keeps the focus on the list. With no names, TRUE leaves the
  // default focus.
  if (!m_names.empty()) {
    List()->SetCurSel(0);
    GotoDlgCtrl(List());
    return FALSE;
  }
  return TRUE;
}

void CPlaylistChooserDlg::OnOK() {
  const int row = List()->GetCurSel();
  // Rows past the end of m_names, such as the failure text, count as no selection.
  if (row < 0 || row >= static_cast<int>(m_names.size())) {
    AfxMessageBox(StringTableText(kSelectAnItem), MB_OK | MB_ICONEXCLAMATION);
    GotoDlgCtrl(List());
    return;
  }
  List()->GetText(row, m_listText);
  m_result = m_names[static_cast<size_t>(row)];
  EndDialog(IDOK);
}

void CPlaylistChooserDlg::OnRemoteKey(int key) {
  switch (key) {
    case kKeyUp: StepSelection(kList, -1); break;
    case kKeyDown: StepSelection(kList, 1); break;
    case kKeyExit: EndDialog(IDCANCEL); break;
    case kKeySelect: OnOK(); break;
    default: break;  // left and right do nothing here
  }
}
