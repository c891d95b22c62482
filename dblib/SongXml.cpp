// A song record as XML: the QHSongInfo fragment the remote control answers with, and the QHSong
// document a recorder uploads.
#include <climits>
#include <cstdio>

#include "dblib/DaoStep.h"
#include "dblib/MediaScan.h"
#include "dblib/Song.h"
#include "platform/core/CrtNumbers.h"
#include "platform/xml/XmlDom.h"
#include "platform/xml/XmlText.h"

namespace {

// Uploaded song documents are a few kilobytes; anything far larger is not one.
constexpr size_t kSongDocumentMaxSize = 256 * 1024;

// The date is set only when the text parses, so a malformed or empty day leaves the field as it
// was. The member pointer lets one function serve both SongDate and SongRecordDate.
void SetDay(tSong& song, const CString& text, void (tSong::*setter)(COleDateTime)) {
  COleDateTime day;
  if (qh::dblib::ParseDayText(text, INT_MIN, INT_MAX, day)) (song.*setter)(day);
}

// The text is read as hex, matching the %08X that WriteSongXml writes, so "0A1B2C3D" sets
// 0x0A1B2C3D. Text that scanf cannot read leaves SongCDDB unchanged.
void SetDiscId(tSong& song, const CString& text) {
  unsigned int discId = 0;
  if (std::sscanf(text, "%x", &discId) == 1) song.SetSongCDDB(discId);
}

// The name is matched without case against a child element's name. apply writes that element's
// text into the song.
struct SongElement {
  const char* name;
  void (*apply)(tSong& song, const CString& text);
};

// Elements that WriteSongXml also emits but that have no entry here are skipped on reading. These
// include SongID, OriginalPath, OriginalVolser, SongPlaycount and GenreList, so an uploaded
// document never sets the song's ID or play count. SongCompression keeps only the first character
// of its text, and '\0' when the text is empty.
const SongElement kSongElements[] = {
    {"SongName", [](tSong& s, const CString& t) { s.SetSongName(t); }},
    {"SongArtist", [](tSong& s, const CString& t) { s.SetSongArtist(t); }},
    {"SongAlbum", [](tSong& s, const CString& t) { s.SetSongAlbumName(t); }},
    {"SongLabel", [](tSong& s, const CString& t) { s.SetSongLabel(t); }},
    {"SongDate", [](tSong& s, const CString& t) { SetDay(s, t, &tSong::SetSongDate); }},
    {"SongRecordDate", [](tSong& s, const CString& t) { SetDay(s, t, &tSong::SetSongRecordDate); }},
    {"SongBPM", [](tSong& s, const CString& t) { s.SetSongBPM(qh_atof(t)); }},
    {"SongBPMAccuracy", [](tSong& s, const CString& t) { s.SetSongBPMAccuracy(qh_atof(t)); }},
    {"SongAttributes", [](tSong& s, const CString& t) { s.SetSongAttributes(t); }},
    {"SongLength", [](tSong& s, const CString& t) { s.SetSongLength(t); }},
    {"SongCDTrack", [](tSong& s, const CString& t) { s.SetSongCdTrack(qh_atol(t)); }},
    {"SongCDDB", SetDiscId},
    {"SongCompression", [](tSong& s, const CString& t) { s.SetSongCompression(t.IsEmpty() ? '\0' : t[0]); }},
    {"SongUncompressed", [](tSong& s, const CString& t) { s.SetSongUncompressed(qh_atol(t)); }},
    {"SongComments", [](tSong& s, const CString& t) { s.SetSongComments(t); }},
    {"SongInventoryCode", [](tSong& s, const CString& t) { s.SetSongInventoryCode(t); }},
    {"SongSource", [](tSong& s, const CString& t) { s.SetSongSource(t); }},
    {"SongRotationCode", [](tSong& s, const CString& t) { s.SetSongRotationCode(t); }},
    {"SongGUID", [](tSong& s, const CString& t) { s.SetSongGUID(t); }},
    {"SongPrimaryGenre", [](tSong& s, const CString& t) { s.AddGenre(t, TRUE); }},
};

// The table is searched in order and the first matching entry is applied. A node whose name
// matches none, such as a whitespace text node, changes nothing.
void ApplySongElement(tSong& song, const IXMLDOMNode& node) {
  CString name = node.nodeName();
  for (const SongElement& element : kSongElements) {
    if (name.CompareNoCase(element.name) != 0) continue;
    element.apply(song, node.text());
    return;
  }
}

}  // namespace

// Without a SongID the result is a one-character string of byte 0xFF instead of a fragment.
// Otherwise each line ends in CRLF and is indented by two spaces.
CString tSong::GetSongInfoXml() const {
  if (SongID < 1) return CString('\xFF');
  CString xml = "<QHSongInfo>\r\n";
  xml.AppendFormat("  <SongID>%ld</SongID>\r\n", static_cast<LONG>(SongID));
  xml.AppendFormat("  <SongName>%s</SongName>\r\n", XmlEscapeText(SongName, XmlQuote::Kept).GetString());
  xml.AppendFormat("  <SongArtist>%s</SongArtist>\r\n", XmlEscapeText(SongArtist, XmlQuote::Kept).GetString());
  xml.AppendFormat("  <SongAlbum>%s</SongAlbum>\r\n", XmlEscapeText(SongAlbumName, XmlQuote::Kept).GetString());
  // A song without a valid date has no year.
  xml += SongDate.GetStatus() == COleDateTime::valid ? SongDate.Format("  <SongYear>%Y</SongYear>\r\n")
                                                     : CString("  <SongYear></SongYear>\r\n");
  // The length goes out as the numeric millisecond count, not the SongLength text that the QHSong
  // document carries.
  xml.AppendFormat("  <SongLengthMS>%ld</SongLengthMS>\r\n", static_cast<LONG>(SongLengthMS));
  xml.AppendFormat("  <SongPrimaryGenre>%s</SongPrimaryGenre>\r\n", XmlEscapeText(SongPrimaryGenre, XmlQuote::Kept).GetString());
  xml += "</QHSongInfo>\r\n";
  return xml;
}

// The result is -2 when the file does not load. It is -4 or -6 when a listed node cannot be
// fetched, -99 when anything throws, and otherwise 0. Fields that the document does not name keep
// their values.
int tSong::FromSongXml(const CString& filePath) {
  try {
    // The document may come from another machine: the XML layer reads it without document types,
    // entities or network access, and refuses anything above the size limit.
    DOMDocument document;
    document.put_maxSize(kSongDocumentMaxSize);
    if (!document.load(filePath)) return -2;
    // The search matches QHSong at any depth, and each one found is applied in document order, so
    // a later element overwrites an earlier one's field. With no QHSong element the result is 0
    // and the song is untouched.
    IXMLDOMNodeList songs = document.getElementsByTagName("QHSong");
    for (long i = 0; i < songs.length(); ++i) {
      IXMLDOMNode song = songs.item(i);
      if (!song) return -4;
      // Only direct children are read, so the SongGenre elements nested inside GenreList are never
      // applied.
      IXMLDOMNodeList children = song.childNodes();
      for (long j = 0; j < children.length(); ++j) {
        IXMLDOMNode child = children.item(j);
        if (!child) return -6;
        ApplySongElement(*this, child);
      }
    }
    return 0;
  } catch (...) {
    qh::dblib::DeleteCaughtFrameworkException();
    return -99;
  }
}
