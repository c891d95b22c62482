// The readers of the registry profile (HKEY_CURRENT_USER\Software\Tallowmere\Quaverhouse): the song
// and album databases with their folders, the options sheet's settings, the remote settings and the zones.
#include <climits>

#include "dblib/AlbumDb.h"
#include "dblib/ControlPortDefault.h"
#include "dblib/DaoErrorReport.h"
#include "dblib/LibraryStartFailure.h"
#include "dblib/QHDb.h"
#include "jukebox/app/JukeboxApp.h"
#include "jukebox/app/JukeboxIds.h"
#include "platform/core/CrtNumbers.h"
#include "platform/core/StringTable.h"
#include "recorder/capture/CddbProtocol.h"

using namespace jukebox;

namespace {

// The three faults with their own message get fixed string-table texts. Unwritable and
// open-file-limit share the detailed text that names the file. Any other code falls through to
// IDS_DB_INIT, formatted with the library's text and code.
CString DatabaseOpenMessage(const CString& library, LONG code, const CString& text) {
  switch (LibraryFileFaultOf(code)) {
    case LibraryFileFault::kMissing: return StringTableText(IDS_DB_NOT_FOUND);
    case LibraryFileFault::kInUse: return StringTableText(IDS_DB_IN_USE);
    case LibraryFileFault::kDamaged: return StringTableText(IDS_DB_CORRUPT);
    case LibraryFileFault::kUnwritable:
    case LibraryFileFault::kOpenFileLimit: return LibraryNotOpenedBoxText(library, code, text);
    case LibraryFileFault::kOther: break;
  }
  return StringTableFormat(IDS_DB_INIT, text.GetString(), static_cast<LONG>(code));
}

}  // namespace

// Each step depends on the one before: the folder, then the song library, the engine check, the
// optional album database, and then the upload and option values. Any refusal returns FALSE at
// once and skips the rest.
BOOL CJukeboxApp::ReadConfiguration() {
  m_songDbPath = GetProfileString("", "SongDbPath", "");
  if (m_songDbPath.IsEmpty()) return RefuseStart("E", StringTableText(IDS_NO_DB_FOLDER), NoLibraryFolderText());
  m_songsFolder = m_songDbPath + "\\Songs";

  m_songDb = std::make_unique<tQHDb>();
  const CString library = m_songDbPath + "\\Quaverhouse.qhd";
  if (!m_songDb->Open(library.GetString(), TRUE, FALSE)) {
    CString text;
    const LONG code = m_songDb->GetLastError(text);
    // The error code is read once and passed to both the log or box text and the standard-error
    // line.
    return RefuseStart("S", DatabaseOpenMessage(library, code, text), LibraryNotOpenedText(library, code, text));
  }

  // The engine version string is parsed as a number: "3.5" passes, while "3.0" is refused with its
  // value in the message.
  const double engineVersion = qh_atof(m_songDb->GetEngineVersion().GetString());
  if (engineVersion < 3.5) return RefuseStart("E", StringTableFormat(IDS_OLD_ENGINE, engineVersion), OldEngineText(engineVersion));

  m_albumDb = std::make_unique<tQHFRDb>();
  // The album database is optional. A failed open leaves m_albumDb null, so GetAlbumDatabase
  // returns nullptr and start-up goes on.
  if (!m_albumDb->Open(m_songDbPath + "\\vezevavov.fdb", TRUE, TRUE)) {
    m_albumDb->Close();
    m_albumDb.reset();
  }

  m_uploadPath = GetProfileString("Jukebox", "UploadPath", "");
  if (m_uploadPath.IsEmpty()) m_uploadPath = m_songDbPath + "\\Uploads";
  m_uploadFloorBytes = ReadUploadFloor();
  const JukeboxOptions stored = ReadStoredOptions();
  m_randomPicPath = stored.randomPicPath;
  // Normalised to 0 or 1, so any nonzero stored value counts as on.
  m_tvOutput = stored.tvOutput != 0 ? 1 : 0;
  m_compressOnExit = stored.compressOnExit != 0 ? 1 : 0;
  ComputeUploadMergeTime();
  return TRUE;
}

// Uploads never take the library's disk below this: the database, the logs and the merge's copies of
// the songs need room there too. The store keeps a dword; one with its top bit set is a negative
// number as it was written (dword:ffffffff is -1), no count of megabytes, and would refuse every
// upload: the log says so and which floor is kept instead.
ULONGLONG CJukeboxApp::ReadUploadFloor() {
  constexpr ULONGLONG kMegabyte = 1024 * 1024;
  // GetProfileInt returns the stored dword unsigned, so a written -1 arrives as 4294967295.
  const UINT megabytes = GetProfileInt("Jukebox", "UploadMinFreeMB", kDefaultUploadMinFreeMB);
  // For example, 2048 gives 2147483648 bytes and 0 gives no floor. 4294967295 fails this test and
  // falls to the 1073741824-byte default.
  if (megabytes <= static_cast<UINT>(INT_MAX)) return megabytes * kMegabyte;
  CString line;
  line.Format("Jukebox\\UploadMinFreeMB is dword:%08x, which is no number of megabytes (0 to %d); uploads leave "
              "the default %d MB free on the disk of the upload folder.",
              megabytes, INT_MAX, kDefaultUploadMinFreeMB);
  WriteErrorLog("E", "Main", line);
  return kDefaultUploadMinFreeMB * kMegabyte;
}

void CJukeboxApp::ComputeUploadMergeTime() {
  CString text = GetProfileString("Jukebox", "UploadMergeTime", "");
  // An empty or missing setting means 4 a.m. A text that does not parse leaves m_nextUploadMerge
  // null, which GetNextUploadMergeTime reports as disabled.
  if (text.IsEmpty()) text = "04:00:00";
  COleDateTime timeOfDay;
  if (!timeOfDay.ParseDateTime(text.GetString(), VAR_TIMEVALUEONLY)) {
    m_nextUploadMerge.SetStatus(COleDateTime::null);
    CString line;
    line.Format("Invalid time valude for Upload Merge [%s]. Upload Merge is DISABLED.", text.GetString());
    WriteErrorLog("E", "Main", line);
    return;
  }
  m_uploadMergeTimeOfDay = timeOfDay;
  WriteErrorLog("I", "Main", "Upload Merge is scheduled to run daily at " + text);
  const COleDateTime now = COleDateTime::GetCurrentTime();
  m_nextUploadMerge.SetDateTime(now.GetYear(), now.GetMonth(), now.GetDay(), timeOfDay.GetHour(),
                                timeOfDay.GetMinute(), timeOfDay.GetSecond());
  // If today at the configured time is not later than now, for example now 09:30 against 04:00,
  // ScheduleUploadMerge moves it to tomorrow 04:00. An exactly equal time also counts as passed.
  if (m_nextUploadMerge > now)
    WriteErrorLog("I", "Main", "Next Upload Merge time: " + m_nextUploadMerge.Format("%c"));
  else
    ScheduleUploadMerge();
}

JukeboxOptions CJukeboxApp::ReadStoredOptions() {
  // The fallbacks come from a default-built JukeboxOptions, so the struct's initial values are the
  // only defaults. startupListChanged and writeStartupList stay at their defaults here.
  const JukeboxOptions defaults;
  JukeboxOptions stored;
  stored.webControlEnable = static_cast<int>(GetProfileInt("Remote", "WebControlEnable", defaults.webControlEnable));
  stored.errorMessageBox = static_cast<int>(GetProfileInt("Jukebox", "ErrorMessageBox", defaults.errorMessageBox));
  stored.errorLog = static_cast<int>(GetProfileInt("Jukebox", "ErrorLog", defaults.errorLog));
  stored.tvOutput = static_cast<int>(GetProfileInt("Jukebox", "TVOutput", defaults.tvOutput));
  stored.compressOnExit = static_cast<int>(GetProfileInt("Jukebox", "CompressOnExit", defaults.compressOnExit));
  stored.socketNumber = static_cast<int>(GetProfileInt("Remote", "SocketNumber", defaults.socketNumber));
  stored.randomPicPath = GetProfileString("Jukebox", "RandomPicPath", "");
  stored.errorLogPath = GetProfileString("Jukebox", "ErrorLogPath", "");
  stored.cddbServer = GetProfileString("Recorder", "CddbServer", kDefaultCddbServer);
  return stored;
}

// The port is stored and returned as read, after ReadStoredOptions applied the default.
int CJukeboxApp::ReadRemoteSettings() {
  const JukeboxOptions stored = ReadStoredOptions();
  m_webControlEnable = stored.webControlEnable;
  m_serverPort = stored.socketNumber;
  return m_serverPort;
}

void CJukeboxApp::ReadZoneSettings() {
  m_zoneDevices.RemoveAll();
  m_zoneDescriptions.RemoveAll();
  // Zones are read as Zone1, Zone2 and so on until the first empty name or kMaxZones. A gap ends
  // the list, so Zone3 is never read when Zone2 is empty. A description is added with each device,
  // so both arrays keep equal length.
  for (int n = 1; n <= kMaxZones; ++n) {
    CString key;
    key.Format("Zone%d", n);
    const CString device = GetProfileString("Jukebox", key.GetString(), "");
    if (device.IsEmpty()) break;
    m_zoneDevices.Add(device);
    key.Format("ZoneDesc%d", n);
    m_zoneDescriptions.Add(GetProfileString("Jukebox", key.GetString(), ""));
  }
  m_zoneCount = static_cast<int>(m_zoneDevices.GetSize());
  // With nothing configured there is still one zone on the default device, so the zone count is
  // never 0.
  if (m_zoneCount == 0) {
    m_zoneDevices.Add(CString("Default DirectSound Device"));
    m_zoneDescriptions.Add(CString("Default Zone"));
    m_zoneCount = 1;
  }
}
