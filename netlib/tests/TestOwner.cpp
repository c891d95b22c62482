/*
 * Runs a hidden window on a thread of its own, whose procedure turns each notice from the
 * listener, handlers or clients into a NoticeRecord under m_lock, frees the notice's block and
 * wakes waiters. Parsed requests are answered through the test's replier by posting a write-reply
 * command, either via the server or straight to the request's thread. The setters and the
 * destructor hop onto that window thread with RunOnGuiThread, so m_server, m_serverDropped and
 * m_replier are changed on the thread where Reply reads them. Tests read the record list with
 * WaitFor, Count, Notices and Describe.
 */
#include "netlib/tests/TestOwner.h"

#include <dirent.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/core/testing/WaitUntil.h"

namespace {

// Private message whose lParam is a heap std::function to run on the window thread. At WM_USER +
// 0x100 it stays clear of the notice messages 0x468 to 0x46A.
constexpr UINT kRunWork = WM_USER + 0x100;

ATOM RegisterOwnerClass() {
  // The static initialiser registers the class once per process; every later owner reuses the same
  // atom.
  static ATOM atom = [] {
    WNDCLASS windowClass;
    windowClass.lpfnWndProc = &TestOwner::WindowProc;
    windowClass.lpszClassName = "NetlibTestOwner";
    return RegisterClass(&windowClass);
  }();
  return atom;
}

}  // namespace

TestOwner::TestOwner() {
  std::mutex started;
  std::condition_variable ready;
  bool done = false;
  // The thread creates the window and stores this in its user data so WindowProc can reach the
  // owner. It publishes the handle and thread id under the mutex, then pumps messages until a quit
  // message makes GetMessage return 0.
  m_thread = std::thread([&] {
    RegisterOwnerClass();
    HWND window = CreateWindow("NetlibTestOwner", "owner", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    SetWindowLongPtr(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    {
      std::lock_guard guard(started);
      m_window = window;
      m_guiThreadId = GetCurrentThreadId();
      done = true;
    }
    ready.notify_all();
    MSG msg;
    while (GetMessage(&msg, nullptr, 0, 0) > 0) DispatchMessage(&msg);
  });
  std::unique_lock lock(started);
  // The constructor returns only after the window exists, so Window() and RunOnGuiThread can be
  // used at once.
  ready.wait(lock, [&] { return done; });
}

TestOwner::~TestOwner() {
  // Destroying the window and posting quit from the window thread itself ends the message loop, so
  // the join below returns.
  RunOnGuiThread([this] {
    DestroyWindow(m_window);
    PostQuitMessage(0);
  });
  m_thread.join();
}

void TestOwner::SetServer(CServerThread* server) {
  // Clearing m_serverDropped lets replies be posted again after an earlier DropServer.
  RunOnGuiThread([&] {
    m_server = server;
    m_serverDropped = false;
  });
}

void TestOwner::DropServer() {
  // It runs on the window thread, where Reply also runs, so once this returns no later reply can
  // reach the old server.
  RunOnGuiThread([&] {
    m_server = nullptr;
    m_serverDropped = true;
  });
}

void TestOwner::SetReplier(Replier replier) {
  RunOnGuiThread([&] { m_replier = std::move(replier); });
}

void TestOwner::RunOnGuiThread(const std::function<void()>& work) {
  std::atomic<bool> finished{false};
  // PostMessage carries only a pointer, so the work is wrapped on the heap and WindowProc takes
  // ownership of it. If the post fails, it is deleted here and the work never runs.
  auto* task = new std::function<void()>([&] {
    work();
    finished = true;
  });
  if (!PostMessage(m_window, kRunWork, 0, reinterpret_cast<LPARAM>(task))) {
    delete task;
    return;
  }
  // The work refers to the caller's frame: it must not be left behind, so a window thread that never
  // runs it ends the test program with the reason.
  if (!qh::testing::WaitUntil([&] { return finished.load(); }, std::chrono::seconds(120), std::chrono::milliseconds(1))) {
    std::fprintf(stderr, "TestOwner: the owner's window thread did not run the work within 120 s\n");
    std::abort();
  }
}

// For a request "GET", URL "/a", body "x", the reply body is "GET /a x".
CHttpResponse* TestOwner::Echo(const CHttpResponse& request) {
  auto* reply = new CHttpResponse;
  reply->m_status = 200;
  reply->m_reason = "OK";
  reply->m_contentType = "text/plain";
  reply->m_body = request.m_methodText + " " + request.m_url + " " + request.m_body;
  reply->m_close = request.m_close;
  return reply;
}

LRESULT TestOwner::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* owner = reinterpret_cast<TestOwner*>(GetWindowLongPtr(window, GWLP_USERDATA));
  // Work messages run even before the user data is set; notices need a non-null owner.
  if (message == kRunWork) {
    // The unique_ptr frees the posted function once it has run.
    std::unique_ptr<std::function<void()>> task(reinterpret_cast<std::function<void()>*>(lParam));
    (*task)();
    return 0;
  }
  if (owner && (message == kServerMessage || message == kHandlerMessage || message == kClientMessage)) {
    owner->Handle(message, wParam, lParam);
    return 0;
  }
  return DefWindowProc(window, message, wParam, lParam);
}

void TestOwner::Handle(UINT message, WPARAM code, LPARAM block) {
  NoticeRecord record;
  record.message = message;
  record.code = code;
  // These two codes carry a thread id in lParam itself. Requests and responses carry a
  // CHttpResponse. The remaining server-message notices carry a CServerNotice, and all others a
  // CHttpNotice. Each block is freed here by its unique_ptr.
  if (code == NOTICE_IDLE_CLOSED || code == NOTICE_THREAD_ENDING) {
    record.threadId = static_cast<DWORD>(block);
  } else if (code == NOTICE_REQUEST || code == NOTICE_RESPONSE) {
    std::unique_ptr<CHttpResponse> parsed(reinterpret_cast<CHttpResponse*>(block));
    // When TakeHeldWritten yields a nonzero value, it is recorded first as a separate written
    // notice. The recursive call takes and releases m_lock itself, so the lock is taken again here
    // to mark that just-pushed record as folded.
    if (LPARAM written = TakeHeldWritten(block)) {
      // As an owner does: the notice is handled as if it had come on its own just before.
      Handle(message, NOTICE_WRITTEN, written);
      std::lock_guard guard(m_lock);
      m_notices.back().folded = true;
    }
    record.threadId = parsed->m_threadId;
    record.status = parsed->m_status;
    record.methodText = parsed->m_methodText.str();
    record.methodCode = parsed->m_methodCode;
    record.url = parsed->m_url.str();
    record.body = parsed->m_body.str();
    record.contentType = parsed->m_contentType.str();
    record.close = parsed->m_close;
    record.hasSession = parsed->m_session != nullptr;
    record.sessionIsNew = parsed->m_sessionIsNew;
    // Only requests are answered. The reply is posted before this request's record is pushed.
    if (code == NOTICE_REQUEST) Reply(*parsed);
  } else if (message == kServerMessage) {
    std::unique_ptr<CServerNotice> notice(reinterpret_cast<CServerNotice*>(block));
    record.value = notice->m_code;
    record.text = notice->m_text.str();
    record.threadId = notice->m_threadId;
    record.linkState = notice->m_listenerState;
  } else {
    std::unique_ptr<CHttpNotice> notice(reinterpret_cast<CHttpNotice*>(block));
    record.value = notice->m_code;
    record.text = notice->m_text.str();
    record.threadId = notice->m_threadId;
    record.linkState = notice->m_linkState;
  }
  {
    std::lock_guard guard(m_lock);
    m_notices.push_back(std::move(record));
  }
  // Waiters are woken after the lock is released.
  m_changed.notify_all();
}

void TestOwner::Reply(const CHttpResponse& request) {
  // No reply is posted when there is no replier, when the server was dropped, or when the replier
  // returns null.
  if (!m_replier || m_serverDropped) return;
  CHttpResponse* reply = m_replier(request);
  if (!reply) return;
  reply->m_threadId = request.m_threadId;
  auto* command = new CHttpCommand(HTTP_CMD_WRITE_REPLY, reply);
  // With a server set, the reply goes by the handler's thread id through the server; otherwise
  // straight to the request's own thread. A command that is not taken is deleted here.
  bool posted = m_server ? m_server->PostToHandler(request.m_threadId, command)
                         : request.m_thread->PostCommand(command);
  if (!posted) delete command;
}

bool TestOwner::WaitFor(const std::function<bool(const NoticeRecord&)>& match, int milliseconds) {
  std::unique_lock lock(m_lock);
  // The predicate scans the whole list, so a match recorded before the call counts at once. The
  // function returns false when the time runs out.
  return m_changed.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] {
    for (const auto& notice : m_notices)
      if (match(notice)) return true;
    return false;
  });
}

std::vector<NoticeRecord> TestOwner::Notices() {
  std::lock_guard guard(m_lock);
  // Returns a copy, so callers can read it without holding m_lock.
  return m_notices;
}

int TestOwner::Count(const std::function<bool(const NoticeRecord&)>& match) {
  std::lock_guard guard(m_lock);
  int count = 0;
  for (const auto& notice : m_notices)
    if (match(notice)) ++count;
  return count;
}

std::string TestOwner::Describe() {
  std::lock_guard guard(m_lock);
  std::string text;
  for (const auto& n : m_notices) {
    text += "message " + std::to_string(n.message) + " code " + std::to_string(n.code) + " value " +
            std::to_string(n.value) + " thread " + std::to_string(n.threadId) + " link " + std::to_string(n.linkState) +
            " text '" + n.text + "' status " + std::to_string(n.status) + " body '" + n.body + "'\n";
  }
  return text;
}

int ProcessThreads() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(dir)) count += entry->d_name[0] != '.';
    closedir(dir);
  }
  return count;
}
