// The listener and its handler threads against real clients: curl, and python3 peers for what curl
// cannot do. The owner is a window of the headless window core on its own GUI thread.
#include <gtest/gtest.h>

#include <future>

#include <sys/socket.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <vector>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "netlib/HandlerPool.h"
#include "netlib/ServerThread.h"
#include "netlib/UploadFiles.h"
#include "netlib/tests/PeerProcess.h"
#include "netlib/tests/TestOwner.h"
#include "platform/core/testing/DescriptorsRunOut.h"
#include "platform/core/testing/ProcessCpu.h"
#include "platform/core/testing/RunShell.h"
#include "platform/core/testing/TestSandbox.h"
#include "platform/core/testing/WaitUntil.h"

namespace {

// Runs `command` through sh, bounded at 90 s (curl has no bound of its own), well within the test's
// 180 s: a server that never answers fails the test with what came so far instead of hanging it.
std::string Shell(const std::string& command) {
  std::string quoted = "'";
  for (char c : command) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  quoted += "'";
  return qh::testing::RunShell("timeout -k 5 90 sh -c " + quoted, qh::testing::ShellOutput::kStandardOutputOnly).output;
}

std::string Peers() { return std::string("python3 ") + NETLIB_TEST_SOURCE_DIR "/peers.py"; }

// The server's side of a loopback connection, as the kernel shows it.
struct ServerSide {
  int peerPort = 0;
  unsigned state = 0;  // the kernel's TCP state: 0x08 when the peer's end has arrived (CLOSE_WAIT)
  long unread = 0;     // the bytes the kernel holds that the server has not read
};

// The connections of peers to `serverPort` on the loopback (not the listening socket).
std::vector<ServerSide> ServerSides(int serverPort) {
  std::vector<ServerSide> sides;
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // the headings
  while (std::getline(table, line)) {
    unsigned localPort = 0, remotePort = 0, state = 0;
    unsigned long sent = 0, unread = 0;
    if (std::sscanf(line.c_str(), " %*u: %*8X:%4X %*8X:%4X %2X %8lX:%8lX", &localPort, &remotePort, &state, &sent, &unread) == 5 &&
        static_cast<int>(localPort) == serverPort && remotePort != 0)
      sides.push_back(ServerSide{static_cast<int>(remotePort), state, static_cast<long>(unread)});
  }
  return sides;
}

// The bytes the kernel holds, unread, on the server's side of the connection from `peerPort` to
// `serverPort` on the loopback; -1 while there is no such connection.
long UnreadAtServer(int serverPort, int peerPort) {
  for (const ServerSide& side : ServerSides(serverPort))
    if (side.peerPort == peerPort) return side.unread;
  return -1;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool HasText(const NoticeRecord& notice, const std::string& text) { return notice.text == text; }

// A 200 reply that sends the file at `url`.
CHttpResponse* FileReply(const char* url, bool close) {
  auto* reply = new CHttpResponse;
  reply->m_status = 200;
  reply->m_reason = "OK";
  reply->m_url = url;
  reply->m_close = close;
  return reply;
}

class Server : public testing::Test {
 protected:
  void Start(bool sessions = false) {
    uploads = sandbox.HostPath("C/Uploads");
    mkdir(uploads.c_str(), 0755);
    server = new CServerThread;
    ASSERT_TRUE(server->CreateThread(CREATE_SUSPENDED));
    ASSERT_TRUE(server->Init(owner.Window(), kServerMessage, kHandlerMessage, 0, sessions, "C:\\Uploads"));
    ASSERT_TRUE(server->SetConnectionLimits(maxConnections, requestTimeoutMs, idleTimeoutMs));
    ASSERT_TRUE(server->SetWrittenNoticeHold(writtenHoldMs));
    ASSERT_TRUE(server->SetUploadFreeSpaceFloor(uploadFloorBytes));
    ASSERT_TRUE(server->SetLimitEpisodeQuiet(limitQuietMs));
    if (reader) {
      ASSERT_TRUE(server->SetRequestReader(reader));
    }
    owner.SetServer(server);
    owner.SetReplier(&TestOwner::Echo);
    server->ResumeThread();
    ASSERT_TRUE(server->PostCommand(new CServerCommand(SERVER_CMD_LISTEN, 0)));
    ASSERT_TRUE(owner.WaitFor([](const NoticeRecord& n) {
      return HasText(n, "InitAndListen: Socket ready to accept incoming connections");
    }));
    port = server->GetBoundPort();
    url = "http://127.0.0.1:" + std::to_string(port);
  }
  void Stop() {
    if (!server) return;
    auto* stop = new CServerCommand(SERVER_CMD_STOP, 0);
    if (!server->PostCommand(stop)) delete stop;
    EXPECT_EQ(WaitForSingleObject(server->m_hThread, 15000), WAIT_OBJECT_0);
    owner.DropServer();
    delete server;
    server = nullptr;
  }
  void TearDown() override { Stop(); }
  bool WaitForHandlersGone() {
    return qh::testing::WaitUntil([&] { return server->GetHandlerCount() == 0; });
  }
  std::string Peer(const std::string& mode, const std::string& text = "") {
    std::string command = Peers() + " " + mode + " " + std::to_string(port);
    if (!text.empty()) command += " '" + text + "'";
    return Shell(command);
  }
  int Requests() { return owner.Count([](const NoticeRecord& n) { return n.code == NOTICE_REQUEST; }); }

  int maxConnections = CServerThread::kDefaultMaxConnections;
  DWORD requestTimeoutMs = CServerThread::kDefaultRequestTimeoutMs;
  DWORD idleTimeoutMs = CServerThread::kDefaultIdleTimeoutMs;
  DWORD writtenHoldMs = 0;
  ULONGLONG uploadFloorBytes = 0;
  // Short, so a test sees a limit's episode end soon; one that overloads the server uses more.
  DWORD limitQuietMs = 200;
  CHttpRequestReader reader;
  qh::testing::TestSandbox sandbox;
  TestOwner owner;
  CServerThread* server = nullptr;
  std::string uploads;
  WORD port = 0;
  std::string url;
};

TEST_F(Server, PostWithBodyOverHttp11IsAnsweredByTheOwner) {
  Start();
  std::string reply = Shell("curl -s -i -X POST -H 'Content-Type: text/xml' --data-binary '<a/>' " + url + "/control");
  EXPECT_NE(reply.find("HTTP/1.1 200 OK\r\n"), std::string::npos) << reply;
  EXPECT_NE(reply.find("Server: QuaverhouseControl/1.0\r\n"), std::string::npos);
  EXPECT_NE(reply.find("\r\n\r\nPOST /control <a/>"), std::string::npos) << reply;
  ASSERT_TRUE(owner.WaitFor([](const NoticeRecord& n) { return n.code == NOTICE_REQUEST; }));
  NoticeRecord request;
  for (const auto& n : owner.Notices())
    if (n.code == NOTICE_REQUEST) request = n;
  EXPECT_EQ(request.methodCode, HTTP_METHOD_POST);
  EXPECT_EQ(request.contentType, "TEXT/XML");
  EXPECT_EQ(request.body, "<a/>");
  EXPECT_TRUE(owner.WaitFor([](const NoticeRecord& n) { return n.code == NOTICE_WRITTEN; }));
}

// A reader that answers "/now" itself: the connection thread writes the answer while the owner's
// thread is held, and the request never goes to the owner; "/later" still does, and waits for it.
class AnswerNow : public CReadRequest {
 public:
  std::unique_ptr<CHttpResponse> TakeAnswer() override { return std::move(answer); }
  std::unique_ptr<CHttpResponse> answer;
};

TEST_F(Server, ARequestTheReaderAnswersIsWrittenWhileTheOwnerIsHeld) {
  reader = [](const CHttpResponse& request) -> std::unique_ptr<CReadRequest> {
    if (request.m_url != "/now") return nullptr;
    auto read = std::make_unique<AnswerNow>();
    read->answer = std::make_unique<CHttpResponse>();
    read->answer->m_status = 200;
    read->answer->m_reason = "OK";
    read->answer->m_body = "answered by the connection";
    return read;
  };
  Start();
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::thread holder([&] { owner.RunOnGuiThread([released] { released.wait(); }); });
  const std::string now = Shell("curl -s -i --max-time 20 " + url + "/now");
  auto later = std::async(std::launch::async, [&] { return Shell("curl -s --max-time 60 " + url + "/later"); });
  EXPECT_EQ(later.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout)
      << "a request the reader leaves was answered while the owner was held";
  release.set_value();
  holder.join();
  EXPECT_NE(now.find("HTTP/1.1 200 OK\r\n"), std::string::npos) << now;
  EXPECT_NE(now.find("\r\n\r\nanswered by the connection"), std::string::npos) << now;
  EXPECT_EQ(later.get(), "GET /later ");
  EXPECT_TRUE(owner.WaitFor([](const NoticeRecord& n) { return n.code == NOTICE_REQUEST && n.url == "/later"; }));
  EXPECT_EQ(owner.Count([](const NoticeRecord& n) { return n.code == NOTICE_REQUEST && n.url == "/now"; }), 0)
      << owner.Describe();
  // The owner still hears that the answer was written, as of every other reply.
  EXPECT_TRUE(owner.WaitFor([](const NoticeRecord& n) {
    return n.code == NOTICE_WRITTEN && n.text.find("/now") != std::string::npos;
  })) << owner.Describe();
}

TEST_F(Server, Http10ClosesAfterTheReply) {
  Start();
  std::string reply = Shell("curl -s -i --http1.0 " + url + "/page?x=1");
  EXPECT_NE(reply.find("Connection: close\r\n"), std::string::npos) << reply;
  EXPECT_NE(reply.find("GET /page?x=1"), std::string::npos) << reply;
  EXPECT_TRUE(WaitForHandlersGone()) << "the handler ends with its connection";
  EXPECT_TRUE(owner.WaitFor([](const NoticeRecord& n) { return HasText(n, "Connection Count: 0"); }));
}

TEST_F(Server, KeepAliveReusesOneConnection) {
  Start();
  std::string reply = Shell("curl -s " + url + "/one " + url + "/two " + url + "/three");
  EXPECT_EQ(reply, "GET /one GET /two GET /three ");
  int handlers = owner.Count([](const NoticeRecord& n) { return n.text.rfind("Handler thread 0x", 0) == 0; });
  EXPECT_EQ(handlers, 1);
  EXPECT_EQ(Requests(), 3);
}

TEST_F(Server, ConnectionCloseEndsTheHandler) {
  Start();
  std::string reply = Shell("curl -s -i -H 'Connection: close' " + url + "/bye");
  EXPECT_NE(reply.find("Connection: close\r\n"), std::string::npos) << reply;
  EXPECT_TRUE(WaitForHandlersGone());
}

TEST_F(Server, TheHandlersConnectedNoticeNamesThePeerAsItConnected) {
  Start();
  std::string peerPort = Peer("whoami");
  ASSERT_FALSE(peerPort.empty());
  peerPort.pop_back();  // the line end
  std::string expected = "Address: 127.0.0.1, Port: " + peerPort;
  EXPECT_TRUE(owner.WaitFor([&](const NoticeRecord& n) {
    return n.message == kHandlerMessage && n.code == NOTICE_INFO && n.text == expected;
  })) << owner.Describe();
}

TEST_F(Server, SuccessiveConnectionsRunOnParkedThreadsEachUnderAnIdOfItsOwn) {
  Start();
  const int threadsBefore = ProcessThreads();
  constexpr int kConnections = 60;
  EXPECT_EQ(Shell(Peers() + " sequence " + std::to_string(port) + " " + std::to_string(kConnections)),
            "answered " + std::to_string(kConnections) + "\n");
  ASSERT_TRUE(WaitForHandlersGone());
  std::set<DWORD> ids;
  for (const auto& n : owner.Notices()) {
    unsigned id = 0;
    if (std::sscanf(n.text.c_str(), "Handler thread 0x%x", &id) == 1) ids.insert(id);
  }
  EXPECT_EQ(ids.size(), static_cast<size_t>(kConnections)) << "an id names one connection, not a thread";
  EXPECT_LE(ProcessThreads(), threadsBefore + static_cast<int>(CHandlerPool::kDefaultMaxParked))
      << "ended connections leave a few parked threads, not one each";
}

TEST_F(Server, AReplyForAnEndedConnectionNeverReachesTheNextOneOnItsThread) {
  Start();
  std::mutex lock;
  std::map<std::string, DWORD> handlers;  // by request path; every reply is given by the test
  owner.SetReplier([&](const CHttpResponse& request) -> CHttpResponse* {
    std::lock_guard guard(lock);
    handlers[std::string(request.m_url)] = request.m_threadId;
    return nullptr;
  });
  auto handlerOf = [&](const std::string& path) {
    std::lock_guard guard(lock);
    return handlers.count(path) ? handlers[path] : 0;
  };
  auto asked = [](const std::string& path) {
    return [path](const NoticeRecord& n) { return n.code == NOTICE_REQUEST && n.url == path; };
  };
  std::string firstReply;
  std::jthread first([&] { firstReply = Peer("raw", "GET /first HTTP/1.1\\r\\n\\r\\n"); });
  ASSERT_TRUE(owner.WaitFor(asked("/first")));
  auto* close = new CHttpCommand(HTTP_CMD_CLOSE);
  ASSERT_TRUE(server->PostToHandler(handlerOf("/first"), close));
  ASSERT_TRUE(WaitForHandlersGone());
  first.join();
  std::string secondReply;
  std::jthread second([&] { secondReply = Peer("raw", "GET /second HTTP/1.1\\r\\nConnection: close\\r\\n\\r\\n"); });
  ASSERT_TRUE(owner.WaitFor(asked("/second")));
  EXPECT_NE(handlerOf("/second"), handlerOf("/first"));
  CHttpResponse firstRequest;
  firstRequest.m_methodText = "GET";
  firstRequest.m_url = "/first";
  auto* late = new CHttpCommand(HTTP_CMD_WRITE_REPLY, TestOwner::Echo(firstRequest));
  EXPECT_FALSE(server->PostToHandler(handlerOf("/first"), late)) << "the ended connection's id reaches nobody";
  delete late;
  CHttpResponse secondRequest;
  secondRequest.m_methodText = "GET";
  secondRequest.m_url = "/second";
  secondRequest.m_close = true;
  auto* own = new CHttpCommand(HTTP_CMD_WRITE_REPLY, TestOwner::Echo(secondRequest));
  ASSERT_TRUE(server->PostToHandler(handlerOf("/second"), own));
  second.join();
  EXPECT_EQ(firstReply, "");
  EXPECT_NE(secondReply.find("GET /second"), std::string::npos) << secondReply;
  EXPECT_EQ(secondReply.find("/first"), std::string::npos) << secondReply;
}

// Kept-alive clients whose requests reach the server as a head and then a body, beside connections
// that come and go: whatever the number of clients, every request is answered, and answered right.
TEST_F(Server, EveryRequestOfKeptAliveClientsSendingHeadAndBodyApartIsAnswered) {
  Start();
  for (int clients : {1, 2, 4, 16, 64}) {
    const int perClient = std::max(20, 1000 / clients);
    std::string result = Shell(Peers() + " stress " + std::to_string(port) + " " + std::to_string(clients) + " " +
                               std::to_string(perClient));
    EXPECT_EQ(result, "answered " + std::to_string(clients * perClient) + " lost 0\n") << clients << " clients";
  }
}

// The handler notices of one connection, in the order the owner saw them.
std::vector<NoticeRecord> HandlerNotices(const std::vector<NoticeRecord>& all) {
  std::vector<NoticeRecord> mine;
  for (const auto& n : all)
    if (n.message == kHandlerMessage) mine.push_back(n);
  return mine;
}

TEST_F(Server, HeldWrittenNoticesRideTheNextRequestOfTheirConnectionInOrder) {
  writtenHoldMs = 60000;  // longer than the test: only the next request or the close sends them
  Start();
  EXPECT_FALSE(server->SetWrittenNoticeHold(10)) << "settable before listening only";
  EXPECT_EQ(Shell("curl -s " + url + "/one " + url + "/two " + url + "/three"), "GET /one GET /two GET /three ");
  ASSERT_TRUE(owner.WaitFor([](const NoticeRecord& n) { return n.text == "Socket closed"; })) << owner.Describe();
  // What the owner saw of the connection: each reply's written notice before the next request, the
  // last one before the close; the first two came inside the request that followed them.
  std::vector<std::string> seen;
  for (const auto& n : HandlerNotices(owner.Notices())) {
    if (n.code == NOTICE_REQUEST) seen.push_back("request " + n.url);
    if (n.code == NOTICE_WRITTEN) seen.push_back(std::string(n.folded ? "folded " : "posted ") + n.text);
    if (n.text == "Socket closed") seen.push_back("closed");
  }
  const std::vector<std::string> expected = {
      "request /one",   "folded GET /one Code: 200 Bytes Written: 191",
      "request /two",   "folded GET /two Code: 200 Bytes Written: 191",
      "request /three", "posted GET /three Code: 200 Bytes Written: 194",
      "closed"};
  EXPECT_EQ(seen, expected) << owner.Describe();
}

TEST_F(Server, AHeldWrittenNoticeGoesOnItsOwnWhenNoRequestFollowsInTime) {
  writtenHoldMs = 100;
  Start();
  std::jthread idle([this] { Peer("idle"); });  // one request, then a kept, silent connection
  // The connection stays open far longer than this wait (the idle time-out is two minutes).
  ASSERT_TRUE(owner.WaitFor([](const NoticeRecord& n) { return n.code == NOTICE_WRITTEN; }, 30000)) << owner.Describe();
  EXPECT_EQ(owner.Count([](const NoticeRecord& n) { return n.code == NOTICE_WRITTEN && !n.folded; }), 1);
  EXPECT_EQ(owner.Count([](const NoticeRecord& n) { return n.text == "Socket closed"; }), 0) << owner.Describe();
  Stop();
}

TEST_F(Server, EveryRequestOfKeptAliveClientsIsReportedWrittenOnceWhileNoticesAreHeld) {
  writtenHoldMs = CServerThread::kWrittenNoticeHoldMs;
  Start();
  int total = 0;
  for (int clients : {1, 16, 64}) {
    const int perClient = std::max(20, 600 / clients);
    std::string result = Shell(Peers() + " stress " + std::to_string(port) + " " + std::to_string(clients) + " " +
                               std::to_string(perClient));
    EXPECT_EQ(result, "answered " + std::to_string(clients * perClient) + " lost 0\n") << clients << " clients";
    total += clients * perClient;
  }
  ASSERT_TRUE(WaitForHandlersGone());
  // Every answered request has its one written notice (the churning clients' half requests have none).
  auto written = [](const NoticeRecord& n) { return n.code == NOTICE_WRITTEN; };
  EXPECT_TRUE(qh::testing::WaitUntil([&] { return owner.Count(written) >= total; }))
      << owner.Count(written) << " written notices of " << total;
  EXPECT_EQ(owner.Count(written), total);
  EXPECT_EQ(Requests(), total);
  EXPECT_GT(owner.Count([](const NoticeRecord& n) { return n.folded; }), 0);
}

TEST_F(Server, TheListenerSaysItIsWaitingOnceNotAfterEveryConnection) {
  Start();
  EXPECT_EQ(Peer("sequence", "5"), "answered 5\n");
  ASSERT_TRUE(WaitForHandlersGone());
  EXPECT_EQ(owner.Count([](const NoticeRecord& n) { return n.text == "Waiting for incoming connection"; }), 1)
      << owner.Describe();
  EXPECT_EQ(owner.Count([](const NoticeRecord& n) { return n.text.rfind("Handler thread 0x", 0) == 0; }), 5);
}

TEST_F(Server, LargePutUploadLandsInTheUploadFolder) {
  Start();
  std::string source = sandbox.HostPath("song.mp3");
  Shell("head -c 3000000 /dev/urandom > " + source);
  std::string reply = Shell("curl -s -i -T " + source + " " + url + "/Song0123.mp3");
  EXPECT_NE(reply.find("200 OK"), std::string::npos) << reply;
  EXPECT_EQ(ReadFile(uploads + "/Song0123.mp3"), ReadFile(source));
  NoticeRecord request;
  for (const auto& n : owner.Notices())
    if (n.code == NOTICE_REQUEST) request = n;
  EXPECT_EQ(request.methodCode, HTTP_METHOD_PUT);
  EXPECT_EQ(request.body, "") << "an upload's body went to its file";
}

// A server that stops under an upload ends it as a sender that goes away does: the owner hears that it
// was cut off and that the song document sent before it was deleted.
TEST_F(Server, AnUploadCutOffByTheServersStopIsSaidAndTakesItsDocumentAlong) {
  Start();
  const std::string document = sandbox.HostPath("a.xml");
  { std::ofstream(document) << "<QHSong/>"; }
  ASSERT_EQ(Shell("curl -s -o /dev/null -w '%{http_code}' -T " + document + " " + url + "/a.xml"), "200");
  ASSERT_EQ(ReadFile(uploads + "/a.xml"), "<QHSong/>");
  PeerProcess peer({"python3", NETLIB_TEST_SOURCE_DIR "/peers.py", "stall", std::to_string(port),
                    "PUT /a.mp3 HTTP/1.1\\r\\nContent-Length: 100000\\r\\n\\r\\n" + std::string(1000, 'x')});
  // The song file is under way once its working file holds what was sent.
  auto working = [&] {
    for (const auto& entry : std::filesystem::directory_iterator(uploads))
      if (entry.path().filename().string().rfind(std::string("a.mp3") + netlib::kUploadWorkSuffix, 0) == 0)
        return entry.file_size() == 1000;
    return false;
  };
  ASSERT_TRUE(qh::testing::WaitUntil(working)) << owner.Describe();
  Stop();
  EXPECT_TRUE(owner.WaitFor([](const NoticeRecord& n) {
    return n.code == NOTICE_ERROR &&
           n.text == "ParseHTTP: The upload C:\\Uploads\\a.mp3 was cut off after 1000 of its 100000 bytes; nothing of it was kept";
  })) << owner.Describe();
  EXPECT_TRUE(owner.WaitFor([](const NoticeRecord& n) {
    return n.code == NOTICE_ERROR && n.text == "ParseHTTP: The song document C:\\Uploads\\a.xml sent before "
                                                "C:\\Uploads\\a.mp3 was deleted: its song file was not stored";
  })) << owner.Describe();
  EXPECT_EQ(Shell("ls -A " + uploads), "") << "neither the document nor a working file stays";
}

// curl holds an upload's body back until the server tells it to go on, and gives up waiting only
// after its own delay: the interim answer comes at once and the file still lands whole.
TEST_F(Server, UploadsThatExpectContinueAreToldToGoOnAtOnce) {
  Start();
  std::string source = sandbox.HostPath("song.mp3");
  Shell("head -c 200000 /dev/urandom > " + source);
  for (const char* how : {"-T " , "-X POST -H 'Content-Type: text/xml' --data-binary @"}) {
    std::string reply = Shell("curl -s -i --expect100-timeout 20 -H 'Expect: 100-continue' -w '\ntook %{time_total}' " +
                              std::string(how) + source + " " + url + "/Song0124.mp3");
    EXPECT_EQ(reply.rfind("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n", 0), 0u) << how << reply.substr(0, 200);
    size_t took = reply.rfind("\ntook ");
    ASSERT_NE(took, std::string::npos);
    EXPECT_LT(std::stod(reply.substr(took + 6)), 10.0) << "the body was sent without waiting out curl's delay";
  }
  EXPECT_EQ(ReadFile(uploads + "/Song0124.mp3"), ReadFile(source));
  // HTTP/1.0 knows no interim answers.
  std::string old = Peer("raw", "POST /a HTTP/1.0\\r\\nExpect: 100-continue\\r\\nContent-Length: 2\\r\\n\\r\\nok");
  EXPECT_EQ(old.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << old;
}

TEST_F(Server, UploadNamesCannotLeaveTheUploadFolder) {
  Start();
  // A tab in the request line once cut the name short: "/a<TAB>b.mp3" was stored as "a".
  const char* names[] = {"/..", "/C:evil.txt", "/a?b", "/", "/evil\\tb.mp3", "/evil.mp3\\t"};
  for (const char* name : names) {
    std::string reply = Peer("raw", std::string("PUT ") + name + " HTTP/1.1\\r\\nContent-Length: 4\\r\\n\\r\\nevil");
    EXPECT_EQ(reply.rfind("HTTP/1.1 400 Bad Request\r\n", 0), 0u) << name << ": " << reply;
  }
  EXPECT_EQ(Shell("ls -A " + uploads), "") << "nothing written in the folder";
  EXPECT_EQ(Shell("find " + sandbox.Root() + " -name '*evil*'"), "") << "nor anywhere else";
  // The last segment of a path with either separator is the name.
  std::string reply = Peer("raw", "PUT /dir\\\\sub/Song1.xml HTTP/1.1\\r\\nContent-Length: 4\\r\\nConnection: close\\r\\n\\r\\ngood");
  EXPECT_NE(reply.find("200 OK"), std::string::npos) << reply;
  EXPECT_EQ(ReadFile(uploads + "/Song1.xml"), "good");
}

TEST_F(Server, FileRepliesWith304And404) {
  Start();
  std::string page = sandbox.HostPath("C/page.htm");
  { std::ofstream(page) << "<html>hello</html>"; }
  Shell("touch -d '2020-01-02 03:04:05 UTC' " + page);
  owner.SetReplier([](const CHttpResponse& request) {
    auto* reply = new CHttpResponse;
    reply->m_status = 200;
    reply->m_reason = "OK";
    reply->m_contentType = "text/html";
    reply->m_url = request.m_url == "/page" ? "C:\\page.htm" : "C:\\missing.htm";
    return reply;
  });
  std::string full = Shell("curl -s -i " + url + "/page");
  EXPECT_NE(full.find("HTTP/1.1 200 OK"), std::string::npos) << full;
  EXPECT_NE(full.find("Last-Modified: Thu, 02 Jan 2020 03:04:05 GMT\r\n"), std::string::npos) << full;
  EXPECT_NE(full.find("Content-Length: 18\r\n\r\n<html>hello</html>"), std::string::npos) << full;
  std::string same = Shell("curl -s -i -z 'Thu, 02 Jan 2020 03:04:05 GMT' " + url + "/page");
  EXPECT_EQ(same.rfind("HTTP/1.1 304 Not Modified\r\n", 0), 0u) << same;
  std::string older = Shell("curl -s -i -z 'Thu, 02 Jan 2020 03:04:04 GMT' " + url + "/page");
  EXPECT_EQ(older.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << older;
  std::string missing = Shell("curl -s -i " + url + "/gone");
  EXPECT_EQ(missing.rfind("HTTP/1.1 404 Not Found\r\n", 0), 0u) << missing;
}

TEST_F(Server, AFileReplyHeaderLongerThanTheChunkBufferGoesOutWhole) {
  Start();
  std::string page = sandbox.HostPath("C/page.htm");
  { std::ofstream(page) << "<html>hello</html>"; }
  std::string longType = "text/html; x=" + std::string(70000, 'a');  // beyond a file chunk (64 KiB)
  owner.SetReplier([longType](const CHttpResponse&) {
    auto* reply = new CHttpResponse;
    reply->m_status = 200;
    reply->m_reason = "OK";
    reply->m_contentType = longType.c_str();
    reply->m_url = "C:\\page.htm";
    return reply;
  });
  std::string full = Shell("curl -s -i " + url + "/page");
  EXPECT_NE(full.find("Content-Type: " + longType + "\r\n"), std::string::npos);
  EXPECT_NE(full.find("\r\n\r\n<html>hello</html>"), std::string::npos);
}

TEST_F(Server, LargeFileRepliesResumeWhereSendingBlocked) {
  Start();
  std::string exact = sandbox.HostPath("C/exact.bin");
  std::string large = sandbox.HostPath("C/large.bin");
  Shell("head -c 4096 /dev/urandom > " + exact);
  Shell("head -c 3000000 /dev/urandom > " + large);
  owner.SetReplier([](const CHttpResponse& request) {
    auto* reply = new CHttpResponse;
    reply->m_status = 200;
    reply->m_reason = "OK";
    reply->m_url = request.m_url == "/exact" ? "C:\\exact.bin" : "C:\\large.bin";
    return reply;
  });
  std::string got = sandbox.HostPath("got.bin");
  Shell("curl -s -o " + got + " " + url + "/exact");
  EXPECT_EQ(ReadFile(got), ReadFile(exact));
  // A slow reader makes the sender block again and again; every byte must still arrive in order.
  Shell("curl -s --limit-rate 3M -o " + got + " " + url + "/large");
  EXPECT_EQ(ReadFile(got), ReadFile(large));
}

TEST_F(Server, ACloseCommandIsTakenWhileARequestIsBeingRead) {
  Start();
  int peer = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(peer, reinterpret_cast<sockaddr*>(&address), socklen_t{sizeof(address)}), 0);
  const char partial[] = "POST /x HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc";
  ASSERT_EQ(::send(peer, static_cast<const void*>(partial), size_t{sizeof(partial) - 1}, 0), ssize_t{sizeof(partial) - 1});
  DWORD handler = 0;
  ASSERT_TRUE(owner.WaitFor([&handler](const NoticeRecord& n) {
    if (n.text.rfind("Handler thread 0x", 0) != 0) return false;
    handler = static_cast<DWORD>(std::stoul(n.text.substr(17), nullptr, 16));
    return true;
  }));
  // The handler has taken what came, and waits for the rest of the body: it is reading the request.
  sockaddr_in own{};
  socklen_t ownLength = sizeof(own);
  ASSERT_EQ(::getsockname(peer, reinterpret_cast<sockaddr*>(&own), &ownLength), 0);
  ASSERT_TRUE(qh::testing::WaitUntil([&] { return UnreadAtServer(port, ntohs(own.sin_port)) == 0; }))
      << "the handler never read the start of the request";
  auto* write = new CHttpCommand(HTTP_CMD_WRITE_REPLY, TestOwner::Echo(CHttpResponse()));
  ASSERT_TRUE(server->PostToHandler(handler, write));
  ASSERT_TRUE(server->PostToHandler(handler, new CHttpCommand(HTTP_CMD_CLOSE)));
  timeval wait{5, 0};
  setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
  char buffer[256];
  ssize_t got = ::recv(peer, static_cast<void*>(buffer), sizeof(buffer), 0);
  EXPECT_EQ(got, 0) << "the close went ahead of the write, which waited for the message";
  ::close(peer);
}

TEST_F(Server, ARequestInManySmallPiecesIsOneRequest) {
  Start();
  std::string reply = Peer("split");
  EXPECT_NE(reply.find("POST /split hello world"), std::string::npos) << reply;
  EXPECT_EQ(Requests(), 1);
}

TEST_F(Server, TwoRequestsInOnePacketAreAnsweredInOrder) {
  Start();
  // The first reply is held back: the second request must still be answered after it.
  owner.SetReplier([this](const CHttpResponse& request) -> CHttpResponse* {
    if (request.m_url != "/one") return TestOwner::Echo(request);
    DWORD handler = request.m_threadId;
    CHttpResponse* late = TestOwner::Echo(request);
    std::thread([this, handler, late] {
      // Late is the case: the reply goes once the server has read the whole packet off the connection,
      // and 200 ms after, time enough to have answered the second request were it out of turn.
      qh::testing::WaitUntil([&] {
        const std::vector<ServerSide> sides = ServerSides(port);
        return !sides.empty() && sides.front().unread == 0;
      });
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      auto* command = new CHttpCommand(HTTP_CMD_WRITE_REPLY, late);
      if (!server->PostToHandler(handler, command)) delete command;
    }).detach();
    return nullptr;
  });
  std::string reply = Peer("raw", "GET /one HTTP/1.1\\r\\n\\r\\nGET /two HTTP/1.1\\r\\nConnection: close\\r\\n\\r\\n");
  size_t first = reply.find("GET /one");
  size_t second = reply.find("GET /two");
  ASSERT_NE(first, std::string::npos) << reply;
  ASSERT_NE(second, std::string::npos) << reply;
  EXPECT_LT(first, second);
}

TEST_F(Server, HeaderWithoutEndIsRefusedAndClosed) {
  Start();
  std::string reply = Peer("header-forever");
  EXPECT_EQ(reply.rfind("HTTP/1.1 400 Bad Request\r\n", 0), 0u) << reply.substr(0, 200);
  EXPECT_NE(reply.find("Connection: close"), std::string::npos);
  EXPECT_TRUE(owner.WaitFor([](const NoticeRecord& n) {
    return n.code == NOTICE_ERROR && n.text == "ParseHTTP: An invalid HTTP message was detected" && n.value == -1;
  }));
  EXPECT_TRUE(WaitForHandlersGone());
}

TEST_F(Server, BytesBeyondTheContentLengthAreNoRequest) {
  Start();
  std::string reply = Peer("long-body");
  EXPECT_NE(reply.find("POST /long hello"), std::string::npos) << reply;
  EXPECT_EQ(reply.find("EXTRA"), std::string::npos) << reply;
  EXPECT_EQ(Requests(), 1);
  EXPECT_TRUE(WaitForHandlersGone());
}

TEST_F(Server, OversizedAndMultipartBodiesGetAnErrorAndTheConnectionCloses) {
  Start();
  std::string big = Peer("raw", "POST /x HTTP/1.1\\r\\nContent-Length: 600000\\r\\n\\r\\nGET /smuggled HTTP/1.1\\r\\n\\r\\n");
  EXPECT_EQ(big.rfind("HTTP/1.1 413 Payload Too Large\r\n", 0), 0u) << big;
  EXPECT_EQ(big.find("smuggled"), std::string::npos);
  std::string multipart =
      Peer("raw", "POST /x HTTP/1.1\\r\\nContent-Type: multipart/form-data\\r\\nContent-Length: 3\\r\\n\\r\\nabc");
  EXPECT_EQ(multipart.rfind("HTTP/1.1 400 Bad Request\r\n", 0), 0u) << multipart;
  EXPECT_EQ(Requests(), 0);
}

TEST_F(Server, MethodsNobodyAnswersGet501AndEmptyPut400) {
  Start();
  for (const char* method : {"HEAD", "OPTIONS", "DELETE", "BREW", "get"}) {
    std::string reply = Peer("raw", std::string(method) + " / HTTP/1.1\\r\\nConnection: close\\r\\n\\r\\n");
    EXPECT_EQ(reply.rfind("HTTP/1.1 501 Not Implemented\r\n", 0), 0u) << method << ": " << reply << owner.Describe();
  }
  std::string empty = Peer("raw", "PUT /a.xml HTTP/1.1\\r\\nContent-Length: 0\\r\\n\\r\\n");
  EXPECT_EQ(empty.rfind("HTTP/1.1 400 Bad Request\r\n", 0), 0u) << empty;
  EXPECT_EQ(Requests(), 0);
}

// The answers the server gives on its own, before an owner sees the request, are reported written under
// the request they answer: never with an empty request line, never with the line of the request the
// connection carried before.
TEST_F(Server, EveryAnswerTheServerGivesOnItsOwnIsWrittenUnderTheRequestItAnswers) {
  uploadFloorBytes = std::numeric_limits<ULONGLONG>::max() / 2;  // no disk keeps it: every upload is refused
  Start();
  struct Case {
    const char* request;
    const char* status;
    const char* written;  // how the written notice begins
  };
  const Case cases[] = {
      {"BREW /pot HTTP/1.1\\r\\nConnection: close\\r\\n\\r\\n", "HTTP/1.1 501 ", "BREW /pot Code: 501 "},
      {"PUT /chunked.mp3 HTTP/1.1\\r\\nTransfer-Encoding: chunked\\r\\n\\r\\n", "HTTP/1.1 501 ",
       "PUT /chunked.mp3 Code: 501 "},
      {"PUT /Big.mp3 HTTP/1.1\\r\\nContent-Length: 5\\r\\n\\r\\nhello", "HTTP/1.1 507 ", "PUT /Big.mp3 Code: 507 "},
      {"POST /large HTTP/1.1\\r\\nContent-Length: 600000\\r\\n\\r\\n", "HTTP/1.1 413 ", "POST /large Code: 413 "},
      {"PUT /empty.xml HTTP/1.1\\r\\nContent-Length: 0\\r\\n\\r\\n", "HTTP/1.1 400 ", "PUT /empty.xml Code: 400 "},
      {"GET  /two-blanks HTTP/1.1\\r\\n\\r\\n", "HTTP/1.1 400 ", "(no valid request line) Code: 400 "},
      // The second request of a kept connection, refused: the first one's line is not its line.
      {"GET /first HTTP/1.1\\r\\n\\r\\nPUT /second.mp3 HTTP/1.1\\r\\nTransfer-Encoding: chunked\\r\\n\\r\\n",
       "HTTP/1.1 501 ", "PUT /second.mp3 Code: 501 "},
  };
  auto writtenTexts = [this] {
    std::string texts;
    for (const NoticeRecord& n : owner.Notices())
      if (n.code == NOTICE_WRITTEN) texts += "'" + n.text + "'\n";
    return texts;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    const std::string reply = Peer("raw", c.request);
    EXPECT_NE(reply.find(c.status), std::string::npos) << reply;
    const std::string written = c.written;
    EXPECT_TRUE(owner.WaitFor([&](const NoticeRecord& n) { return n.code == NOTICE_WRITTEN && n.text.rfind(written, 0) == 0; }))
        << "written so far:\n" << writtenTexts();
  }
  EXPECT_EQ(Shell("ls -A " + uploads), "") << "no upload was kept";
}

// Every error answer the server gives on its own says in its plain-text body what was wrong, a
// request line with a blank inside its target as much as any other.
TEST_F(Server, EveryAnswerTheServerGivesOnItsOwnSaysWhatWasWrongInItsBody) {
  uploadFloorBytes = std::numeric_limits<ULONGLONG>::max() / 2;  // no disk keeps it: every upload is refused
  Start();
  struct Case {
    const char* request;
    const char* status;
    const char* body;
  };
  const Case cases[] = {
      {"GET /a b HTTP/1.1\\r\\n\\r\\n", "HTTP/1.1 400 Bad Request",
       "The request line must be a method, a target and the version (HTTP/d.d) split by single spaces, the target "
       "without blanks or control bytes.\r\n"},
      {"GET  /two-blanks HTTP/1.1\\r\\n\\r\\n", "HTTP/1.1 400 Bad Request", "The request line must be "},
      {"POST /x HTTP/1.1\\r\\nContent-Length: ten\\r\\n\\r\\n", "HTTP/1.1 400 Bad Request",
       "The request's Content-Length is no number, or its Content-Length lines differ.\r\n"},
      {"PUT /empty.xml HTTP/1.1\\r\\nContent-Length: 0\\r\\n\\r\\n", "HTTP/1.1 400 Bad Request",
       "An upload needs a body and a Content-Length.\r\n"},
      {"BREW /pot HTTP/1.1\\r\\nConnection: close\\r\\n\\r\\n", "HTTP/1.1 501 Not Implemented",
       "The method BREW is not answered here.\r\n"},
      {"PUT /chunked.mp3 HTTP/1.1\\r\\nTransfer-Encoding: chunked\\r\\n\\r\\n", "HTTP/1.1 501 Not Implemented",
       "A body sent with a Transfer-Encoding (in chunks) is not read here"},
      {"POST /large HTTP/1.1\\r\\nContent-Length: 600000\\r\\n\\r\\n", "HTTP/1.1 413 Payload Too Large",
       "The request's body is larger than the server takes.\r\n"},
      {"PUT /Big.mp3 HTTP/1.1\\r\\nContent-Length: 5\\r\\n\\r\\nhello", "HTTP/1.1 507 Insufficient Storage",
       "The upload could not be stored: the disk has no room for it.\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    const std::string reply = Peer("raw", c.request);
    const size_t headerEnd = reply.find("\r\n\r\n");
    ASSERT_NE(headerEnd, std::string::npos) << reply;
    const std::string header = reply.substr(0, headerEnd + 2), body = reply.substr(headerEnd + 4);
    EXPECT_EQ(header.rfind(std::string(c.status) + "\r\n", 0), 0u) << reply;
    EXPECT_NE(header.find("\r\nContent-Type: text/plain\r\n"), std::string::npos) << reply;
    EXPECT_NE(header.find("\r\nContent-Length: " + std::to_string(body.size()) + "\r\n"), std::string::npos) << reply;
    EXPECT_EQ(body.rfind(c.body, 0), 0u) << body;
  }
}

TEST_F(Server, ASlowSenderDoesNotHoldUpOthers) {
  Start();
  std::atomic<bool> slowDone{false};
  std::jthread slow([&] {
    std::string reply = Peer("slow");
    EXPECT_NE(reply.find("POST /slow slow"), std::string::npos) << reply;
    slowDone = true;
  });
  ASSERT_TRUE(owner.WaitFor([](const NoticeRecord& n) { return n.text.rfind("Handler thread 0x", 0) == 0; }));
  std::string quick = Shell("curl -s " + url + "/quick");
  EXPECT_EQ(quick, "GET /quick ");
  EXPECT_FALSE(slowDone) << "the quick client was answered while the slow one was still sending";
  slow.join();
}

TEST_F(Server, APeerThatResetsMidBodyLeavesNoTrace) {
  Start();
  EXPECT_EQ(Peer("reset"), "reset\n");
  EXPECT_TRUE(WaitForHandlersGone());
  EXPECT_EQ(Requests(), 0);
  EXPECT_EQ(Shell("curl -s " + url + "/after"), "GET /after ");
}

TEST_F(Server, SessionCookieIsHandedOutOnceAndRecognised) {
  Start(true);
  std::string jar = sandbox.HostPath("cookies.txt");
  std::string first = Shell("curl -s -i -c " + jar + " " + url + "/a");
  size_t cookie = first.find("Set-Cookie: TLWSESSIONID=0000000002-");
  ASSERT_NE(cookie, std::string::npos) << first;
  EXPECT_NE(first.find("; path=/\r\n", cookie), std::string::npos);
  std::string second = Shell("curl -s -i -b " + jar + " " + url + "/b");
  EXPECT_EQ(second.find("Set-Cookie"), std::string::npos) << second;
  std::string guessed = Shell("curl -s -i -b 'TLWSESSIONID=0000000002-0000000001-0000000000000001' " + url + "/c");
  EXPECT_NE(guessed.find("Set-Cookie: TLWSESSIONID=0000000003-"), std::string::npos) << guessed;
  std::vector<NoticeRecord> requests;
  for (const auto& n : owner.Notices())
    if (n.code == NOTICE_REQUEST) requests.push_back(n);
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_TRUE(requests[0].sessionIsNew);
  EXPECT_TRUE(requests[1].hasSession);
  EXPECT_FALSE(requests[1].sessionIsNew);
  EXPECT_TRUE(requests[2].sessionIsNew);
  EXPECT_EQ(server->GetSessionManager()->GetSessionCount(), 2);
}

TEST_F(Server, IdleCheckClosesQuietHandlers) {
  Start();
  std::jthread idle([this] { Peer("raw", "GET /idle HTTP/1.1\\r\\n\\r\\n"); });
  ASSERT_TRUE(owner.WaitFor([](const NoticeRecord& n) { return n.code == NOTICE_WRITTEN; }));
  // The time passing is the case: the check closes handlers whose last activity lies in an earlier
  // second of the clock than its own.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  ASSERT_TRUE(server->PostCommand(new CServerCommand(SERVER_CMD_IDLE_CHECK, 0)));
  EXPECT_TRUE(owner.WaitFor([](const NoticeRecord& n) { return n.code == NOTICE_IDLE_CLOSED; }));
  EXPECT_TRUE(WaitForHandlersGone());
  idle.join();
}

TEST_F(Server, ABusyPortIsReportedAndTheListenerStillStops) {
  Start();
  TestOwner other;
  auto* busy = new CServerThread;
  ASSERT_TRUE(busy->CreateThread(CREATE_SUSPENDED));
  ASSERT_TRUE(busy->Init(other.Window(), kServerMessage, kHandlerMessage, port, FALSE, ""));
  busy->ResumeThread();
  ASSERT_TRUE(busy->PostCommand(new CServerCommand(SERVER_CMD_LISTEN, 0)));
  EXPECT_TRUE(other.WaitFor([](const NoticeRecord& n) {
    return n.text == "InitAndListen: Could not bind socket to local address" && n.value == WSAEADDRINUSE;
  }));
  EXPECT_EQ(busy->GetListenerState(), LISTENER_NOT_LISTENING);
  // The socket made so far stays: listening again is refused.
  ASSERT_TRUE(busy->PostCommand(new CServerCommand(SERVER_CMD_LISTEN, 0)));
  EXPECT_TRUE(other.WaitFor([](const NoticeRecord& n) {
    return n.text == "InitAndListen: Socket alredy connected" && n.value == 10056;
  }));
  ASSERT_TRUE(busy->PostCommand(new CServerCommand(SERVER_CMD_STOP, 0)));
  EXPECT_EQ(WaitForSingleObject(busy->m_hThread, 5000), WAIT_OBJECT_0);
  EXPECT_TRUE(other.WaitFor([](const NoticeRecord& n) { return n.code == NOTICE_THREAD_ENDING; }));
  delete busy;
}

// Holds a thread until the test lets it go. Shared with the thread, so it outlives whatever object
// the thread belongs to.
struct ThreadHold {
  std::mutex lock;
  std::condition_variable changed;
  bool holding = false;
  bool released = false;

  void Hold() {
    std::unique_lock held(lock);
    holding = true;
    changed.notify_all();
    changed.wait(held, [this] { return released; });
  }
  bool WaitUntilHolding() {
    std::unique_lock held(lock);
    return changed.wait_for(held, std::chrono::seconds(30), [this] { return holding; });
  }
  void Release() {
    {
      std::lock_guard held(lock);
      released = true;
    }
    changed.notify_all();
  }
};

// A server whose thread does not end by itself, whatever its stop waits for: it is held before it
// takes a command, until the test releases it.
class CHeldServer : public CServerThread {
 public:
  explicit CHeldServer(std::shared_ptr<ThreadHold> hold) : m_hold(std::move(hold)) {}
  void WaitOnEvent() override {
    m_hold->Hold();
    CServerThread::WaitOnEvent();
  }

 private:
  std::shared_ptr<ThreadHold> m_hold;
};

// A program's stop waits a bounded time for its server: a server thread that does not end keeps its
// object, and the stop goes on.
TEST_F(Server, StopAndReleaseEndsInBoundedTimeAndLeavesABusyThreadItsObject) {
  auto hold = std::make_shared<ThreadHold>();
  auto* busy = new CHeldServer(hold);
  ASSERT_TRUE(busy->CreateThread(CREATE_SUSPENDED));
  ASSERT_TRUE(busy->Init(owner.Window(), kServerMessage, kHandlerMessage, 0, FALSE, ""));
  busy->ResumeThread();
  ASSERT_TRUE(hold->WaitUntilHolding());
  CServerThread* held = busy;
  std::atomic<bool> returned{false};
  bool released = true;
  // On a thread of its own: a stop that waits for the thread without end is seen to, not waited for.
  std::thread stopper([&] {
    released = CServerThread::StopAndRelease(held, 500);
    returned = true;
  });
  const bool inTime = qh::testing::WaitUntil([&] { return returned.load(); }, std::chrono::seconds(10));
  if (!inTime) hold->Release();  // lets that stop end, so the test can
  stopper.join();
  EXPECT_TRUE(inTime) << "the stop waited for a server thread that does not end";
  EXPECT_EQ(held, nullptr);
  EXPECT_FALSE(released) << "the object of a thread still running was deleted";
  if (released) return;  // nothing of the object may be read any more
  // Once the test lets it, the thread takes the stop and ends; the object is still there for it.
  hold->Release();
  EXPECT_EQ(WaitForSingleObject(busy->m_hThread, 30000), WAIT_OBJECT_0);
  delete busy;
}

TEST_F(Server, StoppingWithOpenConnectionsEndsEveryHandlerFirst) {
  Start();
  std::jthread a([this] { Peer("raw", "GET /keep HTTP/1.1\\r\\n\\r\\n"); });
  std::jthread b([this] { Peer("raw", "GET /keep HTTP/1.1\\r\\n\\r\\n"); });
  ASSERT_TRUE(owner.WaitFor([](const NoticeRecord& n) { return n.code == NOTICE_WRITTEN; }));
  auto before = std::chrono::steady_clock::now();
  Stop();  // deletes the server: must wait for the handlers, which still use its map
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
  a.join();
  b.join();
}

TEST_F(Server, ADeferredReplyForAnEndedConnectionIsDropped) {
  Start();
  std::atomic<DWORD> handler{0};
  owner.SetReplier([&handler](const CHttpResponse& request) -> CHttpResponse* {
    handler = request.m_threadId;
    return nullptr;
  });
  Peer("raw", "POST /late HTTP/1.1\\r\\nContent-Length: 1\\r\\n\\r\\nx");  // gives up after 3 s and goes
  ASSERT_NE(handler.load(), 0u);
  // The handler waits for its reply; written to a peer that has gone, it ends the connection.
  auto* late = new CHttpCommand(HTTP_CMD_WRITE_REPLY, TestOwner::Echo(CHttpResponse()));
  if (!server->PostToHandler(handler, late)) delete late;
  ASSERT_TRUE(WaitForHandlersGone());
  auto* tooLate = new CHttpCommand(HTTP_CMD_WRITE_REPLY, TestOwner::Echo(CHttpResponse()));
  EXPECT_FALSE(server->PostToHandler(handler, tooLate)) << "an ended handler is not reached";
  delete tooLate;
}

// ---- Hostile peers ---------------------------------------------------------------------------------

// CPU seconds the whole test process used over `milliseconds` of waiting (the quietest of a few such
// spans while one uses `quiet` or more): a spinning thread shows.
double CpuSecondsWhileWaiting(int milliseconds, double quiet) {
  return qh::testing::QuietestProcessCpuSeconds(
      [&] { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); },  // the span measured
      quiet);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST_F(Server, APeerThatHalfClosesSleepsUntilItsDeferredReplyThenTheHandlerEnds) {
  Start();
  std::atomic<DWORD> handler{0};
  owner.SetReplier([&handler](const CHttpResponse& request) -> CHttpResponse* {
    handler = request.m_threadId;
    return nullptr;  // answered later
  });
  PeerProcess peer({"python3", NETLIB_TEST_SOURCE_DIR "/peers.py", "half-close", std::to_string(port)});
  ASSERT_EQ(peer.ReadLine(), "half-closed");
  ASSERT_TRUE(owner.WaitFor([](const NoticeRecord& n) { return n.code == NOTICE_REQUEST; }));
  // The server's side has the peer's end (CLOSE_WAIT): from now on a spinning handler would show.
  ASSERT_TRUE(qh::testing::WaitUntil([&] {
    const std::vector<ServerSide> sides = ServerSides(port);
    return !sides.empty() && sides.front().state == 0x08;
  })) << "the end of the peer's side never reached the server";
  EXPECT_LT(CpuSecondsWhileWaiting(1000, 0.3), 0.3) << "a thread spins while the reply is owed";
  auto* reply = new CHttpCommand(HTTP_CMD_WRITE_REPLY, TestOwner::Echo(CHttpResponse()));
  ASSERT_TRUE(server->PostToHandler(handler, reply));
  EXPECT_EQ(peer.ReadLine(), "HTTP/1.1 200 OK\r");
  EXPECT_TRUE(WaitForHandlersGone()) << "the connection closes once the owed reply is out";
}

TEST_F(Server, APeerThatHalfClosesAfterItsRequestGetsTheWholeLargeReplyThenTheClose) {
  Start();
  std::string large = sandbox.HostPath("C/large.bin");
  Shell("head -c 8000000 /dev/zero > " + large);
  owner.SetReplier([](const CHttpResponse&) { return FileReply("C:\\large.bin", true); });
  EXPECT_EQ(Peer("half-close-large"), "HTTP/1.1 200 OK got 8000000 closed\n");
  EXPECT_TRUE(WaitForHandlersGone()) << owner.Describe();
}

TEST_F(Server, APeerThatLeavesWhileALargeReplyIsWrittenEndsItsHandler) {
  Start();
  std::string large = sandbox.HostPath("C/large.bin");
  Shell("head -c 8000000 /dev/zero > " + large);
  owner.SetReplier([](const CHttpResponse&) { return FileReply("C:\\large.bin", false); });
  const std::string said = Peer("read-then-close");
  EXPECT_EQ(said.rfind("took ", 0), 0u) << said;
  EXPECT_TRUE(WaitForHandlersGone()) << owner.Describe();
  EXPECT_LT(CpuSecondsWhileWaiting(500, 0.2), 0.2);
}

TEST_F(Server, StalledRequestsAreAnswered408AndClosedAfterTheRequestTimeOut) {
  requestTimeoutMs = 500;
  idleTimeoutMs = 10000;
  Start();
  struct Case {
    const char* mode;
    const char* text;
  };
  const Case cases[] = {
      {"stall", "GET /header HTTP/1.1\\r\\nHost: x\\r\\n"},              // header never ends
      {"stall", "POST /body HTTP/1.1\\r\\nContent-Length: 10\\r\\n\\r\\nabc"},  // body never completes
      {"drip", "GET /drip HTTP/1.1\\r\\nX-Slow: "},                       // header grows a byte at a time
  };
  for (const Case& c : cases) {
    auto lines = Lines(Peer(c.mode, c.text));
    ASSERT_GE(lines.size(), 2u) << c.text;
    EXPECT_EQ(lines.front(), "HTTP/1.1 408 Request Timeout\r") << c.text;
    double after = std::stod(lines.back().substr(lines.back().rfind(' ') + 1));
    EXPECT_GE(after, 0.4) << c.text;
    EXPECT_LT(after, 5.0) << c.text;
  }
  EXPECT_TRUE(WaitForHandlersGone());
  EXPECT_EQ(Requests(), 0) << "no stalled request reaches the owner";
}

TEST_F(Server, AnIdleKeptConnectionIsClosedAfterTheLongerIdleTimeOut) {
  requestTimeoutMs = 300;
  idleTimeoutMs = 1500;
  Start();
  auto lines = Lines(Peer("idle"));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "HTTP/1.1 200 OK");
  std::istringstream last(lines[1]);
  std::string closed, after, with;
  double seconds = 0;
  int bytes = -1;
  last >> closed >> after >> seconds >> with >> bytes;
  EXPECT_GE(seconds, 1.3) << "closed before the idle time-out: " << lines[1];
  EXPECT_LT(seconds, 6.0) << lines[1];
  EXPECT_EQ(bytes, 0) << "an idle connection is closed without a reply";
  EXPECT_TRUE(WaitForHandlersGone());
}

// A peer that opens connections and never speaks holds them only as long as a request may take, and
// never all of them: another peer is served meanwhile.
TEST_F(Server, SilentConnectionsOfOnePeerLeaveRoomAndEndAfterTheRequestTimeOut) {
  maxConnections = 16;
  requestTimeoutMs = 6000;  // longer than the peer takes to count its refusals and ask for its page
  idleTimeoutMs = 60000;
  Start();
  auto lines = Lines(Peer("silent-flood", "20"));
  ASSERT_EQ(lines.size(), 3u) << owner.Describe();
  EXPECT_EQ(lines[0], "held 14 refused 6") << "one peer keeps 2 of 16 places free for the others";
  EXPECT_EQ(lines[1], "other peer: HTTP/1.1 200 OK");
  std::istringstream last(lines[2]);
  std::string silent, closed, after, with;
  double seconds = 0;
  int bytes = -1;
  last >> silent >> closed >> after >> seconds >> with >> bytes;
  EXPECT_GE(seconds, 5.9) << lines[2];
  EXPECT_LT(seconds, 30.0) << "closed after the request time-out, not the idle one: " << lines[2];
  EXPECT_EQ(bytes, 0) << "a connection that asked nothing gets no answer";
  EXPECT_TRUE(WaitForHandlersGone());
  EXPECT_EQ(owner.Count([](const NoticeRecord& n) {
    return n.text == "WaitForConnection: One peer holds its share of the connections, refusing its next ones";
  }), 1);
}

// One peer opening connections by the thousand fills no listen queue: a client from another address
// connecting meanwhile is taken at once, not dropped by the system and retried a second later.
TEST_F(Server, AFloodOfConnectionsFromOnePeerLeavesTheListenQueueOpenToOthers) {
  constexpr int kFlood = 1000;
  if (CServerThread::ListenBacklog() < 2 * kFlood)
    GTEST_SKIP() << "the system allows listen queues of " << CServerThread::ListenBacklog() << " (net.core.somaxconn)";
  Start();
  const auto lines = Lines(Peer("flood", std::to_string(kFlood)));
  ASSERT_EQ(lines.size(), 1u) << owner.Describe();
  EXPECT_EQ(lines[0].rfind("other client: HTTP/1.1 200 OK, sent again 0 times", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find(std::to_string(kFlood) + " hostile connections"), std::string::npos) << lines[0];
  EXPECT_TRUE(WaitForHandlersGone());
}

TEST_F(Server, ConnectionsBeyondTheCapAre503AndClosedAndReportedOnce) {
  maxConnections = 3;
  Start();
  PeerProcess peer({"python3", NETLIB_TEST_SOURCE_DIR "/peers.py", "cap", std::to_string(port), "3"});
  EXPECT_EQ(peer.ReadLine(), "over the cap: HTTP/1.1 503 Service Unavailable");
  ASSERT_EQ(peer.ReadLine(), "let go");
  // The places are free once the handlers of the connections let go have ended.
  ASSERT_TRUE(server->GetRegistry()->liveHandlers.WaitForZero(30000)) << owner.Describe();
  ASSERT_TRUE(peer.WriteLine("go on"));
  EXPECT_EQ(peer.ReadLine(), "after: HTTP/1.1 200 OK") << "a freed place is taken again";
  EXPECT_EQ(owner.Count([](const NoticeRecord& n) {
    return n.text == "WaitForConnection: Connection limit reached, refusing connections";
  }), 1);
}

// A steady overload at a limit refuses and serves connections in turn, many times a second: the
// limit is said once, and that it serves again once, after the overload, never a pair of lines for
// each turn.
TEST_F(Server, ASteadyOverloadAtALimitSaysItOnceAndItsEndOnceAfterIt) {
  maxConnections = 1;
  // Longer than any pause between two refusals of the overload, on a loaded machine too.
  limitQuietMs = 2000;
  Start();
  const std::string result = Shell(Peers() + " overload " + std::to_string(port) + " 6 2");
  unsigned served = 0, refused = 0, other = 0;
  ASSERT_EQ(std::sscanf(result.c_str(), "served %u refused %u other %u", &served, &refused, &other), 3) << result;
  ASSERT_GT(served, 1u) << result;
  ASSERT_GT(refused, 1u) << result;
  const auto limitSaid = [](const NoticeRecord& n) {
    return n.code == NOTICE_ERROR && n.text == "WaitForConnection: Connection limit reached, refusing connections";
  };
  const auto servingAgain = [](const NoticeRecord& n) { return n.code == NOTICE_SERVING_AGAIN; };
  // One connection served after the overload, then none: the listener says the end by itself.
  ASSERT_TRUE(qh::testing::WaitUntil([&] { return Shell("curl -s " + url + "/after") == "GET /after "; }));
  ASSERT_TRUE(owner.WaitFor(servingAgain, 30000)) << owner.Describe();
  EXPECT_EQ(owner.Count(limitSaid), 1) << result << "\n" << owner.Describe();
  EXPECT_EQ(owner.Count(servingAgain), 1) << owner.Describe();
}

TEST_F(Server, AHandlerThatOutlivesTheBoundedShutdownWaitStillEndsSafely) {
  Start();
  std::shared_ptr<CHandlerRegistry> registry = server->GetRegistry();  // what a handler holds
  registry->liveHandlers.Add();  // a handler that does not end when asked
  auto before = std::chrono::steady_clock::now();
  Stop();  // deletes the server
  auto waited = std::chrono::steady_clock::now() - before;
  EXPECT_GE(waited, std::chrono::milliseconds(LiveThreadCount::kEndWaitMs - 1000)) << "it waited for the handler";
  EXPECT_LT(waited, std::chrono::milliseconds(LiveThreadCount::kEndWaitMs + 5000)) << "but not for ever";
  int noticesBefore = static_cast<int>(owner.Notices().size());
  // The straggler's last calls reach the registry, not the freed server, and post nothing.
  registry->HandlerEnded(0x1234);
  EXPECT_EQ(registry->liveHandlers.Count(), 0);
  EXPECT_NE(registry->sessions.CreateSession(), nullptr) << "the session table is still there";
  EXPECT_EQ(static_cast<int>(owner.Notices().size()), noticesBefore);
}

// A peer that asks what the test tells it (peers.py "ask"): one answer's status line a request.
class AskingPeer {
 public:
  explicit AskingPeer(WORD port) : m_peer({"python3", NETLIB_TEST_SOURCE_DIR "/peers.py", "ask", std::to_string(port)}) {}
  // "kept <path>" or "new <path>"; the status line, "; Retry-After: <n>" when there is one.
  std::string Ask(const std::string& request) { return m_peer.WriteLine(request) ? m_peer.ReadLine() : "(not told)"; }

 private:
  PeerProcess m_peer;
};

// With no descriptor left, the listener takes a connection with the one it keeps to serve, and while
// that one is in use every further connection with the one it keeps to refuse: each is answered at
// once (503 with Retry-After), none left waiting, while the limit still holds; the limit is said once
// with what to raise, without a loop that retries meanwhile, and said to be over once connections
// have been served for a while with none refused.
TEST_F(Server, WhenDescriptorsRunOutOneConnectionIsServedAndEveryOtherIsAnswered503AtOnce) {
  Start();
  // Served once first: a sanitizer build checks a type it meets for the first time through a pipe,
  // which it cannot make once the descriptors are gone.
  ASSERT_EQ(Shell("curl -s " + url + "/before"), "GET /before ");
  // Its connection closed first: a descriptor it gave back once the limit was reached would serve a
  // connection that must be refused.
  ASSERT_TRUE(owner.WaitFor([](const NoticeRecord& n) { return n.code == NOTICE_HANDLER_ENDED && n.value == 0; }))
      << owner.Describe();
  AskingPeer peer(port);
  qh::testing::DescriptorsRunOut runOut;
  ASSERT_TRUE(runOut.Reached());
  // Each answer is read while the limit holds: the peer waits 10 s at most for one.
  const std::string served = peer.Ask("kept /one");
  const std::string second = peer.Ask("new /two");
  const std::string third = peer.Ask("new /three");
  const std::string servedAgain = peer.Ask("kept /four");
  const std::string limitText = "Port " + std::to_string(port) +
                                ": connections are answered 503 (Service Unavailable): the program may open no more "
                                "files (Too many open files). Raise the open-file limit (ulimit -n, a service "
                                "manager's LimitNOFILE).";
  auto limitSaid = [&](const NoticeRecord& n) { return n.code == NOTICE_ERROR && n.text == limitText; };
  const bool said = owner.WaitFor(limitSaid, 20000);
  const double cpu = CpuSecondsWhileWaiting(1500, 0.5);
  runOut.GiveBack();
  EXPECT_EQ(served, "HTTP/1.1 200 OK");
  EXPECT_EQ(second, "HTTP/1.1 503 Service Unavailable; Retry-After: 5") << "the kept connection holds the reserve";
  EXPECT_EQ(third, "HTTP/1.1 503 Service Unavailable; Retry-After: 5");
  EXPECT_EQ(servedAgain, "HTTP/1.1 200 OK") << "the served connection is still served";
  EXPECT_TRUE(said) << owner.Describe();
  EXPECT_LT(cpu, 0.5) << "the listener retries in a tight loop";
  EXPECT_EQ(owner.Count(limitSaid), 1) << "one notice, not one per connection:\n" << owner.Describe();
  // Descriptors are back: the next connection is served, and that is said.
  EXPECT_EQ(Shell("curl -s " + url + "/after"), "GET /after ");
  const std::string again = "Port " + std::to_string(port) + ": Accepting incoming connections again";
  EXPECT_TRUE(owner.WaitFor([&](const NoticeRecord& n) { return n.code == NOTICE_SERVING_AGAIN && n.text == again; }));
}

// Only a file that is not there is answered 404; one that cannot be sent is the server's fault, said in
// the log, and answered 503 with Retry-After while descriptors run out (a kept connection asks again
// once the limit is reached), else 500: a folder, and a named pipe at once, never waiting for a writer.
TEST_F(Server, AFileReplyThatCannotBeSentIsTheServersFaultAndSaidUnlessTheFileIsMissing) {
  Start();
  { std::ofstream(sandbox.HostPath("C/page.htm")) << "<html>hello</html>"; }
  mkdir(sandbox.HostPath("C/folder.htm").c_str(), 0755);
  mkfifo(sandbox.HostPath("C/pipe.htm").c_str(), 0644);
  owner.SetReplier([](const CHttpResponse& request) { return FileReply(("C:\\" + request.m_url.Mid(1)).GetString(), false); });
  AskingPeer peer(port);
  ASSERT_EQ(peer.Ask("kept /page.htm"), "HTTP/1.1 200 OK");
  // The reply is written whole, so its file is closed: given back once the limit was reached, its
  // descriptor would serve the request that must meet the limit.
  ASSERT_TRUE(owner.WaitFor([](const NoticeRecord& n) {
    return n.code == NOTICE_WRITTEN && n.text.find("/page.htm Code: 200") != std::string::npos;
  })) << owner.Describe();
  std::string atTheLimit;
  {
    qh::testing::DescriptorsRunOut runOut;
    ASSERT_TRUE(runOut.Reached());
    atTheLimit = peer.Ask("kept /page.htm");
  }
  EXPECT_EQ(atTheLimit, "HTTP/1.1 503 Service Unavailable; Retry-After: 5");
  EXPECT_EQ(peer.Ask("new /folder.htm"), "HTTP/1.1 500 Internal Server Error");
  EXPECT_EQ(peer.Ask("new /pipe.htm"), "HTTP/1.1 500 Internal Server Error") << "a named pipe held the connection";
  EXPECT_EQ(peer.Ask("new /missing.htm"), "HTTP/1.1 404 Not Found");
  auto said = [](const char* file, const char* reason) {
    const std::string text = std::string("WriteHttpFile: The file C:\\") + file + " could not be sent (" + reason + ")";
    return [text](const NoticeRecord& n) { return n.code == NOTICE_ERROR && n.text == text; };
  };
  EXPECT_TRUE(owner.WaitFor(said("page.htm", "Too many open files"))) << owner.Describe();
  EXPECT_TRUE(owner.WaitFor(said("folder.htm", "Is a directory"))) << owner.Describe();
  EXPECT_TRUE(owner.WaitFor(said("pipe.htm", "not a plain file"))) << owner.Describe();
  EXPECT_EQ(owner.Count([](const NoticeRecord& n) { return n.text.find("missing.htm") != std::string::npos && n.code == NOTICE_ERROR; }), 0)
      << "a missing file is the client's matter";
}

TEST_F(Server, AFileReplySendsExactlyTheLengthItsHeaderAnnounced) {
  Start();
  std::string file = sandbox.HostPath("C/changing.bin");
  owner.SetReplier([](const CHttpResponse& request) {
    if (request.m_url != "/file") return TestOwner::Echo(request);
    auto* reply = new CHttpResponse;
    reply->m_status = 200;
    reply->m_reason = "OK";
    reply->m_url = "C:\\changing.bin";
    return reply;
  });
  // Grown while it is sent: the extra bytes stay home and the connection carries the next reply.
  Shell("head -c 40000000 /dev/zero > " + file);
  auto grown = Lines(Shell(Peers() + " file-changes " + std::to_string(port) + " " + file + " grow"));
  ASSERT_EQ(grown.size(), 2u);
  EXPECT_EQ(grown[0], "announced 40000000 got 40000000");
  EXPECT_EQ(grown[1], "next: HTTP/1.1 200 OK");
  // Cut short: fewer bytes than announced, and the connection ends so nothing is taken for the rest.
  Shell("head -c 40000000 /dev/zero > " + file);
  auto shrunk = Lines(Shell(Peers() + " file-changes " + std::to_string(port) + " " + file + " shrink"));
  ASSERT_EQ(shrunk.size(), 2u);
  long announced = 0, got = 0;
  std::sscanf(shrunk[0].c_str(), "announced %ld got %ld", &announced, &got);
  EXPECT_EQ(announced, 40000000);
  EXPECT_LT(got, announced);
  EXPECT_EQ(shrunk[1], "next: ");
  EXPECT_TRUE(owner.WaitFor([](const NoticeRecord& n) {
    return n.text == "WriteFileOutput: The file is shorter than its announced length";
  }));
}

}  // namespace
