// "Song Information" (dialog 188): the descriptive fields of one song, filled and read back by the
// caller. Name and artist are required. "Save" runs the caller's save while the dialog is still open:
// a save that failed is told in a box and the dialog stays with what was typed.
#pragma once

#include <functional>

#include "platform/core/DateTime.h"
#include "platform/ui/Dialog.h"

class tQHDb;

class CSongInformationDlg : public CDialog {
 public:
  static constexpr UINT IDD = 188;
  static constexpr int kName = 1047, kArtist = 1042, kAlbum = 1043, kNotes = 1044, kType = 1011, kDate = 1048,
                       kDoNotCompress = 1102;
  static constexpr int kNameLimit = 80, kArtistLimit = 80, kAlbumLimit = 80, kNotesLimit = 255, kTypeLimit = 40;

  explicit CSongInformationDlg(tQHDb* database, CWnd* parent = nullptr);
  BOOL OnInitDialog() override;
  void OnOK() override;

  CString m_name, m_artist, m_album, m_notes;
  CString m_type;  // the chosen song type code after IDOK
  COleDateTime m_date = COleDateTime::GetCurrentTime();
  BOOL m_doNotCompress = FALSE;
  // From the caller: the song's present type code and whether it may stay uncompressed.
  CString m_currentType;
  BOOL m_offerDoNotCompress = FALSE;
  // Run on "Save" with the members read: empty when stored, else the words the box shows. None: the
  // dialog only reads the fields back.
  std::function<CString()> m_save;

 protected:
  void DoDataExchange(CDataExchange* dx) override;

 private:
  void FillTypes();
  bool Require(int id, UINT message);
  CComboBox* Types() { return static_cast<CComboBox*>(GetDlgItem(kType)); }

  tQHDb* m_database;
};
