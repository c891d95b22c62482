// Templates: splitting lines into parts, rendering with the session's values, array lines, URL
// encoding, long lines, file names; and the log line's form.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "controller/ControllerLog.h"
#include "controller/TemplateHandler.h"
#include "netlib/Sessions.h"
#include "platform/core/testing/TestSandbox.h"

namespace {

// Each test gets a fresh handler and session; Render loads the given lines as the one page
// PAGE.HTM and renders it against the fixture's session, so one test's page never leaks into
// another.
class Templates : public testing::Test {
 protected:
  void SetUp() override { session.Init(2, 1765371000, nullptr); }
  // Loads one template from lines given without line ends and renders it.
  std::string Render(const std::vector<std::string>& lines) {
    handler.BeginTemplate("PAGE.HTM");
    // Each line is passed with its index as its line number, and every split must succeed for the
    // page to be complete.
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_TRUE(handler.SplitLine(lines[i].c_str(), static_cast<DWORD>(i)));
    EXPECT_TRUE(handler.EndTemplate());
    CString body;
    // RenderPage gives 0 when the page exists; the file-loading test shows -1 for a name not in
    // the store.
    EXPECT_EQ(handler.RenderPage("PAGE.HTM", body, &session), 0);
    return body.str();
  }
  // Items go to indices 0, 1, 2 and on in order, so a later call with more items overwrites the
  // earlier ones and adds the rest.
  void SetArray(const char* name, std::vector<const char*> items) {
    for (size_t i = 0; i < items.size(); ++i) {
      CValueNode value;
      value.SetString(items[i]);
      session.AssignArrayItem(name, static_cast<int>(i), value);
    }
  }
  CTemplateHandler handler;
  CSession session;
};

// Names match whatever their case, numbers render in decimal, an empty or unclosed marker stays as
// literal text, an unknown name renders as nothing, and every output line ends in CR LF.
TEST_F(Templates, PartsTakeTheSessionsValuesAtTheirPlaces) {
  session.SetStringVariable("NAME", "Bob");
  session.SetStringVariable("Other", "xyz");
  session.SetNumberVariable("n", 12);
  struct Case {
    std::string line, expected;
  } cases[] = {
      {"Hello <%NAME%>!", "Hello Bob!\r\n"},
      {"<%name%>-<%OTHER%>-<%N%>", "Bob-xyz-12\r\n"},
      {"a<%%>b", "a<%%>b\r\n"},
      {"open <% without close", "open <% without close\r\n"},
      {"missing [<%nothing%>]", "missing []\r\n"},
      {"", "\r\n"},
  };
  // Streaming the input line names the case that failed.
  for (const auto& c : cases) EXPECT_EQ(Render({c.line}), c.expected) << c.line;
}

TEST_F(Templates, UrlEncodingAndElements) {
  session.SetStringVariable("Q", "a b&c");
  SetArray("L", {"x y", "second"});
  EXPECT_EQ(Render({"<%@Q%>"}), "a%20b%26c\r\n");
  // An index past the end (7 of 2 items) and an index on a plain string (Q[0]) both render empty;
  // @ encodes an element just as it encodes a string.
  EXPECT_EQ(Render({"<%L[1]%>|<%@L[0]%>|<%L[7]%>|<%Q[0]%>"}), "second|x%20y||\r\n");
  // Letters, digits and * - . _ pass through; space, slash and the byte 0xE9 become %20, %2F and
  // %E9 in upper-case hex.
  EXPECT_STREQ(UrlEncode("Az09*-._ /\xE9"), "Az09*-._%20%2F%E9");
}

TEST_F(Templates, ArrayLinesRepeatOncePerElement) {
  SetArray("LIST", {"one", "two", "three"});
  SetArray("SHORT", {"A"});
  session.SetStringVariable("T", "t");
  // The line repeats once per element of its longest array (3 here); SHORT has one item, so lines
  // two and three render it empty, while the plain T repeats on every line.
  EXPECT_EQ(Render({"<li><%T%>:<%LIST[*]%>/<%SHORT[*]%>/<%@LIST[*]%></li>"}),
            "<li>t:one/A/one</li>\r\n<li>t:two//two</li>\r\n<li>t:three//three</li>\r\n");
  // An unknown array still yields the line once, with its part empty.
  EXPECT_EQ(Render({"<li><%NONE[*]%></li>"}), "<li></li>\r\n") << "a missing array gives one line";
  // Nothing in one, two or three needs encoding, so the output shows that @ does not change how
  // many times the line repeats.
  EXPECT_EQ(Render({"<%@LIST[*]%>"}), "one\r\ntwo\r\nthree\r\n") << "@ only asks for encoding";
}

// A page finds its variables once per state of the session's store and reuses them: every change
// between two renders of the same page must still show.
TEST_F(Templates, EveryChangeBetweenTwoRendersOfOnePageShows) {
  handler.BeginTemplate("PAGE.HTM");
  ASSERT_TRUE(handler.SplitLine("<%A%>|<%B%>|<%LIST[*]%>", 0));
  ASSERT_TRUE(handler.EndTemplate());
  // Rendering through a lambda lets the same loaded page be drawn from any session, not only the
  // fixture's.
  auto render = [this](CSession& from) {
    CString body;
    EXPECT_EQ(handler.RenderPage("PAGE.HTM", body, &from), 0);
    return body.str();
  };
  session.SetStringVariable("A", "1");
  EXPECT_EQ(render(session), "1||\r\n");
  // Setting lower-case a replaces A, so the render must pick up a changed value under a name that
  // differs only in case.
  session.SetStringVariable("a", "2");
  EXPECT_EQ(render(session), "2||\r\n") << "a value changed in place";
  session.SetStringVariable("B", "b");
  EXPECT_EQ(render(session), "2|b|\r\n") << "a variable added";
  SetArray("LIST", {"x", "y"});
  EXPECT_EQ(render(session), "2|b|x\r\n2|b|y\r\n") << "an array added";
  SetArray("LIST", {"x", "y", "z"});
  EXPECT_EQ(render(session), "2|b|x\r\n2|b|y\r\n2|b|z\r\n") << "an element added";
  // After clearing, both the plain variables and the array render empty.
  session.ClearVariables();
  EXPECT_EQ(render(session), "||\r\n") << "the store cleared";
  session.SetStringVariable("B", "again");
  EXPECT_EQ(render(session), "|again|\r\n");

  // Sessions rendered in turn, and sessions that end while others are made in their place (perhaps
  // at the same address), each show only their own values.
  for (int round = 0; round < 20; ++round) {
    // A new session is made and freed each round, so a later one may sit at the address of an
    // earlier one, yet it must still show its own value.
    auto other = std::make_unique<CSession>();
    other->Init(3 + round, 1765371000, nullptr);
    other->SetStringVariable("A", std::to_string(round).c_str());
    EXPECT_EQ(render(*other), std::to_string(round) + "||\r\n");
    EXPECT_EQ(render(session), "|again|\r\n");
  }

  // The page loaded again with other parts.
  handler.BeginTemplate("PAGE.HTM");
  // Loading the page again replaces its old parts; the same variable used twice fills both places.
  ASSERT_TRUE(handler.SplitLine("<%B%>-<%B%>", 0));
  ASSERT_TRUE(handler.EndTemplate());
  EXPECT_EQ(render(session), "again-again\r\n");
}

TEST_F(Templates, FilesLoadUnderTheirUpperCaseNameAndLongLinesSplit) {
  qh::testing::TestSandbox sandbox;
  // A 1500-character line is split into 1022 characters and then the remaining 478, each rendered
  // as its own line.
  std::string longLine(1500, 'x');
  qh::testing::WriteHostFile(sandbox.HostPath("C/site/Templates/main.htm"), "first <%V%>\r\n" + longLine + "\n");
  qh::testing::WriteHostFile(sandbox.HostPath("C/site/Templates/other.htm"), "second\n");
  qh::testing::WriteHostFile(sandbox.HostPath("C/site/Templates/skip.txt"), "not a template\n");
  CControllerLog log;
  LONG loaded = -1, failed = -1;
  handler.LoadAll("C:\\site\\Templates", log, loaded, failed);
  EXPECT_EQ(loaded, 2);
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(handler.GetPageCount(), 2);
  session.SetStringVariable("v", "value");
  CString body;
  ASSERT_EQ(handler.RenderPage("MAIN.HTM", body, &session), 0);
  EXPECT_EQ(body.str(), "first value\r\n" + longLine.substr(0, 1022) + "\r\n" + longLine.substr(1022) + "\r\n");
  CString none;
  // The lookup is exact, so the lower-case name finds nothing and gives -1.
  EXPECT_EQ(handler.RenderPage("main.htm", none, &session), -1) << "pages are stored upper-cased";
  // A missing folder leaves the count at 0 and an empty store, so loading always starts from an
  // empty store.
  handler.LoadAll("C:\\site\\Missing", log, loaded, failed);
  EXPECT_EQ(loaded, 0);
  EXPECT_EQ(handler.GetPageCount(), 0) << "a reload empties the store first";
}

// A template whose file name code page 1252 cannot hold (a Japanese one) cannot be loaded: it counts as
// failed and the log names it as it names the others that failed, with why; a folder is no template.
TEST_F(Templates, AFileNameCodePage1252CannotHoldIsAFailureNamedInTheLog) {
  qh::testing::TestSandbox sandbox;
  qh::testing::WriteHostFile(sandbox.HostPath("C/site/Templates/main.htm"), "first\n");
  qh::testing::WriteHostFile(sandbox.HostPath("C/site/Templates/\xE6\x97\xA5\xE6\x9C\xAC.htm"), "second\n");
  qh::testing::WriteHostFile(sandbox.HostPath("C/site/Templates/\xE6\x9D\xB1.htm/inside.htm"), "no page\n");
  // Creating a file inside Logs makes the folder exist so that the log can open.
  qh::testing::WriteHostFile(sandbox.HostPath("C/site/Logs/.keep"), "");
  CControllerLog log;
  ASSERT_TRUE(log.Open("C:\\site\\Logs\\HallwardenLog.txt"));
  LONG loaded = -1, failed = -1;
  handler.LoadAll("C:\\site\\Templates", log, loaded, failed);
  log.Close();
  EXPECT_EQ(loaded, 1);
  EXPECT_EQ(failed, 1);
  EXPECT_EQ(handler.GetPageCount(), 1);
  const std::string lines = qh::testing::ReadHostFile(sandbox.HostPath("C/site/Logs/HallwardenLog.txt"));
  EXPECT_NE(lines.find(":: InitTemplateHandler: Failed to load template file ??.HTM: code page 1252 cannot hold its "
                       "name (? marks what it cannot hold)"),
            std::string::npos)
      << lines;
  EXPECT_EQ(lines.find("?.HTM"), lines.find("??.HTM") + 1) << "the folder is named as a template:\n" << lines;
  EXPECT_NE(lines.find(":: InitTemplateHandler: Loaded 1 templates OK."), std::string::npos) << lines;
}

TEST(ControllerLogLine, TwentyFourCharactersOfTimeThenTheTextOnOneLine) {
  // CR, LF and tab in the text each become a space: A\r\nforged gives A, two spaces, forged.
  CString line = CControllerLog::FormatLine(1765371000, "A\r\nforged: line\tend");
  // The 24 time characters plus the three of ":: " make 27.
  ASSERT_GE(line.GetLength(), 27);
  EXPECT_EQ(line.Mid(24, 3), CString(":: "));
  EXPECT_STREQ(line.Mid(27), "A  forged: line end");
  std::time_t when = 1765371000;
  char expected[32];
  ctime_r(&when, expected);
  // The first 24 characters must match ctime's form without its newline.
  EXPECT_EQ(line.Left(24).str(), std::string(expected, 24));
  std::time_t early = 1764633600;  // a day of the month below 10
  ctime_r(&early, expected);
  // ctime pads a one-digit day with a space, so the time keeps its 24-character width, and empty
  // text still gives a full time part.
  EXPECT_EQ(CControllerLog::FormatLine(early, "").Left(24).str(), std::string(expected, 24));
}

TEST(ControllerLogLine, WithoutAFolderNothingIsWrittenAndNothingFails) {
  qh::testing::TestSandbox sandbox;
  CControllerLog log;
  // Open fails when the folder does not exist; WriteLog afterwards writes nothing and leaves the
  // log closed.
  EXPECT_FALSE(log.Open("C:\\NoSuchFolder\\HallwardenLog.txt"));
  log.WriteLog("nothing happens");
  EXPECT_FALSE(log.IsOpen());
}

}  // namespace
