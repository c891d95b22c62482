// The statement language: tokens and trees, assignments and their errors, and every command with
// its checks, run against a session as a /COMMAND form runs them.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "HeldByAnotherThread.h"

#include "controller/ActionClient.h"
#include "controller/CommandParser.h"
#include "controller/ControllerLog.h"
#include "controller/MacroManager.h"
#include "controller/ProjectDevices.h"
#include "controller/Transaction.h"
#include "controller/Scheduler.h"
#include "controller/StatementExecutor.h"
#include "controller/TemplateHandler.h"
#include "controller/TransactionTable.h"
#include "netlib/ClientSocketManager.h"
#include "netlib/Sessions.h"
#include "platform/core/HostThread.h"
#include "platform/core/testing/TestSandbox.h"

namespace {

// Cuts one statement starting at `offset` and leaves `offset` just past what was consumed, its ';'
// included.
std::vector<std::string> Tokens(const char* text, size_t& offset) {
  std::vector<std::string> tokens;
  CCommandParser::GetStatementTokens(text, offset, tokens);
  return tokens;
}

TEST(Tokenizer, CutsWordsQuotesAndSigns) {
  // A '-' joins the token after it, so A-B gives A and -B. A doubled quote inside quotes is one
  // quote, and the quotes stay on the token. A ';' inside quotes does not end the statement, but
  // the first one outside does, so the fourth case stops at 10 before Y=1. An unclosed quote is
  // dropped with the offset at the end, and control and high bytes are skipped.
  struct Case {
    const char* text;
    std::vector<std::string> tokens;
    size_t offset;
  } cases[] = {
      {"SYSNEXTPAGE('A.HTM');", {"SYSNEXTPAGE", "(", "'A.HTM'", ")"}, 21},
      {"A-B", {"A", "-B"}, 3},
      {"X = 'it''s';", {"X", "=", "'it's'"}, 12},
      {"X = 'a;b'; Y=1;", {"X", "=", "'a;b'"}, 10},
      {"A = 'abc", {"A", "="}, 8},
      {"L[2.5]=-12", {"L", "[", "2.5", "]", "=", "-12"}, 10},
      {"A\x01=\x7F\xE9" "1", {"A", "=", "1"}, 6},
      {";", {}, 1},
  };
  for (const auto& c : cases) {
    size_t offset = 0;
    EXPECT_EQ(Tokens(c.text, offset), c.tokens) << c.text;
    EXPECT_EQ(offset, c.offset) << c.text;
  }
}

TEST(Parser, BuildsTreesOrRefusesWithTheOffsetReached) {
  // A refused statement is still consumed through its ';' (A = B C; reaches 8). One index level is
  // allowed, and only on a name: A[1][2], an element as an argument, an indexed literal and a
  // literal target are refused, and so is a bare name or element with nothing assigned. A missing
  // ')' or a missing value after '=' still parses, with the offset at the end of the text. An
  // empty argument before a comma does not.
  struct Case {
    const char* text;
    bool parsed;
    size_t offset;
  } cases[] = {
      {"SYSNEXTPAGE('A.HTM')", true, 20}, {"A = 5", true, 5},          {"A = B C;", false, 8},
      {"A[1][2] = 3;", false, 12},        {"F(X[1]);", false, 8},       {"5 = A;", false, 6},
      {"A;", false, 2},                   {"A[1];", false, 5},          {"", false, 0},
      {"F(1", true, 3},                   {"A =", true, 3},             {"F();", true, 4},
      {"F(,1);", false, 6},               {"A[I] = B[2];", true, 12},   {"A = 'x'[1];", false, 11},
  };
  for (const auto& c : cases) {
    size_t offset = 0;
    EXPECT_EQ(CCommandParser::ParseStatement(c.text, offset) != nullptr, c.parsed) << c.text;
    EXPECT_EQ(offset, c.offset) << c.text;
  }
  // The indexed target keeps its name on m_left and its index in m_left's m_right; a whole-number
  // index becomes an I4 literal.
  size_t offset = 0;
  auto element = CCommandParser::ParseStatement("A[I] = B[2];", offset);
  ASSERT_TRUE(element);
  EXPECT_EQ(element->m_kind, STATEMENT_ASSIGNMENT);
  EXPECT_EQ(element->m_left->m_kind, STATEMENT_ELEMENT);
  EXPECT_EQ(element->m_left->m_right->m_kind, STATEMENT_NAME);
  EXPECT_EQ(element->m_right->m_kind, STATEMENT_ELEMENT);
  EXPECT_EQ(element->m_right->m_right->m_value.GetType(), ARGTYPE_I4);
  offset = 0;
  // Literals are read by their leading number: 12AB gives the integer 12, 1.2.3 the real 1.2, and
  // a lone minus the integer 0. A text literal loses its quotes.
  auto literals = CCommandParser::ParseStatement("F(12AB, 1.2.3, -, 'q', N)", offset);
  ASSERT_TRUE(literals);
  ASSERT_EQ(literals->m_arguments.size(), 5u);
  EXPECT_EQ(literals->m_arguments[0]->m_value.GetI4(), 12);
  EXPECT_DOUBLE_EQ(literals->m_arguments[1]->m_value.GetR8(), 1.2);
  EXPECT_EQ(literals->m_arguments[2]->m_value.GetI4(), 0);
  EXPECT_STREQ(literals->m_arguments[3]->m_value.GetString(), "q");
  EXPECT_EQ(literals->m_arguments[4]->m_kind, STATEMENT_NAME);
}

// What an editor or a form leaves after the last ";" is no statement and no error; anything else is.
TEST(Parser, WhiteSpaceAfterTheLastStatementIsNoError) {
  // ParseText keeps the statements parsed before an error and calls the callback on failure. A
  // stray ';' or any non-blank text after the last statement fails, with the one statement before
  // it kept.
  struct Case {
    const char* text;
    bool parsed;
    size_t statements;
  } cases[] = {
      {"SYSWRITETOLOG('trailing space'); ", true, 1}, {"A=1;\n", true, 1}, {"A=1;\r\n\t \v\f", true, 1},
      {"A=1; B=2;  \n", true, 2},                     {"   ", true, 0},    {"", true, 0},
      {"A=1; ;", false, 1},                            {"A=1; x", false, 1}, {"A=1; \x01", false, 1},
  };
  for (const auto& c : cases) {
    StatementList statements;
    bool failed = false;
    EXPECT_EQ(CStatementExecutor::ParseText(c.text, statements, [&](size_t) { failed = true; }), c.parsed) << c.text;
    EXPECT_EQ(failed, !c.parsed) << c.text;
    EXPECT_EQ(statements.size(), c.statements) << c.text;
  }
}

TEST(Parser, StatementsAreBoundedInSize) {
  // kMaxTokens ones with their commas, plus the name, the brackets and a last 1, pass the token
  // limit. The refused call is consumed through ";", which leaves the four characters of B=2; for
  // the next parse, and that parse succeeds.
  std::string many = "F(";
  for (size_t i = 0; i < CCommandParser::kMaxTokens; ++i) many += "1,";
  many += "1);B=2;";
  size_t offset = 0;
  EXPECT_EQ(CCommandParser::ParseStatement(many.c_str(), offset), nullptr);
  EXPECT_EQ(offset, many.size() - 4) << "the refused statement is consumed up to its ';'";
  EXPECT_NE(CCommandParser::ParseStatement(many.c_str(), offset), nullptr);
  // A quoted text one character over kMaxTokenLength is refused as well.
  std::string huge = "A='" + std::string(CCommandParser::kMaxTokenLength + 1, 'x') + "';";
  offset = 0;
  EXPECT_EQ(CCommandParser::ParseStatement(huge.c_str(), offset), nullptr);
}

// A sandboxed site with two devices and a run bound to the session, against which each test runs
// its statements.
class Statements : public testing::Test {
 protected:
  // Device 3 has a description with Play (an in Zone, an out State) and Stop, and service port 9.
  // Device 5's uid has no description file written. The run is transaction 40, with a /COMMAND
  // body and the form field page set to Main.htm.
  void SetUp() override {
    session->Init(2, 1765371000, nullptr);
    qh::testing::WriteHostFile(
        sandbox.HostPath("C/site/config/project.xml"),
        "<project><device><DEVNUM>3</DEVNUM><DEVNAME>Jukebox</DEVNAME><DEVUID>DEV</DEVUID>"
        "<SVCADDRESS>127.0.0.1</SVCADDRESS><SVCPORT>9</SVCPORT></device>"
        "<device><DEVNUM>5</DEVNUM><DEVNAME>Lights</DEVNAME><DEVUID>NONE</DEVUID></device></project>");
    qh::testing::WriteHostFile(
        sandbox.HostPath("C/site/sysdevices/DEV.xml"),
        "<root><rootDevice/><action><name>Play</name><desc>Plays</desc><argumentList>"
        "<argument><name>Zone</name><desc>The zone</desc><seq>1</seq><direction>in</direction>"
        "<dataType>ui1</dataType></argument>"
        "<argument><name>State</name><desc>After</desc><seq>2</seq><direction>out</direction>"
        "<dataType>string</dataType></argument></argumentList></action>"
        "<action><name>Stop</name><desc>Stops</desc><argumentList/></action></root>");
    devices.ReadProjectX("C:\\site", log);
    macros.ReadMacros("C:\\site\\config\\macros.xml");
    schedule.ReadSchedule("C:\\site\\config\\schedule.xml");
    run.SetTransactionNumber(40);
    run.SetBody("/COMMAND", session);
    RequestParamMap params;
    params["page"] = "Main.htm";
    run.SetRequestParams(params);
  }
  // The results of every statement of `text`, or {-1000 - offset} for a syntax error.
  std::vector<LONG> Run(const char* text, CTransaction* target = nullptr) {
    StatementList statements;
    std::vector<LONG> results;
    // Syntax errors are pushed while parsing, before any statement runs; the statements parsed
    // before the error still run after it.
    CStatementExecutor::ParseText(text, statements, [&](size_t offset) { results.push_back(-1000 - static_cast<LONG>(offset)); });
    for (const auto& statement : statements) results.push_back(executor.ExecuteStatement(*statement, target ? *target : run));
    return results;
  }
  CString Text(const char* name) { return session->GetHostVariableText(name); }
  // The text of each item of an array variable; empty when the variable is not set.
  std::vector<std::string> Items(const char* name) {
    std::vector<std::string> items;
    CValueNode value;
    if (session->GetVariable(name, value))
      for (int i = 0; i < value.GetItemCount(); ++i) {
        CValueNode item;
        value.GetItem(i, item);
        items.push_back(item.ToText().str());
      }
    return items;
  }

  qh::testing::TestSandbox sandbox;
  CControllerLog log;
  std::shared_ptr<CSession> session = std::make_shared<CSession>();
  CProjectDevices devices;
  CMacroManager macros;
  CSchedEventManager schedule;
  CTemplateHandler templates;
  // Members are built in declaration order, so each one here is built from those declared above
  // it.
  CTransactionTable table{templates, log};
  CClientSocketManager clients;
  CActionClient actions{devices, clients, table, log};
  CStatementExecutor executor{log, devices, macros, schedule, actions};
  CTransaction run;
};

TEST_F(Statements, AssignmentsAndTheirErrors) {
  // X=; parses but runs to -101, and the statements around it still run. An index is cut to its
  // whole part (2.9 is 2). A text, negative or too large index gives -6, and an unset one -5.
  // Assigning an unset name succeeds and leaves the target empty. true and False become booleans,
  // while a quoted 'TRUE' stays text.
  struct Case {
    const char* text;
    std::vector<LONG> results;
  } cases[] = {
      {"A=1; X=; B=2;", {1, -101, 1}},
      {"A=1; 5=B; C=3;", {-1009, 1}},  // the syntax error is reported while parsing, before any run
      {"L[2.9]='x';", {1}},
      {"S='s'; L[S]='x';", {1, -6}},
      {"L[-1]='x';", {-6}},
      {"L[1e300]='x';", {1}},  // a number token without a dot, read with atol: 1
      {"L[Missing]='x';", {-5}},
      {"L[2000000000]='x';", {-6}},
      {"N = Missing;", {1}},
      {"T = true; F = False; Q = 'TRUE';", {1, 1, 1}},
  };
  for (const auto& c : cases) EXPECT_EQ(Run(c.text), c.results) << c.text;
  // Item 0 was never written, so it reads empty; items 1 and 2 come from L[1e300] and L[2.9].
  EXPECT_EQ(Items("L"), (std::vector<std::string>{"", "x", "x"})) << "L[1e300] is L[1]: atol stops at the e";
  EXPECT_STREQ(Text("A"), "1");
  EXPECT_STREQ(Text("B"), "2");
  EXPECT_STREQ(Text("C"), "");
  EXPECT_STREQ(Text("N"), "");
  EXPECT_STREQ(Text("T"), "1");
  CValueNode t;
  ASSERT_TRUE(session->GetVariable("T", t));
  EXPECT_EQ(t.GetType(), ARGTYPE_BOOLEAN);
  EXPECT_STREQ(Text("Q"), "TRUE");
  // Reading an element is no error: an index past the end or a text index gives empty text, and a
  // negative index still returns 1.
  EXPECT_EQ(Run("X = L[5]; Y = L[-1]; Z = L[1]; W = L[1.9]; V = L[S];"), (std::vector<LONG>{1, 1, 1, 1, 1}));
  EXPECT_STREQ(Text("X"), "");
  EXPECT_STREQ(Text("Z"), "x");
  EXPECT_STREQ(Text("W"), "x") << "a real index is cut to its whole part, as in an assignment";
  EXPECT_STREQ(Text("V"), "") << "a text index reads nothing";
}

TEST_F(Statements, PageLogAndFormCommands) {
  // Command names match in any case. -7 is a number where text is wanted, -5 an unset variable and
  // -3 a wrong argument count. -13 is an argument that must name a variable but does not, -2 an
  // unknown command and -1 a call on an element. An absent form field returns 1 and leaves P as
  // the call before set it.
  struct Case {
    const char* text;
    std::vector<LONG> results;
  } cases[] = {
      {"sysnextpage('x.htm');", {1}},
      {"SYSNEXTPAGE(5);", {-7}},
      {"SYSNEXTPAGE(Missing);", {-5}},
      {"SYSWRITETOLOG();", {-3}},
      {"SYSGETCGIVAR('page', P);", {1}},
      {"SYSGETCGIVAR('page', 'P');", {-13}},
      {"SYSGETCGIVAR('none', P);", {1}},
      {"FOO(1);", {-2}},
      {"A[1](X);", {-1}},
  };
  for (const auto& c : cases) EXPECT_EQ(Run(c.text), c.results) << c.text;
  EXPECT_STREQ(session->GetVariableText("SYSNEXTPAGE"), "x.htm");
  EXPECT_STREQ(Text("P"), "Main.htm");
  // With no argument SYSNEXTPAGE clears the page.
  EXPECT_EQ(Run("SYSNEXTPAGE();"), std::vector<LONG>{1});
  EXPECT_STREQ(session->GetVariableText("SYSNEXTPAGE"), "");
  // A run with an empty body gets -14 from SYSGETCGIVAR.
  CTransaction macroRun;
  macroRun.SetBody("", session);
  EXPECT_EQ(Run("SYSGETCGIVAR('page', P);", &macroRun), std::vector<LONG>{-14});
}

TEST_F(Statements, DeviceCommandsQueueActionsOfTheRun) {
  // A queued action gives 0. The device must be a number (-4), and the action a text (-7) that is
  // set (-6); device 9 is unknown (-8). Action names match case-sensitively, and device 5 has no
  // description: both give -9. SUBDEVICECMD takes a sub-device number before the action, so its
  // two-argument form is short (-3).
  struct Case {
    const char* text;
    LONG result;
  } cases[] = {
      {"DEVICECMD(3, 'Play', 2, STATE);", 0},
      {"SUBDEVICECMD(3, 1, 'Stop');", 0},
      {"DEVICECMD('3', 'Play');", -4},
      {"DEVICECMD(3, Missing);", -6},
      {"DEVICECMD(3, 7);", -7},
      {"DEVICECMD(9, 'Play');", -8},
      {"DEVICECMD(3, 'play');", -9},
      {"DEVICECMD(5, 'Play');", -9},
      {"DEVICECMD(3);", -3},
      {"SUBDEVICECMD(3, 'Stop');", -3},
  };
  for (const auto& c : cases) EXPECT_EQ(Run(c.text), std::vector<LONG>{c.result}) << c.text;
  // Only the first two statements queued an action.
  EXPECT_EQ(run.GetPendingCount(), 2u);
  // Actions come out in the order queued, each with the run's number and its device's port. The
  // Play XML holds the literal 2 and the name of the out variable STATE.
  run.BeginActions();
  CPendingCommand* play = run.NextAction();
  ASSERT_NE(play, nullptr);
  EXPECT_EQ(play->m_deviceNumber, 3u);
  EXPECT_EQ(play->m_transactionNumber, 40u);
  EXPECT_EQ(play->m_devicePort, 9u);
  EXPECT_NE(play->m_actionXml.Find("<value>2</value>"), -1);
  EXPECT_NE(play->m_actionXml.Find("<hostvar>STATE</hostvar>"), -1);
  CPendingCommand* stop = run.NextAction();
  ASSERT_NE(stop, nullptr);
  EXPECT_NE(stop->m_actionXml.Find("<subDevice>1</subDevice>"), -1);
}

TEST_F(Statements, QueriesFillArrays) {
  // SYSQRYDEVICECOMMANDS takes the device number as text too ('3').
  EXPECT_EQ(Run("SYSQRYDEVICES(NUM, NAME); SYSQRYDEVICECOMMANDS('3', ACT, DESC); SYSQRYCOMMANDARGS(3, 'Play', AN, AD, "
                "AT); SYSQRYDEVICECOMMANDS(0, X0, Y0); SYSQRYDEVICECOMMANDS(8, X8, Y8);"),
            (std::vector<LONG>{1, 1, 1, 1, 1}));
  EXPECT_EQ(Items("NUM"), (std::vector<std::string>{"3", "5"}));
  EXPECT_EQ(Items("NAME"), (std::vector<std::string>{"Jukebox", "Lights"}));
  EXPECT_EQ(Items("ACT"), (std::vector<std::string>{"Play", "Stop"}));
  EXPECT_EQ(Items("DESC"), (std::vector<std::string>{"Plays", "Stops"}));
  EXPECT_EQ(Items("AN"), (std::vector<std::string>{"Zone"}));
  EXPECT_EQ(Items("AT"), (std::vector<std::string>{"INTEGER (UI1)"}));
  // NUM, NAME, ACT, DESC, AN, AD, AT, X8 and Y8 make nine.
  EXPECT_EQ(session->GetVariableCount(), 9) << "device 0 does nothing; an unknown device stores empty arrays";
  // A quoted text and a number where an array name is wanted both give -13; a missing second name
  // gives -3.
  EXPECT_EQ(Run("SYSQRYMACROS(N, 'D'); SYSQRYMACROS(N); SYSQRYDEVICES(N, 5);"), (std::vector<LONG>{-13, -3, -13}));
}

TEST_F(Statements, MacroCommands) {
  // A taken name, an empty command and an empty name are refused with -99; an empty description is
  // allowed.
  EXPECT_EQ(Run("SYSADDMACRO('Wake', 'Wakes', 'A=1;'); SYSADDMACRO('Wake', 'Again', 'B=1;'); "
                "SYSADDMACRO('Empty', 'd', ''); SYSADDMACRO('', 'd', 'A=1;'); SYSADDMACRO('Quiet', '', 'A=2;');"
                "SYSQRYMACROS(MN, MD);"),
            (std::vector<LONG>{1, -99, -99, -99, 1, 1}));
  // Names come sorted, with the descriptions in the same order.
  EXPECT_EQ(Items("MN"), (std::vector<std::string>{"Quiet", "Wake"}));
  EXPECT_EQ(Items("MD"), (std::vector<std::string>{"", "Wakes"}));
  EXPECT_STREQ(macros.FindMacro("Wake")->m_commandText, "A=1;") << "a name taken keeps its first macro";
  EXPECT_EQ(Run("SYSDELMACRO('Wake'); SYSDELMACRO('Nothing'); SYSDELMACRO('');"), (std::vector<LONG>{1, -99, -99}));
  EXPECT_EQ(macros.GetCount(), 1);
  // The change is written to macros.xml, each field on its own line with a four-space indent and
  // CRLF.
  std::string file = qh::testing::ReadHostFile(sandbox.HostPath("C/site/config/macros.xml"));
  EXPECT_NE(file.find("    <name>Quiet</name>\r\n"), std::string::npos) << file;
}

TEST_F(Statements, ScheduleCommands) {
  // The arguments are: description, start year, month, day, hour, minute, second, repeat type,
  // amount, weekday mask, end year, month, day, and the variable that gets the new id. A day past
  // its month's end, a missing end date, a year outside 2004 to 2199, hour 24, an empty
  // description and an end before the start give -99. A real hour gives -4, while text '7' is read
  // as 7. Ids count from 1, so NEWID gets 1 and TEXTID 2.
  struct Case {
    const char* text;
    LONG result;
  } cases[] = {
      {"SYSADDSCHEDULE('Never', 2035, 2, 30, 7, 0, 0, 'D', 1, 0, 0, 0, 0, 'NEWID');", -99},
      {"SYSADDSCHEDULE('Never', 2035, 4, 31, 7, 0, 0, 'D', 1, 0, 0, 0, 0, 'NEWID');", -99},
      {"SYSADDSCHEDULE('Never', 2035, 1, 1, 7, 0, 0, 'D', 1, 0, 2035, 2, 29, 'NEWID');", -99},
      {"SYSADDSCHEDULE('Wake', 2036, 2, 29, 7, 0, 0, 'D', 1, 0, 0, 0, 0, 'NEWID');", 1},
      {"SYSADDSCHEDULE('Late', 2200, 1, 1, 7, 0, 0, 'N', 0, 0, 0, 0, 0, 'X');", -99},
      {"SYSADDSCHEDULE('Early', 2003, 1, 1, 7, 0, 0, 'N', 0, 0, 0, 0, 0, 'X');", -99},
      {"SYSADDSCHEDULE('Hour', 2035, 1, 1, 24, 0, 0, 'N', 0, 0, 0, 0, 0, 'X');", -99},
      {"SYSADDSCHEDULE('', 2035, 1, 1, 7, 0, 0, 'N', 0, 0, 0, 0, 0, 'X');", -99},
      {"SYSADDSCHEDULE('Real', 2035, 1, 1, 7.5, 0, 0, 'N', 0, 0, 0, 0, 0, 'X');", -4},
      {"SYSADDSCHEDULE('Text', 2035, 1, 1, '7', 0, 0, 'W', 1, 62, 2035, 3, 1, 'TEXTID');", 1},
      {"SYSADDSCHEDULE('EndDay', 2035, 1, 1, 7, 0, 0, 'D', 1, 127, 2035, 1, 1, 'X');", -99},
      {"SYSADDSCHEDULE('Short', 2035, 1, 1, 7, 0, 0, 'D');", -3},
      {"SYSADDSCHEDULEMACRO(NEWID, 1, 'Wake');", 1},
      {"SYSADDSCHEDULEMACRO(NEWID, 0, 'Wake');", -99},
      {"SYSADDSCHEDULEMACRO(0, 1, 'Wake');", -99},
      {"SYSADDSCHEDULEMACRO(NEWID, 2, '');", -99},
      {"SYSQRYSCHEDEVENTID(99, D, S, T, A, E, M);", -15},
      {"SYSQRYSCHEDEVENTID(0, D, S, T, A, E, M);", 1},
  };
  // SYSADDSCHEDULEMACRO refuses event 0, a second argument of 0 and an empty macro name.
  // SYSQRYSCHEDEVENTID gives -15 for id 99 and 1 for id 0.
  for (const auto& c : cases) EXPECT_EQ(Run(c.text), std::vector<LONG>{c.result}) << c.text;
  EXPECT_STREQ(Text("NEWID"), "1");
  EXPECT_STREQ(Text("TEXTID"), "2");
  EXPECT_EQ(Run("SYSQRYSCHEDEVENTID(NEWID, D, S, T, A, E, M); SYSQRYSCHEDEVENTS(I, DS, ST, TY, AM, EN);"),
            (std::vector<LONG>{1, 1}));
  EXPECT_STREQ(Text("D"), "Wake");
  EXPECT_STREQ(Text("S"), "2036-02-29-07:00:00") << "a leap day is a day";
  EXPECT_STREQ(Text("T"), "D");
  EXPECT_STREQ(Text("A"), "1");
  EXPECT_STREQ(Text("E"), "");
  EXPECT_STREQ(Text("M"), "Wake");
  EXPECT_EQ(Items("I"), (std::vector<std::string>{"1", "2"}));
  // Only the second event has an end, stored at midnight of its end day.
  EXPECT_EQ(Items("EN"), (std::vector<std::string>{"", "2035-03-01-00:00:00"}));
  // The event id may be given as text; the last argument is the new description.
  EXPECT_EQ(Run("SYSUPDSCHEDULE('1', 2036, 1, 2, 8, 30, 0, 'W', 2, 62, 0, 0, 0, 'Renamed');"), std::vector<LONG>{1});
  CSchedEvent* event = schedule.FindEvent(1);
  ASSERT_NE(event, nullptr);
  EXPECT_STREQ(event->m_description, "Renamed");
  EXPECT_EQ(event->m_repeatType, 'W');
  EXPECT_EQ(event->Macros(), (std::vector<CString>{"Wake"})) << "an update keeps the macros";
  // Deleting event 0 is refused, so event 2 remains.
  EXPECT_EQ(Run("SYSDELSCHEDULE(1); SYSDELSCHEDULE(0);"), (std::vector<LONG>{1, -99}));
  EXPECT_EQ(schedule.GetEventCount(), 1);
}

// A statement whose value or result the session does not give or take in time (its variables held
// elsewhere longer than a read or write waits) is an error, never done; a device is sent nothing; what
// a statement changed outside the session stays changed.
TEST_F(Statements, WhatTheSessionDoesNotGiveOrTakeInTimeIsAnError) {
  qh::testing::WriteHostFile(sandbox.HostPath("C/site/Logs/.keep"), "");
  ASSERT_TRUE(log.Open("C:\\site\\Logs\\HallwardenLog.txt"));
  // Event 1, Z and L[1] exist before any hold, so the statements below have something to read.
  ASSERT_EQ(Run("SYSADDSCHEDULE('Wake', 2036, 1, 1, 7, 0, 0, 'D', 1, 0, 0, 0, 0, 'NEWID'); Z = 2; L[1] = 'x';"),
            (std::vector<LONG>{1, 1, 1}));
  struct Case {
    const char* text;
    LONG result;
  };
  // Statements that share nothing but the session run side by side, so a round waits out the lock
  // once; the one that adds an event changes the schedule another reads, and has a round of its own.
  const std::vector<std::vector<Case>> rounds = {
      {{"SYSNEXTPAGE('x.htm');", CStatementExecutor::kVariableNotSet},
       {"SYSGETCGIVAR('page', P);", CStatementExecutor::kVariableNotSet},
       {"SYSQRYMACROS(MN, MD);", CStatementExecutor::kVariableNotSet},
       {"SYSQRYSCHEDEVENTID(1, D, S, T, A, E, M);", CStatementExecutor::kVariableNotSet},
       {"X = Z;", CStatementExecutor::kNotAssigned},
       {"Y = L[1];", CStatementExecutor::kNotAssigned},
       {"DEVICECMD(3, 'Play', Z, STATE);", CStatementExecutor::kNoActionDocument}},
      {{"SYSADDSCHEDULE('Held', 2036, 1, 2, 7, 0, 0, 'D', 1, 0, 0, 0, 0, 'HELDID');",
        CStatementExecutor::kVariableNotSet}},
  };
  // Each round holds a reader on the session from another thread and starts one thread per
  // statement. It joins them inside the block that keeps `held`, so the statements wait on the
  // session side by side.
  for (const auto& statements : rounds) {
    std::vector<std::vector<LONG>> results(statements.size());
    {
      HeldByAnotherThread held([&](const std::function<void()>& untilReleased) {
        CSession::Reader reader(*session);
        untilReleased();
      });
      std::vector<std::unique_ptr<qh::JoinableThread>> runs;
      for (size_t i = 0; i < statements.size(); ++i) {
        runs.push_back(std::make_unique<qh::JoinableThread>());
        ASSERT_TRUE(runs.back()->Start([&, i] { results[i] = Run(statements[i].text); }));
      }
      for (auto& each : runs) each->Join();
    }
    for (size_t i = 0; i < statements.size(); ++i)
      EXPECT_EQ(results[i], std::vector<LONG>{statements[i].result}) << statements[i].text;
  }
  // Nothing waiting on the session was stored: not the page, the form field, the query results,
  // the copies or the new event's id.
  for (const char* name : {"SYSNEXTPAGE", "P", "MN", "D", "M", "X", "Y", "HELDID"}) EXPECT_STREQ(Text(name), "") << name;
  EXPECT_EQ(schedule.GetEventCount(), 2) << "the event was stored; only its id was not given";
  // The DEVICECMD queued nothing.
  EXPECT_EQ(run.GetPendingCount(), 0u);
  log.Close();
  const std::string lines = qh::testing::ReadHostFile(sandbox.HostPath("C/site/Logs/HallwardenLog.txt"));
  EXPECT_NE(lines.find(":: Transaction 40: the action Play was not sent: the session's variables were not had "
                       "within 15 s.\n"),
            std::string::npos)
      << lines;
}

// A repetition the scheduler cannot run is refused with its reason in the log; nothing is stored or
// changed, and the schedule file keeps its text.
TEST_F(Statements, RepetitionsThatCannotRunAreRefused) {
  qh::testing::WriteHostFile(sandbox.HostPath("C/site/Logs/.keep"), "");
  ASSERT_TRUE(log.Open("C:\\site\\Logs\\HallwardenLog.txt"));
  ASSERT_EQ(Run("SYSADDSCHEDULE('Daily', 2035, 1, 1, 7, 0, 0, 'D', 1, 0, 0, 0, 0, 'ID');"), std::vector<LONG>{1});
  const std::string file = qh::testing::ReadHostFile(sandbox.HostPath("C/site/config/schedule.xml"));
  // A lowercase, unknown or empty repeat type, and masks of 128, 255 and -1, are refused alike by
  // add and update.
  for (const char* bad : {"'d', 1, 0", "'x', 1, 0", "'', 1, 0", "'D', 1, 128", "'W', 1, 255", "'D', 1, -1"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(Run(("SYSADDSCHEDULE('Bad', 2035, 1, 1, 7, 0, 0, " + std::string(bad) + ", 0, 0, 0, 'NEW');").c_str()),
              std::vector<LONG>{-99});
    EXPECT_EQ(Run(("SYSUPDSCHEDULE(1, 2036, 1, 1, 7, 0, 0, " + std::string(bad) + ", 0, 0, 0, 'Bad');").c_str()),
              std::vector<LONG>{-99});
  }
  EXPECT_STREQ(Text("NEW"), "") << "no id stored";
  EXPECT_EQ(schedule.GetEventCount(), 1);
  CSchedEvent* event = schedule.FindEvent(1);
  ASSERT_NE(event, nullptr);
  EXPECT_STREQ(event->m_description, "Daily");
  EXPECT_EQ(event->m_repeatType, 'D');
  EXPECT_EQ(event->m_mask, 0u);
  // The refused updates leave the schedule file exactly as it was.
  EXPECT_EQ(qh::testing::ReadHostFile(sandbox.HostPath("C/site/config/schedule.xml")), file);
  log.Close();
  const std::string lines = qh::testing::ReadHostFile(sandbox.HostPath("C/site/Logs/HallwardenLog.txt"));
  // The log line names the repeat type and mask as they were given.
  EXPECT_NE(lines.find("SYSADDSCHEDULE: Repeat type [d] or weekday mask 0 refused"), std::string::npos) << lines;
  EXPECT_NE(lines.find("SYSUPDSCHEDULE: Repeat type [D] or weekday mask 128 refused"), std::string::npos) << lines;
}

// A statement about an event or a macro that does not exist (or a macro that does), a date that does
// not, or an argument out of its range did nothing: it says so with -99 and a log line that names
// what it was given, and nothing is stored.
TEST_F(Statements, UnknownEventsAndDatesAreRefusedAndLogged) {
  qh::testing::WriteHostFile(sandbox.HostPath("C/site/Logs/.keep"), "");
  ASSERT_TRUE(log.Open("C:\\site\\Logs\\HallwardenLog.txt"));
  ASSERT_EQ(Run("SYSADDSCHEDULE('Daily', 2035, 1, 1, 7, 0, 0, 'D', 1, 0, 0, 0, 0, 'ID');"
                "SYSADDMACRO('Kept', 'First', 'A=1;');"),
            (std::vector<LONG>{1, 1}));
  const std::string file = qh::testing::ReadHostFile(sandbox.HostPath("C/site/config/schedule.xml"));
  const std::string macroFile = qh::testing::ReadHostFile(sandbox.HostPath("C/site/config/macros.xml"));
  // Each case gives -99 and logs a line naming the value as it was sent. Numbers beyond 32 bits
  // (4294967297 as a month, 4294967295 as an amount) and a 20-digit text are logged verbatim, and
  // the id -99999999999 is reported as a missing event.
  struct Case {
    const char* text;
    const char* line;
  } cases[] = {
      {"SYSUPDSCHEDULE(42, 2036, 1, 1, 7, 0, 0, 'D', 1, 0, 0, 0, 0, 'Gone');", "SYSUPDSCHEDULE: Event 42 does not exist."},
      {"SYSADDSCHEDULEMACRO(43, 1, 'Wake');", "SYSADDSCHEDULEMACRO: Event 43 does not exist."},
      {"SYSDELSCHEDULE(44);", "SYSDELSCHEDULE: Event 44 does not exist."},
      {"SYSADDSCHEDULE('Feb', 2035, 2, 30, 7, 0, 0, 'N', 0, 0, 0, 0, 0, 'NEW');",
       "SYSADDSCHEDULE: Start date 2035-02-30 does not exist."},
      {"SYSUPDSCHEDULE(1, 2035, 2, 29, 7, 0, 0, 'D', 1, 0, 0, 0, 0, 'Feb');",
       "SYSUPDSCHEDULE: Start date 2035-02-29 does not exist."},
      {"SYSUPDSCHEDULE(1, 2035, 1, 1, 7, 0, 0, 'D', 1, 0, 2035, 6, 31, 'June');",
       "SYSUPDSCHEDULE: End date 2035-06-31 does not exist."},
      {"SYSDELMACRO('Nothing');", "SYSDELMACRO: Macro [Nothing] does not exist."},
      {"SYSADDMACRO('Kept', 'Second', 'B=1;');",
       "SYSADDMACRO: Macro [Kept] already exists; it stays as it was (SYSDELMACRO deletes it)."},
      {"SYSADDSCHEDULE('', 2035, 1, 1, 7, 0, 0, 'N', 0, 0, 0, 0, 0, 'NEW');",
       "SYSADDSCHEDULE: The description is empty."},
      {"SYSUPDSCHEDULE(1, 2035, 1, 1, 7, 0, 0, 'N', 0, 0, 0, 0, 0, '');", "SYSUPDSCHEDULE: The description is empty."},
      {"SYSADDSCHEDULE('End', 2035, 1, 1, 7, 0, 0, 'D', 1, 127, 2035, 1, 1, 'NEW');",
       "SYSADDSCHEDULE: End date 2035-01-01 is before the start 2035-01-01T07:00:00."},
      {"SYSADDSCHEDULE('Hour', 2035, 1, 1, 24, 0, 0, 'N', 0, 0, 0, 0, 0, 'NEW');",
       "SYSADDSCHEDULE: Start hour 24 refused: it is 0 to 23."},
      {"SYSUPDSCHEDULE(1, 2200, 1, 1, 7, 0, 0, 'N', 0, 0, 0, 0, 0, 'Late');",
       "SYSUPDSCHEDULE: Start year 2200 refused: it is 2004 to 2199."},
      {"SYSADDSCHEDULE('Far', 2035, 1, 1, 7, 0, 0, 'D', 2147483647, 0, 0, 0, 0, 'NEW');",
       "SYSADDSCHEDULE: Repeat amount 2147483647 refused: it is 0 to 9999."},
      {"SYSADDSCHEDULE('Back', 2035, 1, 1, 7, 0, 0, 'Y', -1, 0, 0, 0, 0, 'NEW');",
       "SYSADDSCHEDULE: Repeat amount -1 refused: it is 0 to 9999."},
      // A number too large for its field is logged as it was sent, not as the conversion clamped it.
      {"SYSUPDSCHEDULE(1, 2035, 1, 1, 7, 0, 0, 'Y', '99999999999999999999', 0, 0, 0, 0, 'Huge');",
       "SYSUPDSCHEDULE: Repeat amount 99999999999999999999 refused: it is 0 to 9999."},
      {"SYSADDSCHEDULE('Far', 2035, 1, 1, 7, 0, 0, 'D', 4294967295, 0, 0, 0, 0, 'NEW');",
       "SYSADDSCHEDULE: Repeat amount 4294967295 refused: it is 0 to 9999."},
      {"SYSADDSCHEDULE('Far', 2035, 4294967297, 1, 7, 0, 0, 'D', 1, 0, 0, 0, 0, 'NEW');",
       "SYSADDSCHEDULE: Start month 4294967297 refused: it is 1 to 12."},
      {"SYSDELSCHEDULE('-99999999999');", "SYSDELSCHEDULE: Event -99999999999 does not exist."},
      {"SYSUPDSCHEDULE(1, 2035, 1, 1, 7, 0, 0, 'H', 10000, 0, 0, 0, 0, 'Most');",
       "SYSUPDSCHEDULE: Repeat amount 10000 refused: it is 0 to 9999."},
  };
  for (const auto& c : cases) EXPECT_EQ(Run(c.text), std::vector<LONG>{-99}) << c.text;
  EXPECT_STREQ(Text("NEW"), "") << "no id stored";
  EXPECT_EQ(schedule.GetEventCount(), 1);
  // The macro meant for the missing event 43 was attached to nothing.
  EXPECT_EQ(schedule.FindEvent(1)->Macros(), std::vector<CString>{});
  EXPECT_EQ(qh::testing::ReadHostFile(sandbox.HostPath("C/site/config/schedule.xml")), file);
  EXPECT_EQ(qh::testing::ReadHostFile(sandbox.HostPath("C/site/config/macros.xml")), macroFile);
  EXPECT_STREQ(macros.FindMacro("Kept")->m_description, "First");
  // The largest amount is taken.
  EXPECT_EQ(Run("SYSUPDSCHEDULE(1, 2035, 1, 1, 7, 0, 0, 'H', 9999, 0, 0, 0, 0, 'Most');"), std::vector<LONG>{1});
  // End fields out of range still ask for no end date.
  EXPECT_EQ(Run("SYSUPDSCHEDULE(1, 2035, 1, 1, 7, 0, 0, 'D', 1, 0, 0, 13, 40, 'Open');"), std::vector<LONG>{1});
  // The update with end month 13 and day 40 left the event with no end date.
  EXPECT_FALSE(schedule.FindEvent(1)->m_hasEndDate);
  log.Close();
  const std::string lines = qh::testing::ReadHostFile(sandbox.HostPath("C/site/Logs/HallwardenLog.txt"));
  for (const auto& c : cases) EXPECT_NE(lines.find(c.line), std::string::npos) << c.line << "\n" << lines;
}

}  // namespace
