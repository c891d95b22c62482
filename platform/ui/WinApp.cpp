// The application object and the framework's main.
#include "platform/ui/WinApp.h"

#include <string>

#include "platform/core/Paths.h"
#include "platform/core/StringTable.h"
#include "platform/ui/MessageBox.h"

namespace {
// The one application object. The constructor sets it, and AfxGetApp and the Afx helpers below
// read it.
CWinApp* g_app = nullptr;
}

// A given name is copied into appName_, so m_pszAppName points at storage this object owns. A null
// name stays null for SetCommandLine to fill.
CWinApp::CWinApp(LPCSTR appName) {
  g_app = this;
  if (appName) {
    appName_ = appName;
    m_pszAppName = appName_;
  }
}

// Clears the global only when it still points here, so destroying another CWinApp leaves the
// registered one in place.
CWinApp::~CWinApp() {
  if (g_app == this) g_app = nullptr;
}

// The executable name is the name qh::NameOf gives for argv[0], minus its last extension:
// "tool.v2.exe" gives "tool.v2". If the constructor left no application name, it becomes the
// string-table title, or else that executable name. The profile name defaults to the application
// name.
void CWinApp::SetCommandLine(int argc, char** argv) {
  std::string program = argc > 0 && argv[0] ? argv[0] : "";
  std::string base = qh::NameOf(program);
  auto dot = base.rfind('.');
  exeName_ = dot == std::string::npos ? base : base.substr(0, dot);
  m_pszExeName = exeName_;
  if (!m_pszAppName) {
    char title[256];
    if (::LoadString(nullptr, AFX_IDS_APP_TITLE, title, sizeof title) > 0)
      appName_ = title;
    else
      appName_ = exeName_;
    m_pszAppName = appName_;
  }
  if (!m_pszProfileName) {
    profileName_ = m_pszAppName;
    m_pszProfileName = profileName_;
  }
  // Arguments are joined with single blanks and no quoting, so an argument that contains blanks
  // can no longer be told apart. A null argument adds nothing.
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += argv[i] ? argv[i] : "";
  }
  commandLine_ = line;
  // m_lpCmdLine points into commandLine_'s buffer and holds only as long as commandLine_ is not
  // changed.
  m_lpCmdLine = commandLine_.GetBuffer();
}

BOOL CWinApp::InitInstance() { return TRUE; }
int CWinApp::ExitInstance() { return 0; }
BOOL CWinApp::OnIdle(LONG) { return FALSE; }
BOOL CWinApp::PreTranslateMessage(MSG* msg) { return qh::ui::WalkPreTranslateTree(msg); }
// A thread id of 0, as before AfxWinMain sets it, counts as every thread.
BOOL CWinApp::IsRunningOnThisThread() const { return m_nThreadID == 0 || m_nThreadID == GetCurrentThreadId(); }

// While the queue is empty, OnIdle is called with 0, 1, 2 and so on for as long as it asks for
// more; the count starts again after each message. PumpMessage then blocks for the next message.
// On WM_QUIT, ExitInstance runs and the quit code is returned.
int CWinApp::Run() {
  for (;;) {
    LONG idleCount = 0;
    MSG probe;
    while (!::PeekMessage(&probe, nullptr, 0, 0, PM_NOREMOVE) && OnIdle(idleCount++)) {
    }
    int exitCode = 0;
    if (!qh::ui::PumpMessage(&exitCode)) {
      ExitInstance();
      return exitCode;
    }
  }
}

// A null company gives an empty key. An unset profile name becomes the application name, or empty
// if there is none. Both names then go to the profile store, which every profile call below passes
// through.
void CWinApp::SetRegistryKey(LPCSTR company) {
  registryKey_ = company ? company : "";
  m_pszRegistryKey = registryKey_;
  if (!m_pszProfileName) {
    profileName_ = m_pszAppName ? m_pszAppName : "";
    m_pszProfileName = profileName_;
  }
  profile_.SetProfileName(m_pszProfileName);
  profile_.SetRegistryKey(m_pszRegistryKey);
}

void CWinApp::SetRegistryKey(UINT companyStringId) {
  // The buffer starts zeroed, so a string id that fails to load gives an empty company.
  char text[256] = {};
  ::LoadString(nullptr, companyStringId, text, sizeof text);
  SetRegistryKey(text);
}

UINT CWinApp::GetProfileInt(LPCSTR section, LPCSTR entry, int defaultValue) {
  return profile_.GetProfileInt(section, entry, defaultValue);
}
CString CWinApp::GetProfileString(LPCSTR section, LPCSTR entry, LPCSTR defaultValue) {
  return profile_.GetProfileString(section, entry, defaultValue);
}
BOOL CWinApp::WriteProfileInt(LPCSTR section, LPCSTR entry, int value) {
  return profile_.WriteProfileInt(section, entry, value);
}
BOOL CWinApp::WriteProfileString(LPCSTR section, LPCSTR entry, LPCSTR value) {
  return profile_.WriteProfileString(section, entry, value);
}
BOOL CWinApp::WriteProfileChanges(const ProfileChanges& changes) { return profile_.WriteProfileChanges(changes); }

void ReportSettingsNotSaved(HWND owner) {
  // The last error is read first, before any call can overwrite it. With an owner, the box belongs
  // to that window and is titled with the application name.
  const CString text = qh::SettingsNotSavedText(static_cast<LONG>(GetLastError()));
  if (owner)
    ::MessageBox(owner, text.GetString(), AfxGetAppName(), MB_OK | MB_ICONEXCLAMATION);
  else
    AfxMessageBox(text.GetString(), MB_OK | MB_ICONEXCLAMATION);
}

void CWinApp::BeginWaitCursor() {
  // Begins nest by counting up, and only the first one shows the hourglass.
  if (m_nWaitCursorCount++ == 0) ::SetCursor(::LoadCursor(nullptr, IDC_WAIT));
}
void CWinApp::EndWaitCursor() {
  // An end with no begin outstanding is ignored; the arrow returns only when the count reaches 0.
  if (m_nWaitCursorCount > 0 && --m_nWaitCursorCount == 0) ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
}
void CWinApp::RestoreWaitCursor() {
  // Shows the hourglass again while any begin is outstanding, for code that changed the cursor in
  // between.
  if (m_nWaitCursorCount > 0) ::SetCursor(::LoadCursor(nullptr, IDC_WAIT));
}
HCURSOR CWinApp::LoadStandardCursor(LPCSTR name) const { return ::LoadCursor(nullptr, name); }
HCURSOR CWinApp::LoadCursor(UINT id) const {
  // The id becomes a resource-name pointer, the MAKEINTRESOURCE form.
  return ::LoadCursor(m_hInstance, reinterpret_cast<LPCSTR>(static_cast<std::uintptr_t>(id)));
}
// Icons have no pixels in this layer; each id is a distinct handle so windows can keep and return it.
HICON CWinApp::LoadIcon(UINT id) const {
  return reinterpret_cast<HICON>(static_cast<std::uintptr_t>(0x20000000u | id));
}

CWinApp* AfxGetApp() { return g_app; }

CWnd* AfxGetMainWnd() {
  // The calling thread's main window, or the application's when the thread has no thread object.
  CWinThread* thread = AfxGetThread();
  if (!thread) thread = g_app;
  return thread ? thread->m_pMainWnd : nullptr;
}

LPCSTR AfxGetAppName() { return g_app && g_app->m_pszAppName ? g_app->m_pszAppName : ""; }
HINSTANCE AfxGetInstanceHandle() { return g_app ? g_app->m_hInstance : nullptr; }
HINSTANCE AfxGetResourceHandle() { return AfxGetInstanceHandle(); }

// Each search resumes after the text just inserted, so a replacement that contains `what` is not
// replaced again: "%1" replaced by "a%1" gives "a%1". A null replacement removes every match.
static void ReplaceAll(std::string& text, const std::string& what, const char* with) {
  std::string replacement = with ? with : "";
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + replacement.size()))
    text.replace(at, what.size(), replacement);
}

void AfxFormatString1(CString& text, UINT stringId, LPCSTR first) { AfxFormatString2(text, stringId, first, nullptr); }

void AfxFormatString2(CString& text, UINT stringId, LPCSTR first, LPCSTR second) {
  CString pattern;
  pattern.LoadString(stringId);
  std::string result = pattern.str();
  ReplaceAll(result, "%1", first);
  // Without a second text, "%2" stays as written; a null first text still removes "%1".
  if (second) ReplaceAll(result, "%2", second);
  text = CString(result);
}

int AfxRunThreadMessageLoop(CWinThread& thread) {
  MSG msg;
  ::PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the queue exists before anyone posts to the thread
  while (qh::ui::PumpMessage()) {
  }
  return thread.ExitInstance();
}

// With no application object there is nothing to run, so the result is -1. The thread id is set
// before InitInstance, so pre-translation on this thread goes through the application. When
// InitInstance fails, any main window it left behind is destroyed before ExitInstance.
int AfxWinMain(int argc, char** argv) {
  CWinApp* app = AfxGetApp();
  if (!app) return -1;
  app->SetCommandLine(argc, argv);
  app->m_nThreadID = GetCurrentThreadId();
  if (!app->InitInstance()) {
    if (app->m_pMainWnd && ::IsWindow(app->m_pMainWnd->m_hWnd)) app->m_pMainWnd->DestroyWindow();
    return app->ExitInstance();
  }
  return app->Run();
}
