// The ID3 version 2 tag at the head of an MP3 file, read by TagLib from the tag's own bytes (versions
// 2.2 to 2.4, Latin-1, UTF-16 and UTF-8 text, unsynchronised tags). The bytes come through the
// scanners' reader, so the file is opened once and what a scan reads is still counted.
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tbytevectorstream.h>
#include <taglib/textidentificationframe.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "dblib/DefaultGenres.h"
#include "dblib/MediaFileReader.h"
#include "dblib/MediaScan.h"
#include "platform/core/Cp1252.h"
#include "platform/core/CrtNumbers.h"

namespace qh::dblib {
namespace {

// A tag larger than this (pictures of many megabytes) is left unread rather than held in memory.
constexpr uint64_t kTagReadLimit = 64ull << 20;

// The system's text of a tag text: through the platform's one UTF-8 conversion, so a character code
// page 1252 cannot hold becomes '?' as it does wherever outside text enters.
CString SystemText(const TagLib::String& text) {
  CString converted(Utf8ToCp1252(text.to8Bit(true)));
  converted.Trim();
  return converted;
}

CString FirstFrameText(const TagLib::ID3v2::Tag& tag, const char* frameId) {
  const TagLib::ID3v2::FrameList& frames = tag.frameList(frameId);
  return frames.isEmpty() ? CString() : SystemText(frames.front()->toString());
}

// A genre field is a name, or a number of the ID3v1 list written bare ("17", version 2.4) or in
// brackets ("(17)", which TagLib hands over bare for 2.2 and 2.3).
CString GenreOfField(CString field) {
  field.Trim();
  if (field.GetLength() >= 2 && field[0] == '(' && field[field.GetLength() - 1] == ')')
    field = field.Mid(1, field.GetLength() - 2);
  bool number = !field.IsEmpty();
  for (int i = 0; i < field.GetLength(); ++i) number = number && std::isdigit(static_cast<unsigned char>(field[i]));
  if (!number) return field;
  int index = qh_atoi(field);
  return index < kDefaultGenreCount ? CString(kDefaultGenres[index]) : CString("Other");
}

CString GenreOf(const TagLib::ID3v2::Tag& tag) {
  for (const TagLib::ID3v2::Frame* frame : tag.frameList("TCON")) {
    const auto* text = dynamic_cast<const TagLib::ID3v2::TextIdentificationFrame*>(frame);
    if (text == nullptr) continue;
    for (const TagLib::String& field : text->fieldList())
      if (CString genre = GenreOfField(SystemText(field)); !genre.IsEmpty()) return genre;
  }
  return {};
}

}  // namespace

bool ReadId3v2Tag(tMediaFileReader& file, uint64_t tagEnd, tId3v2Fields& fields) {
  tagEnd = std::min(tagEnd, file.Length());
  if (tagEnd < 10 || tagEnd > kTagReadLimit) return false;
  TagLib::ByteVector bytes(static_cast<unsigned int>(tagEnd), '\0');
  if (!file.ReadExactAt(0, bytes.data(), bytes.size())) return false;
  TagLib::ByteVectorStream stream(bytes);
  TagLib::MPEG::File mpeg(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
  const TagLib::ID3v2::Tag* tag = mpeg.isValid() ? mpeg.ID3v2Tag(false) : nullptr;
  if (tag == nullptr || tag->isEmpty()) return false;
  fields.title = SystemText(tag->title());
  fields.artist = SystemText(tag->artist());
  fields.album = SystemText(tag->album());
  fields.comment = SystemText(tag->comment());
  fields.genre = GenreOf(*tag);
  // Version 2.4's recording time; TagLib brings a 2.2 or 2.3 year (TYE, TYER) to the same frame.
  fields.date = FirstFrameText(*tag, "TDRC");
  fields.track = qh_atol(FirstFrameText(*tag, "TRCK"));  // "3/12" is track 3
  return true;
}

}  // namespace qh::dblib
