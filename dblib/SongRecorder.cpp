// The song record's members only the recorder uses: the size of its media file, its genre list as an
// array, the QHSong document that goes with an uploaded song, the MP3 copy of an export and the
// names of the compression codes.
#include <algorithm>
#include <cstring>
#include <vector>

#include "dblib/DefaultGenres.h"
#include "dblib/MediaFileReader.h"
#include "dblib/MediaScan.h"
#include "dblib/Song.h"
#include "platform/core/Collections.h"
#include "platform/core/FileApi.h"
#include "platform/core/WaveFormatTag.h"
#include "platform/xml/XmlText.h"

namespace {

// "yyyy-mm-dd", or nothing for a song without the date (never "Invalid DateTime" or 1899).
CString DayText(const COleDateTime& date) {
  return date.GetStatus() == COleDateTime::valid ? date.Format("%Y-%m-%d") : CString();
}

constexpr size_t kTagSize = 128;
constexpr size_t kCopyBlock = 4096;

// The MPEG Layer-3 stream of an MP3-in-WAV song: its audio as the song scan and the players find it
// (WalkWaveChunks), bounded by the RIFF chunk. False when the file is no RIFF WAVE file, its chunks cannot
// be read or the format that decides is not MPEG Layer-3.
bool FindMp3InWavData(tMediaFileReader& reader, qh::dblib::tWaveChunks& chunks) {
  unsigned char header[12];
  if (!reader.ReadExactAt(0, header, sizeof header) || !IsRiffWave(header, sizeof header)) return false;
  const uint64_t riffEnd = RiffChunkEnd(ReadLittle32(header + 4), reader.Length());
  if (qh::dblib::WalkWaveChunks(reader, riffEnd, false, chunks) != 0 || !chunks.formatFound || !chunks.dataFound)
    return false;
  return WaveFormatTagOf(chunks.format.data(), chunks.format.size()) == 0x55;
}

// ID3 version 1.1: 128 bytes, zero before filling.
void PutTagText(unsigned char* field, const CString& text, size_t width) {
  std::memcpy(field, text.GetString(), std::min(static_cast<size_t>(text.GetLength()), width));
}

std::vector<unsigned char> BuildId3v1Tag(const tSong& song) {
  std::vector<unsigned char> tag(kTagSize, 0);
  std::memcpy(tag.data(), "TAG", 3);
  PutTagText(&tag[3], song.SongName, 30);
  PutTagText(&tag[33], song.SongArtist, 30);
  PutTagText(&tag[63], song.SongAlbumName, 30);
  if (song.SongDate.GetStatus() == COleDateTime::valid) PutTagText(&tag[93], song.SongDate.Format("%Y"), 4);
  PutTagText(&tag[97], song.SongComments, 28);
  tag[125] = 0;
  tag[126] = static_cast<unsigned char>(song.SongCdTrack & 0xFF);
  tag[127] = song.GetPrimaryGenreIndex();
  return tag;
}

}  // namespace

LONG tSong::GetMediaFileSize() {
  if (SongID < 1) return -1;
  CFileStatus status;
  CString path = GetMediaFileName();
  if (path.IsEmpty() || !CFile::GetStatus(path, status)) return -2;
  return static_cast<LONG>(std::min<ULONGLONG>(status.m_size, 0x7FFFFFFF));
}

int tSong::GetGenres(CStringArray& genres) const {
  if (SongGenres.empty()) {
    genres.RemoveAll();
    return 0;
  }
  for (const CString& genre : SongGenres) genres.Add(genre);
  return static_cast<int>(SongGenres.size());
}

int tSong::SetGenres(const CStringArray& genres) {
  SongGenres.clear();
  for (INT_PTR index = 0; index < genres.GetSize(); ++index) SongGenres.push_back(genres[index]);
  return static_cast<int>(SongGenres.size());
}

int tSong::WriteSongXml(CString& xml) const {
  if (SongID < 1) return -1;
  xml = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>";
  xml += "<QHSong Version=\"4.0\">";
  xml.AppendFormat("<SongID>%ld</SongID>", static_cast<LONG>(SongID));
  xml.AppendFormat("<SongName>%s</SongName>", XmlEscapeText(SongName, XmlQuote::Kept).GetString());
  xml.AppendFormat("<SongArtist>%s</SongArtist>", XmlEscapeText(SongArtist, XmlQuote::Kept).GetString());
  xml.AppendFormat("<SongAlbum>%s</SongAlbum>", XmlEscapeText(SongAlbumName, XmlQuote::Kept).GetString());
  xml.AppendFormat("<SongLabel>%s</SongLabel>", XmlEscapeText(SongLabel, XmlQuote::Kept).GetString());
  xml += "<SongDate>" + DayText(SongDate) + "</SongDate>";
  xml += "<SongRecordDate>" + DayText(SongRecordDate) + "</SongRecordDate>";
  xml.AppendFormat("<SongBPM>%f</SongBPM>", SongBPM);
  xml.AppendFormat("<SongBPMAccuracy>%f</SongBPMAccuracy>", SongBPMAccuracy);
  xml.AppendFormat("<SongAttributes>%s</SongAttributes>", XmlEscapeText(SongAttributes, XmlQuote::Kept).GetString());
  // Length, path and GUID are escaped too: a folder such as "Rock & Roll" must not make the document
  // ill-formed.
  xml.AppendFormat("<SongLength>%s</SongLength>", XmlEscapeText(SongLength, XmlQuote::Kept).GetString());
  xml.AppendFormat("<SongCDTrack>%hd</SongCDTrack>", static_cast<short>(SongCdTrack));
  xml.AppendFormat("<SongCDDB>%08X</SongCDDB>", static_cast<unsigned int>(SongCDDB));
  xml.AppendFormat("<SongCompression>%c</SongCompression>", SongCompression);
  xml.AppendFormat("<SongUncompressed>%d</SongUncompressed>", SongUncompressed ? 1 : 0);
  xml.AppendFormat("<SongComments>%s</SongComments>", XmlEscapeText(SongComments, XmlQuote::Kept).GetString());
  xml.AppendFormat("<SongInventoryCode>%s</SongInventoryCode>", XmlEscapeText(SongInventoryCode, XmlQuote::Kept).GetString());
  xml.AppendFormat("<SongSource>%s</SongSource>", XmlEscapeText(SongSource, XmlQuote::Kept).GetString());
  xml.AppendFormat("<SongRotationCode>%s</SongRotationCode>", XmlEscapeText(SongRotationCode, XmlQuote::Kept).GetString());
  xml.AppendFormat("<OriginalPath>%s</OriginalPath>", XmlEscapeText(SongPath, XmlQuote::Kept).GetString());
  xml.AppendFormat("<OriginalVolser>%08X</OriginalVolser>", static_cast<unsigned int>(SongVolser));
  xml.AppendFormat("<SongGUID>%s</SongGUID>", XmlEscapeText(SongGUID, XmlQuote::Kept).GetString());
  xml.AppendFormat("<SongPlaycount>%ld</SongPlaycount>", static_cast<LONG>(SongPlayCount));
  xml.AppendFormat("<SongPrimaryGenre>%s</SongPrimaryGenre>", XmlEscapeText(SongPrimaryGenre, XmlQuote::Kept).GetString());
  if (!SongGenres.empty()) {
    xml += "<GenreList>";
    for (const CString& genre : SongGenres) xml.AppendFormat("<SongGenre>%s</SongGenre>", XmlEscapeText(genre, XmlQuote::Kept).GetString());
    xml += "</GenreList>";
  }
  xml += "</QHSong>";
  return 0;
}

int tSong::ExportMp3Copy(const CString& basePath) {
  tMediaFileReader reader;
  if (!reader.Open(GetMediaFileName())) return -2;
  qh::dblib::tWaveChunks chunks;
  if (!FindMp3InWavData(reader, chunks)) return -3;

  CString target = basePath + ".mp3";
  // A name any file or folder has is taken.
  for (int number = 1; GetFileAttributes(target) != INVALID_FILE_ATTRIBUTES; ++number)
    target.Format("%s%d.mp3", basePath.GetString(), number);
  CFile out;
  if (!out.Open(target, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary)) return -4;

  std::vector<unsigned char> block(kCopyBlock);
  uint64_t copied = 0;
  try {
    while (copied < chunks.dataSize) {
      size_t want = static_cast<size_t>(std::min<uint64_t>(kCopyBlock, chunks.dataSize - copied));
      size_t got = reader.ReadAt(chunks.dataOffset + copied, block.data(), want);
      if (got == 0) break;  // the file ended early: what it holds is copied, nothing loops
      out.Write(block.data(), static_cast<UINT>(got));
      copied += got;
    }
    // A data chunk that already ends in a tag keeps it; one shorter than a tag cannot hold one.
    bool tagged = false;
    if (copied >= kTagSize) {
      unsigned char head[3];
      tagged = reader.ReadExactAt(chunks.dataOffset + copied - kTagSize, head, sizeof head) &&
               std::memcmp(head, "TAG", 3) == 0;
    }
    if (!tagged) {
      std::vector<unsigned char> tag = BuildId3v1Tag(*this);
      out.Write(tag.data(), static_cast<UINT>(tag.size()));
    }
    out.Close();
  } catch (CException* e) {
    e->Delete();
    out.Abort();
    DeleteFile(target);
    return -4;
  }
  return 0;
}

CString CompressionTypeName(const tSong& song) {
  switch (song.SongCompression) {
    case 'A': return "ADPCM";
    case ' ': return "WAV (PCM)";
    case 'M': return "MP3";
    case 'R': return "Native MP3";
    case '3': return "Unmanaged MP3";
    case 'V': return "Unmanaged WAV (PCM)";
    default: return "*UNKNOWN*";
  }
}
