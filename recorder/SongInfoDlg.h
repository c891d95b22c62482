// "Enter Song Information": one song record field by field, to view (mode 0), edit (1) or complete
// a new song (2). For a new song OK only copies the checked fields into the record and the opener adds
// it; for a stored song OK also writes its row, and the dialog closes only once the row was written
// (a refused write is told in a box, the dialog keeps what was typed and the record stays as stored).
#pragma once

#include "platform/ui/Dialog.h"

class tQHDb;
class tSong;

class CSongInfoDlg : public CDialog {
 public:
  enum Mode { kView = 0, kEdit = 1, kNew = 2 };
  explicit CSongInfoDlg(tQHDb* db, CWnd* parent = nullptr);
  ~CSongInfoDlg() override;
  void SetSong(tSong* song, int mode);
  BOOL OnInitDialog() override;
  void OnOK() override;
  void LoadSongFields(int mode);
  static CString MediaPathText(tSong& song);
  // Copies the checked fields into the record (nothing for mode kView). Negative: refused (a message
  // was shown and the field has the focus).
  int SaveSong(int mode);
  double GetShownAccuracy() const { return m_accuracy; }

 protected:
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT kind);
  afx_msg void OnAdditionalGenres();
  afx_msg void OnEditPlaylists();
  afx_msg void OnCuePoints();
  afx_msg void OnLoadCoverArt();
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  int ReadFields(tSong& song);
  // OK of a stored song: the checked fields into a copy of the record, the copy's row written, and the
  // record takes the copy only then. Negative: refused or not written (a box said so).
  int SaveEdit();
  int Refuse(UINT field, const CString& text, bool selectText);
  bool CheckLength(UINT field, const CString& text, int limit);
  void Guarded(const std::function<void()>& work);

  tQHDb* m_pDb;
  tSong* m_pSong = nullptr;
  int m_mode = kView;
  LONG m_songId = 0;
  double m_accuracy = 0.0;
  HBRUSH m_red = nullptr, m_green = nullptr, m_yellow = nullptr;
};

// "Secondary Genres for Song": the song's further genres, edited in memory.
class CSecondaryGenresDlg : public CDialog {
 public:
  explicit CSecondaryGenresDlg(tQHDb* db, CWnd* parent = nullptr);
  BOOL OnInitDialog() override;
  void OnOK() override;

  BOOL m_readOnly = FALSE;
  CString m_primaryGenre;
  CString m_caption;
  CString m_heading;
  CStringArray m_genres;

 protected:
  afx_msg void OnAddGenre();
  afx_msg void OnDeleteGenre();
  DECLARE_MESSAGE_MAP()

 private:
  tQHDb* m_pDb;
};
