/*
 * Turns the negative codes of the WAV and MP3 scans into reasons in words, and gathers the lines a
 * run prints after its counts. ScanRefusalReason answers the codes both scans share itself, passes
 * the rest to the WAV or MP3 table, and falls back to a general text. tImportNotes keeps refused
 * and damaged lines in the order they come, and SummaryText cuts each list to kShown lines.
 * RowRefusal decides whether a failed library write ends the run, and StoppedRunSummary puts that
 * cause in place of the summary's first line.
 */
#include "dblib/ImportNotes.h"

#include <algorithm>
#include <string>

#include "dblib/MediaScan.h"
#include "dblib/QHDb.h"
#include "dblib/SongLength.h"
#include "platform/core/FileApi.h"
#include "platform/core/WaveFormatTag.h"
#include "platform/dao/DaoException.h"

namespace {

// Codes of the WAV scan; a code with no text here gives an empty string, which ScanRefusalReason
// replaces.
CString WavRefusal(int code, const tSong& song) {
  const tSongWaveFormat& format = song.WaveFormat;
  CString text;
  switch (code) {
    case -2: return "it is not a RIFF WAVE file";
    case -3: return "it has no complete format and data chunks";
    case -8: {
      text = WavFormatFound(song);
      // A tag the library takes means a header field leaves the song untimed, so that field is
      // named; an untaken tag is followed by the formats the jukebox plays.
      text += qh::dblib::WavCompressionCode(format.wFormatTag) != '?'
                  ? ", but " + qh::dblib::UntimedWaveFormatField(format)
                  : ", which the jukebox cannot play (it takes PCM, IEEE float, Microsoft ADPCM and MPEG Layer-3 "
                    "WAV files)";
      return text;
    }
    case -9:
      return CString(ImplausibleWaveFormat(format.wFormatTag, format.nChannels, format.nSamplesPerSec,
                                           format.wBitsPerSample));
    case -10: return "its RIFF header gives a size that ends before its format and data chunks";
    case -11:
    case -13: return song.MediaRefusal;
    case -12:
      // A negative DataBytes is taken as 0 before the widening, so it cannot wrap to a huge
      // unsigned count.
      return CString(ShortDataChunkRefusal(
          static_cast<uint64_t>(std::max<LONG>(song.DataBytes, 0)),
          LeastPlayableDataBytes(format.wFormatTag, format.nChannels, format.nSamplesPerSec, format.nAvgBytesPerSec,
                                 format.nBlockAlign, format.wBitsPerSample)));
    case -14: return qh::dblib::SongTooLongRefusal(song.SongLengthMS);
    default: return CString();
  }
}

CString Mp3Refusal(int code, const tSong& song) {
  CString text;
  switch (code) {
    case -3: return "no MPEG audio frame was found in it";
    case -4: return "its first frame is of no MPEG layer";
    case -5:
      if (song.BitRate <= 0) return "its first frame gives no bit rate";
      // The rate is shown in kbit/s by integer division: 48000 prints as 48.
      text.Format("its bit rate of %ld kbit/s is below the 56 kbit/s the jukebox needs", static_cast<long>(song.BitRate / 1000));
      return text;
    case -9: return "no run of consistent MPEG audio frames, as a player would play, was found in it";
    case -10: return song.MediaRefusal;
    case -11: return qh::dblib::SongTooLongRefusal(song.SongLengthMS);
    default: return CString();
  }
}

}  // namespace

CString WavFormatFound(const tSong& song) {
  CString text;
  text.Format("its format is %s", WaveFormatTagName(song.WaveFormat.wFormatTag).c_str());
  return text;
}

CString ScanRefusalReason(int code, const tSong& song, bool isMp3) {
  switch (code) {
    case -1: return "the file cannot be opened";
    case -6: return "its path is not one a song can be stored under";
    case -7: return "its drive reports no volume serial";
    default: break;
  }
  // Beyond the three shared codes the same number means different things per scanner (-3 is
  // missing chunks for a WAV, no frame sync for an MP3), so isMp3 picks the table.
  CString reason = isMp3 ? Mp3Refusal(code, song) : WavRefusal(code, song);
  // An unknown code, or a refusal whose MediaRefusal was left empty, still gets a reason.
  return reason.IsEmpty() ? CString("the file cannot be read") : reason;
}

CString MediaDamageNote(const tSong& song) {
  // Only a positive count of missing bytes is damage; zero or less gives the empty note of a whole
  // file.
  if (song.MediaMissingBytes <= 0) return CString();
  CString note;
  note.Format("is cut short: it ends %lld bytes before its audio does, and is taken as far as it plays (%s)",
              static_cast<long long>(song.MediaMissingBytes), song.SongLength.GetString());
  return note;
}

void tImportNotes::Damaged(const CString& path, const CString& note) {
  m_damaged.push_back("[" + path + "] " + note);
}

CString tImportNotes::AlreadyThere(const CString& path) {
  m_refused.push_back("[" + path + "] is in the library already.");
  // The stored line is returned so that the caller can log the same words.
  return m_refused.back();
}

void tImportNotes::Clear() {
  m_refused.clear();
  m_damaged.clear();
}

namespace {

void AppendList(CString& text, const char* heading, const std::vector<CString>& lines, tImportNotes::Rest rest) {
  if (lines.empty()) return;
  // Each list opens with a blank line, so the text can be appended directly after the counts.
  text += "\r\n\r\n";
  text += heading;
  for (size_t i = 0; i < lines.size() && i < tImportNotes::kShown; ++i) text += "\r\n" + lines[i];
  // With 13 lines, 10 are shown, then "... and 3 more".
  if (lines.size() > tImportNotes::kShown) {
    CString more;
    more.Format(rest == tImportNotes::Rest::kInTheLog ? "\r\n... and %u more (see the log)." : "\r\n... and %u more, not listed.",
                static_cast<unsigned>(lines.size() - tImportNotes::kShown));
    text += more;
  }
}

}  // namespace

CString tImportNotes::SummaryText() const {
  CString text;
  // Refused files come before damaged ones; an empty list adds nothing, so a run with neither
  // gives an empty text.
  AppendList(text, "Not imported:", m_refused, m_rest);
  AppendList(text, "Damaged:", m_damaged, m_rest);
  return text;
}

CString WithReason(const CString& text, const CString& reason) { return text + " (" + reason + ")"; }

CString RowRefusal(const tQHDb& db, const CString& text, CString& runStopCause) {
  CString reason;
  const LONG code = db.GetLastError(reason);
  // Emptied before the switch, so a cause from an earlier row never carries over to a row refused
  // for another reason.
  runStopCause.Empty();
  switch (code) {
    case kDaoErrReadOnly:
    case kDaoErrDiskFull:
    case kDaoErrIo:
    case kDaoErrCorrupt:
    case kDaoErrUnrecognizedFormat:
    case 3051:  // the file may not be opened for writing
      // These codes would meet every later row too, so the run is stopped once instead of refusing
      // each file.
      runStopCause = "the library cannot take songs (" + reason + ")";
      break;
    default: break;
  }
  return reason.IsEmpty() ? text : WithReason(text, reason);
}

CString NameNotHeldRefusal(const CString& path) {
  return "[" + path + "] is not taken: " + qh::kNameNotHeldReason + "; rename it to take it.";
}

CString StoppedRunSummary(const CString& summary, const CString& run, size_t done, size_t total, const CString& cause) {
  CString head;
  // A cause that is a sentence of its own ends with its own full stop.
  const bool ended = !cause.IsEmpty() && cause[cause.GetLength() - 1] == '.';
  if (done == 0)  // also while it counted its files: how many there are is not known then
    head.Format("The %s stopped before its first file: %s%s", run.GetString(), cause.GetString(), ended ? "" : ".");
  else
    head.Format("The %s stopped after %zu of %zu files: %s%s", run.GetString(), done, total, cause.GetString(),
                ended ? "" : ".");
  // Only the first line is replaced: "Import completed.\r\n12 taken" keeps "\r\n12 taken" after
  // the new head; a one-line summary gives the head alone.
  const int lineEnd = summary.Find("\r\n");
  return lineEnd < 0 ? head : head + summary.Mid(lineEnd);
}

CString OnOneLine(const CString& text) {
  CString line = text;
  // CRLF is replaced first; replacing the bare LF first would leave a stray CR before each blank.
  line.Replace("\r\n", " ");
  line.Replace("\n", " ");
  return line;
}
