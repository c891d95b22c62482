// The action client against python3 device services over real connections: the actionList
// documents sent, answers that fill the session, an error status, a slow device, a device that
// closes, a malformed answer.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "controller/ActionClient.h"
#include "controller/ControllerLog.h"
#include "controller/ProjectDevices.h"
#include "controller/TemplateHandler.h"
#include "controller/TransactionTable.h"
#include "netlib/ClientSocketManager.h"
#include "netlib/Sessions.h"
#include "netlib/ThreadBlocks.h"
#include "netlib/tests/PeerProcess.h"
#include "platform/core/testing/TestSandbox.h"
#include "platform/ui/AfxWin.h"

namespace {

// The message number the connection manager is told to post its notices with in SetUp;
// NoticeWindow recognises the notices by this same value, so the two uses must stay equal.
constexpr UINT kClientNotice = 0x46A;

// The dialog's part: takes the outbound connections' notices on this thread.
class NoticeWindow : public CWnd {
 public:
  CActionClient* client = nullptr;

 protected:
  // Notices go to the action client only once client is set; any other message, and a notice that
  // arrives before then, falls through to the default CWnd handling.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == kClientNotice && client) {
      client->OnClientNotify(wParam, lParam);
      return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

// One fake device service: process keeps the python3 service alive as long as it is held, record
// is the file where the service writes one line per request it gets (read back by Requests), and
// port is the number it printed when it started.
struct Device {
  std::unique_ptr<PeerProcess> process;
  std::string record;
  int port = 0;
};

// A controller wired as in the program: runs filed in table, devices read from a project written
// into the sandbox, and the action client sending through clients. The client's notices arrive as
// window messages, so nothing is answered unless Pump dispatches them.
class DeviceTraffic : public testing::Test {
 protected:
  void SetUp() override {
    qh::testing::WriteHostFile(sandbox.HostPath("C/site/Logs/.keep"), "");
    log.Open("C:\\site\\Logs\\HallwardenLog.txt");
    session->Init(2, std::time(nullptr), nullptr);
    // SYSCURPAGE names the one template, MAIN.HTM, whose line "R=<%RESULT%>" becomes every reply
    // body; a reply "200 R=echo:Result\r\n" therefore shows that a device's answer set RESULT, and
    // "200 R=\r\n" shows that nothing set it.
    session->SetStringVariable("SYSCURPAGE", "MAIN.HTM");
    templates.BeginTemplate("MAIN.HTM");
    templates.SplitLine("R=<%RESULT%>", 0);
    templates.EndTemplate();
    // The sender owns the command it is handed; it takes the reply out of it and keeps the status
    // and body as one string in replies, so each answered run adds exactly one entry.
    table.SetReplySender([this](DWORD threadId, CHttpCommand* command) {
      std::unique_ptr<CHttpCommand> owned(command);
      std::unique_ptr<CHttpResponse> reply(owned->TakeReply());
      replies.push_back(std::to_string(reply->m_status) + " " + reply->m_body.str());
      return TRUE;
    });
    window.client = &client;
    // The window has to exist before SetOwner, because its handle is where the connection notices
    // are posted.
    ASSERT_TRUE(window.CreateEx(0, AfxRegisterWndClass(0), "notices", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    clients.SetOwner(window.m_hWnd, kClientNotice);
  }
  void TearDown() override {
    // The client is marked as shutting down before every connection is closed, and the window is
    // destroyed last, after the connections that post to it.
    client.SetShuttingDown(true);
    clients.CloseAll();
    window.DestroyWindow();
  }
  // Starts a device in `mode` and lists it in the project as number `number`.
  void AddDevice(DWORD number, const std::string& mode) {
    // running[number] makes the entry on first use; adding the same number again replaces the
    // earlier process, which ends the old service.
    Device& device = running[number];
    device.record = sandbox.HostPath("record-" + std::to_string(number) + ".jsonl");
    device.process = std::make_unique<PeerProcess>(std::vector<std::string>{
        "python3", std::string(CONTROLLER_TEST_SOURCE_DIR) + "/fake_device.py", mode, device.record});
    // The service's first output line is its port; stoi throws when that line is not a number,
    // which fails the test.
    device.port = std::stoi(device.process->ReadLine());
    projectText += "<device><DEVNUM>" + std::to_string(number) + "</DEVNUM><DEVUID>DEV</DEVUID>" +
                   "<SVCADDRESS>127.0.0.1</SVCADDRESS><SVCPORT>" + std::to_string(device.port) + "</SVCPORT></device>";
  }
  // Lists a device at an address where no service answers.
  void AddAddress(DWORD number, const std::string& address, int port) {
    // Written in the same form as AddDevice, so addresses where nothing answers also use the
    // description DEV that ReadProject writes.
    projectText += "<device><DEVNUM>" + std::to_string(number) + "</DEVNUM><DEVUID>DEV</DEVUID>" + "<SVCADDRESS>" +
                   address + "</SVCADDRESS><SVCPORT>" + std::to_string(port) + "</SVCPORT></device>";
  }
  void ReadProject() {
    qh::testing::WriteHostFile(sandbox.HostPath("C/site/config/project.xml"), "<project>" + projectText + "</project>");
    // All devices carry the uid DEV, so they share this one description: an action Query with an
    // in argument Text (seq 1) and an out argument Result (seq 2).
    qh::testing::WriteHostFile(
        sandbox.HostPath("C/site/sysdevices/DEV.xml"),
        "<root><rootDevice/><action><name>Query</name><desc>d</desc><argumentList>"
        "<argument><name>Text</name><seq>1</seq><direction>in</direction><dataType>string</dataType></argument>"
        "<argument><name>Result</name><seq>2</seq><direction>out</direction><dataType>string</dataType></argument>"
        "</argumentList></action></root>");
    // Call it after every AddDevice and AddAddress, because the project file holds only the
    // devices listed up to that point.
    devices.ReadProjectX("C:\\site", log);
  }
  // The run's number is also what FindTransaction looks it up by. The test keeps only the pointer
  // and never deletes it; a run leaves the table once it is answered.
  CTransaction* NewRun(DWORD number) {
    auto* run = new CTransaction;
    run->SetTransactionNumber(number);
    run->SetBody("/COMMAND", session);
    run->SetConnection(0x1234);
    table.FileTransaction(run);
    return run;
  }
  void Queue(CTransaction& run, DWORD deviceNumber, const char* text) {
    CDeviceDescription* device = devices.GetSelectedDevice(deviceNumber, log);
    ASSERT_NE(device, nullptr);
    // Only nodes 2 and 3 are set: the literal text for the in argument and the session name RESULT
    // for the out argument; the other nodes keep their defaults.
    std::vector<CActionArgumentNode> nodes(4);
    nodes[2].m_kind = CActionArgumentNode::kLiteral;
    nodes[2].m_literal.SetString(text);
    nodes[3].m_kind = CActionArgumentNode::kName;
    nodes[3].m_name = "RESULT";
    auto* pending = new CPendingCommand;
    // BuildActionXml fills pending->m_actionId. In the first test, three actions queued in one run
    // get ids 1, 2 and 3 in queue order.
    pending->m_actionXml = client.BuildActionXml(*device->FindAction("Query"), session.get(), pending->m_actionId,
                                                 run.GetTransactionNumber(), 0, 2, nodes);
    pending->m_deviceNumber = deviceNumber;
    pending->m_transactionNumber = run.GetTransactionNumber();
    ASSERT_TRUE(run.AddAction(pending->m_actionId, pending));
  }
  // Dispatches this thread's messages, and with them the client's notices, then checks done; it
  // sleeps 5 ms between rounds and gives false once the milliseconds have passed.
  bool Pump(const std::function<bool()>& done, int milliseconds = 10000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end) {
      MSG msg;
      while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  std::vector<std::string> Requests(DWORD number) {
    // One line per request the device received; a record file that does not exist gives an empty
    // list.
    std::ifstream file(running[number].record);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
  }

  qh::testing::TestSandbox sandbox;
  CControllerLog log;
  std::shared_ptr<CSession> session = std::make_shared<CSession>();
  CTemplateHandler templates;
  CTransactionTable table{templates, log};
  CProjectDevices devices;
  CClientSocketManager clients;
  CActionClient client{devices, clients, table, log};
  NoticeWindow window;
  std::map<DWORD, Device> running;
  std::string projectText;
  std::vector<std::string> replies;
};

// Three actions to two devices make two documents: device 1 gets ids 1 and 3 together in id order,
// and device 2 gets only id 2, so its record lacks actionID 1.
TEST_F(DeviceTraffic, ActionsGoOneDocumentPerDeviceAndAnswersFillTheSession) {
  AddDevice(1, "echo");
  AddDevice(2, "echo");
  ReadProject();
  CTransaction* run = NewRun(1);
  Queue(*run, 1, "first & <one>");
  Queue(*run, 2, "second");
  Queue(*run, 1, "third");
  EXPECT_EQ(client.SendTransactionActions(*run), 2);
  ASSERT_TRUE(Pump([&] { return table.FindTransaction(1) == nullptr; }));
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0], "200 R=echo:Result\r\n");
  auto first = Requests(1);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_NE(first[0].find("\"path\": \"/control\""), std::string::npos) << first[0];
  EXPECT_NE(first[0].find("\"type\": \"text/xml\""), std::string::npos) << first[0];
  EXPECT_NE(first[0].find("<?xml version=\\\"1.0\\\" encoding=\\\"iso-8859-1\\\"?><actionList><action>"
                          "<actionName>Query</actionName><transID>1</transID><actionID>1</actionID>"),
            std::string::npos)
      << first[0];
  // The literal is escaped for XML inside the document.
  EXPECT_NE(first[0].find("<value>first &amp; &lt;one&gt;</value>"), std::string::npos) << first[0];
  EXPECT_LT(first[0].find("<actionID>1</actionID>"), first[0].find("<actionID>3</actionID>")) << "in id order";
  EXPECT_EQ(Requests(2).size(), 1u);
  EXPECT_EQ(Requests(2)[0].find("<actionID>1</actionID>"), std::string::npos);
}

TEST_F(DeviceTraffic, RunsQueuedWhileConnectingGoOutOnceConnectedAndSlowAnswersComplete) {
  AddDevice(1, "slow");
  ReadProject();
  CTransaction* a = NewRun(1);
  Queue(*a, 1, "a");
  CTransaction* b = NewRun(2);
  Queue(*b, 1, "b");
  EXPECT_EQ(client.SendTransactionActions(*a), 1);
  EXPECT_EQ(client.SendTransactionActions(*b), 1);
  // Run b is queued while the connection for run a is still being made; both documents go out once
  // it is up, which leaves two requests in the record.
  ASSERT_TRUE(Pump([&] { return table.GetCount() == 0; }));
  EXPECT_EQ(replies.size(), 2u);
  EXPECT_EQ(Requests(1).size(), 2u);
}

TEST_F(DeviceTraffic, AnErrorStatusAnswersTheRunAtOnceAMalformedAnswerLeavesItToItsTimeOut) {
  AddDevice(1, "error");
  AddDevice(2, "malformed");
  ReadProject();
  CTransaction* run = NewRun(1);
  Queue(*run, 1, "x");
  Queue(*run, 2, "y");
  CTransaction* errorOnly = NewRun(2);
  Queue(*errorOnly, 1, "z");
  client.SendTransactionActions(*run);
  client.SendTransactionActions(*errorOnly);
  // Run 2 has only the refusing device, so the error status answers it without waiting.
  ASSERT_TRUE(Pump([&] { return table.FindTransaction(2) == nullptr; })) << "refused by its only device";
  // Two documents for the refusing device, one for the malformed one.
  ASSERT_TRUE(Pump([&] { return client.GetResponseCount() == 3; }));
  ASSERT_NE(table.FindTransaction(1), nullptr);
  EXPECT_EQ(table.FindTransaction(1)->GetPendingCount(), 1u) << "the malformed answer's action still waits";
  ASSERT_EQ(replies.size(), 1u);
  // RESULT was never set, so the page has nothing after "R=".
  EXPECT_EQ(replies[0], "200 R=\r\n");
  // A time 181 s ahead is past the time-out, so the run that still waits on the malformed answer
  // is answered with what it has.
  table.CheckTransactionTimeouts(std::time(nullptr) + 181);
  EXPECT_EQ(table.GetCount(), 0);
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[1], "200 R=\r\n") << "unanswered values keep their old (absent) value";
}

// What a device says of its answer reaches the log with it: a refused action's reason beside its return
// code, the first line of an error answer's body, and why an answer could not be read.
TEST_F(DeviceTraffic, TheDevicesReasonsAreLoggedWithTheirAnswers) {
  const struct {
    const char* mode;
    const char* logged;
  } cases[] = {
      {"refusing", "Return Code: -2 (Error occurred when reading the library: disk I/O error)\n"},
      {"echo", "Return Code: 0 (OK)\n"},
      {"explained", "pending commands for DeviceID 3: the device answered HTTP 500 (The device's disk is full).\n"},
      {"malformed", "received an answer that cannot be read ("},
  };
  // The devices are numbered 1 to 4 in case order, and each device's run has the same number as
  // the device.
  DWORD number = 0;
  for (const auto& c : cases) AddDevice(++number, c.mode);
  ReadProject();
  for (DWORD device = 1; device <= number; ++device) {
    CTransaction* run = NewRun(device);
    Queue(*run, device, "x");
    EXPECT_EQ(client.SendTransactionActions(*run), 1);
  }
  const std::string path = sandbox.HostPath("C/site/Logs/HallwardenLog.txt");
  // Each case waits for its own text in the log; EXPECT rather than ASSERT lets every case that is
  // missing report.
  for (const auto& c : cases) {
    EXPECT_TRUE(Pump([&] { return qh::testing::ReadHostFile(path).find(c.logged) != std::string::npos; }))
        << c.mode << ":\n" << qh::testing::ReadHostFile(path);
  }
  EXPECT_NE(qh::testing::ReadHostFile(path).find("); its actions stay pending.\n"), std::string::npos);
}

// A device whose name does not resolve, or where nothing listens, answers its waiting run at once
// (well inside the 180 s time-out), and only that device's actions are given up.
TEST_F(DeviceTraffic, AnUnreachableDeviceAnswersItsRunAtOnce) {
  AddDevice(1, "echo");
  AddAddress(2, "nohost.invalid", 80);
  int closed = 0;
  {
    // This echo service is started only to learn a free port and is stopped at once; number 9 is
    // never put in the project.
    Device& spare = running[9];
    spare.record = sandbox.HostPath("record-9.jsonl");
    spare.process = std::make_unique<PeerProcess>(std::vector<std::string>{
        "python3", std::string(CONTROLLER_TEST_SOURCE_DIR) + "/fake_device.py", "echo", spare.record});
    closed = std::stoi(spare.process->ReadLine());
    spare.process.reset();  // its port is free again: nothing listens there
  }
  AddAddress(3, "127.0.0.1", closed);
  ReadProject();
  for (DWORD unreachable : {2u, 3u}) {
    SCOPED_TRACE(unreachable);
    replies.clear();
    // RESULT starts as "old", so "echo:Result" in the reply shows that the reachable device's
    // answer replaced it.
    session->SetStringVariable("RESULT", "old");
    CTransaction* run = NewRun(unreachable);
    Queue(*run, 1, "reached");
    Queue(*run, unreachable, "lost");
    client.SendTransactionActions(*run);
    auto begun = std::chrono::steady_clock::now();
    ASSERT_TRUE(Pump([&] { return table.FindTransaction(unreachable) == nullptr; }, 30000));
    // Well under the 180 s time-out: the unreachable device answered the run, not the time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(30));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0], "200 R=echo:Result\r\n") << "the reachable device's answer is in the page";
  }
  // Device 2 is used again, alone in its run, with the same 30 s bound as the first try.
  CTransaction* alone = NewRun(5);
  Queue(*alone, 2, "lost");
  replies.clear();
  client.SendTransactionActions(*alone);
  ASSERT_TRUE(Pump([&] { return table.FindTransaction(5) == nullptr; }, 30000)) << "a second try fails as fast";
  EXPECT_EQ(replies.size(), 1u);
}

// An error of any code on a connection that is not up leaves nothing to answer the device's runs;
// on a connection that is up, only the listed codes end them.
TEST_F(DeviceTraffic, AnyErrorOnAConnectionThatIsNotUpAnswersItsRuns) {
  AddDevice(1, "slow");
  AddAddress(2, "127.0.0.1", 9);
  ReadProject();
  // Builds an error notice as the connection manager would and hands it straight to
  // OnClientNotify, with no window message in between.
  auto injectError = [&](DWORD threadId) {
    auto* notice = new CHttpNotice;
    notice->m_threadId = threadId;
    notice->m_code = 10013;  // not a code that names a lost connection
    notice->m_text = "ConnectStart: Error connecting to remote host";
    client.OnClientNotify(NOTICE_ERROR, reinterpret_cast<LPARAM>(notice));
  };
  // An opened but unused connection is registered as device 2's, so the error arrives on a
  // connection that never came up.
  CHttpClientThread* idle = clients.OpenClientSocket();
  ASSERT_NE(idle, nullptr);
  ASSERT_TRUE(client.Connections().Add(2, idle->m_nThreadID));
  CTransaction* lost = NewRun(1);
  Queue(*lost, 2, "never sent");
  injectError(idle->m_nThreadID);
  EXPECT_EQ(table.FindTransaction(1), nullptr) << "a connection that never came up answers at once";
  ASSERT_EQ(replies.size(), 1u);

  CTransaction* waiting = NewRun(2);
  Queue(*waiting, 1, "answered late");
  client.SendTransactionActions(*waiting);
  // Waiting until the record has the request makes sure the connection to the slow device is up
  // before the error is injected.
  ASSERT_TRUE(Pump([&] { return Requests(1).size() == 1; })) << "the document is with the device";
  DWORD connected = 0;
  ASSERT_TRUE(client.Connections().Find(1, connected));
  injectError(connected);
  // Code 10013 is not one of the listed codes, so the run keeps waiting and is answered later by
  // the slow device.
  EXPECT_NE(table.FindTransaction(2), nullptr) << "a connection that is up still answers";
  ASSERT_TRUE(Pump([&] { return table.FindTransaction(2) == nullptr; }));
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[1], "200 R=slow:Result\r\n");
}

TEST_F(DeviceTraffic, ADeviceThatClosesFinishesItsRunsAndIsReachedAgainLater) {
  AddDevice(1, "close");
  ReadProject();
  CTransaction* run = NewRun(1);
  Queue(*run, 1, "x");
  client.SendTransactionActions(*run);
  ASSERT_TRUE(Pump([&] { return table.GetCount() == 0; }));
  EXPECT_EQ(replies.size(), 1u);
  CTransaction* again = NewRun(2);
  Queue(*again, 1, "y");
  // Only a non-negative result is required here; -1 is what a device outside the project gives, as
  // the last test shows.
  EXPECT_GE(client.SendTransactionActions(*again), 0);
  ASSERT_TRUE(Pump([&] { return Requests(1).size() == 2; })) << "the device is reachable after its connection ended";
  ASSERT_TRUE(Pump([&] { return table.GetCount() == 0; }));
}

TEST_F(DeviceTraffic, ADeviceOutsideTheProjectIsReported) {
  AddDevice(1, "echo");
  ReadProject();
  CTransaction* run = NewRun(1);
  auto* pending = new CPendingCommand;
  pending->m_actionXml = "<action/>";
  pending->m_deviceNumber = 99;
  pending->m_actionId = 50;
  run->AddAction(50, pending);
  // Device 99 is not in the project: the call gives -1 and drops the pending action.
  EXPECT_EQ(client.SendTransactionActions(*run), -1);
  EXPECT_EQ(run->GetPendingCount(), 0u) << "nothing will ever answer it";
}

}  // namespace
