// Transactions and the action documents: pending actions, time-outs, lost connections, completion
// replies, the <action> element, and the values of actionResponse documents.
#include <gtest/gtest.h>

#include "HeldByAnotherThread.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// The flag is 1 only when the compiler defines __SANITIZE_ADDRESS__. The duplicate-action test
// uses it to add a poisoning check that other builds cannot make.
#define QH_ADDRESS_SANITIZER 1
#else
#define QH_ADDRESS_SANITIZER 0
#endif

#include "controller/ActionClient.h"
#include "controller/ControllerLog.h"
#include "controller/ProjectDevices.h"
#include "controller/TemplateHandler.h"
#include "controller/TransactionTable.h"
#include "netlib/ClientSocketManager.h"
#include "netlib/DeviceDescription.h"
#include "netlib/ServerThread.h"
#include "netlib/Sessions.h"
#include "netlib/ThreadBlocks.h"
#include "platform/core/testing/TestSandbox.h"

namespace {

// One reply captured by the fixture's reply sender. The fields are copied out of the response
// before the command holding it is freed.
struct SentReply {
  DWORD threadId;
  LONG status;
  std::string body;
  bool close;
  DWORD retryAfterSeconds;
};

// Each test gets a fresh session, template store, table and action client. The members are
// initialised in declaration order, so table must follow templates and log, and client must follow
// devices, clients, table and log.
class Transactions : public testing::Test {
 protected:
  void SetUp() override {
    // 1765371000 is also the time stamp Run gives a transaction by default.
    session->Init(2, 1765371000, nullptr);
    // The single template MAIN.HTM renders one line, in which <%OUT%> is filled from a host
    // variable; the completion test sets it through hostvar "out" and expects "Main v1". The tests
    // also name this page as MAIN.HTM, Main.htm and main.htm and expect it to be found each time.
    templates.BeginTemplate("MAIN.HTM");
    templates.SplitLine("Main <%OUT%>", 0);
    templates.EndTemplate();
    // While refuseReplies is set the sender returns FALSE without taking the command. Otherwise it
    // owns the command and records its reply.
    table.SetReplySender([this](DWORD threadId, CHttpCommand* command) {
      if (refuseReplies) return FALSE;
      // Both the command and the reply taken from it are freed when the lambda returns, which is
      // why the body is copied with str() inside the push_back.
      std::unique_ptr<CHttpCommand> owned(command);
      std::unique_ptr<CHttpResponse> reply(owned->TakeReply());
      sent.push_back({threadId, reply->m_status, reply->m_body.str(), reply->m_close, reply->m_retryAfterSeconds});
      return TRUE;
    });
  }
  // Builds a heap command whose action document names only its action id. Tests pass it straight
  // to AddAction, which owns it whether or not it is accepted.
  CPendingCommand* Pending(DWORD device, DWORD actionId, DWORD transaction) {
    auto* pending = new CPendingCommand;
    pending->m_deviceNumber = device;
    pending->m_actionId = actionId;
    pending->m_transactionNumber = transaction;
    pending->m_actionXml.Format("<action><actionID>%lu</actionID></action>", actionId);
    return pending;
  }
  // Files a transaction on handler thread `handler`; 0 stands for no waiting browser, as
  // RunsWithoutAWaitingBrowserCompleteSilently shows. The table owns the record once filed, so
  // tests use the pointer only while the run is still pending.
  CTransaction* Run(DWORD number, DWORD handler, std::time_t when = 1765371000) {
    auto* record = new CTransaction;
    record->SetTransactionNumber(number);
    record->SetTimeStamp(when);
    record->SetBody("/COMMAND", session);
    record->SetConnection(handler);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
    // returning void.
    EXPECT_TRUE(table.FileTransaction(record));
    return record;
  }

  std::shared_ptr<CSession> session = std::make_shared<CSession>();
  CTemplateHandler templates;
  CControllerLog log;
  CTransactionTable table{templates, log};
  CProjectDevices devices;
  CClientSocketManager clients;
  CActionClient client{devices, clients, table, log};
  std::vector<SentReply> sent;
  bool refuseReplies = false;
};

// The refused command is freed at once (AddAction owns it either way): under AddressSanitizer its
// memory is poisoned from then on; every build checks that the first command stays the one pending.
TEST_F(Transactions, ADuplicateActionIdIsRefusedWithoutALeak) {
  CTransaction record;
  CPendingCommand* first = Pending(1, 7, 1);
  CPendingCommand* duplicate = Pending(2, 7, 1);
  // The second command reuses action id 7 from another device, so only the id decides the refusal.
  ASSERT_TRUE(record.AddAction(7, first));
  EXPECT_FALSE(record.AddAction(7, duplicate));
#if QH_ADDRESS_SANITIZER
  EXPECT_TRUE(__asan_address_is_poisoned(duplicate)) << "the refused command was kept alive";
#endif
  EXPECT_EQ(record.GetPendingCount(), 1u);
  ASSERT_EQ(record.FindAction(7), first);
  EXPECT_EQ(first->m_deviceNumber, 1u);
  // A null command is refused as well and leaves no entry under id 8.
  EXPECT_FALSE(record.AddAction(8, nullptr));
  EXPECT_EQ(record.FindAction(8), nullptr);
  EXPECT_EQ(record.GetPendingCount(), 1u);
}

// A device given up in one run: its actions and unsent group go; the run answers when nothing else
// is pending, and a run without actions for that device is left alone.
TEST_F(Transactions, AGivenUpDeviceAnswersTheRunWhenNothingElseWaits) {
  session->SetStringVariable("SYSCURPAGE", "MAIN.HTM");
  CTransaction* run = Run(5, 0x1008);
  run->AddAction(1, Pending(1, 1, 5));
  run->AddAction(2, Pending(2, 2, 5));
  run->AddAction(3, Pending(1, 3, 5));
  run->AddToDeviceGroup(1, "<action/>");
  CTransaction* other = Run(6, 0x1010);
  other->AddAction(4, Pending(2, 4, 6));
  // Actions 1 and 3 belong to device 1, hence 2. Action 2 of device 2 keeps run 5 open, so no
  // reply is sent yet.
  EXPECT_EQ(table.GiveUpDevice(5, 1), 2);
  EXPECT_EQ(run->GetPendingCount(), 1u);
  EXPECT_STREQ(run->GetDeviceGroup(1), "");
  EXPECT_TRUE(sent.empty()) << "device 2 is still waited for";
  // Run 6 has no action for device 1: nothing is dropped and the run stays filed.
  EXPECT_EQ(table.GiveUpDevice(6, 1), 0);
  EXPECT_NE(table.FindTransaction(6), nullptr);
  // Dropping device 2's last action leaves run 5 with nothing pending. The run then answers its
  // browser with 200, since SYSCURPAGE names an existing page.
  EXPECT_EQ(table.GiveUpDevice(5, 2), 1);
  EXPECT_EQ(table.FindTransaction(5), nullptr);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].threadId, 0x1008u);
  EXPECT_EQ(sent[0].status, 200);
  EXPECT_EQ(table.GiveUpDevice(5, 2), 0) << "a run that has gone";
}

TEST_F(Transactions, TheLastAnswerSendsTheReplyPageAndRemovesTheRun) {
  // Completion turns SYSNEXTPAGE into the current page and the old current page into SYSPREVPAGE,
  // as the last two checks show.
  session->SetStringVariable("SYSNEXTPAGE", "Main.htm");
  session->SetStringVariable("SYSCURPAGE", "DEFAULT.HTM");
  CTransaction* run = Run(5, 0x1008);
  run->AddAction(1, Pending(1, 1, 5));
  run->AddAction(2, Pending(2, 2, 5));
  CValueNode none;
  // The first answer comes wrapped in an actionResponseList and stores v1 in host variable out,
  // which the reply page later shows.
  client.ProcessActionResponse([] {
    CHttpResponse response;
    response.m_body =
        "<actionResponseList><actionResponse><actionName>A</actionName><actionID>1</actionID><transID>5</transID>"
        "<actionReturnCode>0</actionReturnCode><argument><name>X</name><hostvar>out</hostvar><value>v1</value>"
        "</argument></actionResponse></actionResponseList>";
    return response;
  }());
  EXPECT_TRUE(sent.empty()) << "one action is still pending";
  EXPECT_EQ(table.CountPendingForAction(5, 2), 1);
  CHttpResponse second;
  // A bare actionResponse with a nonzero return code still counts as the answer to action 2 and
  // completes the run.
  second.m_body = "<actionResponse><actionID>2</actionID><transID>5</transID><actionReturnCode>-3</actionReturnCode>"
                  "</actionResponse>";
  client.ProcessActionResponse(second);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].threadId, 0x1008u);
  EXPECT_EQ(sent[0].status, 200);
  // The template line comes out with CRLF, and a 200 reply keeps the connection open.
  EXPECT_EQ(sent[0].body, "Main v1\r\n");
  EXPECT_FALSE(sent[0].close);
  EXPECT_EQ(table.FindTransaction(5), nullptr);
  EXPECT_STREQ(session->GetVariableText("SYSCURPAGE"), "Main.htm");
  EXPECT_STREQ(session->GetVariableText("SYSPREVPAGE"), "DEFAULT.HTM");
}

TEST_F(Transactions, ReplyPagesByThePageVariables) {
  struct Case {
    const char* next;
    const char* current;
    LONG status;
  } cases[] = {{"", "", 204}, {"", "main.htm", 200}, {"nothing.htm", "", 404}};
  // Each case files a fresh run number, because a completed run is removed from the table.
  DWORD number = 10;
  for (const auto& c : cases) {
    session->SetStringVariable("SYSNEXTPAGE", c.next);
    session->SetStringVariable("SYSCURPAGE", c.current);
    Run(number, 0x2000);
    sent.clear();
    EXPECT_EQ(table.SendCompletionReply(number), c.status);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].status, c.status);
    // Only error statuses (400 and up) close the connection.
    EXPECT_EQ(sent[0].close, c.status >= 400);
    ++number;
  }
}

// A run's reply page that cannot be made now (the template store held elsewhere longer than a render
// waits) is the server's fault: 503 with Retry-After, the connection closed, said in the log.
TEST_F(Transactions, AReplyPageThatCannotBeMadeNowIsAnswered503WithRetryAfter) {
  qh::testing::TestSandbox sandbox;
  // Writing a file under C/Logs makes the folder exist in the sandbox, so log.Open can create the
  // log there.
  qh::testing::WriteHostFile(sandbox.HostPath("C/Logs/keep"), "");
  ASSERT_TRUE(log.Open("C:\\Logs\\HallwardenLog.txt"));
  session->SetStringVariable("SYSCURPAGE", "main.htm");
  Run(30, 0x3000);
  {
    // HeldByAnotherThread keeps the template store's lock on another thread until the object
    // leaves scope, so SendCompletionReply has to run inside this block.
    HeldByAnotherThread held([&](const std::function<void()>& untilReleased) {
      CSingleLock lock(&templates.StoreLockForTesting(), TRUE);
      untilReleased();
    });
    EXPECT_EQ(table.SendCompletionReply(30), 503);
  }
  // The log is closed before its file is read back, so both expected lines are in the file.
  log.Close();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].status, 503);
  EXPECT_EQ(sent[0].retryAfterSeconds, CServerThread::kRetryAfterSeconds);
  EXPECT_EQ(sent[0].body, "");
  EXPECT_TRUE(sent[0].close);
  const std::string said = qh::testing::ReadHostFile(sandbox.HostPath("C/Logs/HallwardenLog.txt"));
  EXPECT_NE(said.find(":: The page MAIN.HTM could not be rendered: a lock it needs (the template store's or the "
                      "session's) was not had within 15 s. Answered 503, to be asked again.\n"),
            std::string::npos)
      << said;
  EXPECT_NE(said.find(":: Transaction 30 completed. Response code sent: 503\n"), std::string::npos) << said;
}

// A device's value for a session held elsewhere longer than a write waits is not stored, and the log
// says which value of which run was lost.
TEST_F(Transactions, ADevicesValueTheSessionDoesNotTakeIsSaid) {
  qh::testing::TestSandbox sandbox;
  qh::testing::WriteHostFile(sandbox.HostPath("C/Logs/keep"), "");
  ASSERT_TRUE(log.Open("C:\\Logs\\HallwardenLog.txt"));
  Run(31, 0)->AddAction(1, Pending(1, 1, 31));
  CHttpResponse response;
  response.m_body = "<actionResponse><transID>31</transID><actionID>1</actionID><actionReturnCode>0</actionReturnCode>"
                    "<argument><hostvar>STATE</hostvar><value>playing</value></argument></actionResponse>";
  {
    HeldByAnotherThread held([&](const std::function<void()>& untilReleased) {
      // A session reader held on another thread keeps the write of STATE from getting the
      // variables.
      CSession::Reader reader(*session);
      untilReleased();
    });
    client.ProcessActionResponse(response);
  }
  log.Close();
  // The value is dropped rather than stored late, so STATE reads empty after the holder lets go.
  EXPECT_STREQ(session->GetVariableText("STATE"), "");
  const std::string said = qh::testing::ReadHostFile(sandbox.HostPath("C/Logs/HallwardenLog.txt"));
  EXPECT_NE(said.find(":: Transaction 31: the device's value for STATE was not stored: the session's variables "
                      "were not had within 15 s.\n"),
            std::string::npos)
      << said;
}

TEST_F(Transactions, RunsWithoutAWaitingBrowserCompleteSilently) {
  Run(3, 0);
  // With handler 0 the run still completes as 200, but nothing is sent.
  EXPECT_EQ(table.SendCompletionReply(3), 200);
  Run(4, 0x3000);
  // Detaching returns the number of runs tied to that thread, here one. Run 4 then completes as if
  // no browser had waited.
  EXPECT_EQ(table.DetachHandlerThread(0x3000), 1);
  EXPECT_EQ(table.SendCompletionReply(4), 200);
  EXPECT_TRUE(sent.empty());
}

TEST_F(Transactions, ARefusedReplyIsFreedAndTheRunStillEnds) {
  session->SetStringVariable("SYSCURPAGE", "MAIN.HTM");
  CTransaction* run = Run(6, 0x4000);
  run->AddAction(9, Pending(1, 9, 6));
  // The answer below has no return code, yet it still completes the run. The run must leave the
  // table even though the sender refuses the reply.
  refuseReplies = true;
  CHttpResponse answer;
  answer.m_body = "<actionResponse><actionID>9</actionID><transID>6</transID></actionResponse>";
  client.ProcessActionResponse(answer);
  EXPECT_EQ(table.FindTransaction(6), nullptr);
}

TEST_F(Transactions, RunsTimeOutOnlyAfterMoreThan180Seconds) {
  session->SetStringVariable("SYSCURPAGE", "MAIN.HTM");
  // The run is stamped at 1000, so at 1180 it is exactly 180 s old and at 1181 it is 181 s old.
  CTransaction* run = Run(7, 0x5000, 1000);
  run->AddAction(1, Pending(1, 1, 7));
  table.CheckTransactionTimeouts(1180);
  EXPECT_NE(table.FindTransaction(7), nullptr) << "exactly 180 s old is not yet timed out";
  table.CheckTransactionTimeouts(1181);
  EXPECT_EQ(table.FindTransaction(7), nullptr);
  // A timed-out run still answers its browser with the reply page, here 200.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].status, 200);
}

TEST_F(Transactions, ALostConnectionDropsOnlyItsDevicesActions) {
  session->SetStringVariable("SYSCURPAGE", "MAIN.HTM");
  CTransaction* both = Run(8, 0x6000);
  both->AddAction(1, Pending(1, 1, 8));
  both->AddAction(2, Pending(2, 2, 8));
  both->AddAction(3, Pending(1, 3, 8));
  CTransaction* only = Run(9, 0x6001);
  only->AddAction(4, Pending(1, 4, 9));
  // Device 1 has actions 1 and 3 in run 8 and action 4 in run 9, three in all. Run 9 is left with
  // nothing, completes and replies on 0x6001; run 8 keeps device 2's action.
  EXPECT_EQ(table.FinishTransaction(1), 3);
  EXPECT_EQ(table.CountPendingForAction(8, 2), 1) << "the other device's action still waits";
  EXPECT_EQ(table.FindTransaction(9), nullptr);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].threadId, 0x6001u);
  EXPECT_EQ(table.FinishTransaction(0), 0) << "a connection no device has drops nothing";
}

TEST_F(Transactions, ActionElementsCarryValuesEscapedAndHostVariablesAsGiven) {
  CActionDescription action;
  action.SetInfo("SetText", "test");
  auto add = [&](const char* name, LONG seq, bool input) {
    auto* argument = new CArgumentDescription;
    argument->SetInfo(name, "", seq, input, ARGTYPE_STRING);
    action.AddArgument(argument);
  };
  add("Zone", 1, true);
  add("Text", 2, true);
  add("Result", 3, false);
  add("Echo", 4, false);
  add("Extra", 5, true);
  action.SortArguments();
  session->SetStringVariable("msg", "a<b & \"c\"");
  // The arguments are filled from nodes[2] onward in seq order: Zone from nodes[2], Text from
  // nodes[3], Result from nodes[4] and Echo from nodes[5]. Extra has no node left and gets an
  // empty value.
  std::vector<CActionArgumentNode> nodes(6);
  nodes[2].m_kind = CActionArgumentNode::kLiteral;
  nodes[2].m_literal.SetI4(3);
  nodes[3].m_kind = CActionArgumentNode::kName;
  nodes[3].m_name = "msg";
  nodes[4].m_kind = CActionArgumentNode::kName;
  nodes[4].m_name = "R<1>";
  nodes[5].m_kind = CActionArgumentNode::kLiteral;
  nodes[5].m_literal.SetString("lit");
  DWORD first = 0, second = 0;
  CString xml = client.BuildActionXml(action, session.get(), first, 12, 0, 2, nodes);
  EXPECT_EQ(first, 1u);
  // Input values are XML-escaped, while a host variable name goes out exactly as given (R<1>). An
  // output argument fed a literal ("lit" for Echo) gets an empty hostvar.
  EXPECT_STREQ(xml,
               "<action><actionName>SetText</actionName><transID>12</transID><actionID>1</actionID>"
               "<subDevice>0</subDevice>"
               "<argument><name>Zone</name><direction>in</direction><value>3</value><seq>1</seq></argument>"
               "<argument><name>Text</name><direction>in</direction><value>a&lt;b &amp; &quot;c&quot;</value>"
               "<seq>2</seq></argument>"
               "<argument><name>Result</name><direction>out</direction><hostvar>R<1></hostvar><seq>3</seq></argument>"
               "<argument><name>Echo</name><direction>out</direction><hostvar></hostvar><seq>4</seq></argument>"
               "<argument><name>Extra</name><direction>in</direction><value></value><seq>5</seq></argument>"
               "</action>");
  client.BuildActionXml(action, session.get(), second, 12, 0, 2, nodes);
  EXPECT_EQ(second, 2u) << "every element gets the next action id";
}

// Run 20 receives all four arguments; run 21's answer carries transID 0.
TEST_F(Transactions, ReturnedArraysAreBoundedAndShaped) {
  Run(20, 0)->AddAction(1, Pending(1, 1, 20));
  Run(21, 0)->AddAction(2, Pending(1, 2, 21));
  CHttpResponse response;
  response.m_body =
      "<actionResponseList>"
      "<actionResponse><transID>20</transID><actionID>1</actionID>"
      "<argument><hostvar>ARR</hostvar><arraycount>3</arraycount>"
      "<arrayitem><arrayindex>0</arrayindex><arrayvalue>zero</arrayvalue></arrayitem>"
      "<arrayitem><arrayindex>2</arrayindex><arrayvalue>two</arrayvalue></arrayitem></argument>"
      "<argument><hostvar>EMPTY</hostvar><arraycount>-4</arraycount></argument>"
      "<argument><hostvar>HUGE</hostvar><arraycount>2000000000</arraycount>"
      "<arrayitem><arrayindex>1999999999</arrayindex><arrayvalue>far</arrayvalue></arrayitem></argument>"
      "<argument><value>lost</value></argument>"
      "</actionResponse>"
      "<actionResponse><transID>0</transID><actionID>2</actionID></actionResponse>"
      "</actionResponseList>";
  client.ProcessActionResponse(response);
  // An arraycount of 3 with items only at 0 and 2 gives three items, and the missing index 1 reads
  // as empty text.
  EXPECT_EQ(session->CountArrayItems("ARR"), 3);
  CString text;
  EXPECT_TRUE(session->GetArrayItemText("ARR", 1, text));
  EXPECT_STREQ(text, "");
  EXPECT_TRUE(session->GetArrayItemText("ARR", 2, text));
  EXPECT_STREQ(text, "two");
  CValueNode empty;
  // A negative arraycount still creates the variable, but as an array with no items.
  ASSERT_TRUE(session->GetVariable("EMPTY", empty));
  EXPECT_EQ(empty.GetItemCount(), 0);
  // A count of 2000000000 is cut to kMaxArrayItems, and the item at index 1999999999 does not
  // enlarge it.
  EXPECT_EQ(session->CountArrayItems("HUGE"), CSession::kMaxArrayItems);
  EXPECT_EQ(table.FindTransaction(20), nullptr);
  EXPECT_NE(table.FindTransaction(21), nullptr) << "an answer without a transaction number is ignored";
}

TEST_F(Transactions, MalformedAnswersChangeNothing) {
  Run(30, 0)->AddAction(1, Pending(1, 1, 30));
  // An empty body, an unclosed element, text that is not XML and a document with a DOCTYPE and
  // entity must each leave run 30 filed with its action pending.
  for (const char* body : {"", "<actionResponse><transID>30</transID><actionID>1</actionID>", "not xml at all",
                           "<!DOCTYPE x [<!ENTITY a 'b'>]><actionResponse><transID>30</transID></actionResponse>"}) {
    CHttpResponse response;
    response.m_body = body;
    client.ProcessActionResponse(response);
    EXPECT_NE(table.FindTransaction(30), nullptr) << body;
  }
}

}  // namespace
