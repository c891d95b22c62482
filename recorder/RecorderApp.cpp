/*
 * Brings the recorder up and down. InitInstance runs StartUp and then the main dialog, each under
 * RunRecorderGuarded, and ExitInstance releases what StartUp took. StartUp's steps depend on their
 * order: the single-instance lock and settings store come before the databases, the song database
 * must be open before the storage volumes are loaded from it, and the CD drive is chosen only
 * after the drive letters are found. A failing step makes StartUp return false at once, usually
 * after a stop box and a ReportFailedStart note, so later steps stay undone.
 */
#include "recorder/RecorderApp.h"

#include <cctype>
#include <cstdio>
#include <new>
#include <vector>

#include "dblib/AlbumDb.h"
#include "dblib/DaoErrorReport.h"
#include "dblib/LibraryStartFailure.h"
#include "dblib/QHDb.h"
#include "dblib/SongStore.h"
#include "dblib/StraySongFiles.h"
#include "dblib/Storage.h"
#include "platform/core/CrtNumbers.h"
#include "platform/core/ErrorReporter.h"
#include "platform/core/Exception.h"
#include "platform/core/FailedStart.h"
#include "platform/core/FileApi.h"
#include "platform/core/Module.h"
#include "platform/core/NamedMutex.h"
#include "platform/core/StringTable.h"
#include "platform/core/VersionInfo.h"
#include "platform/dao/DaoDatabase.h"
#include "platform/dao/DaoException.h"
#include "platform/sock/WinSock2.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/SettingsAtStart.h"
#include "recorder/RecorderDevices.h"
#include "recorder/RecorderDlg.h"
#include "recorder/RecorderGuard.h"
#include "recorder/RecorderIds.h"

namespace {
// Song databases whose engine reports a lower version than this are refused at start-up.
constexpr double kLowestEngineVersion = 3.5;
}  // namespace

// The cast has no check, so every caller relies on a CRecorderApp being the running application
// object.
CRecorderApp* GetRecorderApp() { return static_cast<CRecorderApp*>(AfxGetApp()); }

CRecorderApp::CRecorderApp()
    : CWinApp(nullptr), m_tipsFile(qh::ProgramHostFolder() + "/resources/recorder/tips.txt") {}

CRecorderApp::~CRecorderApp() = default;

// Null while the song database is not created, before OpenDatabases or after ExitInstance.
CDaoDatabase* CRecorderApp::GetDaoDatabase() const { return m_songDb ? m_songDb->GetDatabase() : nullptr; }

BOOL CRecorderApp::InitInstance() {
  // started stays false when StartUp throws, so a handled failure and a false return both end the
  // program at the next check.
  bool started = false;
  if (!RunRecorderGuarded([&] { started = StartUp(); }))
    qh::ReportFailedStart("an error stopped its start-up: the message box before this line says which.");
  if (!started) return FALSE;
  // The dialog lives in this lambda's frame, so the main-window pointer is cleared before it goes
  // away; returning FALSE afterwards tells the framework to exit without running its own message
  // loop.
  RunRecorderGuarded([&] {
    CRecorderDlg dialog;
    m_pMainWnd = &dialog;
    dialog.DoModal();
    m_pMainWnd = nullptr;
  });
  return FALSE;
}

bool CRecorderApp::StartUp() {
  // The libraries' errors (the song database, the report viewer) in the recorder's boxes, as its own.
  qh::InstallErrorReporter(qh::ui::ShowErrorInBox);
  // The lock comes first, so a second copy stops before touching settings, sockets or the
  // databases.
  if (!TakeSingleInstance()) return false;
  SetRegistryKey("Tallowmere");
  if (!qh::ui::SettingsStoreReadableAtStart()) return false;
  WSADATA sockets{};
  // 0x0002 requests Windows Sockets version 2.0 (major version in the low byte); any nonzero
  // result ends start-up.
  if (WSAStartup(0x0002, &sockets) != 0) {
    qh::ReportFailedStart("its sockets could not be started. Start it again; if that fails too, restart the machine.");
    AfxMessageBox(IDS_NO_SOCKETS, MB_OK | MB_ICONSTOP);
    return false;
  }
  // Version texts are optional: a missing block leaves them empty and start-up goes on.
  ReadVersionBlock();
  if (!OpenDatabases()) return false;
  // The program folder is the process's current directory at start, not necessarily the
  // executable's folder, and the backup folder sits under it.
  char folder[MAX_PATH] = {};
  GetCurrentDirectory(MAX_PATH, folder);
  m_programFolder = folder;
  m_backupFolder = m_programFolder + "\\Backup";
  if (!LoadStorageVolumes()) return false;
  // Only one program of the system runs at a time: work files of songs in the Songs folders are what
  // an earlier run ended by a kill left there.
  RemoveUnfinishedSongFiles(*m_songDb, *m_storage);
  // Files at song names that no row has stay as they are; the recorder's log, its standard error, says
  // once which there are.
  if (const CString strays = StraySongFilesNote(*m_songDb, *m_storage); !strays.IsEmpty())
    std::fprintf(stderr, "Trackwright: %s\n", strays.GetString());
  // The drive letters must be known before ChooseCdDrive reads them.
  m_cdDriveLetters = FindCdDriveLetters();
  m_waveInDevices = CountWaveInDevices();
  ChooseCdDrive();
  return true;
}

bool CRecorderApp::TakeSingleInstance() {
  if (m_instance.Acquire(kSongLibraryMutexName)) return true;
  AfxMessageBox(IDS_ALREADY_RUNNING, MB_OK | MB_ICONSTOP);
  return false;
}

void CRecorderApp::ReadVersionBlock() {
  char path[MAX_PATH] = {};
  // Reads the running executable's own version resource.
  GetModuleFileName(nullptr, path, MAX_PATH);
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSize(path, &handle);
  if (size == 0) return;
  std::vector<BYTE> block(size);
  if (!GetFileVersionInfo(path, handle, size, block.data())) return;
  void* fixed = nullptr;
  UINT length = 0;
  if (VerQueryValue(block.data(), "\\", &fixed, &length) && fixed != nullptr) {
    auto* info = static_cast<VS_FIXEDFILEINFO*>(fixed);
    m_version2.Format("%d.%d", HIWORD(info->dwFileVersionMS), LOWORD(info->dwFileVersionMS));
    m_version3.Format("%d.%d.%d", HIWORD(info->dwFileVersionMS), LOWORD(info->dwFileVersionMS),
                      HIWORD(info->dwFileVersionLS));
  }
  void* notice = nullptr;
  // The notice is read from this one fixed string block; a resource without it leaves the notice
  // empty.
  if (VerQueryValue(block.data(), "\\StringFileInfo\\040904B0\\LegalCopyright", &notice, &length) && notice)
    m_legalNotice = static_cast<const char*>(notice);
}

bool CRecorderApp::OpenDatabases() {
  // The library folder comes only from the settings store; empty means not set up, which stops
  // start-up.
  m_databaseFolder = GetProfileString("", "SongDbPath", "");
  if (m_databaseFolder.IsEmpty()) {
    qh::ReportFailedStart(NoLibraryFolderText());
    AfxMessageBox(IDS_NO_DB_FOLDER, MB_OK | MB_ICONSTOP);
    return false;
  }
  m_songsFolder = m_databaseFolder + "\\Songs";
  m_songDb = std::make_unique<tQHDb>();
  const CString library = m_databaseFolder + "\\Quaverhouse.qhd";
  // Open reports success as 1; anything else is mapped to a fault kind that chooses the box.
  if (m_songDb->Open(library, TRUE, FALSE) != 1) {
    CString text;
    LONG code = m_songDb->GetLastError(text);
    qh::ReportFailedStart(LibraryNotOpenedText(library, code, text));
    switch (LibraryFileFaultOf(code)) {
      case LibraryFileFault::kMissing: AfxMessageBox(IDS_DB_NOT_FOUND, MB_OK | MB_ICONSTOP); break;
      case LibraryFileFault::kInUse: AfxMessageBox(IDS_DB_IN_USE, MB_OK | MB_ICONSTOP); break;
      case LibraryFileFault::kDamaged: AfxMessageBox(IDS_DB_DAMAGED, MB_OK | MB_ICONSTOP); break;
      case LibraryFileFault::kUnwritable:
      case LibraryFileFault::kOpenFileLimit:
        AfxMessageBox(LibraryNotOpenedBoxText(library, code, text), MB_OK | MB_ICONSTOP);
        break;
      case LibraryFileFault::kOther:
        AfxMessageBox(StringTableFormat(IDS_DB_OPEN_FAILED, text.GetString(), static_cast<long>(code)),
                      MB_OK | MB_ICONSTOP);
    }
    return false;
  }
  // Example: an engine text of "3.0" gives 3.0, below 3.5, and start-up stops.
  double engine = qh_atof(m_songDb->GetEngineVersion());
  if (engine < kLowestEngineVersion) {
    qh::ReportFailedStart(OldEngineText(engine));
    AfxMessageBox(StringTableFormat(IDS_OLD_ENGINE, engine), MB_OK | MB_ICONSTOP);
    return false;
  }
  m_albumDb = std::make_unique<tQHFRDb>();
  // The album database is optional: if it does not open it is dropped and the program runs with a
  // null album database.
  if (!m_albumDb->Open(m_databaseFolder + "\\vezevavov.fdb", TRUE, TRUE)) m_albumDb.reset();
  return true;
}

bool CRecorderApp::LoadStorageVolumes() {
  // Storage is built on the open song database's connection, so OpenDatabases must have succeeded
  // first.
  m_storage = std::make_unique<tStorage>(m_songDb->GetDatabase());
  int result = m_storage->Init(m_songDb->GetExpectedVersion(), m_databaseFolder);
  if (result != 0) {
    qh::ReportFailedStart(StorageNotSetUpText(m_databaseFolder, result));
    AfxMessageBox(StringTableFormat(IDS_STORAGE_FAILED, result), MB_OK | MB_ICONSTOP);
    return false;
  }
  if (!AddLibraryVolumes(*m_songDb, *m_storage)) {
    const CString unread = m_songDb->UnreadableText("The storage volumes");
    CString reason;
    const LONG code = m_songDb->GetLastError(reason);
    qh::ReportFailedStart(StorageVolumesUnreadText(m_databaseFolder, reason, code));
    AfxMessageBox(unread, MB_OK | MB_ICONSTOP);
    return false;
  }
  // Duplicate volumes only warn; start-up continues.
  if (m_storage->HasDuplicateVolumes()) AfxMessageBox(IDS_DUPLICATE_VOLUMES, MB_OK | MB_ICONEXCLAMATION);
  double total = 0;
  // Called for its effect on the storage object; the total it fills is not used here.
  m_storage->GetFreeSpace(total);
  m_storage->CountSongsPerVolume();
  return true;
}

void CRecorderApp::ChooseCdDrive() {
  // More than one drive: the saved choice's first letter, or a space for no drive when none was
  // saved; one drive: that drive; none: a space.
  if (m_cdDriveLetters.GetLength() > 1) {
    CString chosen = GetProfileString("Recorder", "CdRomDrive", "");
    m_cdDrive = chosen.IsEmpty() ? ' ' : chosen[0];
  } else if (m_cdDriveLetters.GetLength() == 1) {
    m_cdDrive = m_cdDriveLetters[0];
  } else {
    m_cdDrive = ' ';
  }
}

int CRecorderApp::ExitInstance() {
  // Storage goes before the song database it was built on is closed, and the instance lock is
  // freed only after both databases are closed.
  m_storage.reset();
  if (m_songDb) m_songDb->Close();
  m_songDb.reset();
  if (m_albumDb) m_albumDb->Close();
  m_albumDb.reset();
  m_instance.Release();
  qh::InstallErrorReporter(nullptr);
  return qh::ProgramExitCode(CWinApp::ExitInstance());
}

int GetDiskSpace(const CString& rootPath, double& freeBytes, double& totalBytes) {
  ULARGE_INTEGER available{}, total{}, free{};
  // On failure both outputs are left unchanged.
  if (!GetDiskFreeSpaceEx(rootPath, &available, &total, &free)) return 0;
  // Free bytes are those available to the caller, which can be fewer than the disk's whole free
  // space.
  freeBytes = static_cast<double>(available.QuadPart);
  totalBytes = static_cast<double>(total.QuadPart);
  return 1;
}

CString KeepAlphanumeric(const CString& text) {
  std::string kept;
  for (char ch : text.str())
    if (std::isalnum(static_cast<unsigned char>(ch))) kept += ch;
  return CString(std::move(kept));
}
