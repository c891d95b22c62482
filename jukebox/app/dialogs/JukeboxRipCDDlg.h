// "Rip from audio CD" (dialog 189): identifies the disc in the drive (the embedded album database,
// then a CDDB server), lets the user pick tracks, artist, album and genre, and rips the picked tracks
// into temporary WAV files through the CD-extraction control. The whole tracks are kept however the run
// ends (RipRun, shared with the recorder); the caller stores them as songs.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "jukebox/services/JukeboxMessages.h"
#include "platform/ui/Dialog.h"
#include "recorder/capture/ACD.h"
#include "recorder/capture/CddbClient.h"
#include "recorder/capture/MciCdAudio.h"
#include "recorder/capture/RippedSongs.h"

class tQHDb;
class tQHFRDb;
class tStorage;


class CJukeboxRipCDDlg : public CDialog, public ICddbView {
 public:
  static constexpr UINT IDD = 189;
  static constexpr int kTracks = 1050, kArtist = 1042, kAlbum = 1043, kGenre = 1011, kSelectAll = 1052,
                       kClearAll = 1053, kRip = 1054, kTrackProgress = 1055, kTotalProgress = 1056,
                       kExtraction = 1057, kStatus = 1058, kVersion = 1059;
  static constexpr UINT kVersionBitmap = 222;
  static constexpr UINT_PTR kTimer = 1;
  static constexpr const char* kHelloAddress = "rip@quaverhouse.example";

  CJukeboxRipCDDlg(tQHDb* songDb, tStorage* storage, tQHFRDb* albumDb, CWnd* parent = nullptr);
  ~CJukeboxRipCDDlg() override;
  BOOL OnInitDialog() override;

  // The mode text's class: 0 unknown, 1 no usable CD, 2 paused, 3 playing, 4 seeking, 5 stopped.
  static int ModeClass(const CString& mode);

  // From the caller.
  CString m_workFolder;
  CString m_cddbServer;
  std::vector<CString> m_genres;
  CString m_version = "4.0.0";

  // For the caller once the dialog has ended.
  std::vector<CString> m_titles;
  std::vector<CString> m_extended;
  CString m_artist, m_album, m_genre;
  DWORD m_discId = 0;
  CString m_category;
  CString m_upc;

  // The whole tracks with the names of their list entries, for storing, and how the run ended.
  RippedDisc Ripped() const;
  RipEnd HowRipEnded() const { return m_run.HowEnded(); }
  void OnCancel() override;

  // ICddbView.
  HWND CddbWindow() override { return m_hWnd; }
  void SetCddbStatus(const CString& text) override;
  void ShowCddbWarning(const CString& text) override;
  void ClearTrackList() override;
  void AddTrackListEntry(const CString& entry) override;
  void SetAlbumArtist(const CString& album, const CString& artist) override;
  void SelectGenre(const CString& genre) override;
  int ChooseAlbum(const std::vector<CString>& lines) override;
  void CancelForCddb() override;

 protected:
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnSelectAll();
  afx_msg void OnClearAll();
  afx_msg void OnSelectionChange();
  afx_msg void OnVersion();
  afx_msg void OnRip();
  afx_msg LRESULT OnConnected(WPARAM, LPARAM connection);
  afx_msg LRESULT OnReply(WPARAM, LPARAM result);
  afx_msg LRESULT OnNextTrack(WPARAM, LPARAM);
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  bool OpenDrive();
  // A disc seen for the first time: its identity, UPC and table of contents, then its names.
  void IdentifyDisc(const CString& identity);
  void ShowExistingSongs();
  void ForgetDisc();
  bool PrepareExtraction();
  void ReportExtractionError(int code);
  void EndWith(int result);
  void StopDrive();
  void MciError();
  void KeepResults();
  // The track before has ended; false when the run cannot go on (the dialog has ended).
  bool FinishTrack();
  // Stops the extraction, keeps the whole tracks and the names, and ends the dialog (IDOK only when
  // every chosen track was tried).
  void EndRun(RipEnd how);
  CListBox* Tracks() { return static_cast<CListBox*>(GetDlgItem(kTracks)); }
  CComboBox* Genres() { return static_cast<CComboBox*>(GetDlgItem(kGenre)); }

  tQHDb* m_songDb;
  tStorage* m_storage;
  tQHFRDb* m_albumDb;
  CMciCdAudio m_mci;
  CACD m_extraction;
  std::unique_ptr<CCddbClient> m_cddb;
  char m_driveLetter = 0;
  int m_driveIndex = 0;
  CString m_lastIdentity;
  bool m_inTimer = false;
  bool m_noMatch = false;
  bool m_ripping = false;
  int m_nextTrack = 0;
  int m_rippedCount = 0;
  int m_selectedCount = 0;
  LONG m_progress = 1000;
  RipRun m_run;
  HBITMAP m_versionBitmap = nullptr;
};
