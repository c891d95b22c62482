/*
 * Builds the report's HTML in three pieces: Head, one SongRows block per song, and Foot, all
 * shaped by the stored request. Compose joins the pieces into one string, while Write sends each
 * piece to the file as soon as it is built. Summary reports frame the song rows with the same
 * four-column heading row at the top and bottom. Detail reports give each song a block of
 * label/value rows closed by a rule. WriteAndShowReport writes to the fixed temp path and then
 * shows the file, or reports a failed write in a message box.
 */
#include "recorder/HtmlReport.h"

#include "dblib/Song.h"
#include "platform/core/FileApi.h"
#include "platform/ui/MessageBox.h"
#include "platform/xml/XmlText.h"
#include "widgets/ReportViewer.h"

namespace {

// Also closes the head element, so it must come after the title and before the body that Head
// opens next.
const char kStyle[] =
    "<style>\r\n"
    "BODY\t{background-color: White; color: Black}\r\n"
    "TD\t{background-color: #E8E8FF; color: Black; font-size: 8pt; font-family: \"Verdana, Geneva, Helvetica, "
    "sans-serif\"}\r\n"
    "TD.White\t{background-color: White; color: Black}\r\n"
    "TD.Info\t{background-color: #E8E8FF; color: Black; font-size: 8pt; font-weight: bold; font-family: \"Verdana, "
    "Geneva, Helvetica, sans-serif\"}\r\n"
    "TH\t{background-color: #FFE8E8; color: Black; font-size: 8pt; font-weight: bold; font-family: \"Verdana, "
    "Geneva, Helvetica, sans-serif\"}\r\n"
    "</style></head>\r\n";

// Used by Head and Foot for Summary reports only, so the column names sit both above and below the
// rows.
const char kColumnRow[] = "<tr><th>SongID</th><th>Name</th><th>Artist</th><th>Album</th></tr>";

// A date whose status is not valid prints as an empty string; a valid one uses the locale's short
// date form (%x).
CString ShortDate(const COleDateTime& date) {
  return date.GetStatus() == COleDateTime::valid ? date.Format("%x") : CString();
}

}  // namespace

CString CHtmlReport::Head() const {
  const bool detail = m_request.kind == ReportKind::Detail;
  // The texts are the library's, in the system's code page: the viewer must not guess another.
  CString head = "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">";
  head += detail ? "<title>Quaverhouse Jukebox Detail Report</title>" : "<title>Quaverhouse Jukebox Summary Report</title>";
  // Only the non-playlist head gets a line break before the style block.
  if (!m_request.playlist) head += "\r\n";
  head += kStyle;
  // The title can contain a playlist name, so it is escaped like the library texts; colspan 4
  // matches the Summary table's four columns.
  head.AppendFormat("<body><table border=\"0\"><tr><th colspan=\"4\">%s</th></tr>", HtmlEscapeText(m_request.title).GetString());
  if (m_request.playlist)
    head.AppendFormat("<tr><th colspan=\"4\">Total Running Time - %s</th></tr>",
                      HtmlEscapeText(m_request.secondHeading).GetString());
  else
    head.AppendFormat("<tr><th colspan=\"4\">%s</th></tr>", HtmlEscapeText(m_request.secondHeading).GetString());
  // Detail blocks carry their own labels, so the column row is added only for Summary.
  if (!detail) head += kColumnRow;
  return head;
}

// Summary returns one four-cell row; Detail appends one label/value row per field through the row
// lambda, then a white rule spanning both columns to separate songs.
CString CHtmlReport::SongRows(tSong& song) const {
  CString rows;
  if (m_request.kind == ReportKind::Summary) {
    rows.Format("<tr><td>%ld</td><td>%s</td><td>%s</td><td>%s</td></tr>", static_cast<long>(song.SongID),
                HtmlEscapeText(song.SongName).GetString(), HtmlEscapeText(song.SongArtist).GetString(),
                HtmlEscapeText(song.SongAlbumName).GetString());
    return rows;
  }
  // cellClass is either empty or a class attribute with a leading space, so the td tag is
  // well-formed either way; value is inserted as is and must already be escaped.
  auto row = [&rows](const char* label, const char* cellClass, const CString& value) {
    rows.AppendFormat("<tr><td align=\"right\">%s:&nbsp;</td><td%s>%s</td></tr>", label, cellClass,
                      value.GetString());
  };
  CString value;
  // Numbers, dates and flags need no escaping; only library strings go through HtmlEscapeText.
  value.Format("%ld", static_cast<long>(song.SongID));
  row("SongID", "", value);
  row("Title", " class=\"Info\"", HtmlEscapeText(song.SongName));
  row("Artist", " class=\"Info\"", HtmlEscapeText(song.SongArtist));
  row("Album", " class=\"Info\"", HtmlEscapeText(song.SongAlbumName));
  row("Label", "", HtmlEscapeText(song.SongLabel));
  // Either date may come out empty; with both unset the cell reads " - ".
  value.Format("%s - %s", ShortDate(song.SongDate).GetString(), ShortDate(song.SongRecordDate).GetString());
  row("Date - Record Date", "", value);
  value.Format("%.2f / %.2f", song.SongBPM, song.SongBPMAccuracy);
  row("BPM / Accuracy", "", value);
  row("Attributes", "", HtmlEscapeText(song.SongAttributes));
  row("Length", "", HtmlEscapeText(song.SongLength));
  // The CD id is printed as eight upper-case hex digits, e.g. 0x1A2B becomes 00001A2B; Volser
  // below uses the same form.
  value.Format("%d / %08X", static_cast<int>(song.SongCdTrack), static_cast<unsigned int>(song.SongCDDB));
  row("CD Track / ID", "", value);
  value.Format("%s / %s", CompressionTypeName(song).GetString(), song.SongUncompressed ? "True" : "False");
  row("Compression Type / Flag", "", value);
  row("Inventory Code", "", HtmlEscapeText(song.SongInventoryCode));
  row("Source", "", HtmlEscapeText(song.SongSource));
  row("Rotation Code", "", HtmlEscapeText(song.SongRotationCode));
  row("Path", "", HtmlEscapeText(song.GetMediaFileName()));
  value.Format("%08X", static_cast<unsigned int>(song.SongVolser));
  row("Volser", "", value);
  row("GUID", "", HtmlEscapeText(song.SongGUID));
  value.Format("%ld", static_cast<long>(song.SongPlayCount));
  row("Play count", "", value);
  rows += "<tr><td class=\"White\" colspan=\"2\"><hr></td></tr>";
  return rows;
}

CString CHtmlReport::Foot() const {
  CString foot;
  // Repeats the column row under the Summary rows, mirroring Head.
  if (m_request.kind == ReportKind::Summary) foot += kColumnRow;
  // The title row is a whole row, so the table stays well-formed.
  foot.AppendFormat("<tr><th align=\"center\" colspan=\"4\">%s</th></tr>", HtmlEscapeText(m_request.title).GetString());
  foot += "</table></body></html>";
  return foot;
}

// Skips null entries exactly as Write does, so this text matches what Write puts in the file.
CString CHtmlReport::Compose(const std::vector<tSong*>& songs) const {
  CString text = Head();
  for (tSong* song : songs)
    if (song != nullptr) text += SongRows(*song);
  text += Foot();
  return text;
}

bool CHtmlReport::Write(const CString& filePath, const std::vector<tSong*>& songs) {
  CFile file;
  // modeCreate truncates an existing report; binary mode writes the CRLFs in kStyle and Head
  // unchanged.
  if (!file.Open(filePath, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary)) return false;
  try {
    // Writes the string's characters without a terminator; a failing write throws a CException,
    // handled below.
    auto put = [&file](const CString& piece) { file.Write(piece.GetString(), static_cast<UINT>(piece.GetLength())); };
    put(Head());
    for (tSong* song : songs)
      if (song != nullptr) put(SongRows(*song));
    put(Foot());
    // Close stays inside the try because flushing the file can throw as well.
    file.Close();
  } catch (CException* e) {
    // MFC exceptions are heap objects the handler must Delete; Abort then closes the handle
    // without throwing again.
    e->Delete();
    file.Abort();
    // A cut-off report (a full disk) would be shown as if it were the whole one.
    DeleteFile(filePath);
    return false;
  }
  return true;
}

CString ReportFilePath(const CString& databaseFolder) {
  // CreateDirectory's result is not checked: a folder that already exists is fine, and one that
  // cannot be made shows up as a failed Open in Write.
  CString folder = databaseFolder + "\\Temp";
  CreateDirectory(folder, nullptr);
  return folder + "\\Cover.htm";
}

bool WriteAndShowReport(const tReportRequest& request, const std::vector<tSong*>& songs, const CString& databaseFolder) {
  const CString path = ReportFilePath(databaseFolder);
  // The message names the path so the user can see where the write failed.
  if (!CHtmlReport(request).Write(path, songs)) {
    CString text;
    text.Format("The report could not be written to %s.", path.GetString());
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  // ShowReport is reached only once the whole file has been written.
  return ShowReport(path, databaseFolder);
}
