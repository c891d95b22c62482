// The recorder's two ways of bringing existing sound files into the library. Importing copies each
// chosen file into managed storage under the new song's file name; indexing walks a folder tree and adds
// every WAV and MP3 file where it lies, as an unmanaged song. Every per-file failure is shown in its
// own message box and counted, and the run goes on, unless the library cannot take songs at all (it
// cannot be written, its disk is full), which ends the run and is said once, in its summary; a song
// never stays in the library without its file (a row whose copy failed is removed again, genres with
// it). While a run goes, the thread's windows are disabled and only painted between files
// (qh::ui::BusyRun): the progress line says which file of how many is under way, no other action starts
// in the middle, and Escape, a close of the window or a stop request (the quit message) ends the run
// after the file under way.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <vector>

#include "dblib/ImportNotes.h"
#include "platform/core/CString.h"
#include "platform/ui/BusyRun.h"

class tQHDb;
class tSong;
class tStorage;
class CRecorderDlg;

struct tImportCounts {
  unsigned mp3 = 0;
  unsigned wav = 0;
  unsigned failed = 0;
};

// The values of the import-or-index dialog that every song of one run gets (each only when not empty).
struct tImportDefaults {
  CString artist, album, genre;
};

class CSoundFileImporter {
 public:
  CSoundFileImporter(tQHDb* db, tStorage* storage, tImportDefaults defaults = {});

  // Where a run shows its progress line ("Importing 3 of 120: ..."); nowhere by default.
  void ShowProgressWith(std::function<void(const CString&)> show) { m_showProgress = std::move(show); }

  // Copies the files in order. False when the run ended early: no storage volume had room or a
  // volume's folder was unknown (the message was shown), or it was stopped (StopCause).
  bool ImportFiles(const std::vector<CString>& paths, bool deleteSource);
  // Indexes every MP3 and WAV file of the folder and, recursively, of its sub-folders (counted first,
  // for the progress line). A folder reached a second time (a link back up the tree) is not walked
  // again. False when the run was stopped, after the file under way.
  bool IndexFolder(const CString& folder);

  const tImportCounts& Counts() const { return m_counts; }
  // The files refused and why, and those taken though damaged: what follows the counts in the report.
  const tImportNotes& Notes() const { return m_notes; }
  // How far the last run came: the files it took up, of how many.
  size_t Done() const { return m_done; }
  size_t Total() const { return m_total; }
  // Why the last run stopped before its end ("Escape was pressed", "the library cannot take songs
  // (...)"); empty when it went to its end.
  const CString& StopCause() const { return m_stopCause; }
  // The program is asked to stop (a stop signal): the run's end says nothing to a person.
  bool StoppedByStopRequest() const { return m_stopRequest; }
  // The import ended because no storage volume had room or a volume's folder was unknown (said in a box).
  bool EndedWithoutRoom() const { return m_noRoom; }
  // The window whose close stopped the run (null for none): closed once the summary has been said.
  HWND ClosedWindow() const { return m_closedWindow; }

 private:
  enum class Outcome { kDone, kFailed, kStop };
  Outcome ImportOne(tSong& song, const CString& path, bool deleteSource);
  // The volume for a file of `size` bytes; false (after the message) when there is none.
  bool ChooseVolume(ULONGLONG size, DWORD& serial);
  bool StoreCopy(tSong& song, const CString& path, bool isMp3);
  bool IndexFile(const CString& path, bool isMp3);
  void ApplyDefaults(tSong& song) const;
  // Shows why a file is not taken and keeps it for the report.
  void Refuse(const CString& text);
  void RefuseScan(int code, const tSong& song, const CString& path, bool isMp3);
  // A row the library did not add: refused with the library's reason, or, when the library cannot take
  // songs at all, the run's end (said once, in the summary).
  void RefuseRow(const CString& text);
  void NoteIfDamaged(const tSong& song, const CString& path);
  bool AddIndexed(tSong& song, const CString& path);
  // The run under way begins, and before each file: false once it is to stop (the file is not taken up).
  void BeginRun(size_t total);
  bool GoesOn();
  bool NextFile(const char* doing, const CString& path);
  void EndRun();

  tQHDb* m_pDb;
  tStorage* m_pStorage;
  tImportDefaults m_defaults;
  tImportCounts m_counts;
  tImportNotes m_notes{tImportNotes::Rest::kNotListed};  // the recorder keeps no log
  std::function<void(const CString&)> m_showProgress;
  std::unique_ptr<qh::ui::BusyRun> m_busy;  // the run's, while it goes
  size_t m_done = 0, m_total = 0;
  CString m_stopCause;
  bool m_stopRequest = false;
  bool m_noRoom = false;
  HWND m_closedWindow = nullptr;
};

// The main dialog's Import button: the import-or-index dialog, then the file chooser and the import, or
// the folder browser and the indexing, each with its final report.
void RunImportSoundFiles(CRecorderDlg& main);
