// The administrator's main dialog: six function buttons with help texts that appear while the mouse is
// over them, the database folder and a status line.
#pragma once

#include <array>

#include "platform/ui/Dialog.h"
#include "widgets/HoverButton.h"

class CFileSteps;
namespace qh::ui {
class BusyRun;
}

class CAdminDlg : public CDialog {
 public:
  explicit CAdminDlg(const CString& databaseFolder, CWnd* parent = nullptr);

  static constexpr UINT kIconId = 128;  // the program's icon

  const CString& DatabaseFolder() const { return m_databaseFolder; }
  CString StatusText() const;
  // The file steps of the whole-file functions (tests make one of them fail).
  void SetFileSteps(CFileSteps* steps) { m_pSteps = steps; }

  // The engine version as the temporary workspace reports it; 0 when the check itself failed.
  static double GetDaoEngineVersion();

 protected:
  BOOL OnInitDialog() override;
  afx_msg void OnCheckDatabase();
  afx_msg void OnBackupDatabase();
  afx_msg void OnRepairDatabase();
  afx_msg void OnEraseDatabase();
  afx_msg void OnChangePrimaryLocation();
  afx_msg void OnUpdateStorage();
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT kind);
  afx_msg HCURSOR OnQueryDragIcon();
  DECLARE_MESSAGE_MAP()

 private:
  void SetStatus(const CString& text);
  void ShowFolder();
  void EnableFunctions(bool withDatabase);
  // Makes `folder` the library's: the setting first, then the folder shown and the functions that need a
  // database. False, after a box that says why, when the setting could not be written: the dialog then
  // keeps the folder it had.
  bool UseFolder(const CString& folder);
  CFileSteps& Steps() const;
  // After a check or repair: a stop said on standard error too, a close carried out.
  void EndRun(const qh::ui::BusyRun& run);

  CString m_databaseFolder;
  std::array<CHoverButton, 6> m_buttons;
  HICON m_hIcon = nullptr;
  CFileSteps* m_pSteps = nullptr;
};
