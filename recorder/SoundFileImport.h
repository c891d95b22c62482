// The recorder's two ways of bringing existing sound files into the library. Importing copies each
// chosen file into managed storage under the new song's file name; indexing walks a folder tree and adds
// every WAV and MP3 file where it lies, as an unmanaged song. Every per-file failure is shown in its
// own message box and counted, and the run goes on; a song never stays in the library without its file
// (a row whose copy failed is removed again, genres with it). While a run goes, the thread's windows
// are disabled and only painted between files (qh::ui::BusyRun): no other action starts in the middle,
// and a stop request (the quit message) ends the run after the file under way.
#pragma once

#include <sys/types.h>

#include <set>
#include <utility>
#include <vector>

#include "dblib/ImportNotes.h"
#include "platform/core/CString.h"

class tQHDb;
class tSong;
class tStorage;
class CRecorderDlg;
namespace qh::ui {
class BusyRun;
}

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

  // Copies the files in order. False when the run ended early because no storage volume had room or a
  // volume's folder was unknown (the message was shown), or the program was asked to end (the quit
  // message waits for the loop that owns it): no final report follows.
  bool ImportFiles(const std::vector<CString>& paths, bool deleteSource);
  // Indexes every MP3 and WAV file of the folder and, recursively, of its sub-folders. A folder reached
  // a second time (a link back up the tree) is not walked again. False when the program was asked to
  // end, after the file under way.
  bool IndexFolder(const CString& folder);

  const tImportCounts& Counts() const { return m_counts; }
  // The files refused and why, and those taken though damaged: what follows the counts in the report.
  const tImportNotes& Notes() const { return m_notes; }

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
  void NoteIfDamaged(const tSong& song, const CString& path);
  bool AddIndexed(tSong& song, const CString& path);
  void Walk(const CString& folder);

  tQHDb* m_pDb;
  tStorage* m_pStorage;
  tImportDefaults m_defaults;
  tImportCounts m_counts;
  tImportNotes m_notes{tImportNotes::Rest::kNotListed};  // the recorder keeps no log
  std::set<std::pair<dev_t, ino_t>> m_visited;
  qh::ui::BusyRun* m_busy = nullptr;  // the indexing run's, while it walks
  bool m_stopped = false;
};

// The main dialog's Import button: the import-or-index dialog, then the file chooser and the import, or
// the folder browser and the indexing, each with its final report.
void RunImportSoundFiles(CRecorderDlg& main);
