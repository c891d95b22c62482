// "Compressing Audio Files" (dialog 195): every song still stored as an uncompressed WAV file becomes
// a managed MP3 file, one song at a time through the MP3 worker thread; the MP3 takes its place and the
// row its code 'R' through the recorder's own storing (recorder/capture/CompressedSong), so a song never
// loses its last file whichever step fails.
//
// The offer comes as the jukebox quits, so its second button says what it does there: "&Don't compress"
// quits with the songs as they are (so does Esc), "&Cancel" once a run started stops it (the songs
// finished keep their MP3), and "&Close" after the run; the jukebox quits after each.
//
// A job counts only when the worker finished it without an error and left a non-empty MP3; a failed
// or refused job keeps the song's WAV file and row as they were and the run goes on with the next
// song. Message boxes from the timer are shown with the timer stopped, so no second box stacks up.
#pragma once

#include "dblib/Song.h"
#include "jukebox/services/JukeboxMessages.h"
#include "platform/ui/Dialog.h"

class CMp3Compressor;
class tQHDb;
class tStorage;


class CJukeboxCompressDlg : public CDialog {
 public:
  static constexpr UINT IDD = 195;
  static constexpr int kSlider = 1075, kCompress = 1061, kCounts = 1060, kFileProgress = 1062, kSongText = 1063,
                       kSongProgress = 1064, kRateLabel = 1065, kWorkerStatus = 1103;
  static constexpr UINT_PTR kTimer = 1;

  CJukeboxCompressDlg(tQHDb* database, tStorage* storage, CWnd* parent = nullptr);
  ~CJukeboxCompressDlg() override;
  BOOL OnInitDialog() override;

  // The slider position of a bit rate (2 for one that is not offered), and the rate of a position.
  static int PositionOfBitRate(int bitRate);
  static int BitRateOfPosition(int position);

  int m_bitRate = 256000;  // set by the caller, read back afterwards
  LONG m_count = 0;
  LONG m_compressed = 0;  // songs whose MP3 replaced the WAV in this run

 protected:
  afx_msg void OnCompress();
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnHScroll(UINT code, UINT position, CScrollBar* scrollBar);
  afx_msg LRESULT OnComplete(WPARAM, LPARAM);
  afx_msg LRESULT OnWorkerError(WPARAM code, LPARAM text);
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  bool StartWorker();
  // Stops the worker and waits for its thread; false (logged) when it did not end in time.
  bool EndWorker();
  void ShowRateLabel(int bitRate);
  // Starts songs until the worker accepts one or none is left (then posts jukebox::kMsgCompressComplete).
  void StartNextSong();
  bool StartSong();
  void FinishSong();
  void AbandonSong(const CString& reason);
  void DeleteTemporaryMp3();
  void LogError(const CString& text, bool showBox);

  tQHDb* m_database;
  tStorage* m_storage;
  tSong m_song;
  CMp3Compressor* m_worker = nullptr;
  BOOL m_workerStarted = FALSE;
  bool m_timerRunning = false;
  bool m_inTimer = false;
  bool m_songsOpen = false;
  bool m_listUnread = false;  // the run stopped at a song the library could not read
  time_t m_startTime = 0;
  LONG m_ordinal = 0;
  LONG m_songId = 0;
  CString m_sourcePath, m_tempPath, m_finalPath;
  double m_audioSeconds = 0;
  CString m_status;
  CString m_workerError;
};
