/*
 * Runs the controller's status dialog for the program's whole life. It wires the request router,
 * the transaction list, the device actions and the statement executor to the application's stores,
 * then starts the server thread. Server, handler and client threads reach it only through posted
 * window messages, whose heap blocks become the dialog's to free. Timers drive uptime, transaction
 * timeouts, session expiry, the start-up macro, scheduling and service checks. Shutdown stops the
 * server and the connections, and the dialog ends on the server's exit notice or on a fallback
 * timer.
 */
#include "controller/MainDlg.h"

#include <cmath>

#include "controller/LogText.h"
#include "controller/MainApp.h"
#include "netlib/PortFailure.h"
#include "platform/core/FailedStart.h"
#include "platform/ui/StopSignals.h"

namespace {

CString HandlerText(DWORD threadId) { return ThreadLabel("Handler", threadId); }

}  // namespace

BEGIN_MESSAGE_MAP(CMainDlg, CDialog)
  ON_WM_TIMER()
  ON_WM_CLOSE()
  ON_WM_CTLCOLOR()
  ON_WM_PAINT()
  ON_WM_QUERYDRAGICON()
  ON_BN_CLICKED(1006, OnReloadTemplates)
  ON_BN_CLICKED(1010, OnCloseButton)
  ON_MESSAGE(kMsgLoadProject, OnLoadProject)
  ON_MESSAGE(kMsgStartSvcPrograms, OnStartSvcPrograms)
  ON_MESSAGE(kMsgServerNotice, OnServerNotify)
  ON_MESSAGE(kMsgHandlerNotice, OnHandlerNotify)
  ON_MESSAGE(kMsgClientNotice, OnClientNotify)
END_MESSAGE_MAP()

CMainDlg::CMainDlg(CMainApp& app)
    : CDialog(kTemplateId),
      m_app(app),
      m_router(app.Templates(), app.StartDirectory(), app.Log()),
      m_transactions(app.Templates(), app.Log()),
      m_actions(app.Devices(), app.Clients(), m_transactions, app.Log()),
      m_executor(app.Log(), app.Devices(), app.Macros(), app.Schedule(), m_actions) {
  // Transactions that finish later deliver their replies through PostReply to the handler thread
  // that asked.
  m_transactions.SetReplySender([this](DWORD threadId, CHttpCommand* command) { return PostReply(threadId, command); });
  // Device action errors show in the status line and raise the error count in field 1005.
  m_actions.SetErrorDisplay([this](const CString& text) {
    ShowStatus(text);
    ShowNumber(1005, ++m_errorsDetected);
  });
}

CMainDlg::~CMainDlg() {
  // A server that never reported its end (the dialog ended another way) is stopped and waited for
  // here, so its thread never outlives its object.
  if (m_server) {
    // The command passes to the server only if PostCommand accepts it; otherwise it is freed here.
    auto* stop = new CServerCommand(SERVER_CMD_STOP, 0);
    if (!m_server->PostCommand(stop)) delete stop;
    WaitForServerEnd();
  }
}

BOOL CMainDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  if (CWinApp* app = AfxGetApp()) m_hIcon = app->LoadIcon(kIconId);
  SetIcon(m_hIcon, TRUE);
  SetIcon(m_hIcon, FALSE);
  ShowTemplateCount();
  ShowUptime();
  // The first planning window runs from now to 30 minutes ahead; later windows start one second
  // after the previous end.
  std::time_t now = Now();
  m_ownStore.Init(1, now, nullptr);
  m_windowStart = now;
  m_windowEnd = now + 1800;
  m_app.Schedule().PlanWindow(m_windowStart, m_windowEnd);
  SetTimer(TIMER_UPTIME, 60000);
  SetTimer(TIMER_SESSIONS, 300000);
  // After 30 seconds this one-shot timer runs the start-up macro and only then starts the
  // scheduler and planning timers.
  SetTimer(TIMER_STARTUP, 30000);
  SetDlgItemText(1007, "0");
  ShowNumber(1004, 0);
  ShowNumber(1011, 0);
  ShowNumber(1012, 0);
  ShowNumber(1005, 0);
  StartServer();
  // Posted rather than called, so the project loads once the dialog's message loop runs, after the
  // server start below has begun.
  PostMessage(kMsgLoadProject);
  // Stop signals now post WM_CLOSE here; InitInstance clears this after the dialog ends.
  qh::ui::NoteStopWindow(m_hWnd, WM_CLOSE);
  return TRUE;
}

void CMainDlg::SetClock(std::function<std::time_t()> clock) {
  // The copy serves the dialog's own Now(); the original moves into the schedule so both use one
  // clock.
  m_clock = clock;
  m_app.Schedule().SetClock(std::move(clock));
}

// ---- Server start and shutdown ----

bool CMainDlg::StartServer() {
  // The profile value (default 80) is narrowed to 16 bits.
  m_port = static_cast<WORD>(m_app.GetWebSocketNumber());
  // Assigned even when the start fails, so Shutdown and the destructor still stop and release it.
  m_server = new CServerThread;
  // A server that cannot start says so as a port that cannot be opened does (PortFailed).
  const bool started = m_server->Start(m_hWnd, kMsgServerNotice, kMsgHandlerNotice, m_port, TRUE, "", [](CServerThread& server) {
    // A browser's next request on its connection carries the written notice of the reply before
    // it: one window message a request instead of two.
    server.SetWrittenNoticeHold(CServerThread::kWrittenNoticeHoldMs);
  });
  ShowStatus(started ? "Starting server thread..." : "Error starting communications server");
  return started;
}

void CMainDlg::Shutdown() {
  // OnClose, the close button, OnCancel and PortFailed all come here; the flag makes every later
  // call a no-op.
  if (m_shuttingDown) return;
  m_shuttingDown = true;
  m_actions.SetShuttingDown(true);
  bool serverTold = false;
  if (m_server) {
    auto* stop = new CServerCommand(SERVER_CMD_STOP, 0);
    serverTold = m_server->PostCommand(stop);
    if (!serverTold) delete stop;
  }
  // False means the connections did not all close in time; the shutdown goes on anyway.
  if (m_actions.Connections().CloseAll()) {
    ShowStatus("Client connections shutdown OK. Waiting for server termination.");
  } else {
    ShowStatus("Timeout when shutting down client connections");
    m_app.WriteLog("Timeout when shutting down client connections");
  }
  m_transactions.RemoveAll();
  m_ownStore.ClearVariables();
  // Without a server that was told to stop nobody would post the "exiting" notice the dialog waits
  // for; a server that was told may still never post it: the stop ends in bounded time either way.
  if (!serverTold) {
    WaitForServerEnd();
    EndWithoutServer();
  } else if (!SetTimer(TIMER_STOP_FALLBACK, CServerThread::kStopWaitMs)) {
    WaitForServerEnd();
    EndDialog(IDCANCEL);
  }
}

void CMainDlg::EndWithoutServer() { EndDialog(IDCANCEL); }

// Without its port nobody reaches the controller's pages, commands or macros, and a service manager
// would see it running: it stops in order and ends non-zero (DescribePortFailure), so the failure shows
// and the service manager's restart policy can try again once the port is free (as the jukebox does).
void CMainDlg::PortFailed(LONG error) {
  const CPortFailure failure = DescribePortFailure(error);
  CString text;
  text.Format("The web port %u cannot be opened (%s). The controller stops: it cannot be reached without it.",
              static_cast<unsigned>(m_port), failure.reason.GetString());
  m_app.WriteLog(text);
  ShowStatus(text);
  // A port at fault gets the profile-setting advice; any other cause gets the remedy
  // DescribePortFailure chose. Its exit code is recorded before the shutdown starts.
  qh::ReportFailedStart(text + " " + (failure.portAtFault ? CString("Free the port, or give the controller another one "
                                                                    "(the setting FrameWork\\WebSocketNumber).")
                                                          : failure.remedy),
                        failure.exitCode);
  Shutdown();
}

void CMainDlg::WaitForServerEnd() {
  // A thread that does not end in time is left its object: the controller's stop goes on.
  if (!CServerThread::StopAndRelease(m_server, CServerThread::kStopWaitMs))
    m_app.WriteLog("Timeout waiting for server thread to terminate; the controller stops without it.");
}

void CMainDlg::OnClose() { Shutdown(); }
void CMainDlg::OnCloseButton() { Shutdown(); }
void CMainDlg::OnCancel() { Shutdown(); }

// ---- Display ----

void CMainDlg::ShowNumber(int id, LONG value) { SetDlgItemText(id, Decimal(value)); }

void CMainDlg::ShowRequestCountSoon() {
  // Coalesces updates: however many responses arrive before the delay runs out, field 1011 is
  // redrawn once, when TIMER_REQUEST_COUNT clears the flag.
  if (m_requestCountDue) return;
  m_requestCountDue = true;
  SetTimer(TIMER_REQUEST_COUNT, kRequestCountDelayMs);
}

void CMainDlg::ShowStatus(const CString& text) { SetDlgItemText(1009, text); }

void CMainDlg::ShowTemplateCount() {
  CString text;
  text.Format("%ld loaded, %ld errors", m_app.GetTemplatesLoaded(), m_app.GetTemplatesFailed());
  SetDlgItemText(1002, text);
  // Read by OnCtlColor to pick the brush; the Invalidate makes the colour change show at once.
  m_templateErrors = m_app.GetTemplatesFailed() > 0;
  if (CWnd* field = GetDlgItem(1002)) field->Invalidate();
}

void CMainDlg::ShowSessionCount() {
  if (!m_server) return;
  ShowNumber(1007, m_server->GetSessionManager()->GetSessionCount());
}

void CMainDlg::ShowUptime() {
  COleDateTime start = m_app.GetStartTime();
  COleDateTimeSpan span = COleDateTime::GetCurrentTime() - start;
  CString text;
  // Shows the span's parts, e.g. 26 hours 5 minutes after the start gives "1 Days, 2 Hours, 5
  // Mins".
  text.Format("%s. (%d Days, %d Hours, %d Mins)", start.Format("%c").GetString(), static_cast<int>(span.GetDays()),
              static_cast<int>(span.GetHours()), static_cast<int>(span.GetMinutes()));
  SetDlgItemText(1003, text);
}

HBRUSH CMainDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT kind) {
  int id = wnd ? wnd->GetDlgCtrlID() : 0;
  // Only these three fields get custom brushes; 1001 always gets the good one, 1003 turns good
  // once the server listens, 1002 once no template failed.
  if (id == 1003 || id == 1002 || id == 1001) {
    dc->SetBkMode(TRANSPARENT);
    bool good = id == 1001 || (id == 1003 && m_serverStarted) || (id == 1002 && !m_templateErrors);
    return good ? static_cast<HBRUSH>(m_goodBrush) : static_cast<HBRUSH>(m_badBrush);
  }
  return CDialog::OnCtlColor(dc, wnd, kind);
}

void CMainDlg::OnPaint() {
  if (!IsIconic()) {
    Default();
    return;
  }
  // Minimised: the program's icon centred in the client area, where its fields were.
  CPaintDC dc(this);
  CRect area;
  GetClientRect(&area);
  ::DrawIcon(dc.GetSafeHdc(), (area.Width() - GetSystemMetrics(SM_CXICON) + 1) / 2,
             (area.Height() - GetSystemMetrics(SM_CYICON) + 1) / 2, m_hIcon);
}

HCURSOR CMainDlg::OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(m_hIcon); }

void CMainDlg::OnReloadTemplates() {
  // Templates are reloaded synchronously, so the first status text is replaced before the window
  // repaints.
  m_app.InitTemplateHandler();
  ShowStatus("Reloading HTML templates...");
  ShowTemplateCount();
  ShowStatus("HTML Templates reloaded");
}

// ---- Timers ----

void CMainDlg::OnTimer(UINT_PTR id) {
  switch (id) {
    case TIMER_STOP_FALLBACK:
      // One-shot: the server never reported its end within kStopWaitMs of Shutdown.
      KillTimer(TIMER_STOP_FALLBACK);
      m_app.WriteLog("The server thread did not say that it ended; the controller stops without waiting for it.");
      WaitForServerEnd();
      EndDialog(IDCANCEL);
      return;
    case TIMER_UPTIME:
      ShowUptime();
      // Transaction timeouts are checked once a minute, on the uptime timer.
      m_transactions.CheckTransactionTimeouts(Now());
      break;
    case TIMER_REQUEST_COUNT:
      KillTimer(TIMER_REQUEST_COUNT);
      m_requestCountDue = false;
      ShowNumber(1011, m_incomingRequests);
      break;
    case TIMER_SESSIONS:
      if (m_server) {
        // Sessions idle past kIdleLimit are dropped here, and the server thread is asked to run
        // its own idle check with the same limit.
        int removed = m_server->GetSessionManager()->ExpireSessions(kIdleLimit);
        if (removed > 0) {
          m_app.WriteLog(Decimal(removed) + " sessions were terminated because of inactivity");
          ShowSessionCount();
        }
        auto* check = new CServerCommand(SERVER_CMD_IDLE_CHECK, static_cast<DWORD>(kIdleLimit));
        if (!m_server->PostCommand(check)) delete check;
      }
      break;
    case TIMER_STARTUP:
      // Runs once: the start-up macro goes first, then scheduling starts and the window minimises.
      KillTimer(TIMER_STARTUP);
      RunStartupMacro();
      SetTimer(TIMER_SCHEDULER, 10000);
      SetTimer(TIMER_PLANNING, 1800000);
      ShowWindow(SW_MINIMIZE);
      // Continues from the first window's end, so no event in the first 30 minutes is planned
      // twice.
      PlanNextWindow();
      break;
    case TIMER_PLANNING:
      PlanNextWindow();
      break;
    case TIMER_SERVICES: {
      const LONG failedBefore = m_app.GetSvcFailed();
      // The timer stops once no service program is watched any more; the counts redraw only when
      // failures grew.
      if (!m_app.CheckSvcPrograms()) KillTimer(TIMER_SERVICES);
      if (m_app.GetSvcFailed() != failedBefore) ShowServiceCounts();
      break;
    }
    case TIMER_SCHEDULER: {
      double seconds = OnSchedulerTick();
      CString text;
      // Values from 0 to 86400 seconds are split, e.g. 3725.5 gives 1 hr, (125.5 / 60) = 2 mins
      // and 5 secs; anything else shows the fixed text.
      if (seconds >= 0 && seconds <= 86400) {
        auto hours = static_cast<LONG>(seconds / 3600);
        auto minutes = static_cast<LONG>((seconds - 3600.0 * hours) / 60);
        auto rest = static_cast<LONG>(seconds - 3600.0 * hours - 60.0 * minutes);
        text.Format("In %ld hrs %ld mins %ld secs (%g)", hours, minutes, rest, seconds);
      } else {
        text = "[Next event more than 30 minutes away.]";
      }
      SetDlgItemText(1013, text);
      break;
    }
    default:
      break;
  }
}

// ---- Project ----

LRESULT CMainDlg::OnLoadProject(WPARAM, LPARAM) {
  m_app.SetClientSocketOwner();
  ShowNumber(1000, m_app.ReadProjectX());
  m_projectLoaded = true;
  StartSvcProgramsOnceSure();
  return 0;
}

// The service programs start only once the start is sure, the web port listening: a start that fails
// (the port taken) must leave nothing running behind it, or every retry of a service manager would
// start another jukebox.
void CMainDlg::StartSvcProgramsOnceSure() {
  // Reached from OnLoadProject and from the first listening notice, whichever comes last;
  // m_svcStartPosted makes the post happen once.
  if (!m_projectLoaded || !m_serverStarted || m_svcStartPosted || m_shuttingDown) return;
  m_svcStartPosted = true;
  PostMessage(kMsgStartSvcPrograms);
}

LRESULT CMainDlg::OnStartSvcPrograms(WPARAM, LPARAM) {
  // A stop that came first wins: nothing is started on the way out.
  if (m_shuttingDown) return 0;
  m_app.StartSvcPrograms();
  ShowServiceCounts();
  if (m_app.Devices().WatchesSvcPrograms()) SetTimer(TIMER_SERVICES, 1000);
  return 0;
}

void CMainDlg::ShowServiceCounts() {
  CString text;
  text.Format("%ld Started, %ld Errors", m_app.GetSvcStarted(), m_app.GetSvcFailed());
  SetDlgItemText(1001, text);
}

// ---- Server notices ----

LRESULT CMainDlg::OnServerNotify(WPARAM code, LPARAM block) {
  // This notice carries no block, so nothing is freed before returning.
  if (code == NOTICE_THREAD_ENDING) {
    m_app.WriteLog("Server thread is exiting. Waiting for thread termination...");
    ShowStatus("Server thread is exiting. Waiting for thread termination...");
    WaitForServerEnd();
    EndDialog(IDCANCEL);
    return 0;
  }
  // The block is the dialog's from here and is freed on every return path.
  std::unique_ptr<CServerNotice> notice(reinterpret_cast<CServerNotice*>(block));
  if (!notice) return 0;
  switch (code) {
    case NOTICE_INFO:
      // Only the first listening notice counts; later ones change nothing.
      if (notice->m_listenerState == LISTENER_LISTENING && !m_serverStarted) {
        // Shows the port the server reports as bound, or the requested one when no server object
        // is left.
        WORD bound = m_server ? m_server->GetBoundPort() : m_port;
        ShowNumber(1008, bound);
        CString text;
        text.Format("Server thread listening for incoming connections on port %u", bound);
        ShowStatus(text);
        m_app.WriteLog(text);
        m_serverStarted = true;
        if (CWnd* field = GetDlgItem(1003)) field->Invalidate();
        StartSvcProgramsOnceSure();
      } else if (notice->m_listenerState == LISTENER_ACCEPTING) {
        CString text = "Server thread passed incoming connection to handler: " + notice->m_text;
        ShowStatus(text);
        m_app.WriteLog(text);
        // For accepting notices m_code carries the current connection count.
        ShowNumber(1004, m_currentConnections = notice->m_code);
      }
      break;
    case NOTICE_ERROR: {
      CString text;
      text.Format("Server thread generated error code - %ld (%s)", notice->m_code, notice->m_text.GetString());
      m_app.WriteLog(text);
      ShowStatus(text);
      ShowNumber(1005, ++m_errorsDetected);
      // An error before the listener ever listened: the port could not be opened.
      if (!m_serverStarted && !m_shuttingDown) PortFailed(notice->m_code);
      break;
    }
    case NOTICE_HANDLER_ENDED:
      ShowNumber(1004, m_currentConnections = notice->m_code);
      break;
    case NOTICE_SERVING_AGAIN:
      m_app.WriteLog("Server thread: " + notice->m_text);
      ShowStatus(notice->m_text);
      break;
    default:
      m_app.WriteLog("Server thread generated an invalid notification type.");
      break;
  }
  return 0;
}

// ---- Handler notices and requests ----

LRESULT CMainDlg::OnHandlerNotify(WPARAM code, LPARAM block) {
  switch (code) {
    case NOTICE_INFO: {
      std::unique_ptr<CHttpNotice> notice(reinterpret_cast<CHttpNotice*>(block));
      if (!notice || m_shuttingDown) break;
      // State 1 is treated as a connection the peer closed: its pending transactions are flagged,
      // and the handler is told to end.
      if (notice->m_linkState == 1) {
        m_app.WriteLog(HandlerText(notice->m_threadId) + " has closed its connection. Sending shutdown command.");
        int flagged = m_transactions.DetachHandlerThread(notice->m_threadId);
        m_app.WriteLog(HandlerText(notice->m_threadId) + " has " + Decimal(flagged) +
                       " pending transactions which were flagged.");
        auto* end = new CHttpCommand(HTTP_CMD_END);
        if (!PostReply(notice->m_threadId, end)) delete end;
      } else if (notice->m_linkState == 3) {
        CString text = HandlerText(notice->m_threadId) + " has connected to peer - " + notice->m_text;
        m_app.WriteLog(text);
        ShowStatus(text);
      }
      break;
    }
    case NOTICE_ERROR: {
      std::unique_ptr<CHttpNotice> notice(reinterpret_cast<CHttpNotice*>(block));
      if (!notice) break;
      CString text;
      text.Format("%s generated error code - %ld (%s)", HandlerText(notice->m_threadId).GetString(), notice->m_code,
                  notice->m_text.GetString());
      m_app.WriteLog(text);
      ShowStatus(text);
      ShowNumber(1005, ++m_errorsDetected);
      // For these three error codes the handler is also told to close its connection.
      if (notice->m_code == 10052 || notice->m_code == 10053 || notice->m_code == 10054) {
        auto* close = new CHttpCommand(HTTP_CMD_CLOSE);
        if (!PostReply(notice->m_threadId, close)) delete close;
      }
      break;
    }
    case NOTICE_REQUEST:
      // A written notice held back by the server (see SetWrittenNoticeHold) is handled before this
      // request, keeping log order and the request count right.
      if (LPARAM written = TakeHeldWritten(block)) OnHandlerNotify(NOTICE_WRITTEN, written);
      RouteRequest(reinterpret_cast<CHttpResponse*>(block));
      break;
    case NOTICE_RESPONSE:
      delete reinterpret_cast<CHttpResponse*>(block);
      break;
    case NOTICE_WRITTEN: {
      std::unique_ptr<CHttpNotice> notice(reinterpret_cast<CHttpNotice*>(block));
      if (!notice) break;
      m_app.WriteLog(HandlerText(notice->m_threadId) + " has written an HTTP response: " + notice->m_text);
      ++m_incomingRequests;
      ShowRequestCountSoon();
      break;
    }
    case NOTICE_SESSION: {
      std::unique_ptr<CHttpNotice> notice(reinterpret_cast<CHttpNotice*>(block));
      if (!notice) break;
      m_app.WriteLog(HandlerText(notice->m_threadId) + " has created a new session: " + notice->m_text);
      ShowSessionCount();
      break;
    }
    case NOTICE_IDLE_CLOSED:
    case NOTICE_THREAD_ENDING: {
      // Here the block holds a thread id, not a pointer, so there is nothing to free.
      auto threadId = static_cast<DWORD>(block);
      // Its waiting runs finish without a reply: the connection is gone.
      m_transactions.DetachHandlerThread(threadId);
      // The transactions are detached even while shutting down; only the log line is skipped, and
      // never written for thread id 0.
      if (m_shuttingDown || threadId == 0) break;
      if (code == NOTICE_IDLE_CLOSED)
        m_app.WriteLog(HandlerText(threadId) + " inactive period exceeded, thread is being shut down.");
      else
        m_app.WriteLog(HandlerText(threadId) + " is exiting.");
      break;
    }
    default:
      m_app.WriteLog("Handler thread 0x???????? generated an invalid notification type.");
      break;
  }
  return 0;
}

BOOL CMainDlg::PostReply(DWORD threadId, CHttpCommand* command) {
  return m_server && m_server->PostToHandler(threadId, command);
}

void CMainDlg::SendReply(const CHttpResponse& request, int status) {
  auto* reply = new CHttpResponse;
  SetReplyStatus(*reply, status);
  // The body is moved out of the shared m_reply; DispatchRequest clears m_reply before each
  // request.
  reply->m_body = std::move(m_reply.m_body);
  reply->m_contentType = m_reply.m_contentType;
  reply->m_url = m_reply.m_filePath;
  reply->m_ifModifiedSince = request.m_ifModifiedSince;
  reply->m_close = ReplyClosesConnection(status, request.m_close);
  reply->m_threadId = request.m_threadId;
  auto* command = new CHttpCommand(HTTP_CMD_WRITE_REPLY, reply);
  if (!PostReply(request.m_threadId, command)) {
    delete command;
    m_app.WriteLog(HandlerText(request.m_threadId) + " could not take its response; the connection has ended.");
  }
}

int CMainDlg::DispatchRequest(CHttpResponse& request) {
  // m_reply is one buffer shared by all requests, handled one at a time on the dialog's thread.
  m_reply.Clear();
  CSession* session = request.m_session.get();
  // Every page and command works on a session; a request that has none (its session could not be
  // made) is refused rather than run against nothing.
  if (!session) return 500;
  if (request.m_methodCode == HTTP_METHOD_GET || request.m_methodCode == HTTP_METHOD_POST) {
    // A request that just created its session gets the new-session page whatever URL it named.
    if (request.m_sessionIsNew) {
      m_app.WriteLog(CString(request.m_methodCode == HTTP_METHOD_GET ? "GET " : "POST ") + request.m_url +
                     " new session created. Redirected to NEWSESSION.HTM");
      return m_router.SendNewSessionPage(session, m_reply);
    }
    if (request.m_methodCode == HTTP_METHOD_GET) return m_router.DispatchGetRequest(request.m_url, session, m_reply);
    return OnCommandRequest(request);
  }
  // Methods other than GET and POST get status 500.
  return 500;
}

void CMainDlg::RouteRequest(CHttpResponse* block) {
  std::unique_ptr<CHttpResponse> request(block);
  if (!request) return;
  int status = DispatchRequest(*request);
  if (status < 0) return;  // the reply waits for the run's devices
  SendReply(*request, status);
}

// ---- Client notices ----

LRESULT CMainDlg::OnClientNotify(WPARAM code, LPARAM block) {
  m_actions.OnClientNotify(code, block);
  // Field 1012 shows the response count again after every client notice.
  ShowNumber(1012, m_actions.GetResponseCount());
  return 0;
}
