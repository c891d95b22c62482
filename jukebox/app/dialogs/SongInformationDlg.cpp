/*
 * Shows one song's descriptive fields in a modal form and reads them back into public members for
 * the caller. OnInitDialog fills the type list from the database, selecting the caller's current
 * type, and enables the do-not-compress box only when the caller offers it. DoDataExchange moves
 * the text, date and check values between controls and members, reading the type only on the way
 * out. OnOK checks that name and artist are non-empty, then runs DDX validation, then the caller's
 * optional save callback. A non-empty result from the callback is shown in a box and the dialog
 * stays open.
 */
#include "jukebox/app/dialogs/SongInformationDlg.h"

#include "dblib/QHDb.h"
#include "jukebox/app/JukeboxIds.h"
#include "jukebox/app/dialogs/LibraryUnreadable.h"
#include "platform/core/StringTable.h"
#include "platform/ui/MessageBox.h"

namespace {
constexpr UINT kNameRequired = 61249, kArtistRequired = 61250;
}

CSongInformationDlg::CSongInformationDlg(tQHDb* database, CWnd* parent) : CDialog(IDD, parent), m_database(database) {}

BOOL CSongInformationDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  FillTypes();
  GetDlgItem(kDoNotCompress)->EnableWindow(m_offerDoNotCompress);
  return TRUE;
}

void CSongInformationDlg::FillTypes() {
  int remembered = -1;
  if (m_database != nullptr) {
    // Any non-positive open result maps to -1. The loop is then skipped and the unreadable-library
    // box is shown, the same as for a failure part way through.
    int read = m_database->OpenSongTypes(nullptr) > 0 ? 1 : -1;
    CString code, description;
    SHORT minBpm = 0, maxBpm = 0;
    LONG reserved = 0;
    // The loop stops on 0 (end of list) or a negative value (read failure). Either way, `read`
    // keeps that value for the check below.
    while (read > 0 && (read = m_database->NextSongType(code, description, minBpm, maxBpm, reserved)) > 0) {
      const int entry = Types()->AddString(code);
      // Only the first case-insensitive match is remembered, so when codes repeat, the earliest
      // row is selected.
      if (remembered < 0 && code.CompareNoCase(m_currentType) == 0) remembered = entry;
    }
    // The types are not offered as none: the box says why; the song keeps the type it has.
    if (read < 0) SayLibraryUnreadable(*m_database, "SongInformation", "The song types");
    m_database->CloseSongTypes();
  }
  // With no match the first row is chosen. An empty list, such as after an unreadable library,
  // gets no selection at all.
  if (remembered >= 0)
    Types()->SetCurSel(remembered);
  else if (Types()->GetCount() > 0)
    Types()->SetCurSel(0);
}

void CSongInformationDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Text(dx, kName, m_name);
  DDV_MaxChars(dx, m_name, kNameLimit);
  DDX_Text(dx, kArtist, m_artist);
  DDV_MaxChars(dx, m_artist, kArtistLimit);
  DDX_Text(dx, kAlbum, m_album);
  DDV_MaxChars(dx, m_album, kAlbumLimit);
  DDX_Text(dx, kNotes, m_notes);
  DDV_MaxChars(dx, m_notes, kNotesLimit);
  // On load this is skipped, so the selection FillTypes made is not overwritten from `m_type`.
  if (dx->m_bSaveAndValidate) {
    DDX_CBString(dx, kType, m_type);
    DDV_MaxChars(dx, m_type, kTypeLimit);
  }
  DDX_DateTimeCtrl(dx, kDate, m_date);
  DDX_Check(dx, kDoNotCompress, m_doNotCompress);
}

// Reads the control's text directly, because the members are not refreshed until UpdateData. Focus
// moves to the empty control so it can be typed straight away.
bool CSongInformationDlg::Require(int id, UINT message) {
  CString text;
  GetDlgItemText(id, text);
  if (!text.IsEmpty()) return true;
  AfxMessageBox(StringTableText(message), MB_OK | MB_ICONEXCLAMATION);
  GotoDlgCtrl(GetDlgItem(id));
  return false;
}

void CSongInformationDlg::OnOK() {
  // The required-field checks come before UpdateData, so a missing name is reported on its own,
  // ahead of any length message. Short-circuiting means only the first empty field is reported.
  if (!Require(kName, kNameRequired) || !Require(kArtist, kArtistRequired)) return;
  if (!UpdateData(TRUE)) return;
  if (m_save) {
    // A person is at the dialog: the failure is said here whether or not the log's boxes are on.
    const CString failure = m_save();
    if (!failure.IsEmpty()) {
      AfxMessageBox(failure, MB_OK | MB_ICONEXCLAMATION);
      return;
    }
  }
  EndDialog(IDOK);
}
