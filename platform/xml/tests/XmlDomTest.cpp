// The document object model: element lists, child lists, node names and types, text, attributes, files.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <string>
#include <vector>

#include "platform/core/testing/RunShell.h"
#include "platform/core/testing/TestSandbox.h"
#include "platform/xml/XmlDom.h"
#include "platform/xml/XmlStore.h"

namespace {

// Holds two "QHSong" elements and one lowercase "qhsong", text split by a child element, a
// comment, CDATA and indentation, for tests of case matching, node kinds and whitespace dropping.
const char* const kSongDocument =
    "<?xml version=\"1.0\"?>\n"
    "<Library>\n"
    "  <QHSong Version=\"4.0\">\n"
    "    <SongName>  Blue <b>Monday</b> </SongName>\n"
    "    <!-- recorded live -->\n"
    "    <SongComments><![CDATA[a < b]]> and more</SongComments>\n"
    "  </QHSong>\n"
    "  <qhsong/>\n"
    "  <QHSong><SongName>Second</SongName></QHSong>\n"
    "</Library>\n";

TEST(XmlDom, ElementsByTagNameKeepCaseAndDocumentOrder) {
  DOMDocument document;
  ASSERT_TRUE(document.loadXML(kSongDocument)) << document.parseError().reason.GetString();
  IXMLDOMNodeList songs = document.getElementsByTagName("QHSong");
  ASSERT_EQ(songs.length(), 2);
  EXPECT_EQ(songs.item(0).getAttribute("Version"), CString("4.0"));
  EXPECT_EQ(songs.item(1).text(), CString("Second"));
  // Matching keeps case, so only the empty lowercase element is found.
  EXPECT_EQ(document.getElementsByTagName("qhsong").length(), 1);
  EXPECT_EQ(document.getElementsByTagName("SongName").length(), 2);
  EXPECT_EQ(document.getElementsByTagName("Nothing").length(), 0);
  // Eight elements: Library, two QHSong, two SongName, b, SongComments and qhsong. The root itself
  // is counted.
  EXPECT_EQ(document.getElementsByTagName("*").length(), 8);
}

TEST(XmlDom, ChildListsNameEveryKindOfNode) {
  DOMDocument document;
  ASSERT_TRUE(document.loadXML(kSongDocument));
  IXMLDOMNodeList children = document.getElementsByTagName("QHSong").item(0).childNodes();
  // Whitespace between elements is dropped; the comment stays.
  ASSERT_EQ(children.length(), 3);
  struct Expected {
    const char* name;
    DOMNodeType type;
  };
  const Expected expected[] = {{"SongName", NODE_ELEMENT}, {"#comment", NODE_COMMENT}, {"SongComments", NODE_ELEMENT}};
  for (long i = 0; i < children.length(); ++i) {
    EXPECT_EQ(children.item(i).nodeName(), CString(expected[i].name)) << i;
    EXPECT_EQ(children.item(i).nodeType(), expected[i].type) << i;
  }
  IXMLDOMNodeList comments = children.item(2).childNodes();
  // The CDATA section and the text " and more" after it are two separate children.
  ASSERT_EQ(comments.length(), 2);
  EXPECT_EQ(comments.item(0).nodeName(), CString("#cdata-section"));
  EXPECT_EQ(comments.item(0).nodeType(), NODE_CDATA_SECTION);
  EXPECT_EQ(comments.item(1).nodeName(), CString("#text"));
  EXPECT_EQ(comments.item(1).nodeType(), NODE_TEXT);
}

TEST(XmlDom, TextJoinsDescendantsWithoutCommentsAndTrimsTheEnds) {
  DOMDocument document;
  ASSERT_TRUE(document.loadXML(kSongDocument));
  IXMLDOMNodeList children = document.getElementsByTagName("QHSong").item(0).childNodes();
  // The parts "  Blue ", "Monday" and " " are joined and only the ends are trimmed, so the inner
  // space stays: "Blue Monday".
  EXPECT_EQ(children.item(0).text(), CString("Blue Monday"));
  EXPECT_EQ(children.item(1).text(), CString("recorded live"));
  // CDATA content "a < b" comes back unescaped, joined with the text after it.
  EXPECT_EQ(children.item(2).text(), CString("a < b and more"));
  EXPECT_EQ(document.documentElement().nodeName(), CString("Library"));
}

TEST(XmlDom, PreservedWhiteSpaceKeepsBlankNodesAndTextEnds) {
  DOMDocument document;
  document.put_preserveWhiteSpace(true);
  ASSERT_TRUE(document.loadXML("<a>\n  <b> x </b>\n</a>"));
  IXMLDOMNodeList children = document.documentElement().childNodes();
  // The blank text before and after <b> is kept: blank, b, blank.
  ASSERT_EQ(children.length(), 3);
  EXPECT_EQ(children.item(0).nodeName(), CString("#text"));
  EXPECT_EQ(children.item(1).text(), CString(" x "));
}

TEST(XmlDom, ItemsOutsideTheListAreNullNodes) {
  DOMDocument document;
  ASSERT_TRUE(document.loadXML("<a><b/></a>"));
  IXMLDOMNodeList children = document.documentElement().childNodes();
  // -1, just past the end of a one-child list, and far past it.
  for (long index : {-1L, 1L, 1000L}) {
    IXMLDOMNode node = children.item(index);
    EXPECT_FALSE(node) << index;
    EXPECT_EQ(node.nodeType(), NODE_INVALID);
    EXPECT_TRUE(node.nodeName().IsEmpty());
    EXPECT_TRUE(node.text().IsEmpty());
    EXPECT_EQ(node.childNodes().length(), 0);
  }
  EXPECT_TRUE(children.item(0));
  // An element with no attributes answers false rather than failing.
  EXPECT_FALSE(children.item(0).hasAttribute("x"));
}

TEST(XmlDom, PrefixedNamesAndAttributes) {
  DOMDocument document;
  // "&amp;" in an attribute is decoded. A prefixed attribute is found only by its qualified name
  // "s:b", not by "b".
  ASSERT_TRUE(document.loadXML("<s:Envelope xmlns:s=\"urn:x\"><s:Body a=\"1 &amp; 2\" s:b=\"3\"/></s:Envelope>"));
  EXPECT_EQ(document.documentElement().nodeName(), CString("s:Envelope"));
  IXMLDOMNode body = document.getElementsByTagName("s:Body").item(0);
  ASSERT_TRUE(body);
  EXPECT_EQ(body.getAttribute("a"), CString("1 & 2"));
  EXPECT_EQ(body.getAttribute("s:b"), CString("3"));
  EXPECT_TRUE(body.getAttribute("b").IsEmpty());
}

// `kept` holds its own share of the parsed tree, so neither a reload nor the document's
// destruction frees the node under it.
TEST(XmlDom, NodesOutliveTheirDocument) {
  IXMLDOMNode kept;
  {
    DOMDocument document;
    ASSERT_TRUE(document.loadXML("<a><b>kept</b></a>"));
    kept = document.getElementsByTagName("b").item(0);
    ASSERT_TRUE(document.loadXML("<c/>"));
    EXPECT_EQ(document.getElementsByTagName("b").length(), 0);
  }
  EXPECT_EQ(kept.text(), CString("kept"));
}

TEST(XmlDom, ParseErrorsGiveCodeReasonAndLine) {
  DOMDocument document;
  ASSERT_TRUE(document.loadXML("<a/>"));
  EXPECT_FALSE(document.loadXML("<a>\n<b>\n</a>"));
  EXPECT_NE(document.parseError().errorCode, 0);
  EXPECT_FALSE(document.parseError().reason.IsEmpty());
  EXPECT_EQ(document.parseError().line, 3);
  // A failed load leaves no tree behind.
  EXPECT_FALSE(document.documentElement());
  EXPECT_EQ(document.getElementsByTagName("a").length(), 0);
  // Empty text fails with a nonzero code.
  EXPECT_FALSE(document.loadXML(""));
  EXPECT_NE(document.parseError().errorCode, 0);
  ASSERT_TRUE(document.loadXML("<a/>"));
  // A successful load resets the error code to 0.
  EXPECT_EQ(document.parseError().errorCode, 0);
}

TEST(XmlDom, LoadReadsAFileThroughTheDriveTable) {
  qh::testing::TestSandbox sandbox;
  sandbox.AddDrive('D', 0x1234, "DATA");
  qh::testing::WriteHostFile(sandbox.HostPath("D/zone.xml"), "<zone><name>Bar</name></zone>");
  DOMDocument document;
  // The path's drive letter and name differ in case from the file written, and the load still
  // finds it through the drive table.
  ASSERT_TRUE(document.load("d:\\ZONE.XML")) << document.parseError().reason.GetString();
  EXPECT_EQ(document.getElementsByTagName("name").item(0).text(), CString("Bar"));
  EXPECT_FALSE(document.load("D:\\missing.xml"));
  EXPECT_EQ(document.parseError().errorCode, XML_ERROR_FILE_NOT_FOUND);
  // A null path fails instead of being opened.
  EXPECT_FALSE(document.load(nullptr));
}

// A store is never written over unread: a file that is there but gives no document is told apart from
// one that is not there, with the file and the reason in words.
TEST(XmlStore, TellsAFileThatIsNotThereFromOneThatCannotBeRead) {
  qh::testing::TestSandbox sandbox;
  sandbox.AddDrive('D', 0x1234, "DATA");
  qh::testing::WriteHostFile(sandbox.HostPath("D/hand.xml"), "<list>\n<item>R & B</item></list>");
  qh::testing::WriteHostFile(sandbox.HostPath("D/whole.xml"), "<list/>");
  std::filesystem::create_directories(sandbox.HostPath("D/folder.xml"));
  std::filesystem::create_symlink(sandbox.HostPath("D/share not mounted/list.xml"), sandbox.HostPath("D/linked.xml"));
  struct Case {
    const char* path;
    bool loaded;
    const char* problem;  // how Problem() begins; "" for a store that counts as read
  } cases[] = {
      {"D:\\whole.xml", true, ""},
      {"D:\\missing.xml", false, ""},
      {"D:\\no folder\\missing.xml", false, ""},
      {"D:\\hand.xml", false, "D:\\hand.xml cannot be read (line 2: xmlParseEntityRef: no name)"},
      {"D:\\folder.xml", false, "D:\\folder.xml cannot be read (The file D:\\folder.xml cannot be opened (access is not allowed).)"},
      {"D:\\linked.xml", false,
       "D:\\linked.xml cannot be read (The file D:\\linked.xml cannot be opened (it is a link to a file that is not there).)"},
  };
  for (const Case& c : cases) {
    CXmlStore store;
    DOMDocument document;
    EXPECT_EQ(store.Load(document, c.path), c.loaded) << c.path;
    // A non-empty expected problem means the store must report itself unread.
    EXPECT_EQ(store.Unread(), *c.problem != 0) << c.path;
    EXPECT_EQ(store.Problem().str(), c.problem) << c.path;
  }
  CXmlStore store;
  // ReadFailed covers a document that loaded but failed while being walked; MarkRead clears that
  // state again.
  store.ReadFailed("D:\\whole.xml", "its entries could not be walked");
  EXPECT_EQ(store.Problem().str(), "D:\\whole.xml cannot be read (its entries could not be walked)");
  store.MarkRead();
  EXPECT_FALSE(store.Unread());
}

// The parser agrees with xmllint on which documents are well-formed.
TEST(XmlDom, WellFormednessAgreesWithXmllint) {
  if (!qh::testing::HaveTool("xmllint")) GTEST_SKIP() << "xmllint is not installed";
  qh::testing::TestSandbox sandbox;
  // The cases cover an undeclared entity, a duplicated attribute, two roots, text with no element,
  // "--" inside a comment, a name that starts with a digit, and declared UTF-8.
  const std::vector<std::string> documents = {
      "<a/>",
      "<a><b></a>",
      "<a>&amp;&lt;&#65;&#x42;</a>",
      "<a>&unknown;</a>",
      "<a b=\"1\" b=\"2\"/>",
      "<a><![CDATA[<x>]]></a>",
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>\xC3\xA9</a>",
      "<a/><b/>",
      "text only",
      "<a><!-- c -- d --></a>",
      "<1a/>",
  };
  for (size_t i = 0; i < documents.size(); ++i) {
    std::string path = sandbox.HostPath("doc" + std::to_string(i) + ".xml");
    qh::testing::WriteHostFile(path, documents[i]);
    // `--nonet` matches the parser's own no-network option; exit code 0 means xmllint accepted the
    // document.
    const qh::testing::ShellRun xmllint = qh::testing::RunProgram({"xmllint", "--noout", "--nonet", path});
    // -1 means the tool could not be started at all, which would make every comparison
    // meaningless.
    ASSERT_NE(xmllint.exitCode, -1) << "xmllint could not be started";
    const bool xmllintAccepts = xmllint.exitCode == 0;
    DOMDocument document;
    EXPECT_EQ(document.load(path.c_str()), xmllintAccepts) << documents[i];
  }
}

}  // namespace

namespace {

// The network threads parse their documents at the same time.
TEST(XmlDomThreads, DocumentsParseInParallel) {
  // 8 threads each parse 200 documents holding a distinct number; each thread reuses its own
  // parser context. All 1600 must parse and give back their own number.
  std::vector<std::thread> threads;
  std::atomic<int> parsed{0};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&parsed, t] {
      for (int i = 0; i < 200; ++i) {
        DOMDocument document;
        std::string text = "<a><b>" + std::to_string(t * 1000 + i) + "</b></a>";
        if (document.loadXML(text) && document.getElementsByTagName("b").item(0).text().str() == std::to_string(t * 1000 + i))
          ++parsed;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(8 * 200, parsed.load());
}

// A request's document goes on to the owner's thread after the connection thread that parsed it may
// have ended, taking that thread's parser with it.
TEST(XmlDomThreads, ANodeOutlivesTheThreadThatParsedIt) {
  // Each document is parsed on a thread that ends before its node is used, which frees that
  // thread's parser context. The nodes still answer because a document keeps its own copies of
  // names instead of sharing the parser's dictionary.
  std::vector<IXMLDOMNode> kept(4);
  for (int round = 0; round < 4; ++round) {
    std::thread parser([&kept, round] {
      DOMDocument document;
      std::string text = "<actionList><QryStreamState zone=\"" + std::to_string(round) +
                         "\"><Name>z" + std::to_string(round) + "</Name></QryStreamState></actionList>";
      // `kept[round]` is set only when the load succeeds; otherwise it stays a null node and the
      // check below fails.
      if (document.loadXML(text)) kept[round] = document.getElementsByTagName("QryStreamState").item(0);
    });
    parser.join();
  }
  for (int round = 0; round < 4; ++round) {
    ASSERT_TRUE(static_cast<bool>(kept[round])) << round;
    EXPECT_EQ(kept[round].nodeName(), CString("QryStreamState"));
    EXPECT_EQ(kept[round].getAttribute("zone"), CString(std::to_string(round).c_str()));
    EXPECT_EQ(kept[round].text(), CString(("z" + std::to_string(round)).c_str()));
  }
}

}  // namespace
