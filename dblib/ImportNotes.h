// What an import or an indexing run (jukebox and recorder alike) says of the files it could not take
// as they are: the reason a scan refused a file, in words, and the list that follows the counts in the
// run's summary.
#pragma once

#include <vector>

#include "dblib/Song.h"

class tQHDb;

// Why ScanMp3File or ScanWavFile returned `code`, naming what the file holds where that is the reason
// (the format of a WAV the library cannot play, the bit rate of a thin MP3).
CString ScanRefusalReason(int code, const tSong& song, bool isMp3);

// "its format is PCM (1)": the format a scanned WAV holds, for a refusal by format after the scan.
CString WavFormatFound(const tSong& song);

// What a scanned song's file lacks: empty for a whole file; for a file cut short, how much is missing
// and that it is taken as far as it plays.
CString MediaDamageNote(const tSong& song);

class tImportNotes {
 public:
  // Where the lines beyond the ones the summary shows can be read: a program that logs each of them
  // sends the reader to its log; one that keeps no log says they are not listed.
  enum class Rest { kInTheLog, kNotListed };
  explicit tImportNotes(Rest rest) : m_rest(rest) {}

  // A file not taken, with the text its log entry has.
  void Refused(const CString& logText) { m_refused.push_back(logText); }
  // A file taken though damaged: "[path] <note>".
  void Damaged(const CString& path, const CString& note);
  // A file an indexing run finds in the library already (not an error): its line, "[path] is in the
  // library already.", which a program that logs the rest logs too.
  CString AlreadyThere(const CString& path);
  void Clear();
  // The lines that follow the counts: empty when every file was taken whole. At most kShown lines of
  // each kind, then how many more there are and where they can be read (Rest).
  CString SummaryText() const;

  static constexpr size_t kShown = 10;

 private:
  Rest m_rest;
  std::vector<CString> m_refused;
  std::vector<CString> m_damaged;
};

// "<text> (<reason>)": a message of the program's own with the reason in words beside it.
CString WithReason(const CString& text, const CString& reason);

// A song row the library did not add: `text` (the program's own words) with the library's reason
// beside it. When every next file of the run would meet the same (the library cannot be written, its
// disk is full, it cannot be read or is damaged), `runStopCause` becomes why the run stops there, "the
// library cannot take songs (<reason>)", and the run says it once instead of once per file; it stays
// empty otherwise.
CString RowRefusal(const tQHDb& db, const CString& text, CString& runStopCause);

// A sound file, or a folder of them, a run cannot take because code page 1252 cannot hold its name
// (`path` shows '?' for what it cannot hold): "[path] is not taken: code page 1252 cannot hold its name (? marks what it
// cannot hold); rename it to take it."
CString NameNotHeldRefusal(const CString& path);

// The summary of a run stopped before its end: its first line (the "... completed." of `summary`)
// becomes "The <run> stopped after <done> of <total> files: <cause>." ("... stopped before its first
// file: ..." when it took none), the counts stay.
CString StoppedRunSummary(const CString& summary, const CString& run, size_t done, size_t total, const CString& cause);

// The text on one line, for the log: its line breaks become blanks.
CString OnOneLine(const CString& text);
