// Start-up and shut-down of the jukebox, in their fixed order. Every refusal is logged (and shown) with
// its own message and said on standard error as a failed start, and shut-down copes with whatever
// start-up did not get to.
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <new>
#include <vector>

#include "dblib/AlbumDb.h"
#include "dblib/LibraryStartFailure.h"
#include "dblib/QHDb.h"
#include "dblib/Storage.h"
#include "jukebox/app/JukeboxApp.h"
#include "jukebox/app/JukeboxIds.h"
#include "jukebox/app/LibraryEdits.h"
#include "jukebox/app/MasterWindow.h"
#include "jukebox/app/ZoneWindowKit.h"
#include "logwriter/ITSLLogWriter.h"
#include "platform/com/ComRuntime.h"
#include "platform/core/CrtNumbers.h"
#include "platform/core/FailedStart.h"
#include "platform/core/FileApi.h"
#include "platform/core/StringTable.h"
#include "platform/core/VersionInfo.h"
#include "platform/dao/DaoException.h"
#include "platform/media/DeviceEnum.h"
#include "platform/sock/WinSock2.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/SettingsAtStart.h"
#include "platform/ui/gdi/Gdi.h"

using namespace jukebox;

#ifndef ICON_BIG
// Used as the WPARAM of the WM_SETICON message in CreateMainWindow; it is defined here only where
// the included headers have not already defined it.
#define ICON_BIG 1
#endif

namespace {
// CreateMainWindow refuses to start on a desktop narrower than this or lower than kMinimumHeight;
// 800 x 600 passes, 799 x 600 does not.
constexpr int kMinimumWidth = 800;
constexpr int kMinimumHeight = 600;
}  // namespace

// The services and the error reporter are installed before anything can fail, so library errors
// raised during start-up reach ReportLibraryError. Tracing follows QH_TRACE when it is set, so
// QH_TRACE=0 silences it even on a terminal; otherwise it is on only when standard error is a
// terminal.
BOOL CJukeboxApp::InitInstance() {
  SetJukeboxServices(this);
  qh::InstallErrorReporter(
      [this](qh::ReportSeverity severity, const CString& text) { ReportLibraryError(severity, text); });
  const char* trace = std::getenv("QH_TRACE");
  m_traceToStderr = trace ? std::atoi(trace) != 0 : isatty(STDERR_FILENO) != 0;
  try {
    return RunStartup();
  } catch (CDaoException* e) {
    RestoreWaitCursor();
    // The description and code are copied out before e->Delete(), because the exception object
    // must not be touched after it is deleted.
    const CString description = e->m_pErrorInfo ? e->m_pErrorInfo->m_strDescription : CString();
    const LONG code = e->m_pErrorInfo ? e->m_pErrorInfo->m_lErrorCode : 0;
    e->Delete();
    return RefuseStart("S", StringTableFormat(IDS_DB_EXCEPTION, description.GetString(), code),
                       LibraryErrorAtStartText(m_songDbPath, code, description));
  } catch (const std::bad_alloc&) {
    RestoreWaitCursor();
    return RefuseStart("S", StringTableText(IDS_OUT_OF_MEMORY), "it ran out of memory. Free memory, then start it again.");
  } catch (CException* e) {
    RestoreWaitCursor();
    e->Delete();
  } catch (...) {
    RestoreWaitCursor();
  }
  // Reached only after a CException or an unknown exception; the DAO and out-of-memory cases have
  // already returned with their own refusals.
  return RefuseStart("E", StringTableFormat(IDS_UNEXPECTED, 1),
                     "an unexpected error stopped it (ID Code 1). QH_TRACE=1 traces its steps to standard error.");
}

// The steps run in a fixed order, and each later step relies on what an earlier one set: storage
// needs the configuration, the main window needs the window class, and the zone windows need the
// main window.
BOOL CJukeboxApp::RunStartup() {
  m_windowTitle = StringTableText(IDS_WINDOW_TITLE);
  m_mutexName = StringTableText(IDS_MUTEX_NAME);
  BeginWaitCursor();
  SetRegistryKey("Tallowmere");
  if (!qh::ui::SettingsStoreReadableAtStart()) return FALSE;
  ReadVersionInfo();
  // The buffer is zero-filled, so if GetCurrentDirectory writes nothing, m_startDirectory ends up
  // empty.
  char directory[262] = {};
  GetCurrentDirectory(sizeof directory, directory);
  m_startDirectory = directory;
  const JukeboxOptions stored = ReadStoredOptions();
  m_errorLog = stored.errorLog;
  m_errorMessageBox = stored.errorMessageBox;
  // The result is not checked; ExitInstance calls CoUninitialize unconditionally.
  CoInitialize(nullptr);
  if (m_errorLog) OpenErrorLog();

  WSADATA data{};
  // Winsock 2.0 is requested. If it fails, a box is shown and start-up continues; m_winsockStarted
  // decides whether ExitInstance calls WSACleanup.
  if (WSAStartup(MAKEWORD(2, 0), &data) == 0) {
    m_winsockStarted = TRUE;
  } else {
    ::MessageBox(nullptr, StringTableText(IDS_NO_WINSOCK).GetString(), "Quaverhouse", MB_OK | MB_ICONHAND);
  }

  // This runs after the error log is open, so a refusal because another copy is running is written
  // to the log.
  if (!StartSingleInstance()) return FALSE;

  // The random generator is seeded with the current time in seconds, so two starts within the same
  // second get the same sequence.
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  ReadDeviceIdFromCommandLine();

  // Asked again with the log and the instance's lock open: a store that cannot be read now (the
  // open-file limit) would give the library's folder no value, and the failure would be said as that.
  if (!qh::ui::SettingsStoreReadableAtStart()) return FALSE;
  if (!ReadConfiguration()) return FALSE;
  if (!OpenStorage()) return FALSE;
  ReadRemoteSettings();
  ReadZoneSettings();
  NoteSilentDefaultOutput();
  ReadProjectX();
  ParseXMLDeviceDef();
  ReadXMLActionList();
  if (!CheckBrowser()) return FALSE;

  m_startTime = COleDateTime::GetCurrentTime();
  m_appIcon = LoadIcon(kAppIcon);
  m_windowClass = AfxRegisterWndClass(CS_OWNDC | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, nullptr,
                                      static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)), nullptr);
  // The main window is made first: the zone windows are its children and take their rectangle from
  // GetZoneRect.
  if (!CreateMainWindow()) return FALSE;
  if (!CreateZoneWindows()) return FALSE;
  ShowZone(0);
  EndWaitCursor();
  return TRUE;
}

// Returns TRUE only when the named lock is acquired.
BOOL CJukeboxApp::StartSingleInstance() {
  if (m_instance.Acquire(m_mutexName.GetString())) return TRUE;
  // The failed start is said already; the log (and its box) says it in the program's own words.
  LogEvent("S", "Main", StringTableText(IDS_OTHER_PROGRAM));
  return FALSE;
}

// The first zone whose device is empty or the default device decides the outcome. If sound output
// exists, nothing is logged; otherwise one warning is written. Either way the loop stops there, so
// at most one warning is written. With zones "A" and "", only zone 1 is checked.
void CJukeboxApp::NoteSilentDefaultOutput() {
  for (int i = 0; i < m_zoneCount; ++i) {
    const CString device = m_zoneDevices.GetAt(i);
    if (!device.IsEmpty() && device != qh::media::kDefaultAudioDevice) continue;
    if (qh::media::HasSoundOutput()) return;
    CString text;
    text.Format("No sound device was found: the zones on \"%s\" play on \"%s\".", qh::media::kDefaultAudioDevice,
                qh::media::kNullAudioDevice);
    WriteErrorLog("W", "Main", text);
    return;
  }
}

void CJukeboxApp::ReadDeviceIdFromCommandLine() {
  // A null command line gives device ID 0; otherwise the ID is whatever qh_atol reads from it.
  m_deviceId = m_lpCmdLine ? qh_atol(m_lpCmdLine) : 0;
}

BOOL CJukeboxApp::OpenStorage() {
  // m_songDb is dereferenced without a check, so ReadConfiguration must have set it before this
  // runs.
  m_storage = std::make_unique<tStorage>(m_songDb->GetDatabase());
  const int code = m_storage->Init(m_songDb->GetExpectedVersion(), m_songDbPath);
  if (code != 0) return RefuseStart("S", StringTableFormat(IDS_STORAGE_INIT, code), StorageNotSetUpText(m_songDbPath, code));
  if (!AddLibraryVolumes(*m_songDb, *m_storage)) {
    const CString unread = m_songDb->UnreadableText("The storage volumes");
    CString reason;
    const LONG code = m_songDb->GetLastError(reason);
    return RefuseStart("S", unread, StorageVolumesUnreadText(m_songDbPath, reason, code));
  }
  if (m_storage->HasDuplicateVolumes()) LogEvent("S", "Main", StringTableText(IDS_DUPLICATE_SERIALS));
  // Free space and per-volume song counts are computed once here; the total itself is discarded.
  double total = 0;
  m_storage->GetFreeSpace(total);
  m_storage->CountSongsPerVolume();
  return TRUE;
}

BOOL CJukeboxApp::CheckBrowser() {
  DWORD major = 0, minor = 0;
  // A load failure caused by the open-file limit is told apart first. Any other failure leaves
  // major at 0 and falls into the version refusal below.
  if (FAILED(GetShellBrowserVersion(&major, &minor)) && GetLastError() == ERROR_TOO_MANY_OPEN_FILES)
    return RefuseStart("S", StringTableText(IDS_OLD_BROWSER),
                       "the web-browser component shdocvw.so cannot be loaded: the program may open no more files. " +
                           qh::DescriptorLimitAdvice());
  // Version 3.x is refused, and the message shows the numbers found, e.g. "(3.5)".
  if (major < 4) {
    CString why;
    why.Format("the web-browser component shdocvw.so (beside the program, or in QH_LIBRARY_PATH) is missing or "
               "older than version 4 (%lu.%lu). Build it with the programs (target shdocvw).",
               static_cast<unsigned long>(major), static_cast<unsigned long>(minor));
    return RefuseStart("S", StringTableText(IDS_OLD_BROWSER), why);
  }
  return TRUE;
}

BOOL CJukeboxApp::CreateMainWindow() {
  // The window object is allocated before the screen check, so every refusal below deletes it and
  // sets the pointer to null; DestroyWindows then finds nothing to free.
  m_masterWindow = new CMasterWindow();
  m_masterWindow->SetZoneList(m_zoneCount, m_zoneDevices, m_zoneDescriptions);

  const RECT desktop = GetDesktopRect();
  const int desktopWidth = desktop.right - desktop.left, desktopHeight = desktop.bottom - desktop.top;
  if (desktopWidth < kMinimumWidth || desktopHeight < kMinimumHeight) {
    delete m_masterWindow;
    m_masterWindow = nullptr;
    CString why;
    why.Format("the screen is %d x %d, smaller than the %d x %d the jukebox needs. Give it a larger screen.",
               desktopWidth, desktopHeight, kMinimumWidth, kMinimumHeight);
    return RefuseStart("E", StringTableFormat(IDS_SCREEN_TOO_SMALL, static_cast<LONG>(kMinimumWidth),
                                       static_cast<LONG>(kMinimumHeight)),
                       why);
  }
  // With TV output the width is 800. Otherwise the width is the desktop width capped at 1024, so a
  // 1280-wide desktop gives 1024 and a 900-wide one gives 900. The height is always 600.
  const int width = m_tvOutput ? 800 : (desktopWidth < 1024 ? desktopWidth : 1024);
  const int height = 600;
  if (!m_masterWindow->CreateEx(0, m_windowClass, m_windowTitle.GetString(),
                                WS_POPUP | WS_VISIBLE | WS_SYSMENU | WS_MINIMIZEBOX, desktop.left, desktop.top, width,
                                height, nullptr, nullptr)) {
    delete m_masterWindow;
    m_masterWindow = nullptr;
    return RefuseStart("E", StringTableFormat(IDS_FATAL, "Tonebarn.InitInstance.CreateMainWnd"),
                       "its main window could not be made. The display's own message above says why.");
  }
  // m_pMainWnd is set only after creation succeeds, so a refused start never leaves it pointing at
  // a deleted window.
  m_pMainWnd = m_masterWindow;
  m_masterWindow->SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_appIcon));
  m_masterWindow->ShowWindow(SW_SHOWNORMAL);
  m_masterWindow->Invalidate(TRUE);
  m_masterWindow->UpdateWindow();
  return TRUE;
}

BOOL CJukeboxApp::CreateZoneWindows() {
  // The count is capped because m_zoneWindows holds at most kMaxZones entries.
  if (m_zoneCount > kMaxZones) m_zoneCount = kMaxZones;
  CZoneWindowKit& kit = ZoneWindowKit();
  RECT zoneRect{};
  m_masterWindow->GetZoneRect(&zoneRect);
  for (int i = 0; i < m_zoneCount; ++i) {
    const CString device = m_zoneDevices.GetAt(i);
    CWnd* zone = kit.Construct(m_tvOutput != 0, IsExstreamerDevice(device));
    CString caption;
    caption.Format("Zone %d [%s]", i + 1, device.GetString());
    // The zone is stored before CreateEx. On failure the entry is set back to null, so
    // DestroyWindows skips it and does not free it twice.
    m_zoneWindows[static_cast<size_t>(i)] = zone;
    kit.Configure(zone, i, m_zoneDescriptions.GetAt(i), device);
    if (!zone->CreateEx(0, m_windowClass, caption.GetString(), WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS,
                                 zoneRect, m_masterWindow, 0)) {
      kit.Delete(zone);
      m_zoneWindows[static_cast<size_t>(i)] = nullptr;
      return RefuseStart("E", StringTableFormat(IDS_FATAL, "Tonebarn.InitInstance.CreateZoneWnd"),
                         "the zone window \"" + caption + "\" could not be made. The display's own message above "
                         "says why.");
    }
    zone->ShowWindow(SW_SHOWNORMAL);
    zone->Invalidate(TRUE);
    zone->UpdateWindow();
  }
  return TRUE;
}

// Each failure leaves the version fields as they were; only a missing module path is logged.
void CJukeboxApp::ReadVersionInfo() {
  char path[261] = {};
  if (GetModuleFileName(nullptr, path, sizeof path - 1) == 0) {
    LogEvent("W", "Main", StringTableText(IDS_NO_VERSION));
    return;
  }
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSize(path, &handle);
  if (size == 0) return;
  std::vector<BYTE> block(size);
  if (!GetFileVersionInfo(path, handle, size, block.data())) return;
  void* value = nullptr;
  UINT length = 0;
  if (VerQueryValue(block.data(), "\\", &value, &length) && value) {
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    // The major and minor numbers come from the high and low words of the MS part, the build from
    // the high word of the LS part. For MS 0x00020005 and LS 0x00070000 this gives "2.5" and
    // "2.5.7".
    m_versionMajor = HIWORD(fixed->dwFileVersionMS);
    m_versionMinor = LOWORD(fixed->dwFileVersionMS);
    m_versionBuild = HIWORD(fixed->dwFileVersionLS);
    m_shortVersion.Format("%d.%d", m_versionMajor, m_versionMinor);
    m_longVersion.Format("%d.%d.%d", m_versionMajor, m_versionMinor, m_versionBuild);
  }
  // Only this one string block is read; if it is absent, m_copyright keeps its previous value.
  if (VerQueryValue(block.data(), "\\StringFileInfo\\040904B0\\LegalCopyright", &value, &length) && value)
    m_copyright = static_cast<const char*>(value);
}

// m_shuttingDown is set first. Each step checks whether its resource exists, so shut-down works
// after any partial start-up. Windows go first because they use the storage and databases.
int CJukeboxApp::ExitInstance() {
  m_shuttingDown = 1;
  WriteLogLine("I", "Main", "Quaverhouse Jukebox is shutting down :(");
  WriteLogLine("I", "Main", kLogFrameLine);
  DestroyWindows();
  FreeRemoteDefinitions();
  // The outbound connections and the remote-control maps belong to the remote control, which a build
  // without it does not have.
  m_storage.reset();
  CloseDatabases();
  m_instance.Release();
  if (m_winsockStarted) {
    WSACleanup();
    m_winsockStarted = FALSE;
  }
  if (m_logWriter) {
    m_logWriter->Release();
    m_logWriter = nullptr;
  }
  CoUninitialize();
  // The services are cleared only if they still point at this object.
  if (JukeboxServices() == this) SetJukeboxServices(nullptr);
  qh::InstallErrorReporter(nullptr);
  return CWinApp::ExitInstance();
}

// Zone windows, which are children of the main window, are destroyed and freed before it. The
// GetSafeHwnd checks skip windows that were never created or are already gone.
void CJukeboxApp::DestroyWindows() {
  for (CWnd*& zone : m_zoneWindows) {
    if (!zone) continue;
    if (zone->GetSafeHwnd()) zone->DestroyWindow();
    ZoneWindowKit().Delete(zone);
    zone = nullptr;
  }
  if (m_masterWindow) {
    if (m_masterWindow->GetSafeHwnd()) m_masterWindow->DestroyWindow();
    delete m_masterWindow;
    m_masterWindow = nullptr;
    m_pMainWnd = nullptr;
  }
}

void CJukeboxApp::CloseDatabases() {
  if (m_songDb) {
    // Each database is closed before its owner pointer releases it.
    m_songDb->Close();
    m_songDb.reset();
  }
  if (m_albumDb) {
    m_albumDb->Close();
    m_albumDb.reset();
  }
}
