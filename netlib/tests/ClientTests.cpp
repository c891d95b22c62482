// Outbound connections against a python3 http.server peer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "netlib/ClientSocketManager.h"
#include "netlib/tests/PeerProcess.h"
#include "netlib/tests/TestOwner.h"
#include "platform/core/testing/TestSandbox.h"
#include "platform/core/testing/RunShell.h"
#include "platform/core/testing/WaitUntil.h"

namespace {

// The path is joined at compile time from NETLIB_TEST_SOURCE_DIR by string-literal concatenation.
std::string Script() { return std::string(NETLIB_TEST_SOURCE_DIR "/event_receiver.py"); }

class Client : public testing::Test {
 protected:
  // The owner is set before each test, so the manager's notices reach owner, where the tests read
  // them.
  void SetUp() override { manager.SetOwner(owner.Window(), kClientMessage); }

  CHttpClientThread* Connect(WORD port) {
    CHttpClientThread* client = manager.OpenClientSocket();
    if (!client) return nullptr;
    // The connect target travels inside a heap command. On success it is not deleted here;
    // MapOperationsOnUnknownIds shows that a refused command stays the caller's.
    auto* target = new CHttpConnect;
    target->m_host = "127.0.0.1";
    target->m_port = port;
    auto* command = new CHttpCommand(HTTP_CMD_CONNECT, target);
    // EXPECT is used here, not ASSERT, because gtest's ASSERT can only be used in functions
    // returning void.
    EXPECT_TRUE(manager.PostCommand(client->m_nThreadID, command));
    return client;
  }
  bool WaitConnected(DWORD id) {
    return qh::testing::WaitUntil([&] { return manager.GetState(id) == CONNECTION_CONNECTED; });
  }
  void Send(DWORD id, const char* body) {
    auto* request = new CHttpRequest;
    request->m_method = 1;
    request->m_path = "/events";
    request->m_body = body;
    request->m_contentType = "text/xml";
    auto* command = new CHttpCommand(HTTP_CMD_WRITE_REQUEST, request);
    // A failed ASSERT here returns only from Send; the calling test goes on.
    ASSERT_TRUE(manager.PostCommand(id, command));
  }
  int Responses(const std::string& body) {
    // Only 200 responses whose body matches exactly are counted.
    return owner.Count([&](const NoticeRecord& n) {
      return n.code == NOTICE_RESPONSE && n.status == 200 && n.body == body;
    });
  }

  qh::testing::TestSandbox sandbox;
  TestOwner owner;
  CClientSocketManager manager;
};

TEST_F(Client, PostsEventsOverOneKeptConnection) {
  PeerProcess peer({"python3", Script(), "keep"});
  // The peer prints its listening port as its first line.
  WORD port = static_cast<WORD>(std::stoi(peer.ReadLine()));
  CHttpClientThread* client = Connect(port);
  ASSERT_NE(client, nullptr);
  DWORD id = client->m_nThreadID;
  ASSERT_TRUE(WaitConnected(id));
  Send(id, "<eventList/>");
  // Notices arrive from the client thread, so the test waits for the first response before
  // counting.
  ASSERT_TRUE(owner.WaitFor([&](const NoticeRecord& n) { return n.code == NOTICE_RESPONSE; }));
  EXPECT_EQ(Responses("got:<eventList/>"), 1);
  Send(id, "second");
  EXPECT_TRUE(owner.WaitFor([&](const NoticeRecord& n) { return n.code == NOTICE_RESPONSE && n.body == "got:second"; }))
      << owner.Describe();
  EXPECT_EQ(manager.GetState(id), CONNECTION_CONNECTED);
  // A single address notice means both requests went over the same connection.
  EXPECT_EQ(owner.Count([](const NoticeRecord& n) { return n.text.rfind("Address: 127.0.0.1, Port: ", 0) == 0; }), 1);
  EXPECT_TRUE(manager.CloseAll());
  EXPECT_EQ(manager.GetCount(), 0);
  // Once the thread is gone, its id reports -2.
  EXPECT_EQ(manager.GetState(id), -2);
  EXPECT_EQ(manager.Find(id), nullptr);
}

TEST_F(Client, APeerThatClosesAfterEachReplyIsReconnected) {
  PeerProcess peer({"python3", Script(), "close"});
  WORD port = static_cast<WORD>(std::stoi(peer.ReadLine()));
  CHttpClientThread* client = Connect(port);
  ASSERT_NE(client, nullptr);
  DWORD id = client->m_nThreadID;
  ASSERT_TRUE(WaitConnected(id));
  Send(id, "one");
  ASSERT_TRUE(owner.WaitFor([](const NoticeRecord& n) { return n.code == NOTICE_RESPONSE && n.body == "got:one"; }));
  ASSERT_TRUE(owner.WaitFor([](const NoticeRecord& n) { return n.text == "Socket closed"; }));
  // The peer closed after its reply; the connection goes to CLOSED but its id stays usable.
  EXPECT_EQ(manager.GetState(id), CONNECTION_CLOSED);
  auto* target = new CHttpConnect;
  target->m_host = "127.0.0.1";
  target->m_port = port;
  // The connection is reopened by posting a new CONNECT command on the same id.
  ASSERT_TRUE(manager.PostCommand(id, new CHttpCommand(HTTP_CMD_CONNECT, target)));
  ASSERT_TRUE(WaitConnected(id));
  Send(id, "two");
  EXPECT_TRUE(owner.WaitFor([](const NoticeRecord& n) { return n.code == NOTICE_RESPONSE && n.body == "got:two"; }));
}

TEST_F(Client, APutArrivingOnAnOutboundConnectionIsRefused) {
  PeerProcess peer({"python3", Script(), "put"});
  WORD port = static_cast<WORD>(std::stoi(peer.ReadLine()));
  ASSERT_NE(Connect(port), nullptr);
  // The peer reports that the client closed on it. No request notice may reach the owner, and find
  // must list no evil* file.
  EXPECT_EQ(peer.ReadLine(), "closed");
  EXPECT_EQ(owner.Count([](const NoticeRecord& n) { return n.code == NOTICE_REQUEST; }), 0);
  const qh::testing::ShellRun evil = qh::testing::RunProgram(
      {"find", sandbox.Root(), "/", "-maxdepth", "1", "-name", "evil*"}, qh::testing::ShellOutput::kStandardOutputOnly);
  EXPECT_EQ(evil.exitCode, 0);
  EXPECT_EQ(evil.output, "");
}

TEST_F(Client, ARefusedConnectIsReported) {
  PeerProcess peer({"python3", Script(), "keep"});
  WORD port = static_cast<WORD>(std::stoi(peer.ReadLine()));
  // The peer is destroyed early so that nothing listens on its port. A trivial process is built in
  // its place so that the destructor at the end of the scope still has a live object to destroy.
  peer.~PeerProcess();
  new (&peer) PeerProcess({"true"});
  CHttpClientThread* client = Connect(port);
  ASSERT_NE(client, nullptr);
  EXPECT_TRUE(owner.WaitFor([](const NoticeRecord& n) {
    // Either text is accepted, because the refusal can surface when the connect starts or while
    // waiting for FD_CONNECT.
    return n.code == NOTICE_ERROR && n.value == WSAECONNREFUSED &&
           (n.text == "WaitOnEvent: FD_CONNECT failed" || n.text == "ConnectStart: Error connecting to remote host");
  }));
  EXPECT_EQ(manager.GetState(client->m_nThreadID), CONNECTION_CLOSED);
}

TEST_F(Client, MapOperationsOnUnknownIds) {
  EXPECT_EQ(manager.Remove(12345), -1);
  EXPECT_EQ(manager.Find(12345), nullptr);
  auto* command = new CHttpCommand(HTTP_CMD_CLOSE);
  EXPECT_FALSE(manager.PostCommand(12345, command));
  // The command is deleted here because PostCommand refused it, so it stays the caller's.
  delete command;
  EXPECT_TRUE(manager.CloseAll()) << "nothing to close returns at once";
  CHttpClientThread* client = manager.OpenClientSocket();
  ASSERT_NE(client, nullptr);
  EXPECT_EQ(manager.Find(client->m_nThreadID), client);
  EXPECT_EQ(manager.GetCount(), 1);
  EXPECT_TRUE(manager.CloseAll());
  // Closing makes the opened thread end, and the owner sees that as a NOTICE_THREAD_ENDING notice.
  EXPECT_TRUE(owner.WaitFor([](const NoticeRecord& n) { return n.code == NOTICE_THREAD_ENDING; }));
}

}  // namespace
