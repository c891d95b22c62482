// The application object's members and accessors; start-up and shut-down are in JukeboxStartup.cpp,
// the settings in JukeboxSettings.cpp, the log in EventLog.cpp.
#include "jukebox/app/JukeboxApp.h"

#include "dblib/AlbumDb.h"
#include "dblib/QHDb.h"
#include "dblib/Storage.h"
#include "jukebox/app/JukeboxIds.h"
#include "jukebox/app/MasterWindow.h"
#include "jukebox/app/ZoneWindowKit.h"
#include "jukebox/app/browser/DllVersionInfo.h"
#include "platform/core/DynamicLibrary.h"

// dynamic_cast yields nullptr both when AfxGetApp returns null and when the current application is
// some other CWinApp, so callers must check the result.
CJukeboxApp* JukeboxApp() { return dynamic_cast<CJukeboxApp*>(AfxGetApp()); }

// The control port reaches the application for as long as the object exists, shut-down included.
CJukeboxApp::CJukeboxApp() { SetControlPortServices(this); }

// Each global pointer is cleared only while it still names this object, so an object registered
// later by someone else is left in place.
CJukeboxApp::~CJukeboxApp() {
  // ExitInstance normally ran; a test that only constructed the object leaves nothing behind either.
  if (JukeboxServices() == this) SetJukeboxServices(nullptr);
  if (ControlPortServices() == this) SetControlPortServices(nullptr);
}

// Null until ReadConfiguration has made the song database object.
CDaoDatabase* CJukeboxApp::GetSongDaoDatabase() { return m_songDb ? m_songDb->GetDatabase() : nullptr; }

CWnd* CJukeboxApp::GetMasterWindow() { return m_masterWindow; }

// The index must be below both the zone count and the array's size; otherwise the text is empty.
// For example, with one zone configured, index 1 gives an empty string even if more descriptions
// were stored.
void CJukeboxApp::GetZoneDesc(int index, CString& text) const {
  text = (index >= 0 && index < m_zoneCount && index < m_zoneDescriptions.GetSize())
             ? m_zoneDescriptions.GetAt(index)
             : CString();
}

void CJukeboxApp::GetZoneDevice(int index, CString& text) const {
  text = (index >= 0 && index < m_zoneCount && index < m_zoneDevices.GetSize()) ? m_zoneDevices.GetAt(index)
                                                                                 : CString();
}

// Built on the reference form, so both forms share one bounds rule.
CString CJukeboxApp::GetZoneDevice(int index) const {
  CString text;
  GetZoneDevice(index, text);
  return text;
}

// At most one zone stays enabled, shown and focused, and every other live zone is disabled and
// hidden. An index outside 0 to kMaxZones-1 hides them all. Slots without a window are skipped.
void CJukeboxApp::ShowZone(int zoneIndex) {
  for (int i = 0; i < kMaxZones; ++i) {
    CWnd* zone = m_zoneWindows[static_cast<size_t>(i)];
    if (!zone || !zone->GetSafeHwnd()) continue;
    if (i == zoneIndex) {
      zone->EnableWindow(TRUE);
      zone->ShowWindow(SW_SHOWNORMAL);
      zone->SetFocus();
    } else {
      zone->EnableWindow(FALSE);
      zone->ShowWindow(SW_HIDE);
    }
  }
}

namespace {
// PostMessage queues the message without waiting for the zone. Empty slots and destroyed windows
// are skipped, and lParam is always 0.
void PostToZones(const std::array<CWnd*, CJukeboxApp::kMaxZones>& zones, UINT message, WPARAM wParam) {
  for (CWnd* zone : zones)
    if (zone && zone->GetSafeHwnd()) zone->PostMessage(message, wParam, 0);
}
}  // namespace

void CJukeboxApp::PostZonesCommand101() { PostToZones(m_zoneWindows, WM_COMMAND, jukebox::kZoneStop); }
void CJukeboxApp::PostZonesCommand109() { PostToZones(m_zoneWindows, WM_COMMAND, jukebox::kZonePause); }
void CJukeboxApp::PostZonesMsg46F() { PostToZones(m_zoneWindows, jukebox::kMsgBeforeCompress, 0); }

// Unlike PostToZones, this checks a zone only for null, not for a live window.
bool CJukeboxApp::IsSongPlaying(LONG songId) const {
  for (CWnd* zone : m_zoneWindows)
    if (zone && ZoneWindowKit().GetCurrentSongId(zone) == songId) return true;
  return false;
}

void CJukeboxApp::ShowStoredSong(LONG songId) {
  for (CWnd* zone : m_zoneWindows)
    if (zone) ZoneWindowKit().ShowStoredSong(zone, songId);
}

// A std::set holds each id at most once, so locking an already locked id returns false, and one
// ReleaseSongLock frees it however often it was locked.
bool CJukeboxApp::LockSong(LONG songId) { return m_songLocks.insert(songId).second; }
bool CJukeboxApp::ReleaseSongLock(LONG songId) { return m_songLocks.erase(songId) > 0; }
bool CJukeboxApp::IsSongLocked(LONG songId) const { return m_songLocks.count(songId) > 0; }

// Values outside 100 to 30000 ms are ignored. The old value is returned either way: with 6000 set,
// SetVolumeRampTime(50) returns 6000 and keeps 6000.
int CJukeboxApp::SetVolumeRampTime(int milliseconds) {
  const int previous = m_volumeRampTime;
  if (milliseconds >= 100 && milliseconds <= 30000) m_volumeRampTime = milliseconds;
  return previous;
}

// Moves the stored time on by exactly one day from its current value, for example today 04:00 to
// tomorrow 04:00.
void CJukeboxApp::ScheduleUploadMerge() {
  m_nextUploadMerge += COleDateTimeSpan(1, 0, 0, 0);
  WriteErrorLog("I", "Main", "Next Upload Merge time: " + m_nextUploadMerge.Format("%c"));
}

// Only configured zones are refreshed, and each set is emptied first. A zone without a window ends
// with an empty set.
BOOL CJukeboxApp::PullZoneMaps() {
  for (int i = 0; i < m_zoneCount && i < kMaxZones; ++i) {
    auto& sources = m_zoneMaps[static_cast<size_t>(i)];
    sources.clear();
    if (CWnd* zone = m_zoneWindows[static_cast<size_t>(i)]) ZoneWindowKit().GetStateMap(zone, sources);
  }
  return TRUE;
}

// A zone without a window keeps its stored set, but nothing is sent to it. The master window's
// button for a zone is enabled only when its set is non-empty, and Exstreamer zones' buttons are
// left alone.
BOOL CJukeboxApp::PushZoneMaps() {
  for (int i = 0; i < m_zoneCount && i < kMaxZones; ++i) {
    const auto& sources = m_zoneMaps[static_cast<size_t>(i)];
    CWnd* zone = m_zoneWindows[static_cast<size_t>(i)];
    if (!zone) continue;
    ZoneWindowKit().SetStateMap(zone, sources);
    if (!ZoneWindowKit().IsExstreamer(zone) && m_masterWindow)
      m_masterWindow->EnableZoneButton(i, !sources.empty());
  }
  return TRUE;
}

// An out-of-range zone leaves `sources` unchanged. The check is against kMaxZones, not the
// configured zone count.
void CJukeboxApp::GetZoneMap(int zone, std::set<LONG>& sources) const {
  if (zone >= 0 && zone < kMaxZones) sources = m_zoneMaps[static_cast<size_t>(zone)];
}

void CJukeboxApp::SetZoneMap(int zone, const std::set<LONG>& sources) {
  if (zone >= 0 && zone < kMaxZones) m_zoneMaps[static_cast<size_t>(zone)] = sources;
}

// Both outputs are zeroed first, so any failure after the argument check leaves 0.0.
HRESULT CJukeboxApp::GetShellBrowserVersion(DWORD* major, DWORD* minor) {
  if (!major || !minor) return E_INVALIDARG;
  *major = 0;
  *minor = 0;
  HMODULE library = LoadLibrary("shdocvw.dll");
  if (!library) return E_FAIL;
  auto getVersion = reinterpret_cast<DllGetVersionProc>(GetProcAddress(library, "DllGetVersion"));
  if (!getVersion) {
    FreeLibrary(library);
    return E_FAIL;
  }
  // DllGetVersion reads cbSize to know which structure it was given, so it is set before the call.
  DllVersionInfo info{};
  info.cbSize = sizeof info;
  const HRESULT result = getVersion(&info);
  if (SUCCEEDED(result)) {
    *major = info.dwMajorVersion;
    *minor = info.dwMinorVersion;
  }
  // The library is freed on every path once it was loaded.
  FreeLibrary(library);
  return result;
}

// The desktop window's client rectangle starts at 0,0, so right and bottom are the screen's width
// and height.
RECT CJukeboxApp::GetDesktopRect() {
  RECT rect{};
  ::GetClientRect(::GetDesktopWindow(), &rect);
  return rect;
}
