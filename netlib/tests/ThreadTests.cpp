// The command queues of a connection thread and of the listener.
#include <gtest/gtest.h>

#include "netlib/HttpHandlerThread.h"
#include "netlib/ServerThread.h"
#include "netlib/tests/TestOwner.h"

namespace {

// A handler never created or initialised refuses the command, which stays the caller's to delete.
TEST(HttpConnectionThread, PostCommandNeedsAnInitialisedThread) {
  auto* thread = new CHttpHandlerThread;
  auto* command = new CHttpCommand(HTTP_CMD_CLOSE);
  EXPECT_FALSE(thread->PostCommand(command));
  delete command;
  delete thread;
}

TEST(HttpConnectionThread, ElevenBlocksAreQueuedTheTwelfthIsRefused) {
  auto* thread = new CHttpHandlerThread;
  // Created suspended, so nothing drains the queue while it fills.
  ASSERT_TRUE(thread->CreateThread(CREATE_SUSPENDED));
  ASSERT_TRUE(thread->Init(nullptr, kClientMessage, ""));
  // A second Init with different arguments returns false.
  EXPECT_FALSE(thread->Init(nullptr, kClientMessage, "C:\\")) << "a second Init changes nothing";
  for (int i = 0; i < 11; ++i) {
    auto* request = new CHttpRequest;
    EXPECT_TRUE(thread->PostCommand(new CHttpCommand(HTTP_CMD_WRITE_REQUEST, request))) << i;
  }
  auto* refused = new CHttpCommand(HTTP_CMD_WRITE_REQUEST, new CHttpRequest);
  EXPECT_FALSE(thread->PostCommand(refused));
  delete refused;  // refused blocks stay with the caller
  // The refused twelfth block was not counted; eleven remain queued.
  EXPECT_EQ(thread->GetQueuedCount(), 11);
  delete thread;  // never resumed: the queued blocks and their parameters are freed with it
}

// Eleven commands stuck behind a peer that stopped reading must not keep a connection (or the
// listener) from ending: the end command is taken beyond the bound, and the thread ends with it.
TEST(HttpConnectionThread, AFullQueueStillTakesTheEndCommand) {
  TestOwner owner;
  auto* thread = new CHttpHandlerThread;
  ASSERT_TRUE(thread->CreateThread(CREATE_SUSPENDED));
  ASSERT_TRUE(thread->Init(owner.Window(), kClientMessage, ""));
  // The id is read before ResumeThread, because the thread object deletes itself when the thread
  // ends.
  const DWORD id = thread->m_nThreadID;
  for (int i = 0; i < CHttpHandlerThread::kMaxQueuedCommands; ++i)
    ASSERT_TRUE(thread->PostCommand(CHttpCommand::IdleCheck(1200))) << i;
  ASSERT_TRUE(thread->PostCommand(new CHttpCommand(HTTP_CMD_END)));
  thread->ResumeThread();  // the thread deletes itself at its end
  EXPECT_TRUE(owner.WaitFor([id](const NoticeRecord& n) { return n.code == NOTICE_THREAD_ENDING && n.threadId == id; }));
}

TEST(ServerThread, AFullQueueStillTakesTheStopCommand) {
  TestOwner owner;
  CServerThread server;
  ASSERT_TRUE(server.CreateThread(CREATE_SUSPENDED));
  ASSERT_TRUE(server.Init(owner.Window(), kServerMessage, kHandlerMessage, 0, FALSE, ""));
  for (int i = 0; i < CServerThread::kMaxQueuedCommands; ++i)
    ASSERT_TRUE(server.PostCommand(new CServerCommand(SERVER_CMD_IDLE_CHECK, 1200))) << i;
  auto* idle = new CServerCommand(SERVER_CMD_IDLE_CHECK, 1200);
  // At the bound an ordinary command is refused, yet the stop command below is still taken.
  EXPECT_FALSE(server.PostCommand(idle));
  delete idle;
  ASSERT_TRUE(server.PostCommand(new CServerCommand(SERVER_CMD_STOP, 0)));
  server.ResumeThread();
  // The stop ends the server thread, whose handle becomes signalled within 30 s.
  ASSERT_EQ(WaitForSingleObject(server.m_hThread, 30000), static_cast<DWORD>(WAIT_OBJECT_0)) << "the stop ended it";
  auto* late = new CServerCommand(SERVER_CMD_IDLE_CHECK, 1200);
  EXPECT_FALSE(server.PostCommand(late)) << "a stopped listener takes nothing more";
  delete late;
}

TEST(HttpConnectionThread, UnknownCommandsAreDroppedAndTheEndCommandEndsTheThread) {
  TestOwner owner;
  auto* thread = new CHttpHandlerThread;
  ASSERT_TRUE(thread->CreateThread(CREATE_SUSPENDED));
  ASSERT_TRUE(thread->Init(owner.Window(), kClientMessage, ""));
  DWORD id = thread->m_nThreadID;
  // Command code 9 is unknown and is dropped; the thread goes on to the commands after it.
  ASSERT_TRUE(thread->PostCommand(new CHttpCommand(9)));
  ASSERT_TRUE(thread->PostCommand(CHttpCommand::IdleCheck(1200)));
  ASSERT_TRUE(thread->PostCommand(new CHttpCommand(HTTP_CMD_END)));
  thread->ResumeThread();  // the thread deletes itself at its end
  EXPECT_TRUE(owner.WaitFor([id](const NoticeRecord& n) { return n.code == NOTICE_THREAD_ENDING && n.threadId == id; }));
  // An idle check of 1200 on a thread that has just started produces no idle-closed notice.
  EXPECT_EQ(owner.Count([](const NoticeRecord& n) { return n.code == NOTICE_IDLE_CLOSED; }), 0)
      << "a thread active within the idle limit stays";
}

TEST(HttpConnectionThread, AWriteWithoutSocketIsReportedAndFreed) {
  TestOwner owner;
  auto* thread = new CHttpHandlerThread;
  ASSERT_TRUE(thread->CreateThread(CREATE_SUSPENDED));
  ASSERT_TRUE(thread->Init(owner.Window(), kClientMessage, ""));
  DWORD id = thread->m_nThreadID;
  auto* reply = new CHttpResponse;
  reply->m_status = 200;
  ASSERT_TRUE(thread->PostCommand(new CHttpCommand(HTTP_CMD_WRITE_REPLY, reply)));
  thread->ResumeThread();
  // With no socket, the reply command is reported as NOTICE_ERROR with WSAENOTCONN and this text,
  // and the thread stays alive to take the end command afterwards.
  EXPECT_TRUE(owner.WaitFor([](const NoticeRecord& n) {
    return n.code == NOTICE_ERROR && n.text == "HTTPWriteResp: Socket not connected" && n.value == WSAENOTCONN;
  }));
  ASSERT_TRUE(thread->PostCommand(new CHttpCommand(HTTP_CMD_END)));
  EXPECT_TRUE(owner.WaitFor([id](const NoticeRecord& n) { return n.code == NOTICE_THREAD_ENDING && n.threadId == id; }));
}

}  // namespace
