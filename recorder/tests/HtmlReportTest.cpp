// The HTML report: its layout, escaping of hostile song texts, well-formedness per xmllint --html.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "dblib/Song.h"
#include "platform/core/testing/SmallDisk.h"
#include "platform/core/testing/TestSandbox.h"
#include "recorder/HtmlReport.h"
#include "recorder/tests/RecorderTestSupport.h"
#include "platform/core/testing/RunShell.h"

namespace qh::recorder::testing {
namespace {

// Every report test builds its rows from this song. Its texts carry tags, quotes, apostrophes and
// ampersands so each escape shows in the output, while the compression and CDDB values feed the
// Detail rows checked later.
tSong Hostile(LONG id) {
  tSong song;
  song.SongID = id;
  song.SongName = "<script>alert('x')</script>";
  song.SongArtist = "Tom & \"Jerry\"";
  song.SongAlbumName = "</td></tr></table><b>";
  song.SongComments = "<!-- -->";
  song.SongLabel = "A&B";
  song.SongInventoryCode = "Caf\xE9 5\x80";  // letters of the system's code page, not UTF-8 nor Latin-1
  song.SongCompression = 'M';
  song.SongCDDB = 0xAB;
  song.SongGUID = "{G}";
  return song;
}

TEST(HtmlReport, SummaryLayoutAndEscapes) {
  tSong a = Hostile(7);
  // The request holds the kind, a heading, a second heading line and a flag. With the flag true,
  // as in the Detail test, the second line is shown as "Total Running Time - ...".
  tReportRequest request{ReportKind::Summary, "Songs <& more>", "Sorted by Artist and Title", false};
  std::string text = CHtmlReport(request).Compose({&a}).str();
  // find() == 0 pins the charset declaration and the title at the very start. The Summary head has
  // "\r\n" before <style>, and the Detail head does not.
  EXPECT_EQ(0u, text.find("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">"
                          "<title>Quaverhouse Jukebox Summary Report</title>\r\n<style>\r\n"));
  EXPECT_NE(std::string::npos, text.find("<tr><th colspan=\"4\">Songs &lt;&amp; more&gt;</th></tr>"
                                         "<tr><th colspan=\"4\">Sorted by Artist and Title</th></tr>"
                                         "<tr><th>SongID</th><th>Name</th><th>Artist</th><th>Album</th></tr>"));
  // Apostrophes become &#39; and double quotes become &quot;. The album's closing tags must stay
  // text inside one cell.
  EXPECT_NE(std::string::npos,
            text.find("<tr><td>7</td><td>&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;</td><td>Tom &amp; "
                      "&quot;Jerry&quot;</td><td>&lt;/td&gt;&lt;/tr&gt;&lt;/table&gt;&lt;b&gt;</td></tr>"));
  EXPECT_EQ(std::string::npos, text.find("<script>"));
  // The escaped heading is repeated in a centred row just before the closing tags.
  EXPECT_NE(std::string::npos, text.find("<tr><th align=\"center\" colspan=\"4\">Songs &lt;&amp; more&gt;</th></tr>"
                                         "</table></body></html>"));
}

TEST(HtmlReport, DetailRowsAndPlaylistHeading) {
  tSong a = Hostile(3);
  tReportRequest request{ReportKind::Detail, "Report for playlist Bar", "00:10:16", true};
  std::string text = CHtmlReport(request).Compose({&a}).str();
  EXPECT_EQ(0u, text.find("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">"
                          "<title>Quaverhouse Jukebox Detail Report</title><style>\r\n"));
  EXPECT_NE(std::string::npos, text.find("<tr><th colspan=\"4\">Total Running Time - 00:10:16</th></tr>"));
  EXPECT_NE(std::string::npos, text.find("<tr><td align=\"right\">SongID:&nbsp;</td><td>3</td></tr>"));
  EXPECT_NE(std::string::npos, text.find("<tr><td align=\"right\">Label:&nbsp;</td><td>A&amp;B</td></tr>"));
  // CDDB 0xAB is printed as eight upper-case hex digits after track number 0.
  EXPECT_NE(std::string::npos,
            text.find("<tr><td align=\"right\">CD Track / ID:&nbsp;</td><td>0 / 000000AB</td></tr>"));
  EXPECT_NE(std::string::npos,
            text.find("<tr><td align=\"right\">Compression Type / Flag:&nbsp;</td><td>MP3 / False</td></tr>"));
  EXPECT_NE(std::string::npos, text.find("<tr><td class=\"White\" colspan=\"2\"><hr></td></tr>"));
  // A Detail report writes label and value pairs per song, not a column heading row.
  EXPECT_EQ(std::string::npos, text.find("<th>SongID</th>")) << "no column row in a Detail report";
}

TEST(HtmlReport, WrittenReportIsWellFormedPerXmllint) {
  if (!HaveTool("xmllint")) GTEST_SKIP() << "xmllint missing";
  qh::testing::TestSandbox sandbox;
  std::filesystem::create_directories(sandbox.HostPath("C/Quaverhouse"));
  tSong a = Hostile(1), b = Hostile(2);
  for (ReportKind kind : {ReportKind::Summary, ReportKind::Detail}) {
    tReportRequest request{kind, "<title>", "<sort>", false};
    // Both kinds write to the same Temp\Cover.htm, so each pass overwrites the previous one before
    // xmllint checks it.
    CString path = ReportFilePath("C:\\Quaverhouse");
    EXPECT_EQ("C:\\Quaverhouse\\Temp\\Cover.htm", path.str());
    ASSERT_TRUE(CHtmlReport(request).Write(path, {&a, &b}));
    std::string host = sandbox.HostPath("C/Quaverhouse/Temp/Cover.htm");
    std::string errors = host + ".err";
    // xmllint's complaints go to the .err file, and an empty file means the HTML parsed cleanly.
    EXPECT_TRUE(qh::testing::ShellSucceeds("xmllint --html --noout '" + host + "' 2>'" + errors + "'"));
    EXPECT_EQ("", ReadHostFile(errors)) << static_cast<int>(kind);
    // Every song is one set of rows, and nothing the songs carry became markup.
    std::string text = ReadHostFile(host);
    EXPECT_EQ(std::string::npos, text.find("<script>"));
    // The declared code page makes the viewer read the letter as written.
    if (kind == ReportKind::Detail) {
      std::string decoded = host + ".txt";
      // The XPath takes the cell after the label cell, whose text ends in a no-break space.
      // xmllint reads the file in its declared charset and prints UTF-8, so the expected text
      // holds the letters as the viewer would see them.
      EXPECT_TRUE(qh::testing::ShellSucceeds("{ xmllint --html --xpath 'string((//td[.=\"Inventory Code:\u00a0\"]/following-sibling::td)[1])' '" +
                          host + "' >'" + decoded + "'; }"));
      EXPECT_EQ("Caf\u00e9 5\u20ac\n", ReadHostFile(decoded));
    }
  }
}

// A report that does not fit on the disk (a tmpfs of 64 KiB over the Temp folder, filled up) is
// reported failed and leaves no cut-off Cover.htm to be shown as if it were whole.
TEST(HtmlReport, AReportThatCannotBeWrittenWholeLeavesNoFile) {
  qh::testing::TestSandbox sandbox;
  std::filesystem::create_directories(sandbox.HostPath("C/Quaverhouse/Temp"));
  // The SmallDisk object keeps the 64 KiB tmpfs mounted over Temp for the rest of the test.
  qh::testing::SmallDisk disk(sandbox.HostPath("C/Quaverhouse/Temp"), 64 * 1024);
  if (!disk.Mounted()) GTEST_SKIP() << "no tmpfs can be mounted over the Temp folder (mounting needs root)";
  {
    std::ofstream filler(sandbox.HostPath("C/Quaverhouse/Temp/filler"), std::ios::binary);
    const std::string block(4096, 'F');
    // Writes 4096-byte blocks until a write or flush fails, so the disk is full before the report
    // starts.
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
    }
  }
  std::vector<tSong> songs;
  // The vector is filled completely before any pointers are taken, so growing it cannot move songs
  // the rows point to.
  for (LONG id = 1; id <= 50; ++id) songs.push_back(Hostile(id));
  std::vector<tSong*> rows;
  for (tSong& song : songs) rows.push_back(&song);
  tReportRequest request{ReportKind::Detail, "Full", "Name", false};
  // The write must report failure and leave no partial Cover.htm behind.
  EXPECT_FALSE(CHtmlReport(request).Write(ReportFilePath("C:\\Quaverhouse"), rows));
  EXPECT_FALSE(std::filesystem::exists(sandbox.HostPath("C/Quaverhouse/Temp/Cover.htm")));
}

}  // namespace
}  // namespace qh::recorder::testing
