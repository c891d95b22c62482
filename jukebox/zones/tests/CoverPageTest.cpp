// The cover page's texts, checked as HTML by xmllint, its scaling and its slide-show draw.
#include "jukebox/zones/CoverPage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "platform/core/testing/RunShell.h"

namespace {

// One call to FitPicture, with the rectangle it must return.
struct FitCase {
  int iw, ih, W, H;
  CoverFit expected;
};

TEST(FitPicture, KeepsProportionsAndCentres) {
  // For example, 400x300 in 200x200 fits the width, so the height is 300*200/400 = 150, centred at
  // top (200-150)/2 = 25; 800x100 in 200x10 first gets height 25, too high, so it is scaled again
  // to 80x10 at left (200-80)/2 = 60.
  const FitCase cases[] = {
      {400, 300, 200, 200, {0, 25, 200, 150}},   // wider than high
      {300, 600, 200, 200, {50, 0, 100, 200}},   // higher than wide
      {500, 500, 200, 100, {50, 0, 100, 100}},   // square takes the second rule, then fits the width
      {800, 100, 200, 10, {60, 0, 80, 10}},      // too high for the area once fitted: scaled again
      {100, 1000, 300, 200, {140, 0, 20, 200}},
  };
  for (const FitCase& c : cases) {
    const CoverFit fit = FitPicture(c.iw, c.ih, c.W, c.H);
    EXPECT_EQ(fit.left, c.expected.left) << c.iw << "x" << c.ih;
    EXPECT_EQ(fit.top, c.expected.top) << c.iw << "x" << c.ih;
    EXPECT_EQ(fit.width, c.expected.width) << c.iw << "x" << c.ih;
    EXPECT_EQ(fit.height, c.expected.height) << c.iw << "x" << c.ih;
  }
}

// xmllint's HTML parser on the page: what it reports (empty when the page is clean).
std::string XmllintHtml(const CString& page) {
  // The process id in the name keeps test processes running at once from writing the same file.
  const std::string path = std::filesystem::temp_directory_path() / ("qh-cover-" + std::to_string(::getpid()) + ".htm");
  // Written in binary so the page's \r\n line ends reach xmllint unchanged.
  std::ofstream(path, std::ios::binary) << page.str();
  const std::string output = qh::testing::RunShell("xmllint --html --noout '" + path + "'").output;
  std::filesystem::remove(path);
  return output;
}

TEST(CoverPageText, IsCleanHtmlWithEscapedAttributesAndAFileUrl) {
  const CString page = CoverPageText("C:\\Quaverhouse\\Covers\\Cover0000000007.jpg",
                                     "Album cover for Rock & \"Roll\" <live>", CoverFit{0, 25, 200, 150});
  EXPECT_EQ(XmllintHtml(page), "");
  EXPECT_NE(page.Find("<META http-equiv=\"Page-Enter\" CONTENT=\"RevealTrans(Duration=2.0,Transition=23)\">"), -1);
  EXPECT_NE(page.Find("<img style=\"position:absolute; left:0px; top:25px; width:200px; height:150px\" "
                      "valign=\"middle\" src=\"file:///C:/Quaverhouse/Covers/Cover0000000007.jpg\" height=\"150\" "
                      "width=\"200\" alt=\"Album cover for Rock &amp; &quot;Roll&quot; &lt;live&gt;\">\r\n"),
            -1)
      << page.str();
  // 29 characters are exactly the three closing tags, each followed by \r\n.
  EXPECT_EQ(page.Right(29), "</center>\r\n</body>\r\n</html>\r\n");
}

TEST(CoverPageText, SlideShowPathsWithOddCharactersStayInsideTheAttribute) {
  // A space, percent sign, double quote, ampersand and hash, which must each be percent-encoded in
  // the URL (%20, %25, %22, %26, %23).
  const CString picture = "D:\\My Pictures\\50% \"off\" & more#1.jpg";
  const CString page = CoverPageText(picture, "Image " + picture, CoverFit{1, 2, 3, 4});
  EXPECT_EQ(XmllintHtml(page), "");
  EXPECT_NE(page.Find("src=\"file:///D:/My%20Pictures/50%25%20%22off%22%20%26%20more%231.jpg\""), -1) << page.str();
  // A byte above 0x7F is encoded as that single byte, E9 giving %E9.
  EXPECT_EQ(FileUrlOf("C:\\a\xE9.jpg"), "file:///C:/a%E9.jpg");
}

TEST(LogoPageText, IsCleanHtmlAndNamesTheLogoInTheStartFolder) {
  const CString page = LogoPageText("C:\\Quaverhouse", "4.0.0");
  EXPECT_EQ(XmllintHtml(page), "");
  EXPECT_NE(page.Find("<body scroll=\"no\" style=\"background-image: url('File://C:\\Quaverhouse\\qhlogo3.gif'); "
                      "background-repeat: no-repeat; background-position-x: center; background-position-y: "
                      "bottom\">\r\n<center>\r\n"),
            -1);
  EXPECT_NE(page.Find("<b><font size=\"1\" color=\"red\">Quaverhouse<font size=\"1\">&reg;</font> Jukebox Version "
                      "4.0.0</font></b><br>\r\n<br>&nbsp;<br>\r\n</center>\r\n</body>\r\n</html>\r\n"),
            -1);
  // A quote in the folder can end neither the attribute nor the url('...').
  const CString odd = LogoPageText("C:\\Bob's \"Bar\"", "4.0.0");
  EXPECT_EQ(XmllintHtml(odd), "");
  // The apostrophe becomes %27, so it cannot close url('...'), and the double quote becomes
  // &quot;, so it cannot close the style attribute.
  EXPECT_NE(odd.Find("url('File://C:\\Bob%27s &quot;Bar&quot;\\qhlogo3.gif')"), -1) << odd.str();
}

TEST(CoverPagePath, OnePagePerZone) {
  // Zone indexes count from 0 and page numbers from 1: zone 7 gets Cover8.htm.
  EXPECT_EQ(CoverPagePath("C:\\Quaverhouse", 0), "C:\\Quaverhouse\\Temp\\Cover1.htm");
  EXPECT_EQ(CoverPagePath("C:\\Quaverhouse", 7), "C:\\Quaverhouse\\Temp\\Cover8.htm");
}

TEST(ChooseSlideShowPicture, ShowsEveryPictureOnceBeforeAnyAgain) {
  // A fixed seed makes the order of picks the same on every run.
  CShuffleRandom random;
  random.Seed(7);
  std::vector<BYTE> shown(3, 0);
  // Three distinct picks per round; the rounds after the first pass only if picking starts again
  // once all three were shown.
  for (int round = 0; round < 4; ++round) {
    std::set<int> seen;
    for (int i = 0; i < 3; ++i) {
      const int index = ChooseSlideShowPicture(random, shown);
      ASSERT_GE(index, 0);
      ASSERT_LT(index, 3);
      EXPECT_TRUE(seen.insert(index).second) << "round " << round;
    }
  }
  std::vector<BYTE> none;
  // With no pictures there is nothing to choose, and the answer is -1.
  EXPECT_EQ(ChooseSlideShowPicture(random, none), -1);
}

}  // namespace
