// The jukebox's main window: a borderless skinned frame around the zone windows, with zone buttons,
// caption buttons and the keyboard map. It runs the program's timers (first zone, daily upload merge,
// start-up actions, shut-down fallback), the import and upload-merge commands and the orderly shut-down.
#pragma once

#include <array>
#include <memory>

#include "dblib/ImportNotes.h"
#include "jukebox/app/UploadMerge.h"
#include "jukebox/services/JukeboxMessages.h"
#include "jukebox/services/JukeboxWindow.h"
#include "jukebox/services/RemotePort.h"
#include "jukebox/zones/SkinButton.h"
#include "platform/core/Collections.h"
#include "platform/ui/AfxControls.h"
#include "platform/ui/BusyRun.h"
#include "platform/ui/gdi/AfxGdi.h"

class tQHDb;
class tStorage;
class tSong;

class CMasterWindow : public CWnd, public CJukeboxWindow {
 public:
  static constexpr int kMaxZones = jukebox::kMaxZones;

  CMasterWindow();
  ~CMasterWindow() override;

  BOOL PreTranslateMessage(MSG* msg) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

  // ---- Zone operations ----
  void SetZoneList(int count, const CStringArray& devices, const CStringArray& descriptions);
  void SelectZone(int zone) override;
  BOOL PostToCurrentZone(UINT message, WPARAM wParam, LPARAM lParam);
  void EnableZoneButton(int zone, BOOL enable);
  void GetZoneRect(LPRECT rect) const;
  int GetCurrentZone() const override { return m_currentZone; }
  void SetCurrentZone(int zone) override { m_currentZone = zone; }
  int GetZoneCount() const override { return m_zoneCount; }
  CSkinButton& GetZoneButton(int zone) { return m_zoneButtons[static_cast<size_t>(zone)]; }
  // The text shown in the bottom bar (the last timer failure, or what the build lacks).
  void SetStatusText(const CString& text);
  const CString& GetStatusText() const { return m_statusText; }

  // ---- Commands ----
  LRESULT OnImport(WPARAM wParam = 0, LPARAM lParam = 0);
  void ImportFiles();
  void IndexFolder();
  bool IndexMp3File(const CString& path);
  bool IndexWavFile(const CString& path);
  bool RegisterUploadedFile(const CString& mp3Path, const CString& xmlPath, CString& name, CString& artist);
  void MergeUploads();
  LRESULT OnRipCD(WPARAM wParam = 0, LPARAM lParam = 0);
  LRESULT OnOptions(WPARAM wParam = 0, LPARAM lParam = 0);
  void OnAudioMatrix();

  // ---- Shut-down ----
  LRESULT OnShutdownRequest(WPARAM wParam = 0, LPARAM lParam = 0);
  void ShutdownServer() override;
  void StopServer();
  // The control port, when the program has one.
  CRemotePort* GetRemotePort() const { return m_remotePort.get(); }
  BOOL IsShuttingDown() const { return m_shuttingDown != 0; }

  // ---- What the control port asks of the window (CJukeboxWindow) ----
  CWnd& Window() override { return *this; }
  int NoteUploadReceived() override { return ++m_nUploadsReceived; }
  void ShowZoneStatus(int zone, const CString& text) override;
  bool LibraryRunUnderWay() const override { return m_libraryRun != nullptr; }

  // Counters of the last indexing run.
  UINT m_nIndexFolders = 0;
  UINT m_nIndexedMp3 = 0;
  UINT m_nIndexedWav = 0;
  UINT m_nIndexErrors = 0;
  int m_nUploadsReceived = 0;
  // What the last merge found and merged (its summary).
  LONG m_lastMergeFound = 0;
  LONG m_lastMergeMerged = 0;

 protected:
  afx_msg int OnCreate(LPCREATESTRUCT create);
  afx_msg void OnDestroy();
  afx_msg void OnPaint();
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnSize(UINT kind, int cx, int cy);
  afx_msg LRESULT OnNcHitTest(CPoint point);
  afx_msg void OnActivate(UINT state, CWnd* other, BOOL minimized);
  afx_msg void OnClose();
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg LRESULT OnQuitMessage(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnStopSignal(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnImportMessage(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnRipMessage(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnOptionsMessage(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnServerStopped(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnServerNotify(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnHandlerNotify(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnClientThreadStatus(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnQueueCommand(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnActionFinished(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnLibraryChanged(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()

 private:
  class CLibraryRun;
  // How a run over song files ended, once it has.
  struct RunEnding {
    bool stopRequest = false;  // the program stops: no report, the shut-down follows
    bool closeAsked = false;   // the quit question follows the run
    CString cause;             // why it stopped before its end ("Escape was pressed"); empty when whole
  };
  struct Piece {
    CStatic control;
    UINT bitmapId = 0;
    UINT controlId = 0xFFFF;
    RECT rect{};
    CBitmap bitmap;
  };

  void CreateControls();
  void CreateNormalControls();
  void CreateTvControls();
  void LayoutControls();
  void LayoutNormal(const RECT& client);
  void LayoutTv();
  void CreatePiece(Piece& piece, UINT bitmapId, UINT controlId = 0xFFFF);
  void MoveZoneWindows();
  void ApplyShape(const RECT& client);
  void TileAcross(CDC& dc, CBitmap& bitmap, const RECT& rect);
  void TileDown(CDC& dc, CBitmap& bitmap, const RECT& rect);
  void DrawTitle(CDC& dc);
  bool HandleKey(UINT key);
  void PostZoneCommand(UINT id);
  void RunUploadMergeCheck();
  void ReportTimerFailure();
  LRESULT ForwardToPort(UINT message, WPARAM wParam, LPARAM lParam);
  void LogCommandFailure(const CString& text, const CString& severity = "E");
  // True, with a word to the user (shown once the run has ended), when a run over the library goes:
  // a command that would open a dialog or start another run starts nothing.
  bool RefusedDuringRun(const char* command);
  // A file an import or index run does not take: logged, and listed in the run's summary.
  void LogRefusal(const CString& text);
  void LogScanRefusal(const CString& text, int code, const tSong& song, bool isMp3);
  void NoteIfDamaged(const tSong& song, const CString& path);
  bool AddIndexedSong(tSong& song, const CString& path);
  // Indexes the folder and its sub-folders (`total` sound files, for the progress line); false when
  // the run was asked to stop, after the file under way.
  bool IndexFiles(const CString& folder, size_t total, CLibraryRun& run);
  bool ImportOneFile(const CString& path, tSong& song, bool deleteSource, UINT& mp3Count, UINT& wavCount,
                     UINT& errors, bool& stop);
  // A song row the library did not add: logged with the library's reason; a reason every next file
  // would meet too ends the run under way (m_libraryRun) after this file.
  void LogRowRefusal(const CString& text);
  // Says how a run over `total` files ended after `done`: in the log always; after a stop request
  // nothing more; after a close the summary waits for the quit question and shows only if the jukebox
  // goes on; else in a box.
  void SayRunEnd(const RunEnding& ending, const CString& run, size_t done, size_t total,
                 const CString& summary);
  UploadOutcome RegisterUpload(const CString& mp3Path, const CString& xmlPath, CString& name, CString& artist);
  // An upload of a song whose GUID the library holds: puts back the file of each of its MP3 rows that
  // lacks one (Mended), else AlreadyThere; Retry when a file could not be put back or the rows read.
  UploadOutcome TakeKnownUpload(const tSong& upload, const CString& mp3Path);
  // Logs "<what> could not be read from the library: <reason>" and that the upload stays; Retry.
  UploadOutcome KeepUploadUnread(const CString& what, const CString& mp3Path);
  // At start-up, before the control server takes uploads: deletes what ended uploads left, and mends
  // the songs that a merge ended between their row and their file.
  void RepairUploadFolder();
  bool ChooseVolume(const CString& path, ULONGLONG fileSize, DWORD& serial, CString& root);

  int m_zoneCount = 0;
  int m_currentZone = 0;
  CStringArray m_zoneDescriptions;
  CStringArray m_zoneDevices;
  CStringArray m_zoneExtras;
  std::array<CSkinButton, kMaxZones> m_zoneButtons;
  CSkinButton m_quitButton;
  CSkinButton m_maximiseButton;
  CSkinButton m_minimiseButton;
  CSkinButton m_matrixButton;
  std::array<Piece, 13> m_pieces;
  int m_pieceCount = 0;
  int m_tvOutput = 0;
  WORD m_serverPort = 0;
  BYTE m_shuttingDown = 0;
  int m_playersToWaitFor = 0;
  int m_playersStopped = 0;
  tStorage* m_storage = nullptr;
  tQHDb* m_songDb = nullptr;
  int m_active = 0;
  CFont m_titleFont;
  CString m_statusText;
  CString m_strMessage;
  // The files the last import or index run refused or found damaged; each is logged too.
  tImportNotes m_importNotes{tImportNotes::Rest::kInTheLog};
  CLibraryRun* m_libraryRun = nullptr;  // the run over song files under way, one at a time
  CBitmap m_titleBitmap, m_leftBitmap, m_rightBitmap, m_bottomBitmap, m_badgeBitmap;
  RECT m_titleRect{}, m_leftRect{}, m_rightRect{}, m_bottomRect{}, m_badgeRect{}, m_gripRect{};
  RECT m_zoneRect{};
  BYTE m_buttonDown = 0;
  BYTE m_resizing = 0;
  CPoint m_pressPoint;
  RECT m_pressWindowRect{};
  bool m_quitQuestionOpen = false;
  CString m_summaryAfterQuitQuestion;  // a run's summary, shown when the quit question is answered No
  bool m_timerStarted = false;
  std::unique_ptr<CRemotePort> m_remotePort;
};

// One run over many song files on the window thread: an import, an index run, an upload merge. For its
// lifetime the window takes no input and is painted between files (qh::ui::BusyRun); the control
// port's connection and queue messages are served between files too, and every action they bring, or
// that waits behind one under way, is refused (LibraryRunUnderWay), so a request is answered at once
// and nothing runs on a half-walked library. A volume ramp under way goes on (its steps are served),
// so its request is answered at its end. A box the run raises is shown once it has ended: nothing of
// the run waits on a person, and no box's loop lets another command in. Escape ends the run after the
// file under way; a close (the window's, the window manager's, the quit key Q or the quit request) ends
// it the same way and asks the quit question afterwards; a stop request ends it and the program.
// The server's own notices, which only log, are served too: a notice left for the run's end piles up
// behind it (two for each connection), and the stop and the shut-down after the run would wait
// behind them all.
class CMasterWindow::CLibraryRun {
 public:
  explicit CLibraryRun(CMasterWindow& window);
  ~CLibraryRun();
  CLibraryRun(const CLibraryRun&) = delete;
  CLibraryRun& operator=(const CLibraryRun&) = delete;

  // Before each file: false once the program is asked to stop, the window to close, Escape was pressed
  // or the library cannot take songs (StopFor); the run ends there, the file unstarted.
  bool KeepGoing() {
    if (!m_endedByRequest) m_endedByRequest = !m_busy.KeepAnswering() || m_closeAsked || !m_stopCause.IsEmpty();
    return !m_endedByRequest;
  }
  // The window was asked to close: the run ends after the file under way, then the close is asked again.
  void CloseAfterwards() { m_closeAsked = true; }
  // Every next file would fail for this reason: the run ends after the file under way.
  void StopFor(const CString& cause) { m_stopCause = cause; }
  RunEnding End() const;

 private:
  // Ends last: the boxes the run put off are shown once it has ended, before what its command says
  // next; after a stop or a close the request goes first, and the window's loop shows them then.
  struct BoxesAtTheEnd {
    bool showNow = true;
    ~BoxesAtTheEnd() {
      if (showNow) qh::ui::ShowBoxesPutOff();
    }
  };

  CMasterWindow& m_window;
  BoxesAtTheEnd m_boxesAtTheEnd;
  qh::ui::BoxesShownAfterwards m_boxesPutOff;
  qh::ui::BusyRun m_busy;
  bool m_closeAsked = false;
  bool m_endedByRequest = false;
  CString m_stopCause;
};
