// Song documents: the QHSongInfo fragment (checked by xmllint) and the QHSong upload document read back.
#include <chrono>
#include <functional>

#include "dblib/tests/media/MediaTestBase.h"
#include "platform/xml/XmlText.h"
#include "platform/core/testing/RunShell.h"

namespace qh::dblib::media_testing {
namespace {

class SongXmlTest : public MediaTest {
 protected:
  ::testing::AssertionResult WellFormed(const std::string& document) {
    // The document is written into the sandbox and xmllint is run on its host path; --noout prints
    // nothing, so only the exit status counts, and --nonet keeps xmllint from fetching any DTD or
    // entity over the network.
    Write("check.xml", document);
    return qh::testing::ShellSucceeds("xmllint --noout --nonet " + Quoted(Host("check.xml")));
  }
};

// Builds a date through SetDate from its parts; the tests pass only real calendar days here, such
// as the leap day 2004-02-29.
COleDateTime Day(int year, int month, int day) {
  COleDateTime date;
  date.SetDate(year, month, day);
  return date;
}

// The fragment uses a two-space indent and CRLF line ends. It escapes &, < and > but leaves both
// quote characters of the artist as they are. The album, never set, gives an empty element, the
// year comes from the date, and the primary genre comes from the genre added with TRUE.
TEST_F(SongXmlTest, FragmentLinesAndEscapes) {
  tSong song;
  song.SongID = 12;
  song.SetSongName("Rock & Roll <Live>");
  song.SetSongArtist("Quote \"Q\" O'Neil");
  song.SetSongDate(Day(1987, 5, 1));
  song.SongLengthMS = 183456;
  song.AddGenre("Rock", TRUE);
  EXPECT_EQ(
      "<QHSongInfo>\r\n"
      "  <SongID>12</SongID>\r\n"
      "  <SongName>Rock &amp; Roll &lt;Live&gt;</SongName>\r\n"
      "  <SongArtist>Quote \"Q\" O'Neil</SongArtist>\r\n"
      "  <SongAlbum></SongAlbum>\r\n"
      "  <SongYear>1987</SongYear>\r\n"
      "  <SongLengthMS>183456</SongLengthMS>\r\n"
      "  <SongPrimaryGenre>Rock</SongPrimaryGenre>\r\n"
      "</QHSongInfo>\r\n",
      song.GetSongInfoXml().str());
}

// SKIP_WITHOUT passes over the rest of this test when xmllint cannot be run.
TEST_F(SongXmlTest, FragmentIsWellFormedPerXmllint) {
  SKIP_WITHOUT("xmllint");
  tSong song;
  song.SongID = 3;
  // These bytes lie in the upper half of windows-1252. The artist carries a tab and the control
  // byte 0x01, which XML 1.0 never allows, and the album carries "]]>"; the fragment must still
  // parse.
  song.SetSongName("Caf\xE9 \x93quoted\x94 & <b>");
  song.SetSongArtist(CString("Tab\tand\x01" "control"));
  song.SetSongAlbumName("]]> & >");
  std::string fragment = song.GetSongInfoXml().str();
  // The declaration names windows-1252 so that xmllint reads the high bytes as characters of that
  // code page. Streaming the fragment prints it when the check fails.
  EXPECT_TRUE(WellFormed("<?xml version=\"1.0\" encoding=\"windows-1252\"?>\r\n" + fragment)) << fragment;
  // Without a valid date the year is empty, and the fragment stays well-formed.
  song.SongDate.SetStatus(COleDateTime::invalid);
  fragment = song.GetSongInfoXml().str();
  EXPECT_NE(fragment.find("  <SongYear></SongYear>\r\n"), std::string::npos);
  // This time there is no line break between the declaration and the root, and the document must
  // still be well-formed.
  EXPECT_TRUE(WellFormed("<?xml version=\"1.0\" encoding=\"windows-1252\"?>" + fragment));
}

// A SongID of zero or below gives a single 0xFF byte instead of a fragment.
TEST_F(SongXmlTest, NoSongIdGivesOneByte) {
  tSong song;
  song.SongID = 0;
  EXPECT_EQ(std::string(1, '\xFF'), song.GetSongInfoXml().str());
  song.SongID = -1;
  EXPECT_EQ(std::string(1, '\xFF'), song.GetSongInfoXml().str());
}

// The document a recorder writes when it uploads a song, line by line.
std::string QHSongDocument(const tSong& s, const std::vector<std::string>& furtherGenres) {
  // The upload declares iso-8859-1 and a root QHSong with Version 4.0; every element stands on its
  // own CRLF-ended line.
  CString doc = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<QHSong Version=\"4.0\">\r\n";
  doc.AppendFormat("<SongID>%ld</SongID>\r\n", static_cast<long>(s.SongID));
  // Each text field goes through XmlEscapeText with XmlQuote::Kept, so values such as "Artist
  // <One>" or the path "R&B" keep the document well-formed.
  doc.AppendFormat("<SongName>%s</SongName>\r\n", XmlEscapeText(s.SongName, XmlQuote::Kept).GetString());
  doc.AppendFormat("<SongArtist>%s</SongArtist>\r\n", XmlEscapeText(s.SongArtist, XmlQuote::Kept).GetString());
  doc.AppendFormat("<SongAlbum>%s</SongAlbum>\r\n", XmlEscapeText(s.SongAlbumName, XmlQuote::Kept).GetString());
  doc.AppendFormat("<SongLabel>%s</SongLabel>\r\n", XmlEscapeText(s.SongLabel, XmlQuote::Kept).GetString());
  // COleDateTime::Format fills the strftime-style codes, so 1999-12-31 is written as 1999-12-31.
  doc += s.SongDate.Format("<SongDate>%Y-%m-%d</SongDate>\r\n");
  doc += s.SongRecordDate.Format("<SongRecordDate>%Y-%m-%d</SongRecordDate>\r\n");
  // %f writes six decimals, so 120.5 is written as 120.500000 and reads back exactly.
  doc.AppendFormat("<SongBPM>%f</SongBPM>\r\n", s.SongBPM);
  doc.AppendFormat("<SongBPMAccuracy>%f</SongBPMAccuracy>\r\n", s.SongBPMAccuracy);
  doc.AppendFormat("<SongAttributes>%s</SongAttributes>\r\n", XmlEscapeText(s.SongAttributes, XmlQuote::Kept).GetString());
  doc.AppendFormat("<SongLength>%s</SongLength>\r\n", s.SongLength.GetString());
  doc.AppendFormat("<SongCDTrack>%hd</SongCDTrack>\r\n", static_cast<short>(s.SongCdTrack));
  // %08X writes the disc id as eight upper-case hex digits, for example A10B2C0D; the reader takes
  // this element as hex.
  doc.AppendFormat("<SongCDDB>%08X</SongCDDB>\r\n", s.SongCDDB);
  // %c writes the compression code as one character, here R.
  doc.AppendFormat("<SongCompression>%c</SongCompression>\r\n", s.SongCompression);
  doc.AppendFormat("<SongUncompressed>%d</SongUncompressed>\r\n", s.SongUncompressed);
  doc.AppendFormat("<SongComments>%s</SongComments>\r\n", XmlEscapeText(s.SongComments, XmlQuote::Kept).GetString());
  doc.AppendFormat("<SongInventoryCode>%s</SongInventoryCode>\r\n", XmlEscapeText(s.SongInventoryCode, XmlQuote::Kept).GetString());
  doc.AppendFormat("<SongSource>%s</SongSource>\r\n", XmlEscapeText(s.SongSource, XmlQuote::Kept).GetString());
  doc.AppendFormat("<SongRotationCode>%s</SongRotationCode>\r\n", XmlEscapeText(s.SongRotationCode, XmlQuote::Kept).GetString());
  doc.AppendFormat("<OriginalPath>%s</OriginalPath>\r\n", XmlEscapeText(s.SongPath, XmlQuote::Kept).GetString());
  doc.AppendFormat("<OriginalVolser>%08X</OriginalVolser>\r\n", s.SongVolser);
  doc.AppendFormat("<SongGUID>%s</SongGUID>\r\n", s.SongGUID.GetString());
  doc.AppendFormat("<SongPlaycount>%ld</SongPlaycount>\r\n", static_cast<long>(s.SongPlayCount));
  doc.AppendFormat("<SongPrimaryGenre>%s</SongPrimaryGenre>\r\n<GenreList>\r\n", XmlEscapeText(s.SongPrimaryGenre, XmlQuote::Kept).GetString());
  // The further genres are written without escaping, so they must be plain text, as "Blues" and
  // "Soul" are.
  for (const std::string& genre : furtherGenres) doc.AppendFormat("<SongGenre>%s</SongGenre>\r\n", genre.c_str());
  doc += "</GenreList>\r\n</QHSong>\r\n";
  return doc.str();
}

TEST_F(SongXmlTest, UploadedDocumentRoundTrip) {
  tSong sent;
  sent.SongID = 77;
  sent.SetSongName("Caf\xE9 & Bar \x80");
  sent.SetSongArtist("Artist <One>");
  sent.SetSongAlbumName("Album");
  sent.SetSongLabel("Label");
  sent.SetSongDate(Day(1999, 12, 31));
  sent.SetSongRecordDate(Day(2004, 2, 29));
  sent.SetSongBPM(120.5);
  sent.SetSongBPMAccuracy(90.0);
  sent.SetSongAttributes("slow");
  sent.SetSongLength("03:25.120");
  sent.SetSongCdTrack(11);
  sent.SetSongCDDB(0xA10B2C0D);
  sent.SetSongCompression('R');
  sent.SetSongUncompressed(TRUE);
  sent.SetSongComments("Comments");
  sent.SetSongInventoryCode("INV-1");
  sent.SetSongSource("CD");
  sent.SetSongRotationCode("A");
  sent.SetSongPath("Music\\R&B\\a.mp3");
  sent.SetSongGUID("{12345678-1234-1234-1234-123456789ABC}");
  sent.AddGenre("Jazz", TRUE);
  Write("upload.xml", QHSongDocument(sent, {"Blues", "Soul"}));
  // The skip comes after the file is written but before the xmllint check and the read-back, so
  // without xmllint no part of the round trip runs.
  SKIP_WITHOUT("xmllint");
  EXPECT_TRUE(qh::testing::ShellSucceeds("xmllint --noout --nonet " + Quoted(Host("upload.xml"))));

  tSong received;
  // The received song starts with SongID 5 and the genre "Kept", so the test can show that reading
  // changes neither.
  received.SongID = 5;
  received.AddGenre("Kept", FALSE);
  // FromSongXml returns 0 for a document it accepts and -2 for one it refuses, as the last test
  // shows.
  ASSERT_EQ(0, received.FromSongXml(OnD("upload.xml")));
  // The id stays 5 although the upload carries 77.
  EXPECT_EQ(5, received.SongID);
  EXPECT_EQ(sent.SongName, received.SongName);
  EXPECT_EQ(sent.SongArtist, received.SongArtist);
  EXPECT_EQ(sent.SongAlbumName, received.SongAlbumName);
  EXPECT_EQ(sent.SongLabel, received.SongLabel);
  EXPECT_EQ(sent.SongDate, received.SongDate);
  EXPECT_EQ(sent.SongRecordDate, received.SongRecordDate);
  EXPECT_DOUBLE_EQ(sent.SongBPM, received.SongBPM);
  EXPECT_DOUBLE_EQ(sent.SongBPMAccuracy, received.SongBPMAccuracy);
  EXPECT_EQ(sent.SongAttributes, received.SongAttributes);
  EXPECT_EQ(sent.SongLength, received.SongLength);
  EXPECT_EQ(sent.SongCdTrack, received.SongCdTrack);
  EXPECT_EQ(sent.SongCDDB, received.SongCDDB);
  // R is a code the reader accepts. The element rules below show that an unknown or empty code
  // leaves the old one.
  EXPECT_EQ('R', received.SongCompression);
  EXPECT_EQ(TRUE, received.SongUncompressed);
  EXPECT_EQ(sent.SongComments, received.SongComments);
  EXPECT_EQ(sent.SongInventoryCode, received.SongInventoryCode);
  EXPECT_EQ(sent.SongSource, received.SongSource);
  EXPECT_EQ(sent.SongRotationCode, received.SongRotationCode);
  EXPECT_EQ(sent.SongGUID, received.SongGUID);
  // The primary genre is taken from SongPrimaryGenre, while the list below still holds only the
  // genre the song had before.
  EXPECT_EQ("Jazz", received.SongPrimaryGenre.str());
  // The path, the volume and the further genres of the upload are not taken.
  EXPECT_TRUE(received.SongPath.IsEmpty());
  EXPECT_EQ(0u, received.SongVolser);
  ASSERT_EQ(1u, received.SongGenres.size());
  EXPECT_EQ("Kept", received.SongGenres[0].str());
}

// One case: the document to read, a label for failure messages, and a check run on the song after
// the read.
struct ElementCase {
  const char* document;
  const char* what;
  std::function<void(const tSong&)> check;
};

TEST_F(SongXmlTest, ElementRules) {
  // The cases expect these rules. The disc id is read as hex, and text with no hex digit keeps
  // 0x99. An unknown or empty compression code keeps M. An impossible day makes the date invalid,
  // and a bare year keeps 1990. The root name must match case, but child names need not. Every
  // QHSong at any depth is read in order, so the last one wins. A brace-less GUID of 36 characters
  // is not taken. A document with no QHSong still returns 0.
  const ElementCase cases[] = {
      {"<QHSong><SongCDDB>7f</SongCDDB></QHSong>", "hex disc id", [](const tSong& s) { EXPECT_EQ(127u, s.SongCDDB); }},
      {"<QHSong><SongCDDB>zz</SongCDDB></QHSong>", "no hex digit", [](const tSong& s) { EXPECT_EQ(0x99u, s.SongCDDB); }},
      {"<QHSong><SongCompression>R</SongCompression></QHSong>", "code R", [](const tSong& s) { EXPECT_EQ('R', s.SongCompression); }},
      {"<QHSong><SongCompression>X</SongCompression></QHSong>", "code X", [](const tSong& s) { EXPECT_EQ('M', s.SongCompression); }},
      {"<QHSong><SongCompression/></QHSong>", "code empty", [](const tSong& s) { EXPECT_EQ('M', s.SongCompression); }},
      {"<QHSong><SongDate>2004-02-30</SongDate></QHSong>", "impossible day",
       [](const tSong& s) { EXPECT_EQ(COleDateTime::invalid, s.SongDate.GetStatus()); }},
      {"<QHSong><SongDate>2004</SongDate></QHSong>", "short date",
       [](const tSong& s) { EXPECT_EQ(1990, s.SongDate.GetYear()); }},
      {"<qhsong><SongName>lower</SongName></qhsong>", "song element keeps case",
       [](const tSong& s) { EXPECT_EQ("Old", s.SongName.str()); }},
      {"<QHSong><SONGNAME>upper</SONGNAME></QHSong>", "child ignores case",
       [](const tSong& s) { EXPECT_EQ("upper", s.SongName.str()); }},
      {"<All><QHSong><SongName>one</SongName></QHSong><x><QHSong><SongName>two</SongName></QHSong></x></All>",
       "later songs overwrite", [](const tSong& s) { EXPECT_EQ("two", s.SongName.str()); }},
      {"<QHSong><SongBPM> 120abc</SongBPM><SongCDTrack>-3</SongCDTrack></QHSong>", "lenient numbers",
       [](const tSong& s) {
         // The leading space and the trailing letters are ignored, so " 120abc" gives 120.
         EXPECT_DOUBLE_EQ(120.0, s.SongBPM);
         // -3 is not taken, so the track set before the read stays 4.
         EXPECT_EQ(4, s.SongCdTrack);
       }},
      {"<QHSong><SongGUID>12345678-1234-1234-1234-123456789ABC</SongGUID></QHSong>", "guid of 36",
       [](const tSong& s) { EXPECT_TRUE(s.SongGUID.IsEmpty()); }},
      {"<Other/>", "no song element", [](const tSong& s) { EXPECT_EQ("Old", s.SongName.str()); }},
  };
  // Each case gets a fresh song with known values, so a check can tell an element taken from one
  // ignored.
  for (const ElementCase& c : cases) {
    Write("e.xml", c.document);
    tSong song;
    song.SetSongName("Old");
    song.SetSongCDDB(0x99);
    song.SetSongCompression('M');
    song.SetSongDate(Day(1990, 1, 1));
    song.SetSongCdTrack(4);
    ASSERT_EQ(0, song.FromSongXml(OnD("e.xml"))) << c.what;
    // The trace is opened after the assert and labels any failure of the checks that follow.
    SCOPED_TRACE(c.what);
    c.check(song);
  }
}

TEST_F(SongXmlTest, BrokenAndHostileDocumentsAreRefusedAndChangeNothing) {
  // Nested entities: a holds 10 characters, e1 holds ten references to a, and each later level
  // holds ten of the one before, so e8 would expand to 10^9 characters.
  std::string entities = "<!DOCTYPE QHSong [<!ENTITY a \"aaaaaaaaaa\">";
  for (int level = 1; level <= 8; ++level) {
    std::string previous = level == 1 ? "a" : "e" + std::to_string(level - 1);
    entities += "<!ENTITY e" + std::to_string(level) + " \"";
    for (int i = 0; i < 10; ++i) entities += "&" + previous + ";";
    entities += "\">";
  }
  // The file gives the external entity below something real to point at. The name check expects
  // none of its text to reach the song.
  Write("secret.txt", "SECRET");
  // In order: an unclosed element, an empty file, the nested entities, an external file entity, an
  // external DTD at a loopback address, and a 300 KiB comment. Each one must be refused.
  const std::string documents[] = {
      "<QHSong><SongName>open",
      "",
      entities + "]><QHSong><SongName>&e8;</SongName></QHSong>",
      "<!DOCTYPE QHSong [<!ENTITY x SYSTEM \"file://" + Host("secret.txt") + "\">]><QHSong><SongName>&x;</SongName></QHSong>",
      "<!DOCTYPE QHSong SYSTEM \"http://127.0.0.1:9/song.dtd\"><QHSong/>",
      "<QHSong><SongComments>" + std::string(300 * 1024, 'x') + "</SongComments></QHSong>",
  };
  for (const std::string& document : documents) {
    Write("hostile.xml", document);
    tSong song;
    song.SetSongName("Old");
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(-2, song.FromSongXml(OnD("hostile.xml"))) << document.substr(0, 80);
    // Each refusal must take under one second, so neither expanding the entities nor waiting on
    // the network can be what ends the read.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    // A refused document leaves the song as it was: neither the name nor the comments change.
    EXPECT_EQ("Old", song.SongName.str());
    EXPECT_TRUE(song.SongComments.IsEmpty());
  }
  tSong song;
  // A file that does not exist is refused with the same -2.
  EXPECT_EQ(-2, song.FromSongXml(OnD("missing.xml")));
}

}  // namespace
}  // namespace qh::dblib::media_testing
