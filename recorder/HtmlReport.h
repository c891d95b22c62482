// The recorder's HTML report ("<database folder>\Temp\Cover.htm"): a Summary table or a Detail block
// per song, declared in the system's code page, written piece by piece and then shown with the
// desktop's viewer. Every text from the library is HTML-escaped: names and comments come from tags and
// CD lookups off the network.
#pragma once

#include <vector>

#include "platform/core/CString.h"
#include "platform/core/File.h"

class tSong;

enum class ReportKind { Summary = 0, Detail = 1 };

struct tReportRequest {
  ReportKind kind = ReportKind::Summary;
  CString title;
  CString secondHeading;  // the playlist's running time or the search's sort description
  bool playlist = false;  // "Total Running Time - %s" heading and the playlist's head line
};

class CHtmlReport {
 public:
  explicit CHtmlReport(const tReportRequest& request) : m_request(request) {}
  // Writes the whole report to the file (replacing it); false when it could not be written.
  bool Write(const CString& filePath, const std::vector<tSong*>& songs);
  // The report as one text (what Write puts in the file).
  CString Compose(const std::vector<tSong*>& songs) const;

 private:
  CString Head() const;
  CString SongRows(tSong& song) const;
  CString Foot() const;
  tReportRequest m_request;
};

// "%s\Temp\Cover.htm" of the database folder, the folder made when missing.
CString ReportFilePath(const CString& databaseFolder);
// Writes the report to ReportFilePath and shows it (ShowReport); a report that cannot be written is
// told in a box naming the file. False when the report was not shown.
bool WriteAndShowReport(const tReportRequest& request, const std::vector<tSong*>& songs, const CString& databaseFolder);
