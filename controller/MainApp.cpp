#include "controller/MainApp.h"

#include <cstdio>

#include "controller/AtomicFile.h"
#include "controller/MainDlg.h"
#include "platform/core/FailedStart.h"
#include "platform/core/FileApi.h"
#include "platform/core/Paths.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/SettingsAtStart.h"
#include "platform/ui/StopSignals.h"

namespace {
constexpr const char kInstanceMutexName[] = "QuaverhouseFrameWorkMain";
// Only a copy of the controller takes its lock.
constexpr const char kAlreadyRunning[] = "The Quaverhouse Control Program is already running";
}  // namespace

CMainApp::CMainApp() : CWinApp(nullptr) {}

CMainApp& ControllerApp() { return *static_cast<CMainApp*>(AfxGetApp()); }

BOOL CMainApp::InitInstance() {
  if (!StartUp()) return FALSE;
  CMainDlg dialog(*this);
  m_dialog = &dialog;
  m_pMainWnd = &dialog;
  dialog.DoModal();
  qh::ui::NoteStopWindow(nullptr, 0);
  m_dialog = nullptr;
  m_pMainWnd = nullptr;
  return FALSE;
}

bool CMainApp::StartUp() {
  // Sockets need no start-up here, and there is no control containment or COM apartment to enter.
  m_startTime = COleDateTime::GetCurrentTime();
  SetRegistryKey("Tallowmere");
  char directory[260] = {};
  GetCurrentDirectory(259, directory);
  m_startDirectory = directory;
  if (!m_instance.Acquire(kInstanceMutexName, kAlreadyRunning)) {
    AfxMessageBox((CString(kAlreadyRunning) + ".").GetString(), MB_ICONSTOP);
    return false;
  }
  OpenLog();
  WriteLog("Hallwarden Control Program is STARTING");
  // Asked just before the first setting is read, with what the start opened so far still open: a
  // store that cannot be read then would give the port its default, and the failure would be said
  // as a port that cannot be opened.
  if (!qh::ui::SettingsStoreReadableAtStart()) return false;
  m_webSocketNumber = GetProfileInt("FrameWork", "WebSocketNumber", 80);
  InitTemplateHandler();
  InitMacroManager();
  InitSchedEventManager();
  return true;
}

void CMainApp::SetDialog(CMainDlg* dialog) { m_dialog = dialog; }

int CMainApp::ExitInstance() {
  m_devices.ClearDeviceMaps(m_clients);
  WriteLog("Hallwarden Control Program is SHUTTING DOWN");
  m_log.Close();
  m_instance.Release();
  // A failed start (a second copy, a taken port) ends non-zero, so a script or a service manager sees
  // it without a screen.
  return qh::ProgramExitCode(CWinApp::ExitInstance());
}

void CMainApp::OpenLog() { m_log.Open(m_startDirectory + "\\Logs\\HallwardenLog.txt"); }

void CMainApp::InitTemplateHandler() {
  m_templates.LoadAll(m_startDirectory + "\\Templates", m_log, m_templatesLoaded, m_templatesFailed);
}

void CMainApp::InitMacroManager() {
  const CString path = m_startDirectory + "\\config\\macros.xml";
  if (RemoveLeftReplacement(path)) WriteLog("InitMacroManager: the unfinished rewrite of macros.xml an earlier run left was deleted.");
  int read = m_macros.ReadMacros(path);
  CString text;
  if (read >= 0)
    text.Format("InitMacroManager: Read %d macros OK.", read);
  else
    text.Format("InitMacroManager: Error code %d when reading macros. Check your macros.xml file.", read);
  WriteLog(text);
  SayUnreadStore("InitMacroManager", m_macros.Store(), "no macro can be added or deleted");
}

void CMainApp::InitSchedEventManager() {
  const CString path = m_startDirectory + "\\config\\schedule.xml";
  if (RemoveLeftReplacement(path))
    WriteLog("InitSchedEventManager: the unfinished rewrite of schedule.xml an earlier run left was deleted.");
  int read = m_schedule.ReadSchedule(path, [this](const CString& problem) { WriteLog(problem); });
  CString text;
  if (read >= 0)
    text.Format("InitSchedEventManager: Read %d scheduled events OK.", read);
  else
    text.Format("InitSchedEventManager: Error code %d when reading scheduled events. Check your schedule.xml file.",
                read);
  WriteLog(text);
  SayUnreadStore("InitSchedEventManager", m_schedule.Store(), "no scheduled event can be added, changed or deleted");
}

void CMainApp::SayUnreadStore(const char* step, const CXmlStore& store, const char* refused) {
  if (!store.Unread()) return;
  // Said where an operator looks at a start, too: the statements that would change the file are
  // refused until then.
  const CString text = CString(step) + ": " + store.Problem() + "; it stays as it is, and " + refused +
                       " until it is mended and Hallwarden started again.";
  WriteLog(text);
  std::fprintf(stderr, "Hallwarden: %s\n", text.GetString());
}

void CMainApp::SetClientSocketOwner() {
  if (m_dialog) m_clients.SetOwner(m_dialog->m_hWnd, kMsgClientNotice);
}

LONG CMainApp::StartSvcPrograms() {
  m_svcStarted = m_devices.StartSvcPrograms(m_startDirectory, m_log, m_svcFailed);
  return m_svcStarted;
}

bool CMainApp::CheckSvcPrograms() {
  m_svcFailed += m_devices.CheckSvcPrograms(m_log);
  return m_devices.WatchesSvcPrograms();
}

