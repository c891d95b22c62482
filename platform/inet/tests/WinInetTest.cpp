// The WinInet subset against the scripted python3 server: asynchronous completions, reads in pieces,
// time-outs, refusals and closing.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/core/testing/FreePort.h"
#include "platform/core/testing/TestSandbox.h"
#include "platform/inet/WinInet.h"
#include "platform/inet/testing/FakeHttpServer.h"

namespace {

using qh::inet::testing::FakeHttpServer;
using qh::testing::FreePort;

// One INTERNET_STATUS_REQUEST_COMPLETE notice as the callback received it: the handle and context
// it names, and the dwResult and dwError of its INTERNET_ASYNC_RESULT.
struct Completion {
  HINTERNET handle;
  DWORD_PTR context;
  DWORD_PTR result;
  DWORD error;
};

// Shared by every test and by the callback, which may run on a thread other than the test's. SetUp
// empties the list, so the counts passed to WaitCompletions are totals since the test began.
std::mutex completionLock;
std::condition_variable completionChanged;
std::vector<Completion> completions;

// Status callback for the session. Every status other than INTERNET_STATUS_REQUEST_COMPLETE is
// dropped; each completion is appended under the lock and wakes all waiters.
void RecordStatus(HINTERNET handle, DWORD_PTR context, DWORD status, LPVOID information, DWORD) {
  if (status != INTERNET_STATUS_REQUEST_COMPLETE) return;
  auto* result = static_cast<INTERNET_ASYNC_RESULT*>(information);
  std::lock_guard<std::mutex> guard(completionLock);
  completions.push_back({handle, context, result->dwResult, result->dwError});
  completionChanged.notify_all();
}

// Waits until at least `count` completions have been recorded in all, and returns false if the
// limit passes first. A caller wanting the next completion passes the size it saw before its call,
// plus one.
bool WaitCompletions(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  std::unique_lock<std::mutex> guard(completionLock);
  return completionChanged.wait_for(guard, limit, [&] { return completions.size() >= count; });
}

// Escapes only carriage return, line feed, double quote and backslash, so text can sit inside a
// JSON string of the server script; a CR LF pair becomes the four characters \r\n.
std::string JsonText(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    if (c == '\r') escaped += "\\r";
    else if (c == '\n') escaped += "\\n";
    else if (c == '"' || c == '\\') escaped += std::string("\\") + c;
    else escaped += c;
  }
  return escaped;
}

class WinInetTest : public ::testing::Test {
 protected:
  // Clears completions left by an earlier test, which would otherwise satisfy WaitCompletions at
  // once.
  void SetUp() override {
    std::lock_guard<std::mutex> guard(completionLock);
    completions.clear();
  }
  void TearDown() override {
    // Closing the session also closes the handles opened under it, as the last test checks for a
    // request.
    if (session_ != nullptr) InternetCloseHandle(session_);
  }
  HINTERNET Connect(int port, DWORD receiveMs = 6000) {
    session_ = InternetOpen("Quaverhouse/4.0", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, INTERNET_FLAG_ASYNC);
    EXPECT_NE(session_, nullptr);
    DWORD timeout = receiveMs;
    for (DWORD option : {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_CONTROL_RECEIVE_TIMEOUT,
                         INTERNET_OPTION_CONTROL_SEND_TIMEOUT, INTERNET_OPTION_DATA_RECEIVE_TIMEOUT,
                         INTERNET_OPTION_DATA_SEND_TIMEOUT}) {
      EXPECT_TRUE(InternetSetOption(session_, option, &timeout, sizeof timeout));
    }
    EXPECT_NE(InternetSetStatusCallback(session_, RecordStatus), INTERNET_INVALID_STATUS_CALLBACK);
    return InternetConnect(session_, "127.0.0.1", static_cast<INTERNET_PORT>(port), nullptr, nullptr,
                           INTERNET_SERVICE_HTTP, 0, 0);
  }
  // Sends a GET and reads the reply as the CDDB client does: 1024-byte reads until one gives 0 bytes.
  std::string Fetch(HINTERNET connection, const char* path, DWORD* status, size_t* reads) {
    // The last argument, 1, is the context that each completion for this request carries back, as
    // checked below.
    HINTERNET request = HttpOpenRequest(connection, "GET", path, nullptr, nullptr, nullptr, INTERNET_FLAG_RELOAD, 1);
    EXPECT_NE(request, nullptr);
    // The send is expected to go pending; its outcome is the first completion, where a result of
    // TRUE means it succeeded.
    EXPECT_FALSE(HttpSendRequest(request, nullptr, 0, nullptr, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
    EXPECT_TRUE(WaitCompletions(1));
    EXPECT_EQ(completions[0].context, 1u);
    EXPECT_EQ(completions[0].result, static_cast<DWORD_PTR>(TRUE));
    DWORD size = sizeof *status;
    // With HTTP_QUERY_FLAG_NUMBER the status code is written as a DWORD into *status, so size
    // starts as the size of that DWORD.
    EXPECT_TRUE(HttpQueryInfo(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, status, &size, nullptr));
    std::string reply;
    char buffer[1024];
    DWORD got = 0;
    *reads = 0;
    // A read either finishes at once with `got` set, or goes pending. The test reads buffer and
    // got only after the next completion arrives, so both must stay alive until WaitCompletions
    // returns.
    for (;;) {
      size_t before = completions.size();
      if (!InternetReadFile(request, buffer, sizeof buffer, &got)) {
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
        EXPECT_TRUE(WaitCompletions(before + 1));
        EXPECT_EQ(completions.back().result, static_cast<DWORD_PTR>(TRUE));
      }
      // The final zero-byte read is counted too, so a 2000-byte reply read in full pieces takes
      // three reads: 1024, 976, then 0.
      ++*reads;
      if (got == 0) break;
      reply.append(buffer, got);
    }
    EXPECT_TRUE(InternetCloseHandle(request));
    return reply;
  }

  qh::testing::TestSandbox sandbox_;
  HINTERNET session_ = nullptr;
};

TEST_F(WinInetTest, AReplyInSmallPiecesIsReadToItsEnd) {
  std::string body;
  // The body has 10 lines of 16 bytes, 90 of 18 and 200 of 20, which is 5780 bytes in all.
  for (int i = 0; i < 300; ++i) body += "TTITLE" + std::to_string(i) + "=Song " + std::to_string(i) + "\r\n";
  // Port 0 lets the server pick its port, read back through Port(). The script sends the body in
  // pieces ("chunk": 300, "chunk_delay": 0.01), so a read may find only part of it waiting.
  FakeHttpServer server(sandbox_.Root(), "127.0.0.1", 0,
                        R"([{"contains": "/drip", "body": ")" + JsonText(body) + R"(", "chunk": 300, "chunk_delay": 0.01}])");
  ASSERT_TRUE(server.Ready());
  HINTERNET connection = Connect(server.Port());
  ASSERT_NE(connection, nullptr);
  DWORD status = 0;
  size_t reads = 0;
  EXPECT_EQ(Fetch(connection, "/drip?cmd=x", &status, &reads), body);
  EXPECT_EQ(status, 200u);
  // For 5780 bytes the bound is 5780 / 1024 + 1 = 6, so more than six reads must have been made.
  EXPECT_GT(reads, body.size() / 1024 + 1);  // short reads came before the end
}

TEST_F(WinInetTest, ErrorStatusIsReportedWithTheReply) {
  // A 500 reply still completes the send with TRUE. The status comes from HttpQueryInfo, and the
  // body reads as usual.
  FakeHttpServer server(sandbox_.Root(), "127.0.0.1", 0, R"([{"contains": "/", "status": 500, "body": "oops"}])");
  ASSERT_TRUE(server.Ready());
  HINTERNET connection = Connect(server.Port());
  DWORD status = 0;
  size_t reads = 0;
  EXPECT_EQ(Fetch(connection, "/x", &status, &reads), "oops");
  EXPECT_EQ(status, 500u);
}

TEST_F(WinInetTest, ASlowServerEndsWithATimeOut) {
  // The server waits 4 seconds before answering while every time-out is 1000 ms. The send must
  // therefore fail with ERROR_INTERNET_TIMEOUT, and the 3500 ms bound tells that apart from a late
  // reply.
  FakeHttpServer server(sandbox_.Root(), "127.0.0.1", 0, R"([{"contains": "/", "delay": 4, "body": "late"}])");
  ASSERT_TRUE(server.Ready());
  HINTERNET connection = Connect(server.Port(), 1000);
  HINTERNET request = HttpOpenRequest(connection, "GET", "/slow", nullptr, nullptr, nullptr, INTERNET_FLAG_RELOAD, 1);
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(HttpSendRequest(request, nullptr, 0, nullptr, 0));
  ASSERT_TRUE(WaitCompletions(1));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3500));
  EXPECT_EQ(completions[0].result, static_cast<DWORD_PTR>(FALSE));
  EXPECT_EQ(completions[0].error, static_cast<DWORD>(ERROR_INTERNET_TIMEOUT));
  InternetCloseHandle(request);
}

TEST_F(WinInetTest, NoServerMeansCannotConnect) {
  // FreePort gives a port nothing listens on. The failure is reported not by HttpSendRequest
  // itself but by its completion: result FALSE and ERROR_INTERNET_CANNOT_CONNECT.
  HINTERNET connection = Connect(FreePort());
  HINTERNET request = HttpOpenRequest(connection, "GET", "/", nullptr, nullptr, nullptr, 0, 1);
  EXPECT_FALSE(HttpSendRequest(request, nullptr, 0, nullptr, 0));
  ASSERT_TRUE(WaitCompletions(1));
  EXPECT_EQ(completions[0].result, static_cast<DWORD_PTR>(FALSE));
  EXPECT_EQ(completions[0].error, static_cast<DWORD>(ERROR_INTERNET_CANNOT_CONNECT));
}

TEST_F(WinInetTest, PathsAndHostsThatWouldChangeTheRequestAreRefused) {
  // No request is sent in this test, so nothing needs to listen on port 80.
  HINTERNET connection = Connect(80);
  // These are a space, a CR LF followed by a header line, a path without its leading slash, the
  // byte 0x7f and an empty path. Each must make HttpOpenRequest return null with
  // ERROR_INTERNET_INVALID_URL.
  const char* paths[] = {"/a b", "/a\r\nHost: x", "a", "/\x7f", ""};
  for (const char* path : paths) {
    EXPECT_EQ(HttpOpenRequest(connection, "GET", path, nullptr, nullptr, nullptr, 0, 1), nullptr) << path;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_INVALID_URL));
  }
  // A host name that carries a path and query is refused when connecting. A request also cannot be
  // opened on the session handle itself.
  EXPECT_EQ(InternetConnect(session_, "evil.com/x?", 80, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0), nullptr);
  EXPECT_EQ(HttpOpenRequest(session_, "GET", "/", nullptr, nullptr, nullptr, 0, 1), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_INCORRECT_HANDLE_TYPE));
  DWORD value = 1;
  // The cast integer came from none of these calls, and both setting an option and registering a
  // callback on it must fail.
  EXPECT_FALSE(InternetSetOption(reinterpret_cast<HINTERNET>(0x42), INTERNET_OPTION_CONNECT_TIMEOUT, &value, 4));
  EXPECT_EQ(InternetSetStatusCallback(reinterpret_cast<HINTERNET>(0x42), RecordStatus), INTERNET_INVALID_STATUS_CALLBACK);
}

TEST_F(WinInetTest, AnOversizedReplyIsCutOff) {
  // The body is 4096 bytes over qh::inet::kMaxReplyBytes. The send is awaited whatever it returns,
  // since either its completion or a later read may report the failure.
  FakeHttpServer server(sandbox_.Root(), "127.0.0.1", 0,
                        R"([{"contains": "/", "body": ")" + std::string(qh::inet::kMaxReplyBytes + 4096, 'x') + R"("}])");
  ASSERT_TRUE(server.Ready());
  HINTERNET connection = Connect(server.Port());
  HINTERNET request = HttpOpenRequest(connection, "GET", "/big", nullptr, nullptr, nullptr, 0, 1);
  HttpSendRequest(request, nullptr, 0, nullptr, 0);
  ASSERT_TRUE(WaitCompletions(1));
  // The length is known from the headers: the request fails at once; a server that hides it is cut off
  // at the limit by the reads.
  std::vector<char> buffer(1 << 20);
  size_t total = 0;
  DWORD got = 0;
  bool failed = false;
  // The loop makes at most 200 reads of up to 1 MiB, so it ends even if no read fails. A pending
  // read is counted once its completion arrives, as in Fetch.
  for (int i = 0; i < 200 && !failed; ++i) {
    size_t before = completions.size();
    if (InternetReadFile(request, buffer.data(), static_cast<DWORD>(buffer.size()), &got)) {
      if (got == 0) break;
      total += got;
    } else if (GetLastError() == static_cast<DWORD>(ERROR_IO_PENDING)) {
      ASSERT_TRUE(WaitCompletions(before + 1));
      if (completions.back().result == FALSE) failed = true;
      else total += got;
    } else {
      failed = true;
    }
  }
  // Either a read failed or the send already completed with FALSE; either way, no more than the
  // limit was delivered.
  EXPECT_TRUE(failed || completions[0].result == FALSE);
  EXPECT_LE(total, qh::inet::kMaxReplyBytes);
  InternetCloseHandle(request);
}

TEST_F(WinInetTest, NoCallbackAfterTheRequestIsClosed) {
  FakeHttpServer server(sandbox_.Root(), "127.0.0.1", 0, R"([{"contains": "/", "delay": 1, "body": "late"}])");
  ASSERT_TRUE(server.Ready());
  HINTERNET connection = Connect(server.Port());
  HINTERNET request = HttpOpenRequest(connection, "GET", "/", nullptr, nullptr, nullptr, 0, 1);
  // The send is left pending behind the server's 1-second delay, then the request is closed. A
  // second close of the same handle fails.
  HttpSendRequest(request, nullptr, 0, nullptr, 0);
  EXPECT_TRUE(InternetCloseHandle(request));
  EXPECT_FALSE(InternetCloseHandle(request));
  // 1800 ms outlasts the server's delay, so a completion for the closed request would have arrived
  // by then.
  EXPECT_FALSE(WaitCompletions(1, std::chrono::milliseconds(1800)));
}

TEST_F(WinInetTest, WithoutTheAsyncFlagCallsWaitForTheirResult) {
  FakeHttpServer server(sandbox_.Root(), "127.0.0.1", 0, R"([{"contains": "/", "body": "hello", "delay": 0.2}])");
  ASSERT_TRUE(server.Ready());
  // Without INTERNET_FLAG_ASYNC and a callback, each call blocks and returns its real result. This
  // is a local session, not session_, so TearDown does not close it again.
  HINTERNET session = InternetOpen("t", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  HINTERNET connection = InternetConnect(session, "127.0.0.1", static_cast<INTERNET_PORT>(server.Port()), nullptr,
                                         nullptr, INTERNET_SERVICE_HTTP, 0, 0);
  HINTERNET request = HttpOpenRequest(connection, "GET", "/s", nullptr, nullptr, nullptr, 0, 1);
  ASSERT_TRUE(HttpSendRequest(request, nullptr, 0, nullptr, 0));
  char buffer[16];
  DWORD got = 0;
  // A 16-byte buffer holds the 5-byte body in one read; the next read gives 0 bytes, the end.
  ASSERT_TRUE(InternetReadFile(request, buffer, sizeof buffer, &got));
  EXPECT_EQ(std::string(buffer, got), "hello");
  ASSERT_TRUE(InternetReadFile(request, buffer, sizeof buffer, &got));
  EXPECT_EQ(got, 0u);
  EXPECT_TRUE(InternetCloseHandle(session));
  EXPECT_FALSE(InternetCloseHandle(request));  // closed with its session
  // The server's log shows the request line that was sent.
  EXPECT_TRUE(server.RequestLog().find("GET /s HTTP/1.1") != std::string::npos);
}

}  // namespace
